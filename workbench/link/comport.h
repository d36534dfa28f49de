#pragma once

#include "framereader.h"
#include "portcatalog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <string>

// The program's one connection to a control unit: owns the unit's serial
// port, writes each outgoing message as one frame and announces each
// received frame's payload.
class ComPort : public QObject {
    Q_OBJECT
public:
    // How long waitForPortAvaliable and reconnect look for the unit by default.
    static constexpr int DefaultWaitMs = 10000;

    explicit ComPort(PortCatalog &catalog = PortCatalog::system());
    ~ComPort() override;

    bool open(const SerialPortEntry &entry);
    bool isOpen() const;
    void close();

    // Safe to call from any thread; the port itself is only touched on the
    // thread this object lives in. A frame that cannot be written is
    // announced by sendFailed.
    void commandSend(std::string payload);
    // Frames that could not be written since construction.
    int sendFailureCount() const { return sendFailures; }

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
    void dataAvaliable();

private:
    void portErrorOccurred(QSerialPort::SerialPortError error);
    void discardPort();
    void reportSendFailure();
    bool systemHoldsBytes() const;
    SerialPortEntry waitForPort(int timeoutMs) const;

    PortCatalog &catalog;
    QSerialPort *port;
    SerialPortEntry openedPort;
    QString serialNumber;
    FrameReader frameReader;
    // The reader's clock for the silence after a frame begun.
    QElapsedTimer receiveClock;
    QTimer pollTimer;
    // True while commandSend writes: an error then is the write's.
    bool sending = false;
    int sendFailures = 0;
};

// The first control unit (either product, as the unit list shows them) in
// the catalog with exactly this serial number, or a null entry.
SerialPortEntry getPortBySerialNumber(const QString &serialNumber, const PortCatalog &catalog);
