#include "answercheck.h"

#include "commands.pb.h"

#include <QtEndian>

#include <google/protobuf/descriptor.h>

#include <algorithm>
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

// What a check may still read. A field's tag and value are taken once read,
// a few bytes at most; a run of packed numbers or a text before it is walked.
class Budget {
public:
    explicit Budget(qint64 &left) : left(left) {}

    bool take(ptrdiff_t bytes)
    {
        left -= bytes;
        if (left >= 0)
            return true;
        left = 0;
        return false;
    }

private:
    qint64 &left;
};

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

// Exactly, a byte at a time.
bool packedVarintsByByte(const uint8_t *at, const uint8_t *end)
{
    int run = 0;
    for (; at < end; ++at) {
        run = *at >= 0x80 ? run + 1 : 0;
        if (run >= 10)
            return false;
    }
    return run == 0;
}

// Varints one after the other: the last byte ends one, and no ten bytes in a
// row go on. Ten such bytes fill one of the eight-byte words the bytes are
// read in, or end one word with three or more and begin the next with three
// or more; only then are the bytes counted one by one. A logger answer is
// mostly this, so it is read a word at a time.
bool packedVarints(const uint8_t *at, const uint8_t *end)
{
    constexpr uint64_t High = 0x8080808080808080u;
    constexpr uint64_t FirstThree = 0x0000000000808080u;
    constexpr uint64_t LastThree = 0x8080800000000000u;
    if (at < end && end[-1] >= 0x80)
        return false;
    const uint8_t *begin = at;
    uint64_t previous = 0;
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        word = qFromLittleEndian(word) & High;
        if (word == High || ((previous & LastThree) == LastThree && (word & FirstThree) == FirstThree))
            return packedVarintsByByte(begin, end);
        previous = word;
    }
    // Fewer than eight left: a run into them begins in the word before.
    if (at < end && (previous & LastThree) == LastThree)
        return packedVarintsByByte(begin, end);
    return true;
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

// Whether a field of this shape may come in this wire type: its own, or
// packed for a repeated number.
bool comesAs(const FieldShape &shape, uint64_t wireType)
{
    return wireType == uint64_t(shape.wireType) || (wireType == uint64_t(WireType::Delimited) && shape.packable);
}

// A field as read: its number, its shape (none for a field the schema does
// not know), how it came, and its value's bytes.
struct Field {
    uint64_t number = 0;
    const FieldShape *shape = nullptr;
    uint64_t wireType = 0;
    const uint8_t *begin = nullptr;
    const uint8_t *end = nullptr;
};

// Reads the field at `at` as far as its value's bounds, and moves past it.
// False when the bytes can be no field of this message. A field the schema
// does not know is read as it came when skipUnknown is set, as the parser
// skips it. The bytes read are taken from the budget; a delimited value's
// contents are not read here.
bool readField(const MessageShape &message, const uint8_t *&at, const uint8_t *end, Field &field, bool skipUnknown,
               Budget &budget)
{
    const uint8_t *const begin = at;
    uint64_t tag;
    if (!readVarint(at, end, tag, 5) || tag > UINT32_MAX)
        return false;
    field.number = tag >> 3;
    field.shape = message.field(field.number);
    field.wireType = tag & 7;
    if (field.shape ? !comesAs(*field.shape, field.wireType) : !skipUnknown || field.number == 0)
        return false;
    uint64_t value;
    switch (field.wireType) {
    case uint64_t(WireType::Varint):
        field.begin = at;
        if (!readVarint(at, end, value))
            return false;
        break;
    case uint64_t(WireType::Fixed64):
    case uint64_t(WireType::Fixed32): {
        const ptrdiff_t width = field.wireType == uint64_t(WireType::Fixed64) ? 8 : 4;
        if (end - at < width)
            return false;
        field.begin = at;
        at += width;
        break;
    }
    case uint64_t(WireType::Delimited):
        // The parser reads a length in five bytes at most.
        if (!readVarint(at, end, value, 5) || value > uint64_t(end - at))
            return false;
        field.begin = at;
        at += value;
        break;
    default:
        return false;
    }
    field.end = at;
    const bool delimited = field.wireType == uint64_t(WireType::Delimited);
    return budget.take((delimited ? field.begin : at) - begin);
}

bool acceptsMessage(const Shapes &all, const MessageShape &message, const uint8_t *at, const uint8_t *end, int depth,
                    bool skipUnknown, Budget &budget);

// What a delimited value holds: a message, text, or numbers packed together.
// What a field the schema does not know holds is not looked at.
bool acceptsContents(const Shapes &all, const Field &field, int depth, bool skipUnknown, Budget &budget)
{
    if (!field.shape || field.wireType != uint64_t(WireType::Delimited))
        return true;
    switch (field.shape->wireType) {
    case WireType::Delimited:
        if (field.shape->message >= 0)
            return acceptsMessage(all, all[field.shape->message], field.begin, field.end, depth + 1, skipUnknown, budget);
        return !field.shape->utf8 || (budget.take(field.end - field.begin) && utf8(field.begin, field.end));
    case WireType::Varint:
        return budget.take(field.end - field.begin) && packedVarints(field.begin, field.end);
    case WireType::Fixed64:
        return (field.end - field.begin) % 8 == 0;
    case WireType::Fixed32:
        return (field.end - field.begin) % 4 == 0;
    }
    return false;
}

