/*
 * Callbacks through which a receiver gets the map tuner's answers: the map count at start, each
 * map's size, single label and value reads and writes that each carry a MapCommandResult, and a
 * whole map as three vectors.
 */
#pragma once

#include <vector>

// Answers of the unit's map tuner.
class IMapTuningCommandsResponse {
public:
    enum MapAxis { AxisX = 0, AxisY = 1 };
    // Each single label or value answer carries one of these; only the Get answers also carry the
    // label or value read.
    enum MapCommandResult { Ok = 0, WrongValue = 1, ValidationError = 2, MapNotFound = 3 };

    virtual void mapTuningStart(unsigned int mapCount) = 0;
    virtual void mapTuningMapDetails(unsigned int mapId, unsigned int sizeX,
                                     unsigned int sizeY) = 0;
    virtual void mapTuningGetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position,
                                      int label, MapCommandResult result) = 0;
    virtual void mapTuningSetMapLabel(unsigned int mapId, MapAxis axis, unsigned int position,
                                      MapCommandResult result) = 0;
    virtual void mapTuningGetMapValue(unsigned int mapId, unsigned int x, unsigned int y,
                                      int value, MapCommandResult result) = 0;
    virtual void mapTuningSetMapValue(unsigned int mapId, unsigned int x, unsigned int y,
                                      MapCommandResult result) = 0;
    // The labels and values are handed over by move, so the receiver owns them and the caller must
    // not use them afterwards.
    virtual void mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels,
                              std::vector<int> &&yLabels, std::vector<int> &&values) = 0;
    virtual void mapTuningGetLastGetValue(unsigned int mapId, int x, int y, int value) = 0;

protected:
    // Never destroyed through this interface.
    ~IMapTuningCommandsResponse() = default;
};
