// The machine's USB serial ports read from a sysfs tree: which ttys are
// listed and with what, damaged or unreadable files, the same entries from
// one scan to the next, units coming and going.

#include "fakesysfs.h"
#include "portcatalog.h"
#include "unitports.h"
#include "usbserialports.h"

#include <QAtomicInt>
#include <QScopedPointer>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

namespace {

// Every field, the identifiers too, which the entries' equality leaves out.
QString described(const SerialPortEntry &port)
{
    // Formats an identifier as lowercase hex without leading zeros, so 0x04d8 reads "4d8", and an
    // absent one as "none", which keeps a missing identifier apart from a zero one.
    const auto id = [](std::optional<quint16> value) {
        return value ? QString::number(*value, 16) : QStringLiteral("none");
    };
    // Joins the fields in one fixed order with " | ", so a failed QCOMPARE shows which field of
    // which port differs.
    return QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6:%7")
        .arg(port.portName, port.systemLocation, port.description, port.manufacturer, port.serialNumber,
             id(port.vendorIdentifier), id(port.productIdentifier));
}

// Keeps the scan's order, so comparing these lists also checks the order in which ports are
// listed.
QStringList described(const QList<SerialPortEntry> &ports)
{
    QStringList lines;
    for (const SerialPortEntry &port : ports)
        lines.append(described(port));
    return lines;
}

// Builds a new scanner on the fake tree and fake device folder for each call, so scans made this
// way share no state; systemLocation is then expected under devRoot.
QList<SerialPortEntry> scan(const FakeSysfs &sys)
{
    return UsbSerialPorts(sys.root(), sys.devRoot()).scan();
}

// Expected line for a unit made by FakeSysfs::unit: fixed description and manufacturer, vendor 4d8
// and the given product, "eeef" unless the test picks another.
QString unitLine(const FakeSysfs &sys, const QString &tty, const QString &serial, const QString &product = "eeef")
{
    return QStringLiteral("%1 | %2/%1 | Gearbox control unit | Vekworks | %3 | 4d8:%4")
        .arg(tty, sys.devRoot(), serial, product);
}

// Missing leaves the file out, Content writes the row's bytes, Folder puts a directory in its
// place, Pipe a FIFO nobody writes and Endless a link to /dev/zero, as attributeFiles builds them.
enum class Damage { Missing, Content, Folder, Pipe, Endless };

// How an entry that is not a USB serial port is laid out.
enum class Layout { Virtual, Platform, DanglingDevice, NoDevice, PlainFile, OtherBus };

} // namespace

// The enums travel through QTest data columns, which need them registered as metatypes.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Layout)

class TestUsbSerialPorts : public QObject
{
    Q_OBJECT

private slots:
    void listsUsbSerialPorts();
    void passesOverOtherTtys_data();
    void passesOverOtherTtys();
    void attributeFiles_data();
    void attributeFiles();
    void noSysfs();
    void sameFromScanToScan();
    void unitsComeAndGo();
    void catalogListsSystemPortsFirst();
    void catalogFromAnotherThread();
};

// Virtual and platform ttys are left out; the three USB ports come back in name order, and the
// file content "0403\n" comes back as 403 with the line end dropped.
void TestUsbSerialPorts::listsUsbSerialPorts()
{
    FakeSysfs sys;
    sys.addVirtual(QStringLiteral("console"));
    sys.addVirtual(QStringLiteral("ptmx"));
    sys.addVirtual(QStringLiteral("tty0"));
    sys.addPlatform(QStringLiteral("ttyS0"));
    sys.addUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-4"),
                     {{"idVendor", "0403\n"},
                      {"idProduct", "6001\n"},
                      {"serial", "A10K5ABC\n"},
                      {"manufacturer", "FTDI\n"},
                      {"product", "FT232R USB UART\n"}});
    // ttyACM1 is added before ttyACM0, so the expected order shows the list follows the names
    // rather than the order the entries were made in.
    sys.addAcm(QStringLiteral("ttyACM1"), QStringLiteral("1-3"), FakeSysfs::unit("B7", "eef0"));
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("A1"));

    QCOMPARE(described(scan(sys)),
             QStringList({unitLine(sys, "ttyACM0", "A1"), unitLine(sys, "ttyACM1", "B7", "eef0"),
                          QStringLiteral("ttyUSB0 | %1/ttyUSB0 | FT232R USB UART | FTDI | A10K5ABC | 403:6001")
                              .arg(sys.devRoot())}));
}

