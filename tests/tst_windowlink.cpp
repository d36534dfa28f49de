// The workbench window against the simulated unit over a pseudo-terminal:
// finding and connecting the unit, logging sessions, the text log and the
// plot, and what disconnecting leaves running.

#include "datafolders.h"
#include "fakesysfs.h"
#include "filesizelimit.h"
#include "simloggersignals.h"
#include "simunitlabels.h"
#include "usbserialports.h"
#include "windowrig.h"
#include "windowtestmain.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtEndian>
#include <QTimer>

#include <google/protobuf/unknown_field_set.h>

#include <optional>
#include <set>
#include <thread>

Q_DECLARE_METATYPE(SerialPortEntry)

namespace {

// Long enough for a dozen polls at the rates the tests set.
constexpr int QuietPeriodMs = 300;

// Connecting reads the unit's configuration, which names the channels.
QString headerLine()
{
    return simUnitHeaderLine();
}

QString logFolder(const QString &unitFolder)
{
    return QDir::home().filePath(QStringLiteral("VEK/logs/") + unitFolder);
}

QStringList logFiles(const QString &unitFolder)
{
    return QDir(logFolder(unitFolder)).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

// The lines of a log; each must end with a line feed.
QStringList logLines(const QString &unitFolder, const QString &file)
{
    QFile log(QDir(logFolder(unitFolder)).filePath(file));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(log.readAll());
    if (!text.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("(unterminated) ") + text};
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

QString dataLine(quint32 seqNo, quint32 timestamp, const std::vector<int> &values)
{
    QString line = QStringLiteral("%1;%2;").arg(seqNo).arg(timestamp);
    for (int value : values)
        line += QString::number(value) + QLatin1Char(';');
    return line;
}

Response loggerData(quint32 seqNo, quint32 timestamp, const std::vector<int> &values)
{
    Response response;
    response.set_version(1);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->set_seqno(seqNo);
    data->set_timestamp(timestamp);
    for (int value : values)
        data->add_data(value);
    return response;
}

// A port only the catalog knows of, at a location in the home folder where
// nothing exists unless a test puts it there.
SerialPortEntry listedPort(const QString &serialNumber, std::optional<quint16> vendor, std::optional<quint16> product)
{
    SerialPortEntry entry;
    entry.portName = QStringLiteral("port-") + serialNumber;
    entry.systemLocation = QDir::home().filePath(entry.portName);
    entry.description = QStringLiteral("Listed port");
    entry.manufacturer = QStringLiteral("Vekworks");
    entry.serialNumber = serialNumber;
    entry.vendorIdentifier = vendor;
    entry.productIdentifier = product;
    return entry;
}

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

QStringList messagesShown(const QSignalSpy &messages)
{
    QStringList shown;
    for (const QList<QVariant> &message : messages)
        shown.append(message.first().toString());
    return shown;
}

struct Rig : WindowRig {
    using WindowRig::WindowRig;

    // The lasting account of the text log, beside the status messages.
    QLabel *logHealth() const { return child<QLabel>("logFileHealth"); }

    void setRefreshRate(int ms) const { child<QSpinBox>("refreshRate")->setValue(ms); }

    // Active timers that the window itself owns with this interval.
    int windowTimers(int intervalMs) const
    {
        int count = 0;
        for (const QTimer *timer : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            count += timer->isActive() && timer->interval() == intervalMs;
        return count;
    }
};

} // namespace

class TestWindowLink : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void unitListedAndConnected();
    void unitsListed_data();
    void unitsListed();
    void selectionSurvivesScans();
    void otherUnitsComeAndGo();
    void usbUnitsComeAndGo();
    void connectUsesSelectedUnit_data();
    void connectUsesSelectedUnit();
    void connectWithoutUnit();
    void unopenablePort_data();
    void unopenablePort();
    void startRequest_data();
    void startRequest();
    void startWithoutUnit_data();
    void startWithoutUnit();
    void failedSendIsReported();
    void clockRestarts();
    void logWriteFailsAndResumes();
    void sessionLogAndPlot();
    void passiveSession();
    void disconnectEndsLogging_data();
    void disconnectEndsLogging();
    void sessionEndKeepsEveryAnswer_data();
    void sessionEndKeepsEveryAnswer();
    void secondStartAnswer();
    void pollRecoversAfterLossAndSilence_data();
    void pollRecoversAfterLossAndSilence();
    void unaskedSamples();
    void damagedAnswerDropped_data();
    void damagedAnswerDropped();
    void newerUnitAnswersLogged();
    void logFileCannotBeOpened();
    void unitFolder_data();
    void unitFolder();
};

void TestWindowLink::init()
{
    forgetWorkbenchState();
}

void TestWindowLink::unitListedAndConnected()
{
    Rig rig;
    auto *units = rig.child<QComboBox>("gcuSerialNumber");
    QTRY_COMPARE(units->count(), 1);
    QCOMPARE(units->itemText(0), QStringLiteral("SIM0001"));
    QCOMPARE(units->itemData(0), QVariant(0));

    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Connected"));
    QTRY_COMPARE(rig.requests(Command::kReadConfiguration).size(), 2);
    const QList<Command> reads = rig.requests(Command::kReadConfiguration);
    QCOMPARE(reads[0].readconfiguration().segment(), 0u);
    QCOMPARE(reads[1].readconfiguration().segment(), 6u);
    QCOMPARE(rig.unit.receivedCommands().size(), 2);

    // The same button disconnects.
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Disconnected"));
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Connected"));
}

void TestWindowLink::unitsListed_data()
{
    const SerialPortEntry a = listedPort(QStringLiteral("A"), 0x04D8, 0xEEEF);
    const SerialPortEntry b = listedPort(QStringLiteral("B"), 0x04D8, 0xEEF0);
    QTest::addColumn<QList<SerialPortEntry>>("catalogPorts");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("other product, no identifiers")
        << QList<SerialPortEntry>{a, listedPort(QStringLiteral("C"), 0x04D8, 0xEEEE), b,
                                  listedPort(QStringLiteral("D"), std::nullopt, std::nullopt)}
        << QStringList{QStringLiteral("A"), QStringLiteral("B GCU")};
    // One scan over both products, not one per product.
    QTest::newRow("catalog order") << QList<SerialPortEntry>{b, a}
                                   << QStringList{QStringLiteral("B GCU"), QStringLiteral("A")};
    QTest::newRow("empty serial number")
        << QList<SerialPortEntry>{listedPort(QString(), 0x04D8, 0xEEEF), listedPort(QString(), 0x04D8, 0xEEF0)}
        << QStringList{QStringLiteral("(no serial number)"), QStringLiteral("(no serial number) GCU")};
    QTest::newRow("control characters in the serial number")
        << QList<SerialPortEntry>{listedPort(QStringLiteral("A\nB\tC\x7f"), 0x04D8, 0xEEEF),
                                  listedPort(QString::fromUtf8("\xe2\x80\xa8\xc3\x84\xf0\x9f\x94\xa7"), 0x04D8, 0xEEF0)}
        << QStringList{QStringLiteral("A\uFFFDB\uFFFDC\uFFFD"),
                       QString::fromUtf8("\xef\xbf\xbd\xc3\x84\xf0\x9f\x94\xa7 GCU")};
    QTest::newRow("one identifier missing, other vendor")
        << QList<SerialPortEntry>{listedPort(QStringLiteral("E"), 0x04D8, std::nullopt), a,
                                  listedPort(QStringLiteral("F"), std::nullopt, 0xEEEF),
                                  listedPort(QStringLiteral("G"), 0x04D9, 0xEEF0), b}
        << QStringList{QStringLiteral("A"), QStringLiteral("B GCU")};
}

void TestWindowLink::unitsListed()
{
    QFETCH(QList<SerialPortEntry>, catalogPorts);
    QFETCH(QStringList, texts);
    Rig rig(catalogPorts);
    auto *units = rig.child<QComboBox>("gcuSerialNumber");
    QTRY_VERIFY(units->count() > 0);
    QCOMPARE(itemTexts(units), texts);
    for (int i = 0; i < units->count(); ++i) {
        QCOMPARE(units->itemData(i).userType(), int(QMetaType::Int));
        QCOMPARE(units->itemData(i).toInt(), i);
    }
}

void TestWindowLink::selectionSurvivesScans()
{
    Rig rig({listedPort(QStringLiteral("A"), 0x04D8, 0xEEEF), listedPort(QStringLiteral("B"), 0x04D8, 0xEEF0)});
    auto *units = rig.child<QComboBox>("gcuSerialNumber");
    QTRY_COMPARE(units->count(), 2);
    units->setCurrentIndex(1);
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(units->currentIndex(), 1);
}

// Connected to the second unit, so that the list's current item, which a
// refill sets to the first, is not the connected one.
void TestWindowLink::otherUnitsComeAndGo()
{
    Rig rig;
    SimulatedUnit connected(QStringLiteral("SIM0002"));
    connected.plugInto(rig.catalog);
    auto *units = rig.child<QComboBox>("gcuSerialNumber");
    QVERIFY(rig.connectUnit(2, 1));
    QTRY_COMPARE(requests(connected, Command::kReadConfiguration).size(), 2);

    rig.catalog.addPort(listedPort(QStringLiteral("C"), 0x04D8, 0xEEF0));
    QTRY_COMPARE(units->count(), 3);
    QCOMPARE(itemTexts(units),
             QStringList({QStringLiteral("SIM0001"), QStringLiteral("SIM0002"), QStringLiteral("C GCU")}));
    // The list keeps showing the unit the link talks to, and cannot be
    // turned to another one while connected.
    QCOMPARE(units->currentText(), QStringLiteral("SIM0002"));
    QVERIFY(!units->isEnabled());
    QCOMPARE(rig.status(), QStringLiteral("Connected"));
    rig.startLogging(0, true);
    QTRY_COMPARE(requests(connected, Command::kLoggerStart).size(), 1);

    rig.unit.unplug();
    QTRY_COMPARE(itemTexts(units), QStringList({QStringLiteral("SIM0002"), QStringLiteral("C GCU")}));
    QCOMPARE(units->currentText(), QStringLiteral("SIM0002"));
    QVERIFY(rig.status() != QStringLiteral("Disconnected"));
    rig.startLogging(0, true);
    QTRY_COMPARE(requests(connected, Command::kLoggerStart).size(), 2);
    QCOMPARE(rig.unit.receivedCommands().size(), 0);

    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Disconnected"));
    QVERIFY(units->isEnabled());
}

// The machine's own ports, read from a sysfs tree whose unit's device node
// is the simulated unit's pseudo-terminal.
void TestWindowLink::usbUnitsComeAndGo()
{
    FakeSysfs sys;
    SimulatedUnit unit(QStringLiteral("USB0001"));
    QVERIFY(unit.start());
    sys.addVirtual(QStringLiteral("tty0"));
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("USB0001"));
    QVERIFY(QFile::link(unit.portPath(), sys.devRoot() + QStringLiteral("/ttyACM0")));
    PortCatalog catalog(UsbSerialPorts(sys.root(), sys.devRoot()));
    RivaZiraroApp window(nullptr, catalog);
    auto *units = window.findChild<QComboBox *>(QStringLiteral("gcuSerialNumber"));
    QTRY_COMPARE(itemTexts(units), QStringList{QStringLiteral("USB0001")});

    QSignalSpy messages(&window, &RivaZiraroApp::addLog);
    window.findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
    QCOMPARE(messagesShown(messages), QStringList{QStringLiteral("Connected")});
    QTRY_COMPARE(requests(unit, Command::kReadConfiguration).size(), 2);
    // Scans that find the same ports leave the list and the link alone.
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(messagesShown(messages), QStringList{QStringLiteral("Connected")});

    sys.addAcm(QStringLiteral("ttyACM1"), QStringLiteral("1-3"), FakeSysfs::unit("USB0002", "eef0"));
    QTRY_COMPARE(itemTexts(units), QStringList({QStringLiteral("USB0001"), QStringLiteral("USB0002 GCU")}));
    QCOMPARE(units->currentText(), QStringLiteral("USB0001"));

    sys.unplug(QStringLiteral("ttyACM0"), QStringLiteral("1-2"));
    QTRY_COMPARE(itemTexts(units), QStringList{QStringLiteral("USB0002 GCU")});
    QCOMPARE(messagesShown(messages), QStringList({QStringLiteral("Connected"), QStringLiteral("Disconnected")}));
    QVERIFY(units->isEnabled());
}

void TestWindowLink::connectUsesSelectedUnit_data()
{
    QTest::addColumn<int>("selected");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
}

void TestWindowLink::connectUsesSelectedUnit()
{
    QFETCH(int, selected);
    Rig rig;
    SimulatedUnit second(QStringLiteral("SIM0002"));
    second.plugInto(rig.catalog);
    QVERIFY(rig.connectUnit(2, selected));
    const SimulatedUnit &chosen = selected == 0 ? rig.unit : second;
    const SimulatedUnit &other = selected == 0 ? second : rig.unit;
    QTRY_COMPARE(requests(chosen, Command::kReadConfiguration).size(), 2);
    QTest::qWait(50);
    QCOMPARE(other.receivedCommands().size(), 0);
}

void TestWindowLink::connectWithoutUnit()
{
    Rig rig;
    auto *units = rig.child<QComboBox>("gcuSerialNumber");
    QTRY_COMPARE(units->count(), 1);
    rig.unit.unplug();
    QTRY_COMPARE(units->count(), 0);
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Failed to connect: no control unit is plugged in"));
}

void TestWindowLink::unopenablePort_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no such device") << false << "Failed to connect: No such file or directory";
    QTest::newRow("not a terminal") << true << "Failed to connect: Inappropriate ioctl for device";
}

