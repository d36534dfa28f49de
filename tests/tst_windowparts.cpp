// The window's plain parts: text-log lines, channel numbers and times, data
// folders and file names, and which ports count as units.

#include "datafolders.h"
#include "loggerchannels.h"
#include "textlogformat.h"
#include "unitports.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using Values = std::vector<int>;
using Channels = std::vector<unsigned int>;
// Registering these types lets QTest columns and QFETCH carry them; addColumn<T> fails to compile
// for a type the meta-type system does not know.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(std::optional<quint32>)
Q_DECLARE_METATYPE(SerialPortEntry)

namespace {
// Builds a port entry that the rows treat as a unit: fixed name, location, description and
// manufacturer, VendorId as vendor, and the given serial and product. Rows copy it and change one
// field to test one rule at a time.
SerialPortEntry unitPort(const QString &serial, quint16 product = UnitPorts::ProductId)
{
    SerialPortEntry port;
    port.portName = QStringLiteral("ttyACM0");
    port.systemLocation = QStringLiteral("/dev/ttyACM0");
    port.description = QStringLiteral("GCU");
    port.manufacturer = QStringLiteral("Vekworks");
    port.serialNumber = serial;
    port.vendorIdentifier = UnitPorts::VendorId;
    port.productIdentifier = product;
    return port;
}
} // namespace

// Each slot named X_data runs first and fills a table of rows. QtTest then runs slot X once per
// row, and QFETCH reads that row's columns by name and type. Slots without a _data partner run
// once.
class TestWindowParts : public QObject
{
    Q_OBJECT

private slots:
    void cleanText_data();
    void cleanText();
    void headerLine();
    void dataLine_data();
    void dataLine();
    void tagLine_data();
    void tagLine();
    void channelCount_data();
    void channelCount();
    void plotSeconds_data();
    void plotSeconds();
    void plotOrigin_data();
    void plotOrigin();
    void unitFolderName_data();
    void unitFolderName();
    void baseFolders();
    void freeFileName();
    void controlUnits_data();
    void controlUnits();
    void itemText();
    void connectFailedText_data();
    void connectFailedText();
    void samePort_data();
    void samePort();
};

// The rows expect each field separator, CR, LF, tab, C0 control, DEL, C1 control and Unicode line
// or paragraph separator to become one '_'. Letters, spaces, digits and other symbols stay as they
// are, so the length never changes.
void TestWindowParts::cleanText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << "Up shift" << "Up shift";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("field separator") << "oil;temp" << "oil_temp";
    QTest::newRow("CR LF") << "line\r\nnext" << "line__next";
    QTest::newRow("tab and bell") << "a\tb\a" << "a_b_";
    // The explicit length of 4 keeps the embedded NUL; without it the string would end at the
    // first byte and the row would test only "a".
    QTest::newRow("NUL and DEL") << QString::fromUtf8("a\0b\x7f", 4) << "a_b_";
    QTest::newRow("C1 control") << QString(QChar(0x85)) << "_";
    QTest::newRow("line separator") << QString(QChar(0x2028)) + QChar(0x2029) << "__";
    QTest::newRow("other letters kept") << QString::fromUtf8("Öltemp °C µs") << QString::fromUtf8("Öltemp °C µs");
}

void TestWindowParts::cleanText()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(TextLogFormat::cleanText(text), clean);
}

// The header is "#;timestamp;", then every label followed by ';', then one newline. Labels pass
// through the same cleaning as cleanText.
void TestWindowParts::headerLine()
{
    QVector<QString> labels(LoggerChannels::Count, QStringLiteral("x"));
    QString expected = QStringLiteral("#;timestamp;");
    for (int i = 0; i < LoggerChannels::Count; ++i)
        expected += QStringLiteral("x;");
    QCOMPARE(TextLogFormat::headerLine(labels), expected + QLatin1Char('\n'));

    labels[0] = QStringLiteral("gear;actual");
    labels[1] = QStringLiteral("two\nlines");
    const QString header = TextLogFormat::headerLine(labels);
    QVERIFY(header.startsWith(QStringLiteral("#;timestamp;gear_actual;two_lines;x;")));
    // The two fixed fields plus one separator per label give 2 + Count semicolons. This proves the
    // ';' inside "gear;actual" did not add a field.
    QCOMPARE(header.count(QLatin1Char(';')), 2 + LoggerChannels::Count);
    // Only the closing newline remains; the '\n' inside the second label became '_'.
    QCOMPARE(header.count(QLatin1Char('\n')), 1);
}

