#include "comport.h"

#include "answercheck.h"
#include "unitports.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <limits>

#include <sys/ioctl.h>

namespace {
constexpr int PollIntervalMs = 1000;
constexpr int LookupIntervalMs = 200;
}

ComPort::ComPort(PortCatalog &catalog)
    : catalog(catalog), port(new QSerialPort(this)), frameReader(&AnswerCheck::accepts)
{
    receiveClock.start();
    pollTimer.setInterval(PollIntervalMs);
    // A tick never comes early, so that it finds a silence that is whole.
    pollTimer.setTimerType(Qt::PreciseTimer);
    // A tick re-runs reassembly even when no ready-read notification comes,
    // and so finds a frame that has stayed incomplete.
    connect(&pollTimer, &QTimer::timeout, this, &ComPort::dataAvaliable);
}

// The ports are children, so that one whose deletion is still pending goes too.
ComPort::~ComPort() = default;

bool ComPort::open(const SerialPortEntry &entry)
{
    pollTimer.stop();
    discardPort();
    port = new QSerialPort(this);
    frameReader.reset();
    serialNumber = entry.serialNumber;
    port->setPortName(entry.systemLocation);
    connect(port, &QSerialPort::readyRead, this, &ComPort::dataAvaliable);
    connect(port, &QSerialPort::errorOccurred, this, &ComPort::portErrorOccurred);
    openedPort = entry;
    if (!port->open(QIODevice::ReadWrite))
        return false;
    pollTimer.start();
    return true;
}

bool ComPort::isOpen() const
{
    return port && port->isOpen();
}

void ComPort::close()
{
    if (!isOpen())
        return;
    pollTimer.stop();
    discardPort();
    port = nullptr;
    frameReader.reset();
}

// A receiver of commandRead may close or replace the port while the port's
// read handler is still on the stack: the port is closed and cut off at once,
// and freed only once control is back in the event loop.
void ComPort::discardPort()
{
    if (!port)
        return;
    port->disconnect(this);
    port->close();
    port->deleteLater();
}

void ComPort::commandSend(std::string payload)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, payload = std::move(payload)]() mutable { commandSend(std::move(payload)); },
            Qt::QueuedConnection);
        return;
    }
    if (!isOpen())
        return;
    if (payload.size() > std::numeric_limits<quint32>::max())
        qFatal("ComPort: a payload of %zu bytes does not fit a frame", payload.size());
    uchar length[4];
    qToLittleEndian<quint32>(quint32(payload.size()), length);
    // Both parts wait in the port's output buffer until the flush.
    if (port->write(reinterpret_cast<const char *>(length), sizeof length) < 0
        || port->write(payload.data(), qint64(payload.size())) < 0) {
        reportSendFailure();
        return;
    }
    // A write that fails in the flush reports itself through errorOccurred.
    sending = true;
    port->flush();
    sending = false;
}

void ComPort::reportSendFailure()
{
    ++sendFailures;
    emit sendFailed(port->errorString());
}

void ComPort::dataAvaliable()
{
    if (!isOpen())
        return;
    const bool arriving = port->bytesAvailable() > 0;
    // Bytes the system still holds come with the port's next notification;
    // until then a quiet port may only mean a busy thread.
    const bool moreWaiting = !arriving && systemHoldsBytes();
    const qint64 nowMs = receiveClock.elapsed();
    // A receiver may close or reopen the port while handling a frame.
    while (isOpen()) {
        std::optional<std::string> payload = frameReader.readFrame(*port, nowMs, moreWaiting);
        if (frameReader.takeLoss())
            emit answerDropped();
        if (!payload || !isOpen())
            break;
        emit commandRead(std::move(*payload));
    }
    // The next tick comes a second after the last byte of a frame begun, so
    // that its silence is seen before a later answer arrives.
    if (arriving && isOpen() && frameReader.holdsBytes())
        pollTimer.start();
}

bool ComPort::systemHoldsBytes() const
{
    int count = 0;
    return ::ioctl(int(port->handle()), FIONREAD, &count) == 0 && count > 0;
}

std::string ComPort::getSerialNumber() const
{
    return serialNumber.toStdString();
}

quint16 ComPort::getVid() const
{
    return openedPort.vendorIdentifier.value_or(0);
}

quint16 ComPort::getPid() const
{
    return openedPort.productIdentifier.value_or(0);
}

SerialPortEntry ComPort::getOpenedPort() const
{
    return openedPort;
}

std::string ComPort::error() const
{
    return port ? port->errorString().toStdString() : std::string();
}

QSerialPort::SerialPortError ComPort::errorCode() const
{
    return port ? port->error() : QSerialPort::NoError;
}

bool ComPort::waitForPortAvaliable(int timeoutMs)
{
    return !waitForPort(timeoutMs).isNull();
}

bool ComPort::reconnect(int timeoutMs)
{
    const SerialPortEntry entry = waitForPort(timeoutMs);
    return !entry.isNull() && open(entry);
}

void ComPort::portErrorOccurred(QSerialPort::SerialPortError error)
{
    // What the flush leaves unwritten goes out later, and may fail then.
    if (error == QSerialPort::WriteError || (sending && error != QSerialPort::NoError))
        reportSendFailure();
    // An unplugged unit shows as a resource error (a pseudo-terminal: a read
    // error), repeated in a busy loop until the port is closed. Qt also calls
    // a full output queue a resource error, so the device must be gone from
    // the system too. Close once the port has finished emitting, unless it
    // has been closed or replaced meanwhile.
    if (error != QSerialPort::NoError && !QFileInfo::exists(openedPort.systemLocation)) {
        QMetaObject::invokeMethod(port, [this, failed = port] {
            if (port == failed)
                close();
        }, Qt::QueuedConnection);
    }
}

SerialPortEntry ComPort::waitForPort(int timeoutMs) const
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        const SerialPortEntry entry = getPortBySerialNumber(serialNumber, catalog);
        if (!entry.isNull() || deadline.hasExpired())
            return entry;
        QThread::msleep(quint64(qMin<qint64>(LookupIntervalMs, deadline.remainingTime())));
    }
}

SerialPortEntry getPortBySerialNumber(const QString &serialNumber, const PortCatalog &catalog)
{
    for (const SerialPortEntry &entry : catalog.availablePorts()) {
        if (UnitPorts::isControlUnit(entry) && entry.serialNumber == serialNumber)
            return entry;
    }
    return SerialPortEntry();
}
