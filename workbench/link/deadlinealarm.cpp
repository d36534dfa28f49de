#include "deadlinealarm.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <sched.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
constexpr qint64 NsPerSecond = 1000000000;
// The shortest slice the scheduler grants.
constexpr quint64 ShortSliceNs = 100000;

// The kernel's sched_attr, which the C library of the time does not declare.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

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
    if (fd < 0)
        qFatal("DeadlineAlarm: no timerfd: %s", std::strerror(errno));
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &DeadlineAlarm::expired);
}

DeadlineAlarm::~DeadlineAlarm()
{
    delete notifier;
    ::close(fd);
}

qint64 DeadlineAlarm::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

// For a normal thread the runtime is the slice it asks for; its priority
// and policy stay as they are.
bool DeadlineAlarm::preferShortSlices()
{
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER)
        return false;
    attr.size = sizeof attr;
    attr.runtime = ShortSliceNs;
    return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

// A zero time would disarm the timer; the clock is far past it anyway.
void DeadlineAlarm::ringAt(qint64 deadlineNs)
{
    const itimerspec spec = at(qMax<qint64>(1, deadlineNs));
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void DeadlineAlarm::cancel()
{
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
