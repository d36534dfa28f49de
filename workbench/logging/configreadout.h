#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// The unit's answer to a configuration read:
//
//   offset 0   32-bit little-endian length L (0xFFFFFFFF: no record)
//   offset 4   L bytes of a serialized ConfigData
//   then       anything (erased flash), kept in the backup only
//
// The record names the logger channels after the inputs and outputs they
// carry; the whole answer is kept as a backup of the unit's configuration.
namespace ConfigReadout {

constexpr quint32 NoRecord = 0xFFFFFFFF;
constexpr int PrefixSize = 4;

struct ChannelLabel {
    int channel; // 0 to 127
    QString label;
};

struct Readout {
    // An answer with a length prefix other than "no record" is backed up
    // whole, whether or not its record reads.
    bool keepBackup = false;
    // Inputs first, then outputs, in the record's order: a later entry for
    // the same channel wins. Empty unless the record read whole.
    std::vector<ChannelLabel> labels;
};

Readout read(const std::string &data);

// Writes the answer into "<folder>/<time stamp>.vek" (with a suffix when
// that name is taken, so an earlier backup is never emptied). The backup
// holds the unit's password: folder and file are readable by their owner
// only. Returns the file's path, or an empty string when it failed.
QString writeBackup(const QString &folder, const QDateTime &time, const std::string &data);

} // namespace ConfigReadout
