// Frame reassembly on its own, with the bytes arriving in pieces at given
// moments, while the unit keeps answering: damage loses the frame boundary,
// the loss is told, and every whole answer after the damage comes back;
// answers carried inside another are never taken for it; a newer unit's
// answers are read; the work and the memory stay bounded whatever arrives.
// Also the checks that tell an answer from other bytes.

#include "answercheck.h"
#include "countedchecks.h"
#include "framereader.h"
#include "fuzz/piecedevice.h"
#include "unitstreams.h"

#include "Config.pb.h"
#include "commands.pb.h"

#include <QtEndian>
#include <QtTest>

#include <random>

namespace {

// Bytes that reach the port at a moment; none stands for a poll tick. With
// moreWaiting, the system holds bytes for the port that it has not read yet.
struct Arrival {
    qint64 atMs;
    QByteArray bytes;
    bool moreWaiting = false;
};

QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(length, bytes.data());
    return bytes;
}

QByteArray pidAnswer()
{
    Response response;
    response.set_version(1);
    response.mutable_pidtunerget()->set_pidid(3);
    response.mutable_pidtunerget()->set_p(-250);
    return serialized(response);
}

QByteArray pongAnswer(quint32 seqNo)
{
    Response response;
    response.set_version(1);
    response.mutable_pong()->set_seq_no(seqNo);
    return serialized(response);
}

QString answerEvent(const QByteArray &payload)
{
    return QStringLiteral("answer ") + QString::fromLatin1(payload.toHex(' '));
}

const QString lost = QStringLiteral("lost");

QList<Arrival> oneByOne(const QList<QByteArray> &pieces, qint64 stepMs = 20)
{
    QList<Arrival> arrivals;
    for (const QByteArray &piece : pieces)
        arrivals.append({stepMs * arrivals.size(), piece});
    return arrivals;
}

// A stream as the unit's USB packets bring it, one a millisecond.
QList<Arrival> inPackets(const QByteArray &stream)
{
    QList<QByteArray> pieces;
    for (int at = 0; at < stream.size(); at += 64)
        pieces << stream.mid(at, 64);
    return oneByOne(pieces, 1);
}

QStringList answers(const QList<QByteArray> &payloads)
{
    QStringList events;
    for (const QByteArray &payload : payloads)
        events << answerEvent(payload);
    return events;
}

QByteArray withLength(const QByteArray &framed, quint32 length)
{
    return lengthOnly(length) + framed.mid(4);
}

const QString contradicted = QStringLiteral("contradicted");

// Read as the link reads: at every arrival or tick, until the reader has
// nothing more to give. With ends, also the answers' ends contradicted.
QStringList readEvents(FrameReader &reader, const QList<Arrival> &arrivals, bool ends = false)
{
    PieceDevice device;
    QStringList told;
    for (const Arrival &arrival : arrivals) {
        device.arrive(arrival.bytes);
        for (;;) {
            std::optional<std::string> payload = reader.readFrame(device, arrival.atMs, arrival.moreWaiting);
            if (ends && reader.takeContradiction())
                told << contradicted;
            if (reader.takeLoss())
                told << lost;
            if (!payload)
                break;
            told << answerEvent(QByteArray::fromStdString(*payload));
        }
    }
    return told;
}

QByteArray repeated(const QByteArray &pattern, int size)
{
    QByteArray stream;
    while (stream.size() < size)
        stream += pattern;
    return stream.left(size);
}

// Whether a whole frame that passes the check begins inside the frame.
bool carriesAnAnswer(const QByteArray &frame)
{
    for (int offset = 1; offset + 4 <= frame.size(); ++offset) {
        const quint32 length = qFromLittleEndian<quint32>(frame.constData() + offset);
        if (length <= quint32(frame.size() - offset - 4) && AnswerCheck::accepts(frame.constData() + offset + 4, length))
            return true;
    }
    return false;
}

// Pieces as a USB full-speed link brings them, about a megabyte a second,
// from startMs on.
QList<Arrival> atFullSpeed(const QByteArray &stream, int pieceSize, qint64 startMs = 0)
{
    QList<Arrival> arrivals;
    for (int at = 0; at < stream.size(); at += pieceSize)
        arrivals.append({startMs + at / 1000, stream.mid(at, pieceSize)});
    return arrivals;
}

// The checks as they would be if reading cost nothing: what the reader
// hands on with a store that never runs dry.
bool acceptsUnbounded(const char *data, size_t size, qint64 &)
{
    return AnswerCheck::accepts(data, size);
}

bool acceptsNewerUnbounded(const char *data, size_t size, qint64 &)
{
    return AnswerCheck::acceptsNewer(data, size);
}