// Each beside a unit, which stays listed.
void TestUsbSerialPorts::passesOverOtherTtys_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::newRow("virtual terminal") << Layout::Virtual;
    QTest::newRow("built-in serial port") << Layout::Platform;
    QTest::newRow("device link leads nowhere") << Layout::DanglingDevice;
    QTest::newRow("below a USB controller without device link") << Layout::NoDevice;
    QTest::newRow("class entry is a plain file") << Layout::PlainFile;
    QTest::newRow("below a USB controller on another bus") << Layout::OtherBus;
}

void TestUsbSerialPorts::passesOverOtherTtys()
{
    // Each row puts one odd entry, ttyX0, beside a normal unit, ttyACM0.
    QFETCH(Layout, layout);
    FakeSysfs sys;
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("A1"));
    const QString tty = QStringLiteral("ttyX0");
    // The class folder entry is what the scanner walks; the cases below vary what it is or points
    // to.
    const QString classEntry = sys.path("class/tty/") + tty;
    const QString usbPort = sys.usbDevicePath(QStringLiteral("1-5"));
    switch (layout) {
    case Layout::Virtual:
        sys.addVirtual(tty);
        break;
    case Layout::Platform:
        sys.addPlatform(tty);
        break;
    case Layout::DanglingDevice:
        // A tty folder under a USB device whose device link points at a path that is never
        // created.
        QVERIFY(QDir().mkpath(usbPort + QStringLiteral("/tty/") + tty));
        QVERIFY(FakeSysfs::link(usbPort + QStringLiteral("/tty/") + tty + QStringLiteral("/device"), usbPort + QStringLiteral("/gone")));
        QVERIFY(FakeSysfs::link(classEntry, usbPort + QStringLiteral("/tty/") + tty));
        break;
    case Layout::NoDevice:
        // The same tty folder, but with no device link at all.
        QVERIFY(QDir().mkpath(usbPort + QStringLiteral("/tty/") + tty));
        QVERIFY(FakeSysfs::link(classEntry, usbPort + QStringLiteral("/tty/") + tty));
        break;
    case Layout::PlainFile:
        // The class entry itself is a regular file rather than a link to a device folder.
        QVERIFY(FakeSysfs::write(classEntry, "usb1\n"));
        break;
    case Layout::OtherBus: {
        // A complete unit whose interface subsystem link is then pointed at bus/pci, so the bus
        // alone sets it apart from a listed unit; addAcm returns the device folder that holds the
        // interface "1-5:1.0".
        const QString device = sys.addAcm(tty, QStringLiteral("1-5"), FakeSysfs::unit("X1"));
        const QString subsystem = device + QStringLiteral("/1-5:1.0/subsystem");
        // The old subsystem link is removed so a new one can be made at the same path.
        QVERIFY(QFile::remove(subsystem));
        QVERIFY(QDir().mkpath(sys.path("bus/pci")));
        QVERIFY(FakeSysfs::link(subsystem, sys.path("bus/pci")));
        break;
    }
    }
    // In every layout the odd entry is neither listed nor keeps the unit beside it from being
    // listed.
    QCOMPARE(described(scan(sys)), QStringList({unitLine(sys, "ttyACM0", "A1")}));
}

