// The plot viewer taking samples late in a long run, its series as full as
// its point budget lets them be: time per sample (the appends and the
// repaint they cause) for 1 to 128 plotted channels, and for comparison the
// same with series of a fixed length beyond the budget, as they would be
// without it. Prints figures, asserts nothing.
//
//   bench_plotviewer [SAMPLES]
//
// The viewer runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "chartview.h"
#include "plotviewer.h"
#include "privatehome.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int DefaultSamples = 100;
constexpr int SampleIntervalMs = 100;
constexpr int ChannelCounts[] = {1, 8, 32, 128};
// Series this long, with the budget shared by fewer series, show what a
// sample would cost without the budget.
constexpr int UnboundedPoints[] = {2000, 10000};

struct Figures {
    int points; // per series, after the run
    double msPerSample;
    double cpuMsPerSample;
};

// Slow waves, one a channel: drawing time depends on the length of the
// lines on screen, so the points taken before the run and during it follow
// the same curves.
int valueAt(int sample, int channel)
{
    return 512 + int(300 * std::sin(0.05 * sample + channel));
}

// Points a tenth of a second apart, as the distributor's polling gives them.
QVector<QPointF> filledPoints(int points, int channel)
{
    QVector<QPointF> filled(points);
    for (int i = 0; i < points; ++i)
        filled[i] = QPointF(i / 10.0, valueAt(i, channel));
    return filled;
}

void fill(PlotViewer &viewer, int points)
{
    const QList<QtCharts::QAbstractSeries *> series = viewer.findChild<ChartView *>()->chart()->series();
    for (int channel = 0; channel < series.size(); ++channel)
        static_cast<QtCharts::QLineSeries *>(series[channel])->replace(filledPoints(points, channel));
}

void plotChannels(PlotViewer &viewer, int channels)
{
    viewer.update(0, 0, std::vector<int>(size_t(channels)));
    QTest::mouseClick(&viewer, Qt::RightButton);
    auto *selector = viewer.findChild<QFormLayout *>();
    for (int channel = 0; channel < channels; ++channel)
        static_cast<QCheckBox *>(selector->itemAt(channel, QFormLayout::FieldRole)->widget())->setChecked(true);
    QTest::mouseClick(&viewer, Qt::RightButton);
}

// Points are set directly, past the budget if asked; the viewer trims a series
// only when the next sample leaves it above its share by an eighth.
Figures measure(int channels, int points, int samples)
{
    PlotViewer viewer;
    viewer.resize(1000, 700);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer))
        std::fprintf(stderr, "the viewer was not shown; figures leave out painting\n");
    plotChannels(viewer, channels);
    fill(viewer, points);
    QCoreApplication::processEvents();

    std::vector<int> values(static_cast<size_t>(channels));
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuStart = std::clock();
    for (int sample = 0; sample < samples; ++sample) {
        const unsigned int seqNo = unsigned(points + sample);
        for (int channel = 0; channel < channels; ++channel)
            values[size_t(channel)] = valueAt(int(seqNo), channel);
        viewer.update(seqNo, seqNo * SampleIntervalMs, values);
        // Each sample is painted before the next, as at the distributor's rate.
        viewer.repaint();
        QCoreApplication::processEvents();
    }
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const auto *series = static_cast<QtCharts::QLineSeries *>(viewer.findChild<ChartView *>()->chart()->series().first());
    return {series->count(), double(wall.nsecsElapsed()) / 1e6 / samples, cpuMs / samples};
}

// The viewer's chart drawn alone: series of a fixed length, with the same
// axes and antialiasing, each sample appended to every series.
Figures measureUnbounded(int channels, int points, int samples)
{
    auto *chart = new QtCharts::QChart;
    auto *axisX = new QtCharts::QValueAxis;
    auto *axisY = new QtCharts::QValueAxis;
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    axisY->setRange(0, 1024);
    axisX->setRange(0, 200);
    ChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(1000, 700);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "the chart was not shown; figures leave out painting\n");
    QList<QtCharts::QLineSeries *> series;
    for (int channel = 0; channel < channels; ++channel) {
        series.append(new QtCharts::QLineSeries);
        chart->addSeries(series.last());
        series.last()->attachAxis(axisX);
        series.last()->attachAxis(axisY);
        series.last()->replace(filledPoints(points, channel));
    }
    QCoreApplication::processEvents();

    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuStart = std::clock();
    for (int sample = 0; sample < samples; ++sample) {
        const double x = (points + sample) / 10.0;
        for (int channel = 0; channel < channels; ++channel)
            series[channel]->append(x, valueAt(points + sample, channel));
        view.repaint();
        QCoreApplication::processEvents();
    }
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return {series.first()->count(), double(wall.nsecsElapsed()) / 1e6 / samples, cpuMs / samples};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int samples = argc > 1 ? QByteArray(argv[1]).toInt() : DefaultSamples;
    if (samples < 1) {
        std::fprintf(stderr, "usage: %s [SAMPLES]\n", argv[0]);
        return 2;
    }

    std::printf("plot viewer, %d samples a run, platform %s, point budget %d\n", samples,
                qPrintable(QGuiApplication::platformName()), PlotViewer::PointBudget);
    std::printf("%9s %10s %14s %12s %16s %8s\n", "channels", "series", "points/series", "ms/sample",
                "cpu ms/sample", "load");
    auto print = [](int channels, const char *kind, const Figures &figures) {
        // Share of the GUI thread that samples at the distributor's rate take.
        std::printf("%9d %10s %14d %12.2f %16.2f %7.0f%%\n", channels, kind, figures.points, figures.msPerSample,
                    figures.cpuMsPerSample, 100 * figures.msPerSample / SampleIntervalMs);
    };
    for (int channels : ChannelCounts) {
        const int share = PlotViewer::PointBudget / channels;
        // One sample short of the trim: the longest the series get.
        print(channels, "budget", measure(channels, qMax(0, share + share / 8 - samples), samples));
    }
    for (int channels : ChannelCounts) {
        for (int points : UnboundedPoints) {
            if (points * channels > PlotViewer::PointBudget + PlotViewer::PointBudget / 8)
                print(channels, "unbounded", measureUnbounded(channels, points, samples));
        }
    }
    return 0;
}
