#pragma once

// Answers as units send them, for the frame reader's tests and bench.

#include "commands.pb.h"

#include <QByteArray>
#include <QtEndian>

#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <random>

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
