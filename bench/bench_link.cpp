// Receive path of the device link. Prints figures, asserts nothing:
//
//   1. link: realistic logger answers (128 channels) through frame
//      reassembly, parsing and dispatch to a handler, first from memory,
//      then from the simulated unit over a pseudo-terminal;
//   2. reader: the frame reader alone on streams cut into 64-byte pieces (a
//      USB full-speed packet) and into 4 KiB pieces (what a busy thread
//      finds waiting), normal ones and ones no unit sends: cost per MiB
//      beside the normal logger stream in the same pieces, and as a share
//      of a core at the full speed of a USB full-speed link, whole-frame
//      checks per byte, bytes the checks of both kinds read per byte, and
//      the most the heap grew while reading;
//   3. answers: 1,000,000 zero-heavy logger answers, undamaged, in 64-byte
//      pieces and in pieces of 1 to 600 bytes: answers invented, lost and
//      losses told, each of which should be 0;
//   4. recovery: the same answers with one damaged in every 1000, arriving
//      an answer at a time in 64-byte pieces, as a polled unit sends them,
//      and as one unbroken stream of 64-byte pieces: per damage, answers
//      lost (the damaged one included), invented and losses told.
//
//   5. walk: requests sent one after the other through the simulated unit
//      over a pseudo-terminal, each when the answer to the one before is
//      announced, as the map walk sends them: the time from a request to
//      its answer handed on, for an answer that ends a burst (the link
//      holds it until it knows what follows), and the time of a walk of
//      256 such pairs.
//
//   bench_link [link|reader|answers|recovery|walk]...
//
// With no argument every part runs.

#include "answercheck.h"
#include "countedchecks.h"
#include "commandsresponsereceiver.h"
#include "commandssender.h"
#include "comport.h"
#include "framereader.h"
#include "fuzz/piecedevice.h"
#include "irivazirarocommandsresponse.h"
#include "portcatalog.h"
#include "simulatedunit.h"
#include "unitstreams.h"

#include "commands.pb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtEndian>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <vector>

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


// Reads the pieces one by one, as the link does at each notification, ten
// pieces a millisecond (about what USB full speed carries), and hands each
// answer to `taken`; returns the losses told.
qint64 readPieces(FrameReader &reader, const std::vector<QByteArray> &pieces,
                  const std::function<void(const std::string &)> &taken, qint64 &pieceCount)
{
    PieceDevice device;
    qint64 losses = 0;
    for (const QByteArray &piece : pieces) {
        device.arrive(piece);
        const qint64 nowMs = pieceCount++ / 10;
        while (std::optional<std::string> payload = reader.readFrame(device, nowMs)) {
            losses += reader.takeLoss();
            taken(*payload);
        }
        losses += reader.takeLoss();
    }
    return losses;
}

std::vector<QByteArray> cut(const QByteArray &stream, int pieceSize)
{
    std::vector<QByteArray> pieces;
    for (int at = 0; at < stream.size(); at += pieceSize)
        pieces.push_back(stream.mid(at, pieceSize));
    return pieces;
}

// Large blocks are mapped apart from the heap.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// About what a USB full-speed link carries at most, in bytes a second.
constexpr double FullSpeedBytesPerSecond = 1.2e6;

