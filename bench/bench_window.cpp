// The workbench window logging 128 channels from the simulated unit. Prints
// figures, asserts nothing:
//
//   1. a session at 1 ms: the unit's milliseconds in the text log as a share
//      of nominal, the share of lines that repeat the timestamp of the line
//      before, the longest gap between timestamps, CPU time per sample,
//      resident bytes per plotted point, the replots, and whether the log
//      holds every answer once;
//   2. sessions at the other refresh rates: the same for their P-ms slots;
//   3. sessions at 1 ms in a window whose graphs already hold 2^20 points
//      each, as late in a long session: first with the view where the
//      window left it, on the first minute, then with the view following
//      the newest minute, full of points, as a user watching would set it;
//   4. a simulated session of an hour at 1 ms, fed into the window faster
//      than real time: the resident memory at its end and the points kept;
//   5. sessions at 1 ms against a unit as real ones are met: behind a USB
//      link (the simulated unit's USB timing) with a clock 100 ppm fast or
//      slow, with one answer in 1,000 lost, with its clock restarting from 0
//      halfway, with a 2 s stall halfway; and on the pseudo-terminal with one
//      answer in 100 lost beside the same without loss. For each, besides the
//      share, the repeats and the longest gap, the lowest share of any whole
//      second of the unit's clock, and for the stall the share and lowest
//      second outside the stall's seconds.
//
//   bench_window [--seconds S] [--prefill POINTS] [--minutes M] [--budget-mb MB]
//                [--rates 0|1] [--scenarios RUNS] [--screenshot FILE]
//
// Sessions last 20 s, the pre-fill is 2^20 points and the simulated session
// 60 minutes unless said otherwise; --minutes 0 or --prefill 0 leave out that
// part, --rates 0 the sessions at each rate, --scenarios 0 the sessions
// against the unit as real ones are met (otherwise run RUNS times, by
// default once); --budget-mb sets the plot's memory budget instead of the
// window's default. The unit takes a sample when asked and stamps it with
// its own millisecond clock, so the text log tells what was taken: at P ms,
// the share of nominal is the P-ms slots floor(timestamp / P) that hold a
// line, over all slots from the first line's to the last's (where the
// unit's clock restarts, each run of it apart); a line with the timestamp of
// the line before is a repeat, a sample taken twice. CPU time counts the
// window and the simulated unit, which run in one process. The window lists
// the machine's serial ports beside the simulated unit, as gcu-workbench-sim
// does.
//
// The window runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise or --screenshot is given; then it runs on the display's platform
// and a picture of the window is saved at the end of the first session.

#include "dataloggerapp.h"
#include "privatehome.h"
#include "simulatedunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int AllChannelsIndex = 3;
constexpr int FastestRefreshMs = 1;
constexpr int OtherRefreshRatesMs[] = {2, 5, 10, 20, 50, 100};
// Runs as long as the 1 ms session; the other rates a quarter of it.
constexpr int LongRefreshMs = 5;
constexpr int MinPeriodsPerRate = 40;
constexpr int PrefilledViewSeconds = 60;
// Samples fed between two turns of the event loop in the simulated hour.
constexpr int FeedBatch = 1024;
const QSize WindowSize(1280, 800);
// The picture shows a few channels of different colours, slow enough to
// tell apart: sines, a ramp and noisy waves.
constexpr int PictureChannels[] = {16, 23, 28, 48, 53, 67, 88, 96};

struct Options {
    double seconds = 20;
    int prefillPoints = 1 << 20;
    double minutes = 60;
    int budgetMb = 0;
    bool rates = true;
    int scenarioRuns = 1;
    QString screenshot;
};

