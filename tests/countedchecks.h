#pragma once

// The answer checks, counted with the bytes they are given: what the frame
// reader's work is bounded by, for its tests, fuzz target and bench.

#include "answercheck.h"

#include <QtGlobal>

#include <cstddef>

namespace CountedChecks {

inline qint64 strict = 0;
inline qint64 newer = 0;
inline qint64 bytes = 0;

inline void reset()
{
    strict = 0;
    newer = 0;
    bytes = 0;
}

inline bool accepts(const char *data, size_t size)
{
    ++strict;
    bytes += qint64(size);
    return AnswerCheck::accepts(data, size);
}

inline bool acceptsNewer(const char *data, size_t size)
{
    ++newer;
    bytes += qint64(size);
    return AnswerCheck::acceptsNewer(data, size);
}

} // namespace CountedChecks
