// Receive path of the device link with realistic logger answers (128
// channels): frame reassembly, parsing and dispatch to a handler, first from
// memory, then from the simulated unit over a pseudo-terminal.

#include "answercheck.h"
#include "commandsresponsereceiver.h"
#include "comport.h"
#include "framereader.h"
#include "irivazirarocommandsresponse.h"
#include "portcatalog.h"
#include "simulatedunit.h"

#include "commands.pb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>

#include <cmath>
#include <cstdio>

namespace {

constexpr int Channels = 128;

class CountingHandler : public IRivaZiraroCommandsResponse {
public:
    qint64 frames = 0;
    qint64 checksum = 0;

    void loggerStarted() override {}
    void loggerStopped() override {}
    void loggerDataReceived(unsigned int, unsigned int, std::vector<int> &&data) override
    {
        ++frames;
        checksum += data.empty() ? 0 : data.back();
    }
};

// Sensor-like samples: slow waves of different sizes, some negative, a
// little noise, so the varints have their usual mix of lengths.
QByteArray loggerFrame(unsigned int seqNo)
{
    Response response;
    response.set_version(1);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->set_seqno(seqNo);
    data->set_timestamp(seqNo * 10);
    for (int channel = 0; channel < Channels; ++channel) {
        const double amplitude = channel % 4 == 0 ? 30000 : channel % 4 == 1 ? 2000 : channel % 4 == 2 ? 100 : 4;
        const double wave = std::sin(seqNo * 0.01 * (1 + channel % 7) + channel);
        data->add_data(int(amplitude * wave) + int((seqNo * 7919 + channel * 104729) % 17) - 8);
    }
    const std::string payload = response.SerializeAsString();
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + QByteArray::fromStdString(payload);
}

CommandsResponseReceiver receiverFor(CountingHandler &handler)
{
    return CommandsResponseReceiver(nullptr, &handler, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
}

void report(const char *road, qint64 frames, qint64 bytes, qint64 nanoseconds)
{
    const double seconds = nanoseconds / 1e9;
    std::printf("%-18s %8lld frames  %7.1f MB  %6.3f s  %10.0f frames/s  %8.1f MB/s\n", road,
                frames, bytes / 1e6, seconds, frames / seconds, bytes / 1e6 / seconds);
}

void inMemory(const QByteArray &stream, int framesInStream, int rounds)
{
    CountingHandler handler;
    CommandsResponseReceiver receiver = receiverFor(handler);
    FrameReader reader(&AnswerCheck::accepts);
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        QBuffer device;
        device.setData(stream);
        device.open(QIODevice::ReadOnly);
        // Whole frames only: no silence to measure.
        while (std::optional<std::string> payload = reader.readFrame(device, 0))
            receiver.decodeResponse(*payload);
    }
    const qint64 elapsed = clock.nsecsElapsed();
    if (handler.frames != qint64(framesInStream) * rounds)
        qFatal("in memory: %lld frames dispatched", handler.frames);
    report("in memory", handler.frames, qint64(stream.size()) * rounds, elapsed);
}

void overPseudoTerminal(const QByteArray &stream, int framesInStream, int rounds)
{
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    unit.setSilent(true);
    ComPort comPort(catalog);
    CountingHandler handler;
    CommandsResponseReceiver receiver = receiverFor(handler);
    QObject::connect(&comPort, &ComPort::commandRead,
                     [&receiver](std::string data) { receiver.decodeResponse(data); });
    if (!comPort.open(unit.portEntry()))
        qFatal("cannot open the simulated unit's port: %s", comPort.error().c_str());

    QElapsedTimer clock;
    clock.start();
    for (int round = 1; round <= rounds; ++round) {
        unit.writeRaw(stream);
        QElapsedTimer stall;
        stall.start();
        while (handler.frames < qint64(framesInStream) * round) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (stall.hasExpired(10000))
                qFatal("over the pseudo-terminal: stalled at %lld frames", handler.frames);
        }
    }
    report("pseudo-terminal", handler.frames, qint64(stream.size()) * rounds, clock.nsecsElapsed());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // Under the simulated unit's limit of pending output, so one batch is one write.
    constexpr int FramesPerBatch = 2000;
    QByteArray stream;
    for (int i = 0; i < FramesPerBatch; ++i)
        stream += loggerFrame(unsigned(i));
    std::printf("logger answer: %d channels, %.1f bytes per frame on average, length included\n",
                Channels, double(stream.size()) / FramesPerBatch);

    inMemory(stream, FramesPerBatch, 100);
    overPseudoTerminal(stream, FramesPerBatch, 20);
    return 0;
}
