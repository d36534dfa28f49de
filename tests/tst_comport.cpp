// The serial link over a real pseudo-terminal, with the simulated unit at
// the far end: frame reassembly, sending, unplugging, finding the unit,
// and writes from a second thread.

#include "commandssender.h"
#include "comport.h"
#include "framereader.h"
#include "portcatalog.h"
#include "simulatedunit.h"

#include "commands.pb.h"

#include <QtEndian>
#include <QtTest>

#include <algorithm>

#include <thread>

Q_DECLARE_METATYPE(SerialPortEntry)

namespace {

QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(length, bytes.data());
    return bytes;
}

std::string command(const QByteArray &data)
{
    Command command;
    command.set_version(1);
    command.mutable_command()->set_data(data.toStdString());
    return command.SerializeAsString();
}

QList<QByteArray> commandData(const QList<Command> &commands)
{
    QList<QByteArray> data;
    for (const Command &command : commands)
        data << QByteArray::fromStdString(command.command().data());
    return data;
}

SerialPortEntry port(const QString &location, const QString &serialNumber,
                     std::optional<quint16> vendor, std::optional<quint16> product)
{
    SerialPortEntry entry;
    entry.portName = location.mid(5);
    entry.systemLocation = location;
    entry.serialNumber = serialNumber;
    entry.vendorIdentifier = vendor;
    entry.productIdentifier = product;
    return entry;
}

// Answers as the unit sends them, in a realistic shape.
const QByteArray loggerData = QByteArray::fromHex("0801 B20609 0801 12020104 18E807");
const QByteArray pidAnswer = QByteArray::fromHex("0801 D20702 0803");
const QByteArray fatalAnswer = QByteArray::fromHex("0801 1206 0A04 626F6F6D");

QByteArray fatalWith(const std::string &details)
{
    Response response;
    response.set_version(1);
    response.mutable_fatalerror()->set_details(details);
    return QByteArray::fromStdString(response.SerializeAsString());
}

int dataRequests(const SimulatedUnit &unit)
{
    int count = 0;
    for (const Command &command : unit.receivedCommands())
        count += command.req_case() == Command::kLoggerGetData;
    return count;
}

// A link to a simulated unit that notes the answers, which of them are
// suspect, and the losses it tells.
struct Link {
    PortCatalog catalog{PortCatalog::WithoutSystemPorts};
    SimulatedUnit unit;
    ComPort comPort;
    QList<QByteArray> received;
    QList<bool> suspect;
    int losses = 0;

    explicit Link(AnswerQueue::Bounds bounds = AnswerQueue::Bounds()) : comPort(catalog, bounds)
    {
        unit.plugInto(catalog);
        QObject::connect(&comPort, &ComPort::commandRead, &comPort, [this](std::string data) {
            received << QByteArray::fromStdString(data);
            suspect << comPort.answerSuspect();
        });
        QObject::connect(&comPort, &ComPort::answerDropped, &comPort, [this] { ++losses; });
    }
};

// Fails a test that makes Qt complain, from whatever thread.
class WarningRecorder {
public:
    WarningRecorder() { previous = qInstallMessageHandler(&WarningRecorder::record); }
    ~WarningRecorder() { qInstallMessageHandler(previous); }

    QStringList warnings() const
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&mutex);
            recorded << message;
        }
        previous(type, context, message);
    }

    static inline QtMessageHandler previous = nullptr;
    static inline QMutex mutex;
    static inline QStringList recorded;
};

} // namespace

class TestComPort : public QObject {
    Q_OBJECT

private slots:
    void reassembly_data();
    void reassembly();
    void answerEnds_data();
    void answerEnds();
    void busyThreadKeepsTheFrame();
    void silenceSeenASecondAfterTheLastByte();
    void reopenStartsAtAFrame();
    void receiverClosesOrReopens_data();
    void receiverClosesOrReopens();
    void nothingSentWhileClosed();
    void unplugClosesTheLink();
    void failedWriteIsReported();
    void portBySerialNumber_data();
    void portBySerialNumber();
    void reconnectWaitsForTheUnit_data();
    void reconnectWaitsForTheUnit();
    void twoThreadsSendWholeFrames();
    void pollEnds_data();
    void pollEnds();
    void answersInOrderWhileThisThreadIsBusy();
    void fallingBehindIsBoundedAndCounted();
    void slowReceiverLeavesOtherEventsTheirTurn();
    void slowUnitAskedAtItsPace();
    void secondStartAwaitsAnswersInFlight();
    void closeHandsOnTheSamplesInFlight_data();
    void closeHandsOnTheSamplesInFlight();
};

