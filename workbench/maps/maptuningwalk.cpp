/*
 * Drives the map-tuning exchange with the unit. A start announcement resets the editors and asks
 * for map 0's details. Each details answer creates or reshapes that map's editor, which asks for
 * its values. askAgain moves mapIndex on to the next map once the current map's details wait has
 * ended. Two AnswerWaits track the open details and values requests against the timer's elapsed
 * milliseconds, and damaged answers and overdue waits send again what they return.
 */
#include "maptuningwalk.h"

#include "commandssender.h"
#include "mapgrid.h"
#include "maptuning.h"
#include "maptuningcontainer.h"

#include <QStringList>

MapTuningWalk::MapTuningWalk(MapTuningContainer &mapTuningContainer, CommandsSender &commandsSender, Report addLog)
    : mapTuningContainer(mapTuningContainer), commandsSender(commandsSender), addLog(std::move(addLog))
{
    // The dialog belongs to the window: closing the window ends the program
    // while the dialog is open too.
    mapTuningContainer.setAttribute(Qt::WA_QuitOnClose, false);
    // Every time handed to the AnswerWaits is measured from here, so the timer runs before any
    // request can be recorded.
    clock.start();
}

void MapTuningWalk::mapTuningStart(unsigned int mapCount)
{
    // A count above MapGrid's bound leaves the current editors, slots and waits untouched.
    if (!MapGrid::mapCountFits(mapCount)) {
        addLog(QStringLiteral("Refused MapTuningStart, map count: %1 (at most %2)").arg(mapCount).arg(MapGrid::MaxMapCount));
        return;
    }
    addLog(QStringLiteral("Received MapTuningStart, map count: %1").arg(mapCount));
    // The unit announcing its maps again starts afresh, so that the editors
    // stay one per map however often it does.
    mapTuningContainer.removeTuners();
    this->mapCount = mapCount;
    mapIndex = 0;
    // Fresh null slots, one per announced map, so the next details answer for each map builds a
    // new editor.
    mapTuners = QVector<QPointer<MapTuning>>(int(mapCount));
    detailWaits.clear();
    valueWaits.clear();
    // With no maps there is nothing to walk: map 0's details are still asked for, but no wait is
    // recorded, so no retry follows and mapIndex already equals mapCount.
    if (mapCount > 0)
        askDetails(0);
    else
        commandsSender.sendMapTunerGetMapDetails(0);
}

void MapTuningWalk::askDetails(unsigned int mapId)
{
    // The wait is recorded before sending, so checkOverdue and askAgain already treat this map as
    // pending.
    detailWaits.asked(mapId, clock.elapsed());
    commandsSender.sendMapTunerGetMapDetails(mapId);
}

void MapTuningWalk::mapTuningMapDetails(unsigned int mapId, unsigned int sizeX, unsigned int sizeY)
{
    // The wait ends even when the shape is refused, so the following askAgain can move past this
    // map.
    detailWaits.answered(mapId, false, clock.elapsed());
    if (MapGrid::shapeFits(sizeX, sizeY)) {
        addLog(QStringLiteral("Received MapTuningDetails for mapId: %1  (%2 x %3)").arg(mapId).arg(sizeX).arg(sizeY));
        // Details for a map outside the announced count are logged but get no editor.
        if (mapId < mapCount)
            shapeTuner(mapId, sizeX, sizeY);
    } else {
        addLog(QStringLiteral("Refused MapTuningDetails for mapId: %1  (%2 x %3, at most %4 x %4)")
                   .arg(mapId)
                   .arg(sizeX)
                   .arg(sizeY)
                   .arg(MapGrid::MaxAxisSize));
    }
    // Two empty lists: nothing is sent again, and the walk only advances if this map's wait has
    // ended.
    askAgain({}, {});
}

void MapTuningWalk::shapeTuner(unsigned int mapId, unsigned int sizeX, unsigned int sizeY)
{
    // The QPointer reads null once the user has closed this map's editor, so such a map gets a new
    // one.
    MapTuning *editor = mapTuners[int(mapId)];
    if (editor) {
        // An editor already of this shape keeps its cells and is not asked again; a new shape
        // re-records the values wait before the editor asks.
        if (!editor->hasShape(sizeX, sizeY)) {
            valueWaits.asked(mapId, clock.elapsed());
            editor->updateMapByParameters(sizeX, sizeY);
        }
        return;
    }
    // No parent here: addTuner puts it into a sub-window of the container.
    editor = new MapTuning(mapId, &commandsSender);
    mapTuners[int(mapId)] = editor;
    valueWaits.asked(mapId, clock.elapsed());
    editor->updateMapByParameters(sizeX, sizeY);
    mapTuningContainer.addTuner(editor, mapId);
    editor->show();
    mapTuningContainer.show();
}

