#include "portcatalog.h"

#include <QMutexLocker>

#include <algorithm>

SerialPortEntry SerialPortEntry::fromInfo(const QSerialPortInfo &info)
{
    SerialPortEntry entry;
    entry.portName = info.portName();
    entry.systemLocation = info.systemLocation();
    entry.description = info.description();
    entry.manufacturer = info.manufacturer();
    entry.serialNumber = info.serialNumber();
    if (info.hasVendorIdentifier())
        entry.vendorIdentifier = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        entry.productIdentifier = info.productIdentifier();
    return entry;
}

PortCatalog::PortCatalog(SystemPorts systemPorts) : systemPorts(systemPorts) {}

PortCatalog &PortCatalog::system()
{
    static PortCatalog catalog(WithSystemPorts);
    return catalog;
}

QList<SerialPortEntry> PortCatalog::availablePorts() const
{
    QList<SerialPortEntry> ports;
    if (systemPorts == WithSystemPorts) {
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            ports.append(SerialPortEntry::fromInfo(info));
    }
    QMutexLocker lock(&mutex);
    ports.append(addedPorts);
    return ports;
}

void PortCatalog::addPort(const SerialPortEntry &entry)
{
    QMutexLocker lock(&mutex);
    addedPorts.append(entry);
}

void PortCatalog::removePort(const QString &systemLocation)
{
    QMutexLocker lock(&mutex);
    addedPorts.erase(std::remove_if(addedPorts.begin(), addedPorts.end(),
                                    [&](const SerialPortEntry &entry) {
                                        return entry.systemLocation == systemLocation;
                                    }),
                     addedPorts.end());
}
