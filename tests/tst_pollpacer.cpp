// The pace of data requests, with the clock passed in: one per slot of the
// unit's time at steady deadlines, never late or in a burst, each landing
// in a unit millisecond (or slot of unit time) of its own against a
// modelled unit whose clock is offset, jittered and drifting, whose alarms
// ring late, which is busy, stalls, loses answers or is slower than the
// period; and no more requests in flight than the round trip needs.

#include "pollpacer.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <tuple>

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
    double lateMs = 0;        // every alarm rings this late, and up to
    double lateSpreadMs = 0.03; // this much later, uniformly
    double lateTickShare = 0; // alarms that ring between 0.1 and 3 ms late
    double unitStallShare = 0; // requests after which the unit is busy 0.5 to 5 ms
    double serviceMs = 0;     // the unit's time for a request
    double stallAtMs = -1;    // the unit stops answering here
    double stallMs = 0;       // for this long
    double lostShare = 0;     // answers lost on the way back
    double resetAtMs = -1;    // the unit's clock restarts from 0 here
    // A USB full-speed link: requests reach the unit 0.1 to 0.2 ms after
    // they go, answers reach the host at the next 1 ms frame (+0.05 ms),
    // one in twenty a frame later.
    bool usbFrames = false;
    double slowWayShare = 0; // requests that take up to
    double slowWayMs = 0;    // this much longer to reach the unit
};

} // namespace

Q_DECLARE_METATYPE(Model)

