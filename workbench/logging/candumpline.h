#pragma once

#include "canframes.h"

#include <QByteArray>
#include <QtGlobal>

#include <string>

// One line of a candump log, as can-utils writes and reads them:
//
//   (1.500000) can0 1a3#0102ff        standard identifier, three hex digits
//   (0.010000) can1 18daf110#00       extended identifier, eight hex digits
//   (0.020000) can0 7ff#              no data bytes
//
// Written by the live CAN dump and the black-box export, read by the import.
// The reader also takes the workbench's older form, with identifiers padded
// by blanks to three characters ("(0.010000) can1   5#00").
namespace CandumpLine {

// Identifiers keep their 29 bits; above 0x7FF, or with the extended flag,
// they are written as extended identifiers.
constexpr quint32 IdMask = 0x1FFFFFFF;

// The line with its line feed; the unit's milliseconds become seconds with
// six decimals.
QByteArray line(quint32 timestampMs, int bus, quint32 id, bool extended, const std::string &data);

// The identifier as the line shows it, for status texts.
QByteArray idText(quint32 id, bool extended);

enum class Kind {
    DataFrame, // a classic data frame: frame and bus are filled in
    NotDataFrame, // remote, CAN FD or error frame, or a DROPCOUNT note: well-formed, not data
    Malformed, // not a candump line
};

struct Parsed {
    Kind kind = Kind::Malformed;
    CanFrames frame; // time in seconds as the line gives it
    int bus = 0;
};

// Reads one line, with or without its line end and surrounding blanks.
Parsed parseLine(const QByteArray &line);

} // namespace CandumpLine