// A listed unit that cannot be opened leaves the window disconnected, with
// nothing written anywhere, and the other unit still connects.
void TestWindowLink::unopenablePort()
{
    QFETCH(bool, fileExists);
    QFETCH(QString, failure);
    Rig rig;
    const SerialPortEntry port = listedPort(QStringLiteral("X"), 0x04D8, 0xEEEF);
    if (fileExists) {
        QFile file(port.systemLocation);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    rig.catalog.addPort(port);
    auto *units = rig.child<QComboBox>("gcuSerialNumber");
    QTRY_COMPARE(units->count(), 2);
    units->setCurrentIndex(1);
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), failure);
    // Connected, the same click would disconnect.
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), failure);
    QTest::qWait(50);
    QCOMPARE(QFileInfo::exists(port.systemLocation), fileExists);
    QCOMPARE(QFileInfo(port.systemLocation).size(), 0);
    QCOMPARE(rig.unit.receivedCommands().size(), 0);

    units->setCurrentIndex(0);
    rig.click("pushButton_2");
    QCOMPARE(rig.status(), QStringLiteral("Connected"));
    QTRY_COMPARE(rig.requests(Command::kReadConfiguration).size(), 2);
    QTest::qWait(50);
    QCOMPARE(rig.unit.receivedCommands().size(), 2);
}

