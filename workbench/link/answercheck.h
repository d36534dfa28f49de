#pragma once

#include <QtGlobal>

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
// As accepts, but reading at most `budget` bytes, which it takes from it as
// it reads: tags, lengths, numbers and texts; not the contents of bytes
// fields, which it steps over. Once it is spent, the bytes are no answer.
bool accepts(const char *data, size_t size, qint64 &budget);

// An answer as a unit with a newer schema may send it: as accepts, but
// fields this schema does not know are skipped, at any depth, as the parser
// skips them; one at the top may stand for an answer kind this schema does
// not know. It still takes at most one version and one known answer, known
// fields only in their own wire type, and something besides the version.
bool acceptsNewer(const char *data, size_t size);
bool acceptsNewer(const char *data, size_t size, qint64 &budget);

// False when the first `arrived` bytes of a payload of `size` bytes already
// rule out that it passes acceptsNewer (and so accepts), whatever follows.
// It looks at the first 16 fields only, those of nested answers included,
// and at no contents beyond them, so that asking costs little however much
// has arrived.
bool mayBegin(const char *data, size_t arrived, size_t size);

}