namespace {

struct Outcome {
    // Of the answers that reached the host.
    std::vector<quint32> timestamps;
    qint64 moves = 0;
    // The most requests sent whose answers had not come back or been lost.
    int maxInFlight = 0;
    double rate = 1;
};

Outcome run(int periodMs, const Model &model, double seconds, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto uniform = [&random](double high) { return random.generateDouble() * high; };
    PollPacer pacer;
    pacer.start(periodMs, 0);
    Outcome outcome;
    // Answers on their way back: when they reach the host, their timestamp,
    // and whether they are lost on the way.
    struct Answer {
        qint64 atNs;
        quint32 timestamp;
        bool lost;
    };
    std::deque<Answer> answers;
    qint64 lastArrival = 0;
    qint64 lastAnswerAt = 0;
    qint64 unitFreeAt = 0;
    bool stalled = false;
    int inFlight = 0;
    const qint64 end = ns(seconds * 1000);
    for (;;) {
        qint64 alarm = pacer.nextDeadlineNs() + ns(model.lateMs);
        alarm += random.generateDouble() < model.lateTickShare ? ns(0.1 + uniform(2.9)) : ns(uniform(model.lateSpreadMs));
        while (!answers.empty() && answers.front().atNs <= alarm) {
            const Answer answer = answers.front();
            answers.pop_front();
            --inFlight;
            if (answer.lost)
                continue;
            pacer.answered(answer.timestamp, answer.atNs);
            outcome.timestamps.push_back(answer.timestamp);
        }
        if (alarm > end) {
            outcome.moves = pacer.phaseMoves();
            outcome.rate = pacer.unitRate();
            return outcome;
        }
        if (!pacer.tick(alarm))
            continue;
        outcome.maxInFlight = std::max(outcome.maxInFlight, ++inFlight);
        // The link keeps the order of requests and of answers; a busy unit
        // takes the requests waiting when it is free again.
        double toUnitMs = model.usbFrames ? 0.1 + uniform(0.1) : model.transitMs + uniform(model.jitterMs);
        if (random.generateDouble() < model.slowWayShare)
            toUnitMs += uniform(model.slowWayMs);
        const qint64 arrival = std::max(lastArrival, alarm + ns(toUnitMs));
        lastArrival = arrival;
        if (!stalled && model.stallAtMs >= 0 && arrival >= ns(model.stallAtMs)) {
            stalled = true;
            unitFreeAt = ns(model.stallAtMs + model.stallMs);
        }
        const qint64 served = std::max(arrival, unitFreeAt);
        unitFreeAt = served + ns(model.serviceMs);
        if (random.generateDouble() < model.unitStallShare)
            unitFreeAt = served + ns(0.5 + uniform(4.5));
        const bool reset = model.resetAtMs >= 0 && served >= ns(model.resetAtMs);
        const double unitMs = (reset ? 0 : model.offsetMs)
            + double(served - (reset ? ns(model.resetAtMs) : 0)) / Ms * (1 + model.driftPpm * 1e-6);
        const quint32 timestamp = quint32(qint64(std::floor(unitMs)));
        qint64 back = served + ns(model.serviceMs + model.transitMs + uniform(model.jitterMs));
        if (model.usbFrames) {
            const qint64 ready = served + ns(model.serviceMs);
            back = (ready / Ms + 1) * Ms + ns(0.05) + (random.generateDouble() < 0.05 ? Ms : 0);
        }
        lastAnswerAt = std::max(lastAnswerAt, back);
        answers.push_back({lastAnswerAt, timestamp, random.generateDouble() < model.lostShare});
    }
}

// The unit's slots that got a sample, counted in runs of its clock (a
// restart begins a new run), and the lowest share of a whole second of it
// that does not overlap the unit milliseconds skipped.
struct Coverage {
    double share = 0;
    double repeatShare = 0;
    double lowestSecond = 1;
    QString text() const
    {
        return QStringLiteral("%1 of the slots, %2 repeats, lowest second %3").arg(share).arg(repeatShare).arg(lowestSecond);
    }
};

Coverage measure(const std::vector<quint32> &stamps, int periodMs, double skipFromMs = -1, double skipToMs = -1)
{
    Coverage coverage;
    if (stamps.empty())
        return coverage;
    int repeats = 0;
    qint64 nominal = 0;
    qint64 sampled = 0;
    std::set<quint32> run;
    std::map<quint32, int> perSecond;
    const auto endRun = [&] {
        nominal += qint64(*run.rbegin() / periodMs - *run.begin() / periodMs + 1);
        sampled += qint64(run.size());
        for (const auto &[second, count] : perSecond) {
            const bool whole = second > *run.begin() * periodMs / 1000 && second < *run.rbegin() * periodMs / 1000;
            const bool skipped = double(second + 1) * 1000 > skipFromMs && double(second) * 1000 < skipToMs;
            if (whole && !skipped)
                coverage.lowestSecond = std::min(coverage.lowestSecond, double(count) * periodMs / 1000);
        }
        run.clear();
        perSecond.clear();
    };
    for (size_t i = 0; i < stamps.size(); ++i) {
        if (i > 0 && stamps[i] + 1000 < stamps[i - 1])
            endRun();
        repeats += i > 0 && stamps[i] / periodMs == stamps[i - 1] / periodMs;
        if (run.insert(stamps[i] / quint32(periodMs)).second)
            ++perSecond[stamps[i] / 1000];
    }
    endRun();
    coverage.share = double(sampled) / double(nominal);
    coverage.repeatShare = double(repeats) / double(stamps.size());
    return coverage;
}

// Script steps: a request each millisecond from 1 to lastMs, each answered
// roundTripMs later, stamped 1000 ms on from when it went.
QString answeredInTurn(int lastMs, double roundTripMs)
{
    QString steps;
    for (int ms = 1; ms <= lastMs; ++ms)
        steps += QStringLiteral("t%1=1 a%2=%3 ").arg(ms).arg(ms + roundTripMs).arg(1000 + ms);
    return steps;
}

} // namespace

class TestPollPacer : public QObject {
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void landsInSlotsOfItsOwn_data();
    void landsInSlotsOfItsOwn();
    void throughUsbFrames_data();
    void throughUsbFrames();
    void silentUnit();
};

