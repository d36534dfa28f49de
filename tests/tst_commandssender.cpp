// Every request kind as it appears on the wire: whole frames, length
// prefix included, read back raw from the far end of a pseudo-terminal.

#include "commandssender.h"
#include "comport.h"
#include "portcatalog.h"

#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

using SenderCall = std::function<void(CommandsSender &)>;
// Registering the callable type lets QTest data columns hold a SenderCall, so each row can carry
// the send to run. Without it, addColumn<SenderCall> would not compile.
Q_DECLARE_METATYPE(SenderCall)

namespace {

// The far end of a pseudo-terminal: whatever the port writes, unaltered.
class WireTap {
public:
    WireTap()
    {
        // O_NONBLOCK makes read return at once when nothing is waiting, so the loop in received()
        // ends instead of blocking. O_NOCTTY keeps the terminal from becoming the process's
        // controlling one.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The slave side can only be opened by the port after grantpt and unlockpt succeed. Any
        // failure ends the whole run through qFatal, since no row could be checked.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            qFatal("no pseudo-terminal");
        entry.portName = QStringLiteral("tap");
        // ptsname names the slave device, and that path is what ComPort opens as the system
        // location.
        entry.systemLocation = QString::fromLocal8Bit(ptsname(master));
    }
    ~WireTap() { ::close(master); }

    // Everything written so far, including bytes arriving while called.
    QByteArray received()
    {
        // Bytes are read in chunks of up to 4096 until read returns 0, or -1 because nothing is
        // pending. They accumulate in the bytes member, so each call returns everything since the
        // last clear(). This is what lets QTRY_VERIFY poll it repeatedly.
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(master, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, int(count));
        return bytes;
    }

    void clear()
    {
        // Pending bytes are drained before clearing, so leftovers from an earlier row cannot show
        // up at the front of the next row's frame.
        received();
        bytes.clear();
    }

    // Handed to ComPort::open in initTestCase; only its name and location are set.
    SerialPortEntry entry;

private:
    int master = -1;
    QByteArray bytes;
};

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class TestCommandsSender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void frameOnTheWire_data();
    void frameOnTheWire();
    void pollRequestAsSent();

private:
    // Members are built in declaration order, and each takes the one before it: comPort needs
    // catalog, and sender needs comPort. Reordering them would pass references to objects not yet
    // constructed.
    PortCatalog catalog{PortCatalog::WithoutSystemPorts};
    ComPort comPort{catalog};
    CommandsSender sender{comPort};
    WireTap tap;
};

void TestCommandsSender::initTestCase()
{
    // The port is opened once for the whole test case; every row writes through this same link.
    QVERIFY2(comPort.open(tap.entry), comPort.error().c_str());
}

