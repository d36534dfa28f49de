/*
 * Builds one Command message for each request, fills in that request's sub-message and fields,
 * stamps the protocol version, and hands the serialized bytes to the ComPort. Each send method
 * makes a fresh Command, so nothing is kept between calls beside the port reference, which must
 * outlive the sender. A request without parameters calls its mutable accessor alone, which is
 * enough to mark that sub-message present, though empty.
 */
#include "commandssender.h"

#include "comport.h"

#include "commands.pb.h"

namespace {
// Written into every command by serialized.
constexpr unsigned int ProtocolVersion = 1;

// Only AxisY needs writing: x is the wire's default, and so is any stray value.
template<typename Request>
void setAxis(Request *request, CommandsSender::MapAxis axis)
{
    // Example: AxisX leaves axis unset, so the request carries the field's default value.
    if (axis == CommandsSender::AxisY)
        request->set_axis(yAxis);
}
}

CommandsSender::CommandsSender(ComPort &comPort) : comPort(comPort) {}

std::string CommandsSender::serialized(Command &command)
{
    // Setting the version here, just before serializing, means every command built in this file
    // carries it, whether sent through send or returned by loggerDataRequest.
    command.set_version(ProtocolVersion);
    return command.SerializeAsString();
}

void CommandsSender::send(Command &command)
{
    // The command goes to the port as one serialized string; what commandSend does with it is up
    // to the port.
    comPort.commandSend(serialized(command));
}

void CommandsSender::sendResetToBootloader()
{
    Command command;
    // The empty sub-message is the whole request; without this call the command would name no
    // request.
    command.mutable_resettobootloader();
    send(command);
}

void CommandsSender::sendRsaPublicKey(const std::string &bytes)
{
    Command command;
    command.mutable_firmwarepublickey()->set_data(bytes);
    send(command);
}

void CommandsSender::sendAesKey(const std::string &bytes)
{
    Command command;
    command.mutable_aeskey()->set_data(bytes);
    send(command);
}

// The bytes are taken by value and moved into the message, so a caller passing an rvalue avoids a
// copy.
void CommandsSender::sendCommand(std::string bytes)
{
    Command command;
    command.mutable_command()->set_data(std::move(bytes));
    send(command);
}

void CommandsSender::sendPing(unsigned int seqNo)
{
    Command command;
    command.mutable_ping()->set_seq_no(seqNo);
    send(command);
}

void CommandsSender::sendModuleKeyPublicKeyRequest()
{
    Command command;
    command.mutable_getmodulekey();
    send(command);
}

void CommandsSender::sendReset()
{
    Command command;
    command.mutable_reset();
    send(command);
}

void CommandsSender::sendKeyExchange(const std::string &bytes)
{
    Command command;
    command.mutable_keyexchange()->set_data(bytes);
    send(command);
}

void CommandsSender::sendCandumpStart()
{
    Command command;
    command.mutable_candumpstart();
    send(command);
}

void CommandsSender::sendCandumpStop()
{
    Command command;
    command.mutable_candumpstop();
    send(command);
}

void CommandsSender::sendGetIds()
{
    Command command;
    command.mutable_getdeviceid();
    send(command);
}

void CommandsSender::sendGetFirmwareId()
{
    Command command;
    command.mutable_getfirmwareid();
    send(command);
}

void CommandsSender::sendLoggerStart(const std::vector<unsigned int> &channelIds, bool passive)
{
    Command command;
    RivaziraroStart *request = command.mutable_loggerstart();
    // The channel ids are added in the order given; an empty list sends a start with no inputs.
    request->mutable_inputs()->Add(channelIds.begin(), channelIds.end());
    // True selects the passive mode, false the active one.
    request->set_mode(passive ? RivaziraroStart::passive : RivaziraroStart::active);
    send(command);
}

void CommandsSender::sendLoggerStop()
{
    Command command;
    command.mutable_loggerstop();
    send(command);
}

void CommandsSender::sendLoggerDataRequest()
{
    // Sends the same bytes that loggerDataRequest returns, version included, rather than building
    // them through send.
    comPort.commandSend(loggerDataRequest());
}

std::string CommandsSender::loggerDataRequest()
{
    Command command;
    command.mutable_loggergetdata();
    // Returns the serialized request without sending it; the caller decides when it goes out.
    return serialized(command);
}

void CommandsSender::sendVirtualInputValue(int id, int value)
{
    Command command;
    VirtualInputSet *request = command.mutable_virtualinputset();
    // A negative id wraps to a large unsigned number, as conversion to unsigned does.
    request->set_virtualinputid(static_cast<unsigned int>(id));
    request->set_virtualinputvalue(value);
    send(command);
}

