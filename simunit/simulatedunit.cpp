/*
 * Simulates a serial device on a pseudo-terminal: it reads length-prefixed protobuf commands from
 * the host, records them and writes back framed answers made by the responder. Where it can, the
 * unit runs on its own thread with its own event loop; handOver and takeCalls carry queued calls
 * to that thread through an eventfd, and public methods wrap their work in onUnitThread. Host
 * bytes pass through the optional USB scheduler, the codec and an optional service-time queue to
 * handlePayload; answers go through writeRaw into an output buffer that is drained as the host
 * makes room. Hooks delay, drop, damage, prefix or enlarge answers, and a hang-up probe tracks
 * whether a host has the port open.
 */
#include "simulatedunit.h"

#include "schedulerhint.h"
#include "simusbscheduler.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <system_error>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

// While no host is attached, the master is polled this often, in milliseconds, for the end of its
// hang-up.
constexpr int HostProbeIntervalMs = 10;
// Bytes taken per read(); readFromHost keeps reading until the read would block.
constexpr int ReadBlock = 4096;
// An oversize answer of 200000 bytes goes out as zero blocks of 65536, 65536, 65536 and 3392.
constexpr int ZeroFillBlock = 64 * 1024;

} // namespace

SimulatedUnit::SimulatedUnit(const QString &serialNumber)
    : serial(serialNumber), responder(serialNumber, uptimeClock())
{
    // commandReceived carries a Command across threads, and a queued connection needs the type
    // registered.
    qRegisterMetaType<Command>();
    uptime.start();
    // A zero-interval single shot lets drainOutput go on at the next loop turn between chunks when
    // a chunk size is set.
    drainTimer.setSingleShot(true);
    drainTimer.setInterval(0);
    connect(&drainTimer, &QTimer::timeout, this, &SimulatedUnit::drainOutput);
    hostProbe.setInterval(HostProbeIntervalMs);
    connect(&hostProbe, &QTimer::timeout, this, &SimulatedUnit::probeHost);
    canTimer.setInterval(CanFrameIntervalMs);
    connect(&canTimer, &QTimer::timeout, this, &SimulatedUnit::sendCanFrame);
    serviceTimer.setSingleShot(true);
    // Precise timers keep service delays and stalls close to the milliseconds asked for.
    serviceTimer.setTimerType(Qt::PreciseTimer);
    connect(&serviceTimer, &QTimer::timeout, this, &SimulatedUnit::serveNext);
    stallTimer.setSingleShot(true);
    stallTimer.setTimerType(Qt::PreciseTimer);
    connect(&stallTimer, &QTimer::timeout, this, &SimulatedUnit::endStall);
    // The timers are set up before the unit may move to its own thread.
    startThread();
}

// The unit comes back to the thread that ends it, so that its timers and
// notifiers die where they live, then its loop ends.
SimulatedUnit::~SimulatedUnit()
{
    // Without a thread the unit already lives here, so it unplugs directly.
    if (!unitThread.joinable()) {
        unplug();
        return;
    }
    QThread *const ending = QThread::currentThread();
    // This last call runs on the unit's thread: it tears down there, moves the object back to the
    // ending thread and quits that loop, so runThread returns and join completes.
    onUnitThread([this, ending] {
        unplug();
        usb.reset();
        moveToThread(ending);
        QThread::currentThread()->quit();
    });
    unitThread.join();
    ::close(wakeFd);
}

// Where the system gives no thread, or no descriptor to wake it, the unit
// stays on this thread.
void SimulatedUnit::startThread()
{
    // An eventfd adds up its writes and one read clears the count, so many handOver calls may be
    // served by a single wake-up.
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return;
    // The promise hands the new thread back, so the unit can move to it before the constructor
    // returns.
    std::promise<QThread *> started;
    try {
        unitThread = std::thread(&SimulatedUnit::runThread, this, std::ref(started));
    } catch (const std::system_error &) {
        ::close(wakeFd);
        wakeFd = -1;
        return;
    }
    // Blocks until runThread has built its loop and notifier.
    moveToThread(started.get_future().get());
}

