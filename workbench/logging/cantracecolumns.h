#pragma once

#include "cansignaldata.h"

#include <QString>
#include <QStringList>

// The columns of the CAN-trace table, one field of CanSignalData each:
//
//   0 Frame       hex, "0x" allowed     5 Show        decimal type code
//   1 Offset      decimal               6 Mux offset  decimal
//   2 Length      decimal               7 Mux length  decimal
//   3 Multiplier  decimal fraction      8 Mux value   hex, 64 bits
//   4 Add         decimal fraction      9 FrameLength decimal
namespace CanTraceColumns {

constexpr int Count = 10;

QStringList headerTexts();

// Stores the cell's text in its field when it is a number of the column's
// kind that differs from the stored one. False when nothing was stored:
// not a number (non-finite fractions and out-of-range integers included),
// the same value, or no such column.
bool store(int column, const QString &text, CanSignalData &signal);

// The stored value as the cell shows it.
QString text(int column, const CanSignalData &signal);

} // namespace CanTraceColumns
