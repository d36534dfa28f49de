// Frame reassembly on its own, with the bytes arriving in pieces at given
// moments, while the unit keeps answering: damage loses the frame boundary,
// the loss is told once, and every whole answer after the damage comes back.
// Also the check that tells an answer from other bytes.

#include "answercheck.h"
#include "framereader.h"
#include "fuzz/piecedevice.h"

#include "commands.pb.h"

#include <QtEndian>
#include <QtTest>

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

QByteArray frame(const QByteArray &payload)
{
    return lengthOnly(quint32(payload.size())) + payload;
}

QByteArray serialized(const Response &response)
{
    return QByteArray::fromStdString(response.SerializeAsString());
}

// A logger answer with a few samples, each answer different.
QByteArray loggerAnswer(quint32 seqNo, int channels = 8)
{
    Response response;
    response.set_version(1);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->set_seqno(seqNo);
    data->set_timestamp(1000 + 20 * seqNo);
    for (int channel = 0; channel < channels; ++channel)
        data->add_data(int(seqNo) * 37 - channel * 1000);
    return serialized(response);
}

QByteArray pidAnswer()
{
    Response response;
    response.set_version(1);
    response.mutable_pidtunerget()->set_pidid(3);
    response.mutable_pidtunerget()->set_p(-250);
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

} // namespace

Q_DECLARE_METATYPE(Arrival)

class TestFrameReader : public QObject {
    Q_OBJECT

private slots:
    void reassembly_data();
    void reassembly();
    void answerCheck_data();
    void answerCheck();
};

void TestFrameReader::reassembly_data()
{
    QTest::addColumn<QList<Arrival>>("arrivals");
    QTest::addColumn<QStringList>("events");

    QList<QByteArray> a;
    QList<QByteArray> f;
    for (quint32 i = 0; i < 6; ++i) {
        a << loggerAnswer(i);
        f << frame(a.last());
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
    // Until the answers after it end with a byte that has arrived, the
    // length stands.
    QTest::newRow("contradiction awaits answers that end with the last byte")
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
        << oneByOne({f[0] + frame(QByteArray::fromHex("0a7f0102")) + f[1]})
        << QStringList{answerEvent(a[0]), lost, answerEvent(a[1])};
    QTest::newRow("an empty frame is no answer")
        << oneByOne({frame({}) + frame(pidAnswer())}) << QStringList{lost, answerEvent(pidAnswer())};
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
}

// Read as the link reads: at every arrival or tick, until the reader has
// nothing more to give.
void TestFrameReader::reassembly()
{
    QFETCH(QList<Arrival>, arrivals);
    QFETCH(QStringList, events);

    PieceDevice device;
    FrameReader reader(&AnswerCheck::accepts);
    QStringList told;
    for (const Arrival &arrival : arrivals) {
        device.arrive(arrival.bytes);
        for (;;) {
            std::optional<std::string> payload = reader.readFrame(device, arrival.atMs, arrival.moreWaiting);
            if (reader.takeLoss())
                told << lost;
            if (!payload)
                break;
            told << answerEvent(QByteArray::fromStdString(*payload));
        }
    }
    QCOMPARE(told, events);
    QCOMPARE(device.bytesAvailable(), 0);
}

void TestFrameReader::answerCheck_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");

    const QByteArray logger = loggerAnswer(7, 128);
    QTest::newRow("logger answer") << logger << true;
    QTest::newRow("PID answer") << pidAnswer() << true;
    Response result;
    result.set_result(commandDecodeError);
    QTest::newRow("number as the answer, no version") << serialized(result) << true;
    Response started;
    started.set_version(1);
    started.mutable_loggerstarted();
    QTest::newRow("empty answer") << serialized(started) << true;
    Response fatal;
    fatal.set_version(1);
    fatal.mutable_fatalerror()->set_message("Überlast");
    fatal.mutable_fatalerror()->set_details(std::string("\0\xff", 2));
    QTest::newRow("text in UTF-8, any bytes") << serialized(fatal) << true;
    QTest::newRow("version after the answer")
        << serialized(started).mid(2) + serialized(started).left(2) << true;

    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("version only") << QByteArray::fromHex("0801") << false;
    QTest::newRow("version twice") << QByteArray::fromHex("0801 0801") + serialized(started).mid(2) << false;
    QTest::newRow("two answers") << serialized(started) + serialized(started).mid(2) << false;
    QTest::newRow("answer unknown to the schema") << QByteArray::fromHex("0801 CA0C00") << false;
    QTest::newRow("field unknown inside an answer") << QByteArray::fromHex("0801 D20702 3801") << false;
    QTest::newRow("answer in the wrong wire type") << QByteArray::fromHex("0801 D00703") << false;
    QTest::newRow("number in the wrong wire type") << QByteArray::fromHex("0801 D20705 0D01020304") << false;
    QTest::newRow("answer longer than the payload") << pidAnswer().left(pidAnswer().size() - 1) << false;
    QTest::newRow("bytes after the answer") << pidAnswer() + QByteArray(1, '\0') << false;
    QTest::newRow("packed samples cut inside a number") << QByteArray::fromHex("0801 B20604 120280 80") << false;
    QTest::newRow("packed sample of eleven bytes")
        << QByteArray::fromHex("0801 B2060D 120B FFFFFFFFFFFFFFFFFFFF01") << false;
    QTest::newRow("packed sample of ten bytes")
        << QByteArray::fromHex("0801 B2060C 120A FFFFFFFFFFFFFFFFFF01") << true;
    QByteArray badText = serialized(fatal);
    badText[badText.indexOf("\xc3\x9c")] = '\xc0';
    QTest::newRow("text not in UTF-8") << badText << false;
    QTest::newRow("tag of six bytes") << QByteArray::fromHex("0801 8880808080 00") << false;
    QTest::newRow("length of six bytes") << QByteArray::fromHex("A206 808080808000") << false;
}

// Bytes the check takes for an answer always parse as one.
void TestFrameReader::answerCheck()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);

    QCOMPARE(AnswerCheck::accepts(payload.constData(), size_t(payload.size())), accepted);
    Response response;
    if (accepted) {
        QVERIFY(response.ParseFromArray(payload.constData(), payload.size()));
        QVERIFY(response.resp_case() != Response::RESP_NOT_SET);
    }
}

QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_framereader.moc"
