/*
 * Turns each decoded Command into a Response and keeps the unit's state between calls: PID
 * settings, tunable maps, configuration segments, faults, virtual input values, and whether
 * logging, the CAN dump and a calibration run are on. answer starts every reply from envelope and
 * hands most request kinds to a helper that fills both the state change and the reply. Refusals
 * are reported in the reply's result field, never by failing. Everything time-dependent (logger
 * timestamps, calibration progress, the map operating point, CAN frame timestamps) reads the
 * injected clock. nextCanFrame and powerOff serve the unit's own streaming and unplugging rather
 * than a request.
 */
#include "simunitresponder.h"

#include "simloggersignals.h"

#include <algorithm>

namespace {

// Faults in this mode count as inactive and all others as active; of the five factory faults one
// has mode 4, so the count answer is 4 active and 1 inactive.
constexpr quint32 InactiveFaultMode = 4;

// Every reply carries version 1, whatever its kind or result.
Response envelope()
{
    Response response;
    response.set_version(1);
    return response;
}

FaultItem fault(quint32 type, quint32 mode, quint32 category, quint32 faultId, quint32 componentId)
{
    FaultItem item;
    item.set_type(type);
    item.set_mode(mode);
    item.set_category(category);
    item.set_faultid(faultId);
    item.set_componentid(componentId);
    return item;
}

// One entry of the CAN traffic: bus goes into the frame's canid field, and length is the number of
// data bytes nextCanFrame generates.
struct CanMessage {
    quint32 bus;
    quint32 msgId;
    bool extended;
    int length;
};

// The traffic on the unit's two buses, cycled one frame per tick; the last
// frame carries no data bytes.
const CanMessage canTraffic[] = {
    {0, 0x1A3, false, 8},
    {0, 0x005, false, 1},
    {1, 0x18FEF100, true, 8},
    {1, 0x7E8, false, 0},
};

// Adaptation steps of each calibration mode, each lasting one phase.
std::vector<DriverCalibrationStatusResp::CalibrationStatus> calibrationSteps(CalibrationMode mode)
{
    using Status = DriverCalibrationStatusResp;
    // Any mode other than the three named ones runs the output steps and then the controller
    // steps, four phases in all.
    switch (mode) {
    case OutputsOnly:
        return {Status::OutputWaiting, Status::OutputAdaptation};
    case ControlersOnly:
        return {Status::ControlerWaiting, Status::ControlerAdaptation};
    case Dynamic:
        return {Status::DynamicAdaptationWaiting, Status::DynamicAdaptation};
    default:
        return {Status::OutputWaiting, Status::OutputAdaptation, Status::ControlerWaiting,
                Status::ControlerAdaptation};
    }
}

// Axis breakpoints must rise strictly, or the unit cannot interpolate.
bool keepsRising(const std::vector<int> &axis, size_t position, int label)
{
    // Only the immediate neighbours are compared, and the first and last positions check just one
    // side; with axis {1000, 2000, 3000}, 2500 at position 1 passes, while 3000 at position 1
    // fails because it is not below its right neighbour.
    return (position == 0 || axis[position - 1] < label)
        && (position + 1 >= axis.size() || label < axis[position + 1]);
}

} // namespace

// Each instance starts from factory values, so two units never share tuned PIDs, maps or segments.
SimUnitResponder::SimUnitResponder(const QString &serialNumber, Clock clock)
    : serialNumber(serialNumber), clock(std::move(clock)), maps(factoryMaps())
{
    for (quint32 id = 0; id < PidCount; ++id)
        pids[id] = factoryPid(id);
    for (quint32 segment = 0; segment < ConfigSegmentCount; ++segment)
        segments[segment] = factoryConfigSegment(segment, serialNumber);
    faults = {
        fault(1, 2, 17, 0x1006, 3),
        fault(0, 4, 2, 0x101, 5),
        fault(0, 1, 4, 0x311, 0),
        fault(0, 3, 17, 0xFFFF, 1),
        // Type, mode and category that no table knows.
        fault(2, 0, 5, 0x10, 7),
    };
}