void TestComPort::reassembly_data()
{
    QTest::addColumn<int>("chunkSize");
    // Each write reaches the port only after the one before has been taken
    // in; an empty one stands for waiting until a loss is told.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<int>("losses");

    const QByteArray three = frame(loggerData) + frame(pidAnswer) + frame(fatalAnswer);
    // An answer with zero bytes inside, and the longest answer accepted.
    const QByteArray zeros = fatalWith(std::string(5, '\0'));
    QByteArray largest = fatalWith(std::string(FrameReader::MaxFrameLength, 'Z'));
    largest = fatalWith(std::string(2 * FrameReader::MaxFrameLength - size_t(largest.size()), 'Z'));
    // An answer inside, and the rest up to one byte over the bound.
    QByteArray overBound = frame(loggerData);
    overBound += QByteArray(int(FrameReader::MaxFrameLength) + 1 - overBound.size(), 'x');

    QTest::newRow("byte by byte") << 1 << QList<QByteArray>{three}
                                  << QList<QByteArray>{loggerData, pidAnswer, fatalAnswer} << 0;
    QTest::newRow("length split")
        << 0 << QList<QByteArray>{frame(loggerData).left(2), frame(loggerData).mid(2)}
        << QList<QByteArray>{loggerData} << 0;
    QTest::newRow("length now, body later")
        << 0 << QList<QByteArray>{frame(pidAnswer).left(4), frame(pidAnswer).mid(4)}
        << QList<QByteArray>{pidAnswer} << 0;
    QTest::newRow("frame ends inside the next length")
        << 0 << QList<QByteArray>{three.left(frame(loggerData).size() + 3), three.mid(frame(loggerData).size() + 3)}
        << QList<QByteArray>{loggerData, pidAnswer, fatalAnswer} << 0;
    QTest::newRow("three frames in one write") << 0 << QList<QByteArray>{three}
                                               << QList<QByteArray>{loggerData, pidAnswer, fatalAnswer} << 0;
    QTest::newRow("empty frames are no answers")
        << 0 << QList<QByteArray>{frame({}) + frame(pidAnswer) + frame({})} << QList<QByteArray>{pidAnswer} << 2;
    QTest::newRow("zero bytes inside an answer") << 0 << QList<QByteArray>{frame(zeros)}
                                                 << QList<QByteArray>{zeros} << 0;
    QTest::newRow("absurd length, then answers")
        << 0 << QList<QByteArray>{lengthOnly(0xFFFFFFF0u) + "junk", frame(loggerData) + frame(pidAnswer)}
        << QList<QByteArray>{loggerData, pidAnswer} << 1;
    QTest::newRow("length one over the bound: the answers behind it are read")
        << 0 << QList<QByteArray>{lengthOnly(FrameReader::MaxFrameLength + 1) + overBound.left(600000),
                                  overBound.mid(600000) + frame(pidAnswer)}
        << QList<QByteArray>{loggerData, pidAnswer} << 2;
    QTest::newRow("frame cut short dropped after a second of silence, then answers")
        << 0 << QList<QByteArray>{frame(loggerData).left(9), {}, frame(pidAnswer)}
        << QList<QByteArray>{pidAnswer} << 1;
    QTest::newRow("largest answer, in two writes")
        << 0 << QList<QByteArray>{frame(largest).left(600000), frame(largest).mid(600000) + frame(pidAnswer)}
        << QList<QByteArray>{largest, pidAnswer} << 0;
}

void TestComPort::reassembly()
{
    QFETCH(int, chunkSize);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(int, losses);

    Link link;
    link.unit.setChunkSize(chunkSize);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());

    for (const QByteArray &bytes : writes) {
        if (bytes.isEmpty()) {
            const int before = link.losses;
            QTRY_VERIFY(link.losses > before);
            continue;
        }
        link.unit.writeRaw(bytes);
        QTest::qWait(100);
    }
    QTRY_COMPARE(link.received.size(), payloads.size());
    QCOMPARE(link.received, payloads);
    QCOMPARE(link.losses, losses);
}

