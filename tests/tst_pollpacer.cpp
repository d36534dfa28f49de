// The pace of data requests, with the clock passed in: one per period at
// steady deadlines, never late or in a burst, and each landing in a unit
// millisecond (or slot of unit time) of its own against a modelled unit
// whose clock is offset, jittered and drifting.

#include "pollpacer.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <deque>
#include <set>

namespace {

constexpr qint64 Ms = PollPacer::NsPerMs;

qint64 ns(double ms)
{
    return qint64(std::llround(ms * double(Ms)));
}

// A unit at the end of a serial link, and the link thread's alarm.
struct Model {
    double offsetMs = 0;      // the unit's clock at the host's time 0
    double driftPpm = 0;      // how much faster the unit's clock runs
    double transitMs = 0.3;   // request to unit, and answer back
    double jitterMs = 0;      // added to each transit, uniformly
    double lateTickShare = 0; // alarms that ring between 0.1 and 3 ms late
    double unitStallShare = 0; // requests after which the unit is busy 0.5 to 5 ms
};

} // namespace

Q_DECLARE_METATYPE(Model)

namespace {

struct Outcome {
    std::vector<quint32> timestamps;
    qint64 moves = 0;
};

Outcome run(int periodMs, const Model &model, double seconds, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto uniform = [&random](double high) { return random.generateDouble() * high; };
    PollPacer pacer;
    pacer.start(periodMs, 0);
    Outcome outcome;
    // Answers on their way back: when they reach the host, and their timestamp.
    std::deque<std::pair<qint64, quint32>> answers;
    qint64 lastArrival = 0;
    qint64 unitBusyUntil = 0;
    const qint64 end = ns(seconds * 1000);
    for (;;) {
        qint64 alarm = pacer.nextDeadlineNs();
        alarm += random.generateDouble() < model.lateTickShare ? ns(0.1 + uniform(2.9)) : ns(uniform(0.03));
        while (!answers.empty() && answers.front().first <= alarm) {
            pacer.answered(answers.front().second, answers.front().first);
            answers.pop_front();
        }
        if (alarm > end) {
            outcome.moves = pacer.phaseMoves();
            return outcome;
        }
        if (!pacer.tick(alarm))
            continue;
        // The link keeps the order of requests and of answers; a busy unit
        // takes the requests waiting when it is free again.
        const qint64 arrival = std::max({lastArrival, unitBusyUntil, alarm + ns(model.transitMs + uniform(model.jitterMs))});
        lastArrival = arrival;
        if (random.generateDouble() < model.unitStallShare)
            unitBusyUntil = arrival + ns(0.5 + uniform(4.5));
        const double unitMs = model.offsetMs + double(arrival) / Ms * (1 + model.driftPpm * 1e-6);
        const quint32 timestamp = quint32(qint64(std::floor(unitMs)));
        outcome.timestamps.push_back(timestamp);
        answers.emplace_back(arrival + ns(model.transitMs + uniform(model.jitterMs)), timestamp);
    }
}

} // namespace

class TestPollPacer : public QObject {
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void landsInSlotsOfItsOwn_data();
    void landsInSlotsOfItsOwn();
    void silentUnit();
};