void TestWindowLink::startRequest_data()
{
    QTest::addColumn<int>("channelIndex");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<int>("channels");
    for (bool passive : {false, true}) {
        const char *mode = passive ? "passive" : "active";
        QTest::addRow("32, %s", mode) << 0 << passive << 32;
        QTest::addRow("64, %s", mode) << 1 << passive << 64;
        QTest::addRow("96, %s", mode) << 2 << passive << 96;
        QTest::addRow("128, %s", mode) << 3 << passive << 128;
    }
    QTest::newRow("no selection") << -1 << false << 64;
}

void TestWindowLink::startRequest()
{
    QFETCH(int, channelIndex);
    QFETCH(bool, passive);
    QFETCH(int, channels);
    Rig rig;
    QVERIFY(rig.connectUnit());
    rig.startLogging(channelIndex, passive);
    QCOMPARE(rig.status(), QStringLiteral("Sent start request"));
    QTRY_COMPARE(rig.requests(Command::kLoggerStart).size(), 1);

    const RivaziraroStart start = rig.requests(Command::kLoggerStart).first().loggerstart();
    QCOMPARE(start.inputs_size(), channels);
    for (int i = 0; i < channels; ++i)
        QCOMPARE(start.inputs(i), unsigned(i));
    QCOMPARE(start.mode(), passive ? RivaziraroStart::passive : RivaziraroStart::active);
    QCOMPARE(start.frequency(), 0u);
}

void TestWindowLink::startWithoutUnit_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::newRow("never connected") << false;
    QTest::newRow("disconnected") << true;
}

// Start without a connection says so: nothing is sent, no log is made, and
// no "Sent start request" claims otherwise.
void TestWindowLink::startWithoutUnit()
{
    QFETCH(bool, connectFirst);
    Rig rig;
    if (connectFirst) {
        QVERIFY(rig.connectUnit());
        rig.click("pushButton_2");
        QCOMPARE(rig.status(), QStringLiteral("Disconnected"));
    } else {
        QTRY_COMPARE(rig.child<QComboBox>("gcuSerialNumber")->count(), 1);
    }
    QSignalSpy messages(rig.window->statusBar(), &QStatusBar::messageChanged);
    rig.startLogging(0, false);
    QCOMPARE(messagesShown(messages), QStringList{QStringLiteral("No unit connected: start request not sent")});
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(rig.requests(Command::kLoggerStart).size(), 0);
    QCOMPARE(logFiles(QStringLiteral("SIM0001")).size(), 0);
    QVERIFY(rig.logHealth()->isHidden());
}

