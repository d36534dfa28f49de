// Bytes the link takes for an answer always parse as a Response: with one
// answer set when the strict check takes them, and with an answer of some
// kind, known or not, when the newer check does; the parse, written out
// again, is taken again. The strict check takes nothing the newer one
// refuses, and what the first bytes of a payload rule out, the newer check
// refuses whole. A budget reads no more than it holds, and never more than
// the bytes: a budget as large as the bytes changes no answer, a smaller one
// may only refuse.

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
    for (const qint64 given : {qint64(size), qint64(size / 2), qint64(size / 16)}) {
        qint64 strictBudget = given;
        qint64 newerBudget = given;
        const bool strictPaid = AnswerCheck::accepts(bytes, size, strictBudget);
        const bool newerPaid = AnswerCheck::acceptsNewer(bytes, size, newerBudget);
        FUZZ_CHECK(strictBudget >= 0 && strictBudget <= given && newerBudget >= 0 && newerBudget <= given);
        FUZZ_CHECK(given < qint64(size) ? (!strictPaid || accepted) && (!newerPaid || newer)
                                        : strictPaid == accepted && newerPaid == newer);
    }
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
