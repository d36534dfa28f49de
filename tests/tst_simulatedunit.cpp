// The simulated unit as a host sees it: its slave port is opened with plain
// POSIX calls and spoken to in raw frames, so nothing of the workbench's own
// link takes part. The host waits on its port without running the test's
// event loop: the unit answers on a thread of its own.

#include "simulatedunit.h"
#include "simusbscheduler.h"

#include "nonewthreads.h"

#include "Config.pb.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <unistd.h>

// Lets Response serve as a column type in test data tables, as the expected answers in
// answers_data do.
Q_DECLARE_METATYPE(Response)

namespace {

// Builds a frame as the unit reads it: a four-byte little-endian length, then the payload. A
// three-byte payload, for example, gets the prefix 03 00 00 00 and makes a seven-byte frame; an
// empty payload makes a frame of only the four zero length bytes.
QByteArray frameOf(const QByteArray &payload)
{
    // The length counts the payload bytes alone, not the prefix; the loop takes the lowest byte
    // first, shifting by 0, 8, 16 and 24.
    const quint32 n = quint32(payload.size());
    QByteArray frame;
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((n >> shift) & 0xFF));
    return frame + payload;
}

// Frames a request by its serialized protobuf form, so the tests send exactly the bytes a host
// would.
QByteArray frameOf(const Command &command)
{
    return frameOf(QByteArray::fromStdString(command.SerializeAsString()));
}

// Every request built here carries version 1 before the caller fills in its request; the fill sees
// the versioned message.
Command makeCommand(const std::function<void(Command &)> &fill)
{
    Command command;
    command.set_version(1);
    fill(command);
    return command;
}

// Same as makeCommand for expected answers, so an expected answer carries the version the unit's
// answers carry and whole-message comparisons can match.
Response makeResponse(const std::function<void(Response &)> &fill)
{
    Response response;
    response.set_version(1);
    fill(response);
    return response;
}

Command ping(quint32 seqNo)
{
    return makeCommand([=](Command &c) { c.mutable_ping()->set_seq_no(seqNo); });
}

Command pidGet(quint32 pidId)
{
    return makeCommand([=](Command &c) { c.mutable_pidtunerget()->set_pidid(pidId); });
}

Command readConfiguration(quint32 segment)
{
    return makeCommand([=](Command &c) { c.mutable_readconfiguration()->set_segment(segment); });
}

Command loggerData()
{
    return makeCommand([](Command &c) { c.mutable_loggergetdata(); });
}

// The ways misbehaviour() makes the unit write something a well-behaved unit would not; RawBytes
// is reached through the default branch of its switch.
enum Misbehaviour { TwoFramesInOneWrite, EmptyFrame, Garbage, OversizeLength, UnaskedAnswer, RawBytes };

// The compact protobuf text of a message, used to compare whole messages and to show both in a
// failed comparison.
QString text(const google::protobuf::Message &message)
{
    return QString::fromStdString(message.ShortDebugString());
}

// The host's end of the link: the slave side of the unit's pseudo-terminal.
class HostPort {
public:
    // Opens without blocking, so reads and writes return at once and the class waits with poll;
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. On
    // failure fd is -1, which isOpen reports.
    explicit HostPort(const QString &path)
        : fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~HostPort() { close(); }

    bool isOpen() const { return fd >= 0; }
    // Safe to call twice: the descriptor is closed only while valid and then set to -1, so the
    // destructor after an explicit close does nothing more.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Writes every byte, resuming after partial writes; when the terminal takes nothing, it waits
    // up to 100 ms for room and tries again, so a full buffer delays the call rather than dropping
    // bytes.
    void write(const QByteArray &bytes)
    {
        int done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += int(n);
            } else {
                pollfd slave{fd, POLLOUT, 0};
                ::poll(&slave, 1, 100);
            }
        }
    }

    // Waits until the given number of bytes has come, or the time is up.
    QByteArray readBytes(int count, int timeoutMs = 3000)
    {
        // The timeout covers the whole call, not each poll, and each poll waits at least 1 ms so a
        // nearly spent timeout does not turn into a busy loop.
        QElapsedTimer clock;
        clock.start();
        while (buffer.size() < count && !clock.hasExpired(timeoutMs)) {
            pollfd slave{fd, POLLIN, 0};
            ::poll(&slave, 1, int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
            char block[4096];
            // Reads whatever has come, possibly more than asked; the surplus stays in buffer for
            // the next call, so bytes of a following frame are not lost.
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n > 0)
                buffer.append(block, int(n));
        }
        // Returns fewer bytes than asked only when time ran out; what it returns is removed from
        // buffer.
        const QByteArray bytes = buffer.left(count);
        buffer.remove(0, bytes.size());
        return bytes;
    }

    // Reads length-prefixed frames one after another and stops early when a prefix or its payload
    // does not arrive in time, so callers compare the returned count with what they expected.
    QList<QByteArray> readFrames(int count, int timeoutMs = 3000)
    {
        QList<QByteArray> frames;
        while (frames.size() < count) {
            const QByteArray prefix = readBytes(4, timeoutMs);
            if (prefix.size() < 4)
                break;
            // The prefix is little-endian, as frameOf writes it; the payload is then awaited with
            // the same timeout.
            const int length = int(qFromLittleEndian<quint32>(prefix.constData()));
            const QByteArray payload = readBytes(length, timeoutMs);
            if (payload.size() < length)
                break;
            frames.append(payload);
        }
        return frames;
    }

    // Keeps one entry per frame even when a payload does not parse: such an entry gets version
    // 0xBAD, so counts stay aligned and a comparison against an expected answer fails.
    QList<Response> readResponses(int count, int timeoutMs = 3000)
    {
        QList<Response> responses;
        for (const QByteArray &payload : readFrames(count, timeoutMs)) {
            Response response;
            if (!response.ParseFromArray(payload.constData(), payload.size()))
                response.set_version(0xBAD);
            responses.append(response);
        }
        return responses;
    }

    // The frames whole by now, without waiting.
    QList<QByteArray> framesArrived()
    {
        // Drains everything the non-blocking descriptor holds now; the loop ends when read returns
        // zero or an error such as EAGAIN.
        char block[4096];
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
            buffer.append(block, int(n));
        QList<QByteArray> frames;
        // Splits off only frames whose whole payload is present; a partly arrived frame stays in
        // buffer and is finished by a later call.
        while (buffer.size() >= 4) {
            const int length = int(qFromLittleEndian<quint32>(buffer.constData()));
            if (buffer.size() < 4 + length)
                break;
            frames.append(buffer.mid(4, length));
            buffer.remove(0, 4 + length);
        }
        return frames;
    }

    // One request, one answer: writes the framed command and waits up to the default three seconds
    // for a single frame.
    Response exchange(const Command &command)
    {
        write(frameOf(command));
        const QList<Response> responses = readResponses(1);
        // With no answer in time it returns a default Response, so checks on its fields fail
        // instead of reading past an empty list.
        return responses.isEmpty() ? Response() : responses.first();
    }

    // Whatever arrives within the time; for checking that nothing does.
    QByteArray drain(int timeoutMs) { return readBytes(1 << 20, timeoutMs); }

    // The raw descriptor, for tests that poll or read the terminal themselves, as the hang-up
    // checks do.
    int descriptor() const { return fd; }

private:
    int fd;
    // Bytes read but not yet handed out; shared by readBytes and framesArrived, so mixing them
    // keeps the byte order.
    QByteArray buffer;
};

} // namespace

