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
    lastSlot = 0;
    lastTickNs = nowNs;
    outstanding.clear();
    quickestNs.reset();
    roundTripsSeen = 0;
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
    const std::optional<qint64> sentNs = pair(nowNs);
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
// request's, unless that one is overdue at a unit quicker than the period
// and the answer came back promptly for a later one: the requests before
// that were lost. (A unit that was busy may have stamped the oldest when the
// later one arrived: then its stamp tells where that one lands all the
// same.) An answer back sooner than any could be after the oldest request
// went is an earlier one's, already given up.
std::optional<qint64> PollPacer::pair(qint64 nowNs)
{
    if (outstanding.empty() || !mayAnswer(outstanding.front(), nowNs))
        return std::nullopt;
    size_t own = 0;
    if (quickestNs && *quickestNs < slotNs() && !promptAt(outstanding.front(), nowNs)
        && nowNs - outstanding.front() > *quickestNs + PromptMarginNs + slotNs() / 2) {
        const auto later = std::find_if(outstanding.begin() + 1, outstanding.end(),
                                        [this, nowNs](qint64 sentNs) { return promptAt(sentNs, nowNs); });
        own = later == outstanding.end() ? 0 : size_t(later - outstanding.begin());
    }
    const qint64 sentNs = outstanding[own];
    outstanding.erase(outstanding.begin(), outstanding.begin() + qint64(own) + 1);
    return sentNs;
}

bool PollPacer::mayAnswer(qint64 sentNs, qint64 nowNs) const
{
    return !quickestNs || nowNs - sentNs >= *quickestNs - PromptMarginNs;
}

// A few of the quickest round trips lately, so that an answer paired with
// the wrong request cannot make it shorter than any real one.
void PollPacer::learnRoundTrip(qint64 roundTripNs)
{
    roundTrips[roundTripsSeen++ % roundTrips.size()] = roundTripNs;
    const size_t known = std::min(roundTripsSeen, roundTrips.size());
    std::array<qint64, RoundTripsKept> sorted = roundTrips;
    const size_t rank = (known - 1) * QuickestRank / (RoundTripsKept - 1);
    std::nth_element(sorted.begin(), sorted.begin() + qint64(rank), sorted.begin() + qint64(known));
    quickestNs = sorted[rank];
}

bool PollPacer::promptAt(qint64 sentNs, qint64 nowNs) const
{
    return std::abs(nowNs - sentNs - *quickestNs) <= PromptMarginNs;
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
    if (move == 0)
        return;
    ++moves;
    anchorNs = sentNs;
    anchorMs = predicted + move;
    if (std::abs(move) >= period) {
        // The unit's clock jumped: the slots are counted anew from its time.
        lastSlot = slotAt(lastTickNs);
        rateFromNs.reset();
        return;
    }
    // Each move leaves the model right where its request landed, on an
    // edge of a unit millisecond.
    if (!rateFromNs) {
        rateFromNs = sentNs;
        rateFromMs = anchorMs;
    } else if (sentNs - *rateFromNs >= RateSpanNs) {
        rate = std::clamp((anchorMs - rateFromMs) / (double(sentNs - *rateFromNs) / NsPerMs), 1 - MaxRateError,
                          1 + MaxRateError);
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
