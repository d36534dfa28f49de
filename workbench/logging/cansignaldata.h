#pragma once

#include <QtGlobal>

// One signal of the CAN-trace table: which frames carry it, where its bits
// lie, how they are read and how the value is scaled. A row starts as
// below; nothing is drawn until its cells make sense.
struct CanSignalData {
    qint32 frameId = 0;
    qint32 bitOffset = 0;
    qint32 bitLength = 0;
    double multiplier = 0.0;
    double add = 0.0;
    bool shown = false; // the type code is not 0
    qint32 muxOffset = 0;
    qint32 muxLength = 0; // 0: no multiplexer condition
    qint64 muxValue = 0;
    // 0 hides the curve; 2, 4, 6, 8 are big-endian; 3, 4 signed; 5, 6 with
    // 32 bits a float; any other value an unsigned little-endian integer.
    qint32 typeCode = 0;
    qint32 frameLength = -1; // data bytes a frame must have; -1 takes any
};