// Cost per MiB in pieces of the given size, against the normal stream's.
double readerCost(const char *name, const QByteArray &stream, int pieceSize, double normalNsPerByte)
{
    const std::vector<QByteArray> pieces = cut(stream, pieceSize);
    qint64 answers = 0;
    CountedChecks::reset();
    QElapsedTimer clock;
    clock.start();
    {
        FrameReader reader(&CountedChecks::accepts, &CountedChecks::acceptsNewer);
        qint64 pieceCount = 0;
        readPieces(reader, pieces, [&answers](const std::string &) { ++answers; }, pieceCount);
    }
    const double nsPerByte = double(clock.nsecsElapsed()) / stream.size();
    const qint64 checked = CountedChecks::strict;
    const qint64 bytesChecked = CountedChecks::bytes;

    // Once more for the memory, looked at every 16 pieces.
    const qint64 before = heapInUse();
    qint64 peak = 0;
    {
        FrameReader reader(&AnswerCheck::accepts);
        qint64 pieceCount = 0;
        for (size_t i = 0; i < pieces.size(); i += 16) {
            const std::vector<QByteArray> some(pieces.begin() + qint64(i),
                                               pieces.begin() + qint64(std::min(i + 16, pieces.size())));
            readPieces(reader, some, [](const std::string &) {}, pieceCount);
            peak = std::max(peak, heapInUse() - before);
        }
    }
    const double ratio = normalNsPerByte > 0 ? nsPerByte / normalNsPerByte : 1;
    std::printf("%-40s %4.1f MiB %7.1f ms/MiB %6.1f x normal %5.1f %% of a core at full speed %5.2f checks/byte "
                "%7.2f checked/byte %6lld answers %6.0f KiB heap\n",
                name, stream.size() / 1048576.0, nsPerByte * 1048576 / 1e6, ratio,
                100 * nsPerByte * FullSpeedBytesPerSecond / 1e9, double(checked) / stream.size(),
                double(bytesChecked) / stream.size(), answers, peak / 1024.0);
    return nsPerByte;
}

QByteArray repeated(const QByteArray &pattern, int size)
{
    QByteArray stream;
    while (stream.size() < size)
        stream += pattern;
    return stream.left(size);
}

void readerCosts(const QByteArray &loggerBatch, int pieceSize)
{
    std::printf("in %d-byte pieces\n", pieceSize);
    constexpr int MiB = 1024 * 1024;
    const double normal = readerCost("logger, 128 values", repeated(loggerBatch, 16 * MiB), pieceSize, 0);

    ZeroHeavyLogger zeroHeavy(1);
    QByteArray zeros;
    while (zeros.size() < 16 * MiB)
        zeros += framed(zeroHeavy.nextPayload());
    readerCost("logger, zero-heavy", zeros, pieceSize, normal);
    QByteArray newer;
    for (quint32 i = 0; newer.size() < 16 * MiB; ++i)
        newer += framed(newerLoggerAnswer(i, 128));
    readerCost("logger, newer unit", newer, pieceSize, normal);

    // A length just under the bound, then a small answer. How the pieces'
    // ends fall against the 10-byte period decides whether whole answers
    // ever end with a piece.
    const QByteArray nearBound = repeated(QByteArray::fromHex("ffff0f00 020000001800"), 2 * MiB);
    readerCost("ff ff 0f 00 02 00 00 00 18 00, repeated", nearBound, pieceSize, normal);
    readerCost("the same after one stray byte", "\x55" + nearBound.left(nearBound.size() - 1), pieceSize, normal);
    readerCost("08 00, repeated", repeated(QByteArray::fromHex("0800"), 2 * MiB), pieceSize, normal);
    readerCost("zero bytes", QByteArray(4 * MiB, '\0'), pieceSize, normal);
    std::mt19937 random(7);
    QByteArray noise(4 * MiB, Qt::Uninitialized);
    std::generate(noise.begin(), noise.end(), [&random] { return char(random()); });
    readerCost("random bytes", noise, pieceSize, normal);
    // Bytes below 0x10, so that most lengths are within the bound.
    std::generate(noise.begin(), noise.end(), [&random] { return char(random() % 16); });
    readerCost("random bytes below 0x10", noise, pieceSize, normal);
    readerCost("text lines",
               repeated("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", 4 * MiB), pieceSize, normal);
    // Each frame would be walked to the end they share before it fails.
    const QByteArray toOneEnd = framesToOneEnd(FrameReader::MaxFrameLength);
    readerCost("frames to one end, twice", toOneEnd + toOneEnd, pieceSize, normal);
    // An answer before each, so that each is met where a frame is trusted.
    const QByteArray afterAnswers = framesToOneEnd(FrameReader::MaxFrameLength, framed(QByteArray::fromHex("0801 2200")));
    readerCost("frames to one end, after answers, twice", afterAnswers + afterAnswers, pieceSize, normal);
    // The most that is ever held at once.
    Response largest;
    // Tag and three-byte length twice.
    largest.mutable_fatalerror()->set_details(std::string(FrameReader::MaxFrameLength - 8, 'Z'));
    readerCost("answers of the largest length", repeated(framed(serialized(largest)), 4 * MiB), pieceSize, normal);
}

