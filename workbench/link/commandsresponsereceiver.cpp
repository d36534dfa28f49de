/*
 * Parses each payload as a Response and dispatches it by its answer case to one of the handler
 * interfaces given at construction. On the way, protobuf fields and enums are converted into the
 * handlers' own types. A suspect payload takes a separate path: parsed or not, it goes only to the
 * damaged-answer handler, with the key of the read it answered when there is one, so that the
 * waiting window can ask again. A whole payload that fails to parse, an answer case with no
 * branch, or a branch whose handler is null ends without any call.
 */
#include "commandsresponsereceiver.h"

#include "ibootloadercommandsresponse.h"
#include "icandumpresponse.h"
#include "iconfigcommandsresponse.h"
#include "icontroleradaptationresponse.h"
#include "idamagedanswerresponse.h"
#include "ifaultservicecommandsresponse.h"
#include "imaptuningcommandsresponse.h"
#include "ipidtunercommandsresponse.h"
#include "irivazirarocommandsresponse.h"

#include "commands.pb.h"

#include <google/protobuf/repeated_field.h>

namespace {

IMapTuningCommandsResponse::MapAxis toMapAxis(MapTunerMapAxis axis)
{
    // Any value other than yAxis, numbers the schema does not name included, becomes AxisX.
    return axis == yAxis ? IMapTuningCommandsResponse::AxisY : IMapTuningCommandsResponse::AxisX;
}

// Out-of-range results are folded into the nearest kind of failure, or
// success for a negative value, as the handlers have always seen them.
IMapTuningCommandsResponse::MapCommandResult toMapResult(MapTunerCommandResult result)
{
    // Between mapTunerOk and mapTunerMapNotFound the number is cast unchanged to the handler's
    // enum, so the two enums must number their results alike.
    if (result < mapTunerOk)
        return IMapTuningCommandsResponse::Ok;
    if (result > mapTunerMapNotFound)
        return IMapTuningCommandsResponse::ValidationError;
    return IMapTuningCommandsResponse::MapCommandResult(result);
}

IControlerAdaptationResponse::AdaptationStatus
toAdaptationStatus(DriverCalibrationStatusResp::CalibrationStatus status)
{
    // Every status other than Idle, unknown numbers included, is reported as Busy.
    return status == DriverCalibrationStatusResp::Idle ? IControlerAdaptationResponse::Idle
                                                       : IControlerAdaptationResponse::Busy;
}

std::vector<int> toVector(const google::protobuf::RepeatedField<int32_t> &field)
{
    // Copies the repeated values in wire order; an empty field gives an empty vector.
    return std::vector<int>(field.begin(), field.end());
}

std::vector<FaultItemData> toFaultItems(const FaultGetFaultsResp &response)
{
    std::vector<FaultItemData> faults;
    faults.reserve(size_t(response.faults_size()));
    for (const FaultItem &item : response.faults()) {
        // Each field is converted to the unsigned width FaultItemData holds, so a wider value
        // keeps only its low bits.
        faults.push_back({uint8_t(item.type()), uint8_t(item.mode()), uint16_t(item.category()),
                          uint16_t(item.componentid()), uint16_t(item.faultid())});
    }
    return faults;
}

}

// Stores the handler pointers as given; none is checked here, each is checked at its own dispatch.
CommandsResponseReceiver::CommandsResponseReceiver(
    IBootloaderCommandsResponse *bootloaderResponse,
    IRivaZiraroCommandsResponse *rivaZiraroResponse, IConfigCommandsResponse *configResponse,
    IPidTunerCommandsResponse *pidTunerResponse, IMapTuningCommandsResponse *mapTuningResponse,
    IControlerAdaptationResponse *adaptationResponse, ICandumpResponse *candumpResponse,
    IFaultServiceCommandsResponse *faultServiceResponse, IDamagedAnswerResponse *damagedResponse)
    : bootloaderResponse(bootloaderResponse),
      rivaZiraroResponse(rivaZiraroResponse),
      configResponse(configResponse),
      pidTunerResponse(pidTunerResponse),
      mapTuningResponse(mapTuningResponse),
      adaptationResponse(adaptationResponse),
      candumpResponse(candumpResponse),
      faultServiceResponse(faultServiceResponse),
      damagedResponse(damagedResponse)
{
}

void CommandsResponseReceiver::setRivaZiraroCommandsResponse(IRivaZiraroCommandsResponse *response)
{
    // Replaces only the logger handler; a null one makes logger answers drop from then on.
    rivaZiraroResponse = response;
}

