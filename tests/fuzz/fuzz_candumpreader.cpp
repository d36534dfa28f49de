// A candump file of any bytes: read to its end without harm, every line
// either a frame or counted as skipped, the frames as the line reader of
// each line alone gives them, timed from the first.

#include "candumpline.h"
#include "candumpreader.h"
#include "fuzzcheck.h"
#include "fuzzlines.h"

#include <QBuffer>

#include <cmath>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&input);
    file.open(QIODevice::ReadOnly);
    QVector<CanFrames> frames(1); // a frame of an earlier import stays
    const CandumpReader::Result result = CandumpReader::read(file, frames);

    const QList<QByteArray> lines = fuzzLines(input);
    const LineCounts &counts = result.counts;
    FUZZ_CHECK(result.frames + counts.blank + counts.malformed + counts.notDataFrame == lines.size());
    FUZZ_CHECK(frames.size() == 1 + result.frames);
    FUZZ_CHECK(counts.malformed == 0 || (counts.firstMalformedLine >= 1 && counts.firstMalformedLine <= lines.size()));

    int frame = 1;
    double zero = 0;
    for (const QByteArray &line : lines) {
        const CandumpLine::Parsed parsed = CandumpLine::parseLine(line);
        if (parsed.kind != CandumpLine::Kind::DataFrame || !std::isfinite(parsed.frame.time - zero))
            continue;
        if (frame == 1)
            zero = parsed.frame.time;
        FUZZ_CHECK(frame < frames.size());
        const CanFrames &read = frames[frame++];
        FUZZ_CHECK(read.time == parsed.frame.time - zero);
        FUZZ_CHECK(read.id == parsed.frame.id && read.dataLength == parsed.frame.dataLength);
        FUZZ_CHECK(read.data == parsed.frame.data);
    }
    FUZZ_CHECK(frame == frames.size());
    return 0;
}