// The frames of the answers back to back, with one byte lost at `lostAt`
// in the frame of answer `damaged`.
QByteArray withByteLost(const QList<QByteArray> &payloads, int damaged, int lostAt)
{
    QByteArray stream;
    for (int i = 0; i < payloads.size(); ++i) {
        QByteArray frame = framed(payloads[i]);
        if (i == damaged)
            frame.remove(lostAt, 1);
        stream += frame;
    }
    return stream;
}

// A device that says bytes wait but gives none when read.
class StuckDevice : public QIODevice {
public:
    explicit StuckDevice(qint64 readResult) : readResult(readResult) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 100; }

protected:
    qint64 readData(char *, qint64) override { return readResult; }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const qint64 readResult;
};

} // namespace

Q_DECLARE_METATYPE(Arrival)

class TestFrameReader : public QObject {
    Q_OBJECT

private slots:
    void reassembly_data();
    void reassembly();
    void answerEnds_data();
    void answerEnds();
    void carriedAnswers_data();
    void carriedAnswers();
    void zeroHeavyAnswers_data();
    void zeroHeavyAnswers();
    void largeAnswersAfterDamage_data();
    void largeAnswersAfterDamage();
    void boundedWork_data();
    void boundedWork();
    void bufferGivenBack();
    void deviceGivingNothing_data();
    void deviceGivingNothing();
    void answerCheck_data();
    void answerCheck();
    void answerBeginning_data();
    void answerBeginning();
};

