#include "mainwindow.h"

#include "loggerchannels.h"
#include "plotviewer.h"
#include "ui_mainwindow.h"
#include "unitports.h"
#include "valueviewer.h"

#include <QMdiSubWindow>

namespace {
// The channels the window logs.
constexpr int LoggedChannels = 32;
}

MainWindow::MainWindow(QWidget *parent, PortCatalog &catalog)
    : QMainWindow(parent),
      ui(new Ui::MainWindow),
      catalog(catalog),
      comPort(catalog),
      commandsSender(comPort),
      loggerDataDistributor(commandsSender),
      mapContainer(&commandsSender),
      responseReceiver(nullptr, &loggerDataDistributor, nullptr, nullptr, &mapContainer, nullptr, nullptr, nullptr, this)
{
    qRegisterMetaType<std::string>("std::string");
    ui->setupUi(this);

    connect(&comPort, &ComPort::commandRead, this, &MainWindow::commandResponseRead);
    connect(&comPort, &ComPort::answerDropped, this, [this] { damagedAnswer(Other, 0); });
    connect(ui->menuConnection, &QMenu::aboutToShow, this, &MainWindow::portRefresher);
    connect(ui->menuConnection, &QMenu::triggered, this, &MainWindow::portConnect);
    connect(ui->actionValue_Viewer, &QAction::triggered, this, &MainWindow::createValueViewer);
    connect(ui->actionPlot_Viewer, &QAction::triggered, this, &MainWindow::createPlotViewer);
    connect(ui->menuMap_Tuning, &QMenu::aboutToShow, this, &MainWindow::mapMenuFill);
    connect(ui->menuMap_Tuning, &QMenu::triggered, this, &MainWindow::mapMenuShowMapEditor);
}

MainWindow::~MainWindow()
{
    // Viewers leave the distributor, and editors stop sending, while both
    // and the sender still exist. The area goes whole: a sub-window closed
    // in this event-loop turn has left its list but not its children, and
    // would otherwise wait for its deferred delete until after the members.
    delete ui->formContainer;
    delete ui;
}

void MainWindow::commandResponseRead(std::string data)
{
    responseReceiver.decodeResponse(data, comPort.answerSuspect());
}

void MainWindow::damagedAnswer(Kind, unsigned int)
{
    ui->statusbar->showMessage(tr("Dropped a damaged answer from the unit"));
}

void MainWindow::portRefresher()
{
    ui->menuConnection->clear();
    portActions.clear();
    for (const SerialPortEntry &port : UnitPorts::controlUnits(catalog.availablePorts()))
        portActions.insert(ui->menuConnection->addAction(UnitPorts::itemText(port)), port);
}

void MainWindow::portConnect(QAction *action)
{
    const auto port = portActions.constFind(action);
    if (port == portActions.cend())
        return;
    if (!comPort.open(*port)) {
        ui->statusbar->showMessage(UnitPorts::connectFailedText(*port, comPort.errorCode(), QString::fromStdString(comPort.error())));
        return;
    }
    ui->statusbar->showMessage(tr("Connected"));
    commandsSender.sendLoggerStart(LoggerChannels::numbers(LoggedChannels), false);
    commandsSender.sendMapTunerStartReq();
}

void MainWindow::createValueViewer()
{
    showSubWindow(new ValueViewer(&loggerDataDistributor));
}

void MainWindow::createPlotViewer()
{
    showSubWindow(new PlotViewer(&loggerDataDistributor));
}

// The sub-window deletes itself and the widget when the user closes it.
void MainWindow::showSubWindow(QWidget *widget)
{
    ui->formContainer->addSubWindow(widget)->show();
}

// The unit's maps are known once it answered the map-tuning start.
void MainWindow::mapMenuFill()
{
    ui->menuMap_Tuning->clear();
    mapActions.clear();
    const QMap<int, QString> maps = mapContainer.getMapList();
    for (auto map = maps.cbegin(); map != maps.cend(); ++map)
        mapActions.insert(ui->menuMap_Tuning->addAction(map.value()), map.key());
}

void MainWindow::mapMenuShowMapEditor(QAction *action)
{
    const auto map = mapActions.constFind(action);
    if (map != mapActions.cend())
        mapContainer.showMapTuner(ui->formContainer, *map);
}
