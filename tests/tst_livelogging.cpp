// The window logging at high rates against the simulated unit: the plot
// thinned to its memory budget while the log keeps every sample, and the
// sample text in the status bar following the screen.

#include "windowrig.h"
#include "windowtestmain.h"

#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

namespace {

constexpr int AllChannelsIndex = 3;
constexpr int Channels = 128;

struct Rig : WindowRig {
    // Connected, and logging all channels in passive mode: the test hands
    // the samples to the window itself.
    bool startPassive() const
    {
        if (!connectUnit())
            return false;
        startLogging(AllChannelsIndex, true);
        return QTest::qWaitFor([this] { return status() == QStringLiteral("Received logger started"); });
    }

    QStringList thinningNotes() const
    {
        QStringList notes;
        for (const QString &notice : notices()) {
            if (notice.startsWith(QStringLiteral("Plot memory budget")))
                notes.append(notice);
        }
        return notes;
    }
};

int sampleValue(int k, int channel)
{
    return (k * 37 + channel * 101) % 2048 - 1024 + (k / 100 % 2) * channel;
}

// Samples 0 .. count - 1, one each millisecond from timestamp 5000 on, with
// the event loop turning now and then as between answers.
void feed(RivaZiraroApp &window, int count)
{
    for (int k = 0; k < count; ++k) {
        std::vector<int> values;
        for (int channel = 0; channel < Channels; ++channel)
            values.push_back(sampleValue(k, channel));
        window.loggerDataReceived(quint32(k), quint32(5000 + k), std::move(values));
        if (k % 64 == 63)
            QCoreApplication::processEvents();
    }
}

QByteArray onlyLog()
{
    const QDir folder(QDir::home().filePath(QStringLiteral("VEK/logs/SIM0001")));
    const QStringList logs = folder.entryList({QStringLiteral("*.log")}, QDir::Files);
    QFile log(folder.filePath(logs.value(0)));
    if (logs.size() != 1 || !log.open(QIODevice::ReadOnly))
        return {};
    return log.readAll();
}

struct LogLine {
    quint32 seqNo;
    quint32 timestamp;
};

// The data lines of the only log.
QList<LogLine> logLines()
{
    QList<LogLine> lines;
    for (const QByteArray &line : onlyLog().split('\n')) {
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() > 2 && fields[0] != "#" && fields[0] != "$")
            lines.append({fields[0].toUInt(), fields[1].toUInt()});
    }
    return lines;
}

} // namespace

class TestLiveLogging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void logSameWithAndWithoutThinning();
    void statusFollowsTheScreen();
    void messagesStayWhileLogging();
    void blockedWindowLosesNoSample();
    void fallingBehindIsSaid();
    void closedWhileLogging();

private:
    void session(int budgetMb, int samples, QByteArray &log);
};

void TestLiveLogging::init()
{
    forgetWorkbenchState();
}

// A session of samples under the budget (0: the default), its log kept.
void TestLiveLogging::session(int budgetMb, int samples, QByteArray &log)
{
    forgetWorkbenchState();
    if (budgetMb > 0)
        QSettings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"))
            .setValue(QStringLiteral("ui/plotMemoryBudgetMB"), budgetMb);
    Rig rig;
    QVERIFY(rig.startPassive());
    feed(*rig.window, samples);
    QCPGraph *last = rig.plot()->graph(Channels - 1);
    const double lastKey = (samples - 1) / 1000.0;
    QTRY_VERIFY(last->dataCount() > 0 && (last->data()->constEnd() - 1)->key == lastKey);

    // 1 MB holds 65536 points: 512 a graph, of which the newest 256 are whole.
    const int share = budgetMb == 1 ? 512 : samples;
    for (int channel = 0; channel < Channels; ++channel) {
        const QCPGraphDataContainer &data = *rig.plot()->graph(channel)->data();
        QVERIFY(data.size() <= share);
        for (int k = 1; k <= share / 2; ++k) {
            const QCPGraphData &point = *(data.constEnd() - k);
            QCOMPARE(point.key, (samples - k) / 1000.0);
            QCOMPARE(point.value, double(sampleValue(samples - k, channel)));
        }
    }
    QCOMPARE(rig.thinningNotes().size(), budgetMb == 1 ? 1 : 0);
    log = onlyLog();
}

// Thinning touches the plot only: the text log holds every sample, byte for byte.
void TestLiveLogging::logSameWithAndWithoutThinning()
{
    constexpr int Samples = 3000;
    QByteArray thinned;
    session(1, Samples, thinned);
    if (QTest::currentTestFailed())
        return;
    QByteArray whole;
    session(0, Samples, whole);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(thinned.count('\n'), Samples + 1);
    QVERIFY(thinned == whole);
}

// The sample counter shows the newest sample when the screen is next drawn,
// and never covers a message that came after it.
void TestLiveLogging::statusFollowsTheScreen()
{
    Rig rig;
    QVERIFY(rig.startPassive());
    feed(*rig.window, 300);
    QTRY_COMPARE(rig.loggerDataCounter(), QStringLiteral("Received logger data %1").arg(5000 + 299));

    feed(*rig.window, 10);
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Disconnected"));
    QTest::qWait(300);
    QCOMPARE(rig.status(), QStringLiteral("Disconnected"));
    QCOMPARE(rig.loggerDataCounter(), QStringLiteral("Received logger data %1").arg(5000 + 9));
}