// A real unit takes each request as it arrives; short slices keep the
// thread from taking two at once on a busy machine.
void SimulatedUnit::runThread(std::promise<QThread *> &started)
{
    SchedulerHint::preferShortSlices();
    QEventLoop loop;
    // The notifier is created on the new thread, so it fires in that thread's loop.
    QSocketNotifier wake(wakeFd, QSocketNotifier::Read);
    connect(&wake, &QSocketNotifier::activated, &wake, [this] {
        quint64 count;
        // A failed read, such as EAGAIN once another wake-up has already cleared the count, skips
        // takeCalls.
        if (::read(wakeFd, &count, sizeof count) == sizeof count)
            takeCalls();
    });
    // Unblocks startThread; loop.exec() then runs until a handed-over call quits the thread.
    started.set_value(QThread::currentThread());
    loop.exec();
}

void SimulatedUnit::handOver(std::function<void()> call) const
{
    {
        const std::lock_guard<std::mutex> lock(callsLock);
        // The lock covers only the queue; the wake-up write happens outside it.
        calls.push_back(std::move(call));
    }
    const quint64 one = 1;
    // Retries only on EINTR.
    while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SimulatedUnit::takeCalls()
{
    // Takes one call at a time and runs it without the lock, so a call can hand over further calls
    // without deadlock.
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> lock(callsLock);
            if (calls.empty())
                return;
            call = std::move(calls.front());
            calls.pop_front();
        }
        call();
    }
}

SimulatedUnit::Clock SimulatedUnit::uptimeClock()
{
    // Milliseconds since construction, cut to 32 bits, so the value wraps after about 49.7 days.
    return [this] { return quint32(uptime.elapsed()); };
}

void SimulatedUnit::setClock(Clock clock)
{
    // An empty clock falls back to the uptime clock.
    onUnitThread([this, &clock] { responder.setClock(clock ? std::move(clock) : uptimeClock()); });
}

bool SimulatedUnit::start()
{
    return onUnitThread([this] { return openPort(); });
}

bool SimulatedUnit::isStarted() const
{
    return onUnitThread([this] { return masterFd >= 0; });
}

QString SimulatedUnit::portPath() const
{
    return onUnitThread([this] { return slavePath; });
}

bool SimulatedUnit::hostAttached() const
{
    return onUnitThread([this] { return attached; });
}

// Copies that share nothing with the unit's own lists, which it goes on
// changing on its thread while the caller reads.
QList<Command> SimulatedUnit::receivedCommands() const
{
    return onUnitThread([this] { return QList<Command>(received.cbegin(), received.cend()); });
}

QList<CandumpResp> SimulatedUnit::sentCanFrames() const
{
    return onUnitThread([this] { return QList<CandumpResp>(canFramesSent.cbegin(), canFramesSent.cend()); });
}

void SimulatedUnit::clearReceived()
{
    onUnitThread([this] { received.clear(); });
}

qint64 SimulatedUnit::bytesReceived() const
{
    return onUnitThread([this] { return receivedBytes; });
}

int SimulatedUnit::rejectedFrames() const
{
    // Frames refused for an oversize length plus payloads that did not parse as a Command.
    return onUnitThread([this] { return codec.oversizeCount() + undecodable; });
}

void SimulatedUnit::setOversizeConfigAnswer(quint32 length)
{
    onUnitThread([this, length] { oversizeConfigAnswer = length; });
}

void SimulatedUnit::sendBeforeNextAnswer(const QByteArray &junk)
{
    onUnitThread([this, &junk] { junkBeforeNextAnswer = junk; });
}

void SimulatedUnit::setAnnounceMapsOnAttach(bool announce)
{
    onUnitThread([this, announce] { announceMapsOnAttach = announce; });
}

