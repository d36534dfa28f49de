/*
 * Times callbacks in two queues, one toward the unit and one toward the host, each entry holding
 * its due time in steady-clock nanoseconds. toUnit and toHost work out the due time and hand it to
 * schedule, which keeps each queue's due times non-decreasing and sets the one alarm for the
 * earlier of the two fronts. When the alarm rings, deliverDue runs every entry that is due and
 * sets the alarm again. flush runs all entries at once in due order, and forget drops them.
 */
#include "simusbscheduler.h"

#include <algorithm>
#include <utility>

SimUsbScheduler::SimUsbScheduler(QObject *parent) : QObject(parent)
{
    connect(&alarm, &DeadlineAlarm::rang, this, &SimUsbScheduler::deliverDue);
}

void SimUsbScheduler::toUnit(std::function<void()> arrive)
{
    const qint64 wayNs = std::uniform_int_distribution<qint64>(ShortestWayInNs, LongestWayInNs)(random);
    schedule(inbound, DeadlineAlarm::nowNs() + wayNs, std::move(arrive));
}

void SimUsbScheduler::toHost(std::function<void()> arrive)
{
    // The next whole frame after now: at 2,300,000 ns this is frame 3, so the answer is due at
    // 3,050,000 ns, or at 4,050,000 ns when the draw skips a frame.
    const qint64 frame = DeadlineAlarm::nowNs() / FrameNs + 1;
    const qint64 skipped = std::uniform_int_distribution<int>(1, FrameLaterOneIn)(random) == 1 ? 1 : 0;
    schedule(outbound, (frame + skipped) * FrameNs + FrameOffsetNs, std::move(arrive));
}

// Nothing overtakes what went before it the same way.
void SimUsbScheduler::schedule(std::deque<Crossing> &way, qint64 dueNs, std::function<void()> arrive)
{
    // A crossing drawn shorter than the one queued before it waits for that one, so a 0.1 ms
    // request never overtakes an earlier 0.2 ms one.
    if (!way.empty())
        dueNs = std::max(dueNs, way.back().dueNs);
    way.push_back({dueNs, std::move(arrive)});
    ringForNext();
}

void SimUsbScheduler::forget()
{
    inbound.clear();
    outbound.clear();
    ringForNext();
}

void SimUsbScheduler::flush()
{
    while (!inbound.empty() || !outbound.empty()) {
        // Takes the queue whose front is due first; on a tie the request toward the unit goes
        // first.
        const bool in = outbound.empty() || (!inbound.empty() && inbound.front().dueNs <= outbound.front().dueNs);
        std::deque<Crossing> &way = in ? inbound : outbound;
        // The callback is moved out and popped before it runs, because running it may push an
        // answer onto the same queue.
        const std::function<void()> arrive = std::move(way.front().arrive);
        way.pop_front();
        arrive();
    }
    alarm.cancel();
}

// An arrival may add crossings: the answer to a request that arrived.
void SimUsbScheduler::deliverDue()
{
    const qint64 nowNs = DeadlineAlarm::nowNs();
    // The time is read once, and toHost always sets a frame after a fresh reading, so an answer
    // queued by an arrival here waits for a later ringing.
    for (std::deque<Crossing> *way : {&inbound, &outbound}) {
        while (!way->empty() && way->front().dueNs <= nowNs) {
            const std::function<void()> arrive = std::move(way->front().arrive);
            way->pop_front();
            arrive();
        }
    }
    ringForNext();
}

void SimUsbScheduler::ringForNext()
{
    if (inbound.empty() && outbound.empty()) {
        alarm.cancel();
        return;
    }
    // Each front is its queue's earliest entry, since schedule keeps every queue ordered.
    qint64 nextNs = inbound.empty() ? outbound.front().dueNs : inbound.front().dueNs;
    if (!outbound.empty())
        nextNs = std::min(nextNs, outbound.front().dueNs);
    alarm.ringAt(nextNs);
}
