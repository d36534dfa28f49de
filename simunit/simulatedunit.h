#pragma once

#include "simframecodec.h"
#include "simunitresponder.h"

#include "commands.pb.h"
#include "portcatalog.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;
class SimUsbScheduler;

// A gearbox control unit without hardware: it opens a pseudo-terminal pair,
// shows the slave side as the unit's serial port, reads framed Commands on
// the master side and answers them as the unit does. It records every
// request, and misbehaves on demand so that tests can meet the faults of a
// real link: answers in pieces, several frames per write, empty and damaged
// frames, absurd lengths, over-long answers, unasked answers, lost answers,
// silence, stalls and unplugging. It can also move its bytes at the pace of
// a USB link, as a real unit's come.
//
// While no program has the slave side open (before the first opening too) the
// unit drops what it would send, and when the host closes the port the unit
// forgets a half-received request and the answers the host did not read, so
// every opening starts clean.
//
// Like a real unit it answers whatever its host's threads are doing: it runs
// an event loop on a thread of its own. Every public operation may be called
// from any thread; called from another, it runs on the unit's thread and
// returns when done there, so results and order are as if the unit were the
// caller's. commandReceived is emitted on the unit's thread, and a damage
// function or an injected clock is called there. Should no thread start, the
// unit stays on the thread that made it and answers from that thread's loop.
class SimulatedUnit : public QObject {
    Q_OBJECT

public:
    using Clock = SimUnitResponder::Clock;

    static constexpr quint16 VendorId = 0x04D8;
    static constexpr quint16 ProductId = 0xEEEF;
    static constexpr int CanFrameIntervalMs = 20;
    // Output the host does not read piles up to this size; later writes are dropped.
    static constexpr int MaxPendingOutput = 1024 * 1024;
    // The oldest requests, and the oldest CAN frames sent, are forgotten beyond this many.
    static constexpr int MaxRecordedCommands = 100000;

    explicit SimulatedUnit(const QString &serialNumber = QStringLiteral("SIM0001"));
    ~SimulatedUnit() override;

    // Opens the pseudo-terminal pair; true when the port exists (also when it already did).
    bool start();
    bool isStarted() const;
    QString portPath() const;
    QString serialNumber() const { return serial; }
    // True while a program has the port open, as far as the unit has noticed.
    bool hostAttached() const;

    // The port as a catalog lists it; null before start and after unplug.
    SerialPortEntry portEntry() const;
    // Starts the unit if needed and lists its port in the catalog, which must
    // outlive the unit or see it unplugged first.
    void plugInto(PortCatalog &catalog);
    // Removes the port from the catalog and closes it: the host's reads end
    // with a hang-up. Logging, the CAN dump and a calibration run stop. A
    // later start opens a new port.
    void unplug();

    QList<Command> receivedCommands() const;
    // The frames of the CAN dump sent so far, in order.
    QList<CandumpResp> sentCanFrames() const;
    void clearReceived();
    // Bytes read from the host so far, whole frames or not.
    qint64 bytesReceived() const;
    // Frames thrown away: lengths above the bound and payloads that are no Command.
    int rejectedFrames() const;

    // Misbehaviour on demand. Every write goes through the chunking of setChunkSize.
    void writeRaw(const QByteArray &bytes);
    void sendFrame(const QByteArray &payload); // an empty payload is the frame 00 00 00 00
    void sendFrames(const QList<QByteArray> &payloads); // all in one write
    void sendResponse(const Response &response);
    void sendGarbage(); // a frame whose payload is no Response
    void sendOversizeLength(quint32 length = 0xFFFFFFF0u); // only the length prefix

    // The next configuration read is answered with a frame that announces
    // this many payload bytes and sends them, all zero, as fast as the host
    // reads; what the unit sends meanwhile follows them.
    void setOversizeConfigAnswer(quint32 length);

    // The nth answer from now on that sets this member (1 for the next one)
    // leaves as damage(frame) instead of its frame, length prefix included.
    using Damage = std::function<QByteArray(const QByteArray &frame)>;
    void damageAnswer(Response::RespCase kind, int nth, Damage damage);
    // From now on the oneIn-th answer that sets this member, and every
    // oneIn-th after it, is lost on its way to the host; the unit counts it
    // as sent (a logger answer's sequence number shows the gap). 0 loses none.
    void loseAnswers(Response::RespCase kind, int oneIn);
    // The next answer goes out behind these bytes, as when the port is
    // opened while the unit is still streaming.
    void sendBeforeNextAnswer(const QByteArray &junk);