namespace {

// The reads a window waits for by their key; every other kind is only
// dropped.
void damagedAnswer(IDamagedAnswerResponse &handler, const Response &response)
{
    // Example: a payload that failed to parse has been cleared, so its case is none and it reports
    // Other with key 0. A parsed read reports the segment, map or PID its bytes named.
    switch (response.resp_case()) {
    case Response::kReadConfiguration:
        handler.damagedAnswer(IDamagedAnswerResponse::ConfigurationRead, response.readconfiguration().segment());
        break;
    case Response::kMapTunerGetMapDetails:
        handler.damagedAnswer(IDamagedAnswerResponse::MapDetails, response.maptunergetmapdetails().mapid());
        break;
    case Response::kMapTunerGetMap:
        handler.damagedAnswer(IDamagedAnswerResponse::MapValues, response.maptunergetmap().mapid());
        break;
    case Response::kPidTunerGet:
        handler.damagedAnswer(IDamagedAnswerResponse::PidRead, response.pidtunerget().pidid());
        break;
    default:
        handler.damagedAnswer(IDamagedAnswerResponse::Other, 0);
        break;
    }
}

}

void CommandsResponseReceiver::decodeResponse(const std::string &payload, bool suspect)
{
    Response response;
    // Parsing comes before the suspect check because a suspect answer is still read for its key.
    const bool parsed = response.ParseFromString(payload);
    if (suspect) {
        if (damagedResponse) {
            if (!parsed)
                response.Clear();
            damagedAnswer(*damagedResponse, response);
        }
        // A suspect answer never reaches its usual handler, even when it parsed, and it is dropped
        // when no damaged-answer handler is set.
        return;
    }
    // A whole payload that does not parse is dropped with no call at all.
    if (!parsed)
        return;

    switch (response.resp_case()) {
    case Response::kResult:
        if (bootloaderResponse)
            bootloaderResponse->commandResult(response.result());
        break;
    case Response::kPong:
        if (bootloaderResponse)
            bootloaderResponse->pong(response.pong().seq_no());
        break;
    case Response::kPublicKey:
        if (bootloaderResponse)
            bootloaderResponse->modulePublicKey();
        break;
    case Response::kCandumpStart:
        if (candumpResponse)
            candumpResponse->candumpStart();
        break;
    case Response::kCandumpStop:
        if (candumpResponse)
            candumpResponse->candumpStop();
        break;
    case Response::kCandump:
        if (candumpResponse) {
            const CandumpResp &frame = response.candump();
            // The three numbers are cast to int, the type the handler takes, and the data bytes
            // are passed on as they came.
            candumpResponse->candump(int(frame.canid()), int(frame.timestamp()),
                                     int(frame.msgid()), frame.isextended(), frame.data());
        }
        break;
    case Response::kLoggerStarted:
        if (rivaZiraroResponse)
            rivaZiraroResponse->loggerStarted();
        break;
    case Response::kLoggerStopped:
        if (rivaZiraroResponse)
            rivaZiraroResponse->loggerStopped();
        break;
    case Response::kLoggerData:
        if (rivaZiraroResponse) {
            const RivaziraroDataResp &data = response.loggerdata();
            // The samples are copied out of the message into a vector, in wire order, before the
            // one call.
            rivaZiraroResponse->loggerDataReceived(data.seqno(), data.timestamp(),
                                                   toVector(data.data()));
        }
        break;
    case Response::kPidTunerStart:
        if (pidTunerResponse)
            pidTunerResponse->pidTunerStartResp(int(response.pidtunerstart().pidcount()));
        break;
    case Response::kPidTunerSet:
        if (pidTunerResponse)
            pidTunerResponse->pidTunerSetPidResp(response.pidtunerset().pidid());
        break;
    case Response::kPidTunerGet:
        if (pidTunerResponse) {
            const PidTunerGetPidResp &pid = response.pidtunerget();
            pidTunerResponse->pidTunerGetPidResp(pid.pidid(), pid.p(), pid.i(), pid.d(),
                                                 pid.lowlimit(), pid.highlimit());
        }
        break;
    case Response::kPidTUnerReset:
        if (pidTunerResponse)
            pidTunerResponse->pidTunerResetResp(response.pidtunerreset().pidid());
        break;
    case Response::kMapTunerStart:
        if (mapTuningResponse)
            mapTuningResponse->mapTuningStart(response.maptunerstart().mapcount());
        break;
    case Response::kMapTunerGetMapDetails:
        if (mapTuningResponse) {
            const MapTunerGetMapDetailsResp &details = response.maptunergetmapdetails();
            mapTuningResponse->mapTuningMapDetails(details.mapid(), details.sizex(),
                                                   details.sizey());
        }
        break;
    case Response::kMapTunerSetMapLabel:
        if (mapTuningResponse) {
            const MapTunerSetMapLabelResp &label = response.maptunersetmaplabel();
            // Both the axis and the result go through the conversions above, so unknown numbers
            // arrive as AxisX and as the nearest known result.
            mapTuningResponse->mapTuningSetMapLabel(label.mapid(), toMapAxis(label.axis()),
                                                    label.position(), toMapResult(label.result()));
        }
        break;
    case Response::kMapTunerGetMapLabel:
        if (mapTuningResponse) {
            const MapTunerGetMapLabelResp &label = response.maptunergetmaplabel();
            mapTuningResponse->mapTuningGetMapLabel(label.mapid(), toMapAxis(label.axis()),
                                                    label.position(), label.label(),
                                                    toMapResult(label.result()));
        }
        break;
    case Response::kMapTunerSetMapValue:
        if (mapTuningResponse) {
            const MapTunerSetMapValueResp &value = response.maptunersetmapvalue();
            mapTuningResponse->mapTuningSetMapValue(value.mapid(), value.x(), value.y(),
                                                    toMapResult(value.result()));
        }
        break;
    case Response::kMapTunerGetMapValue:
        if (mapTuningResponse) {
            const MapTunerGetMapValueResp &value = response.maptunergetmapvalue();
            mapTuningResponse->mapTuningGetMapValue(value.mapid(), value.x(), value.y(),
                                                    value.value(), toMapResult(value.result()));
        }
        break;
    case Response::kMapTunerGetMap:
        if (mapTuningResponse) {
            const MapTunerGetMapResp &map = response.maptunergetmap();
            // Each of the three repeated fields becomes its own vector, with the length it had on
            // the wire.
            mapTuningResponse->mapTuningMap(map.mapid(), toVector(map.x()), toVector(map.y()),
                                            toVector(map.values()));
        }
        break;
    case Response::kMapTunerGetLastGetValue:
        if (mapTuningResponse) {
            const MapTunerGetLastGetValueResp &value = response.maptunergetlastgetvalue();
            mapTuningResponse->mapTuningGetLastGetValue(value.mapid(), value.x(), value.y(),
                                                        value.value());
        }
        break;
    case Response::kWriteConfiguration:
        if (configResponse) {
            const WriteConfigurationResp &write = response.writeconfiguration();
            // The result is passed as an unsigned number, so the handler sees the raw wire value
            // and not an enum.
            configResponse->writeConfiguration(unsigned(write.result()), write.segment());
        }
        break;
    case Response::kReadConfiguration:
        if (configResponse) {
            const ReadConfigurationResp &read = response.readconfiguration();
            configResponse->readConfiguration(unsigned(read.result()), read.segment(),
                                              read.data());
        }
        break;
    case Response::kEraseConfiguration:
        if (configResponse) {
            const EraseConfigurationResp &erase = response.eraseconfiguration();
            configResponse->eraseConfiguration(unsigned(erase.result()), erase.segment());
        }
        break;
    case Response::kWriteCalibration:
        if (configResponse) {
            const WriteCalibrationResp &write = response.writecalibration();
            // The handler gets the count of bytes the unit reports written, not the data.
            configResponse->writeCalibration(unsigned(write.result()), write.byteswritten());
        }
        break;
    case Response::kCalibrationStart:
        if (adaptationResponse)
            adaptationResponse->adaptationStart();
        break;
    case Response::kCalibrationStatus:
        if (adaptationResponse)
            adaptationResponse->adaptationStatus(
                toAdaptationStatus(response.calibrationstatus().status()));
        break;
    case Response::kFaultGetFaultCount:
        if (faultServiceResponse) {
            const FaultGetFaultCountResp &count = response.faultgetfaultcount();
            // Active and inactive counts come in one answer and go out in one call.
            faultServiceResponse->faultGetFaultCountResp(int(count.activefaultcount()),
                                                         int(count.inactivefaultcount()));
        }
        break;
    case Response::kFaultGetFaults:
        if (faultServiceResponse)
            faultServiceResponse->faultGetFaultsResp(toFaultItems(response.faultgetfaults()));
        break;
    case Response::kFaultCleanFaults:
        if (faultServiceResponse)
            faultServiceResponse->faultCleanFaultsResp();
        break;
    default:
        // fatalError, keyExchange, deviceId, firmwareId, the virtual input
        // answers, calibrationErase, the input tuner, and numbers this
        // schema does not know.
        break;
    }
}
