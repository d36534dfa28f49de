#include "framereader.h"

#include <QIODevice>
#include <QtEndian>

std::optional<std::string> FrameReader::readFrame(QIODevice &device)
{
    if (receiveState == ExpectLength) {
        uchar length[4];
        if (device.bytesAvailable() < qint64(sizeof length))
            return std::nullopt;
        device.read(reinterpret_cast<char *>(length), sizeof length);
        expectedLength = qFromLittleEndian<quint32>(length);
        if (expectedLength > MaxFrameLength) {
            // No way to find the next frame boundary: start over with what comes next.
            device.readAll();
            return std::nullopt;
        }
        receiveState = ExpectBody;
    }
    if (device.bytesAvailable() < qint64(expectedLength))
        return std::nullopt;
    std::string payload(expectedLength, '\0');
    device.read(payload.data(), expectedLength);
    receiveState = ExpectLength;
    return payload;
}

void FrameReader::reset()
{
    receiveState = ExpectLength;
    expectedLength = 0;
}
