// The logger-data distributor: the hand-off of samples to its presenters,
// and its polling thread, whose requests reach the simulated unit over a
// pseudo-terminal.

#include "commandssender.h"
#include "comport.h"
#include "idatapresenter.h"
#include "loggerdatadistributor.h"
#include "portcatalog.h"
#include "simulatedunit.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Writes its name and each sample's sequence number into a shared record.
class RecordingPresenter : public IDataPresenter {
public:
    // The record is held by reference, so presenters sharing one list interleave their entries in
    // the order the distributor calls them, such as "B1", "A1".
    RecordingPresenter(const QString &name, QStringList &record) : name(name), record(record) {}

    void update(unsigned int seqNo, unsigned int, const std::vector<int> &) override
    {
        record.append(QStringLiteral("%1%2").arg(name).arg(seqNo));
    }

private:
    const QString name;
    QStringList &record;
};

// Removes a presenter, possibly itself, when it takes a sample.
class RemovingPresenter : public IDataPresenter {
public:
    // A null removed pointer makes the presenter remove itself; the distributor is held by
    // reference and must outlive the presenter.
    RemovingPresenter(LoggerDataDistributor &distributor, IDataPresenter *removed)
        : distributor(distributor), removed(removed ? removed : this) {}

    void update(unsigned int, unsigned int, const std::vector<int> &) override
    {
        ++samples;
        // Runs inside the distributor's own delivery of a sample, so the distributor must cope
        // with its sink list changing midway.
        distributor.removeSink(removed);
    }

    int samples = 0;

private:
    LoggerDataDistributor &distributor;
    IDataPresenter *removed;
};

class CountingPresenter : public IDataPresenter {
public:
    void update(unsigned int, unsigned int, const std::vector<int> &data) override { values += int(data.size()); }

    // Counts values, not samples: each three-value sample adds 3. It is read only after the
    // changer thread has joined.
    std::atomic<int> values{0};
};

// A distributor whose sender talks to the simulated unit; the distributor goes first.
struct Rig {
    // Members are built in declaration order and destroyed in reverse, so the distributor,
    // declared last, goes before the sender and port it polls through; the unique_ptr also lets a
    // test destroy it earlier.
    PortCatalog catalog{PortCatalog::WithoutSystemPorts};
    SimulatedUnit unit;
    ComPort port{catalog};
    CommandsSender sender{port};
    std::unique_ptr<LoggerDataDistributor> distributor = std::make_unique<LoggerDataDistributor>(sender);

    // The unit is plugged into this private catalog, and the port is opened on its entry, before
    // any test starts polling.
    Rig()
    {
        unit.plugInto(catalog);
        port.open(unit.portEntry());
    }

    // Counts only logger get-data commands among everything the unit has received.
    int dataRequests() const
    {
        int count = 0;
        for (const Command &command : unit.receivedCommands())
            count += command.req_case() == Command::kLoggerGetData;
        return count;
    }
};

} // namespace

class TestLoggerDataDistributor : public QObject
{
    Q_OBJECT

private slots:
    void fanOut_data();
    void fanOut();
    void removedWhileTakingSample_data();
    void removedWhileTakingSample();
    void sinksChangeOnAnotherThread();

    void pollsAtOnceThenEveryPeriod_data();
    void pollsAtOnceThenEveryPeriod();
    void noRequestsWithoutStart();
    void noRequestAfterDestruction();
};

// Each step is "+X" (add presenter X), "-X" (remove it) or "sN" (sample N).
void TestLoggerDataDistributor::fanOut_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("no presenters: dropped") << QStringList{"s1"} << QStringList{};
    QTest::newRow("order of adding") << QStringList{"+B", "+A", "s1", "s2"}
                                     << QStringList{"B1", "A1", "B2", "A2"};
    // The sink list keeps duplicates, so a presenter added twice receives each sample twice.
    QTest::newRow("added twice: twice") << QStringList{"+A", "+A", "s1"} << QStringList{"A1", "A1"};
    // Removal drops every entry of the presenter, not just one.
    QTest::newRow("one removal takes both entries")
        << QStringList{"+A", "+B", "+A", "-A", "s1"} << QStringList{"B1"};
    QTest::newRow("removing an unknown one changes nothing")
        << QStringList{"+A", "-B", "s1"} << QStringList{"A1"};
    QTest::newRow("removed: nothing more") << QStringList{"+A", "+B", "s1", "-A", "s2"}
                                           << QStringList{"A1", "B1", "B2"};
}

void TestLoggerDataDistributor::fanOut()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, received);
    // An unopened port is enough here, since these steps never start polling and only sample
    // delivery is examined.
    ComPort port;
    CommandsSender sender(port);
    QStringList record;
    RecordingPresenter a(QStringLiteral("A"), record);
    RecordingPresenter b(QStringLiteral("B"), record);
    LoggerDataDistributor distributor(sender);
    for (const QString &step : steps) {
        // Any step not ending in 'A' selects B; sample steps ignore the choice.
        IDataPresenter *presenter = step.endsWith(QLatin1Char('A')) ? &a : &b;
        if (step.startsWith(QLatin1Char('+')))
            distributor.addSink(presenter);
        else if (step.startsWith(QLatin1Char('-')))
            distributor.removeSink(presenter);
        else
            distributor.loggerDataReceived(step.mid(1).toUInt(), 0, {1, 2});
    }
    QCOMPARE(record, received);
}