void TestComPort::answerEnds_data()
{
    // Each write follows the one before at once, as the next USB packet does.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<QList<bool>>("suspect");
    QTest::addColumn<int>("losses");

    // A byte added inside an answer ends its frame early: the rest is left
    // behind it, too short for the next frame's length, and the unit falls
    // silent.
    QTest::newRow("one stray byte after an answer before a silence")
        << QList<QByteArray>{frame(pidAnswer) + QByteArray::fromHex("03")} << QList<QByteArray>{pidAnswer}
        << QList<bool>{true} << 1;
    QTest::newRow("two stray bytes after an answer before a silence")
        << QList<QByteArray>{frame(pidAnswer) + QByteArray::fromHex("0803")} << QList<QByteArray>{pidAnswer}
        << QList<bool>{true} << 1;
    QTest::newRow("three stray bytes that could begin a length, before a silence")
        << QList<QByteArray>{frame(pidAnswer) + QByteArray::fromHex("0a0000")} << QList<QByteArray>{pidAnswer}
        << QList<bool>{true} << 1;
    // The next frame's length cut by the end of a USB packet begins a frame;
    // the stray byte after that frame begins none.
    QTest::newRow("the next length in two packets, then a stray byte before a silence")
        << QList<QByteArray>{frame(pidAnswer) + frame(fatalAnswer).left(2), frame(fatalAnswer).mid(2) + "\x03"}
        << QList<QByteArray>{pidAnswer, fatalAnswer} << QList<bool>{false, true} << 1;
    // The frame is no answer, but its length is whole where the answer ends.
    QTest::newRow("an empty frame after an answer confirms its end")
        << QList<QByteArray>{frame(pidAnswer) + frame({}) + frame(fatalAnswer)}
        << QList<QByteArray>{pidAnswer, fatalAnswer} << QList<bool>{false, false} << 1;
}

// An answer goes on marked suspect when the bytes after it, by the time it
// is handed on, contradict its end; bytes that begin a frame do not.
void TestComPort::answerEnds()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QList<bool>, suspect);
    QFETCH(int, losses);

    Link link;
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    QTRY_VERIFY(link.unit.hostAttached());
    QTest::qWait(100);

    for (const QByteArray &bytes : writes)
        link.unit.writeRaw(bytes);
    QTRY_COMPARE(link.received.size(), payloads.size());
    QCOMPARE(link.received, payloads);
    QCOMPARE(link.suspect, suspect);
    // What is left is dropped once the unit has been silent for a second.
    QTRY_COMPARE(link.losses, losses);
}

// The window's thread was busy while the rest of an answer arrived: the
// system still holds it when the port's tick comes, which is no silence.
void TestComPort::busyThreadKeepsTheFrame()
{
    Link link;
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    QTRY_VERIFY(link.unit.hostAttached());

    link.unit.writeRaw(frame(loggerData).left(6));
    QTest::qWait(100);
    link.unit.writeRaw(frame(loggerData).mid(6));
    QThread::msleep(2500);
    // The tick runs before the port's notification.
    link.comPort.dataAvaliable();
    QCOMPARE(link.losses, 0);
    QTRY_COMPARE(link.received, QList<QByteArray>{loggerData});
    QCOMPARE(link.losses, 0);
}

// The port's tick is set back by each byte of a frame begun, so that the
// silence is seen a second after the last byte, before an answer that comes
// later is read; the periodic tick alone may come up to a second later.
void TestComPort::silenceSeenASecondAfterTheLastByte()
{
    Link link;
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    QTRY_VERIFY(link.unit.hostAttached());
    QTest::qWait(100);

    link.unit.writeRaw(frame(loggerData).left(9));
    QTest::qWait(1300);
    QCOMPARE(link.losses, 1);
    link.unit.writeRaw(frame(pidAnswer));
    QTRY_COMPARE(link.received, QList<QByteArray>{pidAnswer});
    QCOMPARE(link.losses, 1);
}

void TestComPort::reopenStartsAtAFrame()
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    ComPort comPort(catalog);
    QList<QByteArray> received;
    connect(&comPort, &ComPort::commandRead, this,
            [&](std::string data) { received << QByteArray::fromStdString(data); });
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());

    // The length is taken in, the body never completes. Opening again,
    // without a close, replaces the port.
    unit.writeRaw(frame(loggerData).left(6));
    QTest::qWait(100);
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());
    QTest::qWait(100);

    unit.writeRaw(frame(pidAnswer));
    QTRY_COMPARE(received, QList<QByteArray>{pidAnswer});
}

