#pragma once

#include "portcatalog.h"

#include <QList>
#include <QString>

#include <string>

// The machine's USB serial ports, read straight from sysfs: the ttys whose
// device sits on a USB interface (CDC-ACM ttyACM*, USB-serial adapters
// ttyUSB*), with the USB device's identifiers and strings. Other ttys are
// passed over at the cost of one symlink read each, which keeps a scan cheap
// enough to repeat ten times a second.
class UsbSerialPorts {
public:
    // Longer than any USB string descriptor's text can be; a longer file
    // counts as unreadable.
    static constexpr int MaxAttributeBytes = 512;

    explicit UsbSerialPorts(const QString &sysRoot = QStringLiteral("/sys"),
                            const QString &devRoot = QStringLiteral("/dev"));

    // Sorted by port name. Keeps no state, so any thread may scan.
    QList<SerialPortEntry> scan() const;

private:
    bool readPort(int classFd, const std::string &name, SerialPortEntry &port) const;

    std::string ttyClassDir;
    QString devRoot;
};
