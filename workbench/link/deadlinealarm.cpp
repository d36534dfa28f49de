/*
 * Arms a nonblocking CLOCK_MONOTONIC timerfd with absolute times, and turns its readability,
 * watched by a QSocketNotifier in this object's thread, into rang. ringAt and cancel both leave
 * it_interval at zero, so each arming rings once at most.
 */
#include "deadlinealarm.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {
constexpr qint64 NsPerSecond = 1000000000;

// Splits nanoseconds into whole seconds and the rest, e.g. 1500000000 gives 1 s and 500000000 ns.
itimerspec at(qint64 ns)
{
    itimerspec spec{};
    spec.it_value.tv_sec = time_t(ns / NsPerSecond);
    spec.it_value.tv_nsec = long(ns % NsPerSecond);
    return spec;
}
}

DeadlineAlarm::DeadlineAlarm(QObject *parent) : QObject(parent)
{
    fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // The alarm cannot work without the descriptor, so construction stops the program instead.
    if (fd < 0)
        qFatal("DeadlineAlarm: no timerfd: %s", std::strerror(errno));
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &DeadlineAlarm::expired);
}

DeadlineAlarm::~DeadlineAlarm()
{
    // The notifier goes first, while the descriptor it watches is still open.
    delete notifier;
    ::close(fd);
}

qint64 DeadlineAlarm::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

// A zero time would disarm the timer; the clock is far past it anyway.
void DeadlineAlarm::ringAt(qint64 deadlineNs)
{
    const itimerspec spec = at(qMax<qint64>(1, deadlineNs));
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void DeadlineAlarm::cancel()
{
    // An all-zero time disarms the timer.
    const itimerspec spec = at(0);
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void DeadlineAlarm::expired()
{
    quint64 expirations = 0;
    // Read, so that the descriptor is quiet until the next time.
    if (::read(fd, &expirations, sizeof expirations) == sizeof expirations)
        emit rang();
}
