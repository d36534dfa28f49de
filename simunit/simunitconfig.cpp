/*
 * Builds the flash contents the simulated unit starts with. mainRecord fills a ConfigData from the
 * inputs and outputs tables and from factoryMaps, and virtualInputRecord fills one with the
 * virtual inputs. segment wraps a serialized record in its length prefix and erased padding, and
 * factoryConfigSegment picks the record by segment number, handing back erased flash for the other
 * numbers. factoryMaps is also where the responder's tunable maps come from, so a map's position
 * in its result is the map tuner id written into segment 0.
 */
#include "simunitconfig.h"

#include "Config.pb.h"

#include <QtEndian>

namespace {

// A segment's size is rounded up to a multiple of this many bytes, with the 4-byte length prefix
// counted in.
constexpr int FlashPage = 64;

// One row of a channel table: type is a plain int so that a number with no enum name can be
// listed; channel goes into the rivazirarochannel field.
struct Channel {
    const char *alias;
    int type;
    quint32 pin;
    int channel;
};

// Types are the numbers of Input.Type and Output.Type, every one of them
// (and 16, which Input.Type does not name); channel -1 is an entry that no
// logger channel carries.
const Channel inputs[] = {
    {"Engine speed", Input::PhonicWheelInput, 1, 0},
    {"Gear position", Input::AdcInput, 2, 1},
    {"Oil temp", Input::AdcInput, 3, 2},
    {"Clutch", Input::FrequencyInput, 12, 3},
    {"", Input::DigitalInput, 5, 4},
    {"Shift request", Input::CanbusInput, 0, 5},
    {"Wheel speed", Input::FrequencyInput, 7, 6},
    {"Gear ratio", Input::CounterInput, 0, 7},
    {"Board temp", Input::SystemInput, 0, -1},
    {"Paddles", Input::AnalogSwitchInput, 4, 8},
    {"Launch rpm", Input::ConstantValueInput, 0, 9},
    {"Overspeed", Input::CompareInput, 1, 10},
    {"Slip ratio", Input::DivideInput, 2, 11},
    {"Solenoid current", Input::CurrentSenseInput, 3, 12},
    {"", Input::DutyInput, 6, 13},
    {"Line target", Input::MapInput, 0, 14},
    {"Yaw rate", Input::AhrsInput, 0, 15},
    {"Brake switch", Input::RbcInput, 1, 24},
    {"Brake pressure", Input::CanobjectInput, 2, 25},
    {"Clutch slip", 16, 0, 26},
    {"Bench input", Input::TestInput, 0, 27},
    {"", Input::SystemInput, 3, 28},
};

const Channel outputs[] = {
    {"Shift up", Output::PowerOutput, 1, 16},
    {"Shift down", Output::PowerOutput, 2, 17},
    {"Clutch valve", Output::PwmOutput, 3, 18},
    {"Tacho", Output::TachoOutput, 4, 19},
    {"", Output::DacOutput, 1, 20},
    {"Dash frame", Output::CanbusOutput, 0, 21},
    {"Pump current", Output::CurrentOutput, 5, 22},
    {"Line pressure", Output::MapOutput, 0, 23},
    {"Split", Output::SplitterOutput, 0, 29},
    {"Gear display", Output::CanobjectOutput, 0, 30},
    {"", Output::TestOutput, 6, 31},
};

// Shared by inputs and outputs, whose protobuf entries have the same setters; id is the row's
// position, numbered from 0 separately for each table.
template<typename Entry>
void fill(Entry *entry, int id, const Channel &channel)
{
    entry->set_id(id);
    entry->set_alias(channel.alias);
    entry->set_type(channel.type);
    entry->set_pin(channel.pin);
    entry->set_rivazirarochannel(channel.channel);
}

ConfigData mainRecord(const QString &serialNumber)
{
    ConfigData config;
    config.set_version(1);
    config.set_gcuno(serialNumber.toStdString());
    config.set_devicedescription("Simulated gearbox control unit");
    int id = 0;
    for (const Channel &channel : inputs)
        fill(config.add_inputs(), id++, channel);
    id = 0;
    for (const Channel &channel : outputs)
        fill(config.add_outputs(), id++, channel);
    id = 0;
    // Map ids are positions in factoryMaps, the same index the responder looks maps up by; every
    // map names channels 0 and 1 as its axes.
    for (const SimMap &map : factoryMaps()) {
        Map *entry = config.add_maps();
        entry->set_id(id);
        entry->set_alias(map.alias);
        entry->set_maptunerid(id++);
        entry->set_xaxischannel(0);
        entry->set_yaxischannel(1);
        entry->set_type(Map::Interpolated3dMap);
    }
    return config;
}

ConfigData virtualInputRecord()
{
    ConfigData config;
    config.set_version(1);
    // Virtual input k gets id 100+k, pin k and logger channel FirstVirtualInputChannel+k; for
    // example, VI3 is id 103 on channel 119.
    for (int k = 0; k < VirtualInputCount; ++k) {
        Input *input = config.add_inputs();
        input->set_id(100 + k);
        input->set_alias(QStringLiteral("VI%1").arg(k).toStdString());
        input->set_type(Input::ConstantValueInput);
        input->set_pin(quint32(k));
        input->set_rivazirarochannel(int(FirstVirtualInputChannel) + k);
    }
    return config;
}

QByteArray segment(const ConfigData &config)
{
    const std::string record = config.SerializeAsString();
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(record.size()), bytes.data());
    bytes.append(record.data(), int(record.size()));
    // The prefix is counted in the padding: a 100-byte record makes 104 bytes, 104 % 64 = 40, so
    // 24 bytes of 0xFF bring it to 128; a total already on a page boundary gets (64 - 0) % 64 = 0
    // extra bytes.
    const int padding = (FlashPage - bytes.size() % FlashPage) % FlashPage;
    bytes.append(padding, char(0xFF));
    return bytes;
}

} // namespace