void MapTuningWalk::mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                                 std::vector<int> &&values)
{
    // The values wait ends before the editor sees the data, so a short answer is logged but not
    // asked for again.
    valueWaits.answered(mapId, false, clock.elapsed());
    // The bound check keeps an id beyond the announced count from indexing the slots; a closed
    // editor gives null and the answer is dropped.
    MapTuning *editor = mapId < mapCount ? mapTuners[int(mapId)].data() : nullptr;
    if (editor && !editor->mapTuningMap(std::move(xLabels), std::move(yLabels), std::move(values)))
        addLog(QStringLiteral("Refused map data for mapId: %1  (fewer numbers than its details announce)").arg(mapId));
}

// A damaged values answer may have taken the next map's details with it,
// and the other way round.
bool MapTuningWalk::damagedAnswer(bool details, unsigned int mapId)
{
    // waits is the kind that arrived damaged, others the kind the damage may have swallowed.
    AnswerWaits &waits = details ? detailWaits : valueWaits;
    AnswerWaits &others = details ? valueWaits : detailWaits;
    if (!waits.isWaiting(mapId))
        return false;
    const qint64 now = clock.elapsed();
    // The damaged kind returns the maps to ask again, and the other kind treats its waits as lost.
    const std::vector<unsigned int> again = waits.answered(mapId, true, now).askAgain;
    const std::vector<unsigned int> othersAgain = others.lost(now);
    // askAgain takes details first, so the two lists are put back in that order.
    if (details)
        askAgain(again, othersAgain);
    else
        askAgain(othersAgain, again);
    return true;
}

void MapTuningWalk::checkOverdue()
{
    const qint64 now = clock.elapsed();
    askAgain(detailWaits.expired(now), valueWaits.expired(now));
}

bool MapTuningWalk::isWaiting() const
{
    return !detailWaits.isEmpty() || !valueWaits.isEmpty();
}

// Each editor asks for its own details as well; only the walk's own
// request moves the walk on, once answered (refused or not) or given up.
void MapTuningWalk::askAgain(const std::vector<unsigned int> &details, const std::vector<unsigned int> &values)
{
    for (unsigned int mapId : details)
        commandsSender.sendMapTunerGetMapDetails(mapId);
    for (unsigned int mapId : values)
        commandsSender.sendMapTunerGetMap(mapId);
    // Example with mapCount 3: once map 0's details wait ends, mapIndex becomes 1 and map 1 is
    // asked, which makes it waited on and stops the loop; after the last map, mapIndex reaches 3
    // and nothing more is asked.
    while (mapIndex < mapCount && !detailWaits.isWaiting(mapIndex)) {
        if (++mapIndex < mapCount)
            askDetails(mapIndex);
    }
}

QString MapTuningWalk::unreadText() const
{
    QStringList parts;
    // Each kind adds a part only when some of its maps were given up.
    if (!detailWaits.givenUp().empty())
        parts.append(QStringLiteral("the details of map %1 (no editor)").arg(detailWaits.givenUpText()));
    if (!valueWaits.givenUp().empty())
        parts.append(QStringLiteral("the values of map %1 (not shown)").arg(valueWaits.givenUpText()));
    if (parts.isEmpty())
        return QString();
    // The count includes the first ask: with MaxRetries 2 the text would say 3 tries.
    return QStringLiteral("Maps not read, no whole answer in %1 tries for %2")
        .arg(1 + AnswerWaits::MaxRetries)
        .arg(parts.join(QStringLiteral(" and ")));
}

// The walk ignores answers about single labels and values and the last read value.
void MapTuningWalk::mapTuningGetMapLabel(unsigned int, MapAxis, unsigned int, int, MapCommandResult) {}
void MapTuningWalk::mapTuningSetMapLabel(unsigned int, MapAxis, unsigned int, MapCommandResult) {}
void MapTuningWalk::mapTuningGetMapValue(unsigned int, unsigned int, unsigned int, int, MapCommandResult) {}
void MapTuningWalk::mapTuningSetMapValue(unsigned int, unsigned int, unsigned int, MapCommandResult) {}
void MapTuningWalk::mapTuningGetLastGetValue(unsigned int, int, int, int) {}