// Kept text or identifier of the one file changed, "-" when the unit is not
// listed at all.
void TestUsbSerialPorts::attributeFiles_data()
{
    // kept is compared with the field filled from the changed file; identifiers are given as
    // lowercase hex.
    QTest::addColumn<QString>("file");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kept");

    // 126 copies of a character that UTF-8 stores in several bytes, so the file is much longer in
    // bytes than in characters and the byte limit must still admit it.
    const QByteArray longestUsbString = QString(126, QChar(0x20AC)).toUtf8() + '\n';
    // Any identifier file that is missing, malformed or unreadable drops the whole unit; only bare
    // hex digits parse, with no sign, no 0x prefix and nothing after them, and "104d8" fails for
    // being above 0xffff.
    QTest::newRow("no idVendor") << "idVendor" << Damage::Missing << QByteArray() << "-";
    QTest::newRow("no idProduct") << "idProduct" << Damage::Missing << QByteArray() << "-";
    QTest::newRow("idVendor empty") << "idVendor" << Damage::Content << QByteArray("\n") << "-";
    QTest::newRow("idVendor not hex") << "idVendor" << Damage::Content << QByteArray("04g8\n") << "-";
    QTest::newRow("idVendor with sign") << "idVendor" << Damage::Content << QByteArray("+4d8\n") << "-";
    QTest::newRow("idVendor with 0x") << "idVendor" << Damage::Content << QByteArray("0x4d8\n") << "-";
    QTest::newRow("idVendor over 16 bits") << "idVendor" << Damage::Content << QByteArray("104d8\n") << "-";
    QTest::newRow("idProduct with text after") << "idProduct" << Damage::Content << QByteArray("eeef x\n") << "-";
    QTest::newRow("idVendor unreadable") << "idVendor" << Damage::Folder << QByteArray() << "-";
    // Opening a FIFO for reading waits for a writer unless told not to, so this row only ends if
    // the scanner does not wait.
    QTest::newRow("idVendor a pipe nobody writes") << "idVendor" << Damage::Pipe << QByteArray() << "-";
    // /dev/zero never ends, so this row only ends if reading stops at a bound.
    QTest::newRow("idVendor endless") << "idVendor" << Damage::Endless << QByteArray() << "-";
    // Capitals are accepted and come back lowercase through QString::number.
    QTest::newRow("idVendor in capitals") << "idVendor" << Damage::Content << QByteArray("04D8\n") << "4d8";
    QTest::newRow("idProduct without line end") << "idProduct" << Damage::Content << QByteArray("eef0") << "eef0";
    // Text files that are missing or unreadable leave their field empty while the unit stays
    // listed.
    QTest::newRow("no serial") << "serial" << Damage::Missing << QByteArray() << "";
    QTest::newRow("serial unreadable") << "serial" << Damage::Folder << QByteArray() << "";
    QTest::newRow("serial a pipe nobody writes") << "serial" << Damage::Pipe << QByteArray() << "";
    // An endless serial gives an empty serial, like the over-long one below: content past the
    // limit is discarded, not cut short.
    QTest::newRow("serial endless") << "serial" << Damage::Endless << QByteArray() << "";
    QTest::newRow("serial longer than any USB string")
        << "serial" << Damage::Content << QByteArray(UsbSerialPorts::MaxAttributeBytes + 1, 'S') << "";
    QTest::newRow("serial of the longest USB string")
        << "serial" << Damage::Content << longestUsbString << QString(126, QChar(0x20AC));
    // Blanks at both ends are trimmed, the inner one is kept.
    QTest::newRow("serial with blanks around") << "serial" << Damage::Content << QByteArray(" A 1 \n") << "A 1";
    // The invalid byte 0xff becomes the replacement character U+FFFD while the valid part is kept.
    QTest::newRow("serial not UTF-8") << "serial" << Damage::Content << QByteArray("A\xff\n") << "A\uFFFD";
    QTest::newRow("no manufacturer") << "manufacturer" << Damage::Missing << QByteArray() << "";
    QTest::newRow("no product") << "product" << Damage::Missing << QByteArray() << "";
    QTest::newRow("product unreadable") << "product" << Damage::Folder << QByteArray() << "";
}

