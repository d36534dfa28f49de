// Any payload from the unit reaches at most one handler, the one its answer
// names, with the answer's own values; with no handlers given nothing is
// called at all. Marked suspect, it reaches the damaged-answer handler alone,
// once.

#include "commandsresponsereceiver.h"
#include "fuzzcheck.h"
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

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// Passes only the two named axes, so a raw axis value from the payload that is neither fails the
// run.
bool validAxis(IMapTuningCommandsResponse::MapAxis axis)
{
    return axis == IMapTuningCommandsResponse::AxisX || axis == IMapTuningCommandsResponse::AxisY;
}

// Compares numerically, so any value from Ok to MapNotFound inclusive passes and anything outside
// that range reaching a handler fails the run.
bool validResult(IMapTuningCommandsResponse::MapCommandResult result)
{
    return result >= IMapTuningCommandsResponse::Ok && result <= IMapTuningCommandsResponse::MapNotFound;
}

// Notes the name of every call, and what came with the calls whose values
// are passed on as they are.
class Recorder : public IBootloaderCommandsResponse,
                 public IRivaZiraroCommandsResponse,
                 public IConfigCommandsResponse,
                 public IPidTunerCommandsResponse,
                 public IMapTuningCommandsResponse,
                 public IControlerAdaptationResponse,
                 public ICandumpResponse,
                 public IFaultServiceCommandsResponse,
                 public IDamagedAnswerResponse {
public:
    // The names in arrival order; the target compares the whole vector, so a second call or a
    // wrong name both show.
    std::vector<std::string> calls;

    // Only the name is kept; the kind and the number that come with it are not checked.
    void damagedAnswer(Kind, unsigned int) override { calls.push_back("damagedAnswer"); }
    // The last logger data, or for a map its x labels, y labels and values joined in that order.
    std::vector<int> values;
    // The data of the last readConfiguration or candump call, byte for byte.
    std::string bytes;
    // Stays zero unless faultGetFaultsResp runs.
    size_t faultCount = 0;

    void commandResult(CommandResult) override { calls.push_back("commandResult"); }
    void pong(unsigned int) override { calls.push_back("pong"); }
    void modulePublicKey() override { calls.push_back("modulePublicKey"); }

    void loggerStarted() override { calls.push_back("loggerStarted"); }
    void loggerDataReceived(unsigned int, unsigned int, std::vector<int> &&data) override
    {
        calls.push_back("loggerDataReceived");
        // Takes over the passed vector, so values holds exactly what the receiver sent.
        values = std::move(data);
    }
    void loggerStopped() override { calls.push_back("loggerStopped"); }

    void writeConfiguration(unsigned int, unsigned int) override { calls.push_back("writeConfiguration"); }
    void readConfiguration(unsigned int, unsigned int, const std::string &data) override
    {
        calls.push_back("readConfiguration");
        bytes = data;
    }
    void eraseConfiguration(unsigned int, unsigned int) override { calls.push_back("eraseConfiguration"); }
    void writeCalibration(unsigned int, unsigned int) override { calls.push_back("writeCalibration"); }

    void pidTunerStartResp(int) override { calls.push_back("pidTunerStartResp"); }
    void pidTunerSetPidResp(unsigned int) override { calls.push_back("pidTunerSetPidResp"); }
    void pidTunerGetPidResp(unsigned int, int, int, int, int, int) override { calls.push_back("pidTunerGetPidResp"); }
    void pidTunerResetResp(unsigned int) override { calls.push_back("pidTunerResetResp"); }

    void mapTuningStart(unsigned int) override { calls.push_back("mapTuningStart"); }
    void mapTuningMapDetails(unsigned int, unsigned int, unsigned int) override
    {
        calls.push_back("mapTuningMapDetails");
    }
    void mapTuningGetMapLabel(unsigned int, MapAxis axis, unsigned int, int, MapCommandResult result) override
    {
        // The check comes before the name is recorded, so an invalid axis or result aborts the run
        // before any call is noted.
        FUZZ_CHECK(validAxis(axis) && validResult(result));
        calls.push_back("mapTuningGetMapLabel");
    }
    void mapTuningSetMapLabel(unsigned int, MapAxis axis, unsigned int, MapCommandResult result) override
    {
        FUZZ_CHECK(validAxis(axis) && validResult(result));
        calls.push_back("mapTuningSetMapLabel");
    }
    void mapTuningGetMapValue(unsigned int, unsigned int, unsigned int, int, MapCommandResult result) override
    {
        FUZZ_CHECK(validResult(result));
        calls.push_back("mapTuningGetMapValue");
    }
    void mapTuningSetMapValue(unsigned int, unsigned int, unsigned int, MapCommandResult result) override
    {
        FUZZ_CHECK(validResult(result));
        calls.push_back("mapTuningSetMapValue");
    }
    void mapTuningMap(unsigned int, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                      std::vector<int> &&mapValues) override
    {
        calls.push_back("mapTuningMap");
        // Joined rather than kept apart because the target compares only the total length: 2 x
        // labels, 3 y labels and 6 values give 11.
        values = std::move(xLabels);
        values.insert(values.end(), yLabels.begin(), yLabels.end());
        values.insert(values.end(), mapValues.begin(), mapValues.end());
    }
    void mapTuningGetLastGetValue(unsigned int, int, int, int) override { calls.push_back("mapTuningGetLastGetValue"); }

    void adaptationStart() override { calls.push_back("adaptationStart"); }
    void adaptationStatus(AdaptationStatus status) override
    {
        // Any other status reaching the handler fails the run.
        FUZZ_CHECK(status == Idle || status == Busy);
        calls.push_back("adaptationStatus");
    }

    void candumpStart() override { calls.push_back("candumpStart"); }
    void candumpStop() override { calls.push_back("candumpStop"); }
    void candump(int, int, int, bool, const std::string &data) override
    {
        calls.push_back("candump");
        bytes = data;
    }

    void faultGetFaultCountResp(int, int) override { calls.push_back("faultGetFaultCountResp"); }
    void faultGetFaultsResp(std::vector<FaultItemData> &&faults) override
    {
        calls.push_back("faultGetFaultsResp");
        // Only the count is kept; the items themselves are not compared.
        faultCount = faults.size();
    }
    void faultCleanFaultsResp() override { calls.push_back("faultCleanFaultsResp"); }
};

