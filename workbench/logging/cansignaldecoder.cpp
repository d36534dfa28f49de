/*
 * Decodes one signal's value out of recorded CAN frames and turns a frame list into a step curve
 * for plotting. value packs a frame's data bytes into one 64-bit number, byte 0 lowest, and swaps
 * it for big-endian types. It then checks the multiplexer field, cuts out the signal's bits and
 * reads them as unsigned, signed or float before scaling. curve runs value over every frame, sorts
 * when times go backwards, and inserts a step point between each pair of samples.
 */
#include "cansignaldecoder.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CanSignalDecoder {

namespace {

constexpr int Bits = 64;

bool bigEndian(qint32 typeCode)
{
    return typeCode == 2 || typeCode == 4 || typeCode == 6 || typeCode == 8;
}

// In 64 bits, so that no offset or length can overflow the sum.
bool fieldFits(qint32 offset, qint32 length)
{
    // For example, offset 60 with length 8 gives 68 > 64 and is refused; length 0 is refused as
    // well.
    return length > 0 && offset >= 0 && qint64(offset) + length <= Bits;
}

quint64 mask(qint32 length)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so the full-width mask is built on its
    // own.
    return length == Bits ? ~quint64(0) : (quint64(1) << length) - 1;
}

quint64 field(quint64 number, qint32 offset, qint32 length, bool big)
{
    // After the byte swap, big-endian offsets count from the top bit. Offset 0 with length 8
    // shifts by 56 and takes data byte 0.
    const int shift = big ? Bits - offset - length : offset;
    return (number >> shift) & mask(length);
}

} // namespace

bool isValid(const CanSignalData &signal)
{
    return fieldFits(signal.bitOffset, signal.bitLength)
        && (signal.muxLength == 0 || fieldFits(signal.muxOffset, signal.muxLength));
}

std::optional<double> value(const CanSignalData &signal, const CanFrames &frame)
{
    if (!isValid(signal) || frame.id != signal.frameId
        || (signal.frameLength != -1 && frame.dataLength != signal.frameLength))
        return std::nullopt;
    quint64 number = 0;
    // Bytes past dataLength stay zero, and the bound keeps a bad length from reading outside the
    // array.
    const int length = qBound(0, frame.dataLength, CanFrames::MaxDataLength);
    for (int k = 0; k < length; ++k)
        number |= quint64(frame.data[size_t(k)]) << (8 * k);
    const bool big = bigEndian(signal.typeCode);
    if (big)
        number = qbswap(number);
    if (signal.muxLength != 0
        && field(number, signal.muxOffset, signal.muxLength, big) != quint64(signal.muxValue))
        return std::nullopt;

    const quint64 raw = field(number, signal.bitOffset, signal.bitLength, big);
    double decoded = 0;
    // A float type whose length is not 32 falls through to the unsigned branch.
    const bool isFloat = (signal.typeCode == 5 || signal.typeCode == 6) && signal.bitLength == 32;
    const bool isSigned = signal.typeCode == 3 || signal.typeCode == 4;
    if (isFloat) {
        const quint32 bits = quint32(raw);
        float real = 0;
        std::memcpy(&real, &bits, sizeof real);
        decoded = real;
    } else if (isSigned && signal.bitLength < Bits && (raw >> (signal.bitLength - 1)) & 1) {
        decoded = double(qint64(raw | ~mask(signal.bitLength)));
    } else if (isSigned) {
        decoded = double(qint64(raw));
    } else {
        decoded = double(raw);
    }
    const double y = decoded * signal.multiplier + signal.add;
    // A NaN float or a scaled value out of range gives no point.
    if (!std::isfinite(y))
        return std::nullopt;
    return y;
}

QVector<QCPGraphData> curve(const CanSignalData &signal, const QVector<CanFrames> &frames)
{
    QVector<QCPGraphData> points;
    // Type code 0 hides the curve, so nothing is decoded for it.
    if (signal.typeCode == 0 || !isValid(signal))
        return points;
    bool ascending = true;
    for (const CanFrames &frame : frames) {
        if (const std::optional<double> y = value(signal, frame)) {
            ascending = ascending && (points.isEmpty() || frame.time >= points.constLast().key);
            points.append(QCPGraphData(frame.time, *y));
        }
    }
    // Recordings of several imports each start at their own zero.
    if (!ascending)
        std::stable_sort(points.begin(), points.end(), qcpLessThanSortKey<QCPGraphData>);
    // Sample i moves to 2i; between two samples goes the step: the later
    // time with the earlier value. Filled from the back, so no sample is
    // overwritten before it is read.
    const int samples = points.size();
    if (samples < 2)
        return points;
    // For example, samples (0,1), (1,2), (2,3) become (0,1), (1,1), (1,2), (2,2), (2,3).
    points.resize(2 * samples - 1);
    for (int i = samples - 1; i > 0; --i) {
        const QCPGraphData sample = points[i];
        points[2 * i] = sample;
        points[2 * i - 1] = QCPGraphData(sample.key, points[i - 1].value);
    }
    return points;
}

} // namespace CanSignalDecoder