void TestFrameReader::reassembly_data()
{
    QTest::addColumn<QList<Arrival>>("arrivals");
    QTest::addColumn<QStringList>("events");

    QList<QByteArray> a;
    QList<QByteArray> f;
    for (quint32 i = 0; i < 6; ++i) {
        a << loggerAnswer(i);
        f << framed(a.last());
    }
    const QByteArray stream = f[0] + f[1] + f[2] + f[3];

    QTest::newRow("whole answers cut anywhere, none lost")
        << oneByOne({stream.left(2), stream.mid(2, 5), stream.mid(7, f[0].size() + 3),
                     stream.mid(f[0].size() + 10)})
        << answers({a[0], a[1], a[2], a[3]});
    QTest::newRow("answer with its first byte lost")
        << oneByOne({f[0], f[1].mid(1), f[2], f[3]}) << QStringList{answerEvent(a[0]), lost} + answers({a[2], a[3]});
    QTest::newRow("seven stray bytes before an answer")
        << oneByOne({f[0], QByteArray::fromHex("07 00 00 00 99 99 99") + f[1], f[2]})
        << QStringList{answerEvent(a[0]), lost} + answers({a[1], a[2]});
    QTest::newRow("length over the bound")
        << oneByOne({f[0], withLength(f[1], 0x7FFFFFF0u), f[2], f[3]})
        << QStringList{answerEvent(a[0]), lost} + answers({a[2], a[3]});
    QTest::newRow("length within the bound contradicted by the answers after it")
        << oneByOne({f[0], withLength(f[1], 900000), f[2], f[3], f[4]})
        << QStringList{answerEvent(a[0]), lost} + answers({a[2], a[3], a[4]});
    QTest::newRow("length within the bound contradicted by the next answer's first bytes")
        << oneByOne({withLength(f[0], 5000) + f[1].left(7), f[1].mid(7, 9), f[1].mid(16) + f[2].left(3),
                     f[2].mid(3)})
        << QStringList{lost} + answers({a[1], a[2]});
    QTest::newRow("junk with a length within the bound before the first answer")
        << oneByOne({QByteArray::fromHex("60 27 09 00 12 34") + f[0], f[1]}) << QStringList{lost} + answers({a[0], a[1]});
    QTest::newRow("junk before the first answer")
        << oneByOne({QByteArray::fromHex("9a f3 81 7f 05") + f[0], f[1]}) << QStringList{lost} + answers({a[0], a[1]});
    QTest::newRow("a run of zero bytes")
        << oneByOne({f[0], QByteArray(5000, '\0'), f[1]}) << QStringList{answerEvent(a[0]), lost, answerEvent(a[1])};
    QTest::newRow("16 MiB announced, zeros sent, then answers")
        << oneByOne({lengthOnly(16 * 1024 * 1024) + QByteArray(300000, '\0'), QByteArray(300000, '\0') + f[0], f[1]})
        << QStringList{lost} + answers({a[0], a[1]});
    QTest::newRow("a whole frame that is no answer")
        << oneByOne({f[0] + framed(QByteArray::fromHex("0a7f0102")) + f[1]})
        << QStringList{answerEvent(a[0]), lost, answerEvent(a[1])};
    QTest::newRow("an empty frame is no answer")
        << oneByOne({framed({}) + framed(pidAnswer())}) << QStringList{lost, answerEvent(pidAnswer())};
    QTest::newRow("one loss over several reads told once")
        << oneByOne({lengthOnly(0x7FFFFFF0u), QByteArray(100, '\x55'), QByteArray(100, '\x55'), f[0]})
        << QStringList{lost, answerEvent(a[0])};
    QTest::newRow("each loss told")
        << oneByOne({f[0] + "junk" + f[1] + QByteArray(3, '\0') + f[2]})
        << QStringList{answerEvent(a[0]), lost, answerEvent(a[1]), lost, answerEvent(a[2])};

    // A frame cut short, then the next answer 1.3 s later: whether or not a
    // poll tick falls into the silence, the answer comes back alone.
    const QByteArray cut = f[0].left(10);
    QTest::newRow("cut frame, a tick in the silence, then an answer")
        << QList<Arrival>{{0, cut}, {999, {}}, {1000, {}}, {1300, f[1]}} << QStringList{lost, answerEvent(a[1])};
    QTest::newRow("cut frame, no tick in the silence, then an answer")
        << QList<Arrival>{{0, cut}, {500, {}}, {1300, f[1]}, {1320, f[2]}}
        << QStringList{lost} + answers({a[1], a[2]});
    QTest::newRow("cut frame, the next answer within the second")
        << QList<Arrival>{{0, cut}, {600, f[1]}} << QStringList{lost, answerEvent(a[1])};
    QTest::newRow("half a length, a second of silence, then an answer")
        << QList<Arrival>{{0, f[0] + f[1].left(2)}, {2000, {}}, {3000, f[2]}}
        << QStringList{answerEvent(a[0]), lost, answerEvent(a[2])};
    // A tick between every two bytes, each byte within a second of the last.
    QList<Arrival> trickle;
    for (int i = 0; i < f[3].size(); ++i)
        trickle << Arrival{900 * i, f[3].mid(i, 1)} << Arrival{900 * i + 450, {}};
    QTest::newRow("bytes trickling in within a second of each other")
        << trickle << QStringList{answerEvent(a[3])};
    // The thread was busy for seconds while the rest arrived; the tick comes
    // before the port has read it.
    QTest::newRow("rest waiting in the system after a busy thread is no silence")
        << QList<Arrival>{{0, cut}, {3000, {}, true}, {3001, f[0].mid(10)}} << QStringList{answerEvent(a[0])};
    QTest::newRow("answers after a silence dropped only the frame begun")
        << QList<Arrival>{{0, f[0] + cut}, {1000, {}}, {1001, f[2]}} << QStringList{answerEvent(a[0]), lost, answerEvent(a[2])};
    QTest::newRow("whole answers behind a frame begun come back in the silence")
        << QList<Arrival>{{0, withLength(f[0], 5000) + f[1] + f[2].left(5)}, {1000, {}}}
        << QStringList{lost, answerEvent(a[1]), lost};

    // A loss that lasts stays in view: said again each second while bytes
    // keep arriving, and not while the port is quiet.
    QList<Arrival> lasting;
    for (qint64 atMs = 0; atMs <= 3000; atMs += 200)
        lasting << Arrival{atMs, QByteArray(64, '\x55')};
    lasting << Arrival{3600, {}} << Arrival{3700, f[0]};
    QTest::newRow("a lasting loss said again each second while bytes arrive")
        << lasting << QStringList{lost, lost, lost, lost, answerEvent(a[0])};
    // A configuration segment arriving at 11.5 KB/s: for 18 s nothing says
    // it is no answer.
    std::mt19937 random(3);
    const QByteArray slow = configurationAnswer(0, 200 * 1024, random);
    QList<Arrival> slowly{{0, QByteArray(1, '\x55')}};
    for (int at = 0; at < slow.size() + 4; at += 64)
        slowly << Arrival{1 + at * 2 / 23, framed(slow).mid(at, 64)};
    QTest::newRow("a stray byte, then a large answer arriving slowly: the loss said once")
        << slowly << QStringList{lost, answerEvent(slow)};

    // A newer unit's answers: fields and answer kinds this schema does not
    // know are no damage.
    QList<QByteArray> newer;
    QByteArray newerStream;
    QByteArray newerWithLoss;
    for (quint32 i = 1; i <= 1000; ++i) {
        newer << newerLoggerAnswer(i);
        newerStream += framed(newer.last());
        newerWithLoss += i == 501 ? framed(newer.last()).mid(1) : framed(newer.last());
    }
    QTest::newRow("a newer unit's answers, each with a field this schema lacks")
        << inPackets(newerStream) << answers(newer);
    QList<QByteArray> withNewKinds;
    QByteArray newKindStream;
    for (quint32 i = 1; i <= 1000; ++i) {
        withNewKinds << loggerAnswer(i);
        if (i % 10 == 0)
            withNewKinds << newKindAnswer(i);
    }
    for (const QByteArray &payload : withNewKinds)
        newKindStream += framed(payload);
    QTest::newRow("an answer of a new kind after every tenth answer")
        << inPackets(newKindStream) << answers(withNewKinds);
    QTest::newRow("a byte lost after answer 500 of a newer unit's answers")
        << inPackets(newerWithLoss) << answers(newer.mid(0, 500)) + QStringList{lost} + answers(newer.mid(501));
    QTest::newRow("after a second of silence a newer unit's answer is read at once")
        << QList<Arrival>{{0, QByteArray::fromHex("9a f3 81 7f 05")}, {1000, {}}, {1300, framed(newer[0])}}
        << QStringList{lost, answerEvent(newer[0])};
}

