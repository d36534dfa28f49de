// Opening recordings through the window's import path: a generated candump
// file of 1,000,000 lines and a text log of 100,000 samples of 128
// channels. Prints the time, the throughput and the peak memory of each
// import beside what the kept frames or plotted points need, and the time
// and peak memory of can-utils' log2asc on the same candump file. Prints
// figures, asserts nothing.
//
//   bench_import [CANDUMP_LINES [LOG_SAMPLES]]
//
// Each import runs in a process of its own (this program, started again
// with --import FILE), so that each peak is its own.

#include "candumpline.h"
#include "canframes.h"
#include "dataloggerapp.h"
#include "privatehome.h"
#include "textlogformat.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int DefaultCandumpLines = 1000000;
constexpr int DefaultLogSamples = 100000;
constexpr int Channels = 128;

// From /proc/self/status, in kB: VmRSS now, or VmHWM, the peak so far.
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Frames as a bus carries them: a few dozen ids at their own rates, 0 to
// 8 bytes, one line every 100 us.
void writeCandump(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 random(1);
    QByteArray block;
    for (int i = 0; i < lines; ++i) {
        const quint32 id = 0x100 + random() % 48;
        std::string data(id % 9, '\0');
        for (char &byte : data)
            byte = char(random());
        block += CandumpLine::line(quint32(i / 10), int(id % 2), id, false, data);
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

// Slow waves and noisy values, as a logger session gives them.
void writeTextLog(const QString &path, int samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 random(2);
    file.write(TextLogFormat::headerLine(QVector<QString>(Channels, QStringLiteral("x"))).toUtf8());
    std::vector<int> values(Channels);
    QByteArray block;
    for (int n = 0; n < samples; ++n) {
        for (int c = 0; c < Channels; ++c)
            values[size_t(c)] = c % 2 ? int(512 + 500 * std::sin(n / (50.0 + c))) : int(random() % 4096) - 2048;
        block += TextLogFormat::dataLine(quint32(n), quint32(100000 + n), values).toUtf8();
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 peakKb = 0; // of the whole process
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Runs a program to its end; its peak resident memory comes from the kernel.
Run runProgram(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed", argv[0]);
    return run;
}

// In the child: the window, then the import alone timed; prints seconds,
// resident memory before, peak after and the bytes the result needs.
int importOnce(int argc, char **argv, const QString &path)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateHome(home);
    QDir::setCurrent(home.path()); // where a black-box export would go
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RivaZiraroApp window;
    window.setRecordingChooser([path](QWidget *) { return path; });
    auto *open = window.findChild<QAction *>(QStringLiteral("actionOpen_with_Timestamp"));
    const qint64 beforeKb = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processCpuSeconds();
    open->trigger();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    const qint64 peakKb = statusKb("VmHWM:");

    qint64 points = 0;
    QCustomPlot *plot = window.findChild<QCustomPlot *>();
    for (int i = 0; i < plot->graphCount(); ++i)
        points += plot->graph(i)->dataCount();
    std::printf("%.6f %.6f %lld %lld %lld\n", seconds, cpuSeconds, beforeKb, peakKb, points);
    std::fprintf(stderr, "%s\n", qPrintable(window.statusBar()->currentMessage()));
    return 0;
}

struct Import {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 beforeKb = 0;
    qint64 peakKb = 0;
    qint64 points = 0;
};

Import importInChild(const char *self, const QString &path)
{
    const QString out = path + QStringLiteral(".figures");
    const std::string command = std::string(self) + " --import '" + path.toStdString() + "' > '" + out.toStdString() + "'";
    runProgram({"/bin/sh", "-c", command});
    QFile figures(out);
    figures.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = figures.readAll().simplified().split(' ');
    if (fields.size() != 5)
        qFatal("no figures from the import of %s", qPrintable(path));
    return {fields[0].toDouble(), fields[1].toDouble(), fields[2].toLongLong(), fields[3].toLongLong(),
            fields[4].toLongLong()};
}

void printImport(const char *what, const QString &path, const Import &run, qint64 neededBytes)
{
    const double megabytes = QFileInfo(path).size() / 1e6;
    std::printf("%-22s %7.3f s (CPU %6.3f s) %6.1f MB/s  peak %6.1f MB above the window's %5.1f MB; "
                "frames or points need %6.1f MB\n",
                what, run.seconds, run.cpuSeconds, megabytes / run.seconds, (run.peakKb - run.beforeKb) / 1024.0,
                run.beforeKb / 1024.0, neededBytes / 1048576.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--import") == 0)
        return importOnce(argc, argv, QString::fromLocal8Bit(argv[2]));
    const int candumpLines = argc > 1 ? std::atoi(argv[1]) : DefaultCandumpLines;
    const int logSamples = argc > 2 ? std::atoi(argv[2]) : DefaultLogSamples;
    if (candumpLines < 1 || logSamples < 1) {
        std::fprintf(stderr, "usage: %s [CANDUMP_LINES [LOG_SAMPLES]]\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString candump = folder.filePath(QStringLiteral("bench.candump"));
    const QString log = folder.filePath(QStringLiteral("bench.log"));
    writeCandump(candump, candumpLines);
    writeTextLog(log, logSamples);
    std::printf("candump file: %d lines, %.1f MB; text log: %d samples of %d channels, %.1f MB\n", candumpLines,
                QFileInfo(candump).size() / 1e6, logSamples, Channels, QFileInfo(log).size() / 1e6);

    const Run log2asc = runProgram(
        {"log2asc", "-I", candump.toStdString(), "-O", folder.filePath(QStringLiteral("bench.asc")).toStdString(), "can0", "can1"});
    std::printf("%-22s %7.3f s (CPU %6.3f s) %6.1f MB/s  peak %6.1f MB (whole process)\n", "log2asc, candump file",
                log2asc.seconds, log2asc.cpuSeconds, QFileInfo(candump).size() / 1e6 / log2asc.seconds,
                log2asc.peakKb / 1024.0);

    const Import candumpImport = importInChild(argv[0], candump);
    printImport("import, candump file", candump, candumpImport, qint64(candumpLines) * qint64(sizeof(CanFrames)));
    const Import logImport = importInChild(argv[0], log);
    printImport("import, text log", log, logImport, logImport.points * qint64(sizeof(QCPGraphData)));
    std::printf("candump import / log2asc: %.2f of the time, %.2f of the CPU time\n",
                candumpImport.seconds / log2asc.seconds, candumpImport.cpuSeconds / log2asc.cpuSeconds);
    std::printf("text log / candump import: %.2f of the throughput\n",
                (QFileInfo(log).size() / logImport.seconds) / (QFileInfo(candump).size() / candumpImport.seconds));
    return 0;
}