std::vector<SimMap> SimulatedUnit::maps() const
{
    return onUnitThread([this] { return responder.tunableMaps(); });
}

void SimulatedUnit::setChunkSize(int bytes)
{
    // Negative sizes become zero, which drainOutput treats as no chunking.
    onUnitThread([this, bytes] { chunkSize = qMax(0, bytes); });
}

void SimulatedUnit::setSilent(bool silent)
{
    onUnitThread([this, silent] { this->silent = silent; });
}

void SimulatedUnit::setServiceTime(int ms)
{
    // Zero makes takeRequest answer at once, bypassing the service queue.
    onUnitThread([this, ms] { serviceMs = qMax(0, ms); });
}

void SimulatedUnit::setUsbTiming(bool on)
{
    onUnitThread([this, on] {
        if (on && !usb) {
            usb = std::make_unique<SimUsbScheduler>();
        } else if (!on && usb) {
            usb->flush();
            usb.reset();
        }
    });
}

void SimulatedUnit::stall(int ms)
{
    onUnitThread([this, ms] {
        // Reading stops; whatever the host writes meanwhile waits in the pseudo-terminal.
        stallTimer.start(qMax(0, ms));
        if (readNotifier)
            readNotifier->setEnabled(false);
    });
}

// What the host wrote meanwhile is waiting.
void SimulatedUnit::endStall()
{
    // With no host attached, probeHost turns reading back on when one attaches.
    if (attached)
        readNotifier->setEnabled(true);
}

bool SimulatedUnit::openPort()
{
    // A second start or plugInto reuses the master that is already open.
    if (masterFd >= 0)
        return true;
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char name[128];
    termios mode;
    // Termios set on the master apply to the pair: raw, so nothing the host
    // writes is echoed or translated.
    const bool ready = ::grantpt(fd) == 0 && ::unlockpt(fd) == 0
        && ::ptsname_r(fd, name, sizeof name) == 0
        && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0
        && ::tcgetattr(fd, &mode) == 0;
    // cfmakeraw changes only the local copy; tcsetattr applies it.
    if (ready)
        ::cfmakeraw(&mode);
    if (!ready || ::tcsetattr(fd, TCSANOW, &mode) != 0) {
        ::close(fd);
        return false;
    }

    masterFd = fd;
    slavePath = QString::fromLocal8Bit(name);
    // Both notifiers are children of the unit, so they move with it to its thread.
    readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &SimulatedUnit::readFromHost);
    writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(writeNotifier, &QSocketNotifier::activated, this, &SimulatedUnit::drainOutput);
    // A slave that was never opened shows no hang-up; opening and closing it
    // once makes "no host yet" look like "host gone".
    detachHost();
    return true;
}

SerialPortEntry SimulatedUnit::portEntry() const
{
    const QString path = portPath();
    SerialPortEntry entry;
    // Before start() there is no path, and an empty entry is returned.
    if (path.isEmpty())
        return entry;
    // The name the system catalog gives a port: its location without "/dev/".
    entry.portName = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    entry.systemLocation = path;
    entry.description = QStringLiteral("Gearbox control unit (simulated)");
    entry.manufacturer = QStringLiteral("Vekworks");
    entry.serialNumber = serial;
    entry.vendorIdentifier = VendorId;
    entry.productIdentifier = ProductId;
    return entry;
}

void SimulatedUnit::plugInto(PortCatalog &target)
{
    onUnitThread([this, &target] {
        if (!openPort())
            return;
        // The port leaves any previous catalog first, so it is never listed twice.
        if (catalog)
            catalog->removePort(slavePath);
        catalog = &target;
        catalog->addPort(portEntry());
    });
}

void SimulatedUnit::unplug()
{
    onUnitThread([this] {
        if (catalog)
            catalog->removePort(slavePath);
        catalog = nullptr;
        // The port leaves the catalog before the responder powers off and the master closes.
        responder.powerOff();
        closePort();
    });
}

