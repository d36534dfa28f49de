// One candump line of any bytes: read without harm, and a frame read from
// it, written again, reads back as the same frame.

#include "candumpline.h"
#include "fuzzcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    const CandumpLine::Parsed parsed = CandumpLine::parseLine(line);
    if (parsed.kind != CandumpLine::Kind::DataFrame)
        return 0;
    const CanFrames &frame = parsed.frame;
    FUZZ_CHECK(frame.dataLength >= 0 && frame.dataLength <= CanFrames::MaxDataLength);
    FUZZ_CHECK(quint32(frame.id) <= CandumpLine::IdMask);

    const std::string bytes(reinterpret_cast<const char *>(frame.data.data()), size_t(frame.dataLength));
    const CandumpLine::Parsed again = CandumpLine::parseLine(CandumpLine::line(0, parsed.bus, quint32(frame.id), false, bytes));
    FUZZ_CHECK(again.kind == CandumpLine::Kind::DataFrame);
    FUZZ_CHECK(again.frame.id == frame.id && again.frame.dataLength == frame.dataLength);
    FUZZ_CHECK(again.frame.data == frame.data);
    return 0;
}
