#pragma once

#include "idatapresenter.h"

#include <QList>
#include <QMap>
#include <QWidget>

class ChartView;
class LoggerDataDistributor;
class QCheckBox;
class QFormLayout;
class QLabel;
class QMouseEvent;

namespace QtCharts {
class QChart;
class QLineSeries;
class QValueAxis;
}

namespace Ui {
class PlotViewer;
}

// The selected channels of the logger's samples as line series against the
// unit's time in seconds. A right click shows the channel selector beside
// the chart; the next one applies the choice and hides it.
class PlotViewer : public QWidget, public IDataPresenter {
    Q_OBJECT

public:
    // Drawing a sample takes time in proportion to the points in the chart
    // (bench_plotviewer), so a viewer keeps at most about this many, shared
    // evenly by its series: each keeps its newest share and drops older
    // points in blocks. One series keeps over half an hour at the
    // distributor's rate.
    static constexpr int PointBudget = 20000;

    // With a distributor, the viewer takes its samples for as long as it lives.
    explicit PlotViewer(LoggerDataDistributor *distributor = nullptr, QWidget *parent = nullptr);
    ~PlotViewer() override;

    using QWidget::update;
    void update(unsigned int seqNo, unsigned int timestamp, const std::vector<int> &data) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void addSelectorRows(int channels);
    void applySelection();

    Ui::PlotViewer *ui;
    LoggerDataDistributor *distributor;
    QMap<int, QtCharts::QLineSeries *> channelSeries;
    QtCharts::QChart *chart;
    QtCharts::QValueAxis *axisX;
    QtCharts::QValueAxis *axisY;
    QList<QLabel *> selectorLabels;
    QList<QCheckBox *> selectorBoxes;
    QFormLayout *selectorLayout;
    QWidget *selectorPanel;
};
