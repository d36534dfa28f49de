#pragma once

// The answer checks, counted with the bytes they read: what the frame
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

inline bool accepts(const char *data, size_t size, qint64 &budget)
{
    ++strict;
    const qint64 before = budget;
    const bool accepted = AnswerCheck::accepts(data, size, budget);
    bytes += before - budget;
    return accepted;
}

inline bool acceptsNewer(const char *data, size_t size, qint64 &budget)
{
    ++newer;
    const qint64 before = budget;
    const bool accepted = AnswerCheck::acceptsNewer(data, size, budget);
    bytes += before - budget;
    return accepted;
}

} // namespace CountedChecks
