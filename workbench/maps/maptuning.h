#pragma once

#include "mapgrid.h"

#include <QWidget>

#include <vector>

class CommandsSender;
class QTableWidgetItem;
class Ui_MapTuning;

// The editor of one of the unit's maps: one table whose first row holds the
// X breakpoints, whose first column holds the Y breakpoints and whose other
// cells hold the values. It asks for the map's sizes when made, for the map
// once the sizes are known, and sends every cell the user changes to the
// unit. Its creator hands it the answers for its map.
//
// Keys: "p" and "l" step the selected cells up and down by one, Ctrl+C and
// Ctrl+V copy and paste a block of cells as tab-separated text.
class MapTuning : public QWidget
{
    Q_OBJECT

public:
    MapTuning(unsigned int mapId, CommandsSender *sender, QWidget *parent = nullptr);
    ~MapTuning() override;

    // Shapes the table for sizeX by sizeY breakpoints and asks for the map.
    // A shape above MapGrid's bound changes nothing, sends nothing and gives false.
    bool updateMapByParameters(unsigned int sizeX, unsigned int sizeY);
    bool hasShape(unsigned int sizeX, unsigned int sizeY) const;

    // Fills the table from the unit's answer and prints it to standard
    // output; sends nothing back. An answer with fewer numbers than the
    // shape has cells changes nothing and gives false.
    bool mapTuningMap(std::vector<int> &&x, std::vector<int> &&y, std::vector<int> &&values);

private slots:
    void on_mapValues_cellChanged(int row, int column);
    void mapValues_increaseValues();
    void mapValues_decreaseValues();
    void mapValues_copy();
    void mapValues_paste();

private:
    void addShortcut(const char *keys, void (MapTuning::*slot)());
    void showValue(QTableWidgetItem *item, const QVariant &value);
    void fillCell(int row, int column, int value);
    void send(const MapGrid::CellTarget &target, qint32 value);
    MapGrid::CellBox selectedBox() const;
    MapGrid::TextGrid boxTexts(const MapGrid::CellBox &box) const;
    void applyEdits(const QVector<MapGrid::CellEdit> &edits);

    Ui_MapTuning *ui;
    const unsigned int mapId;
    unsigned int sizeX = 0;
    unsigned int sizeY = 0;
    CommandsSender *sender;
};
