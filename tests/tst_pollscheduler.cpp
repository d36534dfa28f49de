// The pace of data requests: one per elapsed period, made up when ticks come
// late, never more than a few unanswered.

#include "pollscheduler.h"

#include <QRandomGenerator>
#include <QTest>

class TestPollScheduler : public QObject
{
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void invariants_data();
    void invariants();
};

void TestPollScheduler::script_data()
{
    // Steps: "tN=K" a tick at N ms sends K requests; "aK" K answers arrive
    // at the last tick's time; "cN=K" at N ms ticks and answers until
    // nothing is due, K requests in all; "sN" starts anew at N ms.
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<QString>("steps");
    QTest::newRow("ticks on time send one each") << 1 << "t1=1 a1 t2=1 a1 t3=1";
    QTest::newRow("a tick before the period is up sends nothing") << 10 << "t5=0 t10=1 a1 t19=0 t20=1";
    QTest::newRow("a second tick in a period sends nothing") << 10 << "t10=1 a1 t15=0 t19=0 t20=1";
    QTest::newRow("a late tick makes up the periods it missed") << 1 << "t5=5 a5 t6=1";
    QTest::newRow("catch-up stops at the outstanding bound") << 1 << "t20=8 t21=0 a3 t21=3 a8 t22=8";
    QTest::newRow("unasked answers open no more room") << 1 << "a5 t20=8";
    QTest::newRow("silent unit: unanswered requests given up after the timeout")
        << 1 << "t8=8 t100=0 t257=0 t258=8 t300=0";
    QTest::newRow("silent unit at a slow rate still gets one per period") << 100 << "t100=1 t200=1 t300=1 t400=1";
    QTest::newRow("periods missed past the catch-up window are let go") << 1 << "c1000=250 t1001=1";
    QTest::newRow("catch-up after a short stall makes up every period") << 1 << "t1=1 a1 c100=99";
    QTest::newRow("a new start counts from its own time") << 1 << "t3=3 s50 t50=0 t52=2";
}

void TestPollScheduler::script()
{
    QFETCH(int, periodMs);
    QFETCH(QString, steps);
    PollScheduler poll;
    poll.start(periodMs, 0);
    qint64 now = 0;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.mid(1).split(QLatin1Char('='));
        const qint64 number = parts[0].toLongLong();
        const int expected = parts.value(1).toInt();
        switch (step[0].toLatin1()) {
        case 't':
            now = number;
            QVERIFY2(poll.requestsDue(now) == expected, qPrintable(step));
            break;
        case 'a':
            for (qint64 i = 0; i < number; ++i)
                poll.answerReceived(now);
            break;
        case 'c': {
            now = number;
            int sent = 0;
            for (int due = poll.requestsDue(now); due > 0; due = poll.requestsDue(now)) {
                sent += due;
                for (int i = 0; i < due; ++i)
                    poll.answerReceived(now);
            }
            QVERIFY2(sent == expected, qPrintable(step + QStringLiteral(": %1").arg(sent)));
            break;
        }
        case 's':
            now = number;
            poll.start(periodMs, now);
            break;
        default:
            QFAIL(qPrintable(step));
        }
    }
}

void TestPollScheduler::invariants_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("answerPercent");
    for (int period : {1, 2, 5, 20}) {
        QTest::addRow("%d ms, unit answers all", period) << period << 100;
        QTest::addRow("%d ms, unit answers some", period) << period << 40;
        QTest::addRow("%d ms, unit silent", period) << period << 0;
    }
}

// Ticks come late by random amounts and the unit answers some of what is
// unanswered: never more requests than periods, never more than the bound
// unanswered; a unit that answers everything gets a request for every
// period once the poll has caught up.
void TestPollScheduler::invariants()
{
    QFETCH(int, periodMs);
    QFETCH(int, answerPercent);
    QRandomGenerator random(quint32(periodMs * 1000 + answerPercent));
    PollScheduler poll;
    poll.start(periodMs, 0);
    qint64 now = 0;
    qint64 sent = 0;
    for (int tick = 0; tick < 20000; ++tick) {
        now += random.bounded(4 * periodMs);
        const int due = poll.requestsDue(now);
        sent += due;
        QVERIFY(due <= PollScheduler::MaxOutstanding);
        QVERIFY(poll.outstanding() <= PollScheduler::MaxOutstanding);
        QVERIFY(sent <= now / periodMs);
        for (int i = poll.outstanding(); i > 0; --i) {
            if (int(random.bounded(100)) < answerPercent)
                poll.answerReceived(now);
        }
    }
    if (answerPercent < 100)
        return;
    for (int due = poll.requestsDue(now); due > 0; due = poll.requestsDue(now)) {
        sent += due;
        for (int i = 0; i < due; ++i)
            poll.answerReceived(now);
    }
    QCOMPARE(sent, now / periodMs);
}

QTEST_APPLESS_MAIN(TestPollScheduler)
#include "tst_pollscheduler.moc"
