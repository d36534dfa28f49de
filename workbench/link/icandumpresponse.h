#pragma once

#include <string>

// Answers of the unit's live CAN dump.
class ICandumpResponse {
public:
    virtual void candumpStart() = 0;
    virtual void candumpStop() = 0;
    virtual void candump(int canId, int timestamp, int msgId, bool isExtended,
                         const std::string &data) = 0;

protected:
    // Never destroyed through this interface.
    ~ICandumpResponse() = default;
};
