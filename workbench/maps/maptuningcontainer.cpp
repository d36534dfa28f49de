/*
 * Builds the dialog from its generated form; each editor becomes a sub-window of its
 * multiple-document area.
 */
#include "maptuningcontainer.h"

#include "maptuning.h"
#include "ui_maptuningcontainer.h"

MapTuningContainer::MapTuningContainer(QWidget *parent) : QDialog(parent), ui(new Ui_MapTuningContainer)
{
    ui->setupUi(this);
}

MapTuningContainer::~MapTuningContainer()
{
    delete ui;
}

void MapTuningContainer::addTuner(MapTuning *tuner, unsigned int)
{
    // The map id is not used here.
    ui->mdiArea->addSubWindow(tuner);
}

void MapTuningContainer::removeTuners()
{
    ui->mdiArea->closeAllSubWindows();
}
