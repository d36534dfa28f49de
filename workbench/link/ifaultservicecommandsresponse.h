/*
 * Callbacks for fault-memory answers: active and inactive counts, the fault list handed over by
 * move, and a clear acknowledgment.
 */
#pragma once

#include "faultitemdata.h"

#include <vector>

// Answers of the unit's fault memory.
class IFaultServiceCommandsResponse {
public:
    virtual ~IFaultServiceCommandsResponse() = default;
    virtual void faultGetFaultCountResp(int activeCount, int inactiveCount) = 0;
    virtual void faultGetFaultsResp(std::vector<FaultItemData> &&faults) = 0;
    virtual void faultCleanFaultsResp() = 0;
};