SimUnitResponder::Pid SimUnitResponder::factoryPid(quint32 pidId)
{
    // Factory PID n has p = 100 + 10·n, i = 20 + n, d = 5 and limits -1000 to 1000; for example,
    // PID 2 is p 120, i 22. A reset request restores these values.
    return {100 + 10 * int(pidId), 20 + int(pidId), 5, -1000, 1000};
}

const SimMap *SimUnitResponder::findMap(quint32 mapId) const
{
    // Map ids are plain indexes into maps; an id past the end gives null, and callers then answer
    // with the map id alone.
    return mapId < maps.size() ? &maps[mapId] : nullptr;
}

// The switch names every request case, so each Command gets exactly one reply; a Command with no
// request set is answered with commandDecodeError.
Response SimUnitResponder::answer(const Command &command)
{
    Response response = envelope();
    switch (command.req_case()) {
    case Command::kPing:
        // The pong echoes the ping's sequence number, which lets the host pair it with its ping.
        response.mutable_pong()->set_seq_no(command.ping().seq_no());
        break;
    case Command::kCandumpStart:
        // Only the flag changes here; powerOff clears it again.
        candump = true;
        response.mutable_candumpstart();
        break;
    case Command::kCandumpStop:
        candump = false;
        response.mutable_candumpstop();
        break;
    case Command::kGetDeviceId: {
        DeviceId *id = response.mutable_deviceid();
        id->set_mcuid(serialNumber.toStdString());
        id->set_qspiflashid(std::string("\xEF\x40\x18", 3));
        id->set_storageid(std::string("\x00\x00\x00\x01", 4));
        break;
    }
    case Command::kGetFirmwareId: {
        FirmwareId *id = response.mutable_firmwareid();
        id->set_major_version(FirmwareMajor);
        id->set_minor_version(FirmwareMinor);
        id->set_build_version(FirmwareBuild);
        break;
    }
    case Command::kLoggerStart:
        answerLoggerStart(command.loggerstart(), response);
        break;
    case Command::kLoggerStop:
        logging = false;
        response.mutable_loggerstopped();
        break;
    case Command::kLoggerGetData:
        answerLoggerData(response);
        break;
    case Command::kVirtualInputOverride:
        // An override is only acknowledged: no stored value changes. Ids outside 0 to
        // VirtualInputCount-1 are refused.
        if (command.virtualinputoverride().virtualinputid() < quint32(VirtualInputCount))
            response.mutable_virtualinputoverride()->set_virtualinputid(
                command.virtualinputoverride().virtualinputid());
        else
            response.set_result(notSupported);
        break;
    case Command::kVirtualInputSet: {
        const quint32 id = command.virtualinputset().virtualinputid();
        if (id < quint32(VirtualInputCount)) {
            // The stored value is what the logger reports for channel FirstVirtualInputChannel +
            // id from then on.
            virtualInputs[id] = command.virtualinputset().virtualinputvalue();
            response.mutable_virtualinputset()->set_virtualinputid(id);
        } else {
            response.set_result(notSupported);
        }
        break;
    }
    case Command::kPidTunerStart:
        response.mutable_pidtunerstart()->set_pidcount(PidCount);
        break;
    case Command::kPidTunerSet:
    case Command::kPidTunerGet:
    case Command::kPidTunerReset:
        answerPid(command, response);
        break;
    case Command::kMapTunerStart:
        // The count is the current number of maps, 3 from the factory.
        response.mutable_maptunerstart()->set_mapcount(quint32(maps.size()));
        break;
    case Command::kMapTunerGetMapDetails: {
        const quint32 mapId = command.maptunergetmapdetails().mapid();
        MapTunerGetMapDetailsResp *details = response.mutable_maptunergetmapdetails();
        details->set_mapid(mapId);
        // For an unknown map id, the sizes are left unset.
        if (const SimMap *map = findMap(mapId)) {
            details->set_sizex(quint32(map->x.size()));
            details->set_sizey(quint32(map->y.size()));
        }
        break;
    }
    case Command::kMapTunerSetMapLabel:
    case Command::kMapTunerGetMapLabel:
        answerMapLabel(command, response);
        break;
    case Command::kMapTunerSetMapValue:
    case Command::kMapTunerGetMapValue:
        answerMapValue(command, response);
        break;
    case Command::kMapTunerGetMap:
    case Command::kMapTunerGetLastGetValue:
        answerMap(command, response);
        break;
    case Command::kWriteConfiguration:
    case Command::kReadConfiguration:
    case Command::kEraseConfiguration:
    case Command::kWriteCalibration:
        answerConfiguration(command, response);
        break;
    case Command::kCalibrationStart:
    case Command::kCalibrationStatus:
    case Command::kCalibrationErase:
        answerCalibration(command, response);
        break;
    case Command::kFaultGetFaultCount:
    case Command::kFaultGetFaults:
    case Command::kFaultCleanFaults:
        answerFaults(command, response);
        break;
    case Command::kIoTunerSetInputParamReq: {
        // No input of this unit has tunable parameters.
        IoTunerSetInputParamResp *tuner = response.mutable_iotunersetinputparamresp();
        tuner->set_inputid(command.iotunersetinputparamreq().inputid());
        tuner->set_paramid(command.iotunersetinputparamreq().paramid());
        tuner->set_status(IoTunerSetInputParamResp::ParamNotKnown);
        break;
    }
    case Command::kResetToBootloader:
    case Command::kFirmwarePublicKey:
    case Command::kEncryptionPublicKey:
    case Command::kAesKey:
    case Command::kCommand:
    case Command::kGetModuleKey:
    case Command::kReset:
    case Command::kKeyExchange:
        // Key and firmware services belong to the bootloader, which this
        // unit never enters.
        response.set_result(notSupported);
        break;
    // A payload that parses as a Command with no request set is treated as undecodable.
    case Command::REQ_NOT_SET:
        response.set_result(commandDecodeError);
        break;
    }
    return response;
}

