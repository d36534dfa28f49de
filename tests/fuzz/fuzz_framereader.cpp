// The link's frame reassembly over a device whose bytes arrive in pieces:
// the frames it takes out are exactly those the simulated unit's own
// decoder, written apart from it, finds in the same pieces.

#include "chunkfeed.h"
#include "framereader.h"
#include "fuzzcheck.h"
#include "simframecodec.h"

#include <QIODevice>

#include <cstdint>

namespace {

// A serial port's read side: sequential, holding what has arrived and not
// yet been read.
class PieceDevice : public QIODevice {
public:
    PieceDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    void arrive(const QByteArray &bytes) { pending += bytes; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int n = int(std::min<qint64>(maxSize, pending.size()));
        std::copy_n(pending.constData(), n, data);
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray pending;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static_assert(FrameReader::MaxFrameLength == SimFrameCodec::MaxPayloadLength);
    ChunkFeed feed(data, size);
    PieceDevice device;
    FrameReader reader;
    SimFrameCodec model;
    while (!feed.atEnd()) {
        const QByteArray piece = feed.next();
        device.arrive(piece);
        QList<QByteArray> frames;
        while (std::optional<std::string> payload = reader.readFrame(device))
            frames.append(QByteArray::fromStdString(*payload));
        FUZZ_CHECK(frames == model.feed(piece));
        // Nothing is held beyond the bytes that arrived.
        FUZZ_CHECK(device.bytesAvailable() <= qint64(size));
    }
    return 0;
}
