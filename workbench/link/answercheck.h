#pragma once

#include <cstddef>

// Whether bytes are one whole answer of the unit: a serialized Response with
// exactly one answer set, at most one version, and at every depth only
// fields its schema knows, each in its own wire type, strings in UTF-8.
//
// The link has no frame marker, so it finds where answers begin by this
// check. It is stricter than parsing, which keeps unknown fields and lets a
// later field overwrite an earlier one: either would let a misaligned run of
// bytes pass for an answer. It walks the bytes without building a message, so
// that checking costs little beside the parse that follows.
namespace AnswerCheck {

bool accepts(const char *data, size_t size);

}
