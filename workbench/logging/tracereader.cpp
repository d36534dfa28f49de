/*
 * Reads a CAN trace line by line. Comments and blank lines are counted first, and the rest go
 * through parseLine. Each data frame is appended with its time in seconds after this call's first
 * data frame. parseLine reads the split fields as message number, time in milliseconds, type,
 * identifier, length and data bytes.
 */
#include "tracereader.h"

#include "linefields.h"
#include "linereader.h"

#include <cmath>

namespace TraceReader {

namespace {

// The average line of the first few thousand sizes the store for the rest.
constexpr int ReserveAfter = 4096;
constexpr int DataField = 5;
// Up to the last byte of a classic frame, and one more to tell a longer line.
constexpr int MaxFields = DataField + CanFrames::MaxDataLength + 1;
// Highest 29-bit identifier; a larger one makes the line unreadable.
constexpr quint32 IdMask = 0x1FFFFFFF;

} // namespace

Kind parseLine(const QByteArray &line, CanFrames &frame)
{
    std::string_view fields[MaxFields];
    const int count = LineFields::split(std::string_view(line.constData(), size_t(line.size())), fields, MaxFields);
    if (count < DataField)
        return Kind::Malformed;
    if (!LineFields::toDouble(fields[1], frame.time) || !std::isfinite(frame.time))
        return Kind::Malformed;
    const std::string_view type = fields[2];
    if (type != "Rx" && type != "Tx")
        return Kind::NotDataFrame; // error, warning and status lines
    quint32 id = 0;
    if (!LineFields::readHex(fields[3], 8, id) || id > IdMask)
        return Kind::Malformed;
    bool ok = false;
    const int length = LineFields::toInt(fields[4], &ok);
    if (!ok || length < 0)
        return Kind::Malformed;
    // A remote frame's line ends in RTR where its bytes would be. It is recognised before the
    // field count, which would not match its length.
    if (count == DataField + 1 && fields[DataField] == "RTR")
        return Kind::NotDataFrame;
    // Widened so a huge length field cannot overflow the sum. A line whose byte count differs from
    // its length is unreadable.
    if (count != qint64(DataField) + length)
        return Kind::Malformed;
    if (length > CanFrames::MaxDataLength)
        return Kind::NotDataFrame;
    for (int k = 0; k < length; ++k) {
        quint32 byte = 0;
        if (!LineFields::readHex(fields[DataField + k], 2, byte))
            return Kind::Malformed;
        frame.data[size_t(k)] = quint8(byte);
    }
    // The id and length are set only once every byte has been read.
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
        if (lines.tooLong()) {
            result.counts.addMalformed(lines.lineNumber());
            continue;
        }
        const std::string_view line = LineFields::trimmed(lines.view());
        if (line.empty()) {
            ++result.counts.blank;
            continue;
        }
        if (line.front() == ';') {
            ++result.counts.comments;
            continue;
        }
        CanFrames frame;
        Kind kind = parseLine(lines.bytes(), frame);
        // Each call times its frames from its own first data frame, which therefore gets 0 s.
        if (kind == Kind::DataFrame && result.frames == 0)
            zeroMs = frame.time;
        // Times far apart can differ by more than a double holds.
        if (kind == Kind::DataFrame && !std::isfinite(frame.time - zeroMs))
            kind = Kind::Malformed;
        switch (kind) {
        case Kind::DataFrame:
            // Frames may already hold earlier files, so the reserve adds to their size.
            if (result.frames == ReserveAfter)
                frames.reserve(frames.size() + lines.linesLeftEstimate());
            ++result.frames;
            // Milliseconds become seconds: 1059.9 and 1060.5 give 0 and 0.0006.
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
