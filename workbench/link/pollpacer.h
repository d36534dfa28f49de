#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

// Paces the data requests of a logging session: one request per slot of the
// unit's time (a period of its milliseconds), on a steady host clock (in
// nanoseconds, passed in). The unit takes a sample when a request arrives
// and stamps it with its own millisecond clock, so a request that goes late
// lands in a later unit millisecond, and the next one on time in the same: a
// slot whose moment has passed is let go, never asked late or in a burst.
//
// The deadlines follow a model of the unit's clock: when a request sent at a
// host time lands, in unit milliseconds, and how fast that runs against the
// host's clock. Each request is aimed a quarter into a millisecond (the
// same one of each slot at longer periods): a request held back on its way
// lands later than the quick ones that teach the model, never sooner, so
// the room is left after the aim. An answer that came back
// promptly judges the model by its own request's send time: when the unit
// stamped another millisecond than the model predicts, the request landed
// near an edge of one, and the model moves just as far as it must to agree,
// the way the error points; so the next requests, aimed as before, land
// clear of that edge. So each move finds an edge of the unit's
// milliseconds, and the rate is measured between the first and the newest,
// ever more exactly as they lie further apart.
//
// Each answer is paired with its own request. Answers come back in the
// order the requests went, so an answer is the oldest request's, unless the
// oldest lost its answer: then every answer after it is stamped past where
// the oldest could land and fits a later request that has had time to come
// back, three in a row before the oldest is given up (a busy unit makes
// one answer late, then catches up). An answer stamped well before the
// oldest request could land belongs to a request given up before and is
// not paired; three more than those given up mean the unit's clock
// restarted, or the model no longer holds: it is then learnt anew from one
// request at a time, as at the start. Round trips never decide a pairing
// alone, since a USB link hands answers over in 1 ms frames: a round trip
// tells only whether an answer came back promptly enough to teach the
// model.
//
// Requests in flight are bounded by what the quickest round trip needs, so
// that a unit slower than the period gets requests at its own pace. A
// request is let go while the one before is overdue (later than the slow
// end of the link's round trips lately) at a unit that has lately been seen
// busy, more often than answers were lost, for as long as it was busy
// then; and where it would land in a slot the unit has already stamped: a
// busy unit takes the waiting requests in one millisecond. A unit that answers nothing for a while is asked one
// request at a time until it answers.
class PollPacer {
public:
    static constexpr qint64 NsPerMs = 1000000;
    // Where in its millisecond a request is aimed to land.
    static constexpr double AimInMs = 0.25;
    // An answer that took this much longer than the quickest lately does not
    // judge the model: it may have waited at a busy unit or for a frame.
    static constexpr qint64 PromptMarginNs = 300000;
    // How fast the quickest round trip and the unit's longest busy wait are
    // forgotten, per answer: by a millisecond in about a second of answers
    // at 1 ms.
    static constexpr qint64 DecayNs = 1000;
    // The round trips the slow end of the link's is taken from.
    static constexpr size_t RecentRoundTrips = 256;
    // Requests in flight beyond what the quickest round trip needs; until
    // the first answer tells the round trip, one at a time.
    static constexpr int SpareInFlight = 2;
    // Answers after which the busy spells and losses seen are halved.
    static constexpr int SpellWindow = 2048;
    // The longest a request is waited for at a busy unit.
    static constexpr qint64 BusyUnitNs = 5 * NsPerMs;
    // Past this, and the slow end of the round trips, a unit that answers
    // nothing has lost the requests in flight: it is asked one at a time.
    // Four times what a busy unit takes, so that a host too busy to read
    // for a few milliseconds does not give them up.
    static constexpr qint64 SilentUnitNs = 4 * BusyUnitNs;
    // A request to a unit that answers nothing is given up after this long,
    // and the next one goes.
    static constexpr qint64 ProbeNs = 100 * NsPerMs;
    // The unit's clock is taken to run within this share of the host's.
    static constexpr double MaxRateError = 0.02;
    // Answers in a row that find the model off by a millisecond or more, by
    // about the same, or stamped before any request in flight could land,
    // before the model is learnt anew.
    static constexpr int JumpAnswers = 3;
    // Edges this far apart measure the rate half as well as the host's
    // clock stands for it.
    static constexpr double RateTrustMs = 100;

    // The first request is due one period after nowNs.
    void start(int periodMs, qint64 nowNs);
    void stop();
    bool isRunning() const { return running; }
    int periodMs() const { return period; }
    qint64 nextDeadlineNs() const { return deadlineOf(lastSlot + 1); }