// Drives the simulated unit through HostPort only; each test starts its own unit and opens its
// port, so no state carries from one test to the next apart from the clock member.
class TestSimulatedUnit : public QObject {
    Q_OBJECT

private slots:
    void frameDecoding_data();
    void frameDecoding();
    void chunkedAnswers_data();
    void chunkedAnswers();
    void answers_data();
    void answers();
    void loggerSession_data();
    void loggerSession();
    void virtualInputShowsOnItsChannel();
    void configurationRead_data();
    void configurationRead();
    void configurationWriteAndErase();
    void pidParametersPersist();
    void mapEdits_data();
    void mapEdits();
    void mapsMatchTheirDetails();
    void faultsCleaned();
    void calibration_data();
    void calibration();
    void candumpStreamsUntilStopped();
    void silentUnitOnlyRecords();
    void lostAnswers();
    void stalledUnit();
    void usbTimedAnswers();
    void misbehaviour_data();
    void misbehaviour();
    void oversizeConfigurationAnswer_data();
    void oversizeConfigurationAnswer();
    void unplugHangsUpTheHost();
    void reopenedPortStartsClean();
    void endedWhileStreaming();
    void answersWithoutAThreadOfItsOwn();

private:
    // The tests' clock for the unit, which reads it on its own thread.
    std::atomic<quint32> now{5000};
};

// Each row lists the writes in order, the request kinds the unit must record, the kinds of its
// answers, and how many frames it must reject.
void TestSimulatedUnit::frameDecoding_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<int>>("requestKinds");
    QTest::addColumn<QList<int>>("answerKinds");
    QTest::addColumn<int>("rejected");

    const QByteArray pingFrame = frameOf(ping(7));
    const QByteArray pidFrame = frameOf(pidGet(1));
    // The pid request split into one-byte writes, so the decoder meets a cut at every byte, inside
    // the length and inside the payload.
    QList<QByteArray> bytes;
    for (char byte : pidFrame)
        bytes.append(QByteArray(1, byte));

    QTest::newRow("one frame") << QList<QByteArray>{pingFrame} << QList<int>{Command::kPing}
                               << QList<int>{Response::kPong} << 0;
    QTest::newRow("byte by byte") << bytes << QList<int>{Command::kPidTunerGet}
                                  << QList<int>{Response::kPidTunerGet} << 0;
    QTest::newRow("length split") << QList<QByteArray>{pingFrame.left(2), pingFrame.mid(2)}
                                  << QList<int>{Command::kPing} << QList<int>{Response::kPong} << 0;
    QTest::newRow("payload split") << QList<QByteArray>{pidFrame.left(6), pidFrame.mid(6)}
                                   << QList<int>{Command::kPidTunerGet}
                                   << QList<int>{Response::kPidTunerGet} << 0;
    QTest::newRow("two frames in one write")
        << QList<QByteArray>{pingFrame + pidFrame} << QList<int>{Command::kPing, Command::kPidTunerGet}
        << QList<int>{Response::kPong, Response::kPidTunerGet} << 0;
    QTest::newRow("second frame split across writes")
        << QList<QByteArray>{pingFrame + pidFrame.left(3), pidFrame.mid(3)}
        << QList<int>{Command::kPing, Command::kPidTunerGet}
        << QList<int>{Response::kPong, Response::kPidTunerGet} << 0;
    // A zero-length frame is still recorded as a request with no request set, and answered with a
    // result, before the ping behind it.
    QTest::newRow("empty frame") << QList<QByteArray>{frameOf(QByteArray()) + pingFrame}
                                 << QList<int>{Command::REQ_NOT_SET, Command::kPing}
                                 << QList<int>{Response::kResult, Response::kPong} << 0;
    // A payload that does not parse is answered with a result and counted as rejected, but not
    // recorded as a request; the ping after it is still decoded.
    QTest::newRow("undecodable payload")
        << QList<QByteArray>{frameOf(QByteArray::fromHex("0a7f01")) + pingFrame}
        << QList<int>{Command::kPing} << QList<int>{Response::kResult, Response::kPong} << 1;
    // A length over the unit's bound is rejected once; the 20 bytes after it do not stop the ping
    // written later from being read.
    QTest::newRow("oversize length, then a valid frame")
        << QList<QByteArray>{QByteArray::fromHex("01001000") + QByteArray(20, 'x'), pingFrame}
        << QList<int>{Command::kPing} << QList<int>{Response::kPong} << 1;
    // A length at the bound is accepted and its payload awaited; with only 100 bytes of it
    // written, nothing is answered, recorded or rejected.
    QTest::newRow("length at the bound waits for its payload")
        << QList<QByteArray>{QByteArray::fromHex("00001000") + QByteArray(100, 'x')} << QList<int>{}
        << QList<int>{} << 0;
}

// Checks the unit's frame decoder through the wire: what it answers, what it records, what it
// signals and what it rejects, for the cuts and damage in frameDecoding_data.
void TestSimulatedUnit::frameDecoding()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<int>, requestKinds);
    QFETCH(QList<int>, answerKinds);
    QFETCH(int, rejected);

    SimulatedUnit unit;
    QVERIFY(unit.start());
    QList<int> signalled;
    // The lambda captures signalled by reference and runs on this thread, because the connection
    // crosses threads and is queued.
    connect(&unit, &SimulatedUnit::commandReceived, this,
            [&signalled](const Command &command) { signalled.append(command.req_case()); });
    HostPort host(unit.portPath());
    QVERIFY(host.isOpen());

    qint64 written = 0;
    for (const QByteArray &bytes : writes) {
        host.write(bytes);
        written += bytes.size();
        // Each write reaches the unit on its own, so its decoder sees every cut.
        QTRY_COMPARE(unit.bytesReceived(), written);
    }

    // Every result answer here comes from a request the unit could not decode, so its code must be
    // commandDecodeError; every pong answers ping(7).
    const QList<Response> answers = host.readResponses(answerKinds.size());
    QList<int> kinds;
    for (const Response &answer : answers)
        kinds.append(answer.resp_case());
    QCOMPARE(kinds, answerKinds);
    for (const Response &answer : answers) {
        if (answer.resp_case() == Response::kPong)
            QCOMPARE(answer.pong().seq_no(), 7u);
        if (answer.resp_case() == Response::kResult)
            QCOMPARE(answer.result(), commandDecodeError);
    }
    // Nothing more than the expected answers may follow within 50 ms.
    QCOMPARE(host.drain(50), QByteArray());

    QList<int> recorded;
    for (const Command &command : unit.receivedCommands())
        recorded.append(command.req_case());
    QCOMPARE(recorded, requestKinds);
    // Emitted on the unit's thread, they reach this one through its event loop.
    QTRY_COMPARE(signalled, requestKinds);
    QCOMPARE(unit.rejectedFrames(), rejected);

    // Clearing empties the record the unit keeps of received commands.
    unit.clearReceived();
    QVERIFY(unit.receivedCommands().isEmpty());
}

// Chunk sizes for the unit's output; zero sends each write whole, 4096 exceeds any answer here,
// and the small sizes cut prefixes and payloads apart.
void TestSimulatedUnit::chunkedAnswers_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::newRow("whole") << 0;
    QTest::newRow("1 byte") << 1;
    QTest::newRow("3 bytes") << 3;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("larger than the answers") << 4096;
}

