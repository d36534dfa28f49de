// A CAN-trace row of any settings over frames of any data: no harm, a curve
// only for valid rows, in time order, a staircase whose values match a
// model that reads the bits one at a time; and each cell's stored value,
// shown and read back, is the same value.

#include "cansignaldecoder.h"
#include "cantracecolumns.h"
#include "fuzzcheck.h"

#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Bit p of the frame counted as the signal's byte order counts it: from the
// least significant bit of byte 0 upward, or from the most significant bit
// of byte 0 on in transmission order.
int bit(const CanFrames &frame, int p, bool big)
{
    const int byte = p / 8;
    if (byte >= frame.dataLength)
        return 0;
    return (frame.data[size_t(byte)] >> (big ? 7 - p % 8 : p % 8)) & 1;
}

// Most significant bit first.
quint64 bits(const CanFrames &frame, int offset, int length, bool big)
{
    quint64 value = 0;
    for (int b = 0; b < length; ++b) {
        const int p = big ? offset + b : offset + length - 1 - b;
        value = value << 1 | quint64(bit(frame, p, big));
    }
    return value;
}

std::optional<double> model(const CanSignalData &s, const CanFrames &frame)
{
    if (frame.id != s.frameId || (s.frameLength != -1 && frame.dataLength != s.frameLength))
        return std::nullopt;
    const bool big = s.typeCode == 2 || s.typeCode == 4 || s.typeCode == 6 || s.typeCode == 8;
    if (s.muxLength != 0 && bits(frame, s.muxOffset, s.muxLength, big) != quint64(s.muxValue))
        return std::nullopt;
    const quint64 raw = bits(frame, s.bitOffset, s.bitLength, big);
    double value = double(raw);
    if ((s.typeCode == 5 || s.typeCode == 6) && s.bitLength == 32) {
        const quint32 word = quint32(raw);
        float real;
        std::memcpy(&real, &word, sizeof real);
        value = real;
    } else if ((s.typeCode == 3 || s.typeCode == 4) && (raw >> (s.bitLength - 1) & 1)) {
        // Two's complement: the raw number less 2^length.
        value = double(qint64(s.bitLength == 64 ? raw : raw - (quint64(1) << s.bitLength)));
    }
    const double y = value * s.multiplier + s.add;
    if (!std::isfinite(y))
        return std::nullopt;
    return y;
}

template <typename T>
T take(const uint8_t *&data, size_t &size)
{
    T value{};
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CanSignalData s;
    // Small numbers mostly, so that rows are often valid.
    s.frameId = take<uint8_t>(data, size) % 4;
    s.bitOffset = take<int8_t>(data, size);
    s.bitLength = take<int8_t>(data, size);
    s.typeCode = take<int8_t>(data, size) % 10;
    s.muxOffset = take<int8_t>(data, size);
    s.muxLength = take<int8_t>(data, size) % 9;
    s.muxValue = take<uint8_t>(data, size);
    s.frameLength = take<int8_t>(data, size) % 10;
    s.multiplier = take<double>(data, size);
    s.add = take<double>(data, size);
    s.shown = s.typeCode != 0;

    QVector<CanFrames> frames;
    while (size >= 11) {
        CanFrames frame;
        frame.time = take<uint8_t>(data, size);
        frame.id = take<uint8_t>(data, size) % 4;
        frame.dataLength = take<uint8_t>(data, size) % 10;
        frame.dataLength = qMin(frame.dataLength, CanFrames::MaxDataLength);
        std::memcpy(frame.data.data(), data, frame.data.size());
        data += frame.data.size();
        size -= frame.data.size();
        frames.append(frame);
    }

    const QVector<QCPGraphData> curve = CanSignalDecoder::curve(s, frames);
    const bool valid = s.bitLength > 0 && s.bitOffset >= 0 && s.bitOffset + s.bitLength <= 64
        && (s.muxLength == 0 || (s.muxLength > 0 && s.muxOffset >= 0 && s.muxOffset + s.muxLength <= 64));
    FUZZ_CHECK(CanSignalDecoder::isValid(s) == valid);
    if (!valid || s.typeCode == 0) {
        FUZZ_CHECK(curve.isEmpty());
        return 0;
    }
    QVector<QCPGraphData> expected;
    for (const CanFrames &frame : frames) {
        const std::optional<double> y = model(s, frame);
        FUZZ_CHECK(y == CanSignalDecoder::value(s, frame));
        if (y)
            expected.append(QCPGraphData(frame.time, *y));
    }
    std::stable_sort(expected.begin(), expected.end(), qcpLessThanSortKey<QCPGraphData>);
    FUZZ_CHECK(curve.size() == (expected.isEmpty() ? 0 : 2 * expected.size() - 1));
    for (int i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(curve[2 * i].key == expected[i].key && curve[2 * i].value == expected[i].value);
        if (i > 0)
            FUZZ_CHECK(curve[2 * i - 1].key == expected[i].key && curve[2 * i - 1].value == expected[i - 1].value);
    }

    for (int column = 0; column < CanTraceColumns::Count; ++column) {
        CanSignalData copy = s;
        FUZZ_CHECK(!CanTraceColumns::store(column, CanTraceColumns::text(column, s), copy) || column == 3 || column == 4);
    }
    return 0;
}
