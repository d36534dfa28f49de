#include "pollpacer.h"

#include <algorithm>

void PollPacer::start(int periodMs, qint64 nowNs)
{
    running = true;
    periodNs = std::max(1, periodMs) * NsPerMs;
    origin = nowNs;
    nextIndex = 1;
    fence = 0;
    outstanding.clear();
    lastAnswer.reset();
    lastTelling.reset();
    quickestNs.reset();
    letGo = 0;
    heldBack = 0;
    moves = 0;
}

void PollPacer::stop()
{
    running = false;
    outstanding.clear();
    lastAnswer.reset();
    lastTelling.reset();
}

// A request is meant to land in the middle of the target millisecond; what
// room is left before the slot's end, less a margin for the transit's
// jitter, it may go late.
qint64 PollPacer::lateLimitNs() const
{
    const qint64 room = periodNs - targetMs() * NsPerMs - NsPerMs / 2;
    return room - std::min(room / 2, NsPerMs / 2);
}

qint64 PollPacer::lostAfterNs() const
{
    return quickestNs.value_or(0) + LostAfterPeriods * periodNs;
}

// A request sent while the one before waits at a busy unit reaches it
// together with that one, for the same sample: it is let go. The one before
// is overdue half a period past the quickest round trip, so that a unit
// slower than the period is never waited for. Until the unit has answered
// once, its pace is unknown and nothing is held.
bool PollPacer::waitsForUnit(qint64 nowNs) const
{
    if (outstanding.empty() || !quickestNs)
        return false;
    const qint64 age = nowNs - outstanding.back().sentNs;
    return age > *quickestNs + PromptMarginNs + periodNs / 2 && age <= lostAfterNs();
}

bool PollPacer::tick(qint64 nowNs, bool holdBack, bool answerArriving)
{
    if (!running || nowNs < nextDeadlineNs())
        return false;
    const qint64 index = (nowNs - origin) / periodNs;
    const qint64 lateness = nowNs - (origin + index * periodNs);
    letGo += index - nextIndex;
    nextIndex = index + 1;
    if (lateness > lateLimitNs() || (waitsForUnit(nowNs) && !answerArriving) || landsInSampledSlot(index)) {
        ++letGo;
        return false;
    }
    if (holdBack) {
        ++heldBack;
        return false;
    }
    if (int(outstanding.size()) == MaxOutstanding)
        outstanding.pop_front();
    outstanding.push_back({index, nowNs, lateness <= OnTimeNs});
    return true;
}

void PollPacer::answered(quint32 timestamp, qint64 nowNs)
{
    if (!running || outstanding.empty())
        return;
    // Requests whose answers never came are passed over, so that this
    // answer is matched to its own.
    while (outstanding.size() > 1 && nowNs - outstanding.front().sentNs > lostAfterNs())
        outstanding.pop_front();
    const Request request = outstanding.front();
    outstanding.pop_front();
    const qint64 roundTrip = nowNs - request.sentNs;
    quickestNs = std::min(quickestNs.value_or(roundTrip) + QuickestDecayNs, roundTrip);
    const Answer answer{request.index, timestamp,
                        request.onTime && request.index >= fence && roundTrip <= *quickestNs + PromptMarginNs};
    const std::optional<Answer> previous = std::exchange(lastAnswer, answer);
    if (!answer.telling)
        return;
    lastTelling = answer;
    if (previous && previous->telling && previous->index >= fence) {
        const quint32 periods = quint32(answer.index - previous->index);
        if (timestamp - previous->timestamp != periods * quint32(periodMs())) {
            move(NsPerMs / 2);
            return;
        }
    }
    const quint32 landed = timestamp % quint32(periodMs());
    if (landed != targetMs())
        move((qint64(targetMs()) - qint64(landed)) * NsPerMs);
}

// A unit that was busy stamps the request that waited for it later than
// its turn: the requests due meanwhile would land in a slot it has already
// sampled. Where a request lands is told by the newest answer that judged
// the phase, since the last move.
bool PollPacer::landsInSampledSlot(qint64 index) const
{
    if (!lastTelling || lastTelling->index < fence)
        return false;
    const qint64 base = lastTelling->timestamp;
    const qint64 lands = base + (index - lastTelling->index) * periodMs();
    const qint64 newest = base + qint32(lastAnswer->timestamp - lastTelling->timestamp);
    return lands / periodMs() <= newest / periodMs();
}

// Requests in flight were sent on the old phase; only those sent after the
// move tell whether it was enough.
void PollPacer::move(qint64 byNs)
{
    origin += byNs;
    fence = nextIndex;
    ++moves;
}
