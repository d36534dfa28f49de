#include "pollpacer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Just inside a millisecond's end.
constexpr double EdgeMs = 1e-6;
// A slot stamped this far ahead of the one due is no busy unit's.
constexpr qint64 SampledSlotReach = 8;
}

void PollPacer::start(int periodMs, qint64 nowNs)
{
    running = true;
    period = std::max(1, periodMs);
    modelled = false;
    rate = 1;
    anchorNs = nowNs;
    anchorMs = aimMs();
    rateFromNs.reset();
    rateFromMs = 0;
    pending.reset();
    pendingSeen = 0;
    lastSlot = 0;
    lastTickNs = nowNs;
    outstanding.clear();
    quickestNs.reset();
    lastAnswerNs = nowNs;
    probing = true;
    newestStamp.reset();
    letGo = 0;
    heldBack = 0;
    moves = 0;
}

void PollPacer::stop()
{
    running = false;
    outstanding.clear();
}

qint64 PollPacer::deadlineOf(qint64 slot) const
{
    const double unitMs = double(slot) * period + aimMs();
    return anchorNs + qint64(std::ceil((unitMs - anchorMs) / rate * NsPerMs));
}

qint64 PollPacer::slotAt(qint64 nowNs) const
{
    return qint64(std::floor((landsAt(nowNs) - aimMs()) / period));
}

// A request is meant to land in the middle of the target millisecond; what
// room is left before the slot's end, less a margin for the transit's
// jitter, it may go late.
qint64 PollPacer::lateLimitNs() const
{
    const qint64 room = period * NsPerMs - qint64(aimMs() * NsPerMs);
    return room - std::min(room / 4, NsPerMs / 2);
}

int PollPacer::inFlightLimit() const
{
    if (probing || !quickestNs)
        return 1;
    return int((*quickestNs + slotNs() - 1) / slotNs()) + SpareInFlight;
}

// Overdue half a slot past the quickest round trip, so that a unit slower
// than the period is never waited for; until the unit has answered once,
// its pace is unknown and nothing is waited for.
bool PollPacer::waitsForUnit(qint64 nowNs) const
{
    if (outstanding.empty() || !quickestNs)
        return false;
    const qint64 overdue = nowNs - outstanding.back() - (*quickestNs + PromptMarginNs + slotNs() / 2);
    return overdue > 0 && overdue <= BusyUnitNs;
}

bool PollPacer::tick(qint64 nowNs, bool holdBack, bool answerArriving)
{
    if (!running || nowNs < nextDeadlineNs())
        return false;
    const qint64 slot = std::max(lastSlot + 1, slotAt(nowNs));
    letGo += slot - lastSlot - 1;
    lastSlot = slot;
    lastTickNs = nowNs;
    if (!outstanding.empty() && nowNs - std::max(lastAnswerNs, outstanding.front()) > SilentUnitNs) {
        outstanding.clear();
        probing = true;
    }
    if (nowNs - deadlineOf(slot) > lateLimitNs() || (waitsForUnit(nowNs) && !answerArriving)
        || int(outstanding.size()) >= inFlightLimit() || landsInSampledSlot(slot)) {
        ++letGo;
        return false;
    }
    if (holdBack) {
        ++heldBack;
        return false;
    }
    outstanding.push_back(nowNs);
    return true;
}

void PollPacer::answered(quint32 timestamp, qint64 nowNs)
{
    if (!running)
        return;
    const std::optional<quint32> previousStamp = std::exchange(newestStamp, timestamp);
    const std::optional<qint64> sentNs = pair(timestamp, nowNs);
    if (!sentNs)
        return;
    lastAnswerNs = nowNs;
    probing = false;
    // A request that reached the unit before it stamped the answer before
    // may have waited behind that one: its answer says nothing of the way.
    if (modelled && previousStamp && double(*previousStamp) + 0.5 > landsAt(*sentNs))
        return;
    const qint64 roundTrip = nowNs - *sentNs;
    learnRoundTrip(roundTrip);
    if (roundTrip <= *quickestNs + PromptMarginNs)
        learn(*sentNs, timestamp);
}

