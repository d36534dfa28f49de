#include "tracereader.h"

#include "linereader.h"

#include <QList>

#include <cmath>

namespace TraceReader {

namespace {

// The average line of the first few thousand sizes the store for the rest.
constexpr int ReserveAfter = 4096;
constexpr int DataField = 5;
constexpr quint32 IdMask = 0x1FFFFFFF;

bool readHex(const QByteArray &text, int maxDigits, quint32 &value)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value << 4 | quint32(digit);
    }
    return true;
}

} // namespace

Kind parseLine(const QByteArray &line, CanFrames &frame)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < DataField)
        return Kind::Malformed;
    bool ok = false;
    frame.time = fields[1].toDouble(&ok);
    if (!ok || !std::isfinite(frame.time))
        return Kind::Malformed;
    const QByteArray &type = fields[2];
    if (type != "Rx" && type != "Tx")
        return Kind::NotDataFrame; // error, warning and status lines
    quint32 id = 0;
    if (!readHex(fields[3], 8, id) || id > IdMask)
        return Kind::Malformed;
    const int length = fields[4].toInt(&ok);
    if (!ok || length < 0)
        return Kind::Malformed;
    if (fields.size() == DataField + 1 && fields[DataField] == "RTR")
        return Kind::NotDataFrame;
    if (fields.size() != qint64(DataField) + length)
        return Kind::Malformed;
    if (length > CanFrames::MaxDataLength)
        return Kind::NotDataFrame;
    for (int k = 0; k < length; ++k) {
        quint32 byte = 0;
        if (!readHex(fields[DataField + k], 2, byte))
            return Kind::Malformed;
        frame.data[size_t(k)] = quint8(byte);
    }
    frame.id = qint32(id);
    frame.dataLength = length;
    return Kind::DataFrame;
}

Result read(QIODevice &device, QVector<CanFrames> &frames)
{
    Result result;
    LineReader lines(device);
    double zeroMs = 0;
    while (lines.next()) {
        const QByteArray line = lines.bytes().trimmed();
        if (lines.tooLong()) {
            result.counts.addMalformed(lines.lineNumber());
            continue;
        }
        if (line.isEmpty()) {
            ++result.counts.blank;
            continue;
        }
        if (line.startsWith(';')) {
            ++result.counts.comments;
            continue;
        }
        CanFrames frame;
        Kind kind = parseLine(line, frame);
        if (kind == Kind::DataFrame && result.frames == 0)
            zeroMs = frame.time;
        // Times far apart can differ by more than a double holds.
        if (kind == Kind::DataFrame && !std::isfinite(frame.time - zeroMs))
            kind = Kind::Malformed;
        switch (kind) {
        case Kind::DataFrame:
            if (result.frames == ReserveAfter)
                frames.reserve(frames.size() + lines.linesLeftEstimate());
            ++result.frames;
            frame.time = (frame.time - zeroMs) / 1000;
            frames.append(frame);
            break;
        case Kind::NotDataFrame:
            ++result.counts.notDataFrame;
            break;
        case Kind::Malformed:
            result.counts.addMalformed(lines.lineNumber());
            break;
        }
    }
    result.error = lines.error();
    return result;
}

} // namespace TraceReader
