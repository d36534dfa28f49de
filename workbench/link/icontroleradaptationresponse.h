#pragma once

// Answers of the unit's shifter adaptation (calibration).
class IControlerAdaptationResponse {
public:
    enum AdaptationStatus { Idle = 0, Busy = 1 };

    virtual void adaptationStart() = 0;
    virtual void adaptationStatus(AdaptationStatus status) = 0;
    virtual ~IControlerAdaptationResponse() = default;
};
