#include "candumpline.h"

#include "linefields.h"

#include <cmath>
#include <cstdio>

namespace CandumpLine {

namespace {

constexpr quint32 StandardIdMax = 0x7FF;
// can-utils marks error frames with this bit of the identifier.
constexpr quint32 ErrorFlag = 0x20000000;
// Time, device, frame and a direction flag, and one more to tell a longer line.
constexpr int MaxFields = 5;

} // namespace

QByteArray idText(quint32 id, bool extended)
{
    id &= IdMask;
    char text[9];
    if (extended || id > StandardIdMax)
        std::snprintf(text, sizeof text, "%08x", id);
    else
        std::snprintf(text, sizeof text, "%03x", id);
    return QByteArray(text);
}

QByteArray line(quint32 timestampMs, int bus, quint32 id, bool extended, const std::string &data)
{
    // Whole seconds and milliseconds apart, so no rounding can show 0.999 as 1.000.
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "(%u.%03u000) can%d ", timestampMs / 1000, timestampMs % 1000, bus);
    QByteArray text(prefix);
    text += idText(id, extended);
    text += '#';
    text += QByteArray::fromRawData(data.data(), int(data.size())).toHex();
    text += '\n';
    return text;
}

Parsed parseLine(const QByteArray &line)
{
    Parsed parsed;
    std::string_view fields[MaxFields];
    const int count = LineFields::split(std::string_view(line.constData(), size_t(line.size())), fields, MaxFields);
    if (count > 0 && fields[0].substr(0, 9) == "DROPCOUNT") {
        parsed.kind = Kind::NotDataFrame;
        return parsed;
    }
    // can-utils may add a direction flag (R or T) after the frame; nothing else follows.
    if (count < 3 || count > 4 || (count == 4 && fields[3] != "R" && fields[3] != "T"))
        return parsed;

    const std::string_view time = fields[0];
    if (time.size() < 3 || time.front() != '(' || time.back() != ')')
        return parsed;
    if (!LineFields::toDouble(time.substr(1, time.size() - 2), parsed.frame.time) || !std::isfinite(parsed.frame.time))
        return parsed;

    const std::string_view device = fields[1];
    if (device.substr(0, 3) == "can")
        parsed.bus = LineFields::toInt(device.substr(3));

    const std::string_view frame = fields[2];
    const size_t hash = frame.find('#');
    quint32 id = 0;
    if (hash == std::string_view::npos || !LineFields::readHex(frame.substr(0, hash), 8, id))
        return parsed;
    const std::string_view payload = frame.substr(hash + 1);
    // "##" is a CAN FD frame, "#R" a remote request.
    if ((!payload.empty() && (payload[0] == '#' || payload[0] == 'R' || payload[0] == 'r'))
        || (hash == 8 && (id & ErrorFlag))) {
        parsed.kind = Kind::NotDataFrame;
        return parsed;
    }
    if (payload.size() % 2 != 0 || payload.size() > 2 * CanFrames::MaxDataLength)
        return parsed;
    for (size_t k = 0; k < payload.size() / 2; ++k) {
        quint32 byte = 0;
        if (!LineFields::readHex(std::string_view(payload.data() + 2 * k, 2), 2, byte))
            return parsed;
        parsed.frame.data[k] = quint8(byte);
    }
    parsed.frame.dataLength = int(payload.size() / 2);
    parsed.frame.id = qint32(id & IdMask);
    parsed.kind = Kind::DataFrame;
    return parsed;
}

} // namespace CandumpLine
