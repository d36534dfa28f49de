#include "plotfeed.h"

#include "plotthinning.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// A vector of Qt 5 holds at most 2 GB.
constexpr qint64 MaxGraphPoints = 1 << 26;
// A graph's waiting points between hand-overs, at the fastest rate and a
// slow screen, fit in this; a burst's larger buffer is given back.
constexpr int KeptPendingCapacity = 1024;
// Below this a graph could not keep a useful picture.
constexpr qint64 MinGraphPoints = 256;
// Growing or thinning works through a graph's points; past the first graph,
// one hand-over works through at most this many, so it stays short.
constexpr qint64 CopyPointsPerFlush = 1 << 21;

// QCPDataContainer keeps its vector protected and has no way to reserve room
// ahead; a member pointer taken in a derived class reaches it.
struct ContainerAccess : QCPGraphDataContainer {
    static QVector<QCPGraphData> &storage(QCPGraphDataContainer &container)
    {
        return container.*(&ContainerAccess::mData);
    }
};

QVector<QCPGraphData> &storageOf(const QCPGraph *graph)
{
    return ContainerAccess::storage(*graph->data());
}

bool ascending(const QCPGraphData &a, const QCPGraphData &b)
{
    return a.key < b.key;
}

} // namespace

PlotFeed::PlotFeed(QCustomPlot *plot, int graphCount, qint64 budgetBytes)
    : budgetPoints(std::max<qint64>(1, budgetBytes / BytesPerPoint)), channels(size_t(graphCount))
{
    for (int i = 0; i < graphCount; ++i)
        channels[size_t(i)].graph = plot->graph(i);
}

qint64 PlotFeed::defaultBudgetMb()
{
#ifdef Q_OS_UNIX
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageBytes > 0)
        return qint64(pages) * pageBytes / 4 / (1024 * 1024);
#endif
    return FallbackBudgetMb;
}

void PlotFeed::append(double key, const std::vector<int> &values)
{
    const size_t plotted = std::min(values.size(), channels.size());
    for (size_t i = 0; i < plotted; ++i)
        channels[i].pending.append(QCPGraphData(key, values[i]));
}

qint64 PlotFeed::pendingBytes() const
{
    qint64 points = 0;
    for (const Channel &channel : channels)
        points += channel.pending.capacity();
    return points * BytesPerPoint;
}

bool PlotFeed::hasPending() const
{
    return std::any_of(channels.begin(), channels.end(),
                       [](const Channel &channel) { return !channel.pending.isEmpty(); });
}

// The budget is shared by the graphs that hold points.
qint64 PlotFeed::pointsPerGraph() const
{
    const auto filled = std::count_if(channels.begin(), channels.end(), [](const Channel &channel) {
        return !channel.graph->data()->isEmpty() || !channel.pending.isEmpty();
    });
    return std::clamp(budgetPoints / std::max<qint64>(1, filled), MinGraphPoints, MaxGraphPoints);
}

bool PlotFeed::flush()
{
    const qint64 limit = pointsPerGraph();
    const std::optional<double> thinnedBefore = thinnedUpTo;
    qint64 copied = 0;
    bool changed = false;
    for (Channel &channel : channels) {
        if (channel.pending.isEmpty())
            continue;
        const QVector<QCPGraphData> &storage = storageOf(channel.graph);
        if (storage.capacity() - storage.size() < channel.pending.size()) {
            // Thinning in place is quick, but a copy into new storage makes
            // the hand-over long: past the first, its points wait for a later one.
            if (storage.capacity() != limit && copied > 0 && copied + storage.size() > CopyPointsPerFlush)
                continue;
            copied += makeRoom(channel, limit);
        }
        changed = handOver(channel) || changed;
    }
    while (copied < CopyPointsPerFlush) {
        Channel *channel = neediest(limit);
        if (!channel)
            break;
        copied += makeRoom(*channel, limit);
    }
    // Thinning redraws the older part, wherever the plot looks.
    return changed || thinnedUpTo != thinnedBefore;
}

