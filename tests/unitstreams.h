#pragma once

// Answers as units send them, and streams built to cost the frame reader
// most, for its tests and bench.

#include "Config.pb.h"
#include "commands.pb.h"

#include <QByteArray>
#include <QtEndian>

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <string>
#include <random>
#include <vector>

inline QByteArray framed(const QByteArray &payload)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

inline QByteArray serialized(const google::protobuf::Message &message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

// Logger answers of a unit with unused inputs: 128 values, four in ten
// zero, two in ten from 0 to 3, the rest within ±2000, drawn from a fixed
// seed. Zeros make lengths within the bound, and so frames that pass the
// check, inside the packed values.
class ZeroHeavyLogger {
public:
    explicit ZeroHeavyLogger(std::uint32_t seed) : random(seed) {}

    QByteArray nextPayload()
    {
        Response response;
        response.set_version(1);
        RivaziraroDataResp *data = response.mutable_loggerdata();
        data->set_seqno(seqNo);
        data->set_timestamp(seqNo);
        ++seqNo;
        for (int channel = 0; channel < 128; ++channel) {
            const std::uint32_t kind = random() % 10;
            data->add_data(kind < 4 ? 0 : kind < 6 ? int(random() % 4) : int(random() % 4001) - 2000);
        }
        return serialized(response);
    }

private:
    std::mt19937 random;
    std::uint32_t seqNo = 0;
};

// A logger answer with a few samples, each answer different.
inline Response loggerResponse(std::uint32_t seqNo, int channels = 8)
{
    Response response;
    response.set_version(1);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->set_seqno(seqNo);
    data->set_timestamp(1000 + 20 * seqNo);
    for (int channel = 0; channel < channels; ++channel)
        data->add_data(int(seqNo) * 37 - channel * 1000);
    return response;
}

inline QByteArray loggerAnswer(std::uint32_t seqNo, int channels = 8)
{
    return serialized(loggerResponse(seqNo, channels));
}

// A logger answer with one field its schema does not have, as a newer unit
// sends it.
inline QByteArray newerLoggerAnswer(std::uint32_t seqNo, int channels = 8)
{
    Response response = loggerResponse(seqNo, channels);
    RivaziraroDataResp *data = response.mutable_loggerdata();
    data->GetReflection()->MutableUnknownFields(data)->AddVarint(9, seqNo % 3);
    return serialized(response);
}

// An answer of a kind this schema does not know.
inline QByteArray newKindAnswer(std::uint32_t seqNo)
{
    Response response;
    response.set_version(1);
    google::protobuf::UnknownFieldSet *fields = response.GetReflection()->MutableUnknownFields(&response);
    fields->AddLengthDelimited(190, std::string("\x08", 1) + char(seqNo % 100));
    return serialized(response);
}

// The large answers a unit sends, drawn from `random`.

// A map read-out: 64 breakpoints on each axis and 64 x 64 values, three in
// ten zero, the rest within +-100,000.
inline QByteArray mapReadout(std::uint32_t mapId, std::mt19937 &random)
{
    Response response;
    response.set_version(1);
    MapTunerGetMapResp *map = response.mutable_maptunergetmap();
    map->set_mapid(mapId);
    for (int i = 0; i < 64; ++i) {
        map->add_x(100 * i);
        map->add_y(50 * i - 1000);
    }
    for (int i = 0; i < 64 * 64; ++i)
        map->add_values(random() % 10 < 3 ? 0 : int(random() % 200001) - 100000);
    return serialized(response);
}

// A fault list of `count` faults, each with four parameters, half of them
// zero, the rest within +-100,000.
inline QByteArray faultList(int count, std::mt19937 &random)
{
    Response response;
    response.set_version(1);
    FaultGetFaultsResp *faults = response.mutable_faultgetfaults();
    for (int i = 0; i < count; ++i) {
        FaultItem *fault = faults->add_faults();
        fault->set_type(random() % 3);
        fault->set_mode(random() % 2);
        fault->set_category(random() % 8);
        fault->set_faultid(random() % 200);
        fault->set_componentid(random() % 40);
        for (int k = 0; k < 4; ++k)
            fault->add_parameters(random() % 2 ? 0 : int(random() % 200001) - 100000);
    }
    return serialized(response);
}

// A configuration segment as the unit answers a read: the record's length,
// a record of at least `recordBytes` bytes (inputs with their settings),
// and erased flash up to the end of the last 64-byte page.
inline QByteArray configurationAnswer(std::uint32_t segment, int recordBytes, std::mt19937 &random)
{
    ConfigData config;
    config.set_version(1);
    config.set_gcuno("SIM0001");
    for (int id = 0; int(config.ByteSizeLong()) < recordBytes; ++id) {
        Input *input = config.add_inputs();
        input->set_id(id);
        input->set_rivazirarochannel(id % 130 - 1);
        input->set_type(int(random() % 17));
        input->set_pin(random() % 16);
        input->set_alias("Input " + std::to_string(id));
        input->set_minvalue(0);
        input->set_maxvalue(float(random() % 5000));
        input->set_unit("bar");
        std::string settings;
        for (int i = 0; i < 40; ++i)
            settings += char(random() % 0x80);
        input->set_config(settings);
    }
    const std::string record = config.SerializeAsString();
    QByteArray data = framed(QByteArray::fromStdString(record));
    data += QByteArray((64 - data.size() % 64) % 64, char(0xFF));
    Response response;
    response.set_version(1);
    response.mutable_readconfiguration()->set_segment(segment);
    response.mutable_readconfiguration()->set_data(data.toStdString());
    return serialized(response);
}

// Frames that all end at the same byte, one beginning every 17 bytes within
// `span` bytes: each a logger answer whose packed samples run
// over the frames after it and end in a sample of eleven bytes. Each passes
// everything but the end of a walk over all of its bytes. With `between`, it
// comes before each frame, inside the samples of those before.
inline QByteArray framesToOneEnd(std::uint32_t span, const QByteArray &between = {})
{
    const auto varint = [](std::uint32_t value) {
        QByteArray bytes;
        for (; value >= 0x80; value >>= 7)
            bytes += char(value | 0x80);
        return bytes + char(value);
    };
    QByteArray stream(10, char(0xFF));
    stream += '\x01';
    std::vector<QByteArray> blocks;
    std::uint32_t rest = std::uint32_t(stream.size());
    for (;;) {
        const QByteArray samples = QByteArray::fromHex("0800 12") + varint(rest);
        const QByteArray answer = QByteArray::fromHex("0801 b206") + varint(std::uint32_t(samples.size()) + rest);
        const std::uint32_t length = std::uint32_t(answer.size() + samples.size()) + rest;
        if (length > span)
            break;
        QByteArray frame(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(length, frame.data());
        blocks.push_back(between + frame + answer + samples);
        rest += std::uint32_t(blocks.back().size());
    }
    QByteArray whole;
    whole.reserve(int(rest));
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        whole += *block;
    return whole + stream;
}
