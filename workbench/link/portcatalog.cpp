/*
 * Lists serial ports: the system's, scanned when the catalog was built with them, followed by
 * ports added by hand, which a mutex guards. system() returns one shared catalog, built on first
 * use.
 */
#include "portcatalog.h"

#include "usbserialports.h"

#include <algorithm>

PortCatalog::PortCatalog(SystemPorts systemPorts)
    : systemPorts(systemPorts == WithSystemPorts ? std::make_unique<const UsbSerialPorts>() : nullptr)
{
}

PortCatalog::PortCatalog(const UsbSerialPorts &systemPorts)
    : systemPorts(std::make_unique<const UsbSerialPorts>(systemPorts))
{
}

PortCatalog::~PortCatalog() = default;

PortCatalog &PortCatalog::system()
{
    static PortCatalog catalog(WithSystemPorts);
    return catalog;
}

QList<SerialPortEntry> PortCatalog::availablePorts() const
{
    QList<SerialPortEntry> ports;
    // The scan runs before the lock is taken, so a slow scan never blocks addPort or removePort.
    if (systemPorts)
        ports = systemPorts->scan();
    std::lock_guard<std::mutex> lock(mutex);
    ports.append(addedPorts);
    return ports;
}

void PortCatalog::addPort(const SerialPortEntry &entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    addedPorts.append(entry);
}

void PortCatalog::removePort(const QString &systemLocation)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Removes every added entry at that location, not just the first; an unknown location changes
    // nothing.
    addedPorts.erase(std::remove_if(addedPorts.begin(), addedPorts.end(),
                                    [&](const SerialPortEntry &entry) {
                                        return entry.systemLocation == systemLocation;
                                    }),
                     addedPorts.end());
}
