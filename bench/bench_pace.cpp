// How steadily a thread's event loop can be woken every millisecond: a
// repeating precise QTimer beside the link's alarm, a timerfd set to
// absolute deadlines, with the scheduler's default slices and with the
// short ones the link's thread asks for; and what reading a sample's
// timestamp costs the link for each answer, beside parsing the answer.
// Prints figures, asserts nothing. Run it beside other busy processes to
// see what short slices are for.
//
//   bench_pace [SECONDS]
//
// Each runs SECONDS (default 5) on a thread of its own with an event loop,
// as the link's poll does. For the alarm, lateness is how long after its
// deadline the thread woke; a request later than the poll's limit at 1 ms
// would be let go, and one more than a millisecond late lets a period go
// whatever the limit.

#include "deadlinealarm.h"
#include "loggeranswer.h"
#include "pollpacer.h"
#include "schedulerhint.h"

#include "commands.pb.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 PeriodNs = PollPacer::NsPerMs;

double percentileMs(std::vector<qint64> values, double percentile)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(percentile / 100 * double(values.size())));
    return double(values[std::clamp<size_t>(rank, 1, values.size()) - 1]) / 1e6;
}

// Runs the set-up on a new thread's event loop until it quits the loop.
template<typename SetUp>
void onThread(SetUp setUp)
{
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &context, [&] { setUp(thread); });
    thread.start();
    thread.wait();
}

void repeatingTimer(double seconds)
{
    std::vector<qint64> intervals;
    onThread([&](QThread &thread) {
        auto *timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        qint64 last = DeadlineAlarm::nowNs();
        const qint64 end = last + qint64(seconds * 1e9);
        QObject::connect(timer, &QTimer::timeout, timer, [&intervals, &thread, timer, last, end]() mutable {
            const qint64 now = DeadlineAlarm::nowNs();
            intervals.push_back(now - last);
            last = now;
            if (now >= end) {
                timer->deleteLater();
                thread.quit();
            }
        });
        timer->start(1);
    });
    std::printf("repeating 1 ms QTimer:   %.3f ticks per ms; intervals p50 %.3f ms, p99 %.3f ms, longest %.3f ms\n",
                double(intervals.size()) / (seconds * 1000), percentileMs(intervals, 50), percentileMs(intervals, 99),
                percentileMs(intervals, 100));
}

void alarm(double seconds, bool shortSlices)
{
    std::vector<qint64> lateness;
    bool sliced = false;
    onThread([&](QThread &thread) {
        sliced = shortSlices && SchedulerHint::preferShortSlices();
        auto *alarm = new DeadlineAlarm;
        qint64 deadline = DeadlineAlarm::nowNs() + PeriodNs;
        const qint64 end = deadline + qint64(seconds * 1e9);
        QObject::connect(alarm, &DeadlineAlarm::rang, alarm, [&lateness, &thread, alarm, deadline, end]() mutable {
            const qint64 now = DeadlineAlarm::nowNs();
            lateness.push_back(now - deadline);
            while (deadline <= now)
                deadline += PeriodNs;
            if (now >= end) {
                alarm->deleteLater();
                thread.quit();
                return;
            }
            alarm->ringAt(deadline);
        });
        alarm->ringAt(deadline);
    });
    const qint64 limitNs = PollPacer().lateLimitNs();
    const auto shareLaterThan = [&lateness](qint64 limit) {
        const auto late = std::count_if(lateness.begin(), lateness.end(), [limit](qint64 ns) { return ns > limit; });
        return 100.0 * double(late) / double(std::max<size_t>(1, lateness.size()));
    };
    std::printf("alarm at 1 ms deadlines%s: %.3f rings per ms; lateness p50 %.3f ms, p99 %.3f ms, longest %.3f ms; "
                "%.2f%% later than the poll's limit (%.2f ms), %.2f%% later than 1 ms\n",
                shortSlices ? (sliced ? ", short slices" : ", short slices refused") : "", double(lateness.size()) / (seconds * 1000), percentileMs(lateness, 50), percentileMs(lateness, 99),
                percentileMs(lateness, 100), shareLaterThan(limitNs), double(limitNs) / PeriodNs, shareLaterThan(PeriodNs));
}

// A 128-channel sample as the unit sends it.
std::string sample()
{
    Response response;
    response.set_version(1);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->set_seqno(123456);
    data->set_timestamp(987654321);
    for (int channel = 0; channel < 128; ++channel)
        data->add_data((channel * 379) % 4001 - 2000);
    return response.SerializeAsString();
}

void timestampCost()
{
    constexpr int Rounds = 1000000;
    const std::string answer = sample();
    quint64 sum = 0;
    qint64 start = DeadlineAlarm::nowNs();
    for (int i = 0; i < Rounds; ++i)
        sum += LoggerAnswer::timestamp(answer.data(), answer.size()).value_or(0);
    const double peekNs = double(DeadlineAlarm::nowNs() - start) / Rounds;
    start = DeadlineAlarm::nowNs();
    for (int i = 0; i < Rounds; ++i) {
        Response response;
        response.ParseFromString(answer);
        sum += response.loggerdata().timestamp();
    }
    const double parseNs = double(DeadlineAlarm::nowNs() - start) / Rounds;
    std::printf("a sample's timestamp:    %.0f ns read from a %zu-byte answer, %.0f ns parsed (%llu)\n", peekNs,
                answer.size(), parseNs, static_cast<unsigned long long>(sum % 10));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 5;
    repeatingTimer(seconds);
    alarm(seconds, false);
    alarm(seconds, true);
    timestampCost();
    return 0;
}
