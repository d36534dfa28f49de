#pragma once

#include "answerqueue.h"
#include "portcatalog.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <string>

class SerialLink;

// The program's one connection to a control unit: owns the unit's serial
// port, writes each outgoing message as one frame, announces each received
// frame's payload, and polls the unit for samples.
//
// The port, the framing and the poll live on a thread of the link's own,
// so that requests go on time and answers are read whatever the owner's
// thread does. This object is their face on the thread that created it:
// its operations take effect on the link's thread before they return, and
// the answers are announced here, in the order they came, once per answer.
// Answers wait for this thread in a bounded queue (see AnswerQueue). A port
// whose device has gone is closed once the answers read before it went
// have been announced; closing announces what the link has read, the
// answers to the requests in flight included, before it returns.
class ComPort : public QObject {
    Q_OBJECT
public:
    // How long waitForPortAvaliable and reconnect look for the unit by default.
    static constexpr int DefaultWaitMs = 10000;

    explicit ComPort(PortCatalog &catalog = PortCatalog::system(), AnswerQueue::Bounds bounds = AnswerQueue::Bounds());
    // Stops the link's thread: nothing it uses outlives this.
    ~ComPort() override;

    bool open(const SerialPortEntry &entry);
    bool isOpen() const;
    void close();

    // Safe to call from any thread; frames go out whole, each thread's in
    // the order it sent them. A frame that cannot be written is announced
    // by sendFailed: on this thread at once, from another one later.
    void commandSend(std::string payload);
    // Frames that could not be written since construction.
    int sendFailureCount() const;

    // Sends the request once per period, on time, from the link's thread,
    // until stopPolling or the port closes; a second start replaces the
    // first.
    void startPolling(int periodMs, std::string request);
    void stopPolling();
    // Since the poll last started: requests not sent because the answers
    // waiting for this thread were over the high-water mark, and answers
    // dropped at the queue's cap.
    qint64 requestsHeldBack() const;
    qint64 answersDropped() const;

    // While commandRead is emitted: whether the bytes right after that
    // answer contradicted its end, at once or by beginning no frame by the
    // time it was handed on. A byte lost inside an answer can make it take
    // the next frame's first byte, and a byte added leave its last bytes
    // behind it, and still read as one.
    bool answerSuspect() const { return announcingSuspect; }

    std::string getSerialNumber() const;
    quint16 getVid() const;
    quint16 getPid() const;
    SerialPortEntry getOpenedPort() const;
    std::string error() const;
    QSerialPort::SerialPortError errorCode() const;

    // Both look the unit up in the catalog every 200 ms; they give up after
    // timeoutMs, and then return false.
    bool waitForPortAvaliable(int timeoutMs = DefaultWaitMs);
    bool reconnect(int timeoutMs = DefaultWaitMs);

signals:
    void commandRead(std::string data);
    // The reason, as the system gives it.
    void sendFailed(const QString &reason);
    // The frame boundary was lost to a damaged answer; the link reads on
    // from the next whole answer. Once per loss.
    void answerDropped();

public slots:
    // Re-runs frame reassembly on the link's thread, as its own timer does.
    void dataAvaliable();

private:
    template<typename Call>
    auto onLink(Call call) const;
    void takeAnswers();
    void announce(AnswerQueue::Entry &entry);
    void linkChanged();
    SerialPortEntry waitForPort(int timeoutMs) const;

    PortCatalog &catalog;
    SerialPortEntry openedPort;
    QString serialNumber;
    AnswerQueue answers;
    QThread linkThread;
    SerialLink *link;
    // Answers are announced for a turn of about this long at a time, then
    // the thread's other events get theirs.
    static constexpr int TurnMs = 20;
    // Counts opens and closes: answers of an earlier link are not announced.
    quint64 linkGeneration = 0;
    bool taking = false;
    bool announcingSuspect = false;
};

// The first control unit (either product, as the unit list shows them) in
// the catalog with exactly this serial number, or a null entry.
SerialPortEntry getPortBySerialNumber(const QString &serialNumber, const PortCatalog &catalog);