// What came back of the answers sent, in order: each handed-over answer
// either is the next one sent, or comes after some were lost, or was never
// sent.
class Tally {
public:
    void sent(const QByteArray &payload) { expected.push_back(payload.toStdString()); }

    void taken(const std::string &payload)
    {
        // Answers lost show within a few of the next one.
        const auto window = expected.begin() + qint64(std::min<size_t>(expected.size(), 64));
        const auto found = std::find(expected.begin(), window, payload);
        if (found == window) {
            ++invented;
            return;
        }
        lost += found - expected.begin();
        expected.erase(expected.begin(), found + 1);
        ++handed;
    }

    // Answers that have not come back by the end are lost.
    void settle()
    {
        while (!expected.empty()) {
            expected.pop_front();
            ++lost;
        }
    }

    std::deque<std::string> expected;
    qint64 handed = 0;
    qint64 invented = 0;
    qint64 lost = 0;
};

void zeroHeavyAnswers(const char *name, const std::function<int()> &pieceSize)
{
    constexpr int Answers = 1000000;
    constexpr int Batch = 10000;
    ZeroHeavyLogger logger(2023);
    FrameReader reader(&AnswerCheck::accepts);
    Tally tally;
    qint64 losses = 0;
    qint64 pieceCount = 0;
    QByteArray rest;
    for (int sent = 0; sent < Answers; sent += Batch) {
        QByteArray stream = rest;
        for (int i = 0; i < Batch; ++i) {
            const QByteArray payload = logger.nextPayload();
            tally.sent(payload);
            stream += framed(payload);
        }
        std::vector<QByteArray> pieces;
        int at = 0;
        for (int size = pieceSize(); at + size <= stream.size(); size = pieceSize()) {
            pieces.push_back(stream.mid(at, size));
            at += size;
        }
        rest = stream.mid(at);
        losses += readPieces(reader, pieces, [&tally](const std::string &payload) { tally.taken(payload); }, pieceCount);
    }
    losses += readPieces(reader, {rest}, [&tally](const std::string &payload) { tally.taken(payload); }, pieceCount);
    tally.settle();
    std::printf("%-40s %8d sent %8lld handed %6lld invented %6lld lost %6lld losses told\n", name, Answers,
                tally.handed, tally.invented, tally.lost, losses);
}

void answersKept()
{
    zeroHeavyAnswers("zero-heavy, 64-byte pieces", [] { return 64; });
    std::mt19937 random(600);
    zeroHeavyAnswers("zero-heavy, pieces of 1 to 600 bytes", [&random] { return 1 + int(random() % 600); });
}

using Damage = std::function<QByteArray(const QByteArray &frame)>;

void recovery(const char *name, const Damage &damage, bool answerByAnswer)
{
    constexpr int Answers = 100000;
    constexpr int Every = 1000;
    ZeroHeavyLogger logger(99);
    FrameReader reader(&AnswerCheck::accepts);
    Tally tally;
    qint64 losses = 0;
    qint64 pieceCount = 0;
    QByteArray stream;
    std::vector<QByteArray> pieces;
    const auto take = [&tally](const std::string &payload) { tally.taken(payload); };
    for (int i = 1; i <= Answers; ++i) {
        const QByteArray payload = logger.nextPayload();
        tally.sent(payload);
        const QByteArray frame = framed(payload);
        const QByteArray sent = i % Every == 0 ? damage(frame) : frame;
        if (answerByAnswer) {
            const std::vector<QByteArray> answerPieces = cut(sent, 64);
            pieces.insert(pieces.end(), answerPieces.begin(), answerPieces.end());
        } else {
            stream += sent;
        }
        if (i % Every == Every / 2) {
            if (!answerByAnswer) {
                const int whole = stream.size() / 64 * 64;
                pieces = cut(stream.left(whole), 64);
                stream.remove(0, whole);
            }
            losses += readPieces(reader, pieces, take, pieceCount);
            pieces.clear();
        }
    }
    if (!answerByAnswer)
        pieces = cut(stream, 64);
    losses += readPieces(reader, pieces, take, pieceCount);
    tally.settle();
    const double damages = Answers / Every;
    std::printf("%-40s %-14s per damage: %5.2f lost %5.2f invented %5.2f losses told\n", name,
                answerByAnswer ? "answer by answer" : "unbroken", tally.lost / damages, tally.invented / damages,
                losses / damages);
}

