#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>
#include <vector>

// Lines of the text log. Fields end with ';' and lines with a single line
// feed, so a reader splits on both; texts that come from the settings, the
// unit's configuration or the user are cleaned so they cannot add fields or lines.
namespace TextLogFormat {

// ';' and control characters (CR, LF, tab, ...) and line separators become '_'.
QString cleanText(const QString &text);

QString headerLine(const QVector<QString> &labels);
QString dataLine(quint32 seqNo, quint32 timestamp, const std::vector<int> &values);
// Without a sample yet, the timestamp field reads "-1".
QString tagLine(std::optional<quint32> lastTimestamp, const QString &text);

} // namespace TextLogFormat
