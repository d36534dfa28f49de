/*
 * Turns the text of a CAN-trace table cell into the CanSignalData field of its column, and turns
 * the field back into text. store parses the text by the column's kind (hex identifier, decimal
 * integer, finite fraction, 64-bit hex multiplexer value) and writes only a changed value. text
 * formats the field the same way, so a rejected edit can be undone by writing the stored value
 * back. Both use the same column-to-field tables.
 */
#include "cantracecolumns.h"

#include <cmath>
#include <optional>

namespace CanTraceColumns {

namespace {

// Column order matches the header texts; FrameLength is 9, one below Count.
enum Column { Frame, Offset, Length, Multiplier, Add, Show, MuxOffset, MuxLength, MuxValue, FrameLength };

qint32 *integerField(int column, CanSignalData &signal)
{
    switch (column) {
    case Frame: return &signal.frameId;
    case Offset: return &signal.bitOffset;
    case Length: return &signal.bitLength;
    case Show: return &signal.typeCode;
    case MuxOffset: return &signal.muxOffset;
    case MuxLength: return &signal.muxLength;
    case FrameLength: return &signal.frameLength;
    default: return nullptr;
    }
}

double *fractionField(int column, CanSignalData &signal)
{
    switch (column) {
    case Multiplier: return &signal.multiplier;
    case Add: return &signal.add;
    default: return nullptr;
    }
}

// Returns false both for unreadable text and for an unchanged value, so the caller can tell when a
// redraw is due.
template <typename Value>
bool replace(Value &stored, std::optional<Value> value)
{
    if (!value || *value == stored)
        return false;
    stored = *value;
    return true;
}

std::optional<qint32> readInteger(int column, const QString &text)
{
    bool ok = false;
    const qint32 value = text.toInt(&ok, column == Frame ? 16 : 10);
    // Identifiers are never negative; no frame would match.
    if (!ok || (column == Frame && value < 0))
        return std::nullopt;
    return value;
}

std::optional<double> readFraction(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// All 64 bits, as the cell shows them.
std::optional<qint64> readMuxValue(const QString &text)
{
    bool ok = false;
    // Read unsigned so that all 16 hex digits fit; "FFFFFFFFFFFFFFFF" is stored as -1, and text()
    // casts it back to show 0xffffffffffffffff.
    const quint64 value = text.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return qint64(value);
}

} // namespace

QStringList headerTexts()
{
    return {QStringLiteral("Frame"),      QStringLiteral("Offset"),     QStringLiteral("Length"),
            QStringLiteral("Multiplier"), QStringLiteral("Add"),        QStringLiteral("Show"),
            QStringLiteral("Mux offset"), QStringLiteral("Mux length"), QStringLiteral("Mux value"),
            QStringLiteral("FrameLength")};
}

bool store(int column, const QString &text, CanSignalData &signal)
{
    if (column == MuxValue)
        return replace(signal.muxValue, readMuxValue(text));
    if (double *fraction = fractionField(column, signal))
        return replace(*fraction, readFraction(text));
    qint32 *integer = integerField(column, signal);
    if (!integer || !replace(*integer, readInteger(column, text)))
        return false;
    // Any integer edit recomputes shown, so a type code of 0 hides the signal and any other code
    // shows it.
    signal.shown = signal.typeCode != 0;
    return true;
}

QString text(int column, const CanSignalData &signal)
{
    // The field tables hand out non-const pointers, so they are used on a copy.
    CanSignalData copy = signal;
    if (column == Frame)
        return QStringLiteral("0x%1").arg(signal.frameId, 0, 16);
    if (column == MuxValue)
        return QStringLiteral("0x%1").arg(quint64(signal.muxValue), 0, 16);
    if (double *fraction = fractionField(column, copy))
        return QString::number(*fraction, 'g', 6);
    if (qint32 *integer = integerField(column, copy))
        return QString::number(*integer);
    return QString();
}

} // namespace CanTraceColumns
