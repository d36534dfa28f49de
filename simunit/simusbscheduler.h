#pragma once

#include "deadlinealarm.h"

#include <QObject>

#include <deque>
#include <functional>
#include <random>

// Times what crosses between the host and the simulated unit as a USB
// full-speed link does: what the host writes reaches the unit 0.1 to 0.2 ms
// later; what the unit writes waits for the host's next poll of the bus, at
// the next 1 ms frame (50 us into it), and one time in twenty for the frame
// after. Each way keeps its order. A QTimer cannot wait a tenth of a
// millisecond, so a timerfd on the unit's thread wakes it.
class SimUsbScheduler : public QObject {
    Q_OBJECT
public:
    // Frames begin at the whole milliseconds of the steady clock
    // (DeadlineAlarm::nowNs); the host has an answer this far into one.
    static constexpr qint64 FrameNs = 1000000;
    static constexpr qint64 FrameOffsetNs = 50000;
    // How long a request takes to reach the unit, drawn evenly between these.
    static constexpr qint64 ShortestWayInNs = 100000;
    static constexpr qint64 LongestWayInNs = 200000;
    // One answer in this many waits a frame longer.
    static constexpr int FrameLaterOneIn = 20;

    explicit SimUsbScheduler(QObject *parent = nullptr);

    // Each call runs once what it carries has crossed, on this object's thread.
    void toUnit(std::function<void()> arrive);
    void toHost(std::function<void()> arrive);
    // Everything on its way arrives now, in order.
    void flush();
    // Everything on its way is lost.
    void forget();

private:
    struct Crossing {
        qint64 dueNs;
        std::function<void()> arrive;
    };

    void schedule(std::deque<Crossing> &way, qint64 dueNs, std::function<void()> arrive);
    void deliverDue();
    void ringForNext();

    DeadlineAlarm alarm{this};
    std::deque<Crossing> inbound;
    std::deque<Crossing> outbound;
    // The same draws each run, so that a test or bench sees the same link.
    std::minstd_rand random{1};
};
