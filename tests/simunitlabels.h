#pragma once

#include <QString>
#include <QVector>

#include <utility>

// The channel labels that the simulated unit's configuration gives the
// workbench: its inputs and outputs (one of every type) on channels 0 to 31,
// the virtual inputs on 116 to 127, "x" where nothing is configured.
inline QVector<QString> simUnitChannelLabels()
{
    QVector<QString> labels(128, QStringLiteral("x"));
    const std::pair<int, const char *> named[] = {
        {0, "Engine speed (PHW1)"},      {1, "Gear position (ADC2)"},    {2, "Oil temp (ADC3)"},
        {3, "Clutch (Freq12)"},          {4, "Digital5"},                {5, "Shift request (CAN0)"},
        {6, "Wheel speed (Freq7)"},      {7, "Gear ratio (GR0)"},        {8, "Paddles (ADC sw4)"},
        {9, "Launch rpm (Const0)"},      {10, "Overspeed (CMP1)"},       {11, "Slip ratio (DIV2)"},
        {12, "Solenoid current (Isense3)"}, {13, "Duty6"},               {14, "Line target (MapIn0)"},
        {15, "Yaw rate (AHRS0)"},        {16, "Shift up (PWR1)"},        {17, "Shift down (PWR2)"},
        {18, "Clutch valve (PWM3)"},     {19, "Tacho (4)"},              {20, "DAC1"},
        {21, "Dash frame (CAN0)"},       {22, "Pump current (I5)"},      {23, "Line pressure (MAP0)"},
        {24, "Brake switch (1)"},        {25, "Brake pressure (CanObj2)"}, {26, "Clutch slip (CSl0)"},
        {27, "Bench input (0)"},         {28, "3"},                      {29, "Split (SPL0)"},
        {30, "Gear display (0)"},        {31, "6"},
    };
    for (const auto &[channel, label] : named)
        labels[channel] = QString::fromUtf8(label);
    for (int k = 0; k < 12; ++k)
        labels[116 + k] = QStringLiteral("VI%1 (Const%1)").arg(k);
    return labels;
}

// The header line of a log started after the workbench read that configuration.
inline QString simUnitHeaderLine()
{
    QString line = QStringLiteral("#;timestamp;");
    for (const QString &label : simUnitChannelLabels())
        line += label + QLatin1Char(';');
    return line;
}
