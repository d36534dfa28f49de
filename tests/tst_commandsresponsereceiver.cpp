// From the bytes of one answer to the one handler call it makes.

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

#include <QtTest>

#include <climits>
#include <functional>

namespace {

// The constructor's order of interfaces.
enum Handler {
    // Apart from NoHandler, the values follow the order in which receiverFor passes the
    // interfaces; a data row's handler names the interface its call should reach, and NoHandler
    // marks rows that reach none.
    NoHandler = -1,
    Bootloader,
    RivaZiraro,
    Config,
    PidTuner,
    MapTuning,
    Adaptation,
    Candump,
    FaultService
};

// Formats a vector as "[a, b]", so its order and its count are both visible in the recorded call.
QString list(const std::vector<int> &values)
{
    QStringList items;
    for (int value : values)
        items << QString::number(value);
    return QLatin1Char('[') + items.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Lowercase hex with no separators, so zero bytes show as 00.
QString bytes(const std::string &data)
{
    return QString::fromLatin1(QByteArray::fromStdString(data).toHex());
}

// Any value other than the two axes prints as "stray axis", so an enum value out of range would
// show in the call text.
const char *axisName(IMapTuningCommandsResponse::MapAxis axis)
{
    return axis == IMapTuningCommandsResponse::AxisX ? "AxisX"
           : axis == IMapTuningCommandsResponse::AxisY ? "AxisY"
                                                        : "stray axis";
}

const char *resultName(IMapTuningCommandsResponse::MapCommandResult result)
{
    switch (result) {
    case IMapTuningCommandsResponse::Ok:
        return "Ok";
    case IMapTuningCommandsResponse::WrongValue:
        return "WrongValue";
    case IMapTuningCommandsResponse::ValidationError:
        return "ValidationError";
    case IMapTuningCommandsResponse::MapNotFound:
        return "MapNotFound";
    }
    return "stray result";
}

// Writes down every call it receives, arguments included.
class RecordingHandler : public IBootloaderCommandsResponse,
                         public IRivaZiraroCommandsResponse,
                         public IConfigCommandsResponse,
                         public IPidTunerCommandsResponse,
                         public IMapTuningCommandsResponse,
                         public IControlerAdaptationResponse,
                         public ICandumpResponse,
                         public IFaultServiceCommandsResponse,
                         public IDamagedAnswerResponse {
public:
    QStringList calls;

    // The kind indexes the names array, so the order of the array has to follow the values of
    // Kind.
    void damagedAnswer(Kind kind, unsigned int key) override
    {
        const char *names[] = {"ConfigurationRead", "MapDetails", "MapValues", "PidRead", "Other"};
        calls << QString("damagedAnswer(%1, %2)").arg(names[kind]).arg(key);
    }

    void commandResult(CommandResult result) override
    {
        calls << QString("commandResult(%1)").arg(int(result));
    }
    void pong(unsigned int seqNo) override { calls << QString("pong(%1)").arg(seqNo); }
    void modulePublicKey() override { calls << "modulePublicKey()"; }

    void loggerStarted() override { calls << "loggerStarted()"; }
    void loggerDataReceived(unsigned int seqNo, unsigned int timestamp,
                            std::vector<int> &&data) override
    {
        // Moves the rvalue vector into a local, taking it over the way the receiver hands it off.
        const std::vector<int> taken = std::move(data);
        calls << QString("loggerDataReceived(%1, %2, %3)").arg(seqNo).arg(timestamp).arg(list(taken));
    }
    void loggerStopped() override { calls << "loggerStopped()"; }

    void writeConfiguration(unsigned int result, unsigned int segment) override
    {
        calls << QString("writeConfiguration(%1, %2)").arg(result).arg(segment);
    }
    void readConfiguration(unsigned int result, unsigned int segment,
                           const std::string &data) override
    {
        calls << QString("readConfiguration(%1, %2, %3)").arg(result).arg(segment).arg(bytes(data));
    }
    void eraseConfiguration(unsigned int result, unsigned int segment) override
    {
        calls << QString("eraseConfiguration(%1, %2)").arg(result).arg(segment);
    }
    void writeCalibration(unsigned int result, unsigned int bytesWritten) override
    {
        calls << QString("writeCalibration(%1, %2)").arg(result).arg(bytesWritten);
    }

    void pidTunerStartResp(int pidCount) override
    {
        calls << QString("pidTunerStartResp(%1)").arg(pidCount);
    }
    void pidTunerSetPidResp(unsigned int pidId) override
    {
        calls << QString("pidTunerSetPidResp(%1)").arg(pidId);
    }
    void pidTunerGetPidResp(unsigned int pidId, int p, int i, int d, int lowLimit,
                            int highLimit) override
    {
        calls << QString("pidTunerGetPidResp(%1, %2, %3, %4, %5, %6)")
                     .arg(pidId).arg(p).arg(i).arg(d).arg(lowLimit).arg(highLimit);
    }
    void pidTunerResetResp(unsigned int pidId) override
    {
        calls << QString("pidTunerResetResp(%1)").arg(pidId);
    }

    void mapTuningStart(unsigned int mapCount) override
    {
        calls << QString("mapTuningStart(%1)").arg(mapCount);
    }
    void mapTuningMapDetails(unsigned int mapId, unsigned int sizeX, unsigned int sizeY) override
    {
        calls << QString("mapTuningMapDetails(%1, %2, %3)").arg(mapId).arg(sizeX).arg(sizeY);
    }
    void mapTuningGetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position, int label,
                              MapCommandResult result) override
    {
        calls << QString("mapTuningGetMapLabel(%1, %2, %3, %4, %5)")
                     .arg(mapId).arg(axisName(axis)).arg(position).arg(label)
                     .arg(resultName(result));
    }
    void mapTuningSetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position,
                              MapCommandResult result) override
    {
        calls << QString("mapTuningSetMapLabel(%1, %2, %3, %4)")
                     .arg(mapId).arg(axisName(axis)).arg(position).arg(resultName(result));
    }
    void mapTuningGetMapValue(unsigned int mapId, unsigned int x, unsigned int y, int value,
                              MapCommandResult result) override
    {
        calls << QString("mapTuningGetMapValue(%1, %2, %3, %4, %5)")
                     .arg(mapId).arg(x).arg(y).arg(value).arg(resultName(result));
    }
    void mapTuningSetMapValue(unsigned int mapId, unsigned int x, unsigned int y,
                              MapCommandResult result) override
    {
        calls << QString("mapTuningSetMapValue(%1, %2, %3, %4)")
                     .arg(mapId).arg(x).arg(y).arg(resultName(result));
    }
    void mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                      std::vector<int> &&values) override
    {
        calls << QString("mapTuningMap(%1, %2, %3, %4)")
                     .arg(mapId).arg(list(xLabels)).arg(list(yLabels)).arg(list(values));
    }
    void mapTuningGetLastGetValue(unsigned int mapId, int x, int y, int value) override
    {
        calls << QString("mapTuningGetLastGetValue(%1, %2, %3, %4)")
                     .arg(mapId).arg(x).arg(y).arg(value);
    }

    void adaptationStart() override { calls << "adaptationStart()"; }
    void adaptationStatus(AdaptationStatus status) override
    {
        calls << QString("adaptationStatus(%1)")
                     .arg(status == Idle ? "Idle" : status == Busy ? "Busy" : "stray status");
    }

    void candumpStart() override { calls << "candumpStart()"; }
    void candumpStop() override { calls << "candumpStop()"; }
    void candump(int canId, int timestamp, int msgId, bool isExtended,
                 const std::string &data) override
    {
        calls << QString("candump(%1, %2, %3, %4, %5)")
                     .arg(canId).arg(timestamp).arg(msgId).arg(isExtended ? "true" : "false")
                     .arg(bytes(data));
    }

    void faultGetFaultCountResp(int activeCount, int inactiveCount) override
    {
        calls << QString("faultGetFaultCountResp(%1, %2)").arg(activeCount).arg(inactiveCount);
    }
    void faultGetFaultsResp(std::vector<FaultItemData> &&faults) override
    {
        QStringList items;
        for (const FaultItemData &fault : faults) {
            items << QString("{%1, %2, %3, %4, %5}")
                         .arg(fault.type).arg(fault.mode).arg(fault.category)
                         .arg(fault.componentId).arg(fault.faultId);
        }
        calls << QString("faultGetFaultsResp([%1])").arg(items.join(", "));
    }
    void faultCleanFaultsResp() override { calls << "faultCleanFaultsResp()"; }
};