void TestFrameReader::reassembly()
{
    QFETCH(QList<Arrival>, arrivals);
    QFETCH(QStringList, events);

    FrameReader reader(&AnswerCheck::accepts);
    QCOMPARE(readEvents(reader, arrivals), events);
}

void TestFrameReader::answerEnds_data()
{
    QTest::addColumn<QList<Arrival>>("arrivals");
    QTest::addColumn<QStringList>("events");
    // Whether the last answer's end is still to be judged.
    QTest::addColumn<bool>("endOpen");

    std::mt19937 random(6);
    const QByteArray segment0 = configurationAnswer(0, 2000, random);
    const QByteArray segment6 = configurationAnswer(6, 300, random);
    const QByteArray pong = pongAnswer(1);
    // A byte lost in the erased flash at the end: the answer takes the next
    // frame's first byte, and still reads as one.
    const QByteArray damaged = framed(segment0).remove(framed(segment0).size() - 10, 1);
    const QByteArray taken = damaged.mid(4) + framed(segment6).left(1);
    QVERIFY(AnswerCheck::accepts(taken.constData(), size_t(taken.size())));

    QTest::newRow("whole answers: no end contradicted")
        << oneByOne({framed(segment0) + framed(segment6), framed(pong)}) << answers({segment0, segment6, pong}) << true;
    QTest::newRow("a byte lost at the end of a configuration segment")
        << oneByOne({damaged + framed(segment6) + framed(pong)})
        << QStringList{answerEvent(taken), contradicted, lost, answerEvent(pong)} << true;
    QTest::newRow("the bytes after it come in pieces")
        << oneByOne({damaged + framed(segment6).left(1), framed(segment6).mid(1, 2), framed(segment6).mid(3) + framed(pong)})
        << QStringList{answerEvent(taken), contradicted, lost, answerEvent(pong)} << true;
    QTest::newRow("the bytes after it still to come") << oneByOne({damaged + framed(segment6).left(3)})
                                                     << QStringList{answerEvent(taken)} << true;
    QTest::newRow("a frame begun after it, then silence")
        << QList<Arrival>{{0, framed(pong) + framed(segment6).left(30)}, {1000, {}}}
        << QStringList{answerEvent(pong), lost} << false;
    QTest::newRow("nothing after it, then silence")
        << QList<Arrival>{{0, framed(pong)}, {1000, {}}} << QStringList{answerEvent(pong)} << false;
    // No answer, but a frame boundary where the answer ends.
    QTest::newRow("an empty frame after it confirms its end")
        << oneByOne({framed(pong) + framed({}) + framed(segment6)})
        << QStringList{answerEvent(pong), lost, answerEvent(segment6)} << true;
    QTest::newRow("a frame that may still be an answer after it")
        << oneByOne({framed(pong) + framed(segment6).left(40)}) << QStringList{answerEvent(pong)} << false;
}

// An answer whose end the next bytes contradict at once is told apart from
// one followed by a frame, a cut frame or silence.
void TestFrameReader::answerEnds()
{
    QFETCH(QList<Arrival>, arrivals);
    QFETCH(QStringList, events);
    QFETCH(bool, endOpen);

    FrameReader reader(&AnswerCheck::accepts);
    QCOMPARE(readEvents(reader, arrivals, true), events);
    QCOMPARE(reader.lastAnswerEndOpen(), endOpen);
}

void TestFrameReader::carriedAnswers_data()
{
    QTest::addColumn<QByteArray>("carrier");

    Response can;
    can.set_version(1);
    can.mutable_candump()->set_canid(0x18FEF100);
    can.mutable_candump()->set_timestamp(123456);
    can.mutable_candump()->set_isextended(true);
    can.mutable_candump()->set_data(std::string("\x02\x00\x00\x00\x18\x00\x00\x00", 8));
    QTest::newRow("CAN frame whose data reads as a frame with an answer") << serialized(can);

    Response fatal;
    fatal.set_version(1);
    fatal.mutable_fatalerror()->set_message("watchdog");
    fatal.mutable_fatalerror()->set_details((framed(pongAnswer(7)) + QByteArray::fromHex("010203")).toStdString());
    QTest::newRow("fatal error whose details hold a framed answer") << serialized(fatal);

    // A segment is a record's length, the record and padding; this record
    // also reads as an answer.
    ConfigData config;
    config.mutable_units()->set_pressureunit(Units::Bar);
    QByteArray segment = framed(serialized(config));
    segment += QByteArray(32 - segment.size(), char(0xFF));
    Response configuration;
    configuration.set_version(1);
    configuration.mutable_readconfiguration()->set_segment(0);
    configuration.mutable_readconfiguration()->set_data(segment.toStdString());
    QTest::newRow("configuration segment whose record reads as an answer") << serialized(configuration);
}

