#pragma once

#include <QSettings>
#include <QString>

// The names that the viewers give the logger's channels, by the rule of the
// workbench window's plot: the label stored in the workbench's settings, or
// "data N" with N the channel number plus one.
class ChannelLabels {
public:
    ChannelLabels();

    QString label(int channel) const;

private:
    QSettings settings;
};