void TestSimulatedUnit::chunkedAnswers()
{
    QFETCH(int, chunkSize);
    SimulatedUnit unit;
    QVERIFY(unit.start());
    // Set before any output, so both answers and the unasked frames go out in pieces of this size.
    unit.setChunkSize(chunkSize);
    HostPort host(unit.portPath());

    const QByteArray requests = frameOf(readConfiguration(0)) + frameOf(ping(42));
    host.write(requests);
    // Answered before the unasked frames go out.
    QTRY_COMPARE(unit.bytesReceived(), qint64(requests.size()));
    // Unasked frames are written as given: an empty payload, then raw request bytes the host would
    // never get as an answer; the host must read them back unchanged.
    unit.sendFrames({QByteArray(), QByteArray::fromStdString(pidGet(0).SerializeAsString())});
    // Four frames in order: the configuration answer, the pong, the empty frame, the raw pid
    // request.
    const QList<QByteArray> frames = host.readFrames(4);
    QCOMPARE(frames.size(), 4);

    Response config, pong;
    QVERIFY(config.ParseFromArray(frames[0].constData(), frames[0].size()));
    QCOMPARE(config.readconfiguration().data(),
             factoryConfigSegment(0, unit.serialNumber()).toStdString());
    QVERIFY(pong.ParseFromArray(frames[1].constData(), frames[1].size()));
    QCOMPARE(pong.pong().seq_no(), 42u);
    QCOMPARE(frames[2], QByteArray());
    QCOMPARE(frames[3], QByteArray::fromStdString(pidGet(0).SerializeAsString()));
}

void TestSimulatedUnit::answers_data()
{
    QTest::addColumn<Command>("request");
    QTest::addColumn<Response>("expected");

    // Builds an answer holding only a result code, for requests the unit refuses or cannot decode.
    auto result = [](CommandResult code) { return makeResponse([=](Response &r) { r.set_result(code); }); };

    QTest::newRow("ping") << ping(0xFEDCBA00u) << makeResponse([](Response &r) {
        r.mutable_pong()->set_seq_no(0xFEDCBA00u);
    });
    // A request with no request set is answered as undecodable, the same result frameDecoding
    // expects for an empty frame.
    QTest::newRow("no request") << makeCommand([](Command &) {}) << result(commandDecodeError);
    QTest::newRow("bootloader request") << makeCommand([](Command &c) { c.mutable_resettobootloader(); })
                                        << result(notSupported);
    QTest::newRow("key exchange") << makeCommand([](Command &c) { c.mutable_keyexchange()->set_data("k"); })
                                  << result(notSupported);
    QTest::newRow("data before logger start") << loggerData() << result(notSupported);
    // 129 entries: channels 0 to 127, then channel % 128 wraps the last one to 0. One entry too
    // many is refused, though every channel number in it is valid.
    QTest::newRow("logger start with 129 channels") << makeCommand([](Command &c) {
        for (quint32 channel = 0; channel <= 128; ++channel)
            c.mutable_loggerstart()->add_inputs(channel % 128);
    }) << result(notSupported);
    // A single channel 128 is refused, so channel numbers run from 0 to 127, as loggerSession's
    // 128-channel row uses.
    QTest::newRow("logger start with channel 128") << makeCommand([](Command &c) {
        c.mutable_loggerstart()->add_inputs(128);
    }) << result(notSupported);
    // A start with no channels is accepted; the answer carries no fields.
    QTest::newRow("logger start without channels")
        << makeCommand([](Command &c) { c.mutable_loggerstart(); })
        << makeResponse([](Response &r) { r.mutable_loggerstarted(); });
    QTest::newRow("logger stop") << makeCommand([](Command &c) { c.mutable_loggerstop(); })
                                 << makeResponse([](Response &r) { r.mutable_loggerstopped(); });
    // The set is answered with the input's id only, not its value; id 12 in the next row is
    // refused.
    QTest::newRow("virtual input 11") << makeCommand([](Command &c) {
        c.mutable_virtualinputset()->set_virtualinputid(11);
        c.mutable_virtualinputset()->set_virtualinputvalue(1024);
    }) << makeResponse([](Response &r) { r.mutable_virtualinputset()->set_virtualinputid(11); });
    QTest::newRow("virtual input 12") << makeCommand([](Command &c) {
        c.mutable_virtualinputset()->set_virtualinputid(12);
    }) << result(notSupported);
    QTest::newRow("pid count") << makeCommand([](Command &c) { c.mutable_pidtunerstart(); })
                               << makeResponse([](Response &r) {
                                      r.mutable_pidtunerstart()->set_pidcount(SimUnitResponder::PidCount);
                                  });
    // Pid ids run from 0 to PidCount - 1; the id equal to the count is refused.
    QTest::newRow("unknown pid") << pidGet(SimUnitResponder::PidCount) << result(notSupported);
    QTest::newRow("map count") << makeCommand([](Command &c) { c.mutable_maptunerstart(); })
                               << makeResponse([](Response &r) { r.mutable_maptunerstart()->set_mapcount(3); });
    // Map ids equal to or above the count of 3 are not refused with a result: the answer echoes
    // the id and carries no details or values.
    QTest::newRow("details of a missing map")
        << makeCommand([](Command &c) { c.mutable_maptunergetmapdetails()->set_mapid(3); })
        << makeResponse([](Response &r) { r.mutable_maptunergetmapdetails()->set_mapid(3); });
    QTest::newRow("missing map") << makeCommand([](Command &c) { c.mutable_maptunergetmap()->set_mapid(9); })
                                 << makeResponse([](Response &r) { r.mutable_maptunergetmap()->set_mapid(9); });
    QTest::newRow("fault count") << makeCommand([](Command &c) { c.mutable_faultgetfaultcount(); })
                                 << makeResponse([](Response &r) {
                                        r.mutable_faultgetfaultcount()->set_activefaultcount(4);
                                        r.mutable_faultgetfaultcount()->set_inactivefaultcount(1);
                                    });
    // An erased segment reads as four 0xFF bytes with the default result.
    QTest::newRow("erased segment") << readConfiguration(3) << makeResponse([](Response &r) {
        r.mutable_readconfiguration()->set_segment(3);
        r.mutable_readconfiguration()->set_data("\xFF\xFF\xFF\xFF");
    });
    // A segment past the flash answers notSupported inside the read-configuration answer, together
    // with the same four 0xFF bytes.
    QTest::newRow("segment beyond the flash") << readConfiguration(8) << makeResponse([](Response &r) {
        r.mutable_readconfiguration()->set_result(notSupported);
        r.mutable_readconfiguration()->set_segment(8);
        r.mutable_readconfiguration()->set_data("\xFF\xFF\xFF\xFF");
    });
    // Before any run the status is Idle; calibration() follows a run through its phases.
    QTest::newRow("calibration status before a run")
        << makeCommand([](Command &c) { c.mutable_calibrationstatus(); }) << makeResponse([](Response &r) {
               r.mutable_calibrationstatus()->set_status(DriverCalibrationStatusResp::Idle);
           });
    QTest::newRow("calibration in an unknown mode") << makeCommand([](Command &c) {
        c.mutable_calibrationstart()->set_calibrationmode(CalibrationMode(7));
    }) << result(notSupported);
    QTest::newRow("firmware id") << makeCommand([](Command &c) { c.mutable_getfirmwareid(); })
                                 << makeResponse([](Response &r) {
                                        r.mutable_firmwareid()->set_major_version(SimUnitResponder::FirmwareMajor);
                                        r.mutable_firmwareid()->set_minor_version(SimUnitResponder::FirmwareMinor);
                                        r.mutable_firmwareid()->set_build_version(SimUnitResponder::FirmwareBuild);
                                    });
    // The input tuner knows no parameter 5 of input 2 and answers ParamNotKnown, echoing both ids.
    QTest::newRow("input tuner") << makeCommand([](Command &c) {
        c.mutable_iotunersetinputparamreq()->set_inputid(2);
        c.mutable_iotunersetinputparamreq()->set_paramid(5);
    }) << makeResponse([](Response &r) {
        r.mutable_iotunersetinputparamresp()->set_inputid(2);
        r.mutable_iotunersetinputparamresp()->set_paramid(5);
        r.mutable_iotunersetinputparamresp()->set_status(IoTunerSetInputParamResp::ParamNotKnown);
    });
}