void TestComPort::receiverClosesOrReopens_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("closed by the receiver") << false;
    QTest::newRow("another unit opened by the receiver") << true;
}

// The receiver of a frame may end the link or move it to another unit while
// the port's read handler is still running. Closed, the frames after it in
// the same read are delivered before close returns, once; reopened, they
// belong to the old link and are not delivered. Run under valgrind as well:
// freeing the port there shows only in Qt's own code.
void TestComPort::receiverClosesOrReopens()
{
    QFETCH(bool, reopen);
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit first(QStringLiteral("SIM0001"));
    SimulatedUnit second(QStringLiteral("SIM0002"));
    first.plugInto(catalog);
    second.plugInto(catalog);
    ComPort comPort(catalog);
    QList<QByteArray> received;
    connect(&comPort, &ComPort::commandRead, this, [&](std::string data) {
        received << QByteArray::fromStdString(data);
        if (reopen)
            QVERIFY(comPort.open(second.portEntry()));
        else
            comPort.close();
    });
    QVERIFY2(comPort.open(first.portEntry()), comPort.error().c_str());
    QTRY_VERIFY(first.hostAttached());

    first.sendFrames({loggerData, pidAnswer});
    QTRY_COMPARE(received, reopen ? QList<QByteArray>{loggerData} : (QList<QByteArray>{loggerData, pidAnswer}));
    QCOMPARE(comPort.isOpen(), reopen);
    if (reopen) {
        QTRY_VERIFY(second.hostAttached());
        second.sendFrame(fatalAnswer);
        QTRY_COMPARE(received, (QList<QByteArray>{loggerData, fatalAnswer}));
    }
    QTest::qWait(100);
    QCOMPARE(received.size(), 2);
}

void TestComPort::nothingSentWhileClosed()
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    unit.setSilent(true);
    ComPort comPort(catalog);

    comPort.commandSend(command("before open"));
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());
    comPort.commandSend(command("open"));
    QTRY_COMPARE(commandData(unit.receivedCommands()), QList<QByteArray>{"open"});

    comPort.close();
    comPort.commandSend(command("after close"));
    SerialPortEntry missing = unit.portEntry();
    missing.systemLocation = QStringLiteral("/dev/no-such-gcu");
    QVERIFY(!comPort.open(missing));
    QVERIFY(!comPort.isOpen());
    comPort.commandSend(command("after a failed open"));
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());
    comPort.commandSend(command("reopened"));
    QTRY_COMPARE(commandData(unit.receivedCommands()), (QList<QByteArray>{"open", "reopened"}));
}

void TestComPort::unplugClosesTheLink()
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit(QStringLiteral("SIM0042"));
    unit.plugInto(catalog);
    ComPort comPort(catalog);
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());

    unit.unplug();
    QTRY_VERIFY(!comPort.isOpen());
    // What was opened is still known after the close.
    QCOMPARE(comPort.getVid(), quint16(0x04D8));
    QCOMPARE(comPort.getPid(), quint16(0xEEEF));
    QCOMPARE(comPort.getSerialNumber(), std::string("SIM0042"));
    comPort.commandSend(command("into the void"));
}

// The unit goes before the link has noticed: the next frame cannot be
// written, and that is said once per frame. Once the link has closed, frames
// are dropped without a word as before.
void TestComPort::failedWriteIsReported()
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    ComPort comPort(catalog);
    QSignalSpy failures(&comPort, &ComPort::sendFailed);
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());
    comPort.commandSend(command("delivered"));
    QTRY_COMPARE(commandData(unit.receivedCommands()), QList<QByteArray>{"delivered"});
    QCOMPARE(failures.size(), 0);

    unit.unplug();
    comPort.commandSend(command("lost"));
    QCOMPARE(failures.size(), 1);
    QVERIFY(!failures.first().first().toString().isEmpty());
    comPort.commandSend(command("lost too"));
    QCOMPARE(comPort.sendFailureCount(), 2);

    QTRY_VERIFY(!comPort.isOpen());
    comPort.commandSend(command("into the void"));
    QCOMPARE(comPort.sendFailureCount(), 2);
}

