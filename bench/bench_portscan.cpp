// Cost of one scan of the serial ports, as the window repeats it ten times a
// second: Qt's enumeration of every serial port (what the scan used before),
// the USB serial ports read from this machine's sysfs, and from a sysfs tree
// in a temporary folder with units plugged in. Prints figures, checks nothing.
//
//     bench_portscan [SECONDS PER ROW]     (default 2)

#include "fakesysfs.h"
#include "portcatalog.h"
#include "usbserialports.h"

#include <QCoreApplication>
#include <QSerialPortInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int ScansPerSecond = 10;
constexpr int Batches = 5;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Median over batches of the CPU and wall time per scan; the machine is
// shared, so the median keeps a batch that was descheduled out.
void row(const char *name, double seconds, const std::function<int()> &scan)
{
    std::vector<double> cpu;
    std::vector<double> wall;
    int ports = 0;
    for (int batch = 0; batch < Batches; ++batch) {
        const double cpuStart = threadCpuSeconds();
        const double wallStart = wallSeconds();
        int scans = 0;
        do {
            ports = scan();
            ++scans;
        } while (wallSeconds() - wallStart < seconds / Batches);
        cpu.push_back((threadCpuSeconds() - cpuStart) / scans);
        wall.push_back((wallSeconds() - wallStart) / scans);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    const double cpuPerScan = cpu[Batches / 2];
    std::printf("%-58s %4d ports  %9.1f us CPU  %9.1f us wall  %6.2f %% of a core at %d scans/s\n", name, ports,
                cpuPerScan * 1e6, wall[Batches / 2] * 1e6, cpuPerScan * ScansPerSecond * 100, ScansPerSecond);
}

int ttyCount()
{
    return QDir(QStringLiteral("/sys/class/tty")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 2.0;

    std::printf("this machine: %d entries in /sys/class/tty\n", ttyCount());
    row("QSerialPortInfo::availablePorts (every serial port)", seconds,
        [] { return int(QSerialPortInfo::availablePorts().size()); });
    const UsbSerialPorts machine;
    row("UsbSerialPorts::scan, this machine", seconds, [&] { return int(machine.scan().size()); });
    row("PortCatalog::system().availablePorts", seconds,
        [] { return int(PortCatalog::system().availablePorts().size()); });

    // A desktop's usual ttys beside four units and an adapter, in a
    // temporary folder: an ordinary file system, whose calls cost otherwise
    // than sysfs's, so this row shows the share of the listed ports rather
    // than what a machine with units plugged in pays.
    FakeSysfs sys;
    for (int i = 0; i < 64; ++i)
        sys.addVirtual(QStringLiteral("tty%1").arg(i));
    for (int i = 0; i < 32; ++i)
        sys.addPlatform(QStringLiteral("ttyS%1").arg(i));
    for (int i = 0; i < 4; ++i)
        sys.addAcm(QStringLiteral("ttyACM%1").arg(i), QStringLiteral("1-%1").arg(i + 1),
                   FakeSysfs::unit(QByteArray("UNIT") + QByteArray::number(i)));
    sys.addUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-9"),
                     {{"idVendor", "0403\n"}, {"idProduct", "6001\n"}, {"serial", "A10K5ABC\n"}});
    const UsbSerialPorts tree(sys.root(), sys.devRoot());
    row("UsbSerialPorts::scan, 96 other ttys and 5 USB serial ports", seconds, [&] { return int(tree.scan().size()); });
    return 0;
}
