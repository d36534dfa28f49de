#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class UsbSerialPorts;

// What the program knows of one serial port: a USB serial port of the
// machine, or a pseudo-terminal standing in for a unit, which has no USB
// descriptor, so the entry carries the identifiers itself.
struct SerialPortEntry {
    QString portName;
    QString systemLocation;
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorIdentifier;
    std::optional<quint16> productIdentifier;

    bool isNull() const { return systemLocation.isEmpty(); }
};

// The one place where the program learns which serial ports exist. The
// system catalog lists the machine's USB serial ports; a catalog may also
// hold ports added by hand (a simulated unit on a pseudo-terminal), and tests
// use a catalog without the system's ports, or with ports of a sysfs tree of
// their own, so they never touch real devices.
class PortCatalog {
public:
    enum SystemPorts { WithSystemPorts, WithoutSystemPorts };

    explicit PortCatalog(SystemPorts systemPorts);
    explicit PortCatalog(const UsbSerialPorts &systemPorts);
    ~PortCatalog();

    static PortCatalog &system();

    // System ports first, by name, then added ports in the order added.
    // Safe to call from any thread.
    QList<SerialPortEntry> availablePorts() const;

    void addPort(const SerialPortEntry &entry);
    void removePort(const QString &systemLocation);

private:
    const std::unique_ptr<const UsbSerialPorts> systemPorts;
    // A standard mutex, which ThreadSanitizer sees, unlike Qt's.
    mutable std::mutex mutex;
    QList<SerialPortEntry> addedPorts;
};