void TestPollPacer::script_data()
{
    // Steps: "tN=K" the clock at N ms (fractions allowed) sends K requests;
    // "hN=K" the same with requests held back; "wN=K" the same with bytes
    // from the unit waiting to be read; "aN=T" an answer stamped T arrives
    // at N ms; "sN" starts anew at N ms; "x" stops.
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("letGo");
    QTest::addColumn<int>("heldBack");
    QTest::newRow("ticks on time send one each") << 1 << "t1=1 t2=1 t3=1" << 0 << 0;
    QTest::newRow("a tick before the deadline sends nothing") << 10 << "t5=0 t9.99=0 t10=1 t19=0 t20=1" << 0 << 0;
    QTest::newRow("a second tick in a period sends nothing") << 10 << "t10=1 t10.01=0 t15=0 t20=1" << 0 << 0;
    QTest::newRow("a late tick sends one request, not one per period missed")
        << 1 << "t5.1=1 t5.2=0 t5.9=0 t6=1" << 4 << 0;
    QTest::newRow("a tick past its period's moment sends none: the next goes on time")
        << 1 << "t1=1 t2.3=0 t2.9=0 t3=1" << 1 << 0;
    QTest::newRow("a longer period leaves more room to be late")
        << 5 << "t7=1 t12.1=0 t15=1" << 1 << 0;
    QTest::newRow("a stall of a second: one request after it, then on time")
        << 1 << "t1=1 t1001=1 t1002=1" << 999 << 0;
    QTest::newRow("held back: counted, not sent") << 1 << "t1=1 h2=0 h3=0 t4=1" << 0 << 2;
    QTest::newRow("held back and late: let go") << 1 << "h2.5=0 t3=1" << 2 << 0;
    QTest::newRow("a new start counts from its own time, afresh") << 1 << "t3=1 h4=0 s50 t50.5=0 t51=1" << 0 << 0;
    QTest::newRow("stopped: nothing goes") << 1 << "t1=1 x t2=0 t3=0" << 0 << 0;
    QTest::newRow("the request before overdue at a busy unit: let go until it is answered")
        << 1 << "t1=1 a1.1=1 t2=1 t3=0 t4=0 a4.2=4 t5=1" << 2 << 0;
    QTest::newRow("overdue, but its answer waits to be read: sent") << 1 << "t1=1 a1.1=1 t2=1 w3=1" << 0 << 0;
    QTest::newRow("overdue past eight periods: taken as lost, the next goes")
        << 1 << "t1=1 a1.1=1 t2=1 t3=0 t4=0 t5=0 t6=0 t7=0 t8=0 t9=0 t10=0 t11=1" << 8 << 0;
    QTest::newRow("a unit slower than the period is not waited for")
        << 1 << "t1=1 t2=1 a2.5=1 t3=1 a3.5=2 t4=1" << 0 << 0;
    QTest::newRow("before the first answer, nothing is waited for") << 1 << "t1=1 t2=1 t3=1" << 0 << 0;
}

void TestPollPacer::script()
{
    QFETCH(int, periodMs);
    QFETCH(QString, steps);
    QFETCH(int, letGo);
    QFETCH(int, heldBack);
    PollPacer pacer;
    pacer.start(periodMs, 0);
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.mid(1).split(QLatin1Char('='));
        const qint64 now = ns(parts[0].toDouble());
        switch (step[0].toLatin1()) {
        case 't':
        case 'h':
        case 'w':
            QVERIFY2(int(pacer.tick(now, step[0] == QLatin1Char('h'), step[0] == QLatin1Char('w'))) == parts[1].toInt(),
                     qPrintable(step));
            break;
        case 'a':
            pacer.answered(parts[1].toUInt(), now);
            break;
        case 's':
            pacer.start(periodMs, now);
            break;
        case 'x':
            pacer.stop();
            break;
        default:
            QFAIL(qPrintable(step));
        }
    }
    QCOMPARE(pacer.periodsLetGo(), letGo);
    QCOMPARE(pacer.requestsHeldBack(), heldBack);
}

