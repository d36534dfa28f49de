#pragma once

#include "loggerchannels.h"

#include <QVector>
#include <qcustomplot.h>

#include <array>

// Points read from a recording for the channel graphs, collected per
// channel so each graph takes them in one piece. Nothing beyond the channel
// graphs is kept: the graphs after them belong to CAN signals.
class ChannelPoints
{
public:
    void reserve(int channel, int points);
    void add(int channel, double time, double value);

    // Puts every channel in time order where its points came out of it (a
    // stable sort keeps points of equal time in the order read) and returns
    // spare room beyond an eighth. Call once, after the last add.
    void finish();

    // True while every channel's points came in time order.
    bool ascending() const;
    qint64 count() const;
    // Ordered by time once finished; the caller may take the points away.
    QVector<QCPGraphData> &channel(int channel) { return points[size_t(channel)]; }

private:
    std::array<QVector<QCPGraphData>, LoggerChannels::Count> points;
    std::array<bool, LoggerChannels::Count> outOfOrder{};
};
