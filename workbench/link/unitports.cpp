#include "unitports.h"

namespace UnitPorts {

bool isControlUnit(const SerialPortEntry &port)
{
    return port.vendorIdentifier == VendorId
        && (port.productIdentifier == ProductId || port.productIdentifier == GcuProductId);
}

QList<SerialPortEntry> controlUnits(const QList<SerialPortEntry> &ports)
{
    QList<SerialPortEntry> units;
    for (const SerialPortEntry &port : ports) {
        if (isControlUnit(port))
            units.append(port);
    }
    return units;
}

QString itemText(const SerialPortEntry &port)
{
    if (port.productIdentifier == GcuProductId)
        return QStringLiteral("%1 GCU").arg(port.serialNumber);
    return port.serialNumber;
}

} // namespace UnitPorts

bool operator==(const SerialPortEntry &a, const SerialPortEntry &b)
{
    return a.systemLocation == b.systemLocation && a.portName == b.portName
        && a.description == b.description && a.manufacturer == b.manufacturer
        && a.serialNumber == b.serialNumber;
}
