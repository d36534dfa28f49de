// The candump line: what the live dump and the black-box export write, and
// what the import reads back, including lines of can-utils' own making.

#include "candumpline.h"

#include <QTest>

Q_DECLARE_METATYPE(CandumpLine::Kind)

class TestCandumpLine : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void parseLine_data();
    void parseLine();
    void roundTrip();
};

// Each row gives the inputs of one call to CandumpLine::line and the exact line it must write: the
// time in seconds with six decimals in parentheses, "can" with the bus number, the id in lowercase
// hex, '#', the data as lowercase hex pairs with no separators, and a newline.
void TestCandumpLine::line_data()
{
    QTest::addColumn<quint32>("timestampMs");
    QTest::addColumn<int>("bus");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    // 1500 ms becomes "1.500000": 1.5 s written to six decimals, so the last three digits are
    // always zero for whole milliseconds.
    QTest::newRow("standard id, three bytes") << 1500u << 0 << 0x1A3u << false << QByteArray::fromHex("0102ff")
                                              << QByteArray("(1.500000) can0 1a3#0102ff\n");
    // Id 5 on a standard frame is padded to three digits, and bus 1 gives "can1".
    QTest::newRow("small id is zero-padded") << 10u << 1 << 5u << false << QByteArray(1, '\0')
                                             << QByteArray("(0.010000) can1 005#00\n");
    // With the extended flag even 0x12 takes eight digits, and empty data leaves nothing after the
    // '#'.
    QTest::newRow("extended flag gives eight digits") << 0u << 0 << 0x12u << true << QByteArray()
                                                      << QByteArray("(0.000000) can0 00000012#\n");
    // 0x1A3F5 does not fit three digits, so it is written in the eight-digit form although the
    // extended flag is false.
    QTest::newRow("id above 0x7ff is extended") << 999u << 2 << 0x1A3F5u << false << QByteArray::fromHex("aa")
                                                << QByteArray("(0.999000) can2 0001a3f5#aa\n");
    // 0xFFFFFFFF keeps only its low 29 bits, 0x1FFFFFFF.
    QTest::newRow("id masked to 29 bits") << 1u << 0 << 0xFFFFFFFFu << true << QByteArray()
                                          << QByteArray("(0.001000) can0 1fffffff#\n");
    // 0xFFFFFFFF ms is 4294967295 ms, 4294967.295 s; a signed reading would give -0.001 s instead.
    QTest::newRow("timestamps are unsigned") << 0xFFFFFFFFu << 0 << 0x100u << false << QByteArray()
                                             << QByteArray("(4294967.295000) can0 100#\n");
    // 2^31 ms is 2147483648 ms, one past the largest signed 32-bit value, and must still come out
    // positive.
    QTest::newRow("2^31 ms is not negative") << 0x80000000u << 0 << 0x100u << false << QByteArray()
                                             << QByteArray("(2147483.648000) can0 100#\n");
    QTest::newRow("eight bytes") << 20u << 0 << 0x7FFu << false << QByteArray::fromHex("0011223344556677")
                                 << QByteArray("(0.020000) can0 7ff#0011223344556677\n");
}

void TestCandumpLine::line()
{
    QFETCH(quint32, timestampMs);
    QFETCH(int, bus);
    QFETCH(quint32, id);
    QFETCH(bool, extended);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    // The data goes in as a std::string, so zero bytes are kept; the result is compared byte for
    // byte, newline included.
    QCOMPARE(CandumpLine::line(timestampMs, bus, id, extended, data.toStdString()), expected);
}

