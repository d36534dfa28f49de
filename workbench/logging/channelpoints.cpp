#include "channelpoints.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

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

void ChannelPoints::reserve(int channel, int count)
{
    QVector<QCPGraphData> &list = points[size_t(channel)];
    list.reserve(list.size() + count);
    populate(list.constData() + list.size(), list.constData() + list.capacity());
}

void ChannelPoints::add(int channel, double time, double value)
{
    QVector<QCPGraphData> &list = points[size_t(channel)];
    if (!list.isEmpty() && time < list.constLast().key)
        outOfOrder[size_t(channel)] = true;
    list.append(QCPGraphData(time, value));
}

void ChannelPoints::finish()
{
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
