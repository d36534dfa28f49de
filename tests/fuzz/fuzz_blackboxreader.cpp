// A black-box file of any bytes: read entry by entry without harm, with the
// entries the message's own parser finds when it takes the file whole, and
// an export whose lines read back as the frames kept.

#include "blackbox.pb.h"
#include "blackboxreader.h"
#include "candumpline.h"
#include "fuzzcheck.h"
#include "fuzzlines.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&input);
    file.open(QIODevice::ReadOnly);
    QByteArray exported;
    QBuffer exportFile(&exported);
    exportFile.open(QIODevice::WriteOnly);
    QVector<CanFrames> frames;
    const BlackboxReader::Result result = BlackboxReader::read(file, frames, &exportFile);

    BlackboxFileL whole;
    if (whole.ParseFromArray(data, int(size))) {
        FUZZ_CHECK(result.complete && result.damagedAt == -1);
        FUZZ_CHECK(result.logLines == whole.line_size() && result.canEntries == whole.linecan_size());
    } else {
        FUZZ_CHECK(!result.complete && result.damagedAt >= 0 && result.damagedAt < qint64(size));
    }
    FUZZ_CHECK(result.frames + result.undecodableCanEntries == result.canEntries);
    FUZZ_CHECK(frames.size() == result.frames);
    FUZZ_CHECK(result.exportError.isEmpty());

    const QList<QByteArray> lines = fuzzLines(exported);
    FUZZ_CHECK(lines.size() == frames.size());
    for (int i = 0; i < lines.size(); ++i) {
        const CandumpLine::Parsed parsed = CandumpLine::parseLine(lines[i]);
        FUZZ_CHECK(parsed.kind == CandumpLine::Kind::DataFrame);
        FUZZ_CHECK(parsed.frame.id == frames[i].id && parsed.frame.dataLength == frames[i].dataLength);
        FUZZ_CHECK(parsed.frame.data == frames[i].data);
        FUZZ_CHECK(qRound64(parsed.frame.time * 1000) == qRound64(frames[i].time * 1000));
    }
    const qint64 perLine = qint64(result.inputs) + result.outputs;
    FUZZ_CHECK(result.points.count() <= perLine * result.logLines);
    return 0;
}
