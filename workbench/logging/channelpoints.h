#pragma once

#include "helperthread.h"
#include "loggerchannels.h"

#include <QVector>
#include <qcustomplot.h>

#include <array>
#include <memory>
#include <vector>

// Points read from a recording for the channel graphs, collected per
// channel so each graph takes them in one piece. Nothing beyond the channel
// graphs is kept: the graphs after them belong to CAN signals.
//
// The points of a long log fill hundreds of megabytes, which takes about as
// long as reading the file, so a helper thread does it meanwhile: samples are
// gathered in blocks, and the helper puts each block into the channels while
// the reader goes on with the next. Between the first add() and finish() the
// object must stay where it is, and its points are to be read only after
// finish().
class ChannelPoints
{
public:
    // Room for so many more points on each of the first channels.
    void reserve(int channels, int points);
    // A point at time for each value, on the channels from firstChannel on.
    void add(int firstChannel, double time, const int *values, int count);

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
    struct Row {
        double time;
        int firstChannel;
        int count;
        int offset; // of the first value in values
    };
    struct Block {
        std::vector<Row> rows;
        std::vector<int> values;
    };
    static constexpr size_t RowsPerBlock = 256;

    // Waits for the helper, then gives it the block being filled.
    void handOver();
    void addToChannels(const Block &block);

    Block filling;
    Block added; // the helper's
    std::array<QVector<QCPGraphData>, LoggerChannels::Count> points;
    std::array<bool, LoggerChannels::Count> outOfOrder{};
    // Last, so that it ends before the points go.
    std::unique_ptr<HelperThread> helper = std::make_unique<HelperThread>();
};
