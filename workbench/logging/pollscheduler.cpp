/*
 * Counts whole periods since start() and hands out one request per period not yet done, capped by
 * a catch-up window and by the unanswered requests; each answer frees a slot.
 */
#include "pollscheduler.h"

#include <algorithm>

void PollScheduler::start(int periodMs, qint64 nowMs)
{
    period = std::max(1, periodMs);
    startMs = nowMs;
    periodsDone = 0;
    unanswered = 0;
    lastProgressMs = nowMs;
}

int PollScheduler::requestsDue(qint64 nowMs)
{
    const qint64 elapsed = std::max<qint64>(0, nowMs - startMs) / period;
    const qint64 backlogLimit = std::max<qint64>(1, CatchUpMs / period);
    // Periods older than the catch-up window are let go: at a 10 ms period, at most 25 stay owed.
    periodsDone = std::max(periodsDone, elapsed - backlogLimit);
    if (unanswered > 0 && nowMs - lastProgressMs >= AnswerTimeoutMs)
        unanswered = 0;
    const int due = int(std::min<qint64>(elapsed - periodsDone, MaxOutstanding - unanswered));
    if (due <= 0)
        return 0;
    // The timeout clock starts when requests go out after a time with none unanswered.
    if (unanswered == 0)
        lastProgressMs = nowMs;
    periodsDone += due;
    unanswered += due;
    return due;
}

void PollScheduler::answerReceived(qint64 nowMs)
{
    unanswered = std::max(0, unanswered - 1);
    lastProgressMs = nowMs;
}