void TestLoggerDataDistributor::removedWhileTakingSample_data()
{
    QTest::addColumn<bool>("removesItself");
    QTest::newRow("a later presenter") << false;
    QTest::newRow("itself") << true;
}

// A presenter may close a viewer, its own included, while it takes a sample:
// the closed one gets no part of that sample.
void TestLoggerDataDistributor::removedWhileTakingSample()
{
    QFETCH(bool, removesItself);
    ComPort port;
    CommandsSender sender(port);
    LoggerDataDistributor distributor(sender);
    QStringList record;
    RecordingPresenter later(QStringLiteral("L"), record);
    RemovingPresenter remover(distributor, removesItself ? nullptr : &later);
    distributor.addSink(&remover);
    distributor.addSink(&later);

    // With removesItself, sample 1 reaches the remover, which drops itself, and then reaches later
    // (L1); sample 2 reaches only later (L2). Otherwise the remover drops later before later's
    // turn, so later gets nothing, and the second removal of an absent sink changes nothing.
    distributor.loggerDataReceived(1, 0, {});
    distributor.loggerDataReceived(2, 0, {});
    QCOMPARE(remover.samples, removesItself ? 1 : 2);
    QCOMPARE(record, removesItself ? QStringList({"L1", "L2"}) : QStringList());
}

void TestLoggerDataDistributor::sinksChangeOnAnotherThread()
{
    ComPort port;
    CommandsSender sender(port);
    LoggerDataDistributor distributor(sender);
    CountingPresenter steady;
    CountingPresenter coming;
    distributor.addSink(&steady);
    std::atomic<bool> done{false};
    // Adds and removes coming as fast as it can while the main thread delivers samples, so the
    // sink list changes in the middle of deliveries.
    std::thread changer([&] {
        while (!done) {
            distributor.addSink(&coming);
            distributor.removeSink(&coming);
        }
    });
    constexpr int Samples = 2000;
    for (int i = 0; i < Samples; ++i)
        distributor.loggerDataReceived(unsigned(i), 0, {1, 2, 3});
    done = true;
    changer.join();
    // Steady must get all 2000 samples, 3 values each, so 6000 in total. Coming may get any number
    // of samples, but only whole ones, so its count stays a multiple of 3.
    QCOMPARE(steady.values.load(), 3 * Samples);
    QVERIFY(coming.values % 3 == 0);
}

void TestLoggerDataDistributor::pollsAtOnceThenEveryPeriod_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("one start") << QStringList{"started"};
    QTest::newRow("a second start starts no second thread") << QStringList{"started", "started"};
    QTest::newRow("the logger's stop does not stop polling") << QStringList{"started", "stopped"};
}

// Requests are counted at the unit, so they are never more than the requests
// sent: one at once, then at most one a period.
void TestLoggerDataDistributor::pollsAtOnceThenEveryPeriod()
{
    QFETCH(QStringList, answers);
    Rig rig;
    QElapsedTimer clock;
    clock.start();
    for (const QString &answer : answers) {
        if (answer == QLatin1String("started"))
            rig.distributor->loggerStarted();
        else
            rig.distributor->loggerStopped();
    }
    QTRY_VERIFY(rig.dataRequests() >= 4);
    // Bounds the rate as one request at once plus one per whole period: after 3.5 periods at most
    // 3 + 1 = 4 requests may have arrived.
    QVERIFY2(rig.dataRequests() <= clock.elapsed() / LoggerDataDistributor::PollIntervalMs + 1,
             qPrintable(QStringLiteral("%1 requests in %2 ms").arg(rig.dataRequests()).arg(clock.elapsed())));
    // The unit received nothing but data requests, so neither start nor stop sent any other
    // command.
    QCOMPARE(rig.unit.receivedCommands().size(), rig.dataRequests());
}

void TestLoggerDataDistributor::noRequestsWithoutStart()
{
    Rig rig;
    // Without loggerStarted, neither a sample nor a stop may start polling.
    rig.distributor->loggerDataReceived(1, 2, {3});
    rig.distributor->loggerStopped();
    QTest::qWait(3 * LoggerDataDistributor::PollIntervalMs);
    QCOMPARE(rig.unit.receivedCommands().size(), 0);
}

void TestLoggerDataDistributor::noRequestAfterDestruction()
{
    Rig rig;
    rig.distributor->loggerStarted();
    QTRY_VERIFY(rig.dataRequests() >= 2);
    // Destroying the distributor must stop its polling thread.
    rig.distributor.reset();
    // Requests sent before the end may still be on their way.
    QTest::qWait(LoggerDataDistributor::PollIntervalMs);
    const int sent = rig.dataRequests();
    // After one period of grace, the count must stay fixed for three more periods.
    QTest::qWait(3 * LoggerDataDistributor::PollIntervalMs);
    QCOMPARE(rig.dataRequests(), sent);
}

// Provides a core event loop, which QTRY_VERIFY and qWait turn while waiting, without a GUI.
QTEST_GUILESS_MAIN(TestLoggerDataDistributor)
#include "tst_loggerdatadistributor.moc"