// The unit is gone before the window has noticed: the start request cannot
// be written, and the status bar says that instead of "Sent start request".
void TestWindowLink::failedSendIsReported()
{
    Rig rig;
    QVERIFY(rig.connectUnit());
    QSignalSpy messages(rig.window->statusBar(), &QStatusBar::messageChanged);
    rig.unit.unplug();
    rig.startLogging(0, false);
    QVERIFY2(rig.status().startsWith(QStringLiteral("Failed to send to the unit: ")), qPrintable(rig.status()));
    QTRY_COMPARE(rig.status(), QStringLiteral("Disconnected"));
    QVERIFY(!messagesShown(messages).contains(QStringLiteral("Sent start request")));
    QCOMPARE(logFiles(QStringLiteral("SIM0001")).size(), 0);
}

// The unit's clock starts again from near zero in the middle of a session:
// the plot goes on from where it was, the log keeps the unit's own times.
void TestWindowLink::clockRestarts()
{
    Rig rig;
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, true);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();

    const struct {
        quint32 seqNo;
        quint32 timestamp;
        double seconds;
    } samples[] = {{0, 5000, 0.0}, {1, 6000, 1.0}, {0, 100, 1.0}, {1, 1100, 2.0}, {2, 3600, 4.5}};
    QStringList expected{headerLine()};
    for (const auto &sample : samples) {
        rig.unit.sendResponse(loggerData(sample.seqNo, sample.timestamp, {int(sample.seqNo)}));
        expected.append(dataLine(sample.seqNo, sample.timestamp, {int(sample.seqNo)}));
    }
    QTRY_COMPARE(logLines(QStringLiteral("SIM0001"), file), expected);
    QCPGraph *graph = rig.plot()->graph(0);
    QTRY_COMPARE(graph->dataCount(), int(std::size(samples)));
    auto point = graph->data()->constBegin();
    for (const auto &sample : samples) {
        QCOMPARE(point->key, sample.seconds);
        ++point;
    }
}

// The disk fills up during a session and has room again later: the lines
// in between are lost, the log holds only whole lines, and the label beside
// the status messages counts what is missing for the rest of the session.
void TestWindowLink::logWriteFailsAndResumes()
{
    Rig rig;
    rig.setRefreshRate(20);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), file).size() >= 3);
    QVERIFY(rig.logHealth()->isHidden());

    QLabel *health = rig.logHealth();
    {
        const QFileInfo log(QDir(logFolder(QStringLiteral("SIM0001"))).filePath(file));
        FileSizeLimit full(rlim_t(log.size() + 40));
        // Lines may fail several at a time: answers wait while the window's thread is busy.
        QTRY_VERIFY(!health->isHidden() && health->text().section(QLatin1Char(' '), -1).toInt() >= 5);
        QVERIFY2(health->text().contains(QRegularExpression(QStringLiteral(
                     "^Log file cannot be written: only \\d+ of \\d+ bytes written \\(the disk may be full or a "
                     "file size limit reached\\)\\. Lines not written: \\d+$"))),
                 qPrintable(health->text()));
        // Samples are counted on beside it.
        const QString counted = rig.loggerDataCounter();
        QTRY_VERIFY(rig.loggerDataCounter() != counted);
        QVERIFY(!health->isHidden());
    }
    QTRY_VERIFY(health->text().startsWith(QStringLiteral("Log file is written again. Lines not written: ")));
    const int lost = health->text().section(QLatin1Char(' '), -1).toInt();
    QVERIFY(lost >= 5);
    const int written = logLines(QStringLiteral("SIM0001"), file).size();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), file).size() >= written + 3);

    rig.click("stopLogging");
    QTRY_COMPARE(rig.requests(Command::kLoggerStop).size(), 1);
    QTest::qWait(QuietPeriodMs);
    QVERIFY(!health->isHidden());
    QCOMPARE(health->text(), QStringLiteral("Log file is written again. Lines not written: %1").arg(lost));

    // Every line whole; the sequence numbers missing are exactly those counted.
    const QStringList lines = logLines(QStringLiteral("SIM0001"), file);
    QCOMPARE(lines.first(), headerLine());
    quint32 next = 0;
    int missing = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(';'));
        QCOMPARE(fields.size(), 2 + 32 + 1);
        const quint32 seqNo = fields.first().toUInt();
        QVERIFY(seqNo >= next);
        missing += int(seqNo - next);
        next = seqNo + 1;
    }
    QCOMPARE(missing, lost);
}

// A whole active session: the unit's clock steps 250 ms per sample, so every
// line of the log and every point of the plot is known beforehand.
void TestWindowLink::sessionLogAndPlot()
{
    quint32 clock = 1000;
    Rig rig;
    rig.unit.setClock([&clock] {
        const quint32 now = clock;
        clock += 250;
        return now;
    });
    rig.setRefreshRate(20);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), file).size() >= 5);

    rig.click("stopLogging");
    QTRY_COMPARE(rig.requests(Command::kLoggerStop).size(), 1);
    // Requests already on their way are answered and logged, however far
    // behind a slow build's window is; then it is quiet.
    QTest::qWait(200);
    const int asked = rig.requests(Command::kLoggerGetData).size();
    QTRY_COMPARE(logLines(QStringLiteral("SIM0001"), file).size(), 1 + asked);
    rig.unit.clearReceived();
    const QStringList lines = logLines(QStringLiteral("SIM0001"), file);
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(rig.requests(Command::kLoggerGetData).size(), 0);
    QCOMPARE(logLines(QStringLiteral("SIM0001"), file), lines);

    QCOMPARE(lines.first(), headerLine());
    const int samples = lines.size() - 1;
    QCustomPlot *plot = rig.plot();
    for (int k = 0; k < samples; ++k) {
        const quint32 timestamp = 1000 + 250 * quint32(k);
        std::vector<int> values;
        for (quint32 channel = 0; channel < 32; ++channel)
            values.push_back(simulatedSample(channel, timestamp));
        QCOMPARE(lines[k + 1], dataLine(quint32(k), timestamp, values));
        for (int channel = 0; channel < 32; ++channel) {
            const QCPGraphData &point = *(plot->graph(channel)->data()->constBegin() + k);
            QCOMPARE(point.key, 0.25 * k);
            QCOMPARE(point.value, double(values[size_t(channel)]));
        }
    }
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        QCOMPARE(plot->graph(channel)->dataCount(), channel < 32 ? samples : 0);
    QCOMPARE(rig.loggerDataCounter(), QStringLiteral("Received logger data %1").arg(1000 + 250 * (samples - 1)));
}