void SimulatedUnit::closePort()
{
    canTimer.stop();
    drainTimer.stop();
    hostProbe.stop();
    forgetOutput();
    codec.reset();
    // The notifiers may be the very senders being served right now.
    for (QSocketNotifier *notifier : {readNotifier, writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    if (usb)
        usb->forget();
    if (masterFd >= 0)
        ::close(masterFd);
    masterFd = -1;
    slavePath.clear();
    attached = false;
}

void SimulatedUnit::readFromHost()
{
    char block[ReadBlock];
    // Reads until the pseudo-terminal would block; every byte counts in receivedBytes before
    // framing.
    while (masterFd >= 0) {
        const ssize_t count = ::read(masterFd, block, sizeof block);
        if (count > 0) {
            receivedBytes += count;
            const QByteArray bytes(block, int(count));
            // With USB timing, the bytes reach the codec later through the scheduler; the lambda
            // keeps its own copy of the block.
            if (usb)
                usb->toUnit([this, bytes] { takeBytes(bytes); });
            else
                takeBytes(bytes);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // EIO (or end of file): the last program that had the slave open closed it.
        detachHost();
        return;
    }
}

void SimulatedUnit::takeBytes(const QByteArray &bytes)
{
    // One block may complete several frames or none; complete payloads are taken in order.
    for (const QByteArray &payload : codec.feed(bytes))
        takeRequest(payload);
}

void SimulatedUnit::takeRequest(const QByteArray &payload)
{
    if (serviceMs == 0) {
        handlePayload(payload);
        return;
    }
    // Requests are served in arrival order, one per serviceMs: three arriving together with 20 ms
    // are answered at about 20, 40 and 60 ms.
    waitingRequests.push_back(payload);
    if (!serviceTimer.isActive())
        serviceTimer.start(serviceMs);
}

// The request first in line is answered once its time is up.
void SimulatedUnit::serveNext()
{
    if (waitingRequests.empty())
        return;
    const QByteArray payload = waitingRequests.front();
    waitingRequests.pop_front();
    handlePayload(payload);
    if (!waitingRequests.empty())
        serviceTimer.start(serviceMs);
}

void SimulatedUnit::handlePayload(const QByteArray &payload)
{
    Command command;
    // A payload that fails to parse is not recorded; unless the unit is silent, it gets a
    // decode-error answer.
    if (!command.ParseFromArray(payload.constData(), payload.size())) {
        ++undecodable;
        if (!silent) {
            Response response;
            response.set_version(1);
            response.set_result(commandDecodeError);
            sendResponse(response);
        }
        return;
    }
    // At most MaxRecordedCommands are kept, and the oldest goes first.
    if (received.size() >= MaxRecordedCommands)
        received.removeFirst();
    received.append(command);
    // Emitted even when silent or closed, so observers see every parsed request.
    emit commandReceived(command);
    if (silent || masterFd < 0)
        return;
    // A pending oversize length replaces the real answer of the next configuration read once, then
    // goes back to zero.
    if (command.req_case() == Command::kReadConfiguration && oversizeConfigAnswer > 0)
        sendOversizeAnswer(std::exchange(oversizeConfigAnswer, 0u));
    else
        sendResponse(responder.answer(command));
    // After each answer the CAN timer follows the responder's candump state.
    if (responder.candumpRunning() != canTimer.isActive()) {
        if (responder.candumpRunning())
            canTimer.start();
        else
            canTimer.stop();
    }
}

// What the host wrote before it went still reaches the unit; the answers
// go nowhere.
void SimulatedUnit::detachHost()
{
    if (usb)
        usb->flush();
    attached = false;
    readNotifier->setEnabled(false);
    writeNotifier->setEnabled(false);
    drainTimer.stop();
    serviceTimer.stop();
    // Queued requests, partial frames and unsent output are all dropped, so the next host starts
    // clean.
    waitingRequests.clear();
    forgetOutput();
    codec.reset();
    discardUnreadOutput();
    // Polling continues until a program opens the slave again.
    hostProbe.start();
}

// What the unit wrote and the host did not read stays in the slave's input
// queue across a close; a new opening must not find the old session's tail.
void SimulatedUnit::discardUnreadOutput()
{
    // This open and close is also what gives a never-opened slave its hang-up on the master.
    const int fd = ::open(slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    ::tcflush(fd, TCIFLUSH);
    ::close(fd);
}

// A closed slave shows as a hang-up on the master; it ends when a program opens the slave again.
void SimulatedUnit::probeHost()
{
    // A zero timeout polls without blocking; an error or a hang-up leaves the probe running.
    pollfd master{masterFd, POLLIN, 0};
    if (masterFd < 0 || ::poll(&master, 1, 0) < 0 || (master.revents & POLLHUP))
        return;
    hostProbe.stop();
    attached = true;
    // Reading stays off while a stall runs; endStall turns it on.
    readNotifier->setEnabled(!stallTimer.isActive());
    if (announceMapsOnAttach)
        announceMaps();
}

void SimulatedUnit::writeRaw(const QByteArray &bytes)
{
    onUnitThread([this, &bytes] {
        // The host may have opened the port since the last probe.
        if (!attached)
            probeHost();
        // Nothing is written while no host is attached, so answers are dropped rather than kept
        // for a later host.
        if (!attached || bytes.isEmpty())
            return;
        if (usb)
            usb->toHost([this, bytes] { queueOutput(bytes); });
        else
            queueOutput(bytes);
    });
}

void SimulatedUnit::queueOutput(const QByteArray &bytes)
{
    // While zeros are pending, new bytes go to afterFill, so they follow the zeros rather than mix
    // with them.
    QByteArray &queue = zeroFill > 0 ? afterFill : pendingOutput;
    // Bytes that would push the queue past MaxPendingOutput are dropped whole, not cut short.
    if (!attached || queue.size() + bytes.size() > MaxPendingOutput)
        return;
    queue += bytes;
    startDraining();
}

void SimulatedUnit::startDraining()
{
    // Drains now only if no drain is already scheduled and the notifier is not waiting for room.
    if (!drainTimer.isActive() && !writeNotifier->isEnabled())
        drainOutput();
}

void SimulatedUnit::drainOutput()
{
    writeNotifier->setEnabled(false);
    while (!pendingOutput.isEmpty() || zeroFill > 0) {
        // With the queue empty, the next block of zeros is loaded, and after the last block comes
        // afterFill.
        if (pendingOutput.isEmpty())
            takeZeroFill();
        // With chunkSize 10, 25 bytes go out as 10, 10 and 5, each piece on its own loop turn
        // through drainTimer.
        const int piece = chunkSize > 0 ? qMin(chunkSize, pendingOutput.size()) : pendingOutput.size();
        const ssize_t written = ::write(masterFd, pendingOutput.constData(), size_t(piece));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The host reads slower than the unit writes: wait until it has room.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                writeNotifier->setEnabled(true);
            return;
        }
        // After a partial write, the rest stays at the front for the next pass.
        pendingOutput.remove(0, int(written));
        if (chunkSize > 0 && (!pendingOutput.isEmpty() || zeroFill > 0)) {
            drainTimer.start();
            return;
        }
    }
}

// The zeros go out a block at a time, so that they never pile up in memory.
void SimulatedUnit::takeZeroFill()
{
    const int block = int(qMin<qint64>(zeroFill, ZeroFillBlock));
    pendingOutput = QByteArray(block, '\0');
    zeroFill -= block;
    // afterFill is appended only after the last zeros, keeping the order: length, zeros, later
    // bytes.
    if (zeroFill == 0)
        pendingOutput += std::exchange(afterFill, QByteArray());
}

void SimulatedUnit::forgetOutput()
{
    pendingOutput.clear();
    zeroFill = 0;
    afterFill.clear();
}

void SimulatedUnit::sendFrame(const QByteArray &payload)
{
    writeRaw(SimFrameCodec::encode(payload));
}

void SimulatedUnit::sendFrames(const QList<QByteArray> &payloads)
{
    QByteArray bytes;
    // All frames go out in one writeRaw, so they arrive back to back.
    for (const QByteArray &payload : payloads)
        bytes += SimFrameCodec::encode(payload);
    writeRaw(bytes);
}

void SimulatedUnit::sendResponse(const Response &response)
{
    onUnitThread([this, &response] {
        // With loseOneIn 3, the third, sixth and ninth answers of the chosen kind are dropped.
        if (response.resp_case() == lostKind && loseOneIn > 0 && ++answersSinceLoss == loseOneIn) {
            answersSinceLoss = 0;
            return;
        }
        // Lost answers return before this point, so the junk waits for the next answer that is
        // sent.
        QByteArray bytes = std::exchange(junkBeforeNextAnswer, QByteArray());
        QByteArray frame = SimFrameCodec::encode(QByteArray::fromStdString(response.SerializeAsString()));
        // With nth 2, the second answer of the kind is passed through damage, length prefix
        // included, and the hook then disarms.
        if (response.resp_case() == damagedKind && --answersUntilDamage == 0) {
            damagedKind = Response::RESP_NOT_SET;
            frame = std::exchange(damage, Damage())(frame);
        }
        writeRaw(bytes + frame);
    });
}

void SimulatedUnit::damageAnswer(Response::RespCase kind, int nth, Damage damage)
{
    onUnitThread([this, kind, nth, &damage] {
        damagedKind = kind;
        answersUntilDamage = nth;
        this->damage = std::move(damage);
    });
}

void SimulatedUnit::loseAnswers(Response::RespCase kind, int oneIn)
{
    onUnitThread([this, kind, oneIn] {
        lostKind = kind;
        loseOneIn = qMax(0, oneIn);
        answersSinceLoss = 0;
    });
}

void SimulatedUnit::announceMaps()
{
    onUnitThread([this] {
        Command start;
        start.set_version(1);
        // An empty map tuner start makes the responder produce the answer to one, which goes to
        // the host without being asked.
        start.mutable_maptunerstart();
        sendResponse(responder.answer(start));
    });
}

void SimulatedUnit::sendGarbage()
{
    // Field 1 as a length-delimited field of 127 bytes, of which two follow.
    sendFrame(QByteArray::fromHex("0a7f0102"));
}

void SimulatedUnit::sendOversizeLength(quint32 length)
{
    QByteArray prefix(4, Qt::Uninitialized);
    // Only the four-byte length is written; no payload follows it here.
    qToLittleEndian(length, prefix.data());
    writeRaw(prefix);
}

void SimulatedUnit::sendOversizeAnswer(quint32 length)
{
    sendOversizeLength(length);
    // Without a host, writeRaw sent nothing, so no zeros follow.
    if (!attached)
        return;
    // The zeros follow the length on the same way.
    const auto fill = [this, length] {
        if (!attached)
            return;
        // drainOutput sends these zeros block by block behind the length already queued.
        zeroFill = length;
        startDraining();
    };
    if (usb)
        usb->toHost(fill);
    else
        fill();
}

void SimulatedUnit::sendCanFrame()
{
    // A silent unit neither sends nor records CAN frames, though the timer keeps running.
    if (silent)
        return;
    const Response frame = responder.nextCanFrame();
    // Capped like the received commands, dropping the oldest first.
    if (canFramesSent.size() >= MaxRecordedCommands)
        canFramesSent.removeFirst();
    canFramesSent.append(frame.candump());
    sendResponse(frame);
}