bool parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = argv[i];
        if (i + 1 >= argc)
            return false;
        const QByteArray value = argv[++i];
        bool ok = true;
        if (name == "--screenshot")
            options.screenshot = QString::fromLocal8Bit(value);
        else if (name == "--seconds")
            options.seconds = value.toDouble(&ok);
        else if (name == "--prefill")
            options.prefillPoints = value.toInt(&ok);
        else if (name == "--minutes")
            options.minutes = value.toDouble(&ok);
        else if (name == "--budget-mb")
            options.budgetMb = value.toInt(&ok);
        else if (name == "--rates")
            options.rates = value.toInt(&ok) != 0;
        else if (name == "--scenarios")
            options.scenarioRuns = value.toInt(&ok);
        else
            return false;
        if (!ok)
            return false;
    }
    return options.seconds > 0 && options.prefillPoints >= 0 && options.minutes >= 0 && options.budgetMb >= 0
        && options.scenarioRuns >= 0;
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

template<typename T>
T *child(const RivaZiraroApp &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

// The simulated unit among whatever units the machine has.
void connectUnit(RivaZiraroApp &window, const SimulatedUnit &unit)
{
    auto *units = child<QComboBox>(window, "gcuSerialNumber");
    if (!QTest::qWaitFor([&] { return units->findText(unit.serialNumber()) >= 0; }))
        qFatal("the simulated unit is not listed");
    units->setCurrentIndex(units->findText(unit.serialNumber()));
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

QCustomPlot *plotOf(const RivaZiraroApp &window)
{
    return window.findChild<QCustomPlot *>();
}

qint64 plottedPoints(const RivaZiraroApp &window)
{
    qint64 points = 0;
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        points += plotOf(window)->graph(channel)->dataCount();
    return points;
}

// Text of the status bar's lasting labels, if any.
QString lastingStatus(const RivaZiraroApp &window)
{
    QStringList texts;
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts.join(QStringLiteral(" | "));
}

// The newest log's data lines: whether their sequence numbers run from 0
// without a gap or a repeat, and the unit's timestamps.
struct LogCheck {
    qint64 lines = 0;
    bool consecutive = true;
    std::vector<quint32> timestamps;
};

LogCheck checkNewestLog()
{
    QDir folder(QDir::home().filePath(QStringLiteral("VEK/logs/SIM0001")));
    const QStringList logs = folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
    LogCheck check;
    QFile log(folder.filePath(logs.value(0)));
    if (logs.isEmpty() || !log.open(QIODevice::ReadOnly))
        return {0, false, {}};
    log.readLine(); // the header
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        if (line.startsWith('$'))
            continue;
        const QList<QByteArray> fields = line.split(';');
        check.consecutive = check.consecutive && fields.value(0).toLongLong() == check.lines;
        check.timestamps.push_back(fields.value(1).toUInt());
        ++check.lines;
    }
    return check;
}

// What the log's timestamps say of the samples taken at P ms.
struct Coverage {
    double slotShare = 0;   // P-ms slots holding a line, over all from first to last
    double repeatShare = 0; // lines with the timestamp of the line before
    quint32 longestGapMs = 0;
    // Each whole second of the unit's clock with the share of its slots that hold a line.
    std::vector<std::pair<quint32, double>> seconds;

    // The lowest share of a whole second, and the share of all of them,
    // leaving out the seconds that overlap [skipFromMs, skipToMs].
    std::pair<double, double> secondsApart(quint32 skipFromMs = 1, quint32 skipToMs = 0) const
    {
        double lowest = 1;
        double sum = 0;
        int counted = 0;
        for (const auto &[second, share] : seconds) {
            if (skipFromMs <= skipToMs && second >= skipFromMs / 1000 && second <= skipToMs / 1000)
                continue;
            lowest = std::min(lowest, share);
            sum += share;
            ++counted;
        }
        return {counted ? lowest : 0, counted ? sum / counted : 0};
    }
};

Coverage coverage(const std::vector<quint32> &timestamps, int periodMs)
{
    Coverage result;
    if (timestamps.size() < 2)
        return result;
    const quint32 period = quint32(periodMs);
    const quint32 slotsPerSecond = 1000 / period;
    qint64 repeats = 0;
    qint64 distinct = 0;
    qint64 nominal = 0;
    // Each run of the unit's clock, between restarts, on its own.
    size_t begin = 0;
    for (size_t i = 1; i <= timestamps.size(); ++i) {
        if (i < timestamps.size() && timestamps[i] >= timestamps[i - 1]) {
            repeats += timestamps[i] == timestamps[i - 1];
            result.longestGapMs = std::max(result.longestGapMs, timestamps[i] - timestamps[i - 1]);
            continue;
        }
        const quint32 first = timestamps[begin];
        const quint32 last = timestamps[i - 1];
        nominal += last / period - first / period + 1;
        std::vector<int> perSecond(last / 1000 - first / 1000 + 1);
        for (size_t j = begin; j < i; ++j) {
            const bool newSlot = j == begin || timestamps[j] / period != timestamps[j - 1] / period;
            distinct += newSlot;
            perSecond[timestamps[j] / 1000 - first / 1000] += newSlot;
        }
        // Whole seconds only: those the run begins or ends in are cut.
        for (quint32 second = first / 1000 + 1; second < last / 1000; ++second)
            result.seconds.emplace_back(second, double(perSecond[second - first / 1000]) / slotsPerSecond);
        begin = i;
    }
    result.slotShare = double(distinct) / double(nominal);
    result.repeatShare = double(repeats) / double(timestamps.size());
    return result;
}

struct Session {
    int periodMs = 0;
    double seconds = 0;
    std::vector<qint64> requestNs; // arrival of each data request at the unit
    double cpuSeconds = 0;
    qint64 residentKbBefore = 0;
    qint64 residentKbAfter = 0;
    int replots = 0;
    double replotMs = 0;
    LogCheck log;

    int requests() const { return int(requestNs.size()); }
    Coverage taken() const { return coverage(log.timestamps, periodMs); }

    // Seconds into the session where the longest gap ends.
    double longestGapAt() const
    {
        size_t at = 0;
        for (size_t i = 1; i < requestNs.size(); ++i) {
            if (requestNs[i] - requestNs[i - 1] > requestNs[at] - requestNs[at ? at - 1 : 0])
                at = i;
        }
        return requestNs.empty() ? 0 : double(requestNs[at] - requestNs.front()) / 1e9;
    }

    // The longest and the p-th percentile gap between requests, in ms.
    double gapMs(double percentile) const
    {
        std::vector<qint64> gaps;
        for (size_t i = 1; i < requestNs.size(); ++i)
            gaps.push_back(requestNs[i] - requestNs[i - 1]);
        if (gaps.empty())
            return 0;
        std::sort(gaps.begin(), gaps.end());
        const size_t rank = size_t(std::ceil(percentile / 100 * double(gaps.size())));
        return double(gaps[std::clamp<size_t>(rank, 1, gaps.size()) - 1]) / 1e6;
    }
};

// The arrival of each data request at the unit, noted on the unit's thread
// while a session is measured.
class RequestArrivals {
public:
    RequestArrivals() { wall.start(); }

    void note()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (measuring)
            ns.push_back(wall.nsecsElapsed());
    }
    void start()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        measuring = true;
    }
    std::vector<qint64> stop()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        measuring = false;
        return std::move(ns);
    }

