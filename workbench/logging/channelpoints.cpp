#include "channelpoints.h"

#include <algorithm>

void ChannelPoints::reserve(int channel, int count)
{
    QVector<QCPGraphData> &list = points[size_t(channel)];
    list.reserve(list.size() + count);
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
