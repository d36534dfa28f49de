// Bytes the link takes for an answer always parse as a Response with one
// answer set, and the parse of an accepted answer, written out again, is
// accepted too.

#include "answercheck.h"
#include "fuzzcheck.h"

#include "commands.pb.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!AnswerCheck::accepts(reinterpret_cast<const char *>(data), size))
        return 0;
    Response response;
    FUZZ_CHECK(response.ParseFromArray(data, int(size)));
    FUZZ_CHECK(response.resp_case() != Response::RESP_NOT_SET);
    const std::string again = response.SerializeAsString();
    FUZZ_CHECK(AnswerCheck::accepts(again.data(), again.size()));
    return 0;
}