void SimUnitResponder::answerLoggerStart(const RivaziraroStart &request, Response &response)
{
    const auto &inputs = request.inputs();
    // The request is refused when it lists too many channels or any channel at or above
    // MaxLoggerChannels; a refusal returns before touching the logger, so a run already going
    // keeps its channels and sequence.
    const bool valid = quint32(inputs.size()) <= MaxLoggerChannels
        && std::all_of(inputs.begin(), inputs.end(),
                       [](quint32 channel) { return channel < MaxLoggerChannels; });
    if (!valid) {
        response.set_result(notSupported);
        return;
    }
    // Passive mode only changes who reads the samples (the unit's own
    // recorder), so it starts the same way.
    loggerChannels.assign(inputs.begin(), inputs.end());
    // Each start restarts the sequence, so the first data reply after it carries 0.
    loggerSeqNo = 0;
    logging = true;
    response.mutable_loggerstarted();
}

void SimUnitResponder::answerLoggerData(Response &response)
{
    if (!logging) {
        response.set_result(notSupported);
        return;
    }
    // One clock reading serves both the timestamp and every sample, so all channels in a reply
    // belong to the same instant.
    const quint32 now = clock();
    RivaziraroDataResp *data = response.mutable_loggerdata();
    // Post-increment: every data reply consumes one sequence number, even if that reply never
    // reaches the host.
    data->set_seqno(loggerSeqNo++);
    data->set_timestamp(now);
    for (quint32 channel : loggerChannels) {
        // Channels from FirstVirtualInputChannel up report the value last set for that virtual
        // input (0 until set); lower channels get a simulated signal for the channel at this time.
        data->add_data(channel >= FirstVirtualInputChannel
                           ? virtualInputs[channel - FirstVirtualInputChannel]
                           : simulatedSample(channel, now));
    }
}

