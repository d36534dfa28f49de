/*
 * Wraps payloads in a four-byte little-endian length and splits a stream of bytes back into
 * payloads, keeping an unfinished frame in the buffer between feed calls.
 */
#include "simframecodec.h"

#include <QtEndian>

QByteArray SimFrameCodec::encode(const QByteArray &payload)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

QList<QByteArray> SimFrameCodec::feed(const QByteArray &bytes)
{
    buffer += bytes;
    QList<QByteArray> payloads;
    int offset = 0;
    while (buffer.size() - offset >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + offset);
        if (length > MaxPayloadLength) {
            ++oversize;
            buffer.clear();
            return payloads;
        }
        // A partial frame stops the loop; its bytes stay buffered for the next feed.
        if (quint32(buffer.size() - offset - 4) < length)
            break;
        payloads.append(buffer.mid(offset + 4, int(length)));
        offset += 4 + int(length);
    }
    // Consumed frames leave the buffer in one removal.
    buffer.remove(0, offset);
    return payloads;
}

void SimFrameCodec::reset()
{
    buffer.clear();
}