void TestComPort::portBySerialNumber_data()
{
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("found");

    const SerialPortEntry unitA = port("/dev/ttyACM0", "A1", 0x04D8, 0xEEEF);
    const SerialPortEntry unitB = port("/dev/ttyACM1", "A1", 0x04D8, 0xEEEF);

    QTest::newRow("the unit") << QList<SerialPortEntry>{unitA} << "A1" << "/dev/ttyACM0";
    QTest::newRow("no vendor or product id")
        << QList<SerialPortEntry>{port("/dev/ttyS0", "A1", {}, {})} << "A1" << QString();
    QTest::newRow("no product id")
        << QList<SerialPortEntry>{port("/dev/ttyS0", "A1", 0x04D8, {})} << "A1" << QString();
    QTest::newRow("no vendor id")
        << QList<SerialPortEntry>{port("/dev/ttyS0", "A1", {}, 0xEEEF)} << "A1" << QString();
    QTest::newRow("other vendor")
        << QList<SerialPortEntry>{port("/dev/ttyUSB0", "A1", 0x0403, 0xEEEF)} << "A1" << QString();
    QTest::newRow("product 0xEEF0, listed like 0xEEEF")
        << QList<SerialPortEntry>{port("/dev/ttyACM2", "A1", 0x04D8, 0xEEF0)} << "A1" << "/dev/ttyACM2";
    QTest::newRow("other product")
        << QList<SerialPortEntry>{port("/dev/ttyACM2", "A1", 0x04D8, 0xEEEE)} << "A1" << QString();
    QTest::newRow("first of two") << QList<SerialPortEntry>{unitA, unitB} << "A1" << "/dev/ttyACM0";
    QTest::newRow("first of both products")
        << QList<SerialPortEntry>{port("/dev/ttyACM2", "A1", 0x04D8, 0xEEF0), unitA} << "A1" << "/dev/ttyACM2";
    QTest::newRow("skips what is no unit")
        << QList<SerialPortEntry>{port("/dev/ttyS0", "A1", {}, {}),
                                  port("/dev/ttyACM2", "A1", 0x04D8, 0xEEEE), unitB}
        << "A1" << "/dev/ttyACM1";
    QTest::newRow("case differs") << QList<SerialPortEntry>{unitA} << "a1" << QString();
    QTest::newRow("other serial number") << QList<SerialPortEntry>{unitA} << "A2" << QString();
}

void TestComPort::portBySerialNumber()
{
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QString, serialNumber);
    QFETCH(QString, found);

    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    for (const SerialPortEntry &entry : ports)
        catalog.addPort(entry);
    const SerialPortEntry entry = getPortBySerialNumber(serialNumber, catalog);
    QCOMPARE(entry.systemLocation, found);
    QCOMPARE(entry.isNull(), found.isEmpty());
}

void TestComPort::reconnectWaitsForTheUnit_data()
{
    QTest::addColumn<quint16>("product");
    QTest::newRow("product 0xEEEF") << quint16(0xEEEF);
    QTest::newRow("product 0xEEF0") << quint16(0xEEF0);
}

void TestComPort::reconnectWaitsForTheUnit()
{
    QFETCH(quint16, product);
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    QVERIFY(unit.start());
    SerialPortEntry entry = unit.portEntry();
    entry.productIdentifier = product;
    ComPort comPort(catalog);
    QVERIFY2(comPort.open(entry), comPort.error().c_str());
    comPort.close();

    // Not in the catalog: both give up.
    QVERIFY(!comPort.waitForPortAvaliable(300));
    QVERIFY(!comPort.reconnect(300));
    QVERIFY(!comPort.isOpen());

    // The unit shows up while reconnect waits.
    std::thread plugLater([&] {
        QThread::msleep(300);
        catalog.addPort(entry);
    });
    const bool reconnected = comPort.reconnect(10000);
    plugLater.join();
    QVERIFY(reconnected);
    QVERIFY(comPort.isOpen());
    QCOMPARE(comPort.getOpenedPort().systemLocation, entry.systemLocation);
}

