/*
 * Reads a text log line by line, sorting each parsed line into labels, tags or plotted samples and
 * counting blank and unreadable ones. The window's first and last timestamps come in from the
 * caller and go back out in the result, so files read in turn share one time base. The first
 * timestamp also anchors each sample's seconds.
 */
#include "textlogreader.h"

#include "linefields.h"
#include "linereader.h"
#include "textlogformat.h"

namespace TextLogReader {

namespace {
// The average line of the first few thousand sizes the points for the rest.
constexpr int ReserveAfter = 4096;
}

double sampleSeconds(quint32 firstTimestamp, quint32 timestamp)
{
    // The unsigned difference read as signed gives negative seconds for earlier samples: first
    // 1000 and timestamp 500 wrap to 4294966796, which as qint32 is -500, so -0.5 s.
    return qint32(timestamp - firstTimestamp) / 1000.0;
}

Result read(QIODevice &device, std::optional<quint32> firstTimestamp, std::optional<quint32> lastTimestamp)
{
    Result result;
    result.firstTimestamp = firstTimestamp;
    result.lastTimestamp = lastTimestamp;
    LineReader lines(device);
    TextLogFormat::ParsedLine parsed;
    while (lines.next()) {
        // A line too long for the reader is counted as unreadable and never parsed.
        if (lines.tooLong()) {
            result.counts.addMalformed(lines.lineNumber());
            continue;
        }
        TextLogFormat::parseLine(lines.bytes(), parsed);
        switch (parsed.kind) {
        case TextLogFormat::LineKind::Header:
            // Labels only grow; a shorter header overwrites the leading labels and keeps the rest.
            if (result.labels.size() < parsed.labels.size())
                result.labels.resize(parsed.labels.size());
            std::copy(parsed.labels.begin(), parsed.labels.end(), result.labels.begin());
            break;
        case TextLogFormat::LineKind::Tag:
            if (parsed.timestamp) {
                result.lastTimestamp = parsed.timestamp;
                if (!result.firstTimestamp)
                    result.firstTimestamp = parsed.timestamp;
            }
            result.tags.append({parsed.timestamp, parsed.text});
            break;
        case TextLogFormat::LineKind::Data: {
            result.lastTimestamp = parsed.timestamp;
            if (!result.firstTimestamp)
                result.firstTimestamp = parsed.timestamp;
            const double time = sampleSeconds(*result.firstTimestamp, *parsed.timestamp);
            const int plotted = int(qMin<size_t>(parsed.values.size(), LoggerChannels::Count));
            // Once, at the 4096th sample, the points are sized for the estimated lines left.
            if (result.samples == ReserveAfter)
                result.points.reserve(plotted, lines.linesLeftEstimate());
            ++result.samples;
            result.points.add(0, time, parsed.values.data(), plotted);
            break;
        }
        case TextLogFormat::LineKind::Malformed:
            // Blank lines also parse as malformed; only those with text count as unreadable.
            if (LineFields::trimmed(lines.view()).empty())
                ++result.counts.blank;
            else
                result.counts.addMalformed(lines.lineNumber());
            break;
        }
    }
    result.points.finish();
    result.error = lines.error();
    return result;
}

} // namespace TextLogReader
