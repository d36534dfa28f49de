#include "framereader.h"

#include <QIODevice>
#include <QtEndian>

std::optional<std::string> FrameReader::readFrame(QIODevice &device, qint64 nowMs)
{
    if (device.bytesAvailable() > leftInDevice)
        lastArrivalMs = nowMs;
    std::optional<std::string> payload = takeFrame(device);
    leftInDevice = device.bytesAvailable();
    const bool frameBegun = receiveState != ExpectLength || leftInDevice > 0;
    if (!payload && dropped == 0 && frameBegun && nowMs - lastArrivalMs >= SilenceMs) {
        endDrop(frameBytesTaken + quint64(device.skip(leftInDevice)));
        leftInDevice = 0;
    }
    return payload;
}

std::optional<std::string> FrameReader::takeFrame(QIODevice &device)
{
    if (receiveState == ExpectLength) {
        uchar length[4];
        if (device.bytesAvailable() < qint64(sizeof length))
            return std::nullopt;
        device.read(reinterpret_cast<char *>(length), sizeof length);
        expectedLength = qFromLittleEndian<quint32>(length);
        frameBytesTaken = sizeof length;
        if (expectedLength > maxLength) {
            bytesToDrop = expectedLength;
            receiveState = DropBody;
        } else {
            receiveState = ExpectBody;
        }
    }
    if (receiveState == DropBody) {
        // Taken as it comes, so that nothing of it piles up in the device.
        const qint64 skipped = device.skip(qint64(qMin<quint64>(bytesToDrop, quint64(device.bytesAvailable()))));
        bytesToDrop -= quint64(skipped);
        frameBytesTaken += quint64(skipped);
        if (bytesToDrop == 0)
            endDrop(frameBytesTaken);
        return std::nullopt;
    }
    if (device.bytesAvailable() < qint64(expectedLength))
        return std::nullopt;
    std::string payload(expectedLength, '\0');
    device.read(payload.data(), expectedLength);
    receiveState = ExpectLength;
    frameBytesTaken = 0;
    return payload;
}

void FrameReader::endDrop(quint64 bytes)
{
    reset();
    dropped = bytes;
}

void FrameReader::reset()
{
    receiveState = ExpectLength;
    expectedLength = 0;
    frameBytesTaken = 0;
    bytesToDrop = 0;
    dropped = 0;
    leftInDevice = 0;
}
