#pragma once

#include <QObject>
#include <QtGlobal>

class QSocketNotifier;

// Rings once at an absolute time of the steady clock (CLOCK_MONOTONIC, in
// nanoseconds), through a timerfd watched by the event loop of the thread
// it lives in. A repeating Qt timer is neither exact nor steady enough for
// a poll at 1 ms: it rounds each wait to a whole millisecond and counts
// from when it ran, so its ticks drift and bunch.
class DeadlineAlarm : public QObject {
    Q_OBJECT
public:
    explicit DeadlineAlarm(QObject *parent = nullptr);
    ~DeadlineAlarm() override;

    static qint64 nowNs();

    // Replaces any earlier time; a time already past rings at once.
    void ringAt(qint64 deadlineNs);
    void cancel();

signals:
    void rang();

private:
    void expired();

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
};
