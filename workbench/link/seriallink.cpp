#include "seriallink.h"

#include "answercheck.h"
#include "loggeranswer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

#include <sys/ioctl.h>

namespace {
constexpr int ReceiveIntervalMs = 1000;
// What tells whether an answer's end holds, the next frame's length or the
// bytes a damaged answer leaves behind it, the unit writes with the answer:
// it comes in the same USB packet or the next, which the host fetches in
// the same or the next 1 ms frame, and the system passes it on through a
// worker thread, within a few milliseconds nearly always, even while every
// core is busy. The hold counts from when the link read the answer, which
// is after it arrived, and what the system holds for the port is looked at
// too. An answer with nothing after it is held this long.
constexpr int SettleMs = 5;
// Bytes after it too few for a length are the next frame's length cut by
// the end of a packet, or left behind by damage: they mark the answer
// suspect, which costs a re-ask, so they wait for the rest as long as a
// worker thread on a busy machine may take.
constexpr int StraySettleMs = 20;
}

SerialLink::SerialLink(AnswerQueue &answers)
    : answers(answers), frameReader(&AnswerCheck::accepts), receiveTimer(this), settleTimer(this), alarm(this)
{
    settleTimer.setSingleShot(true);
    // Never early, so that the hold is whole.
    settleTimer.setTimerType(Qt::PreciseTimer);
    connect(&settleTimer, &QTimer::timeout, this, &SerialLink::settle);
    receiveClock.start();
    receiveTimer.setInterval(ReceiveIntervalMs);
    // A tick never comes early, so that it finds a silence that is whole.
    receiveTimer.setTimerType(Qt::PreciseTimer);
    // A tick re-runs reassembly even when no ready-read notification comes,
    // and so finds a frame that has stayed incomplete.
    connect(&receiveTimer, &QTimer::timeout, this, &SerialLink::dataAvailable);
    connect(&alarm, &DeadlineAlarm::rang, this, &SerialLink::pollDue);
    // Made here, before the link's thread starts, so that the thread that
    // posts a wake-up shares nothing with the one that takes it but Qt's
    // event queue.
    connect(this, &SerialLink::callsWaiting, this, &SerialLink::runCalls, Qt::QueuedConnection);
}

// The wake-up is posted under the lock, so that the link's thread takes
// the calls, and later ends, only after the caller is done with it.
void SerialLink::call(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.push_back(std::move(work));
    if (calls.size() == 1)
        emit callsWaiting();
}

void SerialLink::runCalls()
{
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        due.swap(calls);
    }
    for (std::function<void()> &work : due)
        work();
}

SerialLink::OpenResult SerialLink::open(const SerialPortEntry &entry)
{
    close();
    port = new QSerialPort(this);
    portLocation = entry.systemLocation;
    port->setPortName(entry.systemLocation);
    connect(port, &QSerialPort::readyRead, this, &SerialLink::dataAvailable);
    connect(port, &QSerialPort::errorOccurred, this, &SerialLink::portErrorOccurred);
    if (!port->open(QIODevice::ReadWrite))
        return portError();
    portOpen = true;
    receiveTimer.start();
    return {true, QSerialPort::NoError, QString()};
}

SerialLink::OpenResult SerialLink::portError() const
{
    if (!port)
        return {};
    return {false, port->error(), port->errorString()};
}

// A port that failed to open stays until the next open or close, so that
// its error can be read.
void SerialLink::close()
{
    awaitAnswersInFlight();
    discardPort();
    portOpen = false;
    gone.reset();
    frameReader.reset();
}

// The port may be the very sender being served right now: it is cut off and
// closed at once, and freed once control is back in the event loop.
void SerialLink::discardPort()
{
    stopPolling();
    receiveTimer.stop();
    passHeld(frameReader.judgeEndNow());
    if (!port)
        return;
    port->disconnect(this);
    port->close();
    port->deleteLater();
    port = nullptr;
}

std::optional<QString> SerialLink::write(const std::string &payload)
{
    if (!isOpen())
        return std::nullopt;
    if (gone) {
        ++sendFailures;
        return gone;
    }
    if (payload.size() > std::numeric_limits<quint32>::max())
        qFatal("SerialLink: a payload of %zu bytes does not fit a frame", payload.size());
    uchar length[4];
    qToLittleEndian<quint32>(quint32(payload.size()), length);
    std::optional<QString> failure;
    // Both parts wait in the port's output buffer until the flush.
    if (port->write(reinterpret_cast<const char *>(length), sizeof length) < 0
        || port->write(payload.data(), qint64(payload.size())) < 0) {
        failure = port->errorString();
    } else {
        // A write that fails in the flush reports itself through errorOccurred.
        flushFailure = &failure;
        port->flush();
        flushFailure = nullptr;
    }
    if (failure)
        ++sendFailures;
    return failure;
}

void SerialLink::send(const std::string &payload)
{
    if (const std::optional<QString> failure = write(payload))
        emit sendFailed(*failure);
}

void SerialLink::portErrorOccurred(QSerialPort::SerialPortError error)
{
    if (flushFailure && error != QSerialPort::NoError) {
        *flushFailure = port->errorString();
    } else if (error == QSerialPort::WriteError) {
        // What the flush left unwritten went out later, and failed then.
        ++sendFailures;
        emit sendFailed(port->errorString());
    }
    // An unplugged unit shows as a resource error (a pseudo-terminal: a read
    // error), repeated in a busy loop until the port is closed. Qt also calls
    // a full output queue a resource error, so the device must be gone from
    // the system too. The port goes once it has finished emitting.
    if (error != QSerialPort::NoError && !QFileInfo::exists(portLocation))
        QMetaObject::invokeMethod(this, [this, failed = port] { deviceGone(failed); }, Qt::QueuedConnection);
}

