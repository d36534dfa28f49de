#pragma once

#include "commandsresponsereceiver.h"
#include "commandssender.h"
#include "comport.h"
#include "idamagedanswerresponse.h"
#include "loggerdatadistributor.h"
#include "mapcontainer.h"
#include "portcatalog.h"

#include <QMainWindow>
#include <QMap>

#include <string>

class QAction;

namespace Ui {
class MainWindow;
}

// A second main window for a control unit: the menu "Connection" connects to
// a unit and starts its logger and map tuner; the menu "DataViewer" opens
// value and plot viewers in the window's multiple-document area, fed by the
// logger-data distributor; the menu "Map Tuning" opens an editor of one of
// the unit's maps in the same area. A damaged answer reaches neither the
// viewers nor the editors: the status bar says it was dropped.
class MainWindow : public QMainWindow, private IDamagedAnswerResponse {
    Q_OBJECT

public:
    // The catalog is where the window looks for units; tests hand in their own.
    explicit MainWindow(QWidget *parent = nullptr, PortCatalog &catalog = PortCatalog::system());
    ~MainWindow() override;

private:
    void commandResponseRead(std::string data);
    void damagedAnswer(Kind kind, unsigned int key) override;
    void portRefresher();
    void portConnect(QAction *action);
    void createValueViewer();
    void createPlotViewer();
    void showSubWindow(QWidget *widget);
    void mapMenuFill();
    void mapMenuShowMapEditor(QAction *action);

    Ui::MainWindow *ui;
    PortCatalog &catalog;
    // Declared in the order of use: each member is destroyed before the ones
    // it uses, so the distributor's thread has stopped before the sender and
    // the port go.
    ComPort comPort;
    CommandsSender commandsSender;
    QMap<QAction *, SerialPortEntry> portActions;
    LoggerDataDistributor loggerDataDistributor;
    MapContainer mapContainer;
    QMap<QAction *, int> mapActions;
    CommandsResponseReceiver responseReceiver;
};
