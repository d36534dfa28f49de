/*
 * Walks the protobuf wire bytes of a Response by hand to find a logger sample's timestamp without
 * building the message. Reader steps over varints, tags and whole fields with the parser's length
 * and group-depth limits; setsOtherAnswer asks the Response descriptor whether a field picks
 * another one-of member; readSample scans one embedded sample for its timestamp. The public
 * function ties these together, keeping the timestamp of the samples seen and dropping it once
 * another one-of member follows.
 */
#include "loggeranswer.h"

#include "commands.pb.h"

#include <google/protobuf/descriptor.h>

#include <cstdint>

namespace {

using google::protobuf::FieldDescriptor;

// Taken from the generated code, so the walk follows the field numbers the message declares.
constexpr uint32_t LoggerDataField = Response::kLoggerDataFieldNumber;
constexpr uint32_t TimestampField = RivaziraroDataResp::kTimestampFieldNumber;
// As deep as the protobuf parser follows groups.
constexpr int MaxDepth = 100;

// The low three bits of each tag; the unused values 6 and 7 fail in skip.
enum WireType : uint32_t { Varint = 0, Fixed64 = 1, Delimited = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

struct Reader {
    const uint8_t *at;
    const uint8_t *end;

    // As the parser reads it: at most ten bytes, bits past 64 dropped.
    bool varint(uint64_t &value)
    {
        value = 0;
        // Ten groups of seven bits; an eleventh continuation byte fails. Example: bytes 0x96 0x01
        // give 0x16 | 1 << 7 = 150.
        for (int shift = 0; shift < 70; shift += 7) {
            if (at == end)
                return false;
            const uint8_t byte = *at++;
            if (shift < 64)
                value |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    // As the parser reads a tag: at most five bytes, bits past 32 dropped.
    bool tag(uint32_t &number, uint32_t &wireType)
    {
        uint32_t value = 0;
        // The fifth byte's bits past bit 31 are lost in the 32-bit shift.
        for (int shift = 0; shift < 35; shift += 7) {
            if (at == end)
                return false;
            const uint8_t byte = *at++;
            value |= uint32_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                number = value >> 3;
                wireType = value & 7;
                // Field number 0 is invalid, so a zero tag fails the walk. Example: byte 0x0A
                // gives number 1, wire type 2.
                return number != 0;
            }
        }
        return false;
    }

    bool skip(uint32_t number, uint32_t wireType, int depth = 0)
    {
        uint64_t value = 0;
        switch (wireType) {
        case Varint:
            return varint(value);
        case Fixed64:
            return take(8);
        case Fixed32:
            return take(4);
        case Delimited:
            // Length prefix, then the payload; take refuses a length past the end of the buffer.
            return varint(value) && take(value);
        case StartGroup: {
            uint32_t inner = 0;
            uint32_t innerType = 0;
            // Read until the matching EndGroup; nesting deeper than MaxDepth, or running out of
            // bytes, fails.
            while (depth < MaxDepth && tag(inner, innerType)) {
                if (innerType == EndGroup)
                    return inner == number;
                if (!skip(inner, innerType, depth + 1))
                    return false;
            }
            return false;
        }
        default:
            return false;
        }
    }

    bool take(uint64_t count)
    {
        // Compared with the bytes left rather than by forming at + count, which a huge length
        // would carry past the buffer.
        if (count > uint64_t(end - at))
            return false;
        at += count;
        return true;
    }
};

// Whether a field of the Response with this number and wire type sets
// another answer of the one-of; a wrong wire type makes it an unknown field.
bool setsOtherAnswer(uint32_t number, uint32_t wireType)
{
    const FieldDescriptor *field = Response::descriptor()->FindFieldByNumber(int(number));
    // A field outside the one-of leaves the logger sample in place.
    if (!field || !field->containing_oneof())
        return false;
    switch (field->type()) {
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
        return wireType == Delimited;
    case FieldDescriptor::TYPE_GROUP:
        return wireType == StartGroup;
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
        return wireType == Fixed64;
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
        return wireType == Fixed32;
    // Every other scalar type (integers, bools, enums) is encoded as a varint.
    default:
        return wireType == Varint;
    }
}

// The sample's fields, into the timestamp so far: the parser merges a
// sample that comes twice, the later timestamp winning.
bool readSample(Reader sample, uint32_t &timestamp)
{
    uint32_t number = 0;
    uint32_t wireType = 0;
    // An empty sample keeps the timestamp passed in.
    while (sample.at != sample.end) {
        if (!sample.tag(number, wireType) || wireType == EndGroup)
            return false;
        // A timestamp sent with another wire type is stepped over as an unknown field.
        if (number == TimestampField && wireType == Varint) {
            uint64_t value = 0;
            if (!sample.varint(value))
                return false;
            // Only the low 32 bits are kept.
            timestamp = uint32_t(value);
        } else if (!sample.skip(number, wireType)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<quint32> LoggerAnswer::timestamp(const char *data, size_t size)
{
    Reader answer{reinterpret_cast<const uint8_t *>(data), reinterpret_cast<const uint8_t *>(data) + size};
    std::optional<quint32> timestamp;
    uint32_t number = 0;
    uint32_t wireType = 0;
    while (answer.at != answer.end) {
        // An EndGroup outside any group cannot parse.
        if (!answer.tag(number, wireType) || wireType == EndGroup)
            return std::nullopt;
        // The sample's bytes are measured out first, so a short buffer fails before the sample is
        // read.
        if (number == LoggerDataField && wireType == Delimited) {
            uint64_t length = 0;
            if (!answer.varint(length))
                return std::nullopt;
            const uint8_t *start = answer.at;
            if (!answer.take(length))
                return std::nullopt;
            // A first sample without a timestamp field yields 0.
            uint32_t value = timestamp.value_or(0);
            if (!readSample(Reader{start, answer.at}, value))
                return std::nullopt;
            timestamp = value;
            // Its bytes are already consumed, so the generic skip is passed by.
            continue;
        }
        // A later member of the one-of replaces the sample in the parse; a sample field after it
        // sets the timestamp again.
        if (setsOtherAnswer(number, wireType))
            timestamp.reset();
        if (!answer.skip(number, wireType))
            return std::nullopt;
    }
    // No sample, or an empty buffer, gives nullopt.
    return timestamp;
}