void TestSimulatedUnit::answers()
{
    QFETCH(Command, request);
    QFETCH(Response, expected);
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    // A missing answer gives a default Response, whose text differs from every expected answer
    // here.
    QCOMPARE(text(host.exchange(request)), text(expected));
}

void TestSimulatedUnit::loggerSession_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("passive");
    QTest::newRow("one channel") << 1 << false;
    QTest::newRow("32 channels, passive") << 32 << true;
    QTest::newRow("128 channels") << 128 << false;
}

// Starts a logger session on two units and reads three samples, each checked for sequence,
// timestamp and width and compared whole with the twin's.
void TestSimulatedUnit::loggerSession()
{
    QFETCH(int, channels);
    QFETCH(bool, passive);

    // Two units on one clock must sample alike.
    SimulatedUnit unit, twin(QStringLiteral("SIM0002"));
    QVERIFY(unit.start());
    QVERIFY(twin.start());
    // Both units read the same atomic clock, so the twin's samples must match the unit's field for
    // field despite its other serial number.
    unit.setClock([this] { return now.load(); });
    twin.setClock([this] { return now.load(); });
    HostPort host(unit.portPath()), twinHost(twin.portPath());

    // Channels are listed 0 to channels - 1; the passive row also sets passive mode, which the
    // unit must accept.
    const Command start = makeCommand([&](Command &c) {
        for (int channel = 0; channel < channels; ++channel)
            c.mutable_loggerstart()->add_inputs(quint32(channel));
        if (passive)
            c.mutable_loggerstart()->set_mode(RivaziraroStart::passive);
    });
    QCOMPARE(host.exchange(start).resp_case(), Response::kLoggerStarted);
    QCOMPARE(twinHost.exchange(start).resp_case(), Response::kLoggerStarted);

    QList<RivaziraroDataResp> samples;
    for (quint32 k = 0; k < 3; ++k) {
        // Samples at 5000, 5040 and 5080 ms; each timestamp must equal the clock at the request
        // and each sequence number starts at 0.
        now = 5000 + 40 * k;
        const Response answer = host.exchange(loggerData());
        QCOMPARE(answer.resp_case(), Response::kLoggerData);
        QCOMPARE(answer.loggerdata().seqno(), k);
        QCOMPARE(answer.loggerdata().timestamp(), now.load());
        QCOMPARE(answer.loggerdata().data_size(), channels);
        QCOMPARE(text(twinHost.exchange(loggerData())), text(answer));
        samples.append(answer.loggerdata());
    }
    // The first and third samples are 80 ms apart; at least one channel must differ between them.
    bool changed = false;
    for (int channel = 0; channel < channels; ++channel)
        changed = changed || samples[0].data(channel) != samples[2].data(channel);
    QVERIFY2(changed, "no channel moved in 80 ms");

    QCOMPARE(host.exchange(makeCommand([](Command &c) { c.mutable_loggerstop(); })).resp_case(),
             Response::kLoggerStopped);
    // After a stop, data requests are refused, as before a start.
    QCOMPARE(host.exchange(loggerData()).result(), notSupported);

    // A new start begins a new sequence.
    QCOMPARE(host.exchange(start).resp_case(), Response::kLoggerStarted);
    // A second start restarts the sequence at 0, not at 3.
    QCOMPARE(host.exchange(loggerData()).loggerdata().seqno(), 0u);
}

// The data of a sample follows the order of the channels in the start: the virtual input's channel
// was listed first, so its value 700 is data(0).
void TestSimulatedUnit::virtualInputShowsOnItsChannel()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    host.exchange(makeCommand([](Command &c) {
        c.mutable_loggerstart()->add_inputs(FirstVirtualInputChannel + 3);
        c.mutable_loggerstart()->add_inputs(0);
    }));
    host.exchange(makeCommand([](Command &c) {
        c.mutable_virtualinputset()->set_virtualinputid(3);
        c.mutable_virtualinputset()->set_virtualinputvalue(700);
    }));
    QCOMPARE(host.exchange(loggerData()).loggerdata().data(0), 700);
}

// Per segment: how many inputs it lists, the channel and alias of the first, and whether it has
// outputs.
void TestSimulatedUnit::configurationRead_data()
{
    QTest::addColumn<quint32>("segment");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("firstChannel");
    QTest::addColumn<QString>("firstAlias");
    QTest::addColumn<bool>("hasOutputs");
    QTest::newRow("segment 0") << 0u << 22 << 0 << "Engine speed" << true;
    QTest::newRow("segment 6") << 6u << VirtualInputCount << int(FirstVirtualInputChannel) << "VI0" << false;
}

// Reads a configuration segment and unpacks it: a four-byte little-endian length, the ConfigData
// bytes, then 0xFF padding to the segment's end.
void TestSimulatedUnit::configurationRead()
{
    QFETCH(quint32, segment);
    QFETCH(int, inputs);
    QFETCH(int, firstChannel);
    QFETCH(QString, firstAlias);
    QFETCH(bool, hasOutputs);

    SimulatedUnit unit(QStringLiteral("A1"));
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    const Response answer = host.exchange(readConfiguration(segment));
    QCOMPARE(answer.resp_case(), Response::kReadConfiguration);
    QCOMPARE(answer.readconfiguration().result(), ok);
    QCOMPARE(answer.readconfiguration().segment(), segment);

    const QByteArray data = QByteArray::fromStdString(answer.readconfiguration().data());
    QVERIFY(data.size() >= 4);
    // The length must fit in what follows the prefix; everything after the config bytes must be
    // 0xFF.
    const quint32 length = qFromLittleEndian<quint32>(data.constData());
    QVERIFY(length <= quint32(data.size() - 4));
    QCOMPARE(data.mid(4 + int(length)), QByteArray(data.size() - 4 - int(length), char(0xFF)));

    ConfigData config;
    QVERIFY(config.ParseFromArray(data.constData() + 4, int(length)));
    QCOMPARE(config.inputs_size(), inputs);
    QCOMPARE(config.inputs(0).rivazirarochannel(), firstChannel);
    QCOMPARE(QString::fromStdString(config.inputs(0).alias()), firstAlias);
    QCOMPARE(config.outputs_size() > 0, hasOutputs);
    // Input channels may be -1 as well as 0 to 127; output channels must lie in 0 to 127.
    for (const Input &input : config.inputs())
        QVERIFY(input.rivazirarochannel() >= -1 && input.rivazirarochannel() < 128);
    for (const Output &output : config.outputs())
        QVERIFY(output.rivazirarochannel() >= 0 && output.rivazirarochannel() < 128);
    // Segment 0 carries the unit's serial number, here A1 from the constructor.
    if (segment == 0)
        QCOMPARE(QString::fromStdString(config.gcuno()), QStringLiteral("A1"));
}

// A written segment reads back byte for byte, with no padding added; an erased one reads as four
// 0xFF bytes, like the untouched segment 3 in answers_data.
void TestSimulatedUnit::configurationWriteAndErase()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    const std::string bytes("\x02\x00\x00\x00\x08\x07", 6);

    const Response written = host.exchange(makeCommand([&](Command &c) {
        c.mutable_writeconfiguration()->set_segment(2);
        c.mutable_writeconfiguration()->set_data(bytes);
    }));
    QCOMPARE(written.writeconfiguration().result(), ok);
    QCOMPARE(written.writeconfiguration().segment(), 2u);
    QCOMPARE(written.writeconfiguration().byteswritten(), 6u);
    // The read returns exactly the six bytes written, not the length-prefixed, padded form that
    // factory segments have.
    QCOMPARE(host.exchange(readConfiguration(2)).readconfiguration().data(), bytes);

    const Response erased = host.exchange(makeCommand([](Command &c) {
        c.mutable_eraseconfiguration()->set_segment(2);
    }));
    QCOMPARE(erased.eraseconfiguration().result(), ok);
    QCOMPARE(host.exchange(readConfiguration(2)).readconfiguration().data(), std::string(4, '\xFF'));
}