void TestWindowLink::passiveSession()
{
    Rig rig;
    rig.setRefreshRate(20);
    QVERIFY(rig.connectUnit());
    rig.startLogging(1, true);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    // The fault counter is polled, the samples are not.
    QTRY_VERIFY(rig.requests(Command::kFaultGetFaultCount).size() >= 1);
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(rig.requests(Command::kLoggerGetData).size(), 0);
    QCOMPARE(logLines(QStringLiteral("SIM0001"), logFiles(QStringLiteral("SIM0001")).first()),
             QStringList{headerLine()});
}

void TestWindowLink::disconnectEndsLogging_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::newRow("button") << false;
    QTest::newRow("unplugged") << true;
}

// A disconnect closes the log and ends the sample poll: a reconnect without
// a new start must not bring samples that would be plotted while the log is
// closed, and samples the unit sends unasked reach the plot only. The fault
// count poll goes on.
void TestWindowLink::disconnectEndsLogging()
{
    QFETCH(bool, unplug);
    Rig rig;
    rig.setRefreshRate(20);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), file).size() >= 3);

    if (unplug) {
        rig.unit.unplug();
        QTRY_COMPARE(rig.status(), QStringLiteral("Disconnected"));
        rig.unit.plugInto(rig.catalog);
    } else {
        rig.click("pushButton_2");
        QCOMPARE(rig.status(), QStringLiteral("Disconnected"));
        // The unit has taken in the requests that went before the disconnect.
        QTRY_VERIFY(!rig.unit.hostAttached());
    }
    const QStringList lines = logLines(QStringLiteral("SIM0001"), file);
    // Every logged sample reaches the plot, at the pace of the screen.
    const int points = lines.size() - 1;
    QTRY_COMPARE(rig.plot()->graph(0)->dataCount(), points);

    QVERIFY(rig.connectUnit());
    rig.unit.clearReceived();
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(rig.requests(Command::kLoggerGetData).size(), 0);
    QVERIFY(rig.requests(Command::kFaultGetFaultCount).size() >= 1);
    QCOMPARE(logLines(QStringLiteral("SIM0001"), file), lines);
    QCOMPARE(rig.plot()->graph(0)->dataCount(), points);

    rig.unit.sendResponse(loggerData(900, 5000, {1, 2, 3}));
    QTRY_COMPARE(rig.plot()->graph(0)->dataCount(), points + 1);
    QCOMPARE(logLines(QStringLiteral("SIM0001"), file), lines);
    QCOMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
}

enum class SessionEnd { Unplugged, WindowClosed, Disconnected };
Q_DECLARE_METATYPE(SessionEnd)

void TestWindowLink::sessionEndKeepsEveryAnswer_data()
{
    QTest::addColumn<SessionEnd>("end");
    // How long the window's thread is busy before the end, and when in that
    // time the unit is unplugged.
    QTest::addColumn<int>("busyMs");
    QTest::newRow("unplugged while the window is 4 s behind") << SessionEnd::Unplugged << 4000;
    QTest::newRow("window closed while it is 1 s behind") << SessionEnd::WindowClosed << 1000;
    QTest::newRow("window closed while it keeps up") << SessionEnd::WindowClosed << 0;
    QTest::newRow("disconnected while the window is 1 s behind") << SessionEnd::Disconnected << 1000;
}

// However a session ends, every sample the unit was asked for and answered
// is in the log, once and in order: those the link had received and the
// window had not yet taken, and those the unit was still answering.
void TestWindowLink::sessionEndKeepsEveryAnswer()
{
    QFETCH(SessionEnd, end);
    QFETCH(int, busyMs);
    Rig rig;
    rig.setRefreshRate(1);
    QVERIFY(rig.connectUnit());
    rig.startLogging(3, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), file).size() >= 100);

    std::thread unplugger;
    if (end == SessionEnd::Unplugged)
        unplugger = std::thread([&rig, busyMs] {
            QThread::msleep(quint64(busyMs / 2));
            rig.unit.unplug();
        });
    QThread::msleep(quint64(busyMs));
    switch (end) {
    case SessionEnd::Unplugged:
        unplugger.join();
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Disconnected"), 20000);
        break;
    case SessionEnd::WindowClosed:
        rig.window.reset();
        break;
    case SessionEnd::Disconnected:
        rig.click("pushButton_2");
        break;
    }
    const int answered = rig.requests(Command::kLoggerGetData).size();
    const QStringList lines = logLines(QStringLiteral("SIM0001"), file);
    // Unplugged, the unit may lose the answer it was writing.
    const int cut = end == SessionEnd::Unplugged ? 1 : 0;
    QVERIFY2(lines.size() - 1 <= answered && lines.size() - 1 >= answered - cut,
             qPrintable(QStringLiteral("%1 lines, %2 answered").arg(lines.size() - 1).arg(answered)));
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(QString::number(i - 1) + QLatin1Char(';')), qPrintable(lines[i]));
}

