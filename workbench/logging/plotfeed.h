#pragma once

#include <QVector>
#include <QtGlobal>
#include <qcustomplot.h>

#include <optional>
#include <vector>

// Carries the samples' points into the channel graphs at the pace of the
// screen, not of the samples. Points are collected per graph and handed over
// in bulk. Each graph's storage is its share of a memory budget, reserved
// when its first points come, so that it does not grow by copying. Past its
// share, a graph's older points are thinned to the lowest and highest point
// of each span of time, while the newest half of its share keeps every
// point. Graphs that must be copied (loaded from elsewhere, or their share
// shrank) are copied a few per hand-over, so none waits for all at once.
class PlotFeed
{
public:
    static constexpr qint64 BytesPerPoint = sizeof(QCPGraphData);
    // When the machine's memory cannot be read.
    static constexpr qint64 FallbackBudgetMb = 1024;

    // Feeds the first graphCount graphs of the plot.
    PlotFeed(QCustomPlot *plot, int graphCount, qint64 budgetBytes);

    // Values past the graphs are not plotted.
    void append(double key, const std::vector<int> &values);
    bool hasPending() const;
    // Hands the collected points over and makes room for the next ones;
    // true when something changed where the plot looks.
    bool flush();
    // Memory held for points waiting for the next hand-over.
    qint64 pendingBytes() const;
    // Points before this key have been thinned, once any have.
    std::optional<double> thinnedBefore() const { return thinnedUpTo; }

    // A quarter of the machine's memory.
    static qint64 defaultBudgetMb();

private:
    struct Channel {
        QCPGraph *graph = nullptr;
        QVector<QCPGraphData> pending;
        // The span width of the last thinning; later ones are never finer.
        double spanWidth = 0;
    };

    qint64 pointsPerGraph() const;
    bool needsRoom(const Channel &channel, qint64 limit) const;
    Channel *neediest(qint64 limit);
    // Grows or thins the graph's storage; returns the points it had.
    qint64 makeRoom(Channel &channel, qint64 limit);
    void thin(Channel &channel, qint64 limit);
    bool handOver(Channel &channel);

    const qint64 budgetPoints;
    std::vector<Channel> channels;
    std::optional<double> thinnedUpTo;
};
