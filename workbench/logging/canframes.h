#pragma once

#include <QtGlobal>

#include <array>

// One recorded CAN frame. Its time zero depends on where it came from: the
// first frame of a candump or trace file, or the unit's clock for frames of
// a black-box recording.
struct CanFrames {
    static constexpr int MaxDataLength = 8;

    double time = 0; // seconds
    qint32 id = 0;
    qint32 dataLength = 0; // 0 to MaxDataLength; only these bytes of data are valid
    std::array<quint8, MaxDataLength> data{};
};