// Between two answers, the carrier arrives cut once, at every offset; the
// whole answers it carries must never be taken for it.
void TestFrameReader::carriedAnswers()
{
    QFETCH(QByteArray, carrier);
    const QByteArray frame = framed(carrier);
    QVERIFY(carriesAnAnswer(frame));

    const QStringList expected = answers({pongAnswer(1), carrier, pongAnswer(2)});
    for (int cut = 1; cut < frame.size(); ++cut) {
        FrameReader reader(&AnswerCheck::accepts);
        const QStringList events = readEvents(
            reader, oneByOne({framed(pongAnswer(1)) + frame.left(cut), frame.mid(cut) + framed(pongAnswer(2))}));
        QVERIFY2(events == expected, qPrintable(QStringLiteral("cut after byte %1: %2").arg(cut).arg(events.join(", "))));
    }
}

void TestFrameReader::zeroHeavyAnswers_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("largestPiece");
    QTest::addColumn<bool>("randomPieces");
    QTest::newRow("64-byte pieces") << 40u << 64 << false;
    QTest::newRow("pieces of 1 to 600 bytes") << 282u << 600 << true;
}

// Logger answers of a unit with unused inputs carry, here and there, a
// length and bytes that pass the check, which a piece may end right after.
// Undamaged, every answer comes back and no loss is told.
void TestFrameReader::zeroHeavyAnswers()
{
    QFETCH(quint32, seed);
    QFETCH(int, largestPiece);
    QFETCH(bool, randomPieces);

    ZeroHeavyLogger logger(seed);
    QList<QByteArray> sent;
    QByteArray stream;
    for (int i = 0; i < 20000; ++i) {
        sent << logger.nextPayload();
        stream += framed(sent.last());
    }
    std::mt19937 sizes(seed);
    PieceDevice device;
    FrameReader reader(&AnswerCheck::accepts);
    QList<QByteArray> taken;
    int losses = 0;
    qint64 nowMs = 0;
    for (int at = 0; at < stream.size(); ++nowMs) {
        const int size = randomPieces ? 1 + int(sizes() % quint32(largestPiece)) : largestPiece;
        device.arrive(stream.mid(at, size));
        at += size;
        while (std::optional<std::string> payload = reader.readFrame(device, nowMs)) {
            losses += reader.takeLoss();
            taken << QByteArray::fromStdString(*payload);
        }
        losses += reader.takeLoss();
    }
    QCOMPARE(losses, 0);
    QCOMPARE(taken.size(), sent.size());
    QVERIFY(taken == sent);
}

void TestFrameReader::largeAnswersAfterDamage_data()
{
    QTest::addColumn<QList<Arrival>>("arrivals");
    // At least this many answers come back.
    QTest::addColumn<int>("least");

    std::mt19937 random(28);
    QList<QByteArray> maps;
    for (quint32 id = 0; id < 40; ++id)
        maps << mapReadout(id, random);
    const int mapFrame = maps[3].size() + 4;
    for (int place = 0; place < 6; ++place) {
        const int lostAt = 3 + place * (mapFrame - 4) / 5;
        QTest::addRow("40 map read-outs, a byte lost at %d of map 3", lostAt)
            << atFullSpeed(withByteLost(maps, 3, lostAt), 64) << 37;
    }

    QList<QByteArray> configurations;
    for (quint32 segment = 0; segment < 8; ++segment)
        configurations << configurationAnswer(segment, 51 * 1024, random);
    // As a link thread that was kept busy finds them waiting.
    for (int lostAt : {40, 20000, 52000}) {
        QTest::addRow("8 configuration answers of 51 KiB in 64 KiB pieces, a byte lost at %d of the second", lostAt)
            << atFullSpeed(withByteLost(configurations, 1, lostAt), 64 * 1024) << 6;
    }
    QList<QByteArray> largeConfigurations;
    for (quint32 segment = 0; segment < 8; ++segment)
        largeConfigurations << configurationAnswer(segment, 99 * 1024, random);
    QTest::newRow("8 configuration answers of 99 KiB in 64 KiB pieces, a byte lost in the second")
        << atFullSpeed(withByteLost(largeConfigurations, 1, 30000), 64 * 1024) << 6;

    QList<QByteArray> faultLists;
    for (int i = 0; i < 8; ++i)
        faultLists << faultList(1500, random);
    for (int lostAt : {9, 15000}) {
        QTest::addRow("8 fault lists of 1,500 faults, a byte lost at %d of the second", lostAt)
            << atFullSpeed(withByteLost(faultLists, 1, lostAt), 64) << 6;
    }

    // The unit reset while it sent a fault list; the user asks again every
    // two seconds.
    const QByteArray list = framed(faultList(1500, random));
    QList<Arrival> askedAgain = atFullSpeed(list.left(20000), 64);
    for (int ask = 1; ask <= 10; ++ask) {
        // The link's tick in the silence.
        askedAgain += Arrival{2000 * ask - 1000, {}};
        askedAgain += atFullSpeed(list, 64, 2000 * ask);
    }
    QTest::newRow("a fault list cut short, then asked again every 2 s") << askedAgain << 10;
}

