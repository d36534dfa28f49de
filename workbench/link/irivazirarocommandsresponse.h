/*
 * Callbacks for the data logger: start and stop notices, and each sample's sequence number,
 * timestamp and values handed over by move.
 */
#pragma once

#include <vector>

// Answers of the unit's data logger.
class IRivaZiraroCommandsResponse {
public:
    virtual ~IRivaZiraroCommandsResponse() = default;
    virtual void loggerStarted() = 0;
    virtual void loggerDataReceived(unsigned int seqNo, unsigned int timestamp,
                                    std::vector<int> &&data) = 0;
    virtual void loggerStopped() = 0;
};
