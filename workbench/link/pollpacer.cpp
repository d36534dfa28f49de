#include "pollpacer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {
// Just inside a millisecond's end.
constexpr double EdgeMs = 1e-6;
// A slot stamped this far ahead of the one due is no busy unit's.
constexpr qint64 SampledSlotReach = 8;
// An answer's stamp lies within half a millisecond of where its request
// was predicted to land, and the model drifts by up to half a millisecond
// more before an answer moves it; a stamp further before the prediction is
// another request's.
constexpr double StaleMs = 1.25;
// A request's own answer is stamped within this of where it was predicted
// to land.
constexpr double FitMs = 1;
}

void PollPacer::start(int periodMs, qint64 nowNs)
{
    running = true;
    period = std::max(1, periodMs);
    forgetClockAndWay();
    rate = 1;
    anchorNs = nowNs;
    anchorMs = aimMs();
    rateFromMs = 0;
    givenUp = 0;
    lastSlot = 0;
    lastTickNs = nowNs;
    outstanding.clear();
    busyNs = 0;
    previousWaitNs = 0;
    waitedLast = false;
    busySpellsLately = 0;
    lostLately = 0;
    answersLately = 0;
    lastAnswerNs = nowNs;
    quietUntilNs = nowNs;
    newestStamp.reset();
    lastPairedStamp.reset();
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

// A request is meant to land where it is aimed in the target millisecond;
// what room is left before the slot's end, less a margin for the transit's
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

// Overdue past the slow end of the link's round trips lately, at a unit
// that has been busy lately, for as long as it was: a unit slower than the
// period, or one that lost an answer, is not waited for longer than it has
// shown it needs. While the answers seem to be a later request's each, the
// newest request in flight has most likely been answered. Where answers
// were lately lost more often than the unit was seen busy, an overdue
// request most likely lost its answer: holding the next back would only
// let slots go, where sending it to a busy unit costs only samples taken
// twice.
bool PollPacer::waitsForUnit(qint64 nowNs) const
{
    if (outstanding.empty() || !slowEndNs || shiftSeen > 0 || lostLately > busySpellsLately)
        return false;
    const qint64 overdue = nowNs - outstanding.back() - (*slowEndNs + PromptMarginNs);
    return overdue > 0 && overdue <= busyNs;
}

bool PollPacer::tick(qint64 nowNs, bool holdBack, bool answerArriving)
{
    if (!running || nowNs < nextDeadlineNs())
        return false;
    const qint64 slot = std::max(lastSlot + 1, slotAt(nowNs));
    letGo += slot - lastSlot - 1;
    lastSlot = slot;
    lastTickNs = nowNs;
    giveUpSilence(nowNs);
    if (nowNs < quietUntilNs || nowNs - deadlineOf(slot) > lateLimitNs() || (waitsForUnit(nowNs) && !answerArriving)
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

// A unit that has answered nothing for SilentUnitNs past the slow end of
// the round trips has lost the requests in flight; a request to a silent
// unit is given up after ProbeNs, and the next goes alone.
void PollPacer::giveUpSilence(qint64 nowNs)
{
    if (outstanding.empty())
        return;
    const qint64 silentNs = nowNs - std::max(lastAnswerNs, outstanding.front());
    if (silentNs > (probing ? ProbeNs : slowEndNs.value_or(0) + SilentUnitNs)) {
        givenUp += qint64(outstanding.size());
        outstanding.clear();
        probing = true;
    }
}

void PollPacer::answered(quint32 timestamp, qint64 nowNs)
{
    if (!running)
        return;
    const std::optional<quint32> previousStamp = std::exchange(newestStamp, timestamp);
    lastAnswerNs = nowNs;
    const std::optional<qint64> sentNs = pair(timestamp, previousStamp == timestamp, nowNs);
    if (!sentNs)
        return;
    probing = false;
    const qint64 roundTrip = nowNs - *sentNs;
    if (!modelled) {
        learnRoundTrip(roundTrip);
        learn(*sentNs, timestamp);
        return;
    }
    // At least this long the request waited at the unit: it landed no
    // sooner than the millisecond stamped. Unless the answer may be a later
    // request's, the one before having lost its answer; a stamp repeated
    // shows that the answer before it did wait.
    const double waitedMs = double(timestamp) - landsAt(*sentNs);
    const qint64 waitedNs = std::clamp(qint64(waitedMs * NsPerMs), qint64(0), BusyUnitNs);
    busyNs = std::max(busyNs - DecayNs, shiftSeen > 0 ? 0 : waitedNs);
    if (previousStamp && timestamp <= *previousStamp)
        busyNs = std::max(busyNs, previousWaitNs);
    previousWaitNs = waitedNs;
    // Its round trip would count a slot too many.
    if (shiftSeen > 0)
        return;
    // A wait at the unit is no part of the link's round trip; but a model
    // that fell behind the unit's clock makes every answer seem to have
    // waited, and the quickest answers put it right.
    const double pastModelMs = waitedMs + AimInMs;
    if (pastModelMs < 1)
        learnRoundTrip(roundTrip);
    countBusySpell(pastModelMs >= 1 || previousStamp == timestamp);
    // A request that reached the unit before it stamped the answer before
    // may have waited behind that one: its answer says nothing of the way.
    // Where the stamp is a millisecond or more past the model, alike in the
    // answers in a row, the model has fallen behind the unit's clock and is
    // learnt anew.
    const bool farPast = pastModelMs >= 1;
    // Answers in a row that each landed about as far past where the model
    // put them, by less than a millisecond (a unit slower than the period
    // keeps them longer) and none with a busy unit's repeated stamp: the
    // model fell behind the unit's clock, and each of them teaches it,
    // prompt or not. (Else every other slot would be let go as one the unit
    // has already stamped.)
    const bool alike = behindMs && std::abs(waitedMs - *behindMs) < 0.25;
    const bool behind = waitedMs > 0 && waitedMs < 1 && previousStamp != timestamp;
    behindSeen = behind ? (alike ? behindSeen + 1 : 1) : 0;
    behindMs = waitedMs;
    const bool fellBehind = behindSeen >= JumpAnswers;
    if (previousStamp && double(*previousStamp) + AimInMs > landsAt(*sentNs) && !farPast && !fellBehind)
        return;
    if (fellBehind || (promptNs && roundTrip <= std::max(*promptNs, *quickestNs + PromptMarginNs)))
        learn(*sentNs, timestamp);
}

std::optional<qint64> PollPacer::pair(quint32 timestamp, bool repeated, qint64 nowNs)
{
    // With nothing in flight, the answer is a request's given up.
    if (outstanding.empty()) {
        givenUp = std::max<qint64>(0, givenUp - 1);
        return std::nullopt;
    }
    size_t own = 0;
    if (modelled) {
        const double stamped = double(timestamp) + AimInMs;
        const double pastOldest = stamped - landsAt(outstanding.front());
        // Stamped before the oldest request could land: the answer of a
        // request already given up, or taken for another's. A unit that
        // kept the requests given up answers them when free again, with
        // one stamp or a few; one of those may come after the next request
        // went, stamped a millisecond or so before it lands.
        if (pastOldest < -StaleMs || (givenUp > 0 && pastOldest < -0.5)) {
            // Answers come in order: only a clock that restarted stamps
            // one before the answer last paired. Past the answers of the
            // requests given up, a model that predicts every request to
            // land later than the unit stamps it is wrong too.
            const bool restarted = lastPairedStamp && timestamp < *lastPairedStamp;
            if (!restarted && givenUp > 0)
                --givenUp;
            else if (++staleSeen >= JumpAnswers)
                learnAnew(nowNs);
            return std::nullopt;
        }
        // Stamped past where the oldest lands: it waited at a busy unit, or
        // its answer was lost and this is a later request's. A busy unit
        // catches up, and stamps the requests that waited for it with one
        // millisecond; a loss leaves every answer after it past the oldest.
        const size_t later = pastOldest >= 0.5 && !repeated ? laterFit(stamped, nowNs) : 0;
        shiftSeen = later > 0 ? shiftSeen + 1 : 0;
        if (shiftSeen >= JumpAnswers) {
            own = later;
            shiftSeen = 0;
            lostLately += qint64(own);
        }
    }
    staleSeen = 0;
    // Answers come in order: once a request sent since has its own answer,
    // none of the requests given up before it will answer any more.
    if (modelled && std::abs(double(timestamp) + AimInMs - landsAt(outstanding[own])) < 0.5)
        givenUp = 0;
    lastPairedStamp = timestamp;
    const qint64 sentNs = outstanding[own];
    outstanding.erase(outstanding.begin(), outstanding.begin() + qint64(own) + 1);
    return sentNs;
}

// The later request in flight whose predicted landing is nearest the stamp,
// within a millisecond, of those that have had time to come back, or 0.
// Where even the quickest round trip takes two periods, the unit is slower
// than the period and requests wait their turn there: a stamp fits a later
// request all the same. (A USB link alone takes up to a period and a half.)
size_t PollPacer::laterFit(double stamped, qint64 nowNs) const
{
    size_t fit = 0;
    if (!quickestNs || *quickestNs >= 2 * slotNs())
        return fit;
    double bestMiss = std::abs(stamped - landsAt(outstanding.front()));
    for (size_t i = 1; i < outstanding.size() && mayBeBack(outstanding[i], nowNs); ++i) {
        const double miss = std::abs(stamped - landsAt(outstanding[i]));
        if (miss < bestMiss && miss < FitMs) {
            bestMiss = miss;
            fit = i;
        }
    }
    return fit;
}

// No answer comes back much sooner than the quickest lately.
bool PollPacer::mayBeBack(qint64 sentNs, qint64 nowNs) const
{
    return !quickestNs || nowNs - sentNs >= *quickestNs - std::min(PromptMarginNs, *quickestNs / 2);
}

// The quickest round trip, forgotten slowly so that a link slow for a while
// still holds requests back from bunching; the slow end of the round trips
// lately, which a request may take without being overdue: past the answers
// that a USB link hands over a frame later than most (one in twenty or so),
// as only the few slower ones may have waited at the unit more than its
// stamp shows; and the quickest quarter of them, which teach the model,
// however slow the link or the host has become since the quickest.
void PollPacer::learnRoundTrip(qint64 roundTripNs)
{
    quickestNs = std::min(quickestNs.value_or(roundTripNs) + DecayNs, roundTripNs);
    if (recentRoundTrips.size() == RecentRoundTrips)
        recentRoundTrips.pop_front();
    recentRoundTrips.push_back(roundTripNs);
    // A buffer of the pacer's own, so that no answer costs an allocation.
    std::vector<qint64> &sorted = roundTripScratch;
    sorted.assign(recentRoundTrips.begin(), recentRoundTrips.end());
    const auto slowEnd = sorted.begin() + qint64(sorted.size() * 31 / 32);
    std::nth_element(sorted.begin(), slowEnd, sorted.end());
    slowEndNs = *slowEnd;
    const auto prompt = sorted.begin() + qint64(sorted.size() / 4);
    std::nth_element(sorted.begin(), prompt, slowEnd);
    promptNs = *prompt;
}

void PollPacer::learn(qint64 sentNs, quint32 timestamp)
{
    const double stamped = double(timestamp);
    if (!modelled) {
        // Where in its millisecond the first request landed is unknown:
        // taken to be where requests are aimed, so the next land alike.
        modelled = true;
        anchorNs = sentNs;
        anchorMs = stamped + AimInMs;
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
    // off, and alike in answers that came back promptly, the unit's clock
    // jumped: the model is learnt anew.
    if (std::abs(move) >= 1) {
        pendingSeen = pending && std::abs(move - *pending) < 0.5 ? pendingSeen + 1 : 1;
        pending = move;
        if (pendingSeen >= JumpAnswers)
            learnAnew(lastTickNs);
        return;
    }
    pending.reset();
    if (move == 0)
        return;
    ++moves;
    anchorNs = sentNs;
    anchorMs = predicted + move;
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

// The requests in flight are given up and, once their answers are back,
// one request at a time finds where the unit's clock stands and how long
// the way there and back takes; the rate learnt holds, as the unit's
// crystal has not changed.
void PollPacer::learnAnew(qint64 nowNs)
{
    quietUntilNs = nowNs + slowEndNs.value_or(0) + PromptMarginNs;
    forgetClockAndWay();
    givenUp += qint64(outstanding.size());
    outstanding.clear();
}

// Where the unit's clock stands, how long the way there and back takes,
// and what the answers lately said of either.
void PollPacer::forgetClockAndWay()
{
    modelled = false;
    rateFromNs.reset();
    pending.reset();
    pendingSeen = 0;
    behindMs.reset();
    behindSeen = 0;
    staleSeen = 0;
    shiftSeen = 0;
    quickestNs.reset();
    slowEndNs.reset();
    promptNs.reset();
    recentRoundTrips.clear();
    probing = true;
}

// A spell begins with an answer whose request waited at the unit past the
// millisecond it was meant for, or that shares the stamp of the one
// before, after one that did not. Spells and losses are counted alike
// lately: both are halved every few seconds of answers at 1 ms.
void PollPacer::countBusySpell(bool waited)
{
    if (waited && !waitedLast)
        ++busySpellsLately;
    waitedLast = waited;
    if (++answersLately == SpellWindow) {
        answersLately = 0;
        busySpellsLately /= 2;
        lostLately /= 2;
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
