#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

// Paces the data requests of a logging session: one request per period, at
// steady deadlines on a steady clock (in nanoseconds, passed in). The unit
// takes a sample when a request arrives and stamps it with its own
// millisecond clock, so a request that goes late lands in a later unit
// millisecond, and the next one on time in the same: a period whose moment
// has passed is let go, never sent late or in a burst.
//
// The deadlines follow the unit's clock, learnt from the timestamps of the
// answers, which come back in the order the requests went. Two requests a
// number of periods apart must be that many periods apart in unit time; when
// they are not, a request landed on a unit millisecond's edge, and the
// deadlines move on by half a millisecond, to the middle of one. At longer
// periods the deadlines also move so that requests land in the same
// millisecond of each period's slot of unit time, early enough for a late
// request to stay in its slot. Answers to requests sent before a move are
// not judged again, so a move is never made twice for the same cause. Nor
// are requests that went late, or answers that came back late: a unit that
// was busy takes the requests waiting for it in one millisecond, and that
// says nothing of the phase.
//
// For the same reason a request is let go while the one before is overdue
// at a busy unit, and where it would land in a slot the unit has already
// stamped an answer with.
class PollPacer {
public:
    // Requests unanswered beyond this many are taken as lost.
    static constexpr int MaxOutstanding = 64;
    static constexpr qint64 NsPerMs = 1000000;
    // A request sent later than this after its deadline is not used to judge
    // the phase: its lateness, not the phase, may have moved it.
    static constexpr qint64 OnTimeNs = 100000;
    // Nor is an answer that took this much longer than the quickest lately.
    static constexpr qint64 PromptMarginNs = 300000;
    // How fast the quickest round trip is forgotten, per answer: by a
    // millisecond in about a second of answers at 1 ms.
    static constexpr qint64 QuickestDecayNs = 1000;

    // The first request is due one period after nowNs.
    void start(int periodMs, qint64 nowNs);
    void stop();
    bool isRunning() const { return running; }
    int periodMs() const { return int(periodNs / NsPerMs); }
    qint64 nextDeadlineNs() const { return origin + nextIndex * periodNs; }

    // Past the quickest round trip by this many periods, an unanswered
    // request is taken as lost.
    static constexpr qint64 LostAfterPeriods = 8;

    // The clock reached nowNs: true when a request is to go now, which then
    // counts as sent. With holdBack, a request due is not sent but counted.
    // With answerArriving, bytes from the unit wait to be read.
    bool tick(qint64 nowNs, bool holdBack = false, bool answerArriving = false);
    // The last request sent is overdue: the unit, or the way to it, is busy.
    bool waitsForUnit(qint64 nowNs) const;
    // A logger answer with the unit's timestamp, arrived at nowNs.
    void answered(quint32 timestamp, qint64 nowNs);

    // How late after its deadline a request may still go.
    qint64 lateLimitNs() const;
    // Since the start: periods let go because their moment had passed,
    // requests held back, and moves of the deadlines.
    qint64 periodsLetGo() const { return letGo; }
    qint64 requestsHeldBack() const { return heldBack; }
    qint64 phaseMoves() const { return moves; }
    int unanswered() const { return int(outstanding.size()); }

private:
    struct Request {
        qint64 index;
        qint64 sentNs;
        bool onTime;
    };
    struct Answer {
        qint64 index;
        quint32 timestamp;
        // Sent on time and answered promptly: it may judge the phase.
        bool telling;
    };

    void move(qint64 byNs);
    qint64 lostAfterNs() const;
    bool landsInSampledSlot(qint64 index) const;
    // The millisecond of its slot a request should land in.
    quint32 targetMs() const { return quint32(periodMs() - 1) / 2; }

    bool running = false;
    qint64 periodNs = NsPerMs;
    // Deadlines fall at origin + k * period; the next is for k = nextIndex.
    qint64 origin = 0;
    qint64 nextIndex = 1;
    // Requests from this index on went out after the last move.
    qint64 fence = 0;
    std::deque<Request> outstanding;
    std::optional<Answer> lastAnswer;
    // The newest answer that may judge the phase.
    std::optional<Answer> lastTelling;
    std::optional<qint64> quickestNs;
    qint64 letGo = 0;
    qint64 heldBack = 0;
    qint64 moves = 0;
};
