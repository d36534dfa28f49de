/*
 * Maps input and output type numbers to short names, and builds channel labels and their check-box
 * texts from them.
 */
#include "channellabels.h"

#include <iterator>

namespace ChannelLabels {

namespace {

// By type number; 13 has no abbreviation, and 16, which Input.Type does not
// name, has one.
const char *const inputAbbreviations[] = {"ADC",   "Freq", "Digital", "PHW", "CAN", "ADC sw",
                                          "Const", "CMP",  "DIV",     "Isense", "Duty", "MapIn",
                                          "AHRS",  "",     "CanObj",  "GR",  "CSl"};
const char *const outputAbbreviations[] = {"PWM", "DAC", "CAN", "I", "MAP", "SPL", "PWR"};

template<size_t N>
QString lookUp(const char *const (&table)[N], int type)
{
    // A negative number or one past the table gives an empty string, as does type 13 with its
    // empty entry.
    return type >= 0 && size_t(type) < N ? QString::fromLatin1(table[type]) : QString();
}

} // namespace

QString inputAbbreviation(int type)
{
    return lookUp(inputAbbreviations, type);
}

QString outputAbbreviation(int type)
{
    return lookUp(outputAbbreviations, type);
}

QString label(const std::string &alias, const QString &abbreviation, quint32 pin)
{
    // fromUtf8 on c_str stops at the first zero byte; an empty alias gives just the source, so
    // type 0 on pin 3 gives "ADC3".
    const QString name = QString::fromUtf8(alias.c_str());
    const QString source = abbreviation + QString::number(pin);
    return name.isEmpty() ? source : QStringLiteral("%1 (%2)").arg(name, source);
}

QString checkBoxText(const QString &label)
{
    QString text = label;
    // For example, "A&B" becomes "A&&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace ChannelLabels
