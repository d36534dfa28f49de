// The look into an answer for a logger sample's timestamp: what the unit
// sends, and whatever else parses, read as the parse reads it.

#include "loggeranswer.h"

#include "commands.pb.h"

#include <QtTest>

#include <optional>

// Checks LoggerAnswer::timestamp, a quick look into a serialized Response for its logger sample's
// timestamp, against a full protobuf parse. Each timestamp row pairs answer bytes with an expected
// optional timestamp, and the look must match both that expectation and parsed().
// agreesWithTheParse cuts and alters whole answers byte by byte, looking for inputs where the two
// part ways. The metatype declaration lets std::optional<quint32> serve as a QTest column.
Q_DECLARE_METATYPE(std::optional<quint32>)

namespace {

// Gives a serialized logger-sample answer with sequence number 77 and the given timestamp. Each
// value is 0 at every third index and -1000 * i elsewhere, so the default 128 values make an
// answer long enough for the row that cuts it inside the values.
QByteArray sample(quint32 timestamp, int values = 128)
{
    Response response;
    response.set_version(1);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->set_seqno(77);
    data->set_timestamp(timestamp);
    for (int i = 0; i < values; ++i)
        data->add_data(i % 3 ? -1000 * i : 0);
    return QByteArray::fromStdString(response.SerializeAsString());
}

// A valid answer of another kind, a PID tuner reply, for rows where the look must find no sample;
// the rows also use it with its first two bytes dropped.
QByteArray pidAnswer()
{
    Response response;
    response.set_version(1);
    response.mutable_pidtunerget()->set_pidid(3);
    return QByteArray::fromStdString(response.SerializeAsString());
}

// The reference the look must match: std::nullopt when protobuf rejects the bytes or the answer is
// not logger data, otherwise the sample's timestamp, which reads as 0 when the sample carries
// none.
std::optional<quint32> parsed(const QByteArray &bytes)
{
    Response response;
    if (!response.ParseFromArray(bytes.constData(), bytes.size()) || response.resp_case() != Response::kLoggerData)
        return std::nullopt;
    return response.loggerdata().timestamp();
}

// Hands the function under test a raw pointer and size, as a caller holding a received buffer
// would.
std::optional<quint32> peek(const QByteArray &bytes)
{
    return LoggerAnswer::timestamp(bytes.constData(), size_t(bytes.size()));
}

} // namespace

class TestLoggerAnswer : public QObject {
    Q_OBJECT

private slots:
    void timestamp_data();
    void timestamp();
    void agreesWithTheParse_data();
    void agreesWithTheParse();
};

void TestLoggerAnswer::timestamp_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<std::optional<quint32>>("expected");

    // Kept in a variable so later rows can cut it or append to it.
    const QByteArray unitSample = sample(123456);
    QTest::newRow("sample as the unit sends it") << unitSample << std::optional<quint32>(123456);
    QTest::newRow("sample without values") << sample(9, 0) << std::optional<quint32>(9);
    QTest::newRow("sample at timestamp 0: no field, still a sample") << sample(0) << std::optional<quint32>(0);
    QTest::newRow("largest timestamp") << sample(0xFFFFFFFFu) << std::optional<quint32>(0xFFFFFFFFu);
    // 0x1_0000_002A as a varint: the parse keeps the low 32 bits.
    QTest::newRow("timestamp wider than 32 bits")
        << QByteArray::fromHex("0801 B20607 18AA8080808001") << std::optional<quint32>(42);
    QTest::newRow("timestamp before the values")
        << QByteArray::fromHex("0801 B20608 1805 1204 02040608") << std::optional<quint32>(5);
    QTest::newRow("timestamp as a delimited field is an unknown field")
        << QByteArray::fromHex("0801 B20603 1A0105") << std::optional<quint32>(0);
    QTest::newRow("unknown fields in and around the sample")
        << QByteArray::fromHex("88E60301 B20613 180B 88E60302 92E6030100 1807 8D0101020304")
        << std::optional<quint32>(7);
    QTest::newRow("unknown group inside the sample")
        << QByteArray::fromHex("B20606 1B 1801 1C 1809") << std::optional<quint32>(9);
    QTest::newRow("sample twice: merged, the later timestamp wins")
        << QByteArray::fromHex("B2060218 05 B2060218 06") << std::optional<quint32>(6);
    QTest::newRow("sample twice: the later without a timestamp keeps the earlier")
        << QByteArray::fromHex("B2060218 05 B206020802") << std::optional<quint32>(5);
    // Appends the PID reply, minus its first two bytes, after the sample; the parse then reports
    // no logger data, and the look must agree.
    QTest::newRow("another answer after the sample replaces it") << unitSample + pidAnswer().mid(2)
                                                                 << std::optional<quint32>();
    QTest::newRow("a sample after another answer starts afresh")
        << pidAnswer() + QByteArray::fromHex("B206020805") << std::optional<quint32>(0);
    QTest::newRow("not a sample") << pidAnswer() << std::optional<quint32>();
    QTest::newRow("nothing") << QByteArray() << std::optional<quint32>();
    QTest::newRow("cut inside the values") << unitSample.left(40) << std::optional<quint32>();
    QTest::newRow("cut inside the timestamp") << unitSample.left(unitSample.size() - 1) << std::optional<quint32>();
    QTest::newRow("sample's tag in five bytes, with bits past 32 that the parse drops")
        << QByteArray::fromHex("B286808010 02 1805") << std::optional<quint32>(5);
    QTest::newRow("field number 0") << QByteArray::fromHex("0001") + unitSample << std::optional<quint32>();
    QTest::newRow("end of a group never begun") << unitSample + QByteArray::fromHex("0C")
                                                << std::optional<quint32>();
}

// Each row is checked twice, against its written expectation and against the parse, so a mistaken
// expectation fails the row as well.
void TestLoggerAnswer::timestamp()
{
    QFETCH(QByteArray, answer);
    QFETCH(std::optional<quint32>, expected);
    QCOMPARE(peek(answer), expected);
    QCOMPARE(peek(answer), parsed(answer));
}

void TestLoggerAnswer::agreesWithTheParse_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("128 values") << sample(4000000000u);
    QTest::newRow("3 values") << sample(300, 3);
    QTest::newRow("pid answer") << pidAnswer();
}

// Every cut, and every byte changed to each of a few values: wherever the
// parse succeeds, the look says the same.
void TestLoggerAnswer::agreesWithTheParse()
{
    QFETCH(QByteArray, answer);
    // Every prefix, from empty to whole, must give what the parse gives, so a truncated answer
    // yields no timestamp unless the parse accepts it.
    for (int cut = 0; cut <= answer.size(); ++cut)
        QCOMPARE(peek(answer.left(cut)), parsed(answer.left(cut)));
    for (int at = 0; at < answer.size(); ++at) {
        for (char value : {'\x00', '\x01', '\x03', '\x04', '\x0a', '\x18', '\x1a', '\x7f', '\x80', '\xff'}) {
            QByteArray changed = answer;
            changed[at] = value;
            const std::optional<quint32> expected = parsed(changed);
            // Compared only where the changed bytes still parse as a Response: a non-empty
            // expected value already implies that. Where protobuf rejects them, the look's answer
            // is left unchecked.
            if (expected || Response().ParseFromArray(changed.constData(), changed.size()))
                QVERIFY2(peek(changed) == expected, qPrintable(changed.toHex()));
        }
    }
}

// Only bytes are examined, so no application object is created.
QTEST_APPLESS_MAIN(TestLoggerAnswer)
#include "tst_loggeranswer.moc"