// A second start answer starts afresh: a new log beside the first, the poll
// replaced at the rate set now, not added to, one fault timer, and Stop
// still ends all polling.
void TestWindowLink::secondStartAnswer()
{
    constexpr int RefreshMs = 30;
    constexpr int SecondRefreshMs = 2000;
    constexpr int FaultPollMs = 200;
    Rig rig;
    rig.setRefreshRate(RefreshMs);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString first = logFiles(QStringLiteral("SIM0001")).first();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), first).size() >= 2);

    rig.setRefreshRate(SecondRefreshMs);
    rig.startLogging(0, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 2);
    // The new poll asks every two seconds, the old one would ask every
    // 30 ms. The new poll began before the log is seen here, by seconds on
    // a busy machine: one of its requests may fall in this wait. Requests
    // sent before may still be on their way.
    QTest::qWait(100);
    rig.unit.clearReceived();
    QTest::qWait(QuietPeriodMs);
    QVERIFY(rig.requests(Command::kLoggerGetData).size() <= 1);
    QCOMPARE(rig.windowTimers(FaultPollMs), 1);
    const QStringList firstLines = logLines(QStringLiteral("SIM0001"), first);
    QVERIFY(firstLines.size() >= 2);
    QCOMPARE(firstLines.first(), headerLine());

    // Named after the first, also within the same second.
    QCOMPARE(logFiles(QStringLiteral("SIM0001")).first(), first);
    const QString second = logFiles(QStringLiteral("SIM0001")).last();
    QTRY_VERIFY(logLines(QStringLiteral("SIM0001"), second).size() >= 2);
    // The first log was closed by the second start.
    QCOMPARE(logLines(QStringLiteral("SIM0001"), first), firstLines);

    rig.click("stopLogging");
    QTRY_COMPARE(rig.requests(Command::kLoggerStop).size(), 1);
    QTest::qWait(50);
    rig.unit.clearReceived();
    QTest::qWait(QuietPeriodMs);
    QCOMPARE(rig.requests(Command::kLoggerGetData).size(), 0);
    QCOMPARE(rig.windowTimers(FaultPollMs), 1);
}

enum class Quiet { Silent, Stalled };
Q_DECLARE_METATYPE(Quiet)

void TestWindowLink::pollRecoversAfterLossAndSilence_data()
{
    QTest::addColumn<Quiet>("quiet");
    QTest::addColumn<int>("quietMs");
    // Requests go unanswered, as to a unit that lost them.
    QTest::newRow("answer lost, then silent 1.5 s") << Quiet::Silent << 1500;
    // Requests wait, and are answered all at once afterwards.
    QTest::newRow("answer lost, then stalled 2 s") << Quiet::Stalled << 2000;
}

// Logging at 1 ms through a USB link, as with a real unit: an answer is
// lost, later the unit is quiet for more than a second, then answers as
// before. The poll must pair each answer with its own request all along,
// and so take up its pace again: in the whole seconds of the unit's clock
// after the quiet, the log holds nearly every millisecond, each once, as
// it did before.
void TestWindowLink::pollRecoversAfterLossAndSilence()
{
#ifdef GCU_PACE_UNMEASURED
    QSKIP("a sanitized build cannot keep the 1 ms pace this measures");
#endif
    QFETCH(Quiet, quiet);
    QFETCH(int, quietMs);
    constexpr quint32 SecondsAfter = 2;
    Rig rig;
    // A clock the test reads as well; the unit reads it on its own thread.
    QElapsedTimer unitClock;
    unitClock.start();
    rig.unit.setClock([&unitClock] { return quint32(unitClock.elapsed()); });
    rig.unit.setUsbTiming(true);
    rig.setRefreshRate(1);
    QVERIFY(rig.connectUnit());
    rig.startLogging(3, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    QTRY_VERIFY_WITH_TIMEOUT(logLines(QStringLiteral("SIM0001"), file).size() > 1, 20000);
    // A whole second of the session before, as this build and machine
    // manage it, to judge the seconds after by.
    const quint32 firstStamp = logLines(QStringLiteral("SIM0001"), file).at(1).section(QLatin1Char(';'), 1, 1).toUInt();
    const quint32 beforeFrom = (firstStamp / 1000 + 1) * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(unitClock.elapsed() > beforeFrom + 1000, 5000);

    rig.unit.damageAnswer(Response::kLoggerData, 1, [](const QByteArray &) { return QByteArray(); });
    QTest::qWait(200);
    if (quiet == Quiet::Silent) {
        rig.unit.setSilent(true);
        QTest::qWait(quietMs);
        rig.unit.setSilent(false);
    } else {
        rig.unit.stall(quietMs);
        QTest::qWait(quietMs);
    }
    const quint32 from = (quint32(unitClock.elapsed()) / 1000 + 1) * 1000;
    const quint32 to = from + SecondsAfter * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(unitClock.elapsed() > to, int(to - from) + 2000);
    // Every answer received is in the log once disconnected, however far
    // behind a slow build's window is.
    rig.click("pushButton_2");

    const QStringList lines = logLines(QStringLiteral("SIM0001"), file).mid(1);
    const auto measure = [&lines](quint32 fromMs, quint32 toMs) {
        std::set<quint32> logged;
        int taken = 0;
        int repeats = 0;
        quint32 previous = 0;
        for (const QString &line : lines) {
            const quint32 stamp = line.section(QLatin1Char(';'), 1, 1).toUInt();
            if (stamp >= fromMs && stamp < toMs) {
                logged.insert(stamp);
                ++taken;
                repeats += stamp == previous;
            }
            previous = stamp;
        }
        return std::pair{double(logged.size()) / (toMs - fromMs), taken ? double(repeats) / taken : 0.0};
    };
    const auto [shareBefore, repeatsBefore] = measure(beforeFrom, beforeFrom + 1000);
    const auto [share, repeats] = measure(from, to);
    // A locked poll logs a few milliseconds a second; a machine busy with
    // other tests costs a tenth or two.
    QVERIFY2(share >= std::min(0.7, shareBefore - 0.2) && repeats <= repeatsBefore + 0.03,
             qPrintable(QStringLiteral("%1 of the unit's milliseconds logged in the %2 s after the quiet, %3 "
                                       "repeat a timestamp; in a second before, %4 and %5")
                            .arg(share, 0, 'f', 3)
                            .arg(SecondsAfter)
                            .arg(repeats, 0, 'f', 3)
                            .arg(shareBefore, 0, 'f', 3)
                            .arg(repeatsBefore, 0, 'f', 3)));
}

// Samples the unit sends unasked, with more values than there are channel
// graphs and timestamps past the int range and across the clock's wrap.
void TestWindowLink::unaskedSamples()
{
    Rig rig;
    QVERIFY(rig.connectUnit());
    rig.startLogging(3, true);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    QCustomPlot *plot = rig.plot();
    // Another graph after the channel graphs, as CAN traces add them.
    QCPGraph *extra = plot->addGraph();

    const struct {
        quint32 seqNo;
        quint32 timestamp;
        double seconds;
    } samples[] = {{7, 4294967000u, 0.0}, {8, 200, 0.496}, {9, 3000000000u, 3000000.296}};
    std::vector<int> values;
    for (int i = 0; i < 130; ++i)
        values.push_back(i % 2 ? -i : i);
    QStringList expected{headerLine()};
    for (const auto &sample : samples) {
        rig.unit.sendResponse(loggerData(sample.seqNo, sample.timestamp, values));
        expected.append(dataLine(sample.seqNo, sample.timestamp, values));
    }
    QTRY_COMPARE(logLines(QStringLiteral("SIM0001"), file), expected);

    QTRY_COMPARE(plot->graph(LoggerChannels::Count - 1)->dataCount(), 3);
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        QCOMPARE(plot->graph(channel)->dataCount(), 3);
        auto point = plot->graph(channel)->data()->constBegin();
        for (const auto &sample : samples) {
            QCOMPARE(point->key, sample.seconds);
            QCOMPARE(point->value, double(values[size_t(channel)]));
            ++point;
        }
    }
    QCOMPARE(extra->dataCount(), 0);
    QTRY_COMPARE(rig.loggerDataCounter(), QStringLiteral("Received logger data 3000000000"));
}