void recoveries()
{
    const std::vector<std::pair<const char *, Damage>> damages = {
        {"first byte lost", [](const QByteArray &frame) { return frame.mid(1); }},
        {"seven stray bytes before it", [](const QByteArray &frame) { return QByteArray::fromHex("07000000999999") + frame; }},
        {"length reads 900,000", [](QByteArray frame) {
             qToLittleEndian<quint32>(900000, frame.data());
             return frame;
         }},
        {"a byte in the middle changed", [](QByteArray frame) {
             frame[frame.size() / 2] = char(frame[frame.size() / 2] ^ 0x5a);
             return frame;
         }},
        {"cut in half", [](const QByteArray &frame) { return frame.left(frame.size() / 2); }},
    };
    for (bool answerByAnswer : {true, false}) {
        for (const auto &[name, damage] : damages)
            recovery(name, damage, answerByAnswer);
    }
}

// Map details asked for one map after the other, the next when the answer
// to the one before is announced.
void walk(int round)
{
    constexpr int Maps = 256;
    PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    SimulatedUnit unit;
    unit.plugInto(catalog);
    ComPort comPort(catalog);
    CommandsSender sender(comPort);
    if (!comPort.open(unit.portEntry()))
        qFatal("cannot open the simulated unit's port: %s", comPort.error().c_str());
    while (!unit.hostAttached())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    std::vector<qint64> roundTrips;
    QElapsedTimer sent;
    QObject::connect(&comPort, &ComPort::commandRead, [&](const std::string &) {
        roundTrips.push_back(sent.nsecsElapsed());
        if (roundTrips.size() < Maps) {
            sent.start();
            sender.sendMapTunerGetMapDetails(unsigned(roundTrips.size()));
        }
    });
    QElapsedTimer whole;
    whole.start();
    sent.start();
    sender.sendMapTunerGetMapDetails(0);
    while (roundTrips.size() < Maps) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (whole.hasExpired(60000))
            qFatal("walk: stalled at %zu answers", roundTrips.size());
    }
    const qint64 walkNs = whole.nsecsElapsed();
    std::sort(roundTrips.begin(), roundTrips.end());
    const auto ms = [&roundTrips](double share) { return roundTrips[size_t(share * (roundTrips.size() - 1))] / 1e6; };
    std::printf("walk %d: request to answer handed on: median %6.2f ms  90th %6.2f ms  max %6.2f ms; "
                "%d maps %6.3f s\n",
                round, ms(0.5), ms(0.9), ms(1), Maps, walkNs / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    const auto runs = [&parts](const char *part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };

    // Under the simulated unit's limit of pending output, so one batch is one write.
    constexpr int FramesPerBatch = 2000;
    QByteArray stream;
    for (int i = 0; i < FramesPerBatch; ++i)
        stream += loggerFrame(unsigned(i));
    if (runs("link")) {
        std::printf("logger answer: %d channels, %.1f bytes per frame on average, length included\n",
                    Channels, double(stream.size()) / FramesPerBatch);
        inMemory(stream, FramesPerBatch, 100);
        overPseudoTerminal(stream, FramesPerBatch, 20);
    }
    if (runs("reader")) {
        readerCosts(stream, 64);
        readerCosts(stream, 4096);
    }
    if (runs("answers"))
        answersKept();
    if (runs("recovery"))
        recoveries();
    if (runs("walk")) {
        for (int round = 1; round <= 3; ++round)
            walk(round);
    }
    return 0;
}