void TestUsbSerialPorts::attributeFiles()
{
    QFETCH(QString, file);
    QFETCH(Damage, damage);
    QFETCH(QByteArray, content);
    QFETCH(QString, kept);

    FakeSysfs sys;
    // Starts from a complete unit, takes out the file under test and puts back only Content's
    // bytes; the other damages are made on disk after addAcm has written the rest.
    FakeSysfs::Attributes attributes = FakeSysfs::unit("A1");
    attributes.remove(file);
    if (damage == Damage::Content)
        attributes.insert(file, content);
    // addAcm returns the device folder, where the attribute files live.
    const QString path = sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), attributes) + QLatin1Char('/') + file;
    if (damage == Damage::Folder)
        QVERIFY(QDir().mkpath(path));
    if (damage == Damage::Pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (damage == Damage::Endless)
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

    const QList<SerialPortEntry> ports = scan(sys);
    // "-" means the unit must be absent from the scan altogether.
    if (kept == QLatin1String("-")) {
        QCOMPARE(described(ports), QStringList());
        return;
    }
    QCOMPARE(ports.size(), 1);
    // Maps each attribute file name to the field it fills, so one lookup checks whichever file the
    // row changed; value_or(0) only matters on rows where the unit is listed.
    const QMap<QString, QString> read{
        {"idVendor", QString::number(ports[0].vendorIdentifier.value_or(0), 16)},
        {"idProduct", QString::number(ports[0].productIdentifier.value_or(0), 16)},
        {"serial", ports[0].serialNumber},
        {"manufacturer", ports[0].manufacturer},
        {"product", ports[0].description}};
    QCOMPARE(read.value(file), kept);
    // The device path does not depend on any attribute file.
    QCOMPARE(ports[0].systemLocation, sys.devRoot() + QStringLiteral("/ttyACM0"));
}

void TestUsbSerialPorts::noSysfs()
{
    FakeSysfs sys;
    // An empty fake tree lists nothing.
    QCOMPARE(scan(sys).size(), 0);
    // A root that does not exist also lists nothing rather than failing, here through the
    // one-argument constructor.
    QCOMPARE(UsbSerialPorts(sys.path("nothing-here")).scan().size(), 0);
}

// The window refills its list whenever a scan differs from the last one.
void TestUsbSerialPorts::sameFromScanToScan()
{
    FakeSysfs sys;
    sys.addVirtual(QStringLiteral("tty0"));
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("A1"));
    // A unit with an empty serial and a port with only identifiers show that empty fields also
    // read the same each time.
    sys.addAcm(QStringLiteral("ttyACM1"), QStringLiteral("1-3"), FakeSysfs::unit("", "eef0"));
    sys.addUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-4"), {{"idVendor", "0403\n"}, {"idProduct", "6001\n"}});

    const UsbSerialPorts ports(sys.root(), sys.devRoot());
    const QList<SerialPortEntry> first = ports.scan();
    QCOMPARE(first.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QList<SerialPortEntry> next = ports.scan();
        // Both equality and the full text are checked, since the text covers the identifiers as
        // well.
        QVERIFY(next == first);
        QCOMPARE(described(next), described(first));
    }
}

