// Decoding CAN signals: the bit layouts of the trace table's rows, worked
// out by hand, the step curve over the frames, and the table's cells.

#include "cansignaldecoder.h"
#include "cantracecolumns.h"

#include <QTest>

#include <climits>
#include <cmath>

// Registering both types lets QTest use them as data columns and compare them with QTEST.
Q_DECLARE_METATYPE(CanSignalData)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The bytes are copied without a bounds check, so the data passed must fit the frame's data array;
// id 0x100 matches the frame id that signal() sets.
CanFrames frame(const QByteArray &data, qint32 id = 0x100, double time = 0)
{
    CanFrames frame;
    frame.time = time;
    frame.id = id;
    frame.dataLength = data.size();
    std::copy(data.begin(), data.end(), frame.data.begin());
    return frame;
}

// A multiplier of 1 with the default add passes raw values through unchanged, and shown follows
// typeCode the way the table's columns keep it.
CanSignalData signal(qint32 offset, qint32 length, qint32 typeCode)
{
    CanSignalData signal;
    signal.frameId = 0x100;
    signal.bitOffset = offset;
    signal.bitLength = length;
    signal.typeCode = typeCode;
    signal.shown = typeCode != 0;
    signal.multiplier = 1;
    return signal;
}

CanSignalData withMux(CanSignalData signal, qint32 offset, qint32 length, qint64 value)
{
    signal.muxOffset = offset;
    signal.muxLength = length;
    signal.muxValue = value;
    return signal;
}

CanSignalData scaled(CanSignalData signal, double multiplier, double add)
{
    signal.multiplier = multiplier;
    signal.add = add;
    return signal;
}

CanSignalData withFrameLength(CanSignalData signal, qint32 length)
{
    signal.frameLength = length;
    return signal;
}

// An empty optional, used for rows where no value may come out.
const std::optional<double> none;

} // namespace

class TestCanSignal : public QObject
{
    Q_OBJECT

private slots:
    void value_data();
    void value();
    void staircase();
    void framesOutOfOrder();
    void hiddenOrInvalidGivesNoCurve();
    void cells_data();
    void cells();
    void multiplierShowsSixDigits();
};