void TestCommandsSender::frameOnTheWire_data()
{
    QTest::addColumn<SenderCall>("call");
    QTest::addColumn<QByteArray>("frame");

    // 300 bytes pushes the frame length past 255 and the nested lengths past one varint byte.
    const QByteArray config300(300, '\xAB');

    // Each expected frame is a 4-byte little-endian length followed by the payload. For example,
    // 04000000 counts the four bytes 0801 1200.
    QTest::newRow("resetToBootloader")
        << SenderCall([](CommandsSender &s) { s.sendResetToBootloader(); })
        << hex("04000000 0801 1200");
    QTest::newRow("rsaPublicKey")
        << SenderCall([](CommandsSender &s) { s.sendRsaPublicKey("\x01\x02\x03"); })
        << hex("09000000 0801 1A05 0A03 010203");
    QTest::newRow("aesKey") << SenderCall([](CommandsSender &s) { s.sendAesKey("KEY"); })
                            << hex("09000000 0801 2A05 0A03 4B4559");
    // Line-discipline bytes and a zero pass untouched.
    QTest::newRow("command with control bytes")
        << SenderCall([](CommandsSender &s) { s.sendCommand(std::string("\n\r\0\x11", 4)); })
        << hex("0A000000 0801 3206 0A04 0A0D0011");
    QTest::newRow("ping 0xFEDCBA00")
        << SenderCall([](CommandsSender &s) { s.sendPing(0xFEDCBA00); })
        << hex("0A000000 0801 3A06 0880F4F2F60F");
    // With a zero ping the nested message is empty, as 3A00 shows, so the whole payload is four
    // bytes.
    QTest::newRow("ping 0") << SenderCall([](CommandsSender &s) { s.sendPing(0); })
                            << hex("04000000 0801 3A00");
    QTest::newRow("moduleKeyPublicKeyRequest")
        << SenderCall([](CommandsSender &s) { s.sendModuleKeyPublicKeyRequest(); })
        << hex("04000000 0801 4200");
    QTest::newRow("reset") << SenderCall([](CommandsSender &s) { s.sendReset(); })
                           << hex("04000000 0801 4A00");
    QTest::newRow("keyExchange") << SenderCall([](CommandsSender &s) { s.sendKeyExchange("ab"); })
                                 << hex("08000000 0801 5204 0A02 6162");
    QTest::newRow("candumpStart") << SenderCall([](CommandsSender &s) { s.sendCandumpStart(); })
                                  << hex("04000000 0801 7A00");
    // The request tag takes two bytes here (8201), so the length is 5 rather than 4.
    QTest::newRow("candumpStop") << SenderCall([](CommandsSender &s) { s.sendCandumpStop(); })
                                 << hex("05000000 0801 820100");
    QTest::newRow("getIds") << SenderCall([](CommandsSender &s) { s.sendGetIds(); })
                            << hex("05000000 0801 920300");
    QTest::newRow("getFirmwareId") << SenderCall([](CommandsSender &s) { s.sendGetFirmwareId(); })
                                   << hex("05000000 0801 9A0300");
    QTest::newRow("loggerStart 0 1 2 passive")
        << SenderCall([](CommandsSender &s) { s.sendLoggerStart({0, 1, 2}, true); })
        << hex("0C000000 0801 A20607 1203000102 1801");
    QTest::newRow("loggerStart 0 1 2 active")
        << SenderCall([](CommandsSender &s) { s.sendLoggerStart({0, 1, 2}, false); })
        << hex("0A000000 0801 A20605 1203000102");
    QTest::newRow("loggerStart no channels")
        << SenderCall([](CommandsSender &s) { s.sendLoggerStart({}, false); })
        << hex("05000000 0801 A20600");
    QTest::newRow("loggerStop") << SenderCall([](CommandsSender &s) { s.sendLoggerStop(); })
                                << hex("05000000 0801 AA0600");
    QTest::newRow("loggerDataRequest")
        << SenderCall([](CommandsSender &s) { s.sendLoggerDataRequest(); })
        << hex("05000000 0801 B20600");
    // The value is zigzag-coded: 1024 becomes 2048, the varint 80 10. The id 11 goes out plainly
    // as 0B.
    QTest::newRow("virtualInputValue 11 1024")
        << SenderCall([](CommandsSender &s) { s.sendVirtualInputValue(11, 1024); })
        << hex("0A000000 0801 FA0605 080B 108010");
    // A negative id goes out with the bits of an unsigned id; the value zigzag-coded.
    QTest::newRow("virtualInputValue -1 -2")
        << SenderCall([](CommandsSender &s) { s.sendVirtualInputValue(-1, -2); })
        << hex("0D000000 0801 FA0608 08FFFFFFFF0F 1003");
    QTest::newRow("pidTunerStart") << SenderCall([](CommandsSender &s) { s.sendPidTunerStartReq(); })
                                   << hex("05000000 0801 C20700");
    // Negative limits as int32: ten-byte varints, not zigzag.
    QTest::newRow("pidTunerSetPid negative low limit")
        << SenderCall([](CommandsSender &s) { s.sendPidTunerSetPidReq(1, 10, 20, 30, -100, 100); })
        << hex("1A000000 0801 CA0715 0801 100A 1814 201E 289CFFFFFFFFFFFFFFFF01 3064");
    QTest::newRow("pidTunerGetPid 3")
        << SenderCall([](CommandsSender &s) { s.sendPidTunerGetPidReq(3); })
        << hex("07000000 0801 D20702 0803");
    QTest::newRow("pidTunerReset 2")
        << SenderCall([](CommandsSender &s) { s.sendPidTunerResetReq(2); })
        << hex("07000000 0801 DA0702 0802");
    QTest::newRow("mapTunerStart") << SenderCall([](CommandsSender &s) { s.sendMapTunerStartReq(); })
                                   << hex("05000000 0801 920800");
    QTest::newRow("mapTunerGetMapDetails 4")
        << SenderCall([](CommandsSender &s) { s.sendMapTunerGetMapDetails(4); })
        << hex("07000000 0801 9A0802 0804");
    QTest::newRow("mapTunerSetMapLabel y")
        << SenderCall([](CommandsSender &s) {
               // The label value -5 goes out zigzag-coded as 09.
               s.sendMapTunerSetMapLabel(1, CommandsSender::AxisY, 2, -5);
           })
        << hex("0D000000 0801 A20808 0801 1001 1802 2009");
    QTest::newRow("mapTunerSetMapLabel axis 2 goes out as x")
        << SenderCall([](CommandsSender &s) {
               // Axis 2 gives the same bytes an x-axis call would: the axis field is left out. The
               // frame is two bytes shorter than the y row.
               s.sendMapTunerSetMapLabel(1, CommandsSender::MapAxis(2), 2, -5);
           })
        << hex("0B000000 0801 A20806 0801 1802 2009");
    QTest::newRow("mapTunerSetMapLabel all zero")
        << SenderCall([](CommandsSender &s) {
               // When every argument is zero, each field is left out and the nested message is
               // empty (A20800).
               s.sendMapTunerSetMapLabel(0, CommandsSender::AxisX, 0, 0);
           })
        << hex("05000000 0801 A20800");
    QTest::newRow("mapTunerGetMapLabel y")
        << SenderCall([](CommandsSender &s) {
               s.sendMapTunerGetMapLabel(1, CommandsSender::AxisY, 3);
           })
        << hex("0B000000 0801 AA0806 0801 1001 1803");
    // The value is sint32: -1 goes out zigzag-coded as 01.
    QTest::newRow("mapTunerSetMapValue -1")
        << SenderCall([](CommandsSender &s) { s.sendMapTunerSetMapValue(2, 3, 4, -1); })
        << hex("0D000000 0801 B20808 0802 1003 1804 2001");
    QTest::newRow("mapTunerGetMapValue")
        << SenderCall([](CommandsSender &s) { s.sendMapTunerGetMapValue(2, 3, 4); })
        << hex("0B000000 0801 BA0806 0802 1003 1804");
    QTest::newRow("mapTunerGetMap 5")
        << SenderCall([](CommandsSender &s) { s.sendMapTunerGetMap(5); })
        << hex("07000000 0801 C20802 0805");
    QTest::newRow("mapTunerGetLastGetValue 6")
        << SenderCall([](CommandsSender &s) { s.sendMapTunerGetLastGetValue(6); })
        << hex("07000000 0801 CA0802 0806");
    QTest::newRow("configWrite segment 6")
        << SenderCall([](CommandsSender &s) { s.sendConfigWriteReq(6, "\x01\x02"); })
        << hex("0B000000 0801 B20906 0806 12020102");
    // A frame above 255 bytes: the length's second byte is used.
    QTest::newRow("configWrite 300 bytes")
        << SenderCall([config300](CommandsSender &s) {
               // config300 is captured by value, so the row's callable still holds the data after
               // the _data function returns.
               s.sendConfigWriteReq(6, config300.toStdString());
           })
        << hex("37010000 0801 B209B102 0806 12AC02") + config300;
    // Worked check of the 300-byte row: B102 is 49 + 2×128 = 305, covering 0806 (2) + 12AC02 (3) +
    // 300. AC02 is 44 + 2×128 = 300. The frame length 0x137 = 311 adds 0801, B209 and B102.
    QTest::newRow("configRead 6") << SenderCall([](CommandsSender &s) { s.sendConfigReadReq(6); })
                                  << hex("07000000 0801 BA0902 0806");
    // A zero segment is left out, leaving the nested message empty, as with ping 0.
    QTest::newRow("configRead 0") << SenderCall([](CommandsSender &s) { s.sendConfigReadReq(0); })
                                  << hex("05000000 0801 BA0900");
    QTest::newRow("configErase 6") << SenderCall([](CommandsSender &s) { s.sendConfigEraseReq(6); })
                                   << hex("07000000 0801 C20902 0806");
    QTest::newRow("calibrationWrite")
        << SenderCall([](CommandsSender &s) { s.sendCalibrationWriteReq("xyz"); })
        << hex("0A000000 0801 DA0905 0A03 78797A");
    QTest::newRow("adaptationStart") << SenderCall([](CommandsSender &s) { s.sendAdaptationStart(); })
                                     << hex("05000000 0801 820A00");
    QTest::newRow("adaptationStatus")
        << SenderCall([](CommandsSender &s) { s.sendAdaptationStatus(); })
        << hex("05000000 0801 8A0A00");
    QTest::newRow("faultGetFaultCount")
        << SenderCall([](CommandsSender &s) { s.sendFaultGetFaultCountReq(); })
        << hex("05000000 0801 D20A00");
    QTest::newRow("faultGetFaults")
        << SenderCall([](CommandsSender &s) { s.sendFaultGetFaultsReq(); })
        << hex("05000000 0801 DA0A00");
    QTest::newRow("faultCleanFaults")
        << SenderCall([](CommandsSender &s) { s.sendFaultCleanFaultsReq(); })
        << hex("05000000 0801 E20A00");
}

