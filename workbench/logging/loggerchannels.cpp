/*
 * Derives what the windows need from a channel number: the count asked for per box entry, a
 * colour, a place in 32-row panel columns, settings keys and labels, and a plot time that survives
 * the unit's clock wrapping.
 */
#include "loggerchannels.h"

#include <cmath>

namespace LoggerChannels {

int countForIndex(int comboIndex)
{
    switch (comboIndex) {
    case 0: return 32;
    case 2: return 96;
    case 3: return 128;
    default: return 64;
    }
}

std::vector<unsigned int> numbers(int count)
{
    std::vector<unsigned int> channels;
    for (int i = 0; i < count; ++i)
        channels.push_back(static_cast<unsigned int>(i));
    return channels;
}

QColor colour(int channel)
{
    // Each sine lies in [-1, 1], so each component stays within 0 to 200; channel 0 gives (100,
    // 164, 156).
    const double i = channel;
    return QColor(static_cast<int>(100 + 100 * std::sin(0.3 * i)),
                  static_cast<int>(100 + 100 * std::sin(0.6 * i + 0.7)),
                  static_cast<int>(100 + 100 * std::sin(0.4 * i + 0.6)));
}

int panelRow(int channel)
{
    // Channels fill a column of 32 rows before the next, so channel 33 is row 1 of column 1.
    return channel % PanelRows;
}

int panelColumn(int channel)
{
    return channel / PanelRows;
}

QString defaultLabel(int channel)
{
    return QStringLiteral("data %1").arg(channel + 1);
}

QString labelKey(int channel)
{
    return QStringLiteral("ui/channels/%1/label").arg(channel);
}

QString label(const QSettings &settings, int channel)
{
    return settings.value(labelKey(channel), defaultLabel(channel)).toString();
}

QString selectedKey(int channel)
{
    return QStringLiteral("ui/channels/%1/selected").arg(channel);
}

double plotSeconds(quint32 origin, quint32 timestamp)
{
    return static_cast<quint32>(timestamp - origin) / 1000.0;
}

quint32 plotOrigin(quint32 origin, quint32 previous, quint32 timestamp)
{
    const quint32 back = previous - timestamp;
    // Example: previous 5000 and timestamp 100 give back = 4900 against a forward step near 2^32,
    // so the origin moves and timestamp 100 plots at the previous sample's seconds.
    const bool restarted = timestamp < previous && back < quint32(timestamp - previous);
    return restarted ? timestamp - (previous - origin) : origin;
}

} // namespace LoggerChannels