// As the rows use them: code 1 is unsigned little-endian, 2 and 8 unsigned big-endian, 3 signed, 4
// signed big-endian, 5 and 6 a float in little and big byte order at 32 bits, and a negative code
// reads like code 1.
void TestCanSignal::value_data()
{
    QTest::addColumn<CanSignalData>("signal");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::optional<double>>("expected");

    // The bytes 34 12 read little-endian as 0x1234 = 4660 and big-endian as 0x3412 = 13330.
    const QByteArray le1234 = QByteArray::fromHex("3412");
    QTest::newRow("little-endian reads 0x1234") << signal(0, 16, 1) << le1234 << std::optional<double>(4660);
    QTest::newRow("big-endian reads 0x3412") << signal(0, 16, 2) << le1234 << std::optional<double>(13330);
    QTest::newRow("code 8 is big-endian")
        << signal(0, 16, 8) << le1234 << std::optional<double>(13330);
    QTest::newRow("negative code reads unsigned little-endian")
        << signal(0, 16, -3) << QByteArray::fromHex("ffff") << std::optional<double>(65535);
    QTest::newRow("signed FF FF is -1") << signal(0, 16, 3) << QByteArray::fromHex("ffff") << std::optional<double>(-1);
    QTest::newRow("unsigned FF FF is 65535") << signal(0, 16, 1) << QByteArray::fromHex("ffff")
                                             << std::optional<double>(65535);
    // cd ab is 0xABCD little-endian; dropping four bits and keeping eight leaves 0xBC.
    QTest::newRow("little-endian bits 4 to 11 of 0xABCD")
        << signal(4, 8, 1) << QByteArray::fromHex("cdab") << std::optional<double>(0xBC);
    // Transmission order 0000 1000 0000 0000: the twelve bits after the
    // first four are 1000 0000 0000, -2048 as a signed number.
    QTest::newRow("big-endian signed 12 bits at offset 4")
        << signal(4, 12, 4) << QByteArray::fromHex("0800") << std::optional<double>(-2048);
    // 0f ff in transmission order is 0000 1111 1111 1111; the twelve bits after the first four are
    // all ones, which is -1 signed.
    QTest::newRow("big-endian 12 bits 0F FF at offset 4 is -1 signed")
        << signal(4, 12, 4) << QByteArray::fromHex("0fff") << std::optional<double>(-1);
    // 0x3F800000 is the single-precision pattern of 1.0; read as an integer it is 1065353216.
    QTest::newRow("00 00 80 3F is 1.0") << signal(0, 32, 5) << QByteArray::fromHex("0000803f")
                                        << std::optional<double>(1.0);
    QTest::newRow("same bits with code 1 are an integer")
        << signal(0, 32, 1) << QByteArray::fromHex("0000803f") << std::optional<double>(0x3F800000);
    QTest::newRow("big-endian float 3F 80 00 00 is 1.0")
        << signal(0, 32, 6) << QByteArray::fromHex("3f800000") << std::optional<double>(1.0);
    // A float code only gives a float at 32 bits; at 16 bits the same code reads the integer
    // 0x3F80.
    QTest::newRow("float code with 16 bits reads an integer")
        << signal(0, 16, 5) << QByteArray::fromHex("803f") << std::optional<double>(0x3F80);
    // Bytes 4 to 7 are 00 00 20 c0, little-endian 0xC0200000, which is the float -2.5.
    QTest::newRow("float -2.5 in the upper half")
        << signal(32, 32, 5) << QByteArray::fromHex("00000000000020c0") << std::optional<double>(-2.5);
    // 0x7FC00000 is a NaN pattern, and a NaN gives no value.
    QTest::newRow("NaN float gives no value") << signal(0, 32, 5) << QByteArray::fromHex("0000c07f") << none;
    QTest::newRow("64 bits unsigned all ones is 2^64 - 1")
        << signal(0, 64, 1) << QByteArray::fromHex("ffffffffffffffff") << std::optional<double>(18446744073709551615.0);
    QTest::newRow("64 bits signed all ones is -1")
        << signal(0, 64, 3) << QByteArray::fromHex("ffffffffffffffff") << std::optional<double>(-1);
    QTest::newRow("64 bits big-endian 01 .. 08 is 0x0102030405060708")
        << signal(0, 64, 2) << QByteArray::fromHex("0102030405060708") << std::optional<double>(72623859790382856.0);
    QTest::newRow("offset 56 length 8 reads the last byte")
        << signal(56, 8, 1) << QByteArray::fromHex("00000000000000ab") << std::optional<double>(0xAB);
    // Bit 8 lies past a one-byte frame but inside 64 bits, so it reads as zero rather than being
    // rejected.
    QTest::newRow("bytes past the frame's length read as 0")
        << signal(8, 8, 1) << QByteArray::fromHex("ff") << std::optional<double>(0);
    // 60 + 8 = 68 runs past bit 64, so the layout is rejected.
    QTest::newRow("offset 60 length 8 is rejected") << signal(60, 8, 1) << QByteArray(8, '\xff') << none;
    QTest::newRow("length 0 is rejected") << signal(0, 0, 1) << le1234 << none;
    QTest::newRow("negative offset is rejected") << signal(-8, 16, 1) << le1234 << none;
    QTest::newRow("length 65 is rejected") << signal(0, 65, 1) << le1234 << none;
    // INT_MAX + INT_MAX does not fit 32 bits, and that sum must count as a rejection rather than
    // wrap around.
    QTest::newRow("offset plus length overflowing 32 bits is rejected")
        << signal(INT_MAX, INT_MAX, 1) << le1234 << none;
    // 0x64 is 100, and 100 × 0.5 - 40 = 10.
    QTest::newRow("scaled: value times multiplier plus add")
        << scaled(signal(0, 8, 1), 0.5, -40) << QByteArray::fromHex("64") << std::optional<double>(10);
    // 100 × 0 + 7 = 7.
    QTest::newRow("multiplier 0 leaves the add")
        << scaled(signal(0, 8, 1), 0, 7) << QByteArray::fromHex("64") << std::optional<double>(7);
    // About 1.8e19 × 1e300 goes past the largest double, so no value comes out.
    QTest::newRow("value beyond a double is no value")
        << scaled(signal(0, 64, 1), 1e300, 0) << QByteArray(8, '\xff') << none;
    // The mux reads the first byte; only when it equals 2 is the second byte, 7, decoded.
    QTest::newRow("mux value 2 met by first byte 2")
        << withMux(signal(8, 8, 1), 0, 8, 2) << QByteArray::fromHex("0207") << std::optional<double>(7);
    QTest::newRow("mux value 2 not met by first byte 3")
        << withMux(signal(8, 8, 1), 0, 8, 2) << QByteArray::fromHex("0307") << none;
    // With the big-endian signal the four mux bits at offset 0 of a2 read 0xA; a little-endian
    // read would give 2.
    QTest::newRow("big-endian mux reads in the signal's byte order")
        << withMux(signal(8, 8, 2), 0, 4, 0xA) << QByteArray::fromHex("a207") << std::optional<double>(7);
    // A mux value of -1 has all 64 bits set, so it matches eight 0xff bytes; the signal then reads
    // 255.
    QTest::newRow("mux of 64 bits compares all of them")
        << withMux(signal(0, 8, 1), 0, 64, -1) << QByteArray(8, '\xff') << std::optional<double>(255);
    QTest::newRow("mux beyond 64 bits is rejected")
        << withMux(signal(0, 8, 1), 60, 8, 0) << QByteArray(8, '\0') << none;
    QTest::newRow("negative mux length is rejected")
        << withMux(signal(0, 8, 1), 0, -1, 0) << QByteArray(8, '\0') << none;
    QTest::newRow("mux offset overflowing 32 bits is rejected")
        << withMux(signal(0, 8, 1), INT_MAX, 8, 0) << QByteArray(8, '\0') << none;
    // A frame length of 8 passes only frames whose dataLength is 8; -1 passes any length.
    QTest::newRow("frame length 8 skips shorter frames")
        << withFrameLength(signal(0, 8, 1), 8) << QByteArray::fromHex("01") << none;
    QTest::newRow("frame length 8 takes frames of 8")
        << withFrameLength(signal(0, 8, 1), 8) << QByteArray(8, '\x01') << std::optional<double>(1);
    QTest::newRow("frame length -1 takes any") << withFrameLength(signal(0, 8, 1), -1) << QByteArray::fromHex("01")
                                               << std::optional<double>(1);
}

