// The files of a USB device in sysfs, of any bytes (the five contents,
// idVendor, idProduct, serial, manufacturer and product, separated by zero
// bytes; a missing part is a missing file): scanned without harm, and a
// listed port carries both identifiers, as they were written, and strings
// no longer than a file may be.

#include "fakesysfs.h"
#include "fuzzcheck.h"
#include "usbserialports.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const files[] = {"idVendor", "idProduct", "serial", "manufacturer", "product"};
    static FakeSysfs sys;
    static const QString device = sys.addAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), {});

    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\0');
    for (int i = 0; i < 5; ++i) {
        const QString file = device + QLatin1Char('/') + QLatin1String(files[i]);
        QFile::remove(file);
        if (i < parts.size())
            FUZZ_CHECK(FakeSysfs::write(file, parts[i]));
    }

    const QList<SerialPortEntry> ports = UsbSerialPorts(sys.root(), sys.devRoot()).scan();
    FUZZ_CHECK(ports.size() <= 1);
    if (ports.isEmpty())
        return 0;
    const SerialPortEntry &port = ports.first();
    FUZZ_CHECK(port.systemLocation == sys.devRoot() + QStringLiteral("/ttyACM0"));
    FUZZ_CHECK(port.vendorIdentifier && port.productIdentifier);
    // The kernel's four digits, in either case, leading zeros or not.
    const auto written = [&](int i) { return parts.value(i).trimmed().toLower().toUShort(nullptr, 16); };
    FUZZ_CHECK(*port.vendorIdentifier == written(0) && *port.productIdentifier == written(1));
    for (const QString &text : {port.serialNumber, port.manufacturer, port.description})
        FUZZ_CHECK(text.size() <= UsbSerialPorts::MaxAttributeBytes && text.toUtf8() == text.toUtf8().trimmed());
    return 0;
}
