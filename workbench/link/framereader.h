#pragma once

#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>

class QIODevice;

// Takes length-prefixed frames (a 32-bit little-endian byte count, then that
// many bytes) out of a device's read buffer. Bytes are consumed only as a
// whole length or a whole payload, so a partial frame waits in the device.
//
// The framing has no marker to find a frame start by, so a damaged frame is
// dropped whole: a length above the bound drops exactly the bytes it
// announces, as they arrive, and a frame that stays incomplete for a second
// without a new byte is taken for cut short and dropped, so that the next
// answer starts clean.
class FrameReader {
public:
    // Well above the largest answer the unit sends (a configuration segment).
    // A longer length can only be damage; honouring it would wait and buffer
    // without end.
    static constexpr quint32 MaxFrameLength = 1024 * 1024;
    static constexpr qint64 SilenceMs = 1000;

    explicit FrameReader(quint32 maxLength = MaxFrameLength) : maxLength(maxLength) {}

    // The next complete payload, or nothing while the frame is incomplete.
    // nowMs is a steady clock in milliseconds: the silence is measured from
    // the call that first saw the frame's last byte.
    std::optional<std::string> readFrame(QIODevice &device, qint64 nowMs);

    // The size in bytes of the damaged frame whose drop has just ended, once;
    // 0 otherwise. readFrame returns nothing after ending a drop, so each
    // drop is told on its own.
    quint64 takeDropped() { return std::exchange(dropped, 0); }

    // Forget a frame begun: the next bytes start a frame.
    void reset();

private:
    enum ReceiveState : quint32 { ExpectLength = 0, ExpectBody = 1, DropBody = 2 };

    std::optional<std::string> takeFrame(QIODevice &device);
    void endDrop(quint64 bytes);

    const quint32 maxLength;
    ReceiveState receiveState = ExpectLength;
    quint32 expectedLength = 0;
    // Bytes of the current frame already taken out of the device.
    quint64 frameBytesTaken = 0;
    // Bytes of an over-long frame still to come.
    quint64 bytesToDrop = 0;
    quint64 dropped = 0;
    // What the device held after the last call; more means bytes arrived.
    qint64 leftInDevice = 0;
    qint64 lastArrivalMs = 0;
};