void TestCanSignal::value()
{
    QFETCH(CanSignalData, signal);
    QFETCH(QByteArray, data);
    QTEST(CanSignalDecoder::value(signal, frame(data)), "expected");
    // The same bytes under id 0x101 never decode, since every signal built here belongs to frame
    // 0x100.
    QCOMPARE(CanSignalDecoder::value(signal, frame(data, 0x101)), none);
}

// Each value holds until the next frame's.
void TestCanSignal::staircase()
{
    // The 0x200 frame is skipped. The first frame gives one point, and each later frame gives two
    // points at its own time, the old value then the new one, so three frames give five points and
    // the curve stops at the last frame.
    const QVector<CanFrames> frames = {frame("\x01", 0x100, 0.0), frame("\x09", 0x200, 0.5), frame("\x02", 0x100, 1.0),
                                       frame("\x03", 0x100, 2.0)};
    const QVector<QCPGraphData> curve = CanSignalDecoder::curve(signal(0, 8, 1), frames);
    QVector<QPointF> points;
    for (const QCPGraphData &point : curve)
        points.append(QPointF(point.key, point.value));
    QCOMPARE(points, (QVector<QPointF>{{0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}}));
}

// Frames of two imports, each from its own zero, still make one staircase in time order.
void TestCanSignal::framesOutOfOrder()
{
    // The frames arrive as times 1, 3, 2, and the curve is still built in time order.
    const QVector<CanFrames> frames = {frame("\x01", 0x100, 1.0), frame("\x03", 0x100, 3.0), frame("\x02", 0x100, 2.0)};
    const QVector<QCPGraphData> curve = CanSignalDecoder::curve(signal(0, 8, 1), frames);
    QVector<QPointF> points;
    for (const QCPGraphData &point : curve)
        points.append(QPointF(point.key, point.value));
    QCOMPARE(points, (QVector<QPointF>{{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}));
}

void TestCanSignal::hiddenOrInvalidGivesNoCurve()
{
    const QVector<CanFrames> frames = {frame("\x01"), frame("\x02", 0x100, 1)};
    // Type code 0 means not shown; a layout running past 64 bits and a negative mux offset are
    // invalid; all three give an empty curve, while the valid layout gives three points for two
    // frames.
    QVERIFY(CanSignalDecoder::curve(signal(0, 8, 0), frames).isEmpty());
    QVERIFY(CanSignalDecoder::curve(signal(60, 8, 1), frames).isEmpty());
    QVERIFY(CanSignalDecoder::curve(withMux(signal(0, 8, 1), -1, 8, 0), frames).isEmpty());
    QCOMPARE(CanSignalDecoder::curve(signal(0, 8, 1), frames).size(), 3);
}

// Each row: a column and the text typed into it; whether it is stored and
// what the cell then shows when it is put back.
void TestCanSignal::cells_data()
{
    // As the rows use them: column 0 is the frame id, 1 the bit offset, 2 the length, 3 the
    // multiplier, 4 the add, 5 the type code, 8 the mux value and 9 the frame length; shown is the
    // cell's text after the store.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("shown");

    // Ids are shown in lowercase hex with 0x, and text without a prefix is read as hex, so "100"
    // is 0x100.
    QTest::newRow("frame id with 0x") << 0 << QStringLiteral("0x1A0") << true << QStringLiteral("0x1a0");
    QTest::newRow("frame id without prefix is hex") << 0 << QStringLiteral("100") << true << QStringLiteral("0x100");
    // A rejected entry leaves the default value, so the cell shows the defaults: id 0x0,
    // multiplier and add 0, frame length -1.
    QTest::newRow("negative frame id is rejected") << 0 << QStringLiteral("-1") << false << QStringLiteral("0x0");
    QTest::newRow("letters in Length put the stored length back")
        << 2 << QStringLiteral("abc") << false << QStringLiteral("0");
    // A store reports true only when it changes the value; the same value again reports false.
    QTest::newRow("the stored value again is not stored") << 2 << QStringLiteral("0") << false << QStringLiteral("0");
    // 2147483648 is INT_MAX + 1.
    QTest::newRow("offset beyond 32 bits is rejected")
        << 1 << QStringLiteral("2147483648") << false << QStringLiteral("0");
    QTest::newRow("negative offset is stored, and checked when drawn")
        << 1 << QStringLiteral("-4") << true << QStringLiteral("-4");
    QTest::newRow("multiplier as a fraction") << 3 << QStringLiteral("0.25") << true << QStringLiteral("0.25");
    QTest::newRow("NaN multiplier is rejected") << 3 << QStringLiteral("nan") << false << QStringLiteral("0");
    QTest::newRow("infinite add is rejected") << 4 << QStringLiteral("inf") << false << QStringLiteral("0");
    QTest::newRow("add beyond a double is rejected") << 4 << QStringLiteral("1e400") << false << QStringLiteral("0");
    QTest::newRow("show code") << 5 << QStringLiteral("2") << true << QStringLiteral("2");
    QTest::newRow("hex mux value changes only the mux value")
        << 8 << QStringLiteral("0x1F") << true << QStringLiteral("0x1f");
    QTest::newRow("mux value of 64 bits") << 8 << QStringLiteral("ffffffffffffffff") << true
                                          << QStringLiteral("0xffffffffffffffff");
    // Seventeen hex digits are 2^64, one past what 64 bits can hold.
    QTest::newRow("mux value beyond 64 bits is rejected")
        << 8 << QStringLiteral("10000000000000000") << false << QStringLiteral("0x0");
    QTest::newRow("frame length -1 again is not stored") << 9 << QStringLiteral("-1") << false << QStringLiteral("-1");
    QTest::newRow("frame length 8") << 9 << QStringLiteral("8") << true << QStringLiteral("8");
    // A column at Count or beyond stores nothing and shows empty text.
    QTest::newRow("column past the table") << 10 << QStringLiteral("1") << false << QString();
}

void TestCanSignal::cells()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    CanSignalData signal;
    // The copy lets the test check that only column 8 ever touches the mux value.
    const CanSignalData before = signal;
    QTEST(CanTraceColumns::store(column, text, signal), "stored");
    QTEST(CanTraceColumns::text(column, signal), "shown");
    // After any store, shown must still match whether typeCode is nonzero.
    QCOMPARE(signal.shown, signal.typeCode != 0);
    if (column != 8)
        QCOMPARE(signal.muxValue, before.muxValue);
    // Storing back the text the cell shows must change nothing, so every value round-trips through
    // its text.
    QCOMPARE(CanTraceColumns::store(column, CanTraceColumns::text(column, signal), signal), false);
}

void TestCanSignal::multiplierShowsSixDigits()
{
    CanSignalData signal;
    QVERIFY(CanTraceColumns::store(3, QStringLiteral("1.23456789"), signal));
    QCOMPARE(signal.multiplier, 1.23456789);
    // The cell shows six significant digits, 1.23457, while the stored multiplier keeps every
    // digit.
    QCOMPARE(CanTraceColumns::text(3, signal), QStringLiteral("1.23457"));
    QCOMPARE(CanTraceColumns::headerTexts().size(), CanTraceColumns::Count);
    QCOMPARE(CanTraceColumns::headerTexts().at(9), QStringLiteral("FrameLength"));
}

QTEST_APPLESS_MAIN(TestCanSignal)
#include "tst_cansignal.moc"
