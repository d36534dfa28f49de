#pragma once

#include "canframes.h"
#include "cansignaldata.h"

#include <QVector>
#include <qcustomplot.h>

#include <optional>

// Cuts a signal out of recorded CAN frames. The frame's data bytes form a
// 64-bit number: little-endian codes count the bit offset from the least
// significant bit of byte 0 upward, big-endian codes from the most
// significant bit of byte 0 on in transmission order, the offset then
// naming the signal's most significant bit. Examples, frame data 34 12:
//
//   offset 0, length 16, code 1 (unsigned, little-endian)  0x1234 = 4660
//   offset 0, length 16, code 2 (unsigned, big-endian)     0x3412 = 13330
//   data FF FF, length 16, code 3 (signed, little-endian)  -1
//   data 00 00 80 3F, length 32, code 5 (float)            1.0
namespace CanSignalDecoder {

// The signal's bits and its multiplexer field, if any, lie within 64 bits.
bool isValid(const CanSignalData &signal);

// The scaled value the frame carries, or nothing when the frame does not
// carry the signal (other id or length, multiplexer value not met), when
// the signal is not valid, or when the value is not a finite number.
std::optional<double> value(const CanSignalData &signal, const CanFrames &frame);

// The signal as a step curve over the frames, ordered by time: each value
// holds until the next frame's, so a frame after the first adds a point at
// its time with the previous value, then one with its own. Empty when the
// signal is hidden or not valid.
QVector<QCPGraphData> curve(const CanSignalData &signal, const QVector<CanFrames> &frames);

} // namespace CanSignalDecoder
