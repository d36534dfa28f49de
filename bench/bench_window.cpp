// The workbench window logging 128 channels from the simulated unit at the
// fastest refresh rate: samples taken in per second, CPU time per sample,
// resident memory per plotted point and the replots it took. Prints figures,
// asserts nothing.
//
//   bench_window [SAMPLES] [--screenshot FILE]
//
// The window runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise or --screenshot is given; then it runs on the display's platform
// and a picture of the window is saved at the end of the session.

#include "dataloggerapp.h"
#include "privatehome.h"
#include "simulatedunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int DefaultSamples = 20000;
constexpr int AllChannelsIndex = 3;
constexpr int FastestRefreshMs = 1;
constexpr int StallLimitMs = 10000;
const QSize WindowSize(1280, 800);
// The picture shows a few channels of different colours, slow enough to
// tell apart: sines, a ramp and noisy waves.
constexpr int PictureChannels[] = {16, 23, 28, 48, 53, 67, 88, 96};

struct Options {
    int samples = DefaultSamples;
    QString screenshot;
};

bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            options.screenshot = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        bool ok = false;
        options.samples = QByteArray(argv[i]).toInt(&ok);
        if (!ok || options.samples < 1)
            return false;
    }
    return true;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// VmRSS of /proc/self/status, in kB.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc tell no size, so they are read to their end.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct Reading {
    double cpuSeconds = 0;
    qint64 wallNs = 0;
    qint64 residentKb = 0;
    int replots = 0;
    double replotMs = 0;
    double lastReplotMs = 0;
    qint64 dataRequests = 0;
};

template<typename T>
T *child(const RivaZiraroApp &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

void connectUnit(RivaZiraroApp &window)
{
    auto *units = child<QComboBox>(window, "gcuSerialNumber");
    if (!QTest::qWaitFor([units] { return units->count() == 1; }))
        qFatal("the simulated unit is not listed");
    child<QPushButton>(window, "pushButton_2")->click();
    if (window.statusBar()->currentMessage() != QStringLiteral("Connected"))
        qFatal("cannot connect to the simulated unit");
}

// As the user would: "Deselect All", then tick the channels' boxes.
void showOnlyPictureChannels(RivaZiraroApp &window)
{
    child<QPushButton>(window, "mapTuner")->click();
    const QList<QCheckBox *> boxes = window.findChildren<QCheckBox *>();
    for (int channel : PictureChannels) {
        const QString label = LoggerChannels::defaultLabel(channel);
        for (QCheckBox *box : boxes) {
            if (box->text() == label)
                box->setChecked(true);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [SAMPLES] [--screenshot FILE]\n", argv[0]);
        return 2;
    }
    // The session's log files and settings go into a folder removed at the end.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateHome(home);
    if (options.screenshot.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    if (!unit.isStarted())
        qFatal("cannot open a pseudo-terminal for the simulated unit");
    RivaZiraroApp window(nullptr, catalog);
    window.resize(WindowSize);
    window.show();
    QCustomPlot *plot = window.findChild<QCustomPlot *>();
    QCPGraph *firstChannel = plot->graph(0);

    int replots = 0;
    double replotMs = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&] {
        ++replots;
        replotMs += plot->replotTime();
    });
    qint64 dataRequests = 0;
    QObject::connect(&unit, &SimulatedUnit::commandReceived, [&dataRequests](const Command &command) {
        dataRequests += command.req_case() == Command::kLoggerGetData;
    });

    connectUnit(window);
    child<QSpinBox>(window, "refreshRate")->setValue(FastestRefreshMs);
    child<QComboBox>(window, "channelCount")->setCurrentIndex(AllChannelsIndex);
    child<QCheckBox>(window, "passiveRivaziraro")->setChecked(false);
    if (!options.screenshot.isEmpty())
        showOnlyPictureChannels(window);

    // Measured from the start answer on. Each sample shows its status text
    // just before it is plotted, so that is where the plotted ones are counted.
    QEventLoop session;
    QElapsedTimer wall;
    const auto read = [&] {
        const qint64 wallNs = wall.isValid() ? wall.nsecsElapsed() : 0;
        return Reading{processCpuSeconds(), wallNs, residentKb(), replots, replotMs, plot->replotTime(), dataRequests};
    };
    Reading start;
    Reading end;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [&](const QString &text) {
        if (text == QStringLiteral("Received logger started")) {
            start = read();
            wall.start();
        } else if (firstChannel->dataCount() >= options.samples && session.isRunning()) {
            end = read();
            session.quit();
        }
    });
    // Once a second the unit forgets the requests it recorded, which keeps its
    // memory out of the figures, and a session that stopped moving ends the run.
    int lastCount = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        unit.clearReceived();
        if (firstChannel->dataCount() != lastCount) {
            lastCount = firstChannel->dataCount();
            sinceProgress.restart();
        } else if (sinceProgress.hasExpired(StallLimitMs)) {
            qFatal("stalled at %d samples", lastCount);
        }
    });
    watchdog.start(1000);

    child<QPushButton>(window, "startLogging")->click();
    session.exec();

    if (!options.screenshot.isEmpty() && !window.grab().save(options.screenshot))
        qFatal("cannot save %s", qPrintable(options.screenshot));
    child<QPushButton>(window, "stopLogging")->click();

    const int samples = options.samples;
    const double seconds = end.wallNs / 1e9;
    const double points = double(samples) * LoggerChannels::Count;
    const int sessionReplots = qMax(1, end.replots - start.replots);
    std::printf("window logging %d channels from the simulated unit, refresh rate %d ms, platform %s\n",
                LoggerChannels::Count, FastestRefreshMs, qPrintable(QGuiApplication::platformName()));
    std::printf("samples taken in      %d in %.2f s: %.0f samples/s (%lld data requests sent)\n", samples,
                seconds, samples / seconds, end.dataRequests - start.dataRequests);
    std::printf("CPU time per sample   %.1f us (window and simulated unit, one process)\n",
                (end.cpuSeconds - start.cpuSeconds) / samples * 1e6);
    std::printf("resident memory       %.1f MB -> %.1f MB: %.1f MB per million plotted points (%.2f M points)\n",
                start.residentKb / 1024.0, end.residentKb / 1024.0,
                (end.residentKb - start.residentKb) / 1024.0 / (points / 1e6), points / 1e6);
    std::printf("replots               %d: one per %.0f samples, %.1f ms each on average, the last %.1f ms\n",
                sessionReplots, double(samples) / sessionReplots, (end.replotMs - start.replotMs) / sessionReplots,
                end.lastReplotMs);
    return 0;
}
