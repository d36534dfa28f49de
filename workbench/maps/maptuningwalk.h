#pragma once

#include "answerwaits.h"
#include "imaptuningcommandsresponse.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class CommandsSender;
class MapTuning;
class MapTuningContainer;

// The workbench's answer to a unit that announces its maps unasked: it asks
// for the details of each map in turn, gives every map an editor in the map
// tuning dialog, shows the dialog, and hands each map answer to the editor
// of its map. Status lines go to the report function.
//
// The walk waits for each map's details and values: a damaged answer, or
// none in time, has them asked for again (see AnswerWaits), and a map
// whose details cannot be read is passed over, so that the walk goes on.
// A damaged answer never reaches an editor.
class MapTuningWalk final : public IMapTuningCommandsResponse
{
public:
    using Report = std::function<void(const QString &)>;

    MapTuningWalk(MapTuningContainer &mapTuningContainer, CommandsSender &commandsSender, Report addLog);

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

    // A damaged details or values answer; false when the walk waited for
    // nothing of that map.
    bool damagedAnswer(bool details, unsigned int mapId);
    // Asks again for what is overdue.
    void checkOverdue();
    bool isWaiting() const;
    // What the walk gave up reading, for a lasting notice; empty when none.
    QString unreadText() const;

private:
    void shapeTuner(unsigned int mapId, unsigned int sizeX, unsigned int sizeY);
    void askAgain(const std::vector<unsigned int> &details, const std::vector<unsigned int> &values);
    void askDetails(unsigned int mapId);

    MapTuningContainer &mapTuningContainer;
    CommandsSender &commandsSender;
    Report addLog;
    // One slot per announced map. Guarded: the user may close an editor,
    // and the unit may still answer for its map.
    QVector<QPointer<MapTuning>> mapTuners;
    unsigned int mapCount = 0;
    // The map whose details the walk asked for last.
    unsigned int mapIndex = 0;
    AnswerWaits detailWaits;
    AnswerWaits valueWaits;
    QElapsedTimer clock;
};