// Pid parameters set on one pid persist until reset, do not touch other pids, and reset restores
// the factory values read first.
void TestSimulatedUnit::pidParametersPersist()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    const Response factory = host.exchange(pidGet(2));
    QCOMPARE(factory.resp_case(), Response::kPidTunerGet);

    const Response set = host.exchange(makeCommand([](Command &c) {
        PidTunerSetPidReq *pid = c.mutable_pidtunerset();
        pid->set_pidid(2);
        pid->set_p(-7);
        pid->set_i(8);
        pid->set_d(9);
        pid->set_lowlimit(-100);
        pid->set_highlimit(100);
    }));
    // The set answer echoes only the pid id.
    QCOMPARE(text(set), text(makeResponse([](Response &r) { r.mutable_pidtunerset()->set_pidid(2); })));
    QCOMPARE(text(host.exchange(pidGet(2))), text(makeResponse([](Response &r) {
                 PidTunerGetPidResp *pid = r.mutable_pidtunerget();
                 pid->set_pidid(2);
                 pid->set_p(-7);
                 pid->set_i(8);
                 pid->set_d(9);
                 pid->set_lowlimit(-100);
                 pid->set_highlimit(100);
             })));
    // Pid 1 keeps its own values after pid 2 was changed.
    QVERIFY(!text(host.exchange(pidGet(1))).contains("p: -7"));

    // The answer's case name is spelled with a capital U in the protocol, as kPidTUnerReset.
    const Response reset = host.exchange(makeCommand([](Command &c) { c.mutable_pidtunerreset()->set_pidid(2); }));
    QCOMPARE(reset.resp_case(), Response::kPidTUnerReset);
    QCOMPARE(reset.pidtunerreset().pidid(), 2u);
    QCOMPARE(text(host.exchange(pidGet(2))), text(factory));
}

// Each row applies one edit to map 0, expects its result code, then reads one value or label that
// shows whether the edit took effect.
void TestSimulatedUnit::mapEdits_data()
{
    QTest::addColumn<Command>("edit");
    QTest::addColumn<int>("result");
    QTest::addColumn<Command>("check");
    QTest::addColumn<int>("expected");

    auto setValue = [](quint32 map, quint32 x, quint32 y, int value) {
        return makeCommand([=](Command &c) {
            auto *set = c.mutable_maptunersetmapvalue();
            set->set_mapid(map);
            set->set_x(x);
            set->set_y(y);
            set->set_value(value);
        });
    };
    auto getValue = [](quint32 map, quint32 x, quint32 y) {
        return makeCommand([=](Command &c) {
            auto *get = c.mutable_maptunergetmapvalue();
            get->set_mapid(map);
            get->set_x(x);
            get->set_y(y);
        });
    };
    auto setLabel = [](quint32 map, MapTunerMapAxis axis, quint32 position, int label) {
        return makeCommand([=](Command &c) {
            auto *set = c.mutable_maptunersetmaplabel();
            set->set_mapid(map);
            set->set_axis(axis);
            set->set_position(position);
            set->set_label(label);
        });
    };
    auto getLabel = [](quint32 map, MapTunerMapAxis axis, quint32 position) {
        return makeCommand([=](Command &c) {
            auto *get = c.mutable_maptunergetmaplabel();
            get->set_mapid(map);
            get->set_axis(axis);
            get->set_position(position);
        });
    };

    // Map 0: x 1000..6000 in steps of 1000, y 1..4, values 200 + 40 x + 25 y.
    QTest::newRow("value") << setValue(0, 2, 1, -999) << int(mapTunerOk) << getValue(0, 2, 1) << -999;
    // Map 0 has x positions 0 to 5, so x 6 is refused; the value at x 5, y 0 stays 200 + 40 × 5 +
    // 25 × 0 = 400.
    QTest::newRow("value outside the map") << setValue(0, 6, 0, 1) << int(mapTunerValidationError)
                                           << getValue(0, 5, 0) << 400;
    // There are three maps, so map 3 is not found; map 0 keeps its 200 at x 0, y 0.
    QTest::newRow("value of a missing map") << setValue(3, 0, 0, 1) << int(mapTunerMapNotFound)
                                            << getValue(0, 0, 0) << 200;
    QTest::newRow("x label") << setLabel(0, xAxis, 1, 1500) << int(mapTunerOk) << getLabel(0, xAxis, 1) << 1500;
    QTest::newRow("y label") << setLabel(0, yAxis, 3, 7) << int(mapTunerOk) << getLabel(0, yAxis, 3) << 7;
    // x labels must rise: position 1 holds 2000 and position 2 holds 3000, so 3000 at position 1
    // would equal its neighbour and is refused with mapTunerWrongValue.
    QTest::newRow("label breaking the rise") << setLabel(0, xAxis, 1, 3000) << int(mapTunerWrongValue)
                                             << getLabel(0, xAxis, 1) << 2000;
    // Setting a label to the value it already holds is accepted.
    QTest::newRow("same label again") << setLabel(0, xAxis, 0, 1000) << int(mapTunerOk)
                                      << getLabel(0, xAxis, 0) << 1000;
    // The y axis has positions 0 to 3, so position 4 is refused; position 3 keeps its label 4.
    QTest::newRow("label outside the axis") << setLabel(0, yAxis, 4, 9) << int(mapTunerValidationError)
                                            << getLabel(0, yAxis, 3) << 4;
    // An axis number that is neither x nor y is refused as a validation error, and the x labels
    // stay as they were.
    QTest::newRow("unknown axis") << setLabel(0, MapTunerMapAxis(5), 0, 1) << int(mapTunerValidationError)
                                  << getLabel(0, xAxis, 0) << 1000;
}

void TestSimulatedUnit::mapEdits()
{
    QFETCH(Command, edit);
    QFETCH(int, result);
    QFETCH(Command, check);
    QFETCH(int, expected);

    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());

    const Response answer = host.exchange(edit);
    // Label and value edits answer in different messages, so the result and the echoed fields are
    // read from the one matching the edit.
    const bool label = edit.req_case() == Command::kMapTunerSetMapLabel;
    QCOMPARE(int(label ? answer.maptunersetmaplabel().result() : answer.maptunersetmapvalue().result()), result);
    if (label) {
        QCOMPARE(answer.maptunersetmaplabel().mapid(), edit.maptunersetmaplabel().mapid());
        QCOMPARE(answer.maptunersetmaplabel().position(), edit.maptunersetmaplabel().position());
    } else {
        QCOMPARE(answer.maptunersetmapvalue().x(), edit.maptunersetmapvalue().x());
        QCOMPARE(answer.maptunersetmapvalue().y(), edit.maptunersetmapvalue().y());
    }

    // The check read itself must succeed; only the value or label it returns tells whether the
    // edit took.
    const Response read = host.exchange(check);
    if (check.req_case() == Command::kMapTunerGetMapLabel) {
        QCOMPARE(read.maptunergetmaplabel().result(), mapTunerOk);
        QCOMPARE(read.maptunergetmaplabel().label(), expected);
    } else {
        QCOMPARE(read.maptunergetmapvalue().result(), mapTunerOk);
        QCOMPARE(read.maptunergetmapvalue().value(), expected);
    }
}