// After damage in one large answer, those after it come back as they would
// if checking cost nothing, by the time the unit falls silent: the check
// store is never run dry by what a unit sends.
void TestFrameReader::largeAnswersAfterDamage()
{
    QFETCH(QList<Arrival>, arrivals);
    QFETCH(int, least);
    // The unit falls silent at the end, which ends any wait on a frame.
    arrivals << Arrival{arrivals.last().atMs + FrameReader::SilenceMs, {}};

    FrameReader unbounded(&acceptsUnbounded, &acceptsNewerUnbounded);
    const QStringList expected = readEvents(unbounded, arrivals);
    QVERIFY2(expected.size() - expected.count(lost) >= least, qPrintable(QString::number(expected.size())));

    FrameReader reader(&AnswerCheck::accepts);
    const QStringList events = readEvents(reader, arrivals);
    QCOMPARE(events.size(), expected.size());
    QVERIFY(events == expected);
}

void TestFrameReader::boundedWork_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("answersInStream");

    constexpr int MiB = 1024 * 1024;
    // Bytes no unit sends, from another device on the port.
    const QByteArray nearBound = repeated(QByteArray::fromHex("ffff0f00 020000001800"), MiB + MiB / 4);
    QTest::newRow("a length near the bound before each small answer")
        << QByteArray("\x55" + nearBound) << 64 << int(nearBound.size() / 10);
    QTest::newRow("version fields without end") << repeated(QByteArray::fromHex("0800"), MiB) << 64 << 0;
    QTest::newRow("zero bytes") << QByteArray(MiB / 4, '\0') << 64 << 0;
    std::mt19937 random(7);
    QByteArray noise(MiB, Qt::Uninitialized);
    std::generate(noise.begin(), noise.end(), [&random] { return char(random() % 16); });
    QTest::newRow("random bytes below 0x10, lengths mostly within the bound") << noise << 64 << 0;
    // What the unit sends, at its largest and all at once.
    Response largest;
    largest.mutable_fatalerror()->set_details(std::string(FrameReader::MaxFrameLength - 8, 'Z'));
    QTest::newRow("answers of the largest length") << repeated(framed(serialized(largest)), 3 * (MiB + 4)) << 64 << 3;
    QByteArray burst;
    for (quint32 i = 0; i < 5000; ++i)
        burst += framed(loggerAnswer(i, 128));
    QTest::newRow("a burst of answers in one arrival") << burst << burst.size() << 5000;
    // Each frame would be walked to the end they all share, and fail there.
    const QByteArray toOneEnd = framesToOneEnd(64 * 1024);
    QTest::newRow("frames that all fail at the byte they end at") << repeated(toOneEnd, 4 * toOneEnd.size()) << 64 << 0;
    const QByteArray pong = framed(pongAnswer(0));
    const QByteArray afterAnswers = framesToOneEnd(64 * 1024, pong);
    QTest::newRow("the same, each met after an answer")
        << repeated(afterAnswers, 4 * afterAnswers.size()) << 64 << 4 * int(afterAnswers.count(pong));
}

// Each whole frame is checked once when it comes to the head, and a frame
// that passes only the newer check in a loss has the one after it checked
// once: at most two checks of each kind per byte. The bytes the checks are
// given, which they walk, and the held bytes stay within their bounds.
void TestFrameReader::boundedWork()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pieceSize);
    QFETCH(int, answersInStream);

    CountedChecks::reset();
    FrameReader reader(&CountedChecks::accepts, &CountedChecks::acceptsNewer);
    PieceDevice device;
    qint64 held = 0;
    int taken = 0;
    for (int at = 0; at < stream.size(); at += pieceSize) {
        device.arrive(stream.mid(at, pieceSize));
        while (reader.readFrame(device, at / 640)) {
            ++taken;
            held = qMax(held, reader.heldCapacity());
        }
        held = qMax(held, reader.heldCapacity());
    }
    QVERIFY2(CountedChecks::strict <= 2 * stream.size(),
             qPrintable(QString::number(double(CountedChecks::strict) / stream.size())));
    QVERIFY2(CountedChecks::newer <= 2 * stream.size(),
             qPrintable(QString::number(double(CountedChecks::newer) / stream.size())));
    QVERIFY2(CountedChecks::bytes <= FrameReader::CheckedPerByte * stream.size() + FrameReader::CheckedAhead,
             qPrintable(QString::number(double(CountedChecks::bytes) / stream.size())));
    QVERIFY2(held <= FrameReader::HeldBytes, qPrintable(QString::number(held)));
    QCOMPARE(taken, answersInStream);
}

