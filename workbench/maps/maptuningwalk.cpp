#include "maptuningwalk.h"

#include "commandssender.h"
#include "mapgrid.h"
#include "maptuning.h"
#include "maptuningcontainer.h"

MapTuningWalk::MapTuningWalk(MapTuningContainer &mapTuningContainer, CommandsSender &commandsSender, Report addLog)
    : mapTuningContainer(mapTuningContainer), commandsSender(commandsSender), addLog(std::move(addLog))
{
    // The dialog belongs to the window: closing the window ends the program
    // while the dialog is open too.
    mapTuningContainer.setAttribute(Qt::WA_QuitOnClose, false);
}

void MapTuningWalk::mapTuningStart(unsigned int mapCount)
{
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
    mapTuners = QVector<QPointer<MapTuning>>(int(mapCount));
    commandsSender.sendMapTunerGetMapDetails(0);
}

void MapTuningWalk::mapTuningMapDetails(unsigned int mapId, unsigned int sizeX, unsigned int sizeY)
{
    if (MapGrid::shapeFits(sizeX, sizeY)) {
        addLog(QStringLiteral("Received MapTuningDetails for mapId: %1  (%2 x %3)").arg(mapId).arg(sizeX).arg(sizeY));
        if (mapId < mapCount)
            shapeTuner(mapId, sizeX, sizeY);
    } else {
        addLog(QStringLiteral("Refused MapTuningDetails for mapId: %1  (%2 x %3, at most %4 x %4)")
                   .arg(mapId)
                   .arg(sizeX)
                   .arg(sizeY)
                   .arg(MapGrid::MaxAxisSize));
    }
    // Each editor asks for its own details as well; only the answer to the
    // walk's request moves the walk on, refused or not.
    if (mapIndex < mapCount && mapId == mapIndex && ++mapIndex < mapCount)
        commandsSender.sendMapTunerGetMapDetails(mapIndex);
}

void MapTuningWalk::shapeTuner(unsigned int mapId, unsigned int sizeX, unsigned int sizeY)
{
    MapTuning *editor = mapTuners[int(mapId)];
    if (editor) {
        if (!editor->hasShape(sizeX, sizeY))
            editor->updateMapByParameters(sizeX, sizeY);
        return;
    }
    editor = new MapTuning(mapId, &commandsSender);
    mapTuners[int(mapId)] = editor;
    editor->updateMapByParameters(sizeX, sizeY);
    mapTuningContainer.addTuner(editor, mapId);
    editor->show();
    mapTuningContainer.show();
}

void MapTuningWalk::mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                                 std::vector<int> &&values)
{
    MapTuning *editor = mapId < mapCount ? mapTuners[int(mapId)].data() : nullptr;
    if (editor && !editor->mapTuningMap(std::move(xLabels), std::move(yLabels), std::move(values)))
        addLog(QStringLiteral("Refused map data for mapId: %1  (fewer numbers than its details announce)").arg(mapId));
}

void MapTuningWalk::mapTuningGetMapLabel(unsigned int, MapAxis, unsigned int, int, MapCommandResult) {}
void MapTuningWalk::mapTuningSetMapLabel(unsigned int, MapAxis, unsigned int, MapCommandResult) {}
void MapTuningWalk::mapTuningGetMapValue(unsigned int, unsigned int, unsigned int, int, MapCommandResult) {}
void MapTuningWalk::mapTuningSetMapValue(unsigned int, unsigned int, unsigned int, MapCommandResult) {}
void MapTuningWalk::mapTuningGetLastGetValue(unsigned int, int, int, int) {}
