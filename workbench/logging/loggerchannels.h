#pragma once

#include <QColor>
#include <QSettings>
#include <QString>
#include <QtGlobal>

#include <vector>

// The logger's channels and samples as the window requests and plots them.
namespace LoggerChannels {

constexpr int Count = 128;
constexpr int PanelRows = 32;

// Channels requested for an entry of the channel-count box; anything else
// (no selection included) asks for the default of 64.
int countForIndex(int comboIndex);

// 0, 1, ..., count - 1
std::vector<unsigned int> numbers(int count);

QColor colour(int channel);

int panelRow(int channel);
int panelColumn(int channel);

QString defaultLabel(int channel);
QString labelKey(int channel);
// A channel's name in both windows: the label stored in the workbench's
// settings, or the default label. The program never writes the label.
QString label(const QSettings &settings, int channel);
QString selectedKey(int channel);

// Seconds from the time origin to a sample. The unit's millisecond clock is
// unsigned 32-bit and wraps, so the difference is taken modulo 2^32; double
// precision keeps whole milliseconds exact over the clock's full range.
double plotSeconds(quint32 origin, quint32 timestamp);

// The time origin for the next sample. A timestamp behind the previous one,
// nearer to it backwards than forwards round the clock, means the unit's
// clock restarted (a wrap is a short step forwards): the origin moves so
// that the restarted clock plots on from the previous sample's time instead
// of some 49.7 days ahead.
quint32 plotOrigin(quint32 origin, quint32 previous, quint32 timestamp);

} // namespace LoggerChannels
