// Bytes the link takes for an answer always parse as a Response: with one
// answer set when the strict check takes them, and with an answer of some
// kind, known or not, when the newer check does; the parse, written out
// again, is taken again. The strict check takes nothing the newer one
// refuses, and what the first bytes of a payload rule out, the newer check
// refuses whole.

#include "answercheck.h"
#include "fuzzcheck.h"

#include "commands.pb.h"

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const bool accepted = AnswerCheck::accepts(bytes, size);
    const bool newer = AnswerCheck::acceptsNewer(bytes, size);
    FUZZ_CHECK(!accepted || newer);
    for (size_t arrived = 0; arrived < size; ++arrived) {
        if (!AnswerCheck::mayBegin(bytes, arrived, size)) {
            FUZZ_CHECK(!newer);
            break;
        }
    }
    if (!newer)
        return 0;
    Response response;
    FUZZ_CHECK(response.ParseFromArray(data, int(size)));
    FUZZ_CHECK(response.resp_case() != Response::RESP_NOT_SET || response.GetReflection()->GetUnknownFields(response).field_count() > 0);
    FUZZ_CHECK(!accepted || response.resp_case() != Response::RESP_NOT_SET);
    const std::string again = response.SerializeAsString();
    FUZZ_CHECK(AnswerCheck::acceptsNewer(again.data(), again.size()));
    FUZZ_CHECK(!accepted || AnswerCheck::accepts(again.data(), again.size()));
    return 0;
}