void TestPollPacer::landsInSlotsOfItsOwn_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<Model>("model");
    // Share of the unit's slots (milliseconds at 1 ms) that get a sample.
    QTest::addColumn<double>("minShare");
    // Share of samples in the slot of the one before.
    QTest::addColumn<double>("maxRepeatShare");
    // Moves of the deadlines in the minute: only as the clocks drift apart.
    QTest::addColumn<int>("maxMoves");

    Model edge;
    edge.offsetMs = 1000.0 - 0.3 - 0.0001;
    QTest::newRow("1 ms, requests landing on the unit's millisecond edge") << 1 << edge << 0.999 << 0.002 << 2;
    Model jitter = edge;
    jitter.jitterMs = 0.25;
    jitter.offsetMs -= jitter.jitterMs / 2;
    QTest::newRow("1 ms, on the edge, 0.25 ms of jitter") << 1 << jitter << 0.998 << 0.002 << 2;
    Model faster = jitter;
    faster.driftPpm = 200;
    QTest::newRow("1 ms, the unit's clock 200 ppm faster") << 1 << faster << 0.995 << 0.002 << 40;
    Model slower = jitter;
    slower.driftPpm = -200;
    QTest::newRow("1 ms, the unit's clock 200 ppm slower") << 1 << slower << 0.995 << 0.002 << 40;
    Model late = faster;
    late.lateTickShare = 0.02;
    QTest::newRow("1 ms, drifting, 2 % of the alarms late") << 1 << late << 0.95 << 0.002 << 40;
    QTest::newRow("2 ms, drifting, alarms late") << 2 << late << 0.98 << 0.002 << 80;
    Model stalls = late;
    stalls.unitStallShare = 0.02;
    // The unit stamps the requests that waited for it with one millisecond:
    // the pacer cannot help those, but must not move for them.
    QTest::newRow("1 ms, drifting, alarms late, the unit busy now and then") << 1 << stalls << 0.92 << 0.05 << 40;
    // With a round trip well below the period, a request overdue means a
    // busy unit, and the next is not sent to land in its millisecond.
    Model quickStalls = stalls;
    quickStalls.transitMs = 0.05;
    quickStalls.jitterMs = 0.05;
    QTest::newRow("1 ms, quick round trips, alarms late, the unit busy now and then")
        << 1 << quickStalls << 0.92 << 0.002 << 40;
    Model slotEdge = jitter;
    slotEdge.offsetMs = 5000.0 - 0.3 - 0.0001;
    QTest::newRow("5 ms, requests landing on the slots' edge") << 5 << slotEdge << 0.999 << 0.002 << 2;
    QTest::newRow("5 ms, drifting, alarms late") << 5 << late << 0.99 << 0.002 << 100;
}

// Samples land in slots of their own, nearly every slot sampled once, and
// the deadlines move only as the clocks drift apart.
void TestPollPacer::landsInSlotsOfItsOwn()
{
    QFETCH(int, periodMs);
    QFETCH(Model, model);
    QFETCH(double, minShare);
    QFETCH(double, maxRepeatShare);
    QFETCH(int, maxMoves);
    const Outcome outcome = run(periodMs, model, 60, quint32(periodMs * 7919 + model.driftPpm));
    const std::vector<quint32> &stamps = outcome.timestamps;
    QVERIFY(stamps.size() > 1000);
    int repeats = 0;
    std::set<quint32> sampled;
    for (size_t i = 0; i < stamps.size(); ++i) {
        repeats += i > 0 && stamps[i] / periodMs == stamps[i - 1] / periodMs;
        sampled.insert(stamps[i] / quint32(periodMs));
    }
    const double nominal = double(stamps.back() / periodMs - stamps.front() / periodMs + 1);
    QVERIFY2(double(repeats) / double(stamps.size()) <= maxRepeatShare,
             qPrintable(QStringLiteral("%1 repeats in %2").arg(repeats).arg(stamps.size())));
    QVERIFY2(double(sampled.size()) / nominal >= minShare,
             qPrintable(QStringLiteral("%1 of %2 slots").arg(sampled.size()).arg(nominal)));
    QVERIFY2(outcome.moves <= maxMoves, qPrintable(QString::number(outcome.moves)));
}

// A unit that never answers: the requests stay one per period, and the
// pacer keeps only the newest of them.
void TestPollPacer::silentUnit()
{
    PollPacer pacer;
    pacer.start(1, 0);
    int sent = 0;
    for (int ms = 1; ms <= 10000; ++ms)
        sent += pacer.tick(ns(ms));
    QCOMPARE(sent, 10000);
    QCOMPARE(pacer.unanswered(), PollPacer::MaxOutstanding);
}

QTEST_APPLESS_MAIN(TestPollPacer)
#include "tst_pollpacer.moc"
