// The link's frame reassembly over a device whose bytes arrive in pieces,
// against two oracles written apart from it. A walk over the whole stream at
// once says every frame and every drop a reader must report, also with a
// small bound, so that over-long frames end within an input. The simulated
// unit's own decoder must find the same frames in a stream without an
// over-long length; past one the two part ways by design (the unit drops its
// buffer, the link exactly the frame).

#include "chunkfeed.h"
#include "framereader.h"
#include "fuzzcheck.h"
#include "piecedevice.h"
#include "simframecodec.h"

#include <QtEndian>

#include <cstdint>

namespace {

constexpr quint32 SmallBound = 64;

// A payload, or the size of a frame dropped.
struct Event {
    QByteArray payload;
    quint64 dropped = 0;

    bool operator==(const Event &other) const { return payload == other.payload && dropped == other.dropped; }
};

// What a reader with this bound reports for the stream while no silence
// passes; the bytes of the frame left incomplete at its end go to unfinished.
QList<Event> walk(const QByteArray &stream, quint32 maxLength, qint64 &unfinished)
{
    QList<Event> events;
    qint64 offset = 0;
    while (stream.size() - offset >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(stream.constData() + offset);
        const qint64 end = offset + 4 + qint64(length);
        if (end > stream.size())
            break;
        if (length > maxLength)
            events.append({{}, quint64(end - offset)});
        else
            events.append({stream.mid(int(offset) + 4, int(length)), 0});
        offset = end;
    }
    unfinished = stream.size() - offset;
    return events;
}

// All that the reader has to report at this moment, as the link takes it.
QList<Event> readAll(FrameReader &reader, QIODevice &device, qint64 nowMs)
{
    QList<Event> events;
    for (;;) {
        std::optional<std::string> payload = reader.readFrame(device, nowMs);
        if (const quint64 dropped = reader.takeDropped())
            events.append({{}, dropped});
        else if (payload)
            events.append({QByteArray::fromStdString(*payload), 0});
        else
            return events;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static_assert(FrameReader::MaxFrameLength == SimFrameCodec::MaxPayloadLength);
    for (const quint32 maxLength : {SmallBound, FrameReader::MaxFrameLength}) {
        ChunkFeed feed(data, size);
        PieceDevice device;
        FrameReader reader(maxLength);
        SimFrameCodec model;
        QByteArray stream;
        QList<Event> events;
        QList<Event> modelEvents;
        // All pieces arrive within the same millisecond.
        while (!feed.atEnd()) {
            const QByteArray piece = feed.next();
            stream += piece;
            device.arrive(piece);
            events += readAll(reader, device, 0);
            for (const QByteArray &payload : model.feed(piece))
                modelEvents.append({payload, 0});
        }
        qint64 unfinished = 0;
        FUZZ_CHECK(events == walk(stream, maxLength, unfinished));
        if (maxLength == FrameReader::MaxFrameLength && model.oversizeCount() == 0)
            FUZZ_CHECK(events == modelEvents);
        // Nothing is held beyond the frame left incomplete.
        FUZZ_CHECK(device.bytesAvailable() <= unfinished);

        // A second of silence drops that frame, and nothing else.
        const QList<Event> expected = unfinished > 0 ? QList<Event>{{{}, quint64(unfinished)}} : QList<Event>{};
        FUZZ_CHECK(readAll(reader, device, FrameReader::SilenceMs - 1).isEmpty());
        FUZZ_CHECK(readAll(reader, device, FrameReader::SilenceMs) == expected);
        FUZZ_CHECK(device.bytesAvailable() == 0);
    }
    return 0;
}
