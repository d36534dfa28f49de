/*
 * Holds its ComPort by reference for its whole life, so that port must outlive the sender. The
 * private serialized and send sit behind the public request methods. loggerDataRequest is static,
 * so its payload can be built without a sender.
 */
#pragma once

#include <QObject>

#include <string>
#include <vector>

// Both are only declared here: this header uses them by reference alone, so it needs neither
// definition.
class Command;
class ComPort;

// One operation per request kind: each builds a Command carrying that one
// request and sends it as a frame. Nothing waits for the answer.
class CommandsSender : public QObject {
    Q_OBJECT
public:
    // X is 0 and Y is 1; the map label requests take one of these to say which axis the label
    // position is on.
    enum MapAxis { AxisX = 0, AxisY = 1 };

    // Stores only a reference to comPort and owns nothing, so the port must stay alive as long as
    // this sender.
    explicit CommandsSender(ComPort &comPort);

    void sendResetToBootloader();
    void sendRsaPublicKey(const std::string &bytes);
    void sendAesKey(const std::string &bytes);
    // Takes the bytes by value, unlike the key senders, so a caller can move a large buffer in
    // instead of copying it.
    void sendCommand(std::string bytes);
    void sendPing(unsigned int seqNo);
    void sendModuleKeyPublicKeyRequest();
    void sendReset();
    void sendKeyExchange(const std::string &bytes);
    void sendCandumpStart();
    void sendCandumpStop();
    void sendGetIds();
    void sendGetFirmwareId();
    void sendLoggerStart(const std::vector<unsigned int> &channelIds, bool passive);
    void sendLoggerStop();
    void sendLoggerDataRequest();
    // The payload sendLoggerDataRequest sends, for the link's own poll.
    static std::string loggerDataRequest();
    void sendVirtualInputValue(int id, int value);
    void sendPidTunerStartReq();
    void sendPidTunerSetPidReq(unsigned int pidId, int p, int i, int d, int lowLimit,
                               int highLimit);
    void sendPidTunerGetPidReq(unsigned int pidId);
    void sendPidTunerResetReq(unsigned int pidId);
    void sendMapTunerStartReq();
    void sendMapTunerGetMapDetails(unsigned int mapId);
    void sendMapTunerSetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position,
                                 int label);
    void sendMapTunerGetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position);
    void sendMapTunerSetMapValue(unsigned int mapId, unsigned int x, unsigned int y, int value);
    void sendMapTunerGetMapValue(unsigned int mapId, unsigned int x, unsigned int y);
    void sendMapTunerGetMap(unsigned int mapId);
    void sendMapTunerGetLastGetValue(unsigned int mapId);
    // The bytes are taken by value, as with sendCommand, so a caller can move a whole segment in.
    void sendConfigWriteReq(unsigned int segment, std::string bytes);
    void sendConfigReadReq(unsigned int segment);
    void sendConfigEraseReq(unsigned int segment);
    void sendCalibrationWriteReq(std::string bytes);
    void sendAdaptationStart();
    void sendAdaptationStatus();
    void sendFaultGetFaultCountReq();
    void sendFaultGetFaultsReq();
    void sendFaultCleanFaultsReq();

private:
    // Static, because turning a command into bytes needs no port.
    static std::string serialized(Command &command);
    void send(Command &command);

    ComPort &comPort;
};