enum class Damage { OversizeConfig, JunkBeforeFirst, DataAnswer, DataAnswerCutThenSilence };
Q_DECLARE_METATYPE(Damage)

void TestWindowLink::damagedAnswerDropped_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");

    QTest::newRow("configuration answer announcing 16 MiB, then as many zeros")
        << Damage::OversizeConfig << QByteArray() << 0;
    QTest::newRow("junk with a length within the bound before the first answer")
        << Damage::JunkBeforeFirst << QByteArray::fromHex("60 27 09 00 12 34") << 0;
    QTest::newRow("junk before the first answer")
        << Damage::JunkBeforeFirst << QByteArray::fromHex("9a f3 81 7f 05") << 0;
    QTest::newRow("data answer with its first byte lost") << Damage::DataAnswer << QByteArray() << -1;
    QTest::newRow("data answer whose length reads 0x7FFFFFF0")
        << Damage::DataAnswer << QByteArray() << 0x7FFFFFF0;
    QTest::newRow("data answer whose length reads 900,000") << Damage::DataAnswer << QByteArray() << 900000;
    QTest::newRow("seven stray bytes before a data answer")
        << Damage::DataAnswer << QByteArray::fromHex("07 00 00 00 99 99 99") << 0;
    QTest::newRow("data answer cut short, then 1.3 s of silence")
        << Damage::DataAnswerCutThenSilence << QByteArray() << 0;
}

// While logging goes on, a damaged answer costs only itself and the answers
// it overlaps: the loss is said once, and the unit's later answers are
// logged, although it never stops answering for the link to find its way.
void TestWindowLink::damagedAnswerDropped()
{
    QFETCH(Damage, damage);
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    const QString message = QStringLiteral("Dropped a damaged answer from the unit");
    Rig rig;
    if (damage == Damage::OversizeConfig)
        rig.unit.setOversizeConfigAnswer(16 * 1024 * 1024);
    if (damage == Damage::JunkBeforeFirst)
        rig.unit.sendBeforeNextAnswer(bytes);
    // The 50th data answer, about a second into the run.
    if (damage == Damage::DataAnswer) {
        rig.unit.damageAnswer(Response::kLoggerData, 50, [bytes, length](QByteArray frame) {
            if (length < 0)
                return frame.mid(1);
            if (length > 0)
                qToLittleEndian<quint32>(quint32(length), frame.data());
            return bytes + frame;
        });
    }
    if (damage == Damage::DataAnswerCutThenSilence) {
        SimulatedUnit &unit = rig.unit;
        unit.damageAnswer(Response::kLoggerData, 50, [&unit](const QByteArray &frame) {
            unit.setSilent(true);
            QTimer::singleShot(1300, &unit, [&unit] { unit.setSilent(false); });
            return frame.left(frame.size() / 2);
        });
    }
    QSignalSpy messages(rig.window->statusBar(), &QStatusBar::messageChanged);
    rig.setRefreshRate(20);
    QElapsedTimer lossLasts;
    lossLasts.start();
    QVERIFY(rig.connectUnit());
    QTRY_COMPARE(rig.requests(Command::kReadConfiguration).size(), 2);

    rig.startLogging(0, false);
    // The start answer waits behind the 16 MiB, which a slow build takes seconds to read.
    QTRY_COMPARE_WITH_TIMEOUT(logFiles(QStringLiteral("SIM0001")).size(), 1, 15000);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();
    const bool whileLogging = damage == Damage::DataAnswer || damage == Damage::DataAnswerCutThenSilence;
    // Nominally 50 lines a second; well past the damage when logging.
    const int lines = whileLogging ? 150 : 3;
    QTRY_VERIFY_WITH_TIMEOUT(logLines(QStringLiteral("SIM0001"), file).size() >= lines, 15000);
    const int said = messagesShown(messages).count(message);
    // A loss that lasts, as 16 MiB of zeros do on a slow build, is said
    // again once a second.
    const int mayBeSaid = damage == Damage::OversizeConfig ? 1 + int(lossLasts.elapsed() / 1000) : 1;
    QVERIFY2(said >= 1 && said <= mayBeSaid, qPrintable(QStringLiteral("said %1 times").arg(said)));
}