// A receiver whose handlers are all the recorder, except the one left out.
CommandsResponseReceiver receiverFor(RecordingHandler &handler, Handler leftOut = NoHandler)
{
    // The generic lambda keeps each interface pointer's own type, and the conditional turns
    // nullptr into that type for the one slot left out.
    auto pick = [leftOut](Handler slot, auto *pointer) {
        return slot == leftOut ? nullptr : pointer;
    };
    // Each static_cast picks one base of the recorder, so every interface points into the same
    // object; the damaged-answer handler is never left out.
    return CommandsResponseReceiver(
        pick(Bootloader, static_cast<IBootloaderCommandsResponse *>(&handler)),
        pick(RivaZiraro, static_cast<IRivaZiraroCommandsResponse *>(&handler)),
        pick(Config, static_cast<IConfigCommandsResponse *>(&handler)),
        pick(PidTuner, static_cast<IPidTunerCommandsResponse *>(&handler)),
        pick(MapTuning, static_cast<IMapTuningCommandsResponse *>(&handler)),
        pick(Adaptation, static_cast<IControlerAdaptationResponse *>(&handler)),
        pick(Candump, static_cast<ICandumpResponse *>(&handler)),
        pick(FaultService, static_cast<IFaultServiceCommandsResponse *>(&handler)),
        static_cast<IDamagedAnswerResponse *>(&handler));
}

