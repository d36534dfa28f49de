#include "textlogformat.h"

#include "loggerchannels.h"

#include <limits>

namespace TextLogFormat {

QString cleanText(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            c = QLatin1Char('_');
            break;
        default:
            if (c == QLatin1Char(';'))
                c = QLatin1Char('_');
        }
    }
    return clean;
}

QString headerLine(const QVector<QString> &labels)
{
    QString line = QStringLiteral("#;timestamp;");
    for (const QString &label : labels) {
        line += cleanText(label);
        line += QLatin1Char(';');
    }
    return line + QLatin1Char('\n');
}

QString dataLine(quint32 seqNo, quint32 timestamp, const std::vector<int> &values)
{
    QString line = QStringLiteral("%1;%2;").arg(seqNo).arg(timestamp);
    for (int value : values) {
        line += QString::number(value);
        line += QLatin1Char(';');
    }
    return line + QLatin1Char('\n');
}

QString tagLine(std::optional<quint32> lastTimestamp, const QString &text)
{
    const QString time = lastTimestamp ? QString::number(*lastTimestamp) : QStringLiteral("-1");
    return QStringLiteral("$;%1;%2\n").arg(time, cleanText(text));
}


namespace {

// Reads the decimal number that starts at pos and ends at the next ';',
// and moves pos past that ';'. Only digits, with a '-' first if negative
// values are allowed; false when the number does not fit.
template <typename Number>
bool readField(const char *&pos, const char *end, Number &number)
{
    bool negative = false;
    if (std::numeric_limits<Number>::is_signed && pos < end && *pos == '-') {
        negative = true;
        ++pos;
    }
    const char *digits = pos;
    qint64 value = 0;
    const qint64 limit = negative ? -qint64(std::numeric_limits<Number>::min())
                                  : qint64(std::numeric_limits<Number>::max());
    while (pos < end && *pos >= '0' && *pos <= '9') {
        value = value * 10 + (*pos - '0');
        if (value > limit)
            return false;
        ++pos;
    }
    if (pos == digits || pos == end || *pos != ';')
        return false;
    ++pos;
    number = Number(negative ? -value : value);
    return true;
}

void parseHeader(const QByteArray &line, ParsedLine &parsed)
{
    const QList<QByteArray> fields = line.split(';');
    // The final ';' leaves an empty field that is no label.
    const int labelEnd = line.endsWith(';') ? fields.size() - 1 : fields.size();
    for (int i = 2; i < labelEnd && parsed.labels.size() < LoggerChannels::Count; ++i)
        parsed.labels.append(QString::fromUtf8(fields[i]));
    parsed.kind = LineKind::Header;
}

void parseTag(const QByteArray &line, ParsedLine &parsed)
{
    const int textStart = line.indexOf(';', 2) + 1;
    if (textStart == 0)
        return;
    const QByteArray time = line.mid(2, textStart - 3);
    if (time != "-1") {
        quint32 timestamp = 0;
        const QByteArray field = time + ';';
        const char *pos = field.constData();
        if (!readField(pos, field.constData() + field.size(), timestamp))
            return;
        parsed.timestamp = timestamp;
    }
    // Texts of older logs may hold ';': the tag's text is the rest of the line.
    parsed.text = QString::fromUtf8(line.mid(textStart)).trimmed();
    parsed.kind = LineKind::Tag;
}

void parseData(const QByteArray &line, ParsedLine &parsed)
{
    const char *pos = line.constData();
    const char *end = pos + line.size();
    quint32 seqNo = 0;
    quint32 timestamp = 0;
    if (!readField(pos, end, seqNo) || !readField(pos, end, timestamp))
        return;
    int value = 0;
    while (pos < end) {
        if (!readField(pos, end, value))
            return;
        parsed.values.push_back(value);
    }
    parsed.timestamp = timestamp;
    parsed.kind = LineKind::Data;
}

} // namespace

void parseLine(const QByteArray &line, ParsedLine &parsed)
{
    parsed.kind = LineKind::Malformed;
    parsed.labels.clear();
    parsed.timestamp.reset();
    parsed.values.clear();
    parsed.text.clear();
    if (line.startsWith("#;"))
        parseHeader(line, parsed);
    else if (line.startsWith("$;"))
        parseTag(line, parsed);
    else
        parseData(line, parsed);
}

} // namespace TextLogFormat
