#pragma once

#include <string>

// Answers of the unit's configuration and calibration storage. A result is
// the numeric value of the unit's CommandResult.
class IConfigCommandsResponse {
public:
    virtual ~IConfigCommandsResponse() = default;
    virtual void writeConfiguration(unsigned int result, unsigned int segment) = 0;
    virtual void readConfiguration(unsigned int result, unsigned int segment,
                                   const std::string &data) = 0;
    virtual void eraseConfiguration(unsigned int result, unsigned int segment) = 0;
    virtual void writeCalibration(unsigned int result, unsigned int bytesWritten) = 0;
};
