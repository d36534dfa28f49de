#pragma once

#include <QtGlobal>

#include <optional>
#include <string>

class QIODevice;

// Takes length-prefixed frames (a 32-bit little-endian byte count, then that
// many bytes) out of a device's read buffer. Bytes are consumed only as a
// whole length or a whole payload, so a partial frame waits in the device.
class FrameReader {
public:
    // Well above the largest answer the unit sends (a configuration segment).
    // A longer length can only be damage; honouring it would wait and buffer
    // without end.
    static constexpr quint32 MaxFrameLength = 1024 * 1024;

    // The next complete payload, or nothing while the frame is incomplete.
    // A length above MaxFrameLength discards everything buffered so far.
    std::optional<std::string> readFrame(QIODevice &device);

    // Forget a length already read: the next bytes start a frame.
    void reset();

private:
    enum ReceiveState : quint32 { ExpectLength = 0, ExpectBody = 1 };

    ReceiveState receiveState = ExpectLength;
    quint32 expectedLength = 0;
};