void SimUnitResponder::answerPid(const Command &command, Response &response)
{
    // Each valid case returns early; an out-of-range PID id breaks out of the switch to the
    // notSupported result at the end.
    switch (command.req_case()) {
    case Command::kPidTunerSet: {
        const PidTunerSetPidReq &set = command.pidtunerset();
        if (set.pidid() >= PidCount)
            break;
        // All five parameters are replaced together; there is no partial update.
        pids[set.pidid()] = {set.p(), set.i(), set.d(), set.lowlimit(), set.highlimit()};
        response.mutable_pidtunerset()->set_pidid(set.pidid());
        return;
    }
    case Command::kPidTunerGet: {
        const quint32 id = command.pidtunerget().pidid();
        if (id >= PidCount)
            break;
        PidTunerGetPidResp *get = response.mutable_pidtunerget();
        get->set_pidid(id);
        get->set_p(pids[id].p);
        get->set_i(pids[id].i);
        get->set_d(pids[id].d);
        get->set_lowlimit(pids[id].lowLimit);
        get->set_highlimit(pids[id].highLimit);
        return;
    }
    // Only kPidTunerReset reaches here, since answer routes just the three PID commands to this
    // method.
    default: {
        const quint32 id = command.pidtunerreset().pidid();
        if (id >= PidCount)
            break;
        pids[id] = factoryPid(id);
        response.mutable_pidtunerreset()->set_pidid(id);
        return;
    }
    }
    response.set_result(notSupported);
}

void SimUnitResponder::answerMapLabel(const Command &command, Response &response)
{
    // Set and get share the parsing and validation, so both give the same result code for the same
    // map, axis and position.
    const bool set = command.req_case() == Command::kMapTunerSetMapLabel;
    const quint32 mapId = set ? command.maptunersetmaplabel().mapid() : command.maptunergetmaplabel().mapid();
    const int axis = set ? command.maptunersetmaplabel().axis() : command.maptunergetmaplabel().axis();
    const quint32 position = set ? command.maptunersetmaplabel().position()
                                 : command.maptunergetmaplabel().position();

    MapTunerCommandResult result = mapTunerOk;
    int label = 0;
    if (mapId >= maps.size()) {
        result = mapTunerMapNotFound;
    } else {
        // Any axis other than yAxis picks the x breakpoints at first, but the next check refuses
        // any axis that is neither x nor y before they are used.
        std::vector<int> &breakpoints = axis == yAxis ? maps[mapId].y : maps[mapId].x;
        if ((axis != xAxis && axis != yAxis) || position >= breakpoints.size()) {
            result = mapTunerValidationError;
        } else if (!set) {
            label = breakpoints[position];
        } else if (!keepsRising(breakpoints, position, command.maptunersetmaplabel().label())) {
            result = mapTunerWrongValue;
        } else {
            breakpoints[position] = command.maptunersetmaplabel().label();
        }
    }

    // Replies always echo the request's map, axis and position; a failed get reports label 0.
    if (set) {
        MapTunerSetMapLabelResp *answer = response.mutable_maptunersetmaplabel();
        answer->set_mapid(mapId);
        answer->set_axis(MapTunerMapAxis(axis));
        answer->set_position(position);
        answer->set_result(result);
    } else {
        MapTunerGetMapLabelResp *answer = response.mutable_maptunergetmaplabel();
        answer->set_mapid(mapId);
        answer->set_axis(MapTunerMapAxis(axis));
        answer->set_position(position);
        answer->set_label(label);
        answer->set_result(result);
    }
}