// A unit updated in the field sends a field the logger answer lacks, and an
// answer of a kind this version does not know: the samples are logged, the
// new kind is passed over, and nothing is said.
void TestWindowLink::newerUnitAnswersLogged()
{
    Rig rig;
    QSignalSpy messages(rig.window->statusBar(), &QStatusBar::messageChanged);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, true);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    const QString file = logFiles(QStringLiteral("SIM0001")).first();

    QList<QByteArray> payloads;
    QStringList expected{headerLine()};
    for (quint32 seqNo = 0; seqNo < 3; ++seqNo) {
        Response newer = loggerData(seqNo, 1000 * seqNo, {int(seqNo)});
        RivaziraroDataResp *data = newer.mutable_loggerdata();
        data->GetReflection()->MutableUnknownFields(data)->AddVarint(9, seqNo);
        Response newKind;
        newKind.set_version(1);
        newKind.GetReflection()->MutableUnknownFields(&newKind)->AddLengthDelimited(190, "\x08\x01");
        payloads << QByteArray::fromStdString(newer.SerializeAsString())
                 << QByteArray::fromStdString(newKind.SerializeAsString());
        expected.append(dataLine(seqNo, 1000 * seqNo, {int(seqNo)}));
    }
    rig.unit.sendFrames(payloads);
    QTRY_COMPARE(logLines(QStringLiteral("SIM0001"), file), expected);
    QVERIFY(!messagesShown(messages).contains(QStringLiteral("Dropped a damaged answer from the unit")));
}

void TestWindowLink::logFileCannotBeOpened()
{
    Rig rig;
    QVERIFY(QDir::home().mkpath(QStringLiteral("VEK/logs")));
    QFile obstacle(logFolder(QStringLiteral("SIM0001")));
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();

    QSignalSpy messages(rig.window->statusBar(), &QStatusBar::messageChanged);
    rig.setRefreshRate(20);
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, false);
    QTRY_VERIFY(rig.plot()->graph(0)->dataCount() >= 2);
    const QStringList shown = messagesShown(messages);
    const int received = shown.indexOf(QStringLiteral("Received logger started"));
    QVERIFY(received >= 0);
    QCOMPARE(shown.value(received + 1),
             QStringLiteral("Failed to open log file in %1").arg(logFolder(QStringLiteral("SIM0001"))));

    // The message stays beside the sample counter; the label stays and counts them.
    QCOMPARE(rig.status(), QStringLiteral("Failed to open log file in %1").arg(logFolder(QStringLiteral("SIM0001"))));
    QTRY_VERIFY(rig.loggerDataCounter().startsWith(QStringLiteral("Received logger data")));
    QLabel *health = rig.logHealth();
    QVERIFY(!health->isHidden());
    QVERIFY2(health->text().startsWith(QStringLiteral("Log file could not be opened: ")), qPrintable(health->text()));
    const int points = rig.plot()->graph(0)->dataCount();
    QTRY_VERIFY(rig.plot()->graph(0)->dataCount() >= points + 2);
    const int lost = health->text().section(QLatin1Char(' '), -1).toInt();
    // The header line, and every sample but perhaps the newest.
    QVERIFY2(lost >= points + 1, qPrintable(health->text()));

    // The next session's log opens: its account starts afresh.
    QVERIFY(QFile::remove(logFolder(QStringLiteral("SIM0001"))));
    rig.startLogging(0, false);
    QTRY_COMPARE(logFiles(QStringLiteral("SIM0001")).size(), 1);
    QTRY_VERIFY(health->isHidden());
}

void TestWindowLink::unitFolder_data()
{
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "SIM0001" << "SIM0001";
    QTest::newRow("climbing out") << "../../escape" << "escape";
    QTest::newRow("dot dot") << ".." << DataFolders::FallbackUnitFolder;
    QTest::newRow("slash") << "A/B" << "AB";
}

// The unit names its folder; whatever it says, the folder is made inside
// VEK/logs, with its parents if they went missing.
void TestWindowLink::unitFolder()
{
    QFETCH(QString, serialNumber);
    QFETCH(QString, folder);
    Rig rig(serialNumber);
    QVERIFY(QDir(QDir::home().filePath(QStringLiteral("VEK/logs"))).removeRecursively());
    QVERIFY(rig.connectUnit());
    rig.startLogging(0, true);
    QTRY_COMPARE(logFiles(folder).size(), 1);
    QCOMPARE(logLines(folder, logFiles(folder).first()), QStringList{headerLine()});
    QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("escape"))));
    const QDir::Filters everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    QCOMPARE(QDir(QDir::home().filePath(QStringLiteral("VEK"))).entryList(everything),
             QStringList({QStringLiteral("backup"), QStringLiteral("logs")}));
    QCOMPARE(QDir(QDir::home().filePath(QStringLiteral("VEK/logs"))).entryList(everything), QStringList{folder});
}

WINDOW_TEST_MAIN(TestWindowLink)
#include "tst_windowlink.moc"