std::vector<SimMap> factoryMaps()
{
    // A 6 by 4 map filled row by row with 200 + 40·i + 25·j; the last cell (i=5, j=3) is 475.
    SimMap pressure{"Shift pressure", {1000, 2000, 3000, 4000, 5000, 6000}, {1, 2, 3, 4}, {}};
    for (size_t j = 0; j < pressure.y.size(); ++j)
        for (size_t i = 0; i < pressure.x.size(); ++i)
            pressure.values.push_back(int(200 + 40 * i + 25 * j));

    SimMap clutch{"Clutch engagement", {0, 10, 20, 30, 40, 50, 60, 70}, {0}, {}};
    // A single row of 8 values, 2·i², from 0 up to 98.
    for (size_t i = 0; i < clutch.x.size(); ++i)
        clutch.values.push_back(int(2 * i * i));

    // A 5 by 5 map of 120 - 15·i + 5·j; the values stay positive, since the largest i is 4 and
    // gives 60 before the row term is added.
    SimMap shiftTime{"Shift time", {0, 25, 50, 75, 100}, {1, 2, 3, 4, 5}, {}};
    for (size_t j = 0; j < shiftTime.y.size(); ++j)
        for (size_t i = 0; i < shiftTime.x.size(); ++i)
            shiftTime.values.push_back(int(120 - 15 * i + 5 * j));

    return {pressure, clutch, shiftTime};
}

QByteArray factoryConfigSegment(quint32 segmentNumber, const QString &serialNumber)
{
    // Only segments 0 and 6 hold records; any other number, including ones at or above
    // ConfigSegmentCount, gets erased flash.
    switch (segmentNumber) {
    case 0:
        return segment(mainRecord(serialNumber));
    case 6:
        return segment(virtualInputRecord());
    default:
        return erasedConfigSegment();
    }
}

QByteArray erasedConfigSegment()
{
    // The length prefix alone, not padded to a page.
    return QByteArray(4, char(0xFF));
}
