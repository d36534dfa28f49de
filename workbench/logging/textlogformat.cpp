#include "textlogformat.h"

#include "loggerchannels.h"

#include <QtAlgorithms>
#include <QtEndian>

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

// A data line's values are read eight bytes at a time, not byte by byte:
// the ';' that end them are found together, and each value's digits are
// turned into a number together, so that no value waits for the one before
// it and no branch depends on how many digits a value has. Values of noisy
// channels vary in length and sign at random.

constexpr quint64 EveryByte = 0x0101010101010101;

// The top bit of each byte of x that is 0; no byte carries into the next.
quint64 zeroBytes(quint64 x)
{
    return ~(((x & 0x7F * EveryByte) + 0x7F * EveryByte) | x | 0x7F * EveryByte);
}

// The top bit of each byte of x that is above 9; no byte carries into the next.
quint64 bytesAboveNine(quint64 x)
{
    return (((x & 0x7F * EveryByte) + 0x76 * EveryByte) | x) & 0x80 * EveryByte;
}

// The ';' among the count (at most eight) bytes at pos, as the top bits of
// their bytes.
quint64 semicolons(const char *pos, qint64 count)
{
    if (count >= 8)
        return zeroBytes(qFromLittleEndian<quint64>(pos) ^ ';' * EveryByte);
    quint64 found = 0;
    for (int i = 0; i < count; ++i) {
        if (pos[i] == ';')
            found |= quint64(0x80) << (8 * i);
    }
    return found;
}

// One to eight digits that end at end, the eight bytes before end all
// readable; false if one of them is not a digit.
bool readShortNumber(const char *end, int digitCount, quint32 &value)
{
    // The digits as the numbers 0 to 9 at the top, zeros below them.
    const quint64 digits =
        (qFromLittleEndian<quint64>(end - 8) ^ '0' * EveryByte) & (~quint64(0) << (64 - 8 * digitCount));
    if (bytesAboveNine(digits) != 0)
        return false;
    // Pairs of digits, then fours, then all eight.
    quint64 number = digits * 10 + (digits >> 8);
    number = ((number & 0x000000FF000000FF) * (100 + (1000000ULL << 32))
              + ((number >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))
        >> 32;
    value = quint32(number);
    return true;
}

// The value in [begin, end), end being its ';', as readField() reads it.
bool readValue(const char *begin, const char *end, const char *lineStart, int &value)
{
    const bool negative = *begin == '-';
    const qint64 digitCount = end - begin - negative;
    quint32 magnitude = 0;
    if (digitCount < 1 || digitCount > 8 || end - lineStart < 8)
        return readField(begin, end + 1, value);
    if (!readShortNumber(end, int(digitCount), magnitude))
        return false;
    value = negative ? -int(magnitude) : int(magnitude);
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
    const char *start = line.constData();
    const char *end = start + line.size();
    const char *pos = start;
    quint32 seqNo = 0;
    quint32 timestamp = 0;
    if (!readField(pos, end, seqNo) || !readField(pos, end, timestamp))
        return;
    const char *field = pos;
    for (qint64 chunk = pos - start; chunk < line.size(); chunk += 8) {
        for (quint64 found = semicolons(start + chunk, line.size() - chunk); found != 0; found &= found - 1) {
            const char *semicolon = start + chunk + qCountTrailingZeroBits(found) / 8;
            int value = 0;
            if (!readValue(field, semicolon, start, value))
                return;
            parsed.values.push_back(value);
            field = semicolon + 1;
        }
    }
    if (field != end)
        return; // a last value without its ';'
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
