/*
 * Callbacks for the PID tuner's answers: the PID count at start, and per PID id a set or reset
 * acknowledgment or its gains and limits.
 */
#pragma once

// Answers of the unit's PID tuner.
class IPidTunerCommandsResponse {
public:
    virtual ~IPidTunerCommandsResponse() = default;
    virtual void pidTunerStartResp(int pidCount) = 0;
    virtual void pidTunerSetPidResp(unsigned int pidId) = 0;
    virtual void pidTunerGetPidResp(unsigned int pidId, int p, int i, int d,
                                    int lowLimit, int highLimit) = 0;
    virtual void pidTunerResetResp(unsigned int pidId) = 0;
};