private:
    QElapsedTimer wall;
    std::mutex mutex;
    bool measuring = false;
    std::vector<qint64> ns;
};

// Logs all channels at the rate for the time given and stops; measured from
// the start answer on. Halfway, midway is called, if given.
Session runSession(RivaZiraroApp &window, SimulatedUnit &unit, int periodMs, double seconds,
                   const QString &screenshot = QString(), const std::function<void()> &midway = {})
{
    Session session;
    session.periodMs = periodMs;
    session.seconds = seconds;
    QCustomPlot *plot = plotOf(window);
    bool measuring = false;
    double cpuStart = 0;
    // Shared with the connection, which may still be noting when this session ends.
    const auto arrivals = std::make_shared<RequestArrivals>();
    const auto onRequest = QObject::connect(
        &unit, &SimulatedUnit::commandReceived, &unit,
        [arrivals](const Command &command) {
            if (command.req_case() == Command::kLoggerGetData)
                arrivals->note();
        },
        Qt::DirectConnection);
    const auto onReplot = QObject::connect(plot, &QCustomPlot::afterReplot, [&] {
        if (measuring) {
            ++session.replots;
            session.replotMs += plot->replotTime();
        }
    });
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer half;
    half.setSingleShot(true);
    if (midway)
        QObject::connect(&half, &QTimer::timeout, midway);
    const auto onStatus = QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [&](const QString &text) {
        if (text != QStringLiteral("Received logger started") || measuring)
            return;
        measuring = true;
        arrivals->start();
        cpuStart = processCpuSeconds();
        session.residentKbBefore = residentKb();
        end.start(int(seconds * 1000));
        half.start(int(seconds * 500));
    });
    // The unit forgets the requests it recorded, which keeps its memory out of the figures.
    QTimer forget;
    QObject::connect(&forget, &QTimer::timeout, &unit, &SimulatedUnit::clearReceived);
    forget.start(1000);

    child<QSpinBox>(window, "refreshRate")->setValue(periodMs);
    child<QComboBox>(window, "channelCount")->setCurrentIndex(AllChannelsIndex);
    child<QCheckBox>(window, "passiveRivaziraro")->setChecked(false);
    child<QPushButton>(window, "startLogging")->click();
    loop.exec();
    measuring = false;
    session.requestNs = arrivals->stop();
    session.cpuSeconds = processCpuSeconds() - cpuStart;
    session.residentKbAfter = residentKb();
    if (!screenshot.isEmpty() && !window.grab().save(screenshot))
        qFatal("cannot save %s", qPrintable(screenshot));
    child<QPushButton>(window, "stopLogging")->click();
    // Answers on their way come in; then every sample taken is in the log.
    QTest::qWait(200);
    session.log = checkNewestLog();
    QObject::disconnect(onRequest);
    QObject::disconnect(onReplot);
    QObject::disconnect(onStatus);
    return session;
}

