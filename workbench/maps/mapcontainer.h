#pragma once

#include "imaptuningcommandsresponse.h"

#include <QMap>
#include <QPointer>
#include <QString>

class CommandsSender;
class MapTuning;
class QMdiArea;
class QObject;

// The map list and the routing of map answers for a window that offers the
// unit's maps in a menu: the start answer fills the list, the window opens
// an editor for the map the user picks, and each details or map answer goes
// to the editor of the map it names.
class MapContainer final : public IMapTuningCommandsResponse
{
public:
    explicit MapContainer(CommandsSender *sender);

    // Map index to "Map %1"; a copy, untouched by later answers.
    QMap<int, QString> getMapList() const;
    // The area's sub-window deletes itself, and the editor with it, when closed.
    void showMapTuner(QMdiArea *area, int mapId);
    // Told that an object has been destroyed; forgets it if it was an editor.
    void tunerClosing(QObject *object);

    void mapTuningStart(unsigned int mapCount) override;
    void mapTuningMapDetails(unsigned int mapId, unsigned int sizeX, unsigned int sizeY) override;
    void mapTuningGetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position, int label,
                              MapCommandResult result) override;
    void mapTuningSetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position,
                              MapCommandResult result) override;
    void mapTuningGetMapValue(unsigned int mapId, unsigned int x, unsigned int y, int value,
                              MapCommandResult result) override;
    void mapTuningSetMapValue(unsigned int mapId, unsigned int x, unsigned int y,
                              MapCommandResult result) override;
    void mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                      std::vector<int> &&values) override;
    void mapTuningGetLastGetValue(unsigned int mapId, int x, int y, int value) override;

private:
    MapTuning *tuner(unsigned int mapId) const;

    CommandsSender *sender;
    QMap<int, QString> mapList;
    // Guarded: an editor goes with its sub-window when the user closes it,
    // and a later answer for its map must not reach it.
    QMap<int, QPointer<MapTuning>> tuners;
};