void TestPollPacer::script_data()
{
    // Steps: "tN=K" the clock at N ms (fractions allowed) sends K requests;
    // "hN=K" the same with requests held back; "wN=K" the same with bytes
    // from the unit waiting to be read; "aN=T" an answer stamped T arrives
    // at N ms; "uK" K requests are in flight; "sN" starts anew at N ms;
    // "x" stops. An answer anchors the unit's clock: the request it answers
    // is taken to have landed a quarter into that millisecond, where
    // requests are aimed.
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("letGo");
    QTest::addColumn<int>("heldBack");
    QTest::newRow("ticks on time send one each") << 1 << "t1=1 a1.3=1001 t2=1 a2.3=1002 t3=1" << 0 << 0;
    QTest::newRow("before the first answer, one at a time") << 1 << "t1=1 t2=0 t3=0 a3.2=1001 t4=1" << 2 << 0;
    QTest::newRow("a tick before the deadline sends nothing")
        << 10 << "t5=0 t9.99=0 t10=1 a10.3=5004 t19=0 t20=1" << 0 << 0;
    QTest::newRow("a second tick in a period sends nothing") << 10 << "t10=1 a10.3=5004 t10.01=0 t15=0 t20=1" << 0 << 0;
    QTest::newRow("a late tick sends one request, not one per period missed")
        << 1 << "t5.1=1 t5.2=0 a5.4=1005 t5.9=0 t6.1=1" << 4 << 0;
    QTest::newRow("a tick past its period's moment sends none: the next goes on time")
        << 1 << "t1=1 a1.3=1001 t2.6=0 t2.9=0 t3=1" << 1 << 0;
    QTest::newRow("a longer period leaves more room to be late")
        << 5 << "t7=1 a7.3=3002 t14.4=0 t17=1" << 1 << 0;
    QTest::newRow("a stall of a second: one request after it, then on time")
        << 1 << "t1=1 a1.3=1001 t1001=1 a1001.3=2001 t1002=1" << 999 << 0;
    QTest::newRow("held back: counted, not sent") << 1 << "t1=1 a1.3=1001 h2=0 h3=0 t4=1" << 0 << 2;
    QTest::newRow("held back and late: let go") << 1 << "t1=1 a1.3=1001 h2.6=0 t3=1" << 1 << 0;
    QTest::newRow("a new start counts from its own time, afresh")
        << 1 << "t3=1 a3.3=1003 h4=0 s50 t50.5=0 t51=1" << 0 << 0;
    QTest::newRow("stopped: nothing goes") << 1 << "t1=1 x t2=0 t3=0" << 0 << 0;
    QTest::newRow("a unit seen busy: while the request before is overdue, as long as the unit was busy, none goes")
        << 1 << "t1=1 a1.1=1001 t2=1 a5.1=1005 t6=1 t7=0 t8=0 a8.2=1008 t9=1" << 5 << 0;
    QTest::newRow("a unit never seen busy: a request overdue holds none back")
        << 1 << "t1=1 a1.1=1001 t2=1 t3=1 t4=1 u3" << 0 << 0;
    QTest::newRow("overdue, but its answer waits to be read: sent") << 1 << "t1=1 a1.1=1001 t2=1 w3=1" << 0 << 0;
    QTest::newRow("overdue past the longest the unit was seen busy: the next goes")
        << 1 << "t1=1 a1.1=1001 t2=1 a4.1=1004 t5=1 t6=0 t7.2=1" << 3 << 0;
    QTest::newRow("a unit slower than the period is not waited for")
        << 1 << "t1=1 a2.5=1001 t3=1 t4=1 a5.5=1003 t6=1" << 2 << 0;
    QTest::newRow("a lost answer: once three answers are stamped past the oldest, the lost one is given up")
        << 1 << "t1=1 a1.3=1001 t2=1 t3=1 a3.3=1003 u1 t4=1 a4.3=1004 t5=1 a5.3=1005 u0 t6=1" << 0 << 0;
    QTest::newRow("a lost answer at a unit seen busy: held back once, not again while the answers seem a later request's")
        << 1 << "t1=1 a1.1=1001 t2=1 a4.1=1004 t5=1 a5.1=1005 t6=1 t7=0 t8.2=1 a8.3=1008 t9=1 a9.1=1009 t10=1 a10.1=1010 u0 t11=1"
        << 3 << 0;
    QTest::newRow("requests in flight bounded by what the round trip needs")
        << 1 << "t1=1 a3.2=1001 t4=1 t5=1 t6=1 t7=1 t8=1 t9=0 u5" << 3 << 0;
    QTest::newRow("a busy unit stamped where the next request would land: that slot is let go")
        << 1 << "t1=1 a1.3=1001 t2=1 a2.9=1003 t3=0 t4=1" << 1 << 0;
    // A link's round trips vary: an answer quicker than those before is
    // still its own request's, and leaves nothing in flight.
    QTest::newRow("a first answer in 466 us, then answers in 77 us")
        << 1 << "t1=1 a1.466=1001 t2=1 a2.077=1002 u0 t3=1 a3.077=1003 u0 t4=1 a4.077=1004 u0" << 0 << 0;
    QTest::newRow("a first answer in 241 us, then answers under 120 us")
        << 1 << "t1=1 a1.241=1001 t2=1 a2.11=1002 u0 t3=1 a3.1=1003 u0 t4=1 a4.09=1004 u0" << 0 << 0;
    QString steady;
    for (int ms = 1; ms <= 1000; ++ms)
        steady += QStringLiteral("t%1=1 a%1.2=%2 ").arg(ms).arg(1000 + ms);
    QTest::newRow("a second of 200 us round trips, then one of 47 us")
        << 1 << steady + "t1001=1 a1001.047=2001 u0 t1002=1 a1002.2=2002 u0 t1003=1 u1" << 0 << 0;
    // The first answer anchors the model: had it waited at a busy unit, every
    // answer after it would seem stamped before its request could land.
    QTest::newRow("a first answer that waited at a busy unit: the model is learnt anew")
        << 1 << "t1=1 a6.1=1006 t7=1 a7.1=1007 t8=1 a8.1=1008 t9=1 a9.1=1009 t10=0 t14=0 t15=1 a15.1=1015 t16=1 a16.1=1016 u0" << 10 << 0;
    // The requests it kept it answers with one stamp when it is free again,
    // some of them after the next request went.
    QTest::newRow("a stalled unit answers the requests given up: none is taken for the next request's")
        << 1 << "t1=1 a1.3=1001 t2=1 a2.3=1002 t3=1 t4=1 t5=1 t6=0 t24=1 t125=1 a200.05=1200 t201.05=1 "
                "a201.1=1200 a201.11=1200 a201.12=1200 u1 a202.05=1201 u0 t202.05=1 a203.05=1202 u0"
        << 193 << 0;
    QTest::newRow("a stalled unit answers the last request it kept later: it is not taken for the next request's")
        << 1 << "t1=1 a1.3=1001 t2=1 a2.3=1002 t3=1 t4=1 t5=1 t6=0 t24=1 t125=1 a200.05=1200 a200.06=1200 a200.07=1200 "
                "t202.05=1 a202.1=1201 u1 a203.05=1202 u0 t203.05=1 a204.05=1203 u0"
        << 194 << 0;
    // After answers in 0.36 ms, each request lands about 0.7 ms past where
    // the model puts it and is stamped in the slot after its own, which is
    // then let go; the answers take longer than the quick ones did, as a
    // USB link's often do.
    const QString quick = answeredInTurn(20, 0.36);
    QTest::newRow("answers in a row stamped alike past the model: it moves, though none came back promptly")
        << 1
        << quick + "t21.05=1 a22.02=1022 t22.05=0 t23.05=1 a24.02=1024 t24.05=0 t25.05=1 a26.02=1026 "
                   "t26.3=1 a27.3=1027 t27.3=1 a28.3=1028 t28.3=1 u1"
        << 3 << 0;
    // A unit busy from 10 to 14 ms stamps the three requests that waited
    // with 1014; the last two answers come just after the next request
    // went, while they were arriving.
    const QString prompt = answeredInTurn(9, 0.1);
    QTest::newRow("a busy unit's answers with one stamp: no loss, the next request is not taken as answered")
        << 1 << prompt + "t10=1 t11=1 t12=1 a14.3=1014 w15=1 a15.05=1014 a15.06=1014 u1 a15.2=1015 u0" << 2 << 0;
    // Once a request sent since has its own answer, none of those given up
    // answers any more: a busy unit's stamp repeated is a request's in flight.
    QTest::newRow("requests lost in a silence, later an answer stamped as the one before: it is the oldest's")
        << 1 << "t1=1 a1.3=1001 t2=1 t3=1 t4=1 t30=1 a30.3=1030 t31=1 a31.3=1031 t32=1 a32.3=1031 u0" << 25 << 0;
    QTest::newRow("after a silence, a probe answered sooner than the answers before it")
        << 1 << "t1=1 a1.5=1001 t2=1 a2.5=1002 t3=1 t1500=1 a1500.1=2500 u0 t1501=1 a1501.1=2501 t1502=1 u1" << 1496 << 0;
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
        case 'u':
            QVERIFY2(pacer.unanswered() == parts[0].toInt(), qPrintable(QString::number(pacer.unanswered())));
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
    QTest::addColumn<double>("seconds");
    // Share of the unit's slots (milliseconds at 1 ms) that get a sample.
    QTest::addColumn<double>("minShare");
    // Share of samples in the slot of the one before.
    QTest::addColumn<double>("maxRepeatShare");
    // Moves of the model: only as it learns the unit's clock.
    QTest::addColumn<int>("maxMoves");
    QTest::addColumn<int>("maxInFlight");

    Model edge;
    edge.offsetMs = 1000.0 - 0.3 - 0.0001;
    QTest::newRow("1 ms, requests landing on the unit's millisecond edge") << 1 << edge << 60.0 << 0.999 << 0.002 << 2 << 3;
    Model jitter = edge;
    jitter.jitterMs = 0.25;
    jitter.offsetMs -= jitter.jitterMs / 2;
    QTest::newRow("1 ms, on the edge, 0.25 ms of jitter") << 1 << jitter << 60.0 << 0.998 << 0.002 << 4 << 3;
    Model faster = jitter;
    faster.driftPpm = 200;
    QTest::newRow("1 ms, the unit's clock 200 ppm faster") << 1 << faster << 60.0 << 0.995 << 0.002 << 40 << 3;
    Model slower = jitter;
    slower.driftPpm = -200;
    QTest::newRow("1 ms, the unit's clock 200 ppm slower") << 1 << slower << 60.0 << 0.995 << 0.002 << 40 << 3;
    Model late = faster;
    late.lateTickShare = 0.02;
    QTest::newRow("1 ms, drifting, 2 % of the alarms late") << 1 << late << 60.0 << 0.95 << 0.002 << 40 << 3;
    QTest::newRow("2 ms, drifting, alarms late") << 2 << late << 60.0 << 0.98 << 0.002 << 80 << 3;
    Model stalls = late;
    stalls.unitStallShare = 0.02;
    // The unit stamps the requests that waited for it with one millisecond:
    // the pacer cannot help those, but must not be led astray by them.
    // Requests given up as lost while their answers wait at the busy unit
    // are in flight too.
    QTest::newRow("1 ms, drifting, alarms late, the unit busy now and then")
        << 1 << stalls << 60.0 << 0.92 << 0.05 << 40 << 5;
    // With a round trip well below the period, a request overdue means a
    // busy unit, and the next is not sent to land in its millisecond.
    Model quickStalls = stalls;
    quickStalls.transitMs = 0.05;
    quickStalls.jitterMs = 0.05;
    QTest::newRow("1 ms, quick round trips, alarms late, the unit busy now and then")
        << 1 << quickStalls << 60.0 << 0.92 << 0.002 << 40 << 3;
    Model slotEdge = jitter;
    slotEdge.offsetMs = 5000.0 - 0.3 - 0.0001;
    QTest::newRow("5 ms, requests landing on the slots' edge") << 5 << slotEdge << 60.0 << 0.999 << 0.002 << 4 << 3;
    QTest::newRow("5 ms, drifting, alarms late") << 5 << late << 60.0 << 0.99 << 0.002 << 100 << 3;

    // Clocks that drift apart by up to 1 %, alarms that ring late.
    for (const double percent : {-1.0, -0.1, 0.1, 1.0}) {
        Model drifting = edge;
        drifting.driftPpm = percent * 1e4;
        for (const auto &[lateness, lateMs, spreadMs] :
             {std::tuple{"on time", 0.0, 0.03}, {"all 0.15 ms late", 0.15, 0.03}, {"late by 0 to 0.3 ms", 0.0, 0.3}}) {
            drifting.lateMs = lateMs;
            drifting.lateSpreadMs = spreadMs;
            QTest::addRow("1 ms, the unit's clock %+.1f %%, alarms %s", percent, lateness)
                << 1 << drifting << 10.0 << 0.95 << 0.001 << 15 << 3;
        }
    }
    Model lossy = edge;
    lossy.driftPpm = 1000;
    lossy.lateSpreadMs = 0.3;
    lossy.lostShare = 0.01;
    QTest::newRow("1 ms, 1 % of the answers lost") << 1 << lossy << 10.0 << 0.98 << 0.001 << 15 << 3;
    // Where answers are lost more often than the unit is busy, an overdue
    // request has most likely lost its answer: the next is not held back,
    // and a loss costs little more than its own slot.
    Model lossyBusy = lossy;
    lossyBusy.transitMs = 0.05;
    lossyBusy.jitterMs = 0.05;
    lossyBusy.unitStallShare = 0.002;
    QTest::newRow("1 ms, quick round trips, 1 % of the answers lost, the unit busy now and then")
        << 1 << lossyBusy << 20.0 << 0.98 << 0.005 << 15 << 3;
    lossyBusy.lostShare = 0;
    QTest::newRow("1 ms, the same, no answer lost") << 1 << lossyBusy << 20.0 << 0.99 << 0.002 << 15 << 3;
    Model stalled = edge;
    stalled.driftPpm = -1000;
    stalled.stallAtMs = 3000;
    stalled.stallMs = 2000;
    // The requests it kept meanwhile, one every ProbeNs, it answers in one
    // millisecond.
    QTest::newRow("1 ms, the unit stalls for 2 s") << 1 << stalled << 10.0 << 0.78 << 0.004 << 10 << 25;
    Model slow = edge;
    slow.serviceMs = 3;
    QTest::newRow("1 ms, a unit that takes 3 ms for a request") << 1 << slow << 10.0 << 0.33 << 0.0 << 10 << 6;
}

