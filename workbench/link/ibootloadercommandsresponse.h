#pragma once

#include "CommandResult.pb.h"

// Answers of the unit's bootloader. The program has no implementer; a
// receiver still serves one when given.
class IBootloaderCommandsResponse {
public:
    virtual void commandResult(CommandResult result) = 0;
    virtual void pong(unsigned int seqNo) = 0;
    virtual void modulePublicKey() = 0;

protected:
    // Never destroyed through this interface.
    ~IBootloaderCommandsResponse() = default;
};
