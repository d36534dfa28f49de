#pragma once

#include "answerqueue.h"
#include "deadlinealarm.h"
#include "framereader.h"
#include "pollpacer.h"
#include "portcatalog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// The link's own thread's half of ComPort: the serial port, the framing and
// the data poll. Everything here runs on the link's thread, so that the
// requests go on time and the answers are read whatever the window's thread
// is doing. Answers and losses go into the queue, in order; an answer once
// the bytes after it tell whether its end holds.
class SerialLink : public QObject {
    Q_OBJECT
public:
    // A unit answers the requests in flight within a few round trips.
    static constexpr int CloseWaitMs = 250;

    struct OpenResult {
        bool opened = false;
        QSerialPort::SerialPortError error = QSerialPort::NoError;
        QString errorText;
    };

    explicit SerialLink(AnswerQueue &answers);

    // Safe from any thread: runs the work on the link's thread, in the
    // order asked. The calls wait under a standard mutex, whose hand-over
    // ThreadSanitizer sees.
    void call(std::function<void()> work);

    OpenResult open(const SerialPortEntry &entry);
    // Ends the poll and first reads the samples asked for in flight, and
    // what follows the last answer then, waiting at most CloseWaitMs in all;
    // what the link holds then goes into the queue.
    void close();
    // Open until close, also once the device has gone: then frames cannot
    // be written, and the queue says the port's end.
    bool isOpen() const { return portOpen.load(); }
    // The reason when the frame could not be written.
    std::optional<QString> write(const std::string &payload);
    // Writes the frame; a failure is announced by sendFailed.
    void send(const std::string &payload);
    void dataAvailable();
    OpenResult portError() const;

    // Sends the request once per period, paced by the unit's answers, until
    // stopPolling or the port closes.
    void startPolling(int periodMs, const std::string &request);
    void stopPolling();

    int sendFailureCount() const { return sendFailures.load(); }
    qint64 requestsHeldBack() const { return heldBack.load(); }

signals:
    // Queued to the handler's thread.
    void answersWaiting();
    // Wakes the link's thread for the calls waiting.
    void callsWaiting();
    // A frame that send could not write, or that failed after write returned.
    void sendFailed(const QString &reason);

private:
    void runCalls();
    void portErrorOccurred(QSerialPort::SerialPortError error);
    void deviceGone(QSerialPort *failed);
    void discardPort();
    bool systemHoldsBytes() const;
    void pollDue();
    void awaitAnswersInFlight();
    void take(std::string answer);
    void passHeld(bool suspect);
    void settle();

    AnswerQueue &answers;
    std::mutex callsMutex;
    std::deque<std::function<void()>> calls;
    QSerialPort *port = nullptr;
    QString portLocation;
    std::atomic<bool> portOpen{false};
    // Why frames cannot be written, once the device has gone.
    std::optional<QString> gone;
    FrameReader frameReader;
    // The reader's clock for the silence after a frame begun.
    QElapsedTimer receiveClock;
    QTimer receiveTimer;
    // The newest answer waits here until the bytes after it are judged, so
    // that it goes on marked when they contradict its end; or until nothing
    // has come after it for a while, when bytes after it that begin no
    // frame contradict it.
    std::optional<std::string> heldAnswer;
    QTimer settleTimer;
    // Set while write flushes: an error then is the write's.
    std::optional<QString> *flushFailure = nullptr;
    std::atomic<int> sendFailures{0};

    PollPacer pacer;
    DeadlineAlarm alarm;
    // Logger samples taken, counted on.
    qint64 samplesTaken = 0;
    std::string pollRequest;
    std::atomic<qint64> heldBack{0};
};
