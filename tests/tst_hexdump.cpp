/*
 * Checks hexdump's text byte for byte, and checks that it hands the caller's stream back with its
 * flags, fill and width as they were, both on return and when a write throws. Data-driven slots
 * pair a _data function that adds named rows with a slot that fetches them by column name. dump()
 * writes through a fresh, default-formatted std::ostringstream and gives the reference text for
 * the formatting and std::cout tests.
 */
#include "hexdump.h"

#include <QtTest>

#include <iostream>
#include <sstream>

namespace {

// Casts the Qt size to the unsigned long long count that hexdump takes.
std::string dump(const QByteArray& bytes)
{
    std::ostringstream out;
    hexdump(bytes.constData(), static_cast<unsigned long long>(bytes.size()), out);
    return out.str();
}

// Every write fails, so a stream with exceptions enabled throws mid-dump.
struct FailingBuffer : std::streambuf
{
};

}

class TstHexdump : public QObject
{
    Q_OBJECT

private slots:
    void writesDump_data();
    void writesDump();
    void keepsCallerFormat_data();
    void keepsCallerFormat();
    void keepsCallerFormatWhenStreamThrows();
    void shortFormWritesToStandardOutput();
};

void TstHexdump::writesDump_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray("Size: 0\n");

    QTest::newRow("one full row") << QByteArray("0123456789abcdef")
        << QByteArray("Size: 16\n"
                      "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n");

    // Missing bytes are padded so the text column lines up: four bytes take 11 characters, and 39
    // spaces bring that to 50, the width of a full row's 48 hex characters plus its two separating
    // spaces.
    QTest::newRow("short last row of four") << QByteArray("0123456789abcdefWXYZ")
        << QByteArray("Size: 20\n"
                      "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
                      "00000010  57 58 59 5a" + QByteArray(39, ' ') + "WXYZ\n");

    QTest::newRow("short last row of one") << QByteArray("ABCDEFGHIJKLMNOPQ")
        << QByteArray("Size: 17\n"
                      "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
                      "00000010  51" + QByteArray(48, ' ') + "Q\n");

    // Eight bytes end at the group gap: 23 characters plus 27 spaces is again 50, so the gap
    // itself is padded too.
    QTest::newRow("short row ending the first group")
        << QByteArray("01234567")
        << QByteArray("Size: 8\n"
                      "00000000  30 31 32 33 34 35 36 37" + QByteArray(27, ' ') + "01234567\n");

    QTest::newRow("third row offset") << QByteArray(33, 'z')
        << QByteArray("Size: 33\n"
                      "00000000  7a 7a 7a 7a 7a 7a 7a 7a  7a 7a 7a 7a 7a 7a 7a 7a  zzzzzzzzzzzzzzzz\n"
                      "00000010  7a 7a 7a 7a 7a 7a 7a 7a  7a 7a 7a 7a 7a 7a 7a 7a  zzzzzzzzzzzzzzzz\n"
                      "00000020  7a" + QByteArray(48, ' ') + "z\n");

    // Pins both ends of the printable range as expected here: 0x1f and 0x80 upward print '.', 0x20
    // and 0x7e print as themselves, and 0x7f is written as is.
    QTest::newRow("printable limits and high bytes")
        << QByteArray::fromHex("00 1f 20 7e 7f 80 81 9f a0 c3 a9 ee f0 fe ff 41")
        << QByteArray("Size: 16\n"
                      "00000000  00 1f 20 7e 7f 80 81 9f  a0 c3 a9 ee f0 fe ff 41  .. ~\x7f" "..........A\n");

    QTest::newRow("every high nibble") << QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0")
        << QByteArray("Size: 16\n"
                      "00000000  0f 1e 2d 3c 4b 5a 69 78  87 96 a5 b4 c3 d2 e1 f0  ..-<KZix........\n");
}

void TstHexdump::writesDump()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);

    QCOMPARE(QByteArray::fromStdString(dump(bytes)), expected);
}

void TstHexdump::keepsCallerFormat_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<char>("fill");
    QTest::addColumn<int>("width");

    QTest::newRow("hex uppercase showbase") << int(std::ios_base::hex | std::ios_base::uppercase | std::ios_base::showbase)
                                            << '*' << 12;
    QTest::newRow("octal left") << int(std::ios_base::oct | std::ios_base::left) << '#' << 5;
    QTest::newRow("decimal showpos internal") << int(std::ios_base::dec | std::ios_base::showpos | std::ios_base::internal)
                                              << '0' << 20;
}

void TstHexdump::keepsCallerFormat()
{
    QFETCH(int, flags);
    QFETCH(char, fill);
    QFETCH(int, width);

    // 0xAB and a second row show whether the caller's flags leak into digits or offsets.
    const QByteArray bytes = QByteArray::fromHex("ab") + QByteArray(16, 'k');
    std::ostringstream out;
    out.flags(std::ios_base::fmtflags(flags));
    out.fill(fill);
    out.width(width);

    hexdump(bytes.constData(), static_cast<unsigned long long>(bytes.size()), out);

    // Output must equal the default-format dump, so none of the caller's base, case, sign, fill or
    // adjustment settings reach the digits or offsets.
    QCOMPARE(QByteArray::fromStdString(out.str()), QByteArray::fromStdString(dump(bytes)));
    QCOMPARE(int(out.flags()), flags);
    QCOMPARE(out.fill(), fill);
    // Formatted inserts reset width to 0, so width still holds the caller's value only if hexdump
    // leaves it alone or restores it.
    QCOMPARE(int(out.width()), width);
}

void TstHexdump::keepsCallerFormatWhenStreamThrows()
{
    // FailingBuffer adds nothing to std::streambuf, whose put area is empty and whose default
    // overflow returns eof, so the first character written fails and sets badbit.
    FailingBuffer buffer;
    std::ostream out(&buffer);
    out.exceptions(std::ios_base::badbit);
    const auto flags = std::ios_base::hex | std::ios_base::uppercase;
    out.flags(flags);
    out.fill('*');
    out.width(7);

    const char bytes[] = "abc";
    QVERIFY_EXCEPTION_THROWN(hexdump(bytes, 3, out), std::ios_base::failure);

    QCOMPARE(int(out.flags()), int(flags));
    QCOMPARE(out.fill(), '*');
    QCOMPARE(int(out.width()), 7);
}

void TstHexdump::shortFormWritesToStandardOutput()
{
    const QByteArray bytes("0123456789abcdefWXYZ");
    std::ostringstream captured;
    std::streambuf* original = std::cout.rdbuf(captured.rdbuf());
    hexdump(bytes.constData(), static_cast<unsigned long long>(bytes.size()));
    // Restored before comparing, so cout never keeps pointing at captured's buffer once captured
    // is destroyed.
    std::cout.rdbuf(original);

    QCOMPARE(QByteArray::fromStdString(captured.str()), QByteArray::fromStdString(dump(bytes)));
}

// Generates main() without creating a Qt application object.
QTEST_APPLESS_MAIN(TstHexdump)
#include "tst_hexdump.moc"