void printSession(const char *what, const Session &session)
{
    const Coverage taken = session.taken();
    std::printf("%-22s %.1f%% of the unit's %d ms slots in the log, %.2f%% of lines repeat a timestamp, longest "
                "gap %u ms (%lld lines in %.1f s)\n",
                what, taken.slotShare * 100, session.periodMs, taken.repeatShare * 100, taken.longestGapMs,
                session.log.lines, session.seconds);
    std::printf("%-22s requests: longest gap %.1f ms (at %.1f s), p99 %.2f ms; sequence numbers %s; %d replots, "
                "%.1f ms each on average\n",
                "", session.gapMs(100), session.longestGapAt(), session.gapMs(99),
                session.log.consecutive ? "consecutive" : "NOT consecutive", session.replots,
                session.replots ? session.replotMs / session.replots : 0.0);
}

// The unit as real ones are met, in the last sessions.
struct Scenario {
    enum Event { Nothing, ClockRestarts, Stalls };

    const char *name;
    bool usb;
    double clockPpm;
    int loseOneIn;
    Event halfway;
};

constexpr int StallMs = 2000;
constexpr Scenario Scenarios[] = {
    {"USB, clock +100 ppm:", true, 100, 0, Scenario::Nothing},
    {"USB, clock -100 ppm:", true, -100, 0, Scenario::Nothing},
    {"USB, 1 in 1,000 lost:", true, 0, 1000, Scenario::Nothing},
    {"USB, clock restarts:", true, 0, 0, Scenario::ClockRestarts},
    {"USB, 2 s stall:", true, 0, 0, Scenario::Stalls},
    {"pty, none lost:", false, 0, 0, Scenario::Nothing},
    {"pty, 1 in 100 lost:", false, 0, 100, Scenario::Nothing},
};

// The unit's clock from 0 on, ppm fast (slow when negative) against the machine's.
SimulatedUnit::Clock unitClock(double ppm)
{
    QElapsedTimer since;
    since.start();
    return [since, rate = 1 + ppm * 1e-6] { return quint32(double(since.nsecsElapsed()) * rate / 1e6); };
}