bool acceptsMessage(const Shapes &all, const MessageShape &message, const uint8_t *at, const uint8_t *end, int depth,
                    bool skipUnknown, Budget &budget)
{
    if (depth > MaxDepth)
        return false;
    Field field;
    while (at < end) {
        if (!readField(message, at, end, field, skipUnknown, budget)
            || !acceptsContents(all, field, depth, skipUnknown, budget))
            return false;
    }
    return true;
}

// Counts the version and the answers of this schema at the top of a
// Response; false on the second of either.
class Outline {
public:
    bool add(const Field &field)
    {
        if (!field.shape)
            ++unknown;
        else if (field.number == Response::kVersionFieldNumber)
            return ++versions <= 1;
        else if (++answers > 1)
            return false;
        else
            answer = field;
        return true;
    }

    Field answer;
    int versions = 0;
    int answers = 0;
    int unknown = 0;
};

bool acceptsResponse(const char *data, size_t size, bool newer, qint64 &left)
{
    const Shapes &all = shapes();
    Budget budget(left);
    const auto *at = reinterpret_cast<const uint8_t *>(data);
    const uint8_t *end = at + size;
    // The outline first, so that bytes that are no answer fail before the
    // contents of a long field are walked.
    Outline outline;
    for (Field field; at < end;) {
        if (!readField(all[0], at, end, field, newer, budget) || !outline.add(field))
            return false;
    }
    if (outline.answers == 1)
        return acceptsContents(all, outline.answer, 0, newer, budget);
    // A newer unit's answer of a kind this schema does not know.
    return outline.unknown > 0;
}

// How far the bytes that have arrived of a payload go towards an answer.
enum class Prefix { RuledOut, Open, Whole };

// Enough to pass a version, an answer with a few fields, and the first
// fields of what follows it, which is where a wrong length shows.
constexpr int PrefixFields = 16;

// A varint of at most maxBytes bytes in a value that ends at `end`, of which
// the bytes up to `arrived` are known.
Prefix readVarintPrefix(const uint8_t *&at, const uint8_t *end, const uint8_t *arrived, uint64_t &value, int maxBytes)
{
    value = 0;
    for (int i = 0; i < maxBytes; ++i) {
        if (at == end)
            return Prefix::RuledOut;
        if (at == arrived)
            return Prefix::Open;
        const uint8_t byte = *at++;
        value |= uint64_t(byte & 0x7F) << (7 * i);
        if (byte < 0x80)
            return Prefix::Whole;
    }
    return Prefix::RuledOut;
}

// Walks the fields of a message in [at, end) as readField reads them, unknown
// ones skipped, while the bytes have arrived and fields are left to look at;
// contents are not looked at beyond the fields of nested messages.
Prefix walkPrefix(const Shapes &all, const MessageShape &message, const uint8_t *at, const uint8_t *end,
                  const uint8_t *arrived, int depth, int &fieldsLeft)
{
    if (depth > MaxDepth)
        return Prefix::RuledOut;
    Outline outline;
    while (at < end) {
        if (at >= arrived || fieldsLeft-- == 0)
            return Prefix::Open;
        uint64_t tag;
        if (const Prefix read = readVarintPrefix(at, end, arrived, tag, 5); read != Prefix::Whole)
            return read;
        Field field;
        field.number = tag >> 3;
        field.shape = message.field(field.number);
        field.wireType = tag & 7;
        if (tag > UINT32_MAX || field.number == 0 || (field.shape && !comesAs(*field.shape, field.wireType))
            || (depth == 0 && !outline.add(field)))
            return Prefix::RuledOut;
        uint64_t value;
        switch (field.wireType) {
        case uint64_t(WireType::Varint):
            if (const Prefix read = readVarintPrefix(at, end, arrived, value, 10); read != Prefix::Whole)
                return read;
            break;
        case uint64_t(WireType::Fixed64):
        case uint64_t(WireType::Fixed32): {
            const ptrdiff_t width = field.wireType == uint64_t(WireType::Fixed64) ? 8 : 4;
            if (end - at < width)
                return Prefix::RuledOut;
            at += width;
            break;
        }
        case uint64_t(WireType::Delimited): {
            if (const Prefix read = readVarintPrefix(at, end, arrived, value, 5); read != Prefix::Whole)
                return read;
            if (value > uint64_t(end - at))
                return Prefix::RuledOut;
            if (field.shape && field.shape->message >= 0) {
                const Prefix inner = walkPrefix(all, all[field.shape->message], at, at + value, arrived, depth + 1, fieldsLeft);
                if (inner != Prefix::Whole)
                    return inner;
            }
            at += value;
            break;
        }
        default:
            return Prefix::RuledOut;
        }
    }
    return Prefix::Whole;
}

} // namespace

bool AnswerCheck::accepts(const char *data, size_t size)
{
    qint64 budget = qint64(size);
    return accepts(data, size, budget);
}

bool AnswerCheck::accepts(const char *data, size_t size, qint64 &budget)
{
    return acceptsResponse(data, size, false, budget);
}

bool AnswerCheck::acceptsNewer(const char *data, size_t size)
{
    qint64 budget = qint64(size);
    return acceptsNewer(data, size, budget);
}

bool AnswerCheck::acceptsNewer(const char *data, size_t size, qint64 &budget)
{
    return acceptsResponse(data, size, true, budget);
}

bool AnswerCheck::mayBegin(const char *data, size_t arrived, size_t size)
{
    const Shapes &all = shapes();
    const auto *at = reinterpret_cast<const uint8_t *>(data);
    int fieldsLeft = PrefixFields;
    return walkPrefix(all, all[0], at, at + size, at + std::min(arrived, size), 0, fieldsLeft) != Prefix::RuledOut;
}