    // The clock reached nowNs: true when a request is to go now, which then
    // counts as sent. With holdBack, a request due is not sent but counted.
    // With answerArriving, bytes from the unit wait to be read.
    bool tick(qint64 nowNs, bool holdBack = false, bool answerArriving = false);
    // The newest request is overdue at a unit seen busy lately.
    bool waitsForUnit(qint64 nowNs) const;
    // A logger answer with the unit's timestamp, arrived at nowNs.
    void answered(quint32 timestamp, qint64 nowNs);

    // How late after its deadline a request may still go.
    qint64 lateLimitNs() const;
    // Requests that may be in flight at once.
    int inFlightLimit() const;
    // Unit milliseconds per host millisecond, as learnt.
    double unitRate() const { return rate; }
    // Since the start: slots let go because their moment had passed or the
    // unit was busy, requests held back, and moves of the model.
    qint64 periodsLetGo() const { return letGo; }
    qint64 requestsHeldBack() const { return heldBack; }
    qint64 phaseMoves() const { return moves; }
    int unanswered() const { return int(outstanding.size()); }
    // The requests in flight, and those given up whose answers may yet
    // come: a unit that fell silent keeps them, and answers them later.
    qint64 answersToCome() const { return qint64(outstanding.size()) + givenUp; }

private:
    // Where a request sent at this host time lands, in unit milliseconds.
    double landsAt(qint64 sentNs) const { return anchorMs + double(sentNs - anchorNs) * rate / NsPerMs; }
    // The unit millisecond within its slot, and the point in it, aimed at.
    double aimMs() const { return double((period - 1) / 2) + AimInMs; }
    qint64 deadlineOf(qint64 slot) const;
    qint64 slotAt(qint64 nowNs) const;
    qint64 slotNs() const { return qint64(double(period * NsPerMs) / rate); }
    void giveUpSilence(qint64 nowNs);
    std::optional<qint64> pair(quint32 timestamp, bool repeated, qint64 nowNs);
    size_t laterFit(double stamped, qint64 nowNs) const;
    bool mayBeBack(qint64 sentNs, qint64 nowNs) const;
    void learnRoundTrip(qint64 roundTripNs);
    void learn(qint64 sentNs, quint32 timestamp);
    void learnAnew(qint64 nowNs);
    void forgetClockAndWay();
    void countBusySpell(bool waited);
    bool landsInSampledSlot(qint64 slot) const;

    bool running = false;
    int period = 1;
    // The model: a request sent at anchorNs lands at anchorMs, and later
    // ones at rate unit milliseconds per host millisecond. Until the first
    // answer it counts host time from the start.
    bool modelled = false;
    qint64 anchorNs = 0;
    double anchorMs = 0;
    double rate = 1;
    // The first edge the model moved to, which the rate is measured from.
    std::optional<qint64> rateFromNs;
    double rateFromMs = 0;
    // How far the last answers found the model off, when a millisecond or
    // more, and how many in a row agreed.
    std::optional<double> pending;
    int pendingSeen = 0;
    // How far past the model the last answer landed, and how many in a row
    // landed about as far past it.
    std::optional<double> behindMs;
    int behindSeen = 0;
    // Answers in a row stamped before any request in flight could land
    // (but those of the requests given up), and that fit a later request
    // than the oldest.
    int staleSeen = 0;
    int shiftSeen = 0;
    // Requests given up whose answers may still come.
    qint64 givenUp = 0;
    // The slot last asked for or let go, and when that was decided.
    qint64 lastSlot = 0;
    qint64 lastTickNs = 0;
    // Send times of the requests in flight, oldest first.
    std::deque<qint64> outstanding;
    // Round trips of the answers that did not wait at the unit, lately:
    // the quickest, the newest ones, and the slow end of those.
    std::optional<qint64> quickestNs;
    std::deque<qint64> recentRoundTrips;
    std::vector<qint64> roundTripScratch;
    std::optional<qint64> slowEndNs;
    std::optional<qint64> promptNs;
    // How long the unit was seen busy with a request lately, and how long
    // the newest answer's request waited, as its stamp shows.
    qint64 busyNs = 0;
    qint64 previousWaitNs = 0;
    qint64 lastAnswerNs = 0;
    // Spells of a busy unit and requests that lost their answers, lately;
    // whether the newest answer's request waited at the unit, and the
    // answers since both counts were last halved.
    bool waitedLast = false;
    qint64 busySpellsLately = 0;
    qint64 lostLately = 0;
    int answersLately = 0;
    // Nothing goes before this, so that the answers to the requests given
    // up are back before the model is learnt anew.
    qint64 quietUntilNs = 0;
    // At the start and after a silence, one request at a time until the
    // unit answers.
    bool probing = true;
    std::optional<quint32> newestStamp;
    std::optional<quint32> lastPairedStamp;
    qint64 letGo = 0;
    qint64 heldBack = 0;
    qint64 moves = 0;
};
