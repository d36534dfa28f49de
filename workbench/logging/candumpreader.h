#pragma once

#include "canframes.h"
#include "linecounts.h"

#include <QString>
#include <QVector>

class QIODevice;

// Reads a candump log ("(1.500000) can0 1a3#0102ff" a line, see
// candumpline.h) into CAN frames, timed from the file's first frame. Lines
// that are not classic data frames, blank and unreadable lines are passed
// over and counted; reading always goes on to the end of the file.
namespace CandumpReader {

struct Result {
    qint64 frames = 0;
    LineCounts counts;
    QString error; // set when the device failed while reading
};

// Appends to frames, which may already hold frames of earlier files.
Result read(QIODevice &device, QVector<CanFrames> &frames);

} // namespace CandumpReader