void CommandsSender::sendPidTunerStartReq()
{
    Command command;
    command.mutable_pidtunerstart();
    send(command);
}

void CommandsSender::sendPidTunerSetPidReq(unsigned int pidId, int p, int i, int d, int lowLimit,
                                           int highLimit)
{
    Command command;
    PidTunerSetPidReq *request = command.mutable_pidtunerset();
    request->set_pidid(pidId);
    request->set_p(p);
    request->set_i(i);
    request->set_d(d);
    request->set_lowlimit(lowLimit);
    request->set_highlimit(highLimit);
    send(command);
}

void CommandsSender::sendPidTunerGetPidReq(unsigned int pidId)
{
    Command command;
    command.mutable_pidtunerget()->set_pidid(pidId);
    send(command);
}

void CommandsSender::sendPidTunerResetReq(unsigned int pidId)
{
    Command command;
    command.mutable_pidtunerreset()->set_pidid(pidId);
    send(command);
}

void CommandsSender::sendMapTunerStartReq()
{
    Command command;
    command.mutable_maptunerstart();
    send(command);
}

void CommandsSender::sendMapTunerGetMapDetails(unsigned int mapId)
{
    Command command;
    command.mutable_maptunergetmapdetails()->set_mapid(mapId);
    send(command);
}

void CommandsSender::sendMapTunerSetMapLabel(unsigned int mapId, MapAxis axis,
                                             unsigned int position, int label)
{
    Command command;
    MapTunerSetMapLabelReq *request = command.mutable_maptunersetmaplabel();
    request->set_mapid(mapId);
    // Only AxisY is written; any other axis leaves the field at its default.
    setAxis(request, axis);
    request->set_position(position);
    request->set_label(label);
    send(command);
}

void CommandsSender::sendMapTunerGetMapLabel(unsigned int mapId, MapAxis axis,
                                             unsigned int position)
{
    Command command;
    MapTunerGetMapLabelReq *request = command.mutable_maptunergetmaplabel();
    request->set_mapid(mapId);
    setAxis(request, axis);
    request->set_position(position);
    send(command);
}

void CommandsSender::sendMapTunerSetMapValue(unsigned int mapId, unsigned int x, unsigned int y,
                                             int value)
{
    Command command;
    MapTunerSetMapValueReq *request = command.mutable_maptunersetmapvalue();
    request->set_mapid(mapId);
    request->set_x(x);
    request->set_y(y);
    request->set_value(value);
    send(command);
}

void CommandsSender::sendMapTunerGetMapValue(unsigned int mapId, unsigned int x, unsigned int y)
{
    Command command;
    MapTunerGetMapValueReq *request = command.mutable_maptunergetmapvalue();
    request->set_mapid(mapId);
    request->set_x(x);
    request->set_y(y);
    send(command);
}

void CommandsSender::sendMapTunerGetMap(unsigned int mapId)
{
    Command command;
    command.mutable_maptunergetmap()->set_mapid(mapId);
    send(command);
}

void CommandsSender::sendMapTunerGetLastGetValue(unsigned int mapId)
{
    Command command;
    command.mutable_maptunergetlastgetvalue()->set_mapid(mapId);
    send(command);
}

void CommandsSender::sendConfigWriteReq(unsigned int segment, std::string bytes)
{
    Command command;
    WriteConfigurationReq *request = command.mutable_writeconfiguration();
    request->set_segment(segment);
    // The segment data is moved into the message, not copied.
    request->set_data(std::move(bytes));
    send(command);
}

void CommandsSender::sendConfigReadReq(unsigned int segment)
{
    Command command;
    command.mutable_readconfiguration()->set_segment(segment);
    send(command);
}

void CommandsSender::sendConfigEraseReq(unsigned int segment)
{
    Command command;
    command.mutable_eraseconfiguration()->set_segment(segment);
    send(command);
}

void CommandsSender::sendCalibrationWriteReq(std::string bytes)
{
    Command command;
    // The calibration bytes are moved into the message, as with the configuration write.
    command.mutable_writecalibration()->set_data(std::move(bytes));
    send(command);
}

void CommandsSender::sendAdaptationStart()
{
    Command command;
    command.mutable_calibrationstart();
    send(command);
}

void CommandsSender::sendAdaptationStatus()
{
    Command command;
    command.mutable_calibrationstatus();
    send(command);
}

void CommandsSender::sendFaultGetFaultCountReq()
{
    Command command;
    command.mutable_faultgetfaultcount();
    send(command);
}

void CommandsSender::sendFaultGetFaultsReq()
{
    Command command;
    command.mutable_faultgetfaults();
    send(command);
}

void CommandsSender::sendFaultCleanFaultsReq()
{
    Command command;
    command.mutable_faultcleanfaults();
    send(command);
}