void TestUsbSerialPorts::unitsComeAndGo()
{
    FakeSysfs sys;
    sys.addVirtual(QStringLiteral("tty0"));
    // One scanner is kept across every change, so each scan must see the tree as it is at that
    // moment.
    const UsbSerialPorts ports(sys.root(), sys.devRoot());
    QCOMPARE(described(ports.scan()), QStringList());

    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("A1"));
    QCOMPARE(described(ports.scan()), QStringList({unitLine(sys, "ttyACM0", "A1")}));

    sys.addAcm(QStringLiteral("ttyACM1"), QStringLiteral("1-3"), FakeSysfs::unit("B2"));
    QCOMPARE(described(ports.scan()), QStringList({unitLine(sys, "ttyACM0", "A1"), unitLine(sys, "ttyACM1", "B2")}));

    // unplug takes both the tty and the socket, since a name can come back at another socket, as
    // below.
    sys.unplug(QStringLiteral("ttyACM0"), QStringLiteral("1-2"));
    QCOMPARE(described(ports.scan()), QStringList({unitLine(sys, "ttyACM1", "B2")}));

    // Another unit in another socket gets the freed name.
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-6"), FakeSysfs::unit("C3"));
    QCOMPARE(described(ports.scan()), QStringList({unitLine(sys, "ttyACM0", "C3"), unitLine(sys, "ttyACM1", "B2")}));

    // After both units go, only tty0 remains and nothing is listed.
    sys.unplug(QStringLiteral("ttyACM0"), QStringLiteral("1-6"));
    sys.unplug(QStringLiteral("ttyACM1"), QStringLiteral("1-3"));
    QCOMPARE(described(ports.scan()), QStringList());
}

void TestUsbSerialPorts::catalogListsSystemPortsFirst()
{
    FakeSysfs sys;
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("A1"));
    // Ports added by hand are listed after those found in the tree.
    PortCatalog catalog(UsbSerialPorts(sys.root(), sys.devRoot()));
    // added carries no identifiers, so described gives "none:none" for it.
    SerialPortEntry added;
    added.portName = QStringLiteral("pts/7");
    added.systemLocation = QStringLiteral("/dev/pts/7");
    added.serialNumber = QStringLiteral("SIM");
    catalog.addPort(added);

    QCOMPARE(described(catalog.availablePorts()), QStringList({unitLine(sys, "ttyACM0", "A1"), described(added)}));
    // removePort is keyed by systemLocation alone.
    catalog.removePort(added.systemLocation);
    QCOMPARE(described(catalog.availablePorts()), QStringList({unitLine(sys, "ttyACM0", "A1")}));
}

// The link may scan from a thread of its own while a simulated unit is
// plugged in and out on the window's.
void TestUsbSerialPorts::catalogFromAnotherThread()
{
    FakeSysfs sys;
    sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), FakeSysfs::unit("A1"));
    PortCatalog catalog(UsbSerialPorts(sys.root(), sys.devRoot()));
    SerialPortEntry added;
    added.systemLocation = QStringLiteral("/dev/pts/7");
    // The only two lists the other thread may see; a duplicate, a half-added entry or a missing
    // unit counts as unexpected.
    const QStringList alone{unitLine(sys, "ttyACM0", "A1")};
    const QStringList withAdded{unitLine(sys, "ttyACM0", "A1"), described(added)};

    // Written on the scanning thread and read on this one, hence atomics.
    QAtomicInt unexpected = 0;
    QAtomicInt scans = 0;
    // The lambda captures locals by reference, so the thread must finish before they go; the wait
    // below makes sure of that.
    QScopedPointer<QThread> scanner(QThread::create([&] {
        for (int i = 0; i < 200; ++i) {
            const QStringList seen = described(catalog.availablePorts());
            if (seen != alone && seen != withAdded)
                unexpected.ref();
            scans.ref();
        }
    }));
    scanner->start();
    // This thread keeps adding and removing the port until the scanner is done, so its 200 reads
    // fall among changes.
    while (!scanner->isFinished()) {
        catalog.addPort(added);
        catalog.removePort(added.systemLocation);
    }
    QVERIFY(scanner->wait());
    // A count of 200 shows the loop ran all the way through.
    QCOMPARE(int(scans), 200);
    QCOMPARE(int(unexpected), 0);
}

// The tests need no QApplication, so the appless main is used.
QTEST_APPLESS_MAIN(TestUsbSerialPorts)
#include "tst_usbserialports.moc"