// Builds a Response with version 1, lets the row fill one answer, and returns its serialised
// bytes.
QByteArray answer(const std::function<void(Response &)> &fill)
{
    Response response;
    response.set_version(1);
    fill(response);
    return QByteArray::fromStdString(response.SerializeAsString());
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class TestCommandsResponseReceiver : public QObject {
    Q_OBJECT

private slots:
    void dispatch_data();
    void dispatch();
    void nullHandlerSkipped_data() { dispatch_data(); }
    void nullHandlerSkipped();
    void loggerHandlerReplaced();
    void suspectAnswerDamaged_data();
    void suspectAnswerDamaged();
};

// Each row: the bytes handed to decodeResponse, the interface that must receive the call, and the
// one call recorded, or empty text when none may happen.
void TestCommandsResponseReceiver::dispatch_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("call");

    // Bootloader answers.
    QTest::newRow("result notSupported") << hex("0801 1865") << int(Bootloader)
                                         << "commandResult(101)";
    QTest::newRow("result ok") << hex("0801 1800") << int(Bootloader) << "commandResult(0)";
    QTest::newRow("pong") << answer([](Response &r) { r.mutable_pong()->set_seq_no(300); })
                          << int(Bootloader) << "pong(300)";
    // The keychain's contents are not handed on; modulePublicKey takes no arguments.
    QTest::newRow("publicKey, contents not passed")
        << answer([](Response &r) { r.mutable_publickey()->set_keychain("key"); })
        << int(Bootloader) << "modulePublicKey()";

    // CAN dump.
    QTest::newRow("candumpStart") << answer([](Response &r) { r.mutable_candumpstart(); })
                                  << int(Candump) << "candumpStart()";
    QTest::newRow("candumpStop") << answer([](Response &r) { r.mutable_candumpstop(); })
                                 << int(Candump) << "candumpStop()";
    // Timestamp 0xFFFFFFFF arrives as the int -1, and msgId 0x18FF50E5 prints as 419385573.
    QTest::newRow("candump, timestamp top bit set")
        << answer([](Response &r) {
               CandumpResp *frame = r.mutable_candump();
               frame->set_canid(1);
               frame->set_timestamp(0xFFFFFFFF);
               frame->set_msgid(0x18FF50E5);
               frame->set_isextended(true);
               frame->set_data(std::string("\0\x01\xFF", 3));
           })
        << int(Candump) << "candump(1, -1, 419385573, true, 0001ff)";

    // Data logger.
    QTest::newRow("loggerStarted") << answer([](Response &r) { r.mutable_loggerstarted(); })
                                   << int(RivaZiraro) << "loggerStarted()";
    QTest::newRow("loggerStopped") << answer([](Response &r) { r.mutable_loggerstopped(); })
                                   << int(RivaZiraro) << "loggerStopped()";
    // Going by the row names, the samples are given packed here and unpacked in the next row; both
    // must decode to the same call.
    QTest::newRow("loggerData packed") << hex("0801 B20609 0801 12020104 18E807") << int(RivaZiraro)
                                       << "loggerDataReceived(1, 1000, [-1, 2])";
    QTest::newRow("loggerData unpacked") << hex("0801 B20609 0801 10011004 18E807")
                                         << int(RivaZiraro)
                                         << "loggerDataReceived(1, 1000, [-1, 2])";
    // The largest unsigned seqno passes through whole, and the timestamp and samples that are left
    // unset come out as 0 and an empty list.
    QTest::newRow("loggerData without samples")
        << answer([](Response &r) { r.mutable_loggerdata()->set_seqno(4294967295u); })
        << int(RivaZiraro) << "loggerDataReceived(4294967295, 0, [])";

    // PID tuner.
    QTest::newRow("pidTunerStart, all bits set")
        << answer([](Response &r) { r.mutable_pidtunerstart()->set_pidcount(0xFFFFFFFF); })
        << int(PidTuner) << "pidTunerStartResp(-1)";
    // 0x80000000 arrives as the int -2147483648.
    QTest::newRow("pidTunerStart, top bit set")
        << answer([](Response &r) { r.mutable_pidtunerstart()->set_pidcount(0x80000000); })
        << int(PidTuner) << "pidTunerStartResp(-2147483648)";
    QTest::newRow("pidTunerSet") << answer([](Response &r) { r.mutable_pidtunerset()->set_pidid(4); })
                                 << int(PidTuner) << "pidTunerSetPidResp(4)";
    QTest::newRow("pidTunerGet")
        << answer([](Response &r) {
               PidTunerGetPidResp *pid = r.mutable_pidtunerget();
               pid->set_pidid(3);
               pid->set_p(-1);
               pid->set_i(2);
               pid->set_d(3);
               // INT_MIN must pass through unchanged as the low limit.
               pid->set_lowlimit(INT_MIN);
               pid->set_highlimit(5);
           })
        << int(PidTuner) << "pidTunerGetPidResp(3, -1, 2, 3, -2147483648, 5)";
    QTest::newRow("pidTUnerReset") << hex("0801 DA0702 0807") << int(PidTuner)
                                   << "pidTunerResetResp(7)";

    // Map tuner.
    QTest::newRow("mapTunerStart")
        << answer([](Response &r) { r.mutable_maptunerstart()->set_mapcount(3); })
        << int(MapTuning) << "mapTuningStart(3)";
    QTest::newRow("mapTunerGetMapDetails")
        << answer([](Response &r) {
               MapTunerGetMapDetailsResp *details = r.mutable_maptunergetmapdetails();
               details->set_mapid(1);
               details->set_sizex(8);
               details->set_sizey(4);
           })
        << int(MapTuning) << "mapTuningMapDetails(1, 8, 4)";
    QTest::newRow("mapTunerSetMapLabel y wrongValue")
        << answer([](Response &r) {
               MapTunerSetMapLabelResp *label = r.mutable_maptunersetmaplabel();
               label->set_mapid(1);
               label->set_axis(yAxis);
               label->set_position(2);
               label->set_result(mapTunerWrongValue);
           })
        << int(MapTuning) << "mapTuningSetMapLabel(1, AxisY, 2, WrongValue)";
    // Casting plain ints into the enum types makes it possible to send values that no enumerator
    // names.
    const auto getLabel = [](int axis, int result) {
        return answer([=](Response &r) {
            MapTunerGetMapLabelResp *label = r.mutable_maptunergetmaplabel();
            label->set_mapid(1);
            label->set_axis(MapTunerMapAxis(axis));
            label->set_position(2);
            label->set_label(-5);
            label->set_result(MapTunerCommandResult(result));
        });
    };
    // As these rows expect, axis 5 and axis -1 come out as AxisX, result 7 as ValidationError,
    // result -1 as Ok and result 3 as MapNotFound.
    QTest::newRow("mapTunerGetMapLabel axis 5 result 7") << getLabel(5, 7) << int(MapTuning)
        << "mapTuningGetMapLabel(1, AxisX, 2, -5, ValidationError)";
    QTest::newRow("mapTunerGetMapLabel result -1") << getLabel(1, -1) << int(MapTuning)
        << "mapTuningGetMapLabel(1, AxisY, 2, -5, Ok)";
    QTest::newRow("mapTunerGetMapLabel axis -1 mapNotFound") << getLabel(-1, 3) << int(MapTuning)
        << "mapTuningGetMapLabel(1, AxisX, 2, -5, MapNotFound)";
    QTest::newRow("mapTunerSetMapValue validationError")
        << answer([](Response &r) {
               MapTunerSetMapValueResp *value = r.mutable_maptunersetmapvalue();
               value->set_mapid(2);
               value->set_x(3);
               value->set_y(4);
               value->set_result(mapTunerValidationError);
           })
        << int(MapTuning) << "mapTuningSetMapValue(2, 3, 4, ValidationError)";
    // With no result set, the value is reported as Ok.
    QTest::newRow("mapTunerGetMapValue")
        << answer([](Response &r) {
               MapTunerGetMapValueResp *value = r.mutable_maptunergetmapvalue();
               value->set_mapid(2);
               value->set_x(3);
               value->set_y(4);
               value->set_value(-7);
           })
        << int(MapTuning) << "mapTuningGetMapValue(2, 3, 4, -7, Ok)";
    QTest::newRow("mapTunerGetMap")
        << answer([](Response &r) {
               MapTunerGetMapResp *map = r.mutable_maptunergetmap();
               map->set_mapid(5);
               for (int label : {-1, 0, 1})
                   map->add_x(label);
               map->add_y(10);
               for (int value : {1, 2, 3})
                   map->add_values(value);
           })
        << int(MapTuning) << "mapTuningMap(5, [-1, 0, 1], [10], [1, 2, 3])";
    // An empty map answer still makes the call, with map id 0 and three empty lists.
    QTest::newRow("mapTunerGetMap without values")
        << answer([](Response &r) { r.mutable_maptunergetmap(); })
        << int(MapTuning) << "mapTuningMap(0, [], [], [])";
    QTest::newRow("mapTunerGetLastGetValue")
        << answer([](Response &r) {
               MapTunerGetLastGetValueResp *value = r.mutable_maptunergetlastgetvalue();
               value->set_mapid(1);
               value->set_x(-2);
               value->set_y(3);
               value->set_value(-4);
           })
        << int(MapTuning) << "mapTuningGetLastGetValue(1, -2, 3, -4)";

    // Configuration and calibration data.
    QTest::newRow("writeConfiguration, bytesWritten not passed")
        << answer([](Response &r) {
               WriteConfigurationResp *write = r.mutable_writeconfiguration();
               write->set_result(flashWriteError);
               write->set_segment(6);
               // bytesWritten is set but not handed on; flashWriteError arrives as the result 1.
               write->set_byteswritten(100);
           })
        << int(Config) << "writeConfiguration(1, 6)";
    QTest::newRow("readConfiguration")
        << answer([](Response &r) {
               ReadConfigurationResp *read = r.mutable_readconfiguration();
               read->set_segment(0);
               // The data is handed on as raw bytes, zeros included, and the result that was never
               // set arrives as 0.
               read->set_data(std::string("\x04\0\0\0abcd", 8));
           })
        << int(Config) << "readConfiguration(0, 0, 0400000061626364)";
    QTest::newRow("eraseConfiguration")
        << answer([](Response &r) {
               EraseConfigurationResp *erase = r.mutable_eraseconfiguration();
               // notSupported arrives as 101, the same number commandResult gets in the first
               // rows.
               erase->set_result(notSupported);
               erase->set_segment(6);
           })
        << int(Config) << "eraseConfiguration(101, 6)";
    QTest::newRow("writeCalibration")
        << answer([](Response &r) {
               WriteCalibrationResp *write = r.mutable_writecalibration();
               // memoryError arrives as 50.
               write->set_result(memoryError);
               write->set_byteswritten(12);
           })
        << int(Config) << "writeCalibration(50, 12)";

    // Adaptation: only Idle is idle.
    QTest::newRow("calibrationStart") << answer([](Response &r) { r.mutable_calibrationstart(); })
                                      << int(Adaptation) << "adaptationStart()";
    // Casting an int to CalibrationStatus allows sending 42, a value no enumerator names.
    const auto status = [](int value) {
        return answer([=](Response &r) {
            r.mutable_calibrationstatus()->set_status(
                DriverCalibrationStatusResp::CalibrationStatus(value));
        });
    };
    QTest::newRow("calibrationStatus Idle") << status(DriverCalibrationStatusResp::Idle)
                                            << int(Adaptation) << "adaptationStatus(Idle)";
    // Every status other than Idle, including Invalid and the unnamed 42, is reported as Busy.
    QTest::newRow("calibrationStatus Invalid") << status(DriverCalibrationStatusResp::Invalid)
                                               << int(Adaptation) << "adaptationStatus(Busy)";
    QTest::newRow("calibrationStatus Busy") << status(DriverCalibrationStatusResp::Busy)
                                            << int(Adaptation) << "adaptationStatus(Busy)";
    QTest::newRow("calibrationStatus OutputAdaptation")
        << status(DriverCalibrationStatusResp::OutputAdaptation) << int(Adaptation)
        << "adaptationStatus(Busy)";
    QTest::newRow("calibrationStatus 42") << status(42) << int(Adaptation)
                                          << "adaptationStatus(Busy)";

    // Faults.
    QTest::newRow("faultGetFaultCount, all bits set")
        << answer([](Response &r) {
               FaultGetFaultCountResp *count = r.mutable_faultgetfaultcount();
               // 0xFFFFFFFF arrives as the int -1.
               count->set_activefaultcount(0xFFFFFFFF);
               count->set_inactivefaultcount(2);
           })
        << int(FaultService) << "faultGetFaultCountResp(-1, 2)";
    // Fields are narrowed by the expected text: type 0x1FF to 255 and mode 0x103 to 3, category
    // 0x12345 to 9029 (0x2345), faultId 0x10007 to 7 and componentId 0x10003 to 3; the parameters
    // are not handed on.
    QTest::newRow("faultGetFaults, narrowed and in order")
        << answer([](Response &r) {
               FaultGetFaultsResp *faults = r.mutable_faultgetfaults();
               FaultItem *first = faults->add_faults();
               first->set_type(0x1FF);
               first->set_mode(0x103);
               first->set_category(0x12345);
               first->set_faultid(0x10007);
               first->set_componentid(9);
               first->add_parameters(-1);
               FaultItem *second = faults->add_faults();
               second->set_type(1);
               second->set_category(65535);
               second->set_faultid(2);
               second->set_componentid(0x10003);
           })
        << int(FaultService) << "faultGetFaultsResp([{255, 3, 9029, 9, 7}, {1, 0, 65535, 3, 2}])";
    QTest::newRow("faultGetFaults without faults")
        << answer([](Response &r) { r.mutable_faultgetfaults(); })
        << int(FaultService) << "faultGetFaultsResp([])";
    QTest::newRow("faultCleanFaults") << answer([](Response &r) { r.mutable_faultcleanfaults(); })
                                      << int(FaultService) << "faultCleanFaultsResp()";

    // Answers nobody handles, and payloads that are no answer at all.
    QTest::newRow("fatalError")
        << answer([](Response &r) {
               // These answers decode but no interface takes them, so no call may be recorded.
               r.mutable_fatalerror()->set_message("boom");
               r.mutable_fatalerror()->set_details("\x01");
           })
        << int(NoHandler) << QString();
    QTest::newRow("keyExchange")
        << answer([](Response &r) { r.mutable_keyexchange()->set_commandresult(1); })
        << int(NoHandler) << QString();
    QTest::newRow("deviceId") << answer([](Response &r) { r.mutable_deviceid()->set_mcuid("x"); })
                              << int(NoHandler) << QString();
    QTest::newRow("firmwareId")
        << answer([](Response &r) { r.mutable_firmwareid()->set_major_version(1); })
        << int(NoHandler) << QString();
    QTest::newRow("virtualInputOverride")
        << answer([](Response &r) { r.mutable_virtualinputoverride()->set_virtualinputid(1); })
        << int(NoHandler) << QString();
    QTest::newRow("virtualInputSet")
        << answer([](Response &r) { r.mutable_virtualinputset()->set_virtualinputid(1); })
        << int(NoHandler) << QString();
    QTest::newRow("calibrationErase") << answer([](Response &r) { r.mutable_calibrationerase(); })
                                      << int(NoHandler) << QString();
    QTest::newRow("ioTunerSetInputParamResp")
        << answer([](Response &r) { r.mutable_iotunersetinputparamresp()->set_inputid(1); })
        << int(NoHandler) << QString();
    // Unknown fields, empty bytes, a version with no answer, a truncated member and an
    // unterminated varint must all end without any call, damagedAnswer included.
    QTest::newRow("unknown field 99") << hex("0801 980605") << int(NoHandler) << QString();
    QTest::newRow("empty payload") << QByteArray() << int(NoHandler) << QString();
    QTest::newRow("version only") << hex("0801") << int(NoHandler) << QString();
    QTest::newRow("truncated member") << hex("0801 B2067F 00") << int(NoHandler) << QString();
    QTest::newRow("unterminated varint") << hex("FFFFFFFF") << int(NoHandler) << QString();
}