// A data line is seqNo, ';', timestamp, ';', then every value followed by ';', then a newline.
// With no values it ends right after the timestamp field.
void TestWindowParts::dataLine_data()
{
    QTest::addColumn<quint32>("seqNo");
    QTest::addColumn<quint32>("timestamp");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("line");
    QTest::newRow("three values") << 17u << 750u << Values{5, -2, 0} << "17;750;5;-2;0;\n";
    QTest::newRow("no values") << 17u << 750u << Values{} << "17;750;\n";
    // 4294967295 must print as unsigned, not as -1, and the int extremes must print in full with
    // their sign.
    QTest::newRow("unsigned limits") << 4294967295u << 3000000000u << Values{INT_MIN, INT_MAX}
                                     << "4294967295;3000000000;-2147483648;2147483647;\n";
    // 130 values exceed 128, the largest count countForIndex gives, yet all 130 must be written.
    // dataLine does not trim to a channel count.
    QTest::newRow("more values than channels")
        << 0u << 0u << Values(130, 1) << "0;0;" + QStringLiteral("1;").repeated(130) + "\n";
}

void TestWindowParts::dataLine()
{
    QFETCH(quint32, seqNo);
    QFETCH(quint32, timestamp);
    QFETCH(Values, values);
    QFETCH(QString, line);
    QCOMPARE(TextLogFormat::dataLine(seqNo, timestamp, values), line);
}

// A tag line is "$;", then the last sample's timestamp or -1 when there is none yet, then ';', the
// cleaned text and a newline.
void TestWindowParts::tagLine_data()
{
    QTest::addColumn<std::optional<quint32>>("lastTimestamp");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("no sample yet") << std::optional<quint32>() << "Up shift" << "$;-1;Up shift\n";
    QTest::newRow("time zero") << std::optional<quint32>(0u) << "Bad" << "$;0;Bad\n";
    QTest::newRow("past the int range") << std::optional<quint32>(4294967295u) << "Good"
                                        << "$;4294967295;Good\n";
    // The text's ';', CR and LF turn into '_', so the "$;1;" inside it cannot start a second tag
    // line or a new field. The '$' itself is kept.
    QTest::newRow("text cleaned") << std::optional<quint32>(12u) << "a;b\r\n$;1;forged"
                                  << "$;12;a_b__$_1_forged\n";
}

void TestWindowParts::tagLine()
{
    QFETCH(std::optional<quint32>, lastTimestamp);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(TextLogFormat::tagLine(lastTimestamp, text), line);
}

// Combo indexes 0 to 3 map to 32 × (index + 1) channels; any other index, including -1 for no
// selection, falls back to 64.
void TestWindowParts::channelCount_data()
{
    QTest::addColumn<int>("comboIndex");
    QTest::addColumn<int>("count");
    QTest::newRow("32 channels") << 0 << 32;
    QTest::newRow("64 channels") << 1 << 64;
    QTest::newRow("96 channels") << 2 << 96;
    QTest::newRow("128 channels") << 3 << 128;
    QTest::newRow("no selection") << -1 << 64;
    QTest::newRow("unknown entry") << 4 << 64;
}

