// The look into an answer for a logger sample's timestamp says what the
// parse says: on any bytes that parse as a Response, the sample's timestamp
// exactly when the parse gives a logger sample.

#include "fuzzcheck.h"
#include "loggeranswer.h"

#include "commands.pb.h"

#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<quint32> timestamp = LoggerAnswer::timestamp(reinterpret_cast<const char *>(data), size);
    Response response;
    if (!response.ParseFromArray(data, int(size)))
        return 0;
    if (response.resp_case() == Response::kLoggerData)
        FUZZ_CHECK(timestamp == response.loggerdata().timestamp());
    else
        FUZZ_CHECK(!timestamp);
    return 0;
}
