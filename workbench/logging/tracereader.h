#pragma once

#include "canframes.h"
#include "linecounts.h"

#include <QString>
#include <QVector>

class QIODevice;

// Reads a CAN trace of the PCAN kind (format 1.1) into CAN frames, timed
// from the file's first frame:
//
//   ;$FILEVERSION=1.1
//   ;   Message Number, Time Offset (ms), Type, ID (hex), Data Length, Data Bytes (hex)
//        1)      1059.9  Rx         0300  8  00 11 22 33 44 55 66 77
//        2)      1060.5  Tx     18FF1234  2  AA BB
//        3)      1100.0  Rx         0123  4  RTR
//
// Lines beginning with ';' are comments. Remote frames, error and warning
// lines are passed over as not data frames; blank and unreadable lines are
// counted too, and reading always goes on to the end of the file.
namespace TraceReader {

struct Result {
    qint64 frames = 0;
    LineCounts counts;
    QString error; // set when the device failed while reading
};

// One line: a data frame, a well-formed line that is not one, or neither.
enum class Kind { DataFrame, NotDataFrame, Malformed };
// The frame's time is the line's, in milliseconds.
Kind parseLine(const QByteArray &line, CanFrames &frame);

// Appends to frames, which may already hold frames of earlier files.
Result read(QIODevice &device, QVector<CanFrames> &frames);

} // namespace TraceReader