// Samples land in slots of their own, nearly every slot sampled once, the
// model moves only as it learns the unit's clock, and no more requests are
// in flight than the round trip needs, and two more.
void TestPollPacer::landsInSlotsOfItsOwn()
{
    QFETCH(int, periodMs);
    QFETCH(Model, model);
    QFETCH(double, seconds);
    QFETCH(double, minShare);
    QFETCH(double, maxRepeatShare);
    QFETCH(int, maxMoves);
    QFETCH(int, maxInFlight);
    const Outcome outcome = run(periodMs, model, seconds, quint32(periodMs * 7919 + model.driftPpm));
    QVERIFY(outcome.timestamps.size() > 1000);
    const Coverage coverage = measure(outcome.timestamps, periodMs);
    QVERIFY2(coverage.repeatShare <= maxRepeatShare, qPrintable(coverage.text()));
    QVERIFY2(coverage.share >= minShare, qPrintable(coverage.text()));
    QVERIFY2(outcome.moves <= maxMoves, qPrintable(QString::number(outcome.moves)));
    QVERIFY2(outcome.maxInFlight <= maxInFlight, qPrintable(QString::number(outcome.maxInFlight)));
}

void TestPollPacer::throughUsbFrames_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<double>("minShare");
    QTest::addColumn<double>("maxRepeatShare");
    // The lowest share of any whole second of the unit's, outside a stall.
    QTest::addColumn<double>("minSecondShare");
    QTest::addColumn<int>("maxInFlight");

    Model usb;
    usb.usbFrames = true;
    usb.lateSpreadMs = 0.1;
    for (const double ppm : {100.0, -100.0}) {
        usb.driftPpm = ppm;
        for (const double offsetMs : {1000.3, 1000.7, 1000.95}) {
            usb.offsetMs = offsetMs;
            QTest::addRow("the unit's clock %+.0f ppm, offset %.2f ms", ppm, offsetMs) << usb << 0.99 << 0.005 << 0.97 << 4;
        }
    }
    Model late = usb;
    late.lateTickShare = 0.02;
    QTest::newRow("2 % of the alarms late") << late << 0.96 << 0.005 << 0.93 << 4;
    Model lossy = usb;
    lossy.lostShare = 0.001;
    QTest::newRow("one answer in 1,000 lost") << lossy << 0.98 << 0.005 << 0.90 << 4;
    lossy.lostShare = 0.01;
    QTest::newRow("one answer in 100 lost") << lossy << 0.97 << 0.005 << 0.85 << 4;
    // A host and a unit as busy as a test machine's: a request held back on
    // its way still lands in its millisecond, unless held back a good part
    // of one (as one in 30 or so are on the way to the simulated unit).
    Model slowWay = usb;
    slowWay.lostShare = 0.001;
    slowWay.slowWayShare = 0.1;
    slowWay.slowWayMs = 0.5;
    QTest::newRow("one answer in 1,000 lost, a tenth of the requests up to 0.5 ms slower on their way")
        << slowWay << 0.99 << 0.002 << 0.97 << 4;
    slowWay.slowWayShare = 0.06;
    slowWay.slowWayMs = 1.2;
    QTest::newRow("one answer in 1,000 lost, 6 % of the requests up to 1.2 ms slower on their way")
        << slowWay << 0.97 << 0.025 << 0.93 << 4;
    // A unit that now and then takes the requests that waited for it in one
    // millisecond: late answers with one stamp, which are no loss.
    Model busy = usb;
    busy.unitStallShare = 0.01;
    QTest::newRow("the unit busy now and then") << busy << 0.97 << 0.02 << 0.93 << 4;
    Model stalled = usb;
    stalled.stallAtMs = 5000;
    stalled.stallMs = 2000;
    // The unit keeps the requests that reach it while it stalls: those in
    // flight, and one every ProbeNs.
    QTest::newRow("the unit stalls for 2 s") << stalled << 0.85 << 0.005 << 0.90 << 25;
    Model reset = usb;
    reset.resetAtMs = 5000.4;
    QTest::newRow("the unit's clock restarts") << reset << 0.98 << 0.005 << 0.95 << 4;
}