// The handler each kind of answer is for; the kinds not listed have none.
const std::map<Response::RespCase, std::string> handlers = {
    {Response::kResult, "commandResult"},
    {Response::kPong, "pong"},
    {Response::kPublicKey, "modulePublicKey"},
    {Response::kCandumpStart, "candumpStart"},
    {Response::kCandumpStop, "candumpStop"},
    {Response::kCandump, "candump"},
    {Response::kLoggerStarted, "loggerStarted"},
    {Response::kLoggerStopped, "loggerStopped"},
    {Response::kLoggerData, "loggerDataReceived"},
    {Response::kPidTunerStart, "pidTunerStartResp"},
    {Response::kPidTunerSet, "pidTunerSetPidResp"},
    {Response::kPidTunerGet, "pidTunerGetPidResp"},
    {Response::kPidTUnerReset, "pidTunerResetResp"},
    {Response::kMapTunerStart, "mapTuningStart"},
    {Response::kMapTunerGetMapDetails, "mapTuningMapDetails"},
    {Response::kMapTunerSetMapLabel, "mapTuningSetMapLabel"},
    {Response::kMapTunerGetMapLabel, "mapTuningGetMapLabel"},
    {Response::kMapTunerSetMapValue, "mapTuningSetMapValue"},
    {Response::kMapTunerGetMapValue, "mapTuningGetMapValue"},
    {Response::kMapTunerGetMap, "mapTuningMap"},
    {Response::kMapTunerGetLastGetValue, "mapTuningGetLastGetValue"},
    {Response::kWriteConfiguration, "writeConfiguration"},
    {Response::kReadConfiguration, "readConfiguration"},
    {Response::kEraseConfiguration, "eraseConfiguration"},
    {Response::kWriteCalibration, "writeCalibration"},
    {Response::kCalibrationStart, "adaptationStart"},
    {Response::kCalibrationStatus, "adaptationStatus"},
    {Response::kFaultGetFaultCount, "faultGetFaultCountResp"},
    {Response::kFaultGetFaults, "faultGetFaultsResp"},
    {Response::kFaultCleanFaults, "faultCleanFaultsResp"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Copied once so the receiver and the protobuf parser below see the same bytes; a zero size
    // gives an empty payload.
    const std::string payload(reinterpret_cast<const char *>(data), size);

    Recorder recorder;
    // One recorder stands behind every interface, so any handler the receiver calls lands in the
    // same calls list; eight pointers here, nine for the suspecting receiver below.
    CommandsResponseReceiver receiver(&recorder, &recorder, &recorder, &recorder, &recorder, &recorder,
                                      &recorder, &recorder);
    receiver.decodeResponse(payload);
    // Holds whatever the payload is, before its meaning is known.
    FUZZ_CHECK(recorder.calls.size() <= 1);

    Response response;
    // An independent parse of the same bytes decides what the receiver should have done; if the
    // parser rejects them, no handler may run.
    if (!response.ParseFromString(payload)) {
        FUZZ_CHECK(recorder.calls.empty());
    } else {
        // An empty payload parses to a message with no answer set; RESP_NOT_SET is not in the map,
        // so no call is expected.
        const auto handler = handlers.find(response.resp_case());
        if (handler == handlers.end()) {
            FUZZ_CHECK(recorder.calls.empty());
        } else {
            FUZZ_CHECK(recorder.calls == std::vector<std::string>{handler->second});
        }
        // Value checks only for the kinds whose data the recorder keeps; the other kinds need only
        // the name check above.
        switch (response.resp_case()) {
        case Response::kLoggerData: {
            const auto &sent = response.loggerdata().data();
            // The repeated field is copied into a vector and compared element for element: sent 3
            // and -1 must arrive as 3 and -1.
            FUZZ_CHECK(recorder.values == std::vector<int>(sent.begin(), sent.end()));
            break;
        }
        case Response::kMapTunerGetMap: {
            const MapTunerGetMapResp &map = response.maptunergetmap();
            // The three field sizes are summed as ints before the cast; only this total is
            // checked, not the order of the values.
            FUZZ_CHECK(recorder.values.size() == size_t(map.x_size() + map.y_size() + map.values_size()));
            break;
        }
        case Response::kReadConfiguration:
            FUZZ_CHECK(recorder.bytes == response.readconfiguration().data());
            break;
        case Response::kCandump:
            FUZZ_CHECK(recorder.bytes == response.candump().data());
            break;
        case Response::kFaultGetFaults:
            FUZZ_CHECK(recorder.faultCount == size_t(response.faultgetfaults().faults_size()));
            break;
        default:
            break;
        }
    }

    // A fresh recorder, so calls from the first receiver do not count here.
    Recorder damaged;
    CommandsResponseReceiver suspecting(&damaged, &damaged, &damaged, &damaged, &damaged, &damaged, &damaged,
                                        &damaged, &damaged);
    // With true the payload is treated as suspect: whatever its bytes, even empty or a valid
    // answer, exactly one damagedAnswer call must follow and no other handler.
    suspecting.decodeResponse(payload, true);
    FUZZ_CHECK(damaged.calls == std::vector<std::string>{"damagedAnswer"});

    // With every handler null, both plain and suspect decoding must simply return; the only check
    // is that the run survives.
    CommandsResponseReceiver nobody(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    nobody.decodeResponse(payload);
    nobody.decodeResponse(payload, true);
    // libFuzzer expects zero; failures surface through FUZZ_CHECK aborting instead.
    return 0;
}