// For every map the count announces, the details' sizes must match the axes and values the map
// request returns, with sizex × sizey values.
void TestSimulatedUnit::mapsMatchTheirDetails()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    const quint32 count = host.exchange(makeCommand([](Command &c) { c.mutable_maptunerstart(); }))
                              .maptunerstart()
                              .mapcount();
    QVERIFY(count > 0);
    for (quint32 id = 0; id < count; ++id) {
        const Response details = host.exchange(makeCommand([=](Command &c) {
            c.mutable_maptunergetmapdetails()->set_mapid(id);
        }));
        const Response map = host.exchange(makeCommand([=](Command &c) { c.mutable_maptunergetmap()->set_mapid(id); }));
        const auto &sizes = details.maptunergetmapdetails();
        QCOMPARE(sizes.mapid(), id);
        QCOMPARE(map.maptunergetmap().mapid(), id);
        QVERIFY(sizes.sizex() > 0 && sizes.sizey() > 0);
        QCOMPARE(quint32(map.maptunergetmap().x_size()), sizes.sizex());
        QCOMPARE(quint32(map.maptunergetmap().y_size()), sizes.sizey());
        QCOMPARE(quint32(map.maptunergetmap().values_size()), sizes.sizex() * sizes.sizey());
    }
}

// The factory faults, 4 active and 1 inactive as answers_data counts them, appear as five entries
// in the list; cleaning them empties both counts and the list.
void TestSimulatedUnit::faultsCleaned()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    const Command count = makeCommand([](Command &c) { c.mutable_faultgetfaultcount(); });
    const Command list = makeCommand([](Command &c) { c.mutable_faultgetfaults(); });

    const FaultGetFaultsResp faults = host.exchange(list).faultgetfaults();
    QCOMPARE(faults.faults_size(), 5);
    QCOMPARE(text(faults.faults(0)),
             QStringLiteral("type: 1 mode: 2 category: 17 faultId: 4102 componentId: 3"));

    QCOMPARE(host.exchange(makeCommand([](Command &c) { c.mutable_faultcleanfaults(); })).resp_case(),
             Response::kFaultCleanFaults);
    const Response cleared = host.exchange(count);
    QCOMPARE(cleared.resp_case(), Response::kFaultGetFaultCount);
    QCOMPARE(cleared.faultgetfaultcount().activefaultcount(), 0u);
    QCOMPARE(cleared.faultgetfaultcount().inactivefaultcount(), 0u);
    const Response empty = host.exchange(list);
    QCOMPARE(empty.resp_case(), Response::kFaultGetFaults);
    QCOMPARE(empty.faultgetfaults().faults_size(), 0);
}

// The status sequence each calibration mode goes through, one entry per phase, ending in Idle once
// the run is over.
void TestSimulatedUnit::calibration_data()
{
    using Status = DriverCalibrationStatusResp;
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("full") << int(FullAdaptation)
                          << QList<int>{Status::OutputWaiting, Status::OutputAdaptation, Status::ControlerWaiting,
                                        Status::ControlerAdaptation, Status::Idle};
    QTest::newRow("outputs") << int(OutputsOnly)
                             << QList<int>{Status::OutputWaiting, Status::OutputAdaptation, Status::Idle};
    QTest::newRow("controllers") << int(ControlersOnly)
                                 << QList<int>{Status::ControlerWaiting, Status::ControlerAdaptation, Status::Idle};
    QTest::newRow("dynamic") << int(Dynamic)
                             << QList<int>{Status::DynamicAdaptationWaiting, Status::DynamicAdaptation, Status::Idle};
}

// Starts a run and asks its status once per phase, 10 ms into each, while the clock crosses the
// 32-bit wrap.
void TestSimulatedUnit::calibration()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, steps);
    SimulatedUnit unit;
    QVERIFY(unit.start());
    unit.setClock([this] { return now.load(); });
    HostPort host(unit.portPath());

    now = 0xFFFFFF00u; // the run outlives a wrap of the clock
    const Response started = host.exchange(makeCommand([=](Command &c) {
        c.mutable_calibrationstart()->set_calibrationmode(CalibrationMode(mode));
    }));
    QCOMPARE(started.resp_case(), Response::kCalibrationStart);

    QList<int> seen;
    for (int step = 0; step < steps.size(); ++step) {
        // Step k asks at CalibrationPhaseMs × k + 10 ms after the start; the quint32 sum wraps
        // past zero, so the unit must measure elapsed time with the wrap.
        now = 0xFFFFFF00u + quint32(step) * SimUnitResponder::CalibrationPhaseMs + 10;
        seen.append(host.exchange(makeCommand([](Command &c) { c.mutable_calibrationstatus(); }))
                        .calibrationstatus()
                        .status());
    }
    QCOMPARE(seen, steps);
}

// After a start the unit streams CAN frames by itself; after a stop, frames already on their way
// may come before the stop answer, and none after it.
void TestSimulatedUnit::candumpStreamsUntilStopped()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    host.write(frameOf(makeCommand([](Command &c) { c.mutable_candumpstart(); })));

    // The start's answer plus eight CAN frames.
    const QList<Response> stream = host.readResponses(9);
    QCOMPARE(stream.size(), 9);
    QCOMPARE(stream[0].resp_case(), Response::kCandumpStart);
    QSet<quint32> ids;
    bool extended = false, empty = false;
    // Each CAN frame holds at most 8 data bytes on bus 0 or 1, and timestamps do not go backwards;
    // across the eight, at least three ids, one extended frame and one empty frame must appear.
    for (int k = 1; k < stream.size(); ++k) {
        QCOMPARE(stream[k].resp_case(), Response::kCandump);
        const CandumpResp &frame = stream[k].candump();
        QVERIFY(frame.data().size() <= 8);
        QVERIFY(frame.canid() <= 1);
        if (k > 1)
            QVERIFY(frame.timestamp() >= stream[k - 1].candump().timestamp());
        ids.insert(frame.msgid());
        extended = extended || frame.isextended();
        empty = empty || frame.data().empty();
    }
    QVERIFY(ids.size() >= 3);
    QVERIFY(extended);
    QVERIFY(empty);

    host.write(frameOf(makeCommand([](Command &c) { c.mutable_candumpstop(); })));
    // Reads past CAN frames still in flight until the stop answer; any other kind of answer fails
    // the test.
    for (;;) {
        const QList<Response> next = host.readResponses(1);
        QCOMPARE(next.size(), 1);
        if (next.first().resp_case() == Response::kCandumpStop)
            break;
        QCOMPARE(next.first().resp_case(), Response::kCandump);
    }
    // After the stop answer nothing arrives during five CAN frame intervals.
    QCOMPARE(host.drain(5 * SimulatedUnit::CanFrameIntervalMs), QByteArray());
}

// A silent unit records the requests it decodes but writes nothing, and answers again once its
// silence ends.
void TestSimulatedUnit::silentUnitOnlyRecords()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    unit.setSilent(true);
    HostPort host(unit.portPath());
    // Three frames: a ping, a CAN dump start and an undecodable payload.
    const QByteArray requests = frameOf(ping(1)) + frameOf(makeCommand([](Command &c) { c.mutable_candumpstart(); }))
        + frameOf(QByteArray::fromHex("0a7f01"));
    host.write(requests);
    QTRY_COMPARE(unit.bytesReceived(), qint64(requests.size()));
    // Only the two decodable requests are recorded, as frameDecoding found for an undecodable
    // payload.
    QCOMPARE(unit.receivedCommands().size(), 2);
    QCOMPARE(host.drain(5 * SimulatedUnit::CanFrameIntervalMs), QByteArray());

    // The first frame read after silence ends must be the pong, so the start sent while silent has
    // left no CAN stream running.
    unit.setSilent(false);
    QCOMPARE(host.exchange(ping(2)).pong().seq_no(), 2u);
}