// The unit's answers stay readable while samples and CAN frames pour in:
// only the counters beside the message move.
void TestLiveLogging::messagesStayWhileLogging()
{
    Rig rig;
    rig.child<QSpinBox>("refreshRate")->setValue(1);
    QVERIFY(rig.connectUnit());
    rig.startLogging(AllChannelsIndex, false);
    rig.click("candump");
    QTRY_VERIFY(!rig.loggerDataCounter().isEmpty() && !rig.canFrameCounter().isEmpty());

    rig.click("pidReadButton");
    // The answer comes in its turn behind the samples, which a slow build's
    // window takes seconds to catch up with.
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Received PID parameters"), 20000);
    QSet<QString> samples;
    QSet<QString> frames;
    for (int ms = 0; ms < 1000; ms += 20) {
        QTest::qWait(20);
        samples.insert(rig.loggerDataCounter());
        frames.insert(rig.canFrameCounter());
    }
    QCOMPARE(rig.status(), QStringLiteral("Received PID parameters"));
    QVERIFY(samples.size() > 1);
    // The unit cycles through a few frame identifiers.
    QVERIFY(frames.size() > 1);
}

// While the window's thread is blocked, the link keeps asking and the unit
// keeps answering: afterwards the log holds each of those answers once and
// in order, with no gap where the window was blocked. The period is long
// enough that a unit on a busy machine never takes two requests in one
// millisecond.
void TestLiveLogging::blockedWindowLosesNoSample()
{
    constexpr quint32 PeriodMs = 20;
    constexpr quint32 BlockedMs = 300;
    Rig rig;
    rig.child<QSpinBox>("refreshRate")->setValue(PeriodMs);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    QTRY_VERIFY(logLines().size() >= 5);

    quint32 blockedAt = 0;
    QTimer::singleShot(0, rig.window.get(), [&blockedAt] {
        blockedAt = logLines().constLast().timestamp;
        QThread::msleep(BlockedMs);
    });
    QTRY_VERIFY(blockedAt > 0 && logLines().constLast().timestamp > blockedAt + 2 * BlockedMs);
    rig.click("stopLogging");

    const QList<LogLine> lines = logLines();
    quint32 duringBlock = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QString where = QStringLiteral("line %1: %2 after %3").arg(i).arg(lines[i].timestamp).arg(lines[i - 1].timestamp);
        QVERIFY2(lines[i].seqNo == lines[i - 1].seqNo + 1, qPrintable(where));
        QVERIFY2(lines[i].timestamp > lines[i - 1].timestamp, qPrintable(where));
        // A few periods at most.
        QVERIFY2(lines[i].timestamp - lines[i - 1].timestamp <= 3 * PeriodMs, qPrintable(where));
        duringBlock += lines[i].timestamp > blockedAt && lines[i].timestamp <= blockedAt + BlockedMs;
    }
    QVERIFY2(duringBlock >= BlockedMs / PeriodMs / 2, qPrintable(QString::number(duringBlock)));
}

// A window that falls far behind its unit: the poll holds back and the
// unit's unasked answers are dropped past the cap, which a label says and
// counts until the next start; the log keeps what was taken, in order.
void TestLiveLogging::fallingBehindIsSaid()
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    RivaZiraroApp window(nullptr, catalog, {4096, 6144});
    const auto notices = [&window] {
        QStringList texts;
        for (const QLabel *label : window.statusBar()->findChildren<QLabel *>()) {
            if (!label->isHidden() && !label->objectName().endsWith(QLatin1String("Counter")))
                texts.append(label->text());
        }
        return texts;
    };
    const auto click = [&window](const char *button) {
        window.findChild<QPushButton *>(QLatin1String(button))->click();
    };
    window.findChild<QSpinBox *>(QStringLiteral("refreshRate"))->setValue(1);
    QTRY_COMPARE(window.findChild<QComboBox *>(QStringLiteral("gcuSerialNumber"))->count(), 1);
    click("pushButton_2");
    click("startLogging");
    click("candump");
    QTRY_VERIFY(logLines().size() >= 20);
    QTRY_VERIFY(!window.findChild<QLabel *>(QStringLiteral("canFrameCounter"))->text().isEmpty());

    QTimer::singleShot(0, &window, [] { QThread::msleep(1000); });
    const QRegularExpression said(QStringLiteral(
        "^The window fell behind the unit: [1-9]\\d* samples not taken, [1-9]\\d* answers dropped$"));
    QTRY_VERIFY2(notices().filter(said).size() == 1, qPrintable(notices().join(QLatin1Char('|'))));
    click("stopLogging");
    const QList<LogLine> lines = logLines();
    for (int i = 1; i < lines.size(); ++i) {
        QCOMPARE(lines[i].seqNo, lines[i - 1].seqNo + 1);
        QVERIFY(lines[i].timestamp >= lines[i - 1].timestamp);
    }

    // Said until the next start.
    QTest::qWait(500);
    QCOMPARE(notices().filter(said).size(), 1);
    click("startLogging");
    QTRY_VERIFY(notices().filter(said).isEmpty());
}

// The window goes while the link polls and answers wait for it: the
// link's thread stops first, and the port closes. Run under valgrind as
// well, where what the thread would touch after it shows.
void TestLiveLogging::closedWhileLogging()
{
    // The plot's storage is reserved ahead; a small budget keeps memcheck quick.
    QSettings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"))
        .setValue(QStringLiteral("ui/plotMemoryBudgetMB"), 16);
    Rig rig;
    rig.child<QSpinBox>("refreshRate")->setValue(5);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    rig.click("candump");
    QTRY_VERIFY_WITH_TIMEOUT(logLines().size() >= 10, 30000);
    // Answers come in while the window's thread is busy, and wait for it.
    QTimer::singleShot(0, rig.window.get(), [] { QThread::msleep(50); });
    QTest::qWait(10);
    rig.window.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.unit.hostAttached(), 30000);
}

WINDOW_TEST_MAIN(TestLiveLogging)
#include "tst_livelogging.moc"