// After an answer of the largest length, the next small answer leaves no
// large buffer behind.
void TestFrameReader::bufferGivenBack()
{
    Response largest;
    largest.mutable_fatalerror()->set_details(std::string(FrameReader::MaxFrameLength - 8, 'Z'));
    const QByteArray large = framed(serialized(largest));
    FrameReader reader(&AnswerCheck::accepts);
    QList<Arrival> arrivals;
    for (int at = 0; at < large.size(); at += 60000)
        arrivals << Arrival{at / 60000, large.mid(at, 60000)};
    arrivals << Arrival{100, framed(pidAnswer())};
    QCOMPARE(readEvents(reader, arrivals), answers({serialized(largest), pidAnswer()}));
    QVERIFY2(reader.heldCapacity() <= 2 * FrameReader::TakeInBytes, qPrintable(QString::number(reader.heldCapacity())));
}

void TestFrameReader::deviceGivingNothing_data()
{
    QTest::addColumn<qint64>("readResult");
    QTest::newRow("read gives nothing") << qint64(0);
    QTest::newRow("read fails") << qint64(-1);
}

// The round ends instead of asking the device again and again.
void TestFrameReader::deviceGivingNothing()
{
    QFETCH(qint64, readResult);
    StuckDevice device(readResult);
    FrameReader reader(&AnswerCheck::accepts);
    QCOMPARE(reader.readFrame(device, 0), std::nullopt);
    QVERIFY(!reader.takeLoss());
    QVERIFY(!reader.holdsBytes());
}

void TestFrameReader::answerCheck_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("fromNewerUnit");

    const QByteArray logger = loggerAnswer(7, 128);
    QTest::newRow("logger answer") << logger << true << true;
    QTest::newRow("PID answer") << pidAnswer() << true << true;
    Response result;
    result.set_result(commandDecodeError);
    QTest::newRow("number as the answer, no version") << serialized(result) << true << true;
    Response started;
    started.set_version(1);
    started.mutable_loggerstarted();
    QTest::newRow("empty answer") << serialized(started) << true << true;
    Response fatal;
    fatal.set_version(1);
    fatal.mutable_fatalerror()->set_message("Überlast");
    fatal.mutable_fatalerror()->set_details(std::string("\0\xff", 2));
    QTest::newRow("text in UTF-8, any bytes") << serialized(fatal) << true << true;
    QTest::newRow("version after the answer")
        << serialized(started).mid(2) + serialized(started).left(2) << true << true;

    QTest::newRow("nothing") << QByteArray() << false << false;
    QTest::newRow("version only") << QByteArray::fromHex("0801") << false << false;
    QTest::newRow("version twice") << QByteArray::fromHex("0801 0801") + serialized(started).mid(2) << false << false;
    QTest::newRow("two answers") << serialized(started) + serialized(started).mid(2) << false << false;
    QTest::newRow("answer unknown to the schema") << QByteArray::fromHex("0801 CA0C00") << false << true;
    QTest::newRow("field unknown inside an answer") << QByteArray::fromHex("0801 D20702 3801") << false << true;
    QTest::newRow("answer in the wrong wire type") << QByteArray::fromHex("0801 D00703") << false << false;
    QTest::newRow("number in the wrong wire type") << QByteArray::fromHex("0801 D20705 0D01020304") << false << false;
    QTest::newRow("answer longer than the payload") << pidAnswer().left(pidAnswer().size() - 1) << false << false;
    QTest::newRow("bytes after the answer") << pidAnswer() + QByteArray(1, '\0') << false << false;
    QTest::newRow("packed samples cut inside a number") << QByteArray::fromHex("0801 B20604 120280 80") << false << false;
    QTest::newRow("packed sample of eleven bytes")
        << QByteArray::fromHex("0801 B2060D 120B FFFFFFFFFFFFFFFFFFFF01") << false << false;
    QTest::newRow("packed sample of ten bytes")
        << QByteArray::fromHex("0801 B2060C 120A FFFFFFFFFFFFFFFFFF01") << true << true;
    QByteArray badText = serialized(fatal);
    badText[badText.indexOf("\xc3\x9c")] = '\xc0';
    QTest::newRow("text not in UTF-8") << badText << false << false;
    QTest::newRow("tag of six bytes") << QByteArray::fromHex("0801 8880808080 00") << false << false;
    QTest::newRow("length of six bytes") << QByteArray::fromHex("A206 808080808000") << false << false;

    // What a newer unit may add, and what no unit sends.
    QTest::newRow("newer logger answer") << newerLoggerAnswer(7, 128) << false << true;
    QTest::newRow("answer of a new kind") << newKindAnswer(7) << false << true;
    QTest::newRow("new field beside a known answer") << pongAnswer(7) + QByteArray::fromHex("f00b01") << false << true;
    QTest::newRow("unknown field inside an unknown one not looked at")
        << QByteArray::fromHex("0801 2200 f20b02 0000") << false << true;
    QTest::newRow("known field in another wire type beside a new one")
        << QByteArray::fromHex("0801 2204 3801 0a00") << false << false;
    QTest::newRow("field number zero") << QByteArray::fromHex("0801 2202 0001") << false << false;
    QTest::newRow("unknown group") << QByteArray::fromHex("0801 2202 7b7c") << false << false;
    QTest::newRow("unknown fixed field cut short") << QByteArray::fromHex("0801 2203 190102") << false << false;
    QTest::newRow("unknown length past the answer's end") << QByteArray::fromHex("0801 2203 3a0501") << false << false;
    QTest::newRow("new answer kind twice beside a known one")
        << pongAnswer(7) + QByteArray::fromHex("f00b01 f00b02") << false << true;
    QTest::newRow("two known answers beside a new kind")
        << pongAnswer(7) + QByteArray::fromHex("f00b01") + serialized(started).mid(2) << false << false;
}