// Every third logger answer is lost on its way; the unit counts it, so the
// sequence numbers that come show the gaps. Other answers all come.
void TestSimulatedUnit::lostAnswers()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    // Every third logger-data answer is dropped; other kinds are not affected.
    unit.loseAnswers(Response::kLoggerData, 3);
    HostPort host(unit.portPath());
    QCOMPARE(host.exchange(makeCommand([](Command &c) { c.mutable_loggerstart()->add_inputs(0); })).resp_case(),
             Response::kLoggerStarted);
    QByteArray requests;
    // Nine data requests alternate with nine pings, 18 requests in all: 6 data answers and 9 pongs
    // come, 15 frames.
    for (quint32 k = 0; k < 9; ++k)
        requests += frameOf(loggerData()) + frameOf(ping(k));
    host.write(requests);

    QList<quint32> seqNos, pongs;
    for (const Response &answer : host.readResponses(15)) {
        if (answer.resp_case() == Response::kLoggerData)
            seqNos.append(answer.loggerdata().seqno());
        else
            pongs.append(answer.pong().seq_no());
    }
    // Answers 2, 5 and 8 are lost, but their sequence numbers are spent.
    QCOMPARE(seqNos, QList<quint32>({0, 1, 3, 4, 6, 7}));
    QCOMPARE(pongs, QList<quint32>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(host.drain(50), QByteArray());

    // With the loss set to zero nothing is dropped, and the next sequence number is 9, after the
    // nine requested so far.
    unit.loseAnswers(Response::kLoggerData, 0);
    QCOMPARE(host.exchange(loggerData()).loggerdata().seqno(), 9u);
}

// A stalled unit reads nothing; what the host wrote meanwhile is answered
// after the stall, none of it lost.
void TestSimulatedUnit::stalledUnit()
{
    constexpr int StallMs = 1000;
    SimulatedUnit unit;
    QVERIFY(unit.start());
    HostPort host(unit.portPath());
    QCOMPARE(host.exchange(ping(1)).pong().seq_no(), 1u);
    const qint64 before = unit.bytesReceived();

    // The stall starts now; bytes written while it lasts stay unread in the terminal.
    unit.stall(StallMs);
    host.write(frameOf(ping(2)) + frameOf(ping(3)));
    // During the first 100 ms of the stall nothing comes back, and bytesReceived shows the unit
    // has read nothing.
    QCOMPARE(host.drain(100), QByteArray());
    QCOMPARE(unit.bytesReceived(), before);
    // The wait allows ten times the stall; both pings are then answered in order.
    const QList<Response> answers = host.readResponses(2, 10 * StallMs);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[0].pong().seq_no(), 2u);
    QCOMPARE(answers[1].pong().seq_no(), 3u);
}

// Through USB timing no answer reaches the host before the bus frame after
// its request reached the unit, and none overtakes another, also where one
// waits a frame longer. The host writes a ping every 0.3 ms and reads
// between writes; a host that reads late only makes the answers later.
void TestSimulatedUnit::usbTimedAnswers()
{
    // 400 pings 0.3 ms apart, about 120 ms of writing.
    constexpr quint32 Pings = 400;
    constexpr qint64 WriteIntervalNs = 300000;
    SimulatedUnit unit;
    QVERIFY(unit.start());
    unit.setUsbTiming(true);
    HostPort host(unit.portPath());
    std::vector<qint64> writtenNs;
    QList<quint32> seqNos;
    QStringList early;
    // Collects the answers whole by now and checks each against the earliest time its bus frame
    // allows; it runs between writes, so the host reads while it writes.
    const auto take = [&] {
        const QList<QByteArray> frames = host.framesArrived();
        const qint64 nowNs = DeadlineAlarm::nowNs();
        for (const QByteArray &payload : frames) {
            Response answer;
            QVERIFY(answer.ParseFromArray(payload.constData(), payload.size()));
            const quint32 seqNo = answer.pong().seq_no();
            seqNos.append(seqNo);
            // Guards the index into writtenNs before the time check.
            if (seqNo >= writtenNs.size())
                continue;
            // A request reaches the unit no sooner than ShortestWayInNs after the write; its
            // answer may go out no sooner than the start of the next bus frame plus FrameOffsetNs.
            // If it arrives 0.4 of a frame into frame n, the earliest answer is at the start of
            // frame n + 1 plus the offset.
            const qint64 reachedUnitNs = writtenNs[seqNo] + SimUsbScheduler::ShortestWayInNs;
            const qint64 earliestNs = (reachedUnitNs / SimUsbScheduler::FrameNs + 1) * SimUsbScheduler::FrameNs
                + SimUsbScheduler::FrameOffsetNs;
            if (nowNs < earliestNs)
                early.append(QStringLiteral("%1 read %2 us after it was written")
                                 .arg(seqNo)
                                 .arg((nowNs - writtenNs[seqNo]) / 1000));
        }
    };
    for (quint32 k = 0; k < Pings; ++k) {
        writtenNs.push_back(DeadlineAlarm::nowNs());
        host.write(frameOf(ping(k)));
        // Waits out the write interval in 20 µs sleeps, reading answers at each.
        while (DeadlineAlarm::nowNs() - writtenNs.back() < WriteIntervalNs) {
            QThread::usleep(20);
            take();
        }
    }
    QElapsedTimer waited;
    waited.start();
    // After the last write, waits up to three seconds for the remaining answers.
    while (seqNos.size() < int(Pings) && !waited.hasExpired(3000)) {
        QThread::usleep(100);
        take();
    }
    QVERIFY2(early.isEmpty(), qPrintable(early.mid(0, 5).join(QStringLiteral(", "))));
    QList<quint32> expected;
    for (quint32 k = 0; k < Pings; ++k)
        expected.append(k);
    // All 400 pongs, in the order written: none lost and none overtaking another.
    QCOMPARE(seqNos, expected);
}

// Each row pairs a misbehaviour with the exact bytes the host must read, and whether the payload
// after the length prefix parses as a Response.
void TestSimulatedUnit::misbehaviour_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("parses");

    QTest::newRow("two frames in one write")
        << int(TwoFramesInOneWrite) << QByteArray::fromHex("020000000801" "00000000") << true;
    QTest::newRow("empty frame") << int(EmptyFrame) << QByteArray::fromHex("00000000") << true;
    QTest::newRow("garbage") << int(Garbage) << QByteArray::fromHex("040000000a7f0102") << false;
    // Only the length goes out, with no payload, so the wire is exactly four bytes and no parse is
    // tried.
    QTest::newRow("oversize length") << int(OversizeLength) << QByteArray::fromHex("78563412") << true;
    QTest::newRow("unasked answer") << int(UnaskedAnswer) << QByteArray::fromHex("0400000008011800") << true;
    QTest::newRow("raw bytes") << int(RawBytes) << QByteArray("abc") << true;
}

// Triggers one misbehaviour and checks the wire byte for byte; what arrives must be exactly that,
// with nothing after it.
void TestSimulatedUnit::misbehaviour()
{
    QFETCH(int, action);
    QFETCH(QByteArray, wire);
    QFETCH(bool, parses);

    SimulatedUnit unit;
    QVERIFY(unit.start());
    // Output goes out in three-byte pieces, except for the two-frames row, where a chunk size of 0
    // keeps both frames in one write.
    unit.setChunkSize(action == TwoFramesInOneWrite ? 0 : 3);
    HostPort host(unit.portPath());
    switch (action) {
    case TwoFramesInOneWrite:
        unit.sendFrames({QByteArray::fromHex("0801"), QByteArray()});
        break;
    case EmptyFrame:
        unit.sendFrame(QByteArray());
        break;
    case Garbage:
        unit.sendGarbage();
        break;
    case OversizeLength:
        unit.sendOversizeLength(0x12345678u);
        break;
    case UnaskedAnswer:
        unit.sendResponse(makeResponse([](Response &r) { r.set_result(ok); }));
        break;
    default:
        unit.writeRaw("abc");
        break;
    }
    QCOMPARE(host.readBytes(wire.size()), wire);
    QCOMPARE(host.drain(20), QByteArray());
    // Only wires longer than a prefix hold a payload; it is parsed with the length the prefix
    // gives.
    if (wire.size() > 4) {
        Response response;
        QCOMPARE(response.ParseFromArray(wire.constData() + 4, int(qFromLittleEndian<quint32>(wire.constData()))),
                 parses);
    }
}