void SimUnitResponder::answerMapValue(const Command &command, Response &response)
{
    const bool set = command.req_case() == Command::kMapTunerSetMapValue;
    const quint32 mapId = set ? command.maptunersetmapvalue().mapid() : command.maptunergetmapvalue().mapid();
    const quint32 x = set ? command.maptunersetmapvalue().x() : command.maptunergetmapvalue().x();
    const quint32 y = set ? command.maptunersetmapvalue().y() : command.maptunergetmapvalue().y();

    MapTunerCommandResult result = mapTunerOk;
    int value = 0;
    if (mapId >= maps.size()) {
        result = mapTunerMapNotFound;
    } else if (x >= maps[mapId].x.size() || y >= maps[mapId].y.size()) {
        result = mapTunerValidationError;
    } else {
        // Values are stored row by row: in the 6-wide pressure map, x=2, y=1 is index 1·6 + 2 = 8,
        // which holds 200 + 80 + 25 = 305.
        int &cell = maps[mapId].values[y * maps[mapId].x.size() + x];
        if (set)
            cell = command.maptunersetmapvalue().value();
        // After a set, value holds the new content, but only the get reply carries a value.
        value = cell;
    }

    if (set) {
        MapTunerSetMapValueResp *answer = response.mutable_maptunersetmapvalue();
        answer->set_mapid(mapId);
        answer->set_x(x);
        answer->set_y(y);
        answer->set_result(result);
    } else {
        MapTunerGetMapValueResp *answer = response.mutable_maptunergetmapvalue();
        answer->set_mapid(mapId);
        answer->set_x(x);
        answer->set_y(y);
        answer->set_value(value);
        answer->set_result(result);
    }
}

void SimUnitResponder::answerMap(const Command &command, Response &response)
{
    // A whole-map request returns copies of both axes and all values as they stand now, tuned
    // changes included.
    if (command.req_case() == Command::kMapTunerGetMap) {
        const quint32 mapId = command.maptunergetmap().mapid();
        MapTunerGetMapResp *answer = response.mutable_maptunergetmap();
        answer->set_mapid(mapId);
        if (const SimMap *map = findMap(mapId)) {
            answer->mutable_x()->Add(map->x.begin(), map->x.end());
            answer->mutable_y()->Add(map->y.begin(), map->y.end());
            answer->mutable_values()->Add(map->values.begin(), map->values.end());
        }
        return;
    }
    // The operating point wanders over the map as the simulated vehicle drives.
    const quint32 mapId = command.maptunergetlastgetvalue().mapid();
    MapTunerGetLastGetValueResp *answer = response.mutable_maptunergetlastgetvalue();
    answer->set_mapid(mapId);
    if (const SimMap *map = findMap(mapId)) {
        // x advances each second and y every three seconds, both wrapping; at clock 7500 the
        // pressure map gives x = 7 % 6 = 1 and y = 2 % 4 = 2, so the value is cell 13, which is
        // 290.
        const quint32 now = clock();
        const quint32 x = now / 1000 % map->x.size();
        const quint32 y = now / 3000 % map->y.size();
        answer->set_x(int(x));
        answer->set_y(int(y));
        answer->set_value(map->values[y * map->x.size() + x]);
    }
}

void SimUnitResponder::answerConfiguration(const Command &command, Response &response)
{
    switch (command.req_case()) {
    case Command::kWriteConfiguration: {
        const WriteConfigurationReq &write = command.writeconfiguration();
        WriteConfigurationResp *answer = response.mutable_writeconfiguration();
        answer->set_segment(write.segment());
        // Out-of-range segments are refused with no byte count, and nothing is stored.
        if (write.segment() >= ConfigSegmentCount) {
            answer->set_result(notSupported);
            return;
        }
        // The written bytes replace the segment verbatim, without length or padding checks, and
        // later reads hand them back unchanged.
        segments[write.segment()] = QByteArray::fromStdString(write.data());
        answer->set_result(ok);
        answer->set_byteswritten(quint32(write.data().size()));
        return;
    }
    case Command::kReadConfiguration: {
        const quint32 segment = command.readconfiguration().segment();
        ReadConfigurationResp *answer = response.mutable_readconfiguration();
        answer->set_segment(segment);
        const bool known = segment < ConfigSegmentCount;
        answer->set_result(known ? ok : notSupported);
        // An unknown segment still gets data: erased flash, alongside the notSupported result.
        answer->set_data((known ? segments[segment] : erasedConfigSegment()).toStdString());
        return;
    }
    case Command::kEraseConfiguration: {
        const quint32 segment = command.eraseconfiguration().segment();
        EraseConfigurationResp *answer = response.mutable_eraseconfiguration();
        answer->set_segment(segment);
        if (segment >= ConfigSegmentCount) {
            answer->set_result(notSupported);
            return;
        }
        // Erasing leaves just the four 0xFF bytes, not a page-sized block.
        segments[segment] = erasedConfigSegment();
        answer->set_result(ok);
        return;
    }
    default: {
        // Nothing reads calibration data back, so the unit only counts it.
        WriteCalibrationResp *answer = response.mutable_writecalibration();
        answer->set_result(ok);
        answer->set_byteswritten(quint32(command.writecalibration().data().size()));
        return;
    }
    }
}