// Bytes either check takes for an answer always parse as one.
void TestFrameReader::answerCheck()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(bool, fromNewerUnit);

    QCOMPARE(AnswerCheck::accepts(payload.constData(), size_t(payload.size())), accepted);
    QCOMPARE(AnswerCheck::acceptsNewer(payload.constData(), size_t(payload.size())), fromNewerUnit);
    Response response;
    if (fromNewerUnit)
        QVERIFY(response.ParseFromArray(payload.constData(), payload.size()));
    if (accepted)
        QVERIFY(response.resp_case() != Response::RESP_NOT_SET);
    // Whatever part of it has arrived, an answer may still be coming.
    for (int arrived = 0; fromNewerUnit && arrived < payload.size(); ++arrived)
        QVERIFY2(AnswerCheck::mayBegin(payload.constData(), size_t(arrived), size_t(payload.size())),
                 qPrintable(QString::number(arrived)));
}

void TestFrameReader::answerBeginning_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("mayBegin");

    const QByteArray pid = pidAnswer();
    QTest::newRow("nothing yet") << QByteArray() << 10 << true;
    QTest::newRow("a tag cut short") << QByteArray::fromHex("d2") << 10 << true;
    QTest::newRow("an answer still arriving") << pid.left(pid.size() - 1) << 400 << true;
    QTest::newRow("a long field still arriving") << QByteArray::fromHex("0801 12ff01 0a") << 400 << true;
    QTest::newRow("field number zero") << QByteArray::fromHex("00") << 10 << false;
    QTest::newRow("group") << QByteArray::fromHex("7b") << 10 << false;
    QTest::newRow("wire type seven") << QByteArray::fromHex("7f") << 10 << false;
    QTest::newRow("second version") << QByteArray::fromHex("0801 0801") << 10 << false;
    QTest::newRow("second answer") << pid + pid.mid(2) << 400 << false;
    QTest::newRow("known answer in the wrong wire type") << QByteArray::fromHex("0801 2000") << 10 << false;
    QTest::newRow("field longer than the frame") << QByteArray::fromHex("0801 2a7f") << 10 << false;
    QTest::newRow("field inside an answer longer than the answer") << QByteArray::fromHex("0801 2203 3a05") << 40 << false;
    QTest::newRow("number cut by the end of its answer") << QByteArray::fromHex("0801 2201 08") << 40 << false;
    // A length within the bound read from the front of a whole answer: the
    // next frame's length is no field.
    QTest::newRow("the next frame's length after a whole answer") << pid + lengthOnly(40) << 4000 << false;
    // Sixteen fields are looked at, no more.
    QTest::newRow("sixteenth field wrong") << repeated(QByteArray::fromHex("3000"), 30) + QByteArray(1, '\0') << 400 << false;
    QTest::newRow("seventeenth field not looked at") << repeated(QByteArray::fromHex("3000"), 32) + QByteArray(1, '\0') << 400 << true;
}

// The first bytes of a frame rule an answer out only where no answer, from
// this unit or a newer one, can go on.
void TestFrameReader::answerBeginning()
{
    QFETCH(QByteArray, arrived);
    QFETCH(int, size);
    QFETCH(bool, mayBegin);

    QCOMPARE(AnswerCheck::mayBegin(arrived.constData(), size_t(arrived.size()), size_t(size)), mayBegin);
}

QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_framereader.moc"