// Far more than the unit keeps of unread output: the zeros stream out as the
// host reads, and the answer to the request after the read follows them.
// Only the next read is answered so. Through USB timing the zeros follow
// the length, not the answers before it.
void TestSimulatedUnit::oversizeConfigurationAnswer_data()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("pseudo-terminal") << false;
    QTest::newRow("USB timing") << true;
}

void TestSimulatedUnit::oversizeConfigurationAnswer()
{
    QFETCH(bool, usb);
    // Three times what the unit keeps of unread output, so the answer can only go out while the
    // host reads it.
    constexpr int Length = 3 * SimulatedUnit::MaxPendingOutput;
    SimulatedUnit unit;
    QVERIFY(unit.start());
    unit.setUsbTiming(usb);
    unit.setOversizeConfigAnswer(quint32(Length));
    HostPort host(unit.portPath());
    host.write(frameOf(ping(2)) + frameOf(readConfiguration(0)) + frameOf(ping(3)));

    // The ping before the read is answered first, then the oversize length, then that many zero
    // bytes.
    QCOMPARE(host.readResponses(1).value(0).pong().seq_no(), 2u);
    const QByteArray prefix = host.readBytes(4);
    QCOMPARE(prefix.size(), 4);
    QCOMPARE(qFromLittleEndian<quint32>(prefix.constData()), quint32(Length));
    // Reading this many bytes takes the host a while, hence the longer timeout.
    QCOMPARE(host.readBytes(Length, 10000), QByteArray(Length, '\0'));
    // The pong for the ping after the read comes only after all the zeros.
    QCOMPARE(host.readResponses(1).value(0).pong().seq_no(), 3u);
    QCOMPARE(host.exchange(readConfiguration(0)).readconfiguration().data(),
             factoryConfigSegment(0, unit.serialNumber()).toStdString());
    // The oversize answer is used only once: the second read gets the factory segment. The four
    // recorded requests are both pings and both reads.
    QCOMPARE(unit.receivedCommands().size(), 4);
}

// Plugging into a catalog starts the unit and lists its port; unplugging removes the entry, stops
// the unit and hangs up the host's open terminal.
void TestSimulatedUnit::unplugHangsUpTheHost()
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit(QStringLiteral("SIM0042"));
    // plugInto starts the unit; no start() is called here.
    unit.plugInto(catalog);
    QVERIFY(unit.isStarted());

    const QList<SerialPortEntry> ports = catalog.availablePorts();
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports[0].systemLocation, unit.portPath());
    QCOMPARE(ports[0].serialNumber, QStringLiteral("SIM0042"));
    QCOMPARE(ports[0].vendorIdentifier, std::optional<quint16>(0x04D8));
    QCOMPARE(ports[0].productIdentifier, std::optional<quint16>(0xEEEF));

    HostPort host(unit.portPath());
    QVERIFY(host.isOpen());
    QCOMPARE(host.exchange(ping(3)).pong().seq_no(), 3u);

    // The host's descriptor is still open across the unplug.
    unit.unplug();
    QVERIFY(catalog.availablePorts().isEmpty());
    QVERIFY(!unit.isStarted());
    QVERIFY(unit.portEntry().isNull());
    unit.sendFrame("late"); // goes nowhere

    // The hang-up must show within a second as POLLHUP or POLLERR.
    pollfd slave{host.descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&slave, 1, 1000), 1);
    QVERIFY(slave.revents & (POLLHUP | POLLERR));
    char byte;
    errno = 0;
    // A read on the hung-up terminal may return end of file or fail with EIO; the test accepts
    // either.
    const ssize_t n = ::read(host.descriptor(), &byte, 1);
    QVERIFY2(n == 0 || (n < 0 && errno == EIO), qPrintable(QStringLiteral("read gave %1").arg(n)));
}

// Output written with no host attached, a stale answer, an unread frame and half a request must
// all be gone when a host opens the port again.
void TestSimulatedUnit::reopenedPortStartsClean()
{
    SimulatedUnit unit;
    QVERIFY(unit.start());
    QVERIFY(!unit.hostAttached());
    // Written before any host has opened the port.
    unit.sendFrame("before anyone listens");
    const QByteArray pingFrame = frameOf(ping(1));
    {
        HostPort first(unit.portPath());
        QCOMPARE(first.exchange(ping(1)).pong().seq_no(), 1u);
        QVERIFY(unit.hostAttached());
        // An answer the host never reads, then half of a request.
        first.write(pingFrame + pingFrame.left(6));
        // The first exchange's ping, the unread ping and six bytes of a third: the unit has read
        // all of them.
        QTRY_COMPARE(unit.bytesReceived(), qint64(2 * pingFrame.size() + 6));
        unit.sendFrame("unread");
    }
    // Closing the only host descriptor detaches the host; the unit sees it on its own thread,
    // hence the wait.
    QTRY_VERIFY(!unit.hostAttached());
    unit.sendFrame("nobody listens");

    HostPort second(unit.portPath());
    second.write(frameOf(ping(2)));
    const QList<Response> answers = second.readResponses(1);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().pong().seq_no(), 2u);
    // Only the pong for ping 2 arrives: the stale answer and the three frames sent while nobody
    // read are not delivered.
    QCOMPARE(second.drain(50), QByteArray());
    // Three recorded requests: ping 1 twice and ping 2. The six bytes of the half request were not
    // joined to the second host's ping.
    QCOMPARE(unit.receivedCommands().size(), 3);
}

// Ended while its timers stream CAN frames to a host that reads them: its
// thread stops, and the host sees the port hang up.
void TestSimulatedUnit::endedWhileStreaming()
{
    auto unit = std::make_unique<SimulatedUnit>();
    QVERIFY(unit->start());
    HostPort host(unit->portPath());
    host.write(frameOf(makeCommand([](Command &c) { c.mutable_candumpstart(); })));
    // The start answer plus two CAN frames show the stream is running before the unit is
    // destroyed.
    QCOMPARE(host.readResponses(3).size(), 3);
    // Destroying the unit while its timers stream stops its thread.
    unit.reset();

    // The host sees the terminal hang up within a second.
    pollfd slave{host.descriptor(), POLLIN, 0};
    QCOMPARE(::poll(&slave, 1, 1000), 1);
    QVERIFY(slave.revents & (POLLHUP | POLLERR));
}

// A process that cannot start another thread still has a unit: it answers
// from the event loop of the thread that made it.
void TestSimulatedUnit::answersWithoutAThreadOfItsOwn()
{
    std::unique_ptr<SimulatedUnit> unit;
    {
        // Only the unit's construction runs while new threads are refused; start() and the rest
        // run after the guard is gone.
        const NoNewThreads noThreads;
        unit = std::make_unique<SimulatedUnit>();
    }
    QVERIFY(unit->start());
    HostPort host(unit->portPath());
    host.write(frameOf(ping(9)));
    // HostPort reads do not run the event loop, so QTRY_COMPARE must run it first; that is where
    // the unit reads and answers the ping.
    QTRY_COMPARE(unit->receivedCommands().size(), 1);
    QCOMPARE(host.readResponses(1).value(0).pong().seq_no(), 9u);
}

// Runs the tests under a core application without a GUI; the queued signals and the QTRY loops
// need its event loop.
QTEST_GUILESS_MAIN(TestSimulatedUnit)
#include "tst_simulatedunit.moc"