void TestComPort::twoThreadsSendWholeFrames()
{
    constexpr int FramesPerThread = 1000;
    WarningRecorder recorder;
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    unit.setSilent(true);
    ComPort comPort(catalog);
    QVERIFY2(comPort.open(unit.portEntry()), comPort.error().c_str());

    // Long enough that two frames written over each other could not both decode.
    const auto sendAll = [&comPort](char thread) {
        for (int i = 0; i < FramesPerThread; ++i)
            comPort.commandSend(command(QByteArray(200, thread) + QByteArray::number(i)));
    };
    std::unique_ptr<QThread> first(QThread::create(sendAll, 'a'));
    std::unique_ptr<QThread> second(QThread::create(sendAll, 'b'));
    first->start();
    second->start();
    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(unit.receivedCommands().size(), 2 * FramesPerThread, 30000);

    // Every frame whole, and each thread's frames in the order it sent them.
    QMap<char, int> next{{'a', 0}, {'b', 0}};
    for (const QByteArray &data : commandData(unit.receivedCommands())) {
        const char thread = data.at(0);
        QVERIFY2(next.contains(thread), data.constData());
        QCOMPARE(data, QByteArray(200, thread) + QByteArray::number(next[thread]++));
    }
    QCOMPARE(next['a'], FramesPerThread);
    QCOMPARE(next['b'], FramesPerThread);
    QCOMPARE(recorder.warnings(), QStringList());
}

enum class PollEnd { Stopped, Replaced, Closed, Unplugged };
Q_DECLARE_METATYPE(PollEnd)

void TestComPort::pollEnds_data()
{
    QTest::addColumn<PollEnd>("end");
    QTest::newRow("stopped") << PollEnd::Stopped;
    QTest::newRow("replaced by a poll of a second") << PollEnd::Replaced;
    QTest::newRow("port closed, then opened again") << PollEnd::Closed;
    QTest::newRow("unit unplugged, then plugged in and opened again") << PollEnd::Unplugged;
}

// The poll sends whole requests from the link's thread until it is stopped
// or replaced, or the port closes; a port opened again is not polled.
void TestComPort::pollEnds()
{
    QFETCH(PollEnd, end);
    Link link;
    link.unit.setSilent(true);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    link.comPort.startPolling(5, CommandsSender::loggerDataRequest());
    QTRY_VERIFY(dataRequests(link.unit) >= 5);
    QCOMPARE(link.unit.rejectedFrames(), 0);

    switch (end) {
    case PollEnd::Stopped:
        link.comPort.stopPolling();
        break;
    case PollEnd::Replaced:
        link.comPort.startPolling(1000, CommandsSender::loggerDataRequest());
        break;
    case PollEnd::Closed:
        link.comPort.close();
        QVERIFY(link.comPort.open(link.unit.portEntry()));
        break;
    case PollEnd::Unplugged:
        link.unit.unplug();
        QTRY_VERIFY(!link.comPort.isOpen());
        link.unit.plugInto(link.catalog);
        link.unit.setSilent(true);
        QVERIFY(link.comPort.open(link.unit.portEntry()));
        break;
    }
    QTRY_VERIFY(link.unit.hostAttached());
    // Requests sent before may still be on their way.
    QTest::qWait(50);
    link.unit.clearReceived();
    QTest::qWait(300);
    QCOMPARE(dataRequests(link.unit), 0);
}

struct Sample {
    quint32 seqNo;
    quint32 timestamp;
};

QList<Sample> samples(const QList<QByteArray> &answers)
{
    QList<Sample> found;
    for (const QByteArray &answer : answers) {
        Response response;
        if (response.ParseFromArray(answer.constData(), answer.size()) && response.has_loggerdata())
            found.append({response.loggerdata().seqno(), response.loggerdata().timestamp()});
    }
    return found;
}

// Whether the samples are each answer once, in the order asked: their
// sequence numbers run on without a gap or a repeat.
bool onceInOrder(const QList<Sample> &taken)
{
    for (int i = 1; i < taken.size(); ++i) {
        if (taken[i].seqNo != taken[i - 1].seqNo + 1)
            return false;
    }
    return !taken.isEmpty();
}

// The longest step between the timestamps of samples one after the other;
// 0 when they do not increase.
quint32 longestStep(const QList<Sample> &taken)
{
    quint32 longest = 0;
    for (int i = 1; i < taken.size(); ++i) {
        if (taken[i].timestamp <= taken[i - 1].timestamp)
            return 0;
        longest = qMax(longest, taken[i].timestamp - taken[i - 1].timestamp);
    }
    return longest;
}

