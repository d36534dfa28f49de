#pragma once

#include "simunitconfig.h"

#include "commands.pb.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

// The behaviour of the simulated unit: its state and the answer it gives to
// each request. Knows nothing of ports or framing.
class SimUnitResponder {
public:
    // The unit's clock in milliseconds, wrapping like the real unit's.
    using Clock = std::function<quint32()>;

    static constexpr quint32 MaxLoggerChannels = 128;
    static constexpr quint32 PidCount = 4;
    static constexpr quint32 CalibrationPhaseMs = 500;
    static constexpr quint32 FirmwareMajor = 1;
    static constexpr quint32 FirmwareMinor = 4;
    static constexpr quint32 FirmwareBuild = 2;

    SimUnitResponder(const QString &serialNumber, Clock clock);

    void setClock(Clock newClock) { clock = std::move(newClock); }

    Response answer(const Command &command);

    bool candumpRunning() const { return candump; }
    // The next frame of the traffic that the unit forwards while its CAN dump runs.
    Response nextCanFrame();

    // The maps as the unit holds them now, set requests applied.
    const std::vector<SimMap> &tunableMaps() const { return maps; }

    // Power loss ends logging, the CAN dump and a calibration run; what the
    // unit keeps in flash (configuration, maps, PID parameters, faults) stays.
    void powerOff();

private:
    struct Pid {
        int p, i, d, lowLimit, highLimit;
    };

    static Pid factoryPid(quint32 pidId);
    const SimMap *findMap(quint32 mapId) const;

    void answerLoggerStart(const RivaziraroStart &request, Response &response);
    void answerLoggerData(Response &response);
    void answerPid(const Command &command, Response &response);
    void answerMapLabel(const Command &command, Response &response);
    void answerMapValue(const Command &command, Response &response);
    void answerMap(const Command &command, Response &response);
    void answerConfiguration(const Command &command, Response &response);
    void answerCalibration(const Command &command, Response &response);
    void answerFaults(const Command &command, Response &response);

    const QString serialNumber;
    Clock clock;

    bool logging = false;
    std::vector<quint32> loggerChannels;
    quint32 loggerSeqNo = 0;

    bool candump = false;
    quint32 canFrameCount = 0;

    std::array<int, VirtualInputCount> virtualInputs{};
    std::array<Pid, PidCount> pids;
    std::vector<SimMap> maps;
    std::array<QByteArray, ConfigSegmentCount> segments;

    bool calibrating = false;
    quint32 calibrationStartedAt = 0;
    CalibrationMode calibrationMode = FullAdaptation;

    std::vector<FaultItem> faults;
};
