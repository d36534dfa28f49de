#pragma once

#include <QList>
#include <QMutex>
#include <QSerialPortInfo>
#include <QString>

#include <optional>

// What the program knows of one serial port. The system's ports come from
// QSerialPortInfo; a pseudo-terminal standing in for a unit has no USB
// descriptor, so the entry carries the identifiers itself.
struct SerialPortEntry {
    QString portName;
    QString systemLocation;
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorIdentifier;
    std::optional<quint16> productIdentifier;

    static SerialPortEntry fromInfo(const QSerialPortInfo &info);
    bool isNull() const { return systemLocation.isEmpty(); }
};

// The one place where the program learns which serial ports exist. The
// system catalog lists the machine's ports; a catalog may also hold ports
// added by hand (a simulated unit on a pseudo-terminal), and tests use a
// catalog without the system's ports so they never touch real devices.
class PortCatalog {
public:
    enum SystemPorts { WithSystemPorts, WithoutSystemPorts };

    explicit PortCatalog(SystemPorts systemPorts);

    static PortCatalog &system();

    // System ports first, in the system's order, then added ports in the order added.
    QList<SerialPortEntry> availablePorts() const;

    void addPort(const SerialPortEntry &entry);
    void removePort(const QString &systemLocation);

private:
    const SystemPorts systemPorts;
    mutable QMutex mutex;
    QList<SerialPortEntry> addedPorts;
};