    // The map-tuning start answer, unasked, as a unit sends it to have its
    // maps edited; with the flag set, also each time a host opens the port.
    void announceMaps();
    void setAnnounceMapsOnAttach(bool announce);
    // A copy: the unit goes on changing its own.
    std::vector<SimMap> maps() const;

    // 0 writes whole; above 0 every write leaves in pieces of that many bytes,
    // with the unit's event loop running between pieces.
    void setChunkSize(int bytes);
    // A silent unit records requests and answers nothing, nor streams CAN frames.
    void setSilent(bool silent);
    // The unit takes no request for this long, as when it is busy with
    // something else: what the host writes meanwhile waits in the port and
    // is taken afterwards.
    void stall(int ms);
    // A slow unit takes this long for each request; requests wait their turn
    // and are answered one after the other. 0 answers at once.
    void setServiceTime(int ms);
    // Timestamps come from this clock, called on the unit's thread; an empty
    // one restores the unit's uptime, a steady millisecond count.
    void setClock(Clock clock);
    // On, the bytes cross as over a USB full-speed link (SimUsbScheduler):
    // requests reach the unit a little late, answers reach the host at the
    // link's 1 ms frames. Off, they cross as fast as the pseudo-terminal
    // moves them; what is on its way then arrives at once.
    void setUsbTiming(bool on);

signals:
    void commandReceived(const Command &command);

private:
    // Runs work on the unit's thread and hands back its result once done.
    template<typename Work>
    auto onUnitThread(Work work) const -> decltype(work())
    {
        if (QThread::currentThread() == thread())
            return work();
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto done = task.get_future();
        handOver([&task] { task(); });
        return done.get();
    }
    // Calls from other threads are queued under a lock of the unit's own and
    // wake its loop through a descriptor, not through Qt's event queue:
    // ThreadSanitizer does not see into Qt, but sees these hand over what a
    // call refers to. For the same reason the thread is a joined std::thread.
    void handOver(std::function<void()> call) const;
    void takeCalls();
    void startThread();
    void runThread(std::promise<QThread *> &started);

    bool openPort();
    void readFromHost();
    void takeBytes(const QByteArray &bytes);
    void endStall();
    void takeRequest(const QByteArray &payload);
    void serveNext();
    void handlePayload(const QByteArray &payload);
    void detachHost();
    void discardUnreadOutput();
    void probeHost();
    void queueOutput(const QByteArray &bytes);
    void startDraining();
    void drainOutput();
    void takeZeroFill();
    void forgetOutput();
    void sendOversizeAnswer(quint32 length);
    void sendCanFrame();
    void closePort();
    Clock uptimeClock();

    int wakeFd = -1;
    mutable std::mutex callsLock;
    mutable std::deque<std::function<void()>> calls;
    std::thread unitThread;

    const QString serial;
    QElapsedTimer uptime;
    SimUnitResponder responder;
    SimFrameCodec codec;

    int masterFd = -1;
    QString slavePath;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    bool attached = false;
    PortCatalog *catalog = nullptr;

    QByteArray pendingOutput;
    // Zero bytes still owed by an over-long answer, and what goes out after them.
    qint64 zeroFill = 0;
    QByteArray afterFill;
    quint32 oversizeConfigAnswer = 0;
    Response::RespCase damagedKind = Response::RESP_NOT_SET;
    int answersUntilDamage = 0;
    Damage damage;
    QByteArray junkBeforeNextAnswer;
    Response::RespCase lostKind = Response::RESP_NOT_SET;
    int loseOneIn = 0;
    int answersSinceLoss = 0;
    int chunkSize = 0;
    bool silent = false;
    bool announceMapsOnAttach = false;
    int serviceMs = 0;
    std::deque<QByteArray> waitingRequests;
    // Made and ended on the unit's thread, where its timer lives.
    std::unique_ptr<SimUsbScheduler> usb;
    // Children, so that they move to the unit's thread with it.
    QTimer drainTimer{this};
    QTimer hostProbe{this};
    QTimer canTimer{this};
    QTimer serviceTimer{this};
    QTimer stallTimer{this};

    QList<Command> received;
    QList<CandumpResp> canFramesSent;
    qint64 receivedBytes = 0;
    int undecodable = 0;
};

Q_DECLARE_METATYPE(Command)
