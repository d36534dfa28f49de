// A trace file of any bytes: read to its end without harm, every line a
// frame, a comment or counted as skipped, the frames well-formed and timed
// from the first.

#include "fuzzcheck.h"
#include "fuzzlines.h"
#include "tracereader.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&input);
    file.open(QIODevice::ReadOnly);
    QVector<CanFrames> frames;
    const TraceReader::Result result = TraceReader::read(file, frames);

    const QList<QByteArray> lines = fuzzLines(input);
    const LineCounts &counts = result.counts;
    FUZZ_CHECK(result.frames + counts.blank + counts.comments + counts.malformed + counts.notDataFrame
               == lines.size());
    FUZZ_CHECK(frames.size() == result.frames);
    for (const CanFrames &frame : frames) {
        FUZZ_CHECK(std::isfinite(frame.time));
        FUZZ_CHECK(frame.id >= 0 && frame.id <= 0x1FFFFFFF);
        FUZZ_CHECK(frame.dataLength >= 0 && frame.dataLength <= CanFrames::MaxDataLength);
    }
    FUZZ_CHECK(frames.isEmpty() || frames.first().time == 0);
    return 0;
}
