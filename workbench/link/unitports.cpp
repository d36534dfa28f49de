#include "unitports.h"

namespace {

// Qt counts line and paragraph separators as printable.
bool showsInLine(uint c)
{
    const QChar::Category category = QChar::category(c);
    return QChar::isPrint(c) && category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
}

} // namespace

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

const QString NoSerialNumberText = QStringLiteral("(no serial number)");

QString itemText(const SerialPortEntry &port)
{
    QString serialNumber;
    for (const uint c : port.serialNumber.toUcs4())
        serialNumber += showsInLine(c) ? QString::fromUcs4(&c, 1) : QString(QChar::ReplacementCharacter);
    if (serialNumber.isEmpty())
        serialNumber = NoSerialNumberText;
    if (port.productIdentifier == GcuProductId)
        return QStringLiteral("%1 GCU").arg(serialNumber);
    return serialNumber;
}

} // namespace UnitPorts

bool operator==(const SerialPortEntry &a, const SerialPortEntry &b)
{
    return a.systemLocation == b.systemLocation && a.portName == b.portName
        && a.description == b.description && a.manufacturer == b.manufacturer
        && a.serialNumber == b.serialNumber;
}