void runScenario(RivaZiraroApp &window, SimulatedUnit &unit, const Scenario &scenario, double seconds)
{
    const SimulatedUnit::Clock clock = unitClock(scenario.clockPpm);
    unit.setClock(clock);
    unit.setUsbTiming(scenario.usb);
    unit.loseAnswers(Response::kLoggerData, scenario.loseOneIn);
    quint32 stalledAt = 0;
    const auto midway = [&] {
        if (scenario.halfway == Scenario::ClockRestarts) {
            unit.setClock(unitClock(scenario.clockPpm));
        } else if (scenario.halfway == Scenario::Stalls) {
            stalledAt = clock();
            unit.stall(StallMs);
        }
    };
    const Session session = runSession(window, unit, FastestRefreshMs, seconds, QString(), midway);
    unit.setClock({});
    unit.setUsbTiming(false);
    unit.loseAnswers(Response::kLoggerData, 0);

    const Coverage taken = session.taken();
    const auto [lowest, all] = taken.secondsApart();
    std::printf("%-22s %.1f%% of the unit's ms in the log, %.2f%% of lines repeat a timestamp, longest gap %u ms, "
                "lowest second %.1f%%\n",
                scenario.name, taken.slotShare * 100, taken.repeatShare * 100, taken.longestGapMs, lowest * 100);
    if (scenario.halfway == Scenario::Stalls) {
        const auto [lowestOutside, outside] = taken.secondsApart(stalledAt, stalledAt + StallMs);
        std::printf("%-22s outside the stall's seconds %.1f%% of the unit's ms in the log, lowest second %.1f%%\n",
                    "", outside * 100, lowestOutside * 100);
    }
}

// Feeds the window samples of all channels with timestamps first, first + 1,
// ... as the unit would send them at 1 ms, faster than real time. The event
// loop turns now and then, as it would between samples.
void feedSamples(RivaZiraroApp &window, quint32 first, qint64 count)
{
    std::vector<int> values(LoggerChannels::Count);
    for (qint64 k = 0; k < count; ++k) {
        const quint32 timestamp = first + quint32(k);
        for (int channel = 0; channel < LoggerChannels::Count; ++channel)
            values[size_t(channel)] = int((timestamp / 7 + quint32(channel) * 37) % 1024);
        window.loggerDataReceived(quint32(k), timestamp, std::vector<int>(values));
        if (k % FeedBatch == FeedBatch - 1)
            QCoreApplication::processEvents();
    }
    // Until the plot has taken the last sample in.
    const double lastKey = (first + quint32(count - 1)) / 1000.0;
    const QCPGraph *lastGraph = plotOf(window)->graph(LoggerChannels::Count - 1);
    const auto tookLast = [&] {
        return lastGraph->dataCount() > 0 && (lastGraph->data()->constEnd() - 1)->key == lastKey;
    };
    if (!QTest::qWaitFor(tookLast, 60000))
        qFatal("the plot did not take the samples in");
}

std::unique_ptr<RivaZiraroApp> openWindow(PortCatalog &catalog)
{
    auto window = std::make_unique<RivaZiraroApp>(nullptr, catalog);
    window->resize(WindowSize);
    window->show();
    return window;
}

