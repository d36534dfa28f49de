#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

// How a logger channel is named after the configured input or output that
// it carries: "Oil temp (ADC3)" with an alias, "Freq2" without.
namespace ChannelLabels {

// Abbreviation of an input's or output's type number; "" for numbers
// without one.
QString inputAbbreviation(int type);
QString outputAbbreviation(int type);

// The alias counts up to its first zero byte.
QString label(const std::string &alias, const QString &abbreviation, quint32 pin);

// A check box shows '&' only when doubled; a single one would underline the
// next letter and make it a shortcut.
QString checkBoxText(const QString &label);

} // namespace ChannelLabels