bool PlotFeed::needsRoom(const Channel &channel, qint64 limit) const
{
    const QVector<QCPGraphData> &storage = storageOf(channel.graph);
    const int capacity = storage.capacity();
    return capacity > limit || (capacity > 0 && capacity - storage.size() < capacity / 4);
}

// The graph that will run out of room first.
PlotFeed::Channel *PlotFeed::neediest(qint64 limit)
{
    Channel *found = nullptr;
    double leastSpare = 2;
    for (Channel &channel : channels) {
        if (!needsRoom(channel, limit))
            continue;
        const QVector<QCPGraphData> &storage = storageOf(channel.graph);
        const double spare = double(storage.capacity() - storage.size()) / storage.capacity();
        if (spare < leastSpare) {
            leastSpare = spare;
            found = &channel;
        }
    }
    return found;
}

// A graph's whole share is reserved at once: pages not written yet cost no
// memory, and a graph that never grows is never copied.
qint64 PlotFeed::makeRoom(Channel &channel, qint64 limit)
{
    QVector<QCPGraphData> &storage = storageOf(channel.graph);
    const qint64 used = storage.size();
    if (storage.capacity() < limit && used < limit * 3 / 4)
        storage.reserve(int(limit));
    else
        thin(channel, limit);
    return used;
}

// The newest half of the limit keeps every point; the older ones are thinned
// into at most an eighth of it, so that the next thinning is far off.
void PlotFeed::thin(Channel &channel, qint64 limit)
{
    QCPGraphDataContainer &data = *channel.graph->data();
    QVector<QCPGraphData> &storage = ContainerAccess::storage(data);
    const auto begin = data.begin();
    const auto end = data.end();
    const auto keepFrom = end - std::min<qint64>(data.size(), limit / 2);
    if (begin != keepFrom) {
        channel.spanWidth =
            PlotThinning::spanWidth(begin->key, (keepFrom - 1)->key, int(limit / 16), channel.spanWidth);
        thinnedUpTo = std::max(thinnedUpTo.value_or(keepFrom->key), keepFrom->key);
    }
    const auto thinnedEnd = PlotThinning::thin(begin, keepFrom, end, channel.spanWidth);
    storage.resize(int(thinnedEnd - storage.begin()));
    if (storage.capacity() == limit)
        return;
    // The share changed (more graphs hold points now) or the points came
    // from elsewhere: the storage takes the share's size.
    QVector<QCPGraphData> resized;
    resized.reserve(int(limit));
    resized.resize(data.size());
    std::copy(data.constBegin(), data.constEnd(), resized.begin());
    data.set(resized, true);
}

bool PlotFeed::handOver(Channel &channel)
{
    QCPGraphDataContainer &data = *channel.graph->data();
    const QVector<QCPGraphData> &points = channel.pending;
    // The line from the last point to the new ones is new too.
    const double firstKey =
        data.isEmpty() ? points.first().key : std::min(points.first().key, (data.constEnd() - 1)->key);
    // Appending keeps the order that adding point by point would give only
    // when the points come in order after the last one.
    const bool inOrder = (data.isEmpty() || !ascending(points.first(), *(data.constEnd() - 1)))
        && std::is_sorted(points.begin(), points.end(), ascending);
    if (inOrder) {
        QVector<QCPGraphData> &storage = ContainerAccess::storage(data);
        const int before = storage.size();
        storage.resize(before + points.size());
        std::copy(points.begin(), points.end(), storage.begin() + before);
    } else {
        for (const QCPGraphData &point : points)
            data.add(point);
    }
    const QCPRange view = channel.graph->keyAxis()->range();
    const bool shown = channel.graph->visible()
        && (!inOrder || (points.last().key >= view.lower && firstKey <= view.upper));
    channel.pending.clear();
    if (channel.pending.capacity() > KeptPendingCapacity)
        channel.pending.squeeze();
    return shown;
}
