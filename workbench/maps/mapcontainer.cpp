/*
 * Keeps the menu's map list, the open map editors by map index, and the routing of the unit's
 * answers to them. A start answer fills the list, and showMapTuner opens an editor that asks for
 * its own details. Details and map answers go to the editor still open for their map. Answers to
 * the other map commands are accepted and dropped.
 */
#include "mapcontainer.h"

#include "mapgrid.h"
#include "maptuning.h"

#include <QMdiArea>

#include <iostream>
#include <limits>

namespace {
void print(const QString &line)
{
    // Flushed so each message shows at once.
    std::cout << line.toStdString() << '\n' << std::flush;
}
} // namespace

MapContainer::MapContainer(CommandsSender *sender) : sender(sender) {}

QMap<int, QString> MapContainer::getMapList() const
{
    return mapList;
}

void MapContainer::showMapTuner(QMdiArea *area, int mapId)
{
    if (mapId < 0)
        return;
    auto *editor = new MapTuning(unsigned(mapId), sender);
    // A second editor for the same map replaces the first here, so answers then reach only the
    // newer one.
    tuners.insert(mapId, editor);
    area->addSubWindow(editor);
    editor->show();
}

void MapContainer::tunerClosing(QObject *object)
{
    // A destroyed editor's guard is empty already.
    for (auto entry = tuners.begin(); entry != tuners.end();) {
        if (entry->isNull() || entry->data() == object)
            entry = tuners.erase(entry);
        else
            ++entry;
    }
}

MapTuning *MapContainer::tuner(unsigned int mapId) const
{
    // Ids above the largest int cannot be keys, so they find no editor.
    if (mapId > unsigned(std::numeric_limits<int>::max()))
        return nullptr;
    return tuners.value(int(mapId));
}

void MapContainer::mapTuningStart(unsigned int mapCount)
{
    if (!MapGrid::mapCountFits(mapCount)) {
        print(QStringLiteral("Refused map count %1: at most %2 maps").arg(mapCount).arg(MapGrid::MaxMapCount));
        return;
    }
    // Entries from an earlier, larger count stay in the list.
    for (unsigned int i = 0; i < mapCount; ++i)
        mapList.insert(int(i), QStringLiteral("Map %1").arg(i));
}

void MapContainer::mapTuningMapDetails(unsigned int mapId, unsigned int sizeX, unsigned int sizeY)
{
    MapTuning *editor = tuner(mapId);
    // Without an open editor for the map, the details are dropped unreported.
    if (editor && !editor->updateMapByParameters(sizeX, sizeY)) {
        print(QStringLiteral("Refused details of map %1: %2 x %3, at most %4 x %4")
                  .arg(mapId)
                  .arg(sizeX)
                  .arg(sizeY)
                  .arg(MapGrid::MaxAxisSize));
    }
}

void MapContainer::mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                                std::vector<int> &&values)
{
    print(QStringLiteral("Received map data %1: x: %2 y: %3").arg(mapId).arg(xLabels.size()).arg(yLabels.size()));
    if (MapTuning *editor = tuner(mapId))
        editor->mapTuningMap(std::move(xLabels), std::move(yLabels), std::move(values));
}

void MapContainer::mapTuningGetMapLabel(unsigned int, MapAxis, unsigned int, int, MapCommandResult) {}
void MapContainer::mapTuningSetMapLabel(unsigned int, MapAxis, unsigned int, MapCommandResult) {}
void MapContainer::mapTuningGetMapValue(unsigned int, unsigned int, unsigned int, int, MapCommandResult) {}
void MapContainer::mapTuningSetMapValue(unsigned int, unsigned int, unsigned int, MapCommandResult) {}
void MapContainer::mapTuningGetLastGetValue(unsigned int, int, int, int) {}
