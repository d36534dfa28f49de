// A text log of any bytes: read to its end without harm, samples and tags
// as the line parser of each line alone finds them, no point beyond the
// channel graphs, every channel in time order; a data line read and
// written again reads back the same.

#include "fuzzcheck.h"
#include "fuzzlines.h"
#include "textlogformat.h"
#include "textlogreader.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&input);
    file.open(QIODevice::ReadOnly);
    TextLogReader::Result result = TextLogReader::read(file, std::nullopt, std::nullopt);

    qint64 samples = 0;
    qint64 tags = 0;
    qint64 points = 0;
    TextLogFormat::ParsedLine parsed;
    for (const QByteArray &line : fuzzLines(input)) {
        TextLogFormat::parseLine(line, parsed);
        if (parsed.kind == TextLogFormat::LineKind::Tag)
            ++tags;
        if (parsed.kind != TextLogFormat::LineKind::Data)
            continue;
        ++samples;
        points += qint64(std::min<size_t>(parsed.values.size(), LoggerChannels::Count));
        const std::vector<int> values = parsed.values;
        const quint32 timestamp = *parsed.timestamp;
        TextLogFormat::parseLine(TextLogFormat::dataLine(1, timestamp, values).trimmed().toUtf8(), parsed);
        FUZZ_CHECK(parsed.kind == TextLogFormat::LineKind::Data && parsed.values == values
                   && parsed.timestamp == timestamp);
    }
    FUZZ_CHECK(result.samples == samples);
    FUZZ_CHECK(result.tags.size() == tags);
    FUZZ_CHECK(result.points.count() == points);
    FUZZ_CHECK(result.labels.size() <= LoggerChannels::Count);
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const QVector<QCPGraphData> &list = result.points.channel(channel);
        FUZZ_CHECK(std::is_sorted(list.begin(), list.end(), qcpLessThanSortKey<QCPGraphData>));
    }
    return 0;
}
