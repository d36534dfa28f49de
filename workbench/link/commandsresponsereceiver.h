#pragma once

#include <string>

class IBootloaderCommandsResponse;
class IRivaZiraroCommandsResponse;
class IConfigCommandsResponse;
class IPidTunerCommandsResponse;
class IMapTuningCommandsResponse;
class IControlerAdaptationResponse;
class IDamagedAnswerResponse;
class ICandumpResponse;
class IFaultServiceCommandsResponse;

// Turns each payload received from the unit into one call of one response
// interface. Answers nobody handles, and payloads that do not parse, are
// dropped without a word. An answer the link marked suspect goes to the
// damaged-answer interface alone, whatever its kind.
class CommandsResponseReceiver {
public:
    // Any pointer may be null; the receiver does not own what they point to.
    CommandsResponseReceiver(IBootloaderCommandsResponse *bootloaderResponse,
                             IRivaZiraroCommandsResponse *rivaZiraroResponse,
                             IConfigCommandsResponse *configResponse,
                             IPidTunerCommandsResponse *pidTunerResponse,
                             IMapTuningCommandsResponse *mapTuningResponse,
                             IControlerAdaptationResponse *adaptationResponse,
                             ICandumpResponse *candumpResponse,
                             IFaultServiceCommandsResponse *faultServiceResponse,
                             IDamagedAnswerResponse *damagedResponse = nullptr);

    void setRivaZiraroCommandsResponse(IRivaZiraroCommandsResponse *response);

    void decodeResponse(const std::string &payload, bool suspect = false);

private:
    IBootloaderCommandsResponse *bootloaderResponse;
    IRivaZiraroCommandsResponse *rivaZiraroResponse;
    IConfigCommandsResponse *configResponse;
    IPidTunerCommandsResponse *pidTunerResponse;
    IMapTuningCommandsResponse *mapTuningResponse;
    IControlerAdaptationResponse *adaptationResponse;
    ICandumpResponse *candumpResponse;
    IFaultServiceCommandsResponse *faultServiceResponse;
    IDamagedAnswerResponse *damagedResponse;
};
