#pragma once

#include "channelpoints.h"
#include "linecounts.h"

#include <QString>
#include <QVector>

#include <optional>

class QIODevice;

// Reads a text log of the workbench (see textlogformat.h) into points of
// the channel graphs, the header's labels and the tags. Samples are placed
// in seconds after a first timestamp: the caller's, or else the first one
// of the file. Blank and unreadable lines are passed over and counted;
// reading always goes on to the end of the file.
namespace TextLogReader {

struct Tag {
    std::optional<quint32> timestamp; // unset when tagged before any sample
    QString text;
};

struct Result {
    qint64 samples = 0;
    ChannelPoints points;
    // Labels by channel, from the file's header lines; a later header's
    // label replaces an earlier one's.
    QVector<QString> labels;
    QVector<Tag> tags;
    // Where the window's timestamps stand after the file.
    std::optional<quint32> firstTimestamp;
    std::optional<quint32> lastTimestamp;
    LineCounts counts;
    QString error; // set when the device failed while reading
};

Result read(QIODevice &device, std::optional<quint32> firstTimestamp, std::optional<quint32> lastTimestamp);

// Seconds from the first timestamp to a sample, negative for samples
// before it: logs read later may be older than what is already shown.
double sampleSeconds(quint32 firstTimestamp, quint32 timestamp);

} // namespace TextLogReader
