#include "comport.h"

#include "schedulerhint.h"
#include "seriallink.h"
#include "unitports.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <future>
#include <type_traits>

namespace {
constexpr int LookupIntervalMs = 200;
}

// Runs the call on the link's thread and waits for it. The result comes
// back through a promise, whose hand-over ThreadSanitizer sees.
template<typename Call>
auto ComPort::onLink(Call call) const
{
    using Result = std::invoke_result_t<Call>;
    std::promise<Result> done;
    link->call([&call, &done] {
        if constexpr (std::is_void_v<Result>) {
            call();
            done.set_value();
        } else {
            done.set_value(call());
        }
    });
    return done.get_future().get();
}

ComPort::ComPort(PortCatalog &catalog, AnswerQueue::Bounds bounds)
    : catalog(catalog), answers(bounds), link(new SerialLink(answers))
{
    linkThread.setObjectName(QStringLiteral("serial link"));
    link->moveToThread(&linkThread);
    connect(&linkThread, &QThread::finished, link, &QObject::deleteLater);
    connect(&linkThread, &QThread::started, link, &SchedulerHint::preferShortSlices, Qt::DirectConnection);
    connect(link, &SerialLink::answersWaiting, this, &ComPort::takeAnswers);
    connect(link, &SerialLink::sendFailed, this, &ComPort::sendFailed);
    linkThread.start();
}

ComPort::~ComPort()
{
    onLink([this] { link->close(); });
    linkThread.quit();
    linkThread.wait();
}

// What an earlier port read is dropped before the new one opens, so that
// what the unit sends at once is kept.
bool ComPort::open(const SerialPortEntry &entry)
{
    if (isOpen())
        onLink([this] { link->close(); });
    linkChanged();
    serialNumber = entry.serialNumber;
    openedPort = entry;
    return onLink([this, entry] { return link->open(entry).opened; });
}

bool ComPort::isOpen() const
{
    return link->isOpen();
}

// The answers the link read before the port closed are announced before
// close returns, so that a receiver that ends its session after it has
// them all.
void ComPort::close()
{
    if (!isOpen())
        return;
    onLink([this] { link->close(); });
    while (std::optional<AnswerQueue::Entry> entry = answers.takeOldest()) {
        if (entry->kind != AnswerQueue::Entry::PortGone)
            announce(*entry);
    }
    linkChanged();
}

// What the old link read is not announced, also not the rest of a batch
// being announced when a receiver reopens the port.
void ComPort::linkChanged()
{
    ++linkGeneration;
    answers.clear();
}

void ComPort::commandSend(std::string payload)
{
    if (QThread::currentThread() == thread()) {
        if (const std::optional<QString> failure = onLink([this, &payload] { return link->write(payload); }))
            emit sendFailed(*failure);
        return;
    }
    link->call([link = link, payload = std::move(payload)] { link->send(payload); });
}

int ComPort::sendFailureCount() const
{
    return link->sendFailureCount();
}

void ComPort::startPolling(int periodMs, std::string request)
{
    onLink([this, periodMs, &request] { link->startPolling(periodMs, request); });
}

void ComPort::stopPolling()
{
    onLink([this] { link->stopPolling(); });
}

qint64 ComPort::requestsHeldBack() const
{
    return link->requestsHeldBack();
}

qint64 ComPort::answersDropped() const
{
    return answers.dropped();
}

void ComPort::dataAvaliable()
{
    onLink([this] { link->dataAvailable(); });
}

// A receiver may run an event loop of its own; the answers that come
// meanwhile wait for this call to go on, so that all stay in order. A turn
// is short, so that a receiver slower than the unit still leaves the
// thread's other events (replots, input) their turns.
void ComPort::takeAnswers()
{
    if (taking)
        return;
    taking = true;
    const quint64 generation = linkGeneration;
    QElapsedTimer turn;
    turn.start();
    while (linkGeneration == generation && turn.elapsed() < TurnMs) {
        std::optional<AnswerQueue::Entry> entry = answers.takeOldest();
        if (!entry)
            break;
        announce(*entry);
    }
    taking = false;
    if (!answers.isEmpty())
        QMetaObject::invokeMethod(this, &ComPort::takeAnswers, Qt::QueuedConnection);
}

void ComPort::announce(AnswerQueue::Entry &entry)
{
    switch (entry.kind) {
    case AnswerQueue::Entry::Answer:
        announcingSuspect = entry.suspect;
        emit commandRead(std::move(entry.answer));
        announcingSuspect = false;
        break;
    case AnswerQueue::Entry::Loss:
        emit answerDropped();
        break;
    case AnswerQueue::Entry::PortGone:
        close();
        break;
    }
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
    return onLink([this] { return link->portError().errorText; }).toStdString();
}

QSerialPort::SerialPortError ComPort::errorCode() const
{
    return onLink([this] { return link->portError().error; });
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