// Rows that are not data frames fill only the line and its kind; parseLine returns before it
// fetches the other columns.
void TestCandumpLine::parseLine_data()
{
    using CandumpLine::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("bus");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("standard frame") << QByteArray("(1.500000) can0 123#1122\n") << Kind::DataFrame << 1.5 << 0
                                    << 0x123 << QByteArray::fromHex("1122");
    // The older form pads a short id with blanks instead of zeros and must still read as id 5.
    QTest::newRow("blank-padded id of the older form") << QByteArray("(0.010000) can1   5#00") << Kind::DataFrame
                                                       << 0.01 << 1 << 5 << QByteArray(1, '\0');
    QTest::newRow("extended id") << QByteArray("(1436509052.249713) can0 18DAF110#0201") << Kind::DataFrame
                                 << 1436509052.249713 << 0 << 0x18DAF110 << QByteArray::fromHex("0201");
    // An interface named vcan0 still reads as bus 0.
    QTest::newRow("vcan interface of can-utils") << QByteArray("(0.5) vcan0 044#2A") << Kind::DataFrame << 0.5 << 0
                                                 << 0x44 << QByteArray::fromHex("2a");
    QTest::newRow("no data") << QByteArray("(2.000000) can0 7ff#") << Kind::DataFrame << 2.0 << 0 << 0x7FF
                             << QByteArray();
    // A CR before the LF and a trailing direction flag are both accepted, while the "trailing
    // garbage" row below must fail.
    QTest::newRow("CRLF line end") << QByteArray("(1.0) can0 1#01\r\n") << Kind::DataFrame << 1.0 << 0 << 1
                                   << QByteArray::fromHex("01");
    QTest::newRow("direction flag") << QByteArray("(1.0) can0 1#01 R") << Kind::DataFrame << 1.0 << 0 << 1
                                    << QByteArray::fromHex("01");

    // Remote frames, CAN FD frames, error frames and DROPCOUNT notes are recognised and reported
    // as NotDataFrame, which is apart from Malformed.
    QTest::newRow("remote frame is not data") << QByteArray("(1.0) can0 123#R") << Kind::NotDataFrame;
    QTest::newRow("remote frame with length") << QByteArray("(1.0) can0 123#R3") << Kind::NotDataFrame;
    QTest::newRow("CAN FD frame is not data") << QByteArray("(1.0) can0 123##1112233") << Kind::NotDataFrame;
    // This id has eight digits but is above 0x1FFFFFFF, and the row expects it to be passed over
    // rather than rejected.
    QTest::newRow("error frame is not data") << QByteArray("(1.0) can0 20000080#0000000000000000")
                                             << Kind::NotDataFrame;
    QTest::newRow("DROPCOUNT note") << QByteArray("DROPCOUNT: dropped 3 CAN frame(s) on 'can0' socket (total drops 3)") << Kind::NotDataFrame;

    QTest::newRow("blank line") << QByteArray("") << Kind::Malformed;
    QTest::newRow("no hash") << QByteArray("(1.0) can0 1231122") << Kind::Malformed;
    QTest::newRow("no third field") << QByteArray("(1.0) can0") << Kind::Malformed;
    QTest::newRow("time without parentheses") << QByteArray("1.0 can0 123#11") << Kind::Malformed;
    QTest::newRow("time not a number") << QByteArray("(abc) can0 123#11") << Kind::Malformed;
    QTest::newRow("time not finite") << QByteArray("(inf) can0 123#11") << Kind::Malformed;
    QTest::newRow("bad hex in id") << QByteArray("(1.0) can0 12g#11") << Kind::Malformed;
    // Nine hex digits are more than an id can have, while eight are accepted.
    QTest::newRow("id of nine digits") << QByteArray("(1.0) can0 123456789#11") << Kind::Malformed;
    QTest::newRow("empty id") << QByteArray("(1.0) can0 #11") << Kind::Malformed;
    QTest::newRow("odd data digits") << QByteArray("(1.0) can0 123#112") << Kind::Malformed;
    QTest::newRow("bad hex in data") << QByteArray("(1.0) can0 123#1x") << Kind::Malformed;
    // Nine data bytes are one more than the eight that are accepted.
    QTest::newRow("nine data bytes") << QByteArray("(1.0) can0 123#001122334455667788") << Kind::Malformed;
    QTest::newRow("trailing garbage") << QByteArray("(1.0) can0 123#11 extra") << Kind::Malformed;
}

void TestCandumpLine::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(CandumpLine::Kind, kind);
    const CandumpLine::Parsed parsed = CandumpLine::parseLine(line);
    QCOMPARE(parsed.kind, kind);
    if (kind != CandumpLine::Kind::DataFrame)
        return;
    QFETCH(double, time);
    QFETCH(int, bus);
    QFETCH(int, id);
    QFETCH(QByteArray, data);
    // QCOMPARE on doubles compares fuzzily, so the long epoch time in the extended-id row compares
    // equal after parsing.
    QCOMPARE(parsed.frame.time, time);
    QCOMPARE(parsed.bus, bus);
    QCOMPARE(parsed.frame.id, id);
    // Only the first dataLength bytes of the frame's buffer count as its data.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(parsed.frame.data.data()), parsed.frame.dataLength), data);
}

// Every written line reads back as the same frame.
void TestCandumpLine::roundTrip()
{
    // The ids take both sides of the 0x7FF/0x800 boundary between the two id widths, plus the
    // largest 29-bit id; the times include 2^31 - 1 and 2^32 - 1 ms.
    const quint32 ids[] = {0, 5, 0x7FF, 0x800, 0x1FFFFFFF};
    const quint32 times[] = {0, 1, 999, 1000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (quint32 id : ids) {
        for (quint32 time : times) {
            // The string is built with an explicit length of 3, so the zero byte stays as data.
            const std::string data("\x01\xff\x00", 3);
            // Extended is false even for 0x800 and 0x1FFFFFFF, so the test relies on line()
            // widening those ids by itself.
            const CandumpLine::Parsed parsed = CandumpLine::parseLine(CandumpLine::line(time, 3, id, false, data));
            QCOMPARE(parsed.kind, CandumpLine::Kind::DataFrame);
            QCOMPARE(quint32(parsed.frame.id), id);
            QCOMPARE(parsed.bus, 3);
            // The time comes back in seconds; multiplying by 1000 and rounding gives back the
            // milliseconds, for example 0.999 s back to 999.
            QCOMPARE(qRound64(parsed.frame.time * 1000), qint64(time));
            QCOMPARE(parsed.frame.dataLength, 3);
            // Byte 0xff must come back as an unsigned 0xff.
            QCOMPARE(parsed.frame.data[1], quint8(0xff));
        }
    }
}

QTEST_APPLESS_MAIN(TestCandumpLine)
#include "tst_candumpline.moc"
