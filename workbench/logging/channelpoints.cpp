#include "channelpoints.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int SpareFraction = 8;

// A log of 128 channels fills hundreds of megabytes with points, page by
// page, a channel after the other. Taking the pages in one call instead of
// a fault each costs a fraction of the time on virtual machines, where
// faults are dear; where the call is unknown the pages come as usual.
void populate(const QCPGraphData *from, const QCPGraphData *to)
{
#ifdef MADV_POPULATE_WRITE
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr start = (quintptr(from) + page - 1) & ~(page - 1);
    const quintptr end = quintptr(to) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(from)
    Q_UNUSED(to)
#endif
}

} // namespace

void ChannelPoints::reserve(int channels, int count)
{
    handOver();
    waitForHelpers();
    mapped.clear();
    for (int channel = 0; channel < channels; ++channel) {
        QVector<QCPGraphData> &list = points[size_t(channel)];
        list.reserve(list.size() + count);
        mapped.emplace_back(list.constData() + list.size(), list.constData() + list.capacity());
    }
    // The kernel maps the pages of separate ranges side by side, while
    // reading goes on; a page written before its turn comes is mapped then.
    for (size_t m = 0; m < mappers.size(); ++m)
        mappers[m].start([this, m] {
            for (size_t i = m; i < mapped.size(); i += MapperCount)
                populate(mapped[i].first, mapped[i].second);
        });
}

void ChannelPoints::add(int firstChannel, double time, const int *values, int count)
{
    if (count <= 0)
        return;
    filling.rows.push_back({time, firstChannel, count, int(filling.values.size())});
    filling.values.insert(filling.values.end(), values, values + count);
    if (filling.rows.size() == RowsPerBlock)
        handOver();
}

void ChannelPoints::handOver()
{
    if (filling.rows.empty())
        return;
    helper->wait(); // until it is done with the block before
    std::swap(filling, added);
    filling.rows.clear();
    filling.values.clear();
    helper->start([this] { addToChannels(added); });
}

void ChannelPoints::waitForHelpers()
{
    helper->wait();
    for (HelperThread &mapper : mappers)
        mapper.wait();
}

// Channel after channel: each takes its run of points in one piece.
void ChannelPoints::addToChannels(const Block &block)
{
    const QCPGraphData blank;
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const auto reaches = [channel](const Row &row) {
            return channel >= row.firstChannel && channel - row.firstChannel < row.count;
        };
        const int count = int(std::count_if(block.rows.begin(), block.rows.end(), reaches));
        if (count == 0)
            continue;
        QVector<QCPGraphData> &list = points[size_t(channel)];
        const int start = list.size();
        // Copies, not constructions: QCPGraphData's constructors live in the library.
        QCPGraphData *point = list.insert(list.end(), count, blank);
        double last = start > 0 ? point[-1].key : -std::numeric_limits<double>::infinity();
        for (const Row &row : block.rows) {
            if (!reaches(row))
                continue;
            if (row.time < last)
                outOfOrder[size_t(channel)] = true;
            last = point->key = row.time;
            point->value = block.values[size_t(row.offset + channel - row.firstChannel)];
            ++point;
        }
    }
}

void ChannelPoints::finish()
{
    handOver();
    waitForHelpers();
    for (size_t channel = 0; channel < points.size(); ++channel) {
        QVector<QCPGraphData> &list = points[channel];
        if (outOfOrder[channel])
            std::stable_sort(list.begin(), list.end(), qcpLessThanSortKey<QCPGraphData>);
        // Squeezing copies the points, so a little spare room stays.
        if (list.capacity() - list.size() > list.size() / SpareFraction)
            list.squeeze();
    }
}

bool ChannelPoints::ascending() const
{
    return std::none_of(outOfOrder.begin(), outOfOrder.end(), [](bool b) { return b; });
}

qint64 ChannelPoints::count() const
{
    qint64 total = 0;
    for (const QVector<QCPGraphData> &list : points)
        total += list.size();
    return total;
}
