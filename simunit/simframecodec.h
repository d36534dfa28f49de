#pragma once

#include <QByteArray>
#include <QList>

// The unit's side of the serial framing: a 32-bit little-endian length, then
// that many payload bytes. Input may arrive in any pieces; a length above the
// bound drops everything buffered, so a damaged prefix costs the frames
// buffered with it but never stalls the unit or grows its memory.
class SimFrameCodec {
public:
    // Far above the largest command the workbench sends (a configuration
    // write of a few kilobytes).
    static constexpr quint32 MaxPayloadLength = 1024 * 1024;

    static QByteArray encode(const QByteArray &payload);

    // Buffers the bytes and returns the payloads that are now complete, in order.
    QList<QByteArray> feed(const QByteArray &bytes);

    // Forgets a partly received frame (the host closed its port).
    void reset();

    int oversizeCount() const { return oversize; }

private:
    QByteArray buffer;
    int oversize = 0;
};
