#pragma once

#include <QtGlobal>

// Paces the data requests of a logging session. A timer's ticks come late,
// or not at all, while the event loop is busy (and Qt rounds each wait up to
// a whole millisecond), so the poll counts the periods that elapsed and
// sends one request for each, making up for ticks that came late. Only a few
// requests stay unanswered at a time: a slow unit gets them as fast as it
// answers, a silent one a few now and then.
class PollScheduler
{
public:
    static constexpr int MaxOutstanding = 8;
    // Periods missed for longer than this are let go rather than sent in a
    // burst once the unit answers again.
    static constexpr int CatchUpMs = 250;
    // Requests unanswered for this long are taken as lost.
    static constexpr int AnswerTimeoutMs = 250;

    // The first request is due one period after nowMs.
    void start(int periodMs, qint64 nowMs);
    // How many requests to send now; they count as sent.
    int requestsDue(qint64 nowMs);
    // Any data answer, asked for or not.
    void answerReceived(qint64 nowMs);
    int outstanding() const { return unanswered; }

private:
    qint64 period = 1;
    qint64 startMs = 0;
    // Periods that got their request or were let go.
    qint64 periodsDone = 0;
    int unanswered = 0;
    // The last answer, or the request that ended a time without unanswered ones.
    qint64 lastProgressMs = 0;
};