// While this thread, which the answers are announced on, is busy, the
// link keeps asking and the unit keeps answering: afterwards each answer is
// announced once, in order, without a gap where it was busy. The period is
// long enough that a unit on a busy machine never takes two requests in one
// millisecond.
void TestComPort::answersInOrderWhileThisThreadIsBusy()
{
    constexpr int PeriodMs = 20;
    Link link;
    CommandsSender sender(link.comPort);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    sender.sendLoggerStart({0, 1, 2, 3}, false);
    QTRY_COMPARE(link.received.size(), 1);
    link.comPort.startPolling(PeriodMs, CommandsSender::loggerDataRequest());
    QTRY_VERIFY(samples(link.received).size() >= 3);

    QThread::msleep(300);
    const int announced = samples(link.received).size();
    QTRY_VERIFY(samples(link.received).size() >= announced + 20);
    link.comPort.stopPolling();

    const QList<Sample> taken = samples(link.received);
    QCOMPARE(taken.first().seqNo, 0u);
    QVERIFY(onceInOrder(taken));
    const quint32 longest = longestStep(taken);
    // A few periods at most, never the time this thread was busy.
    QVERIFY2(longest > 0 && longest <= 3 * PeriodMs, qPrintable(QString::number(longest)));
}

// Past the high-water mark of answers waiting the poll holds back, and
// past the cap the unit's unasked answers are dropped; both are counted,
// and once this thread takes the answers, polling goes on.
void TestComPort::fallingBehindIsBoundedAndCounted()
{
    Link link({1024, 2048});
    CommandsSender sender(link.comPort);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    sender.sendLoggerStart({0, 1, 2, 3, 4, 5, 6, 7}, false);
    sender.sendCandumpStart();
    QTRY_VERIFY(link.received.size() >= 2);
    link.comPort.startPolling(1, CommandsSender::loggerDataRequest());
    QTRY_VERIFY(!samples(link.received).isEmpty());

    QThread::msleep(600);
    const QList<Sample> before = samples(link.received);
    QTRY_VERIFY(link.comPort.requestsHeldBack() > 0);
    QTRY_VERIFY(link.comPort.answersDropped() > 0);
    QTRY_VERIFY(samples(link.received).size() >= before.size() + 100);
    link.comPort.stopPolling();
    QVERIFY(onceInOrder(samples(link.received)));

    // The next poll counts afresh.
    link.comPort.startPolling(1000, CommandsSender::loggerDataRequest());
    QCOMPARE(link.comPort.requestsHeldBack(), 0);
    QCOMPARE(link.comPort.answersDropped(), 0);
}

// A receiver slower than the unit: the answers waiting are announced a
// short turn at a time, and the thread's other events run between turns.
void TestComPort::slowReceiverLeavesOtherEventsTheirTurn()
{
    Link link;
    CommandsSender sender(link.comPort);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    sender.sendLoggerStart({0, 1, 2, 3}, false);
    QTRY_COMPARE(link.received.size(), 1);
    int announced = 0;
    connect(&link.comPort, &ComPort::commandRead, this, [&announced] {
        ++announced;
        QThread::msleep(5);
    });
    link.comPort.startPolling(1, CommandsSender::loggerDataRequest());
    QThread::msleep(300);

    int announcedFirst = -1;
    QTimer::singleShot(0, this, [&] { announcedFirst = announced; });
    QTRY_VERIFY(announcedFirst >= 0);
    link.comPort.stopPolling();
    // A turn holds a few answers at 5 ms each, not the hundreds waiting.
    QVERIFY2(announcedFirst < 50, qPrintable(QString::number(announcedFirst)));
    QTRY_VERIFY(samples(link.received).size() >= 200);
}

