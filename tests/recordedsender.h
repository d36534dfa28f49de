#pragma once

#include "commandssender.h"
#include "comport.h"
#include "simulatedunit.h"

#include <QStringList>
#include <QTest>

#include <functional>

// A request in a few words: "details 7", "map 7", "label 7 x 1 -5",
// "value 7 2 1 42"; other kinds by their field name.
inline QString describe(const Command &command)
{
    switch (command.req_case()) {
    case Command::kMapTunerGetMapDetails:
        return QStringLiteral("details %1").arg(command.maptunergetmapdetails().mapid());
    case Command::kMapTunerGetMap:
        return QStringLiteral("map %1").arg(command.maptunergetmap().mapid());
    case Command::kMapTunerSetMapLabel: {
        const MapTunerSetMapLabelReq &label = command.maptunersetmaplabel();
        return QStringLiteral("label %1 %2 %3 %4")
            .arg(label.mapid())
            .arg(label.axis() == yAxis ? QLatin1Char('y') : QLatin1Char('x'))
            .arg(label.position())
            .arg(label.label());
    }
    case Command::kMapTunerSetMapValue: {
        const MapTunerSetMapValueReq &value = command.maptunersetmapvalue();
        return QStringLiteral("value %1 %2 %3 %4").arg(value.mapid()).arg(value.x()).arg(value.y()).arg(value.value());
    }
    default: {
        const auto *field = Command::descriptor()->FindFieldByNumber(command.req_case());
        return field ? QString::fromStdString(field->name()) : QStringLiteral("(no request)");
    }
    }
}

inline QStringList describe(const QList<Command> &commands)
{
    QStringList words;
    for (const Command &command : commands)
        words.append(describe(command));
    return words;
}

// A sender whose requests land in a silent simulated unit, which records
// them. What an action sends is known exactly: a ping sent after it marks
// the end, so "nothing" needs no waiting on a clock.
class RecordedSender {
public:
    RecordedSender()
    {
        unit.setSilent(true);
        ready = unit.start() && port.open(unit.portEntry());
    }

    bool isReady() const { return ready; }

    // Requests sent before the action, still on their way, are left out too.
    QStringList sentBy(const std::function<void()> &action)
    {
        if (!settle())
            return {QStringLiteral("(the start marker never arrived)")};
        unit.clearReceived();
        action();
        if (!settle())
            return {QStringLiteral("(the end marker never arrived)")};
        QList<Command> sent = unit.receivedCommands();
        sent.removeLast();
        return describe(sent);
    }

private:
    // Sends a marker and waits until the unit has it: all sent before it is in.
    bool settle()
    {
        const unsigned int marker = ++markers;
        sender.sendPing(marker);
        return QTest::qWaitFor([this, marker] {
            const QList<Command> received = unit.receivedCommands();
            return !received.isEmpty() && received.last().req_case() == Command::kPing
                && received.last().ping().seq_no() == marker;
        });
    }

    unsigned int markers = 0xC0FFEE;

    PortCatalog catalog{PortCatalog::WithoutSystemPorts};
    SimulatedUnit unit;
    ComPort port{catalog};
    bool ready = false;

public:
    CommandsSender sender{port};
};
