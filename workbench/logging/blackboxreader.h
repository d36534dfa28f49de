#pragma once

#include "canframes.h"
#include "channelpoints.h"

#include <QString>
#include <QVector>

#include <optional>

class QIODevice;

// Reads a black-box recording of the unit: one serialized BlackboxFileL,
// whose `line` entries are logger lines (plotted on the unit's clock, the
// inputs on the first channels and the outputs after them, as many as the
// first line has) and whose `lineCan` entries are CAN frames. The file is
// read entry by entry, never held whole. Entries that do not decode are
// passed over and counted; damage to the file's own structure ends the
// reading at that byte, keeping what came before.
namespace BlackboxReader {

struct Result {
    qint64 logLines = 0; // `line` entries, decodable or not
    qint64 canEntries = 0; // `lineCan` entries, decodable or not
    qint64 frames = 0;
    qint64 undecodableLogLines = 0;
    qint64 undecodableCanEntries = 0;
    // Of the first decodable logger line.
    int inputs = 0;
    int outputs = 0;
    std::optional<quint32> firstTimestamp;
    ChannelPoints points;
    bool complete = false; // read to the end without damage
    qint64 damagedAt = -1; // byte where the file's structure broke
    QString readError; // the device failed while reading
    QString exportError; // writing the export failed; reading went on

    // Something the user should know: entries passed over, damage, a
    // failed read (the export is the caller's to report).
    bool problem() const;
    // "Read log file. 3 log points (10 IN/4 OUT), 5 canbus frames, 1", and
    // what was passed over; the 1 tells that the file was read to its end.
    QString summary() const;
};

// Appends the CAN frames to frames and, when exportTo is given, writes each
// as a candump line to it.
Result read(QIODevice &device, QVector<CanFrames> &frames, QIODevice *exportTo);

} // namespace BlackboxReader
