/*
 * Collects timed rows of channel values into per-channel point lists, with a helper thread doing
 * the copying. add appends a row to the block being filled. handOver runs when that block holds
 * RowsPerBlock rows, and also on reserve or finish: it waits for the helper, swaps the blocks and
 * lets the helper spread the full block over the channels. reserve and finish also wait, so only
 * one thread touches the lists at a time; finish then sorts and trims them.
 */
#include "channelpoints.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int SpareFraction = 8;

} // namespace

void ChannelPoints::reserve(int channels, int count)
{
    // The helper must be idle before the lists are resized; channels must not exceed
    // LoggerChannels::Count.
    handOver();
    helper->wait();
    for (int channel = 0; channel < channels; ++channel) {
        QVector<QCPGraphData> &list = points[size_t(channel)];
        list.reserve(list.size() + count);
    }
}

void ChannelPoints::add(int firstChannel, double time, const int *values, int count)
{
    if (count <= 0)
        return;
    // offset records where this row's values start in the block's values vector.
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
    // filling now holds the helper's old block; clearing it keeps its capacity for reuse.
    filling.rows.clear();
    filling.values.clear();
    helper->start([this] { addToChannels(added); });
}

// Channel after channel: each takes its run of points in one piece.
void ChannelPoints::addToChannels(const Block &block)
{
    const QCPGraphData blank;
    // Rows mostly start at channel 0 and all reach this far; these channels
    // take every row without counting.
    int allReach = LoggerChannels::Count;
    for (const Row &row : block.rows)
        allReach = row.firstChannel == 0 ? std::min(allReach, row.count) : 0;
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const auto reaches = [channel](const Row &row) {
            return channel >= row.firstChannel && channel - row.firstChannel < row.count;
        };
        const int count = channel < allReach ? int(block.rows.size())
                                             : int(std::count_if(block.rows.begin(), block.rows.end(), reaches));
        if (count == 0)
            continue;
        QVector<QCPGraphData> &list = points[size_t(channel)];
        const int start = list.size();
        // Copies, not constructions: QCPGraphData's constructors live in the library.
        QCPGraphData *point = list.insert(list.end(), count, blank);
        // Continues from the channel's last stored point, so a block that starts earlier than the
        // previous one ended also marks the channel out of order.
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
    helper->wait();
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
