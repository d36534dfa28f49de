/*
 * Computes repeatable test waveforms from a channel number and a millisecond clock; a small
 * integer hash supplies noise that is the same on every run.
 */
#include "simloggersignals.h"

#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;

// A cheap integer hash, so the noise looks random yet repeats exactly.
quint32 mix(quint32 a, quint32 b)
{
    quint32 h = a * 2654435761u ^ b * 2246822519u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return h;
}

} // namespace

int simulatedSample(quint32 channel, quint32 timestampMs)
{
    // Channel 2, for example, repeats every 994 ms and is shifted by 62 ms.
    const quint32 period = 800 + 97 * channel;
    const double phase = double((timestampMs + 31 * channel) % period) / period;
    switch (channel % 4) {
    case 0:
        return int(std::lround(512 + (200 + 3 * channel) * std::sin(TwoPi * phase)));
    case 1:
        return int(phase * (1024 + 8 * channel));
    case 2:
        return int((timestampMs / period + channel) % 6) + 1;
    default: {
        // The noise lies between -20 and 20 and changes every 10 ms.
        const int noise = int(mix(channel, timestampMs / 10) % 41) - 20;
        return int(std::lround((100 + channel) * std::sin(TwoPi * phase))) + noise;
    }
    }
}
