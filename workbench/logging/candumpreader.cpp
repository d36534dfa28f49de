#include "candumpreader.h"

#include "candumpline.h"
#include "linefields.h"
#include "linereader.h"

#include <cmath>

namespace CandumpReader {

namespace {
// Lines vary in length with their data: the average of the first few
// thousand sizes the store for the rest.
constexpr int ReserveAfter = 4096;
} // namespace

Result read(QIODevice &device, QVector<CanFrames> &frames)
{
    Result result;
    LineReader lines(device);
    double zero = 0;
    while (lines.next()) {
        if (lines.tooLong()) {
            result.counts.addMalformed(lines.lineNumber());
            continue;
        }
        CandumpLine::Parsed parsed = CandumpLine::parseLine(lines.bytes());
        if (parsed.kind == CandumpLine::Kind::DataFrame && result.frames == 0)
            zero = parsed.frame.time;
        // Times far apart can differ by more than a double holds.
        if (parsed.kind == CandumpLine::Kind::DataFrame && !std::isfinite(parsed.frame.time - zero))
            parsed.kind = CandumpLine::Kind::Malformed;
        switch (parsed.kind) {
        case CandumpLine::Kind::DataFrame:
            if (result.frames == ReserveAfter)
                frames.reserve(frames.size() + lines.linesLeftEstimate());
            ++result.frames;
            parsed.frame.time -= zero;
            frames.append(parsed.frame);
            break;
        case CandumpLine::Kind::NotDataFrame:
            ++result.counts.notDataFrame;
            break;
        case CandumpLine::Kind::Malformed:
            if (LineFields::trimmed(lines.view()).empty())
                ++result.counts.blank;
            else
                result.counts.addMalformed(lines.lineNumber());
            break;
        }
    }
    result.error = lines.error();
    return result;
}

} // namespace CandumpReader
