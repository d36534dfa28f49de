#include "answercheck.h"

#include "commands.pb.h"

#include <QtAlgorithms>
#include <QtEndian>

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// As deep as the protobuf parser goes by default.
constexpr int MaxDepth = 100;

enum class WireType : uint8_t { Varint = 0, Fixed64 = 1, Delimited = 2, Fixed32 = 5 };

struct FieldShape {
    bool known = false;
    WireType wireType = WireType::Varint;
    // A repeated number may also come packed into one delimited field.
    bool packable = false;
    bool utf8 = false;
    // Index of the nested message's shape, or -1.
    int message = -1;
};

// The fields of one message type, indexed by field number.
struct MessageShape {
    std::vector<FieldShape> fields;

    const FieldShape *field(uint64_t number) const
    {
        return number < fields.size() && fields[number].known ? &fields[number] : nullptr;
    }
};

WireType wireTypeOf(const FieldDescriptor &field)
{
    switch (field.type()) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
        return WireType::Fixed64;
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
        return WireType::Fixed32;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_GROUP:
        return WireType::Delimited;
    default:
        return WireType::Varint;
    }
}

// Every message type reachable from Response, built once from the schema.
class Shapes {
public:
    Shapes() { add(Response::descriptor()); }

    const MessageShape &operator[](int index) const { return shapes[size_t(index)]; }

private:
    int add(const Descriptor *type)
    {
        if (const auto found = indexOf.find(type); found != indexOf.end())
            return found->second;
        const int index = int(shapes.size());
        indexOf.emplace(type, index);
        shapes.emplace_back();
        std::vector<FieldShape> fields;
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor &field = *type->field(i);
            const size_t number = size_t(field.number());
            if (fields.size() <= number)
                fields.resize(number + 1);
            FieldShape &shape = fields[number];
            shape.known = field.type() != FieldDescriptor::TYPE_GROUP;
            shape.wireType = wireTypeOf(field);
            shape.packable = field.is_packable();
            shape.utf8 = field.type() == FieldDescriptor::TYPE_STRING
                && field.file()->syntax() == google::protobuf::FileDescriptor::SYNTAX_PROTO3;
            if (field.type() == FieldDescriptor::TYPE_MESSAGE)
                shape.message = add(field.message_type());
        }
        // Filled after the recursion, which may have grown the vector.
        shapes[size_t(index)].fields = std::move(fields);
        return index;
    }

    std::vector<MessageShape> shapes;
    std::unordered_map<const Descriptor *, int> indexOf;
};

const Shapes &shapes()
{
    static const Shapes built;
    return built;
}

// A varint of at most maxBytes bytes, as the parser reads it.
bool readVarint(const uint8_t *&at, const uint8_t *end, uint64_t &value, int maxBytes = 10)
{
    // Most tags, lengths and numbers of an answer take one byte.
    if (at < end && *at < 0x80) {
        value = *at++;
        return true;
    }
    value = 0;
    for (int i = 0; i < maxBytes && at < end; ++i) {
        const uint8_t byte = *at++;
        value |= uint64_t(byte & 0x7F) << (7 * i);
        if (byte < 0x80)
            return true;
    }
    return false;
}

// Varints one after the other: the last byte ends one, and no ten bytes in a
// row go on. Eight bytes at a time, since a logger answer is mostly this.
bool packedVarints(const uint8_t *at, const uint8_t *end)
{
    constexpr uint64_t High = 0x8080808080808080u;
    // Bytes with the high bit set, up to the one just looked at.
    int run = 0;
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const uint64_t ends = qFromLittleEndian(~word) & High;
        if (ends == 0) {
            run += 8;
        } else {
            if (run + qCountTrailingZeroBits(ends) / 8 >= 10)
                return false;
            run = qCountLeadingZeroBits(ends) / 8;
        }
        if (run >= 10)
            return false;
    }
    for (; at < end; ++at) {
        run = *at >= 0x80 ? run + 1 : 0;
        if (run >= 10)
            return false;
    }
    return run == 0;
}

// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool utf8(const uint8_t *at, const uint8_t *end)
{
    while (at < end) {
        const uint8_t lead = *at++;
        if (lead < 0x80)
            continue;
        int more;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - at < more || *at < low || *at > high)
            return false;
        for (++at, --more; more > 0; --more, ++at) {
            if (*at < 0x80 || *at > 0xBF)
                return false;
        }
    }
    return true;
}

bool acceptsMessage(const MessageShape &shape, const uint8_t *at, const uint8_t *end, int depth);

// One field's value, which starts at `at`; moves `at` past it. Without
// contents, a delimited value is only measured.
bool acceptsValue(const FieldShape &field, uint64_t wireType, const uint8_t *&at, const uint8_t *end, int depth,
                  bool contents)
{
    uint64_t value;
    if (wireType != uint64_t(WireType::Delimited)) {
        if (wireType != uint64_t(field.wireType))
            return false;
        if (field.wireType == WireType::Varint)
            return readVarint(at, end, value);
        const ptrdiff_t width = field.wireType == WireType::Fixed64 ? 8 : 4;
        if (end - at < width)
            return false;
        at += width;
        return true;
    }
    // The parser reads a length in five bytes at most.
    if (!readVarint(at, end, value, 5) || value > uint64_t(end - at))
        return false;
    const uint8_t *valueEnd = at + value;
    const uint8_t *begin = std::exchange(at, valueEnd);
    if (!contents)
        return field.wireType == WireType::Delimited || field.packable;
    switch (field.wireType) {
    case WireType::Delimited:
        if (field.message >= 0)
            return acceptsMessage(shapes()[field.message], begin, valueEnd, depth + 1);
        return !field.utf8 || utf8(begin, valueEnd);
    case WireType::Varint:
        return field.packable && packedVarints(begin, valueEnd);
    case WireType::Fixed64:
        return field.packable && value % 8 == 0;
    case WireType::Fixed32:
        return field.packable && value % 4 == 0;
    }
    return false;
}

bool readField(const MessageShape &shape, const uint8_t *&at, const uint8_t *end, int depth, uint64_t &number,
               bool contents = true)
{
    uint64_t tag;
    if (!readVarint(at, end, tag, 5) || tag > UINT32_MAX)
        return false;
    number = tag >> 3;
    const FieldShape *field = shape.field(number);
    return field && acceptsValue(*field, tag & 7, at, end, depth, contents);
}

bool acceptsMessage(const MessageShape &shape, const uint8_t *at, const uint8_t *end, int depth)
{
    if (depth > MaxDepth)
        return false;
    uint64_t number;
    while (at < end) {
        if (!readField(shape, at, end, depth, number))
            return false;
    }
    return true;
}

} // namespace

bool AnswerCheck::accepts(const char *data, size_t size)
{
    const MessageShape &response = shapes()[0];
    const auto *begin = reinterpret_cast<const uint8_t *>(data);
    const uint8_t *end = begin + size;
    // The outline first: two fields at most, so that bytes that are no
    // answer fail before the contents of a long field are walked.
    int versions = 0;
    int answers = 0;
    uint64_t number;
    for (const uint8_t *at = begin; at < end;) {
        if (!readField(response, at, end, 0, number, false))
            return false;
        if (number == Response::kVersionFieldNumber ? ++versions > 1 : ++answers > 1)
            return false;
    }
    if (answers != 1)
        return false;
    for (const uint8_t *at = begin; at < end;) {
        if (!readField(response, at, end, 0, number))
            return false;
    }
    return true;
}
