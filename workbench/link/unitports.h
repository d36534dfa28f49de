#pragma once

#include "portcatalog.h"

#include <QList>
#include <QSerialPort>
#include <QString>

// The serial ports that are control units, as the window lists them.
namespace UnitPorts {

constexpr quint16 VendorId = 0x04D8;
constexpr quint16 ProductId = 0xEEEF;
constexpr quint16 GcuProductId = 0xEEF0;

bool isControlUnit(const SerialPortEntry &port);

// The control units among ports, in the order given.
QList<SerialPortEntry> controlUnits(const QList<SerialPortEntry> &ports);

// Shown for a unit that reports an empty serial number.
extern const QString NoSerialNumberText;

// The serial number; "<serial number> GCU" for the second product. Always
// one visible line: an empty serial number reads NoSerialNumberText, and
// characters that cannot be shown (control characters, line breaks) are
// replaced by U+FFFD.
QString itemText(const SerialPortEntry &port);

// "Failed to connect: " and why, as the port said it. A port the user may
// not open also says what to do: join the group that owns it.
QString connectFailedText(const SerialPortEntry &port, QSerialPort::SerialPortError error, const QString &reason);

} // namespace UnitPorts

// Two entries are the same port when location, name, description, maker and
// serial number agree; the USB identifiers are not compared.
bool operator==(const SerialPortEntry &a, const SerialPortEntry &b);