void TestCommandsSender::frameOnTheWire()
{
    QFETCH(SenderCall, call);
    QFETCH(QByteArray, frame);

    // The tap is emptied first so only this row's frame is compared.
    tap.clear();
    call(sender);
    // QTRY_VERIFY keeps re-reading the tap until at least the expected number of bytes has
    // arrived, or its timeout fails the row.
    QTRY_VERIFY(tap.received().size() >= frame.size());
    // received() is called again so that bytes arriving after the wait are included. Any extra
    // bytes then make the comparison fail. Comparing spaced hex shows the differing byte in a
    // failure message.
    QCOMPARE(tap.received().toHex(' '), frame.toHex(' '));
}

// The link's own poll sends what sendLoggerDataRequest does.
void TestCommandsSender::pollRequestAsSent()
{
    tap.clear();
    sender.sendLoggerDataRequest();
    // 9 is the 4-byte length plus the 5-byte payload that the loggerDataRequest row expects.
    QTRY_VERIFY(tap.received().size() >= 9);
    // mid(4) strips the length prefix, leaving only the payload to compare with the request the
    // poll sends.
    QCOMPARE(tap.received().mid(4), QByteArray::fromStdString(CommandsSender::loggerDataRequest()));
}

// The GUI-less main still runs a QCoreApplication. Its event loop is what QTRY_VERIFY spins while
// the port writes.
QTEST_GUILESS_MAIN(TestCommandsSender)
#include "tst_commandssender.moc"