// A link that hands answers over in 1 ms frames: round trips of 0.3 to
// 1.3 ms, where an answer often comes back after the next request went.
// Each answer must still be paired with its own request, so that the model
// learns the unit's clock and the rate, and nothing locks.
void TestPollPacer::throughUsbFrames()
{
    QFETCH(Model, model);
    QFETCH(double, minShare);
    QFETCH(double, maxRepeatShare);
    QFETCH(double, minSecondShare);
    QFETCH(int, maxInFlight);
    const Outcome outcome = run(1, model, 20.0, quint32(4242 + model.driftPpm + model.offsetMs * 100));
    const double stallFromMs = model.stallAtMs < 0 ? -1 : model.offsetMs + model.stallAtMs;
    const Coverage coverage = measure(outcome.timestamps, 1, stallFromMs, stallFromMs + model.stallMs);
    QVERIFY2(coverage.share >= minShare, qPrintable(coverage.text()));
    QVERIFY2(coverage.repeatShare <= maxRepeatShare, qPrintable(coverage.text()));
    QVERIFY2(coverage.lowestSecond >= minSecondShare, qPrintable(coverage.text()));
    QVERIFY2(outcome.maxInFlight <= maxInFlight, qPrintable(QString::number(outcome.maxInFlight)));
    if (model.driftPpm != 0) {
        const double errorPpm = (outcome.rate - 1 - model.driftPpm * 1e-6) * 1e6;
        QVERIFY2(std::abs(errorPpm) <= 30, qPrintable(QStringLiteral("rate off by %1 ppm").arg(errorPpm)));
    }
}

// A unit that never answers gets one request at a time, given up after
// ProbeNs.
void TestPollPacer::silentUnit()
{
    PollPacer pacer;
    pacer.start(1, 0);
    int sent = 0;
    for (int ms = 1; ms <= 10000; ++ms)
        sent += pacer.tick(ns(ms));
    QCOMPARE(sent, int(10000 * Ms / PollPacer::ProbeNs));
    QCOMPARE(pacer.unanswered(), 1);
}

QTEST_APPLESS_MAIN(TestPollPacer)
#include "tst_pollpacer.moc"
