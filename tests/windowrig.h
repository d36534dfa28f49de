#pragma once

#include "dataloggerapp.h"
#include "simulatedunit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <qcustomplot.h>

#include <memory>

inline QList<Command> requests(const SimulatedUnit &unit, Command::ReqCase kind)
{
    QList<Command> found;
    for (const Command &command : unit.receivedCommands()) {
        if (command.req_case() == kind)
            found.append(command);
    }
    return found;
}

// The workbench window with the simulated unit plugged into its catalog;
// the window goes first.
struct WindowRig {
    PortCatalog catalog{PortCatalog::WithoutSystemPorts};
    SimulatedUnit unit;
    std::unique_ptr<RivaZiraroApp> window;

    explicit WindowRig(const QString &serialNumber = QStringLiteral("SIM0001")) : unit(serialNumber)
    {
        unit.plugInto(catalog);
        window = std::make_unique<RivaZiraroApp>(nullptr, catalog);
    }

    // A window whose catalog lists these ports only; the unit stays unplugged.
    explicit WindowRig(const QList<SerialPortEntry> &ports)
    {
        for (const SerialPortEntry &port : ports)
            catalog.addPort(port);
        window = std::make_unique<RivaZiraroApp>(nullptr, catalog);
    }

    template<typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    QString status() const { return window->statusBar()->currentMessage(); }
    QCustomPlot *plot() const { return window->findChild<QCustomPlot *>(); }
    void click(const char *button) const { child<QPushButton>(button)->click(); }

    QList<Command> requests(Command::ReqCase kind) const { return ::requests(unit, kind); }

    // Waits until the window lists this many units, then connects to the selected one.
    bool connectUnit(int listed = 1, int selected = 0) const
    {
        auto *units = child<QComboBox>("gcuSerialNumber");
        if (!QTest::qWaitFor([&] { return units->count() == listed; }))
            return false;
        units->setCurrentIndex(selected);
        click("pushButton_2");
        return status() == QStringLiteral("Connected");
    }

    void startLogging(int channelIndex, bool passive) const
    {
        child<QComboBox>("channelCount")->setCurrentIndex(channelIndex);
        child<QCheckBox>("passiveRivaziraro")->setChecked(passive);
        click("startLogging");
    }

    // The running count of samples or CAN frames beside the messages.
    QString loggerDataCounter() const { return labelText("loggerDataCounter"); }
    QString canFrameCounter() const { return labelText("canFrameCounter"); }
    QString labelText(const char *name) const
    {
        const QLabel *label = child<QLabel>(name);
        return label ? label->text() : QString();
    }

    // Notices that stay in the status bar beside the messages and counters.
    QStringList notices() const
    {
        QStringList texts;
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
            if (!label->isHidden() && !label->objectName().endsWith(QLatin1String("Counter")))
                texts.append(label->text());
        }
        return texts;
    }
};