// Gives back what a closed window freed, so the next part starts lean.
void closeWindow(std::unique_ptr<RivaZiraroApp> &window)
{
    window.reset();
    QTest::qWait(50);
    malloc_trim(0);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--prefill POINTS] [--minutes M] [--budget-mb MB] [--rates 0|1] "
                     "[--scenarios RUNS] [--screenshot FILE]\n",
                     argv[0]);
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
    if (options.budgetMb > 0)
        QSettings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"))
            .setValue(QStringLiteral("ui/plotMemoryBudgetMB"), options.budgetMb);

    PortCatalog catalog(PortCatalog::WithSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    if (!unit.isStarted())
        qFatal("cannot open a pseudo-terminal for the simulated unit");

    std::printf("window logging %d channels from the simulated unit, platform %s\n", LoggerChannels::Count,
                qPrintable(QGuiApplication::platformName()));

    std::unique_ptr<RivaZiraroApp> window = openWindow(catalog);
    connectUnit(*window, unit);
    if (options.rates) {
        if (!options.screenshot.isEmpty())
            showOnlyPictureChannels(*window);
        const Session plain = runSession(*window, unit, FastestRefreshMs, options.seconds, options.screenshot);
        const double points = double(plain.log.lines) * LoggerChannels::Count;
        printSession("1 ms:", plain);
        std::printf("%-22s %.1f us CPU per sample; resident %.1f MB -> %.1f MB: %.1f bytes per plotted point\n", "",
                    plain.cpuSeconds / double(qMax<qint64>(1, plain.log.lines)) * 1e6,
                    plain.residentKbBefore / 1024.0, plain.residentKbAfter / 1024.0,
                    double(plain.residentKbAfter - plain.residentKbBefore) * 1024 / qMax(1.0, points));

        for (int periodMs : OtherRefreshRatesMs) {
            const double seconds = periodMs == LongRefreshMs
                ? options.seconds
                : qMax(options.seconds / 4, MinPeriodsPerRate * periodMs / 1000.0);
            const QByteArray what = QByteArray::number(periodMs) + " ms:";
            printSession(what.constData(), runSession(*window, unit, periodMs, seconds));
        }
    }
    for (int run = 0; run < options.scenarioRuns; ++run) {
        for (const Scenario &scenario : Scenarios)
            runScenario(*window, unit, scenario, options.seconds);
    }
    closeWindow(window);

    if (options.prefillPoints > 0) {
        window = openWindow(catalog);
        QElapsedTimer fillTime;
        fillTime.start();
        feedSamples(*window, 0, options.prefillPoints);
        const double filled = fillTime.elapsed() / 1000.0;
        std::printf("pre-filled:            %d points a graph, filled in %.1f s\n", options.prefillPoints, filled);
        // The unit's clock goes on where the pre-filled samples end.
        const quint32 sessionStart = quint32(options.prefillPoints) + 100;
        QElapsedTimer unitClock;
        unitClock.start();
        const auto unitNow = [&unitClock, sessionStart] { return sessionStart + quint32(unitClock.elapsed()); };
        unit.setClock(unitNow);
        connectUnit(*window, unit);
        printSession("1 ms, view left:", runSession(*window, unit, FastestRefreshMs, options.seconds));
        const double now = unitNow() / 1000.0;
        plotOf(*window)->xAxis->setRange(now - PrefilledViewSeconds + options.seconds, now + options.seconds);
        printSession("1 ms, view on newest:", runSession(*window, unit, FastestRefreshMs, options.seconds));
        unit.setClock({});
        closeWindow(window);
    }

    if (options.minutes > 0) {
        const qint64 before = residentKb();
        window = openWindow(catalog);
        const qint64 samples = qint64(options.minutes * 60 * 1000);
        QElapsedTimer feedTime;
        feedTime.start();
        const double cpuStart = processCpuSeconds();
        feedSamples(*window, 0, samples);
        const double fed = feedTime.elapsed() / 1000.0;
        const double cpu = processCpuSeconds() - cpuStart;
        const qint64 after = residentKb();
        const qint64 kept = plottedPoints(*window);
        std::printf("simulated %.0f min:     %lld samples fed in %.1f s (%.1f us CPU each); resident %.1f MB -> "
                    "%.1f MB\n",
                    options.minutes, samples, fed, cpu / double(samples) * 1e6, before / 1024.0, after / 1024.0);
        std::printf("%-22s %lld of %lld points kept (%.1f bytes each, resident); status: %s\n", "", kept,
                    samples * LoggerChannels::Count, double(after - before) * 1024 / qMax<qint64>(1, kept),
                    qPrintable(lastingStatus(*window)));
        closeWindow(window);
    }
    return 0;
}
