/*
 * Reads a black-box file as a stream of top-level protobuf fields instead of parsing the whole
 * message, decoding each `line` or `lineCan` entry on its own as it arrives. DeviceStream feeds
 * bytes from the QIODevice. readTag and readSize check each field header with the limits the
 * generated parser uses, and skipField passes over other fields. addLogLine and addCanLine fill
 * the shared Result and frame list. The first structural failure stops the loop, and the byte
 * offset reached so far is kept as the damage point.
 */
#include "blackboxreader.h"

#include "blackbox.pb.h"
#include "candumpline.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

namespace BlackboxReader {

namespace {

using google::protobuf::internal::WireFormatLite;

// Field numbers of BlackboxFileL.
constexpr int LineField = 10;
constexpr int LineCanField = 11;

class DeviceStream : public google::protobuf::io::CopyingInputStream
{
public:
    explicit DeviceStream(QIODevice &device) : device(device) {}
    // Returns the device's count unchanged: 0 ends the stream and -1 reports an error to protobuf.
    // failed remembers the error, so read can report the device's error string afterwards.
    int Read(void *buffer, int size) override
    {
        const qint64 read = device.read(static_cast<char *>(buffer), size);
        failed = failed || read < 0;
        return int(read);
    }

    bool failed = false;

private:
    QIODevice &device;
};

// Tags and sizes as the message's own parser takes them: at most five
// bytes; a tag keeps its low 32 bits and names a field above 0, a size
// stays well below 2 GiB.
constexpr int MaxVarintBytes = 5;
// For example, a length of 2147483640 is above INT_MAX - 16 = 2147483631 and is refused.
constexpr quint64 MaxSize = INT_MAX - 16;

bool readTag(google::protobuf::io::CodedInputStream &in, quint32 &tag)
{
    const int start = in.CurrentPosition();
    uint64_t value = 0;
    // A varint spread over more than five bytes fails even when its value is small, because the
    // byte count is checked, not the value.
    if (!in.ReadVarint64(&value) || in.CurrentPosition() - start > MaxVarintBytes)
        return false;
    // Only the low 32 bits are kept. Field number 0 is never valid, so such a tag ends the read.
    tag = quint32(value);
    return WireFormatLite::GetTagFieldNumber(tag) != 0;
}

bool readSize(google::protobuf::io::CodedInputStream &in, int &size)
{
    const int start = in.CurrentPosition();
    uint64_t value = 0;
    if (!in.ReadVarint64(&value) || in.CurrentPosition() - start > MaxVarintBytes || value > MaxSize)
        return false;
    size = int(value);
    return true;
}

// The message's own parser takes groups nested this deep, and no deeper.
constexpr int MaxGroupDepth = 100;

// Passes over a field the file does not use, as the message's own parser
// does, with the same tags inside groups as outside: protobuf's SkipField
// takes longer tags there, which the parser rejects.
bool skipField(google::protobuf::io::CodedInputStream &in, quint32 tag, int depth)
{
    switch (WireFormatLite::GetTagWireType(tag)) {
    case WireFormatLite::WIRETYPE_VARINT: {
        uint64_t value = 0;
        return in.ReadVarint64(&value);
    }
    case WireFormatLite::WIRETYPE_FIXED64:
        return in.Skip(8);
    case WireFormatLite::WIRETYPE_FIXED32:
        return in.Skip(4);
    case WireFormatLite::WIRETYPE_LENGTH_DELIMITED: {
        int size = 0;
        return readSize(in, size) && in.Skip(size);
    }
    case WireFormatLite::WIRETYPE_START_GROUP: {
        // depth counts the enclosing groups. A start tag found inside 100 nested groups fails
        // instead of recursing further.
        if (depth == MaxGroupDepth)
            return false;
        for (;;) {
            quint32 inner = 0;
            if (!readTag(in, inner))
                return false;
            // Only its own field's end tag ends a group.
            if (WireFormatLite::GetTagWireType(inner) == WireFormatLite::WIRETYPE_END_GROUP)
                return inner == tag + 1;
            if (!skipField(in, inner, depth + 1))
                return false;
        }
    }
    default:
        return false; // an end tag outside its group, or no wire type at all
    }
}

void addLogLine(const std::string &bytes, BlackboxFileLine &line, Result &result)
{
    ++result.logLines;
    // The same message object is reused for every entry, and ParseFromString clears it first, so
    // no field carries over from one entry to the next.
    if (!line.ParseFromString(bytes)) {
        ++result.undecodableLogLines;
        return;
    }
    // Only the first decodable line fixes the channel split. For example, after two undecodable
    // lines and one good line, 3 - 2 == 1 selects this one.
    if (result.logLines - result.undecodableLogLines == 1) {
        result.inputs = line.datainput_size();
        result.outputs = line.dataoutput_size();
        result.firstTimestamp = line.timestamp();
    }
    // Timestamps are milliseconds on the unit's clock; 1500 becomes 1.5 s.
    const double time = line.timestamp() / 1000.0;
    // Inputs fill channels from 0. They are capped by the first line's input count, this line's
    // count and the channel total.
    const int inputs = std::min({result.inputs, line.datainput_size(), LoggerChannels::Count});
    result.points.add(0, time, line.datainput().data(), inputs);
    // Outputs start right after the first line's inputs and get only the channels left over. For
    // example, with 10 inputs, at most Count - 10 outputs are added.
    const int outputs = std::min({result.outputs, line.dataoutput_size(), LoggerChannels::Count - result.inputs});
    result.points.add(result.inputs, time, line.dataoutput().data(), outputs);
}

void addCanLine(const std::string &bytes, BlackboxCandumpFileLine &line, QVector<CanFrames> &frames,
                QIODevice *exportTo, Result &result)
{
    ++result.canEntries;
    if (!line.ParseFromString(bytes)) {
        ++result.undecodableCanEntries;
        return;
    }
    CanFrames frame;
    frame.time = line.timestamp() / 1000.0;
    // The message id is masked to 29 bits; canid is used only for the export line's bus number.
    frame.id = qint32(line.messageid() & CandumpLine::IdMask);
    // Data longer than MaxDataLength is cut to that length, both in the frame and in the export
    // line.
    frame.dataLength = int(qMin<size_t>(line.data().size(), CanFrames::MaxDataLength));
    std::copy_n(line.data().begin(), frame.dataLength, frame.data.begin());
    frames.append(frame);
    ++result.frames;
    // After the first failed write the export stops and keeps that first error message, but frames
    // are still collected.
    if (!exportTo || !result.exportError.isEmpty())
        return;
    const QByteArray text =
        CandumpLine::line(line.timestamp(), int(qMin<quint32>(line.canid(), INT_MAX)), line.messageid(),
                          line.extended(), line.data().substr(0, size_t(frame.dataLength)));
    if (exportTo->write(text) != text.size())
        result.exportError = exportTo->errorString();
}

} // namespace

Result read(QIODevice &device, QVector<CanFrames> &frames, QIODevice *exportTo)
{
    Result result;
    DeviceStream source(device);
    google::protobuf::io::CopyingInputStreamAdaptor stream(&source);
    std::string bytes;
    BlackboxFileLine logLine;
    BlackboxCandumpFileLine canLine;
    qint64 position = 0;
    for (;;) {
        // A stream per entry: a single one stops at 2 GiB.
        google::protobuf::io::CodedInputStream in(&stream);
        const void *unused = nullptr;
        int available = 0;
        // The buffer pointer is unavailable only when the stream has no bytes left. This is the
        // only path that sets complete, and it is also taken when the device failed, which
        // readError then reports.
        if (!in.GetDirectBufferPointer(&unused, &available)) {
            result.complete = true;
            break;
        }
        quint32 tag = 0;
        if (!readTag(in, tag))
            break;
        const int field = WireFormatLite::GetTagFieldNumber(tag);
        if (WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED
            && (field == LineField || field == LineCanField)) {
            int size = 0;
            // A length that runs past the end of the file fails here. Since position has not yet
            // grown, the damage is placed at this entry's first byte.
            if (!readSize(in, size) || !in.ReadString(&bytes, size))
                break;
            if (field == LineField)
                addLogLine(bytes, logLine, result);
            else
                addCanLine(bytes, canLine, frames, exportTo, result);
        } else if (!skipField(in, tag, 0)) {
            break; // as the message's own parser, which passes over unknown fields
        }
        // Each new CodedInputStream counts from zero, so the absolute offset is the sum of every
        // finished entry's length.
        position += in.CurrentPosition();
    }
    if (!result.complete)
        result.damagedAt = position;
    if (source.failed)
        result.readError = device.errorString();
    result.points.finish();
    return result;
}

bool Result::problem() const
{
    return undecodableLogLines + undecodableCanEntries > 0 || !complete || !readError.isEmpty();
}

QString Result::summary() const
{
    // arg fills the lowest placeholder number first, so %1 to %5 receive inputs, outputs,
    // canEntries, logLines and the complete flag. For example, 3 lines with 10 inputs and 4
    // outputs, plus 5 CAN entries read to the end, give "3 log points (10 IN/4 OUT), 5 canbus
    // frames, 1".
    QString text = QStringLiteral("Read log file. %4 log points (%1 IN/%2 OUT), %3 canbus frames, %5")
                       .arg(inputs).arg(outputs).arg(canEntries).arg(logLines).arg(complete ? 1 : 0);
    const qint64 undecodable = undecodableLogLines + undecodableCanEntries;
    if (undecodable > 0)
        text += QStringLiteral("; skipped %1 entries that did not decode").arg(undecodable);
    if (!complete)
        text += QStringLiteral("; the file is damaged at byte %1, read up to there").arg(damagedAt);
    if (!readError.isEmpty())
        text += QStringLiteral("; reading failed: %1").arg(readError);
    return text;
}

} // namespace BlackboxReader