void SimUnitResponder::answerCalibration(const Command &command, Response &response)
{
    switch (command.req_case()) {
    case Command::kCalibrationStart: {
        const int mode = command.calibrationstart().calibrationmode();
        // An invalid mode is refused before any calibration state changes, so a run already going
        // continues.
        if (!CalibrationMode_IsValid(mode)) {
            response.set_result(notSupported);
            return;
        }
        calibrating = true;
        calibrationMode = CalibrationMode(mode);
        calibrationStartedAt = clock();
        response.mutable_calibrationstart();
        return;
    }
    case Command::kCalibrationStatus: {
        auto status = DriverCalibrationStatusResp::Idle;
        if (calibrating) {
            const auto steps = calibrationSteps(calibrationMode);
            // The phase is the elapsed time divided by CalibrationPhaseMs; with OutputsOnly (two
            // steps), a query after two whole phases finds no step left, answers Idle and ends the
            // run. The unsigned subtraction still gives the elapsed time if the clock wraps.
            const quint32 step = (clock() - calibrationStartedAt) / CalibrationPhaseMs;
            if (step < steps.size())
                status = steps[step];
            else
                calibrating = false;
        }
        response.mutable_calibrationstatus()->set_status(status);
        return;
    }
    default:
        // Erasing only acknowledges; it does not end a calibration in progress.
        response.mutable_calibrationerase();
        return;
    }
}

void SimUnitResponder::answerFaults(const Command &command, Response &response)
{
    switch (command.req_case()) {
    case Command::kFaultGetFaultCount: {
        const auto inactive = quint32(std::count_if(faults.begin(), faults.end(), [](const FaultItem &item) {
            return item.mode() == InactiveFaultMode;
        }));
        FaultGetFaultCountResp *count = response.mutable_faultgetfaultcount();
        count->set_activefaultcount(quint32(faults.size()) - inactive);
        count->set_inactivefaultcount(inactive);
        return;
    }
    case Command::kFaultGetFaults: {
        FaultGetFaultsResp *list = response.mutable_faultgetfaults();
        for (const FaultItem &item : faults)
            *list->add_faults() = item;
        return;
    }
    default:
        // After clearing, both counts answer 0 and the fault list is empty, until the next
        // construction.
        faults.clear();
        response.mutable_faultcleanfaults();
        return;
    }
}

Response SimUnitResponder::nextCanFrame()
{
    // canFrameCount rises with every frame sent, so the four messages repeat in order.
    const CanMessage &message = canTraffic[canFrameCount % std::size(canTraffic)];
    std::string data(size_t(message.length), '\0');
    for (int k = 0; k < message.length; ++k)
        data[size_t(k)] = char((canFrameCount * quint32(k + 1) + message.msgId) & 0xFF);
    ++canFrameCount;

    Response response = envelope();
    CandumpResp *frame = response.mutable_candump();
    frame->set_canid(message.bus);
    frame->set_timestamp(clock());
    frame->set_msgid(message.msgId);
    frame->set_isextended(message.extended);
    frame->set_data(data);
    return response;
}

// Only the running activities stop; maps, PIDs, segments, faults and virtual input values survive,
// as flash and settings on a real unit would.
void SimUnitResponder::powerOff()
{
    logging = false;
    candump = false;
    calibrating = false;
}
