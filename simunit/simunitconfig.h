#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

// What the simulated unit holds in flash when it leaves the factory: its
// configuration segments and its tunable maps.

// Logger channels that carry the virtual inputs 0 to 11.
constexpr quint32 FirstVirtualInputChannel = 116;
constexpr int VirtualInputCount = 12;

constexpr quint32 ConfigSegmentCount = 8;

struct SimMap {
    std::string alias;
    std::vector<int> x;      // breakpoints
    std::vector<int> y;      // breakpoints
    std::vector<int> values; // row by row: x.size() values per y breakpoint
};

std::vector<SimMap> factoryMaps();

// A segment as the unit answers a read: the 32-bit little-endian length of a
// serialized ConfigData, the record, and erased flash (0xFF) up to the end of
// the last 64-byte page. Segment 0 describes the unit's inputs, outputs and
// maps, segment 6 the virtual inputs; every other segment is erased.
QByteArray factoryConfigSegment(quint32 segment, const QString &serialNumber);

// An erased segment: its length prefix reads 0xFFFFFFFF, "no record".
QByteArray erasedConfigSegment();