void TestWindowParts::channelCount()
{
    QFETCH(int, comboIndex);
    QFETCH(int, count);
    QCOMPARE(LoggerChannels::countForIndex(comboIndex), count);
    // numbers(count) must list 0 to count-1 in ascending order, one entry per channel.
    const Channels channels = LoggerChannels::numbers(count);
    QCOMPARE(int(channels.size()), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(channels[size_t(i)], unsigned(i));
}

// The expected values match (timestamp - origin) taken modulo 2^32, in milliseconds, turned into
// seconds. Example: for the wrapped clock, 2^32 - 4294967000 = 296, and 296 + 200 = 496 ms, which
// is 0.496 s.
void TestWindowParts::plotSeconds_data()
{
    QTest::addColumn<quint32>("origin");
    QTest::addColumn<quint32>("timestamp");
    QTest::addColumn<double>("seconds");
    QTest::newRow("origin") << 750u << 750u << 0.0;
    QTest::newRow("2.5 s later") << 750u << 3250u << 2.5;
    // Single precision would round this to 16777.216 s.
    QTest::newRow("4.7 hours, to the millisecond") << 0u << 16777217u << 16777.217;
    // 3000000000 is above INT_MAX, so a signed 32-bit difference would overflow; the expected
    // 3000000.0 needs the unsigned difference.
    QTest::newRow("past the int range") << 0u << 3000000000u << 3000000.0;
    QTest::newRow("clock wraps") << 4294967000u << 200u << 0.496;
    // A timestamp behind the origin is not negative here: 1000 - 5000 wraps to 4294963296 ms,
    // which is 4294963.296 s. plotOrigin exists to steer around this case.
    QTest::newRow("clock restarted") << 5000u << 1000u << 4294963.296;
}

void TestWindowParts::plotSeconds()
{
    QFETCH(quint32, origin);
    QFETCH(quint32, timestamp);
    QFETCH(double, seconds);
    QCOMPARE(LoggerChannels::plotSeconds(origin, timestamp), seconds);
}

// plotOrigin returns the origin to plot from, so that timestamp lands where the rows expect.
// Forward steps keep the origin: (2500 - 1000) / 1000 = 1.5. A backward step that is nearer than
// the wrap makes the timestamp plot at the previous sample's time. For example, previous 6000 sits
// 1.0 s after origin 5000, so timestamp 100 must also plot at 1.0.
void TestWindowParts::plotOrigin_data()
{
    QTest::addColumn<quint32>("origin");
    QTest::addColumn<quint32>("previous");
    QTest::addColumn<quint32>("timestamp");
    QTest::addColumn<double>("seconds");
    QTest::newRow("forward") << 1000u << 2000u << 2500u << 1.5;
    QTest::newRow("same timestamp") << 1000u << 2000u << 2000u << 1.0;
    QTest::newRow("clock wraps") << 4294966000u << 4294967000u << 200u << 1.496;
    // The timestamp is above the previous one by 2999999800 ms, more than half the clock, and it
    // is still taken as a step forward from an unchanged origin.
    QTest::newRow("long step forward") << 0u << 200u << 3000000000u << 3000000.0;
    QTest::newRow("clock restarted: goes on from the previous time") << 5000u << 6000u << 100u << 1.0;
    // The previous time is (296 + 1000) / 1000 = 1.296 s past the wrapped origin. Timestamp 50 is
    // 950 ms behind it and is treated as a restart, so it plots at 1.296.
    QTest::newRow("clock restarted after a wrap") << 4294967000u << 1000u << 50u << 1.296;
    // Nearer forwards round the clock than backwards.
    QTest::newRow("far behind counts as a wrap") << 0u << 3000000000u << 100u << 0.1;
}

void TestWindowParts::plotOrigin()
{
    QFETCH(quint32, origin);
    QFETCH(quint32, previous);
    QFETCH(quint32, timestamp);
    QFETCH(double, seconds);
    const quint32 moved = LoggerChannels::plotOrigin(origin, previous, timestamp);
    QCOMPARE(LoggerChannels::plotSeconds(moved, timestamp), seconds);
    // The samples after it keep their spacing.
    QCOMPARE(LoggerChannels::plotSeconds(moved, timestamp + 500), seconds + 0.5);
}

// The rows expect only ASCII letters, digits, '.', '-' and '_' to be kept, and slashes,
// backslashes, whitespace, controls and non-ASCII letters to be dropped. Leading dots are removed
// and the result is cut to 64 characters. An empty result, ".", ".." or a name that cleans down to
// nothing gives FallbackUnitFolder. Example: "../../etc" loses its slashes, giving "....etc", and
// then its leading dots, giving "etc".
void TestWindowParts::unitFolderName_data()
{
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("folder");
    const QString fallback = DataFolders::FallbackUnitFolder;
    QTest::newRow("plain") << "SIM0001" << "SIM0001";
    QTest::newRow("dot, dash, underscore") << "A-1_b.2" << "A-1_b.2";
    QTest::newRow("empty") << "" << fallback;
    QTest::newRow("dot") << "." << fallback;
    QTest::newRow("dot dot") << ".." << fallback;
    QTest::newRow("climbing out") << "../../etc" << "etc";
    QTest::newRow("absolute path") << "/etc/passwd" << "etcpasswd";
    QTest::newRow("backslashes") << "..\\..\\x" << "x";
    QTest::newRow("dot dot after cleaning") << "./." << fallback;
    QTest::newRow("hidden") << ".config" << "config";
    QTest::newRow("inner and trailing dots") << "v1..2." << "v1..2.";
    QTest::newRow("nothing usable") << "/ \t\n" << fallback;
    QTest::newRow("control and non-ASCII") << QString::fromUtf8("Ü\x01nit 7") << "nit7";
    QTest::newRow("long") << QString(300, QLatin1Char('7')) << QString(64, QLatin1Char('7'));
}

void TestWindowParts::unitFolderName()
{
    QFETCH(QString, serialNumber);
    QFETCH(QString, folder);
    QCOMPARE(DataFolders::unitFolderName(serialNumber), folder);

    // The path must be exactly home, then VEK/logs, then the cleaned name. Because cleanPath
    // leaves it unchanged, no ".", ".." or doubled slash survives in it, so the folder stays
    // directly under the logs folder.
    const QDir home(QStringLiteral("/home/engineer"));
    const QString path = DataFolders::unitFolder(home, QStringLiteral("logs"), serialNumber);
    QCOMPARE(path, QStringLiteral("/home/engineer/VEK/logs/") + folder);
    QCOMPARE(QDir::cleanPath(path), path);
}

// createBaseFolders must make the base folder and its backup and logs subfolders under home. A
// second call must leave existing contents alone, and a plain file in the base folder's place must
// stop the subfolders from being made.
void TestWindowParts::baseFolders()
{
    // QTemporaryDir deletes the folder and everything in it when it goes out of scope, so each run
    // starts empty.
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QDir home(temporary.path());
    DataFolders::createBaseFolders(home);
    for (const char *folder : {"VEK", "VEK/backup", "VEK/logs"})
        QVERIFY2(QFileInfo(home.filePath(QLatin1String(folder))).isDir(), folder);

    // Existing folders keep what they hold.
    QFile earlier(home.filePath(QStringLiteral("VEK/logs/earlier.log")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept\n");
    earlier.close();
    DataFolders::createBaseFolders(home);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("kept\n"));

    // A file in the way of "VEK" leaves everything below it uncreated.
    QTemporaryDir blocked;
    QFile obstacle(QDir(blocked.path()).filePath(QStringLiteral("VEK")));
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    DataFolders::createBaseFolders(QDir(blocked.path()));
    // Only logs is checked; its absence shows that createBaseFolders does not replace the blocking
    // file with a folder.
    QVERIFY(!QFileInfo::exists(QDir(blocked.path()).filePath(QStringLiteral("VEK/logs"))));
}

// timeStamp writes year.month.day-hourminutesecond with zero padding. freeFileName returns the
// first name not yet present: the plain stamp, then _2, _3 and so on; no _1 is used.
void TestWindowParts::freeFileName()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDateTime time(QDate(2024, 3, 7), QTime(9, 5, 2));
    QCOMPARE(DataFolders::timeStamp(time), QStringLiteral("2024.03.07-090502"));

    const QStringList expected = {QStringLiteral("2024.03.07-090502.log"), QStringLiteral("2024.03.07-090502_2.log"),
                                  QStringLiteral("2024.03.07-090502_3.log")};
    for (const QString &name : expected) {
        const QString path = DataFolders::freeFileName(folder.path(), time, QStringLiteral(".log"));
        QCOMPARE(path, folder.path() + QLatin1Char('/') + name);
        QFile file(path);
        // Opening for writing creates the file, so the next freeFileName call sees this name as
        // taken. The QFile closes at the end of each pass.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Exactly the three expected files exist, and sorting by name gives them in the order they
    // were handed out.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
}

// A port counts as a unit only when its vendor is VendorId and its product is ProductId or
// GcuProductId. A matching vendor with any other product fails, and so does an entry with either
// identifier unset.
void TestWindowParts::controlUnits_data()
{
    QTest::addColumn<SerialPortEntry>("port");
    QTest::addColumn<bool>("unit");
    SerialPortEntry other = unitPort(QStringLiteral("X"), 0x000A);
    SerialPortEntry noVendor = unitPort(QStringLiteral("X"));
    // The identifiers can be reset to empty, so a missing vendor is tested apart from a wrong one.
    noVendor.vendorIdentifier.reset();
    SerialPortEntry noProduct = unitPort(QStringLiteral("X"));
    noProduct.productIdentifier.reset();
    SerialPortEntry otherVendor = unitPort(QStringLiteral("X"));
    otherVendor.vendorIdentifier = 0x04D9;
    QTest::newRow("0xEEEF") << unitPort(QStringLiteral("A")) << true;
    QTest::newRow("0xEEF0") << unitPort(QStringLiteral("B"), UnitPorts::GcuProductId) << true;
    QTest::newRow("other product") << other << false;
    QTest::newRow("other vendor") << otherVendor << false;
    QTest::newRow("no vendor") << noVendor << false;
    QTest::newRow("no product") << noProduct << false;
    QTest::newRow("no identifiers") << SerialPortEntry() << false;
}

void TestWindowParts::controlUnits()
{
    QFETCH(SerialPortEntry, port);
    QFETCH(bool, unit);
    QCOMPARE(UnitPorts::isControlUnit(port), unit);
    const SerialPortEntry a = unitPort(QStringLiteral("first"));
    const SerialPortEntry b = unitPort(QStringLiteral("last"), UnitPorts::GcuProductId);
    // The filter must keep the units in their input order. a and b always qualify, so the list
    // shrinks by one exactly when the row's port is not a unit, while the first and last entries
    // stay a and b.
    const QList<SerialPortEntry> kept = UnitPorts::controlUnits({a, port, b});
    QCOMPARE(kept.size(), unit ? 3 : 2);
    QCOMPARE(kept.first().serialNumber, a.serialNumber);
    QCOMPARE(kept.last().serialNumber, b.serialNumber);
}

// The item text is the bare serial for ProductId and the serial plus " GCU" for GcuProductId. An
// empty serial shows as "(no serial number)", and each CR or LF in the serial becomes U+FFFD.
// Spaces and dashes stay.
void TestWindowParts::itemText()
{
    QCOMPARE(UnitPorts::itemText(unitPort(QStringLiteral("A"))), QStringLiteral("A"));
    QCOMPARE(UnitPorts::itemText(unitPort(QStringLiteral("B"), UnitPorts::GcuProductId)), QStringLiteral("B GCU"));
    QCOMPARE(UnitPorts::itemText(unitPort(QString())), QStringLiteral("(no serial number)"));
    QCOMPARE(UnitPorts::itemText(unitPort(QStringLiteral("\r\n"), UnitPorts::GcuProductId)),
             QStringLiteral("\uFFFD\uFFFD GCU"));
    QCOMPARE(UnitPorts::itemText(unitPort(QStringLiteral("A B-1"))), QStringLiteral("A B-1"));
}

// The message is "Failed to connect: " plus the system's reason. Only PermissionError adds a hint
// naming the group that owns the port's location, and it falls back to dialout when the location
// cannot be found.
void TestWindowParts::connectFailedText_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    const QString owned = QStringLiteral("/dev/null");
    // The group is read from /dev/null on the running system, so the expected text matches
    // whatever group owns it there.
    const QString group = QFileInfo(owned).group();
    QTest::newRow("gone") << "/dev/ttyACM9" << int(QSerialPort::DeviceNotFoundError) << "No such file or directory"
                          << "Failed to connect: No such file or directory";
    QTest::newRow("busy") << "/dev/ttyACM0" << int(QSerialPort::OpenError) << "Device or resource busy"
                          << "Failed to connect: Device or resource busy";
    QTest::newRow("not allowed: the group that owns the port")
        << owned << int(QSerialPort::PermissionError) << "Permission denied"
        << QStringLiteral("Failed to connect: Permission denied. Your user must be in the group %1, which owns %2 "
                          "(sudo usermod -aG %1 $USER, then log in again)")
               .arg(group, owned);
    // This row needs /dev/ttyACM9 to be absent, so no owning group can be read.
    QTest::newRow("not allowed, port gone meanwhile: the usual group")
        << "/dev/ttyACM9" << int(QSerialPort::PermissionError) << "Permission denied"
        << "Failed to connect: Permission denied. Your user must be in the group dialout, which owns /dev/ttyACM9 "
           "(sudo usermod -aG dialout $USER, then log in again)";
}

void TestWindowParts::connectFailedText()
{
    QFETCH(QString, location);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    SerialPortEntry port = unitPort(QStringLiteral("A"));
    port.systemLocation = location;
    // The column stores the error as int, which QTest already knows, and it is cast back to the
    // enum here.
    QCOMPARE(UnitPorts::connectFailedText(port, QSerialPort::SerialPortError(error), reason), text);
}

// == must compare port name, location, description, manufacturer and serial number, all
// case-sensitively, and ignore vendor and product identifiers.
void TestWindowParts::samePort_data()
{
    QTest::addColumn<SerialPortEntry>("other");
    QTest::addColumn<bool>("same");
    const SerialPortEntry base = unitPort(QStringLiteral("A"));
    QTest::newRow("identical") << base << true;
    // changed starts as a copy of base and is reset from base before each later row, so each of
    // those rows differs in exactly one compared field.
    SerialPortEntry changed = base;
    changed.vendorIdentifier.reset();
    changed.productIdentifier = UnitPorts::GcuProductId;
    QTest::newRow("identifiers not compared") << changed << true;
    changed = base;
    changed.systemLocation = QStringLiteral("/dev/ttyACM1");
    QTest::newRow("location") << changed << false;
    changed = base;
    changed.portName = QStringLiteral("ttyACM1");
    QTest::newRow("name") << changed << false;
    changed = base;
    changed.description = QStringLiteral("gcu");
    QTest::newRow("description, case") << changed << false;
    changed = base;
    // An empty manufacturer differs from a set one; an empty value gets no special match.
    changed.manufacturer = QString();
    QTest::newRow("manufacturer") << changed << false;
    changed = base;
    changed.serialNumber = QStringLiteral("a");
    QTest::newRow("serial number, case") << changed << false;
}

void TestWindowParts::samePort()
{
    QFETCH(SerialPortEntry, other);
    QFETCH(bool, same);
    const SerialPortEntry base = unitPort(QStringLiteral("A"));
    QCOMPARE(base == other, same);
    // QList equality compares element by element with ==, so the single-entry lists must agree
    // with the direct comparison.
    QCOMPARE(QList<SerialPortEntry>({base}) == QList<SerialPortEntry>({other}), same);
}

// QTEST_GUILESS_MAIN supplies a main that runs the tests with a QCoreApplication and no GUI. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestWindowParts)
#include "tst_windowparts.moc"
