/*
 * Looks up each channel's stored label in the workbench's settings, falling back to
 * LoggerChannels' default name.
 */
#include "channellabels.h"

#include "loggerchannels.h"

ChannelLabels::ChannelLabels() : settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro")) {}

QString ChannelLabels::label(int channel) const
{
    return settings.value(LoggerChannels::labelKey(channel), LoggerChannels::defaultLabel(channel)).toString();
}