void TestCommandsResponseReceiver::dispatch()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, call);

    RecordingHandler handler;
    CommandsResponseReceiver receiver = receiverFor(handler);
    receiver.decodeResponse(payload.toStdString());
    // One row maps to exactly one call or none, so a second or stray call fails the row.
    QCOMPARE(handler.calls, call.isEmpty() ? QStringList() : QStringList{call});
}

// Runs the dispatch rows with their target interface set to null; the receiver must then skip the
// call rather than reach another interface.
void TestCommandsResponseReceiver::nullHandlerSkipped()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, handler);

    RecordingHandler recorder;
    CommandsResponseReceiver receiver = receiverFor(recorder, Handler(handler));
    receiver.decodeResponse(payload.toStdString());
    QCOMPARE(recorder.calls, QStringList());
}

void TestCommandsResponseReceiver::loggerHandlerReplaced()
{
    RecordingHandler first;
    RecordingHandler second;
    CommandsResponseReceiver receiver = receiverFor(first);
    // Only the logger interface is swapped: the logger answer goes to the second recorder while
    // the PID answer still reaches the first.
    receiver.setRivaZiraroCommandsResponse(&second);
    receiver.decodeResponse(answer([](Response &r) { r.mutable_loggerstopped(); }).toStdString());
    // An empty PID set answer reports pid id 0.
    receiver.decodeResponse(answer([](Response &r) { r.mutable_pidtunerset(); }).toStdString());
    QCOMPARE(first.calls, QStringList{"pidTunerSetPidResp(0)"});
    QCOMPARE(second.calls, QStringList{"loggerStopped()"});
}