// Answers come in the order the requests went, so an answer is the oldest
// request's, unless that one is overdue at a unit quicker than the period,
// the answer is stamped later than the oldest would have landed, and it
// came back promptly for a later one: the requests before that were lost.
// (An answer read late is stamped where the oldest landed.) (A unit that was busy may have stamped the oldest when the
// later one arrived: then its stamp tells where that one lands all the
// same.) An answer back sooner than any could be after the oldest request
// went is an earlier one's, already given up.
std::optional<qint64> PollPacer::pair(quint32 timestamp, qint64 nowNs)
{
    if (outstanding.empty() || !mayAnswer(outstanding.front(), nowNs))
        return std::nullopt;
    size_t own = 0;
    const bool stampedAsOldest = modelled && std::abs(double(timestamp) + 0.5 - landsAt(outstanding.front())) < 0.5;
    if (quickestNs && *quickestNs < slotNs() && !promptAt(outstanding.front(), nowNs) && !stampedAsOldest
        && nowNs - outstanding.front() > *quickestNs + PromptMarginNs + slotNs() / 2) {
        const auto later = std::find_if(outstanding.begin() + 1, outstanding.end(),
                                        [this, nowNs](qint64 sentNs) { return promptAt(sentNs, nowNs); });
        own = later == outstanding.end() ? 0 : size_t(later - outstanding.begin());
    }
    const qint64 sentNs = outstanding[own];
    outstanding.erase(outstanding.begin(), outstanding.begin() + qint64(own) + 1);
    return sentNs;
}

// No answer comes back much sooner than the quickest lately.
bool PollPacer::mayAnswer(qint64 sentNs, qint64 nowNs) const
{
    return !quickestNs || nowNs - sentNs >= *quickestNs - std::min(PromptMarginNs, *quickestNs / 2);
}

// The quickest round trip lately, forgotten slowly, so that a link whose
// way grew slower for a while is still taken as quick: what bunches at the
// unit is what comes later than the quickest.
void PollPacer::learnRoundTrip(qint64 roundTripNs)
{
    quickestNs = std::min(quickestNs.value_or(roundTripNs) + QuickestDecayNs, roundTripNs);
}

bool PollPacer::promptAt(qint64 sentNs, qint64 nowNs) const
{
    return mayAnswer(sentNs, nowNs) && nowNs - sentNs <= *quickestNs + PromptMarginNs;
}

void PollPacer::learn(qint64 sentNs, quint32 timestamp)
{
    const double stamped = double(timestamp);
    if (!modelled) {
        // Where in its millisecond the first request landed is unknown.
        modelled = true;
        anchorNs = sentNs;
        anchorMs = stamped + 0.5;
        lastSlot = slotAt(lastTickNs);
        return;
    }
    const double predicted = landsAt(sentNs);
    double move = 0;
    if (predicted < stamped)
        move = stamped - predicted;
    else if (predicted >= stamped + 1)
        move = stamped + 1 - EdgeMs - predicted;
    // Drift moves the model by less than a millisecond at a time. Further
    // off, the unit's clock jumped, or the answer was taken for a later
    // request than its own: the model jumps once the next answers agree.
    const bool far = std::abs(move) >= 1;
    if (far) {
        pendingSeen = pending && std::abs(move - *pending) < 1 ? pendingSeen + 1 : 1;
        pending = move;
        if (pendingSeen < JumpAnswers)
            return;
    }
    pending.reset();
    if (move == 0)
        return;
    ++moves;
    anchorNs = sentNs;
    anchorMs = predicted + move;
    if (far) {
        // The slots are counted anew from the unit's time.
        lastSlot = slotAt(lastTickNs);
        rateFromNs.reset();
        return;
    }
    // Each move leaves the model right where its request landed, on an
    // edge of a unit millisecond.
    if (!rateFromNs) {
        rateFromNs = sentNs;
        rateFromMs = anchorMs;
    } else {
        // An edge is found only to within the transit's jitter: over a short
        // span the measure is trusted little, and the host's rate more.
        const double spanMs = double(sentNs - *rateFromNs) / NsPerMs;
        const double measured = (anchorMs - rateFromMs) / spanMs;
        const double trust = spanMs * spanMs / (spanMs * spanMs + RateTrustMs * RateTrustMs);
        rate = std::clamp(1 + (measured - 1) * trust, 1 - MaxRateError, 1 + MaxRateError);
    }
}

// A unit that was busy stamps the request that waited for it later than
// its turn: the requests due meanwhile would land in a slot it has already
// sampled.
bool PollPacer::landsInSampledSlot(qint64 slot) const
{
    if (!modelled || !newestStamp)
        return false;
    const qint64 stampedSlot = qint64(*newestStamp) / period;
    return slot <= stampedSlot && stampedSlot - slot < SampledSlotReach;
}
