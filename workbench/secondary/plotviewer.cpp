/*
 * Plots the logger's samples as one line series per selected channel, fed by the distributor
 * through update. Update grows the hidden selector's label and check-box rows to the channels a
 * sample carries and appends a point to each existing series. A right click shows the selector,
 * and the next one applies the check boxes, creating or deleting series.
 */
#include "plotviewer.h"

#include "chartview.h"
#include "loggerchannels.h"
#include "loggerdatadistributor.h"
#include "ui_plotviewer.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using QtCharts::QChart;
using QtCharts::QLineSeries;
using QtCharts::QValueAxis;

namespace {
// Rows offered before the first sample tells how many channels are logged.
constexpr int InitialSelectorRows = 5;
}

PlotViewer::PlotViewer(LoggerDataDistributor *distributor, QWidget *parent)
    : QWidget(parent), ui(new Ui::PlotViewer), distributor(distributor)
{
    ui->setupUi(this);

    chart = new QChart;
    axisX = new QValueAxis;
    chart->addAxis(axisX, Qt::AlignBottom);
    axisY = new QValueAxis;
    chart->addAxis(axisY, Qt::AlignLeft);
    // Nothing below changes these ranges, so values beyond 1024 or times beyond 200 s fall off the
    // chart.
    axisY->setRange(0, 1024);
    axisX->setRange(0, 200);
    auto *chartView = new ChartView(chart);
    chartView->setRenderHint(QPainter::Antialiasing);
    ui->horizontalLayout->addWidget(chartView);

    selectorLayout = new QFormLayout;
    selectorPanel = new QWidget;
    selectorPanel->setLayout(selectorLayout);
    selectorPanel->hide();
    ui->horizontalLayout->addWidget(selectorPanel);
    addSelectorRows(InitialSelectorRows);

    if (distributor)
        distributor->addSink(this);
}

PlotViewer::~PlotViewer()
{
    if (distributor)
        distributor->removeSink(this);
    delete ui;
}

void PlotViewer::update(unsigned int seqNo, unsigned int timestamp, const std::vector<int> &data)
{
    // The logger has no more channels; a longer sample makes no more rows.
    const int channels = int(std::min<size_t>(data.size(), LoggerChannels::Count));
    addSelectorRows(channels);
    // Samples without the unit's clock are ten a second.
    const double x = timestamp != 0 ? timestamp / 1000.0 : seqNo / 10.0;
    // qMax keeps the division defined with no series; with four series each keeps 5000 points.
    const int share = PointBudget / qMax(1, channelSeries.size());
    // The map is ordered by channel, so the loop stops at the first series whose channel this
    // sample lacks.
    for (auto it = channelSeries.cbegin(); it != channelSeries.cend() && it.key() < channels; ++it) {
        QLineSeries *series = it.value();
        series->append(x, data[size_t(it.key())]);
        // Trimming waits for an eighth of a share of slack, then drops it as one block: with 5000
        // per series, at 5626 points the oldest 626 go.
        if (series->count() > share + share / 8)
            series->removePoints(0, series->count() - share);
    }
}

void PlotViewer::addSelectorRows(int channels)
{
    // Rows only grow, and QSettings is opened only when new channels appear.
    if (channels <= selectorLabels.size())
        return;
    const QSettings settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"));
    for (int channel = selectorLabels.size(); channel < channels; ++channel) {
        auto *label = new QLabel(LoggerChannels::label(settings, channel));
        auto *box = new QCheckBox;
        selectorLayout->addRow(label, box);
        selectorLabels.append(label);
        selectorBoxes.append(box);
    }
}

void PlotViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        return;
    if (selectorPanel->isHidden()) {
        selectorPanel->show();
        return;
    }
    applySelection();
    selectorPanel->hide();
}

// A channel chosen again starts an empty series.
void PlotViewer::applySelection()
{
    for (int channel = 0; channel < selectorBoxes.size(); ++channel) {
        const bool selected = selectorBoxes[channel]->isChecked();
        QLineSeries *series = channelSeries.value(channel);
        if (selected && !series) {
            series = new QLineSeries;
            series->setName(selectorLabels[channel]->text());
            // The series must be in the chart before attachAxis can bind it to the axes.
            chart->addSeries(series);
            channelSeries.insert(channel, series);
            series->attachAxis(axisX);
            series->attachAxis(axisY);
        } else if (!selected && series) {
            // removeSeries hands ownership of the series back, so it is deleted here.
            chart->removeSeries(series);
            channelSeries.remove(channel);
            delete series;
        }
    }
}