// When an answer is suspect, its kind and key come from whatever could be decoded: the segment,
// the map id or the pid id; every other answer, and bytes that do not decode, give Other with key
// 0.
void TestCommandsResponseReceiver::suspectAnswerDamaged_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("call");
    QTest::newRow("configuration read") << answer([](Response &r) {
        r.mutable_readconfiguration()->set_segment(6);
        r.mutable_readconfiguration()->set_data("ab");
    }) << "damagedAnswer(ConfigurationRead, 6)";
    QTest::newRow("map details") << answer([](Response &r) { r.mutable_maptunergetmapdetails()->set_mapid(2); })
                                 << "damagedAnswer(MapDetails, 2)";
    QTest::newRow("map values") << answer([](Response &r) { r.mutable_maptunergetmap()->set_mapid(1); })
                                << "damagedAnswer(MapValues, 1)";
    QTest::newRow("PID read") << answer([](Response &r) { r.mutable_pidtunerget()->set_pidid(3); })
                              << "damagedAnswer(PidRead, 3)";
    QTest::newRow("logger sample") << answer([](Response &r) { r.mutable_loggerdata()->set_timestamp(5); })
                                   << "damagedAnswer(Other, 0)";
    QTest::newRow("CAN frame") << answer([](Response &r) { r.mutable_candump()->set_data("x"); })
                               << "damagedAnswer(Other, 0)";
    QTest::newRow("no answer set") << hex("0801") << "damagedAnswer(Other, 0)";
    QTest::newRow("no answer at all") << hex("FFFFFFFF") << "damagedAnswer(Other, 0)";
}

// A suspect answer reaches no handler of whole answers, whatever its kind.
void TestCommandsResponseReceiver::suspectAnswerDamaged()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, call);

    RecordingHandler handler;
    CommandsResponseReceiver receiver = receiverFor(handler);
    // The second argument marks the payload as a suspect answer.
    receiver.decodeResponse(payload.toStdString(), true);
    // The only call is damagedAnswer; the handler for the answer's own kind gets nothing.
    QCOMPARE(handler.calls, QStringList{call});
}

// Runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestCommandsResponseReceiver)
#include "tst_commandsresponsereceiver.moc"