// Unless the port has been closed or replaced meanwhile: reading and the
// poll end here; the handler closes the link once it has taken what was
// read before, and until then frames fail, each said.
void SerialLink::deviceGone(QSerialPort *failed)
{
    if (port != failed || !isOpen() || gone)
        return;
    gone = port->errorString();
    discardPort();
    if (answers.pushPortGone())
        emit answersWaiting();
}

void SerialLink::dataAvailable()
{
    if (!port || !isOpen())
        return;
    const bool arriving = port->bytesAvailable() > 0;
    // Bytes the system still holds come with the port's next notification;
    // until then a quiet port may only mean a busy thread.
    const bool moreWaiting = !arriving && systemHoldsBytes();
    const qint64 nowMs = receiveClock.elapsed();
    for (;;) {
        std::optional<std::string> payload = frameReader.readFrame(*port, nowMs, moreWaiting);
        // The held answer's end is judged once it is contradicted or the
        // next answer is taken, which is before the loss is said.
        const bool contradicted = frameReader.takeContradiction();
        if (contradicted || payload)
            passHeld(contradicted);
        if (frameReader.takeLoss() && answers.pushLoss())
            emit answersWaiting();
        if (!payload)
            break;
        take(std::move(*payload));
    }
    if (!frameReader.lastAnswerEndOpen())
        passHeld(false);
    else if (heldAnswer)
        settleTimer.start(frameReader.holdsBytes() ? StraySettleMs : SettleMs);
    // The next tick comes a second after the last byte of a frame begun, so
    // that its silence is seen before a later answer arrives.
    if (arriving && frameReader.holdsBytes())
        receiveTimer.start();
}

// The unit has already taken a sample for each request in flight, or
// takes one once free for each the poll gave up when it fell silent;
// those samples belong to the session that ends, whatever else it sends
// meanwhile. The last answer read is then held as long as it would be while
// the link stays open.
void SerialLink::awaitAnswersInFlight()
{
    if (!port || !isOpen() || gone || !pacer.isRunning())
        return;
    const qint64 awaited = samplesTaken + pacer.answersToCome();
    stopPolling();
    const QDeadlineTimer deadline(CloseWaitMs);
    while (port && !deadline.hasExpired() && (samplesTaken < awaited || heldAnswer)) {
        const qint64 waitMs = samplesTaken < awaited ? deadline.remainingTime()
                                                     : qMin<qint64>(settleTimer.remainingTime(), deadline.remainingTime());
        if (!port->waitForReadyRead(int(qMax<qint64>(waitMs, 0))))
            break;
        dataAvailable();
    }
}

void SerialLink::take(std::string answer)
{
    if (const std::optional<quint32> timestamp = LoggerAnswer::timestamp(answer.data(), answer.size())) {
        ++samplesTaken;
        if (pacer.isRunning()) {
            // The answer may move the next request, earlier than the alarm too.
            const qint64 dueNs = pacer.nextDeadlineNs();
            pacer.answered(*timestamp, DeadlineAlarm::nowNs());
            if (pacer.isRunning() && pacer.nextDeadlineNs() != dueNs)
                alarm.ringAt(pacer.nextDeadlineNs());
        }
    }
    heldAnswer = std::move(answer);
}

void SerialLink::passHeld(bool suspect)
{
    if (!heldAnswer)
        return;
    settleTimer.stop();
    const bool wake = answers.pushAnswer(std::move(*heldAnswer), suspect);
    heldAnswer.reset();
    if (wake)
        emit answersWaiting();
}

// Bytes that have come meanwhile are read and judged first; nothing after
// the answer is no contradiction, stray bytes that begin no frame are.
void SerialLink::settle()
{
    if (port && isOpen() && (port->bytesAvailable() > 0 || systemHoldsBytes()))
        dataAvailable();
    else
        passHeld(frameReader.judgeEndNow());
}

bool SerialLink::systemHoldsBytes() const
{
    int count = 0;
    return ::ioctl(int(port->handle()), FIONREAD, &count) == 0 && count > 0;
}

void SerialLink::startPolling(int periodMs, const std::string &request)
{
    if (!port || !isOpen())
        return;
    // The answers to the last poll's requests would be taken for the new
    // one's.
    awaitAnswersInFlight();
    pollRequest = request;
    heldBack = 0;
    answers.resetDropped();
    pacer.start(periodMs, DeadlineAlarm::nowNs());
    alarm.ringAt(pacer.nextDeadlineNs());
}

void SerialLink::stopPolling()
{
    pacer.stop();
    alarm.cancel();
}

// While the handler is far behind, the unit is not asked: it takes a
// sample only when asked, so nothing is lost but samples not taken.
void SerialLink::pollDue()
{
    if (!pacer.isRunning())
        return;
    const qint64 nowNs = DeadlineAlarm::nowNs();
    const bool answerArriving = pacer.waitsForUnit(nowNs) && (port->bytesAvailable() > 0 || systemHoldsBytes());
    if (pacer.tick(nowNs, answers.overHighWater(), answerArriving))
        send(pollRequest);
    heldBack = pacer.requestsHeldBack();
    if (pacer.isRunning())
        alarm.ringAt(pacer.nextDeadlineNs());
}
