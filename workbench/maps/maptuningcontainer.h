#pragma once

#include <QDialog>

class MapTuning;
class Ui_MapTuningContainer;

// The dialog that holds map editors, each in a sub-window of its own.
class MapTuningContainer : public QDialog
{
    Q_OBJECT

public:
    explicit MapTuningContainer(QWidget *parent = nullptr);
    ~MapTuningContainer() override;

    // The sub-window deletes itself, and the editor with it, when closed.
    void addTuner(MapTuning *tuner, unsigned int mapId);
    // Closes every sub-window; the editors go once control returns to the event loop.
    void removeTuners();

private:
    Ui_MapTuningContainer *ui;
};
