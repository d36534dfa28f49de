#include "candumpline.h"

#include <QList>

#include <cmath>
#include <cstdio>

namespace CandumpLine {

namespace {

constexpr quint32 StandardIdMax = 0x7FF;
// can-utils marks error frames with this bit of the identifier.
constexpr quint32 ErrorFlag = 0x20000000;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields[0].startsWith("DROPCOUNT")) {
        parsed.kind = Kind::NotDataFrame;
        return parsed;
    }
    // can-utils may add a direction flag (R or T) after the frame; nothing else follows.
    if (fields.size() < 3 || fields.size() > 4 || (fields.size() == 4 && fields[3] != "R" && fields[3] != "T"))
        return parsed;

    const QByteArray &time = fields[0];
    if (time.size() < 3 || !time.startsWith('(') || !time.endsWith(')'))
        return parsed;
    bool ok = false;
    parsed.frame.time = time.mid(1, time.size() - 2).toDouble(&ok);
    if (!ok || !std::isfinite(parsed.frame.time))
        return parsed;

    const QByteArray &device = fields[1];
    if (device.startsWith("can"))
        parsed.bus = device.mid(3).toInt();

    const QByteArray &frame = fields[2];
    const int hash = frame.indexOf('#');
    if (hash < 1 || hash > 8)
        return parsed;
    quint32 id = 0;
    for (int i = 0; i < hash; ++i) {
        const int digit = hexDigit(frame[i]);
        if (digit < 0)
            return parsed;
        id = id << 4 | quint32(digit);
    }
    const QByteArray payload = frame.mid(hash + 1);
    // "##" is a CAN FD frame, "#R" a remote request.
    if (payload.startsWith('#') || payload.startsWith('R') || payload.startsWith('r')
        || (hash == 8 && (id & ErrorFlag))) {
        parsed.kind = Kind::NotDataFrame;
        return parsed;
    }
    if (payload.size() % 2 != 0 || payload.size() > 2 * CanFrames::MaxDataLength)
        return parsed;
    for (int k = 0; k < payload.size() / 2; ++k) {
        const int high = hexDigit(payload[2 * k]);
        const int low = hexDigit(payload[2 * k + 1]);
        if (high < 0 || low < 0)
            return parsed;
        parsed.frame.data[size_t(k)] = quint8(high << 4 | low);
    }
    parsed.frame.dataLength = payload.size() / 2;
    parsed.frame.id = qint32(id & IdMask);
    parsed.kind = Kind::DataFrame;
    return parsed;
}

} // namespace CandumpLine
