/*
 * Picks the control units out of a list of serial ports by their USB vendor and product
 * identifiers, and builds the texts the window shows for them. The label cleans the serial number
 * one code point at a time. It falls back to NoSerialNumberText only when the reported number is
 * empty, so a number made only of unprintable characters still shows as replacement characters.
 * The connect-failure text adds advice only for permission errors.
 */
#include "unitports.h"

#include <QFileInfo>

namespace {

// Qt counts line and paragraph separators as printable.
bool showsInLine(uint c)
{
    // For example, U+2028 passes isPrint but has the category Separator_Line, so it is rejected
    // and the label stays on one line.
    const QChar::Category category = QChar::category(c);
    return QChar::isPrint(c) && category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
}

} // namespace

namespace UnitPorts {

bool isControlUnit(const SerialPortEntry &port)
{
    // The vendor must match, and either of the two product identifiers counts, the GCU one
    // included.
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
    // The string is decoded to code points first, so a surrogate pair is judged as one character.
    // For example, "A\tB" becomes "A", U+FFFD, "B".
    for (const uint c : port.serialNumber.toUcs4())
        serialNumber += showsInLine(c) ? QString::fromUcs4(&c, 1) : QString(QChar::ReplacementCharacter);
    if (serialNumber.isEmpty())
        serialNumber = NoSerialNumberText;
    if (port.productIdentifier == GcuProductId)
        return QStringLiteral("%1 GCU").arg(serialNumber);
    return serialNumber;
}

QString connectFailedText(const SerialPortEntry &port, QSerialPort::SerialPortError error, const QString &reason)
{
    if (error != QSerialPort::PermissionError)
        return QStringLiteral("Failed to connect: %1").arg(reason);
    // The group is the owner group of the device node. When QFileInfo cannot find it, for example
    // because the node is missing, the text names dialout instead.
    QString group = QFileInfo(port.systemLocation).group();
    if (group.isEmpty())
        group = QStringLiteral("dialout");
    // %2 appears twice, and arg fills every occurrence of it with the same group.
    return QStringLiteral("Failed to connect: %1. Your user must be in the group %2, which owns %3 "
                          "(sudo usermod -aG %2 $USER, then log in again)")
        .arg(reason, group, port.systemLocation);
}

} // namespace UnitPorts

bool operator==(const SerialPortEntry &a, const SerialPortEntry &b)
{
    return a.systemLocation == b.systemLocation && a.portName == b.portName
        && a.description == b.description && a.manufacturer == b.manufacturer
        && a.serialNumber == b.serialNumber;
}
