#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>
#include <vector>

// Lines of the text log. Fields end with ';' and lines with a single line
// feed, so a reader splits on both; texts that come from the settings, the
// unit's configuration or the user are cleaned so they cannot add fields or lines.
//
//   #;timestamp;Engine speed;x;x;        header: "timestamp", then a label per channel
//   17;750;5;-2;0;                       data: sequence number, timestamp, values
//   $;750;Hard shift                     tag: timestamp (-1 before any sample), text
namespace TextLogFormat {

// ';' and control characters (CR, LF, tab, ...) and line separators become '_'.
QString cleanText(const QString &text);

QString headerLine(const QVector<QString> &labels);
QString dataLine(quint32 seqNo, quint32 timestamp, const std::vector<int> &values);
// Without a sample yet, the timestamp field reads "-1".
QString tagLine(std::optional<quint32> lastTimestamp, const QString &text);

enum class LineKind { Header, Tag, Data, Malformed };

struct ParsedLine {
    LineKind kind = LineKind::Malformed;
    QVector<QString> labels; // header: by channel, at most LoggerChannels::Count
    std::optional<quint32> timestamp; // data; tag, unless tagged before any sample
    std::vector<int> values; // data
    QString text; // tag, trimmed
};

// Reads one line given without its line end. A data line must end with its
// last field's ';', so a line cut short is not taken for a shorter sample.
// Reuses the buffers of parsed.
void parseLine(const QByteArray &line, ParsedLine &parsed);

} // namespace TextLogFormat