// A unit slower than the period gets requests at its own pace: a ping
// waits a few of its answers, and after Stop the answers to the requests in
// flight, which the round trip bounds, come within a few of them; not the
// seconds' worth a unit flooded with requests would still owe.
void TestComPort::slowUnitAskedAtItsPace()
{
    Link link;
    link.unit.setServiceTime(3);
    CommandsSender sender(link.comPort);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    sender.sendLoggerStart({0, 1, 2, 3}, false);
    QTRY_COMPARE(link.received.size(), 1);
    link.comPort.startPolling(1, CommandsSender::loggerDataRequest());
    QTest::qWait(1000);

    QElapsedTimer pingWait;
    pingWait.start();
    const auto ponged = [&link] {
        return std::any_of(link.received.cbegin(), link.received.cend(), [](const QByteArray &answer) {
            Response response;
            return response.ParseFromArray(answer.constData(), answer.size()) && response.has_pong();
        });
    };
    sender.sendPing(7);
    QTRY_VERIFY(ponged());
    QVERIFY2(pingWait.elapsed() < 1000, qPrintable(QString::number(pingWait.elapsed())));

    link.comPort.stopPolling();
    QTest::qWait(500);
    const int settled = samples(link.received).size();
    QTest::qWait(1000);
    QCOMPARE(samples(link.received).size(), settled);
    QVERIFY(onceInOrder(samples(link.received)));
}

// A new poll begins once the old one's requests are answered: their
// answers, coming later, would be taken for the new requests'.
void TestComPort::secondStartAwaitsAnswersInFlight()
{
    Link link;
    // About a dozen requests wait at the unit, a tenth of a second's work.
    link.unit.setServiceTime(10);
    CommandsSender sender(link.comPort);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    sender.sendLoggerStart({0, 1, 2, 3}, false);
    QTRY_COMPARE(link.received.size(), 1);
    const qint64 before = link.unit.bytesReceived();
    link.comPort.startPolling(1, CommandsSender::loggerDataRequest());
    QTest::qWait(500);
    link.comPort.startPolling(1, CommandsSender::loggerDataRequest());
    // The unit counts the requests as they come, before it serves them.
    const qint64 asked = (link.unit.bytesReceived() - before) / (qint64(CommandsSender::loggerDataRequest().size()) + 4);
    QCoreApplication::processEvents();
    // The newest answer may still be held for the bytes after it, and the
    // new poll's first request may have reached the unit.
    QVERIFY2(samples(link.received).size() >= asked - 2,
             qPrintable(QStringLiteral("%1 samples of %2 asked").arg(samples(link.received).size()).arg(asked)));
    link.comPort.stopPolling();
}

void TestComPort::closeHandsOnTheSamplesInFlight_data()
{
    QTest::addColumn<int>("serviceMs");
    QTest::addColumn<int>("periodMs");
    // Closed this far into a stall that began then: long enough for the
    // poll to give the requests in flight up as silent.
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("closeAfterMs");
    QTest::newRow("CAN frames arriving, a unit at 30 ms a request") << 30 << 10 << 0 << 0;
    QTest::newRow("CAN frames arriving, a unit at 15 ms a request") << 15 << 5 << 0 << 0;
    QTest::newRow("a unit at 10 ms a request, closed while it stalls") << 10 << 5 << 150 << 110;
}

// The unit takes a sample for each request it gets before the close; the
// CAN frames it streams meanwhile are no answers to them. Every sample
// asked for is handed on before close returns, also those of the requests
// that the poll gave up when the unit fell silent.
void TestComPort::closeHandsOnTheSamplesInFlight()
{
    QFETCH(int, serviceMs);
    QFETCH(int, periodMs);
    QFETCH(int, stallMs);
    QFETCH(int, closeAfterMs);
    Link link;
    CommandsSender sender(link.comPort);
    QVERIFY2(link.comPort.open(link.unit.portEntry()), link.comPort.error().c_str());
    sender.sendLoggerStart({0, 1, 2, 3}, false);
    sender.sendCandumpStart();
    QTRY_VERIFY(link.received.size() >= 2);
    link.unit.setServiceTime(serviceMs);
    const qint64 startBytes = link.unit.bytesReceived();
    link.comPort.startPolling(periodMs, CommandsSender::loggerDataRequest());
    QTRY_VERIFY(samples(link.received).size() >= 5);
    if (stallMs > 0) {
        link.unit.stall(stallMs);
        QTest::qWait(closeAfterMs);
    }

    link.comPort.close();
    const qint64 requestBytes = qint64(CommandsSender::loggerDataRequest().size()) + 4;
    const int asked = int((link.unit.bytesReceived() - startBytes) / requestBytes);
    const QList<Sample> taken = samples(link.received);
    QCOMPARE(taken.size(), asked);
    QVERIFY(onceInOrder(taken));
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
