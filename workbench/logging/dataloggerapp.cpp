#include "dataloggerapp.h"

#include "centeredpixmapitem.h"
#include "datafolders.h"
#include "textlogformat.h"
#include "ui_dataloggerapp.h"
#include "unitports.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

namespace {
constexpr int PortScanIntervalMs = 100;
constexpr int FaultPollIntervalMs = 200;
constexpr int PlotRefreshIntervalMs = 40;
constexpr double PlotRefreshCostFactor = 4;
constexpr unsigned int PromptPingSeqNo = 0xFEDCBA00;
constexpr unsigned int ConfigSegments[] = {0, 6};

const QString SizeKey = QStringLiteral("ui/size");
const QString PosKey = QStringLiteral("ui/pos");
const QString MaximizedKey = QStringLiteral("ui/isMaximized");
const QString RefreshRateKey = QStringLiteral("ui/refreshRate");
const QString ChannelPanelHiddenKey = QStringLiteral("ui/showChannelSelector");
const QString VirtualInputPanelHiddenKey = QStringLiteral("ui/virtualInputShow");
const QString PidPanelHiddenKey = QStringLiteral("ui/pidTunerShow");
const QString PlotMemoryBudgetKey = QStringLiteral("ui/plotMemoryBudgetMB");
} // namespace

// The resources live in a static library, whose registration the linker
// would drop unless something refers to it.
static void initResources()
{
    Q_INIT_RESOURCE(background);
}

RivaZiraroApp::RivaZiraroApp(QWidget *parent, PortCatalog &catalog)
    : QMainWindow(parent),
      ui(new Ui_RivaZiraroApp),
      portCatalog(catalog),
      comPort(catalog),
      commandsSender(comPort),
      responseReceiver(nullptr, this, this, this, this, this, this, this),
      headerLabels(LoggerChannels::Count, QStringLiteral("x")),
      settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"))
{
    initResources();
    qRegisterMetaType<std::string>("std::string");
    ui->setupUi(this);

    resize(settings.value(SizeKey, QSize(400, 400)).toSize());
    move(settings.value(PosKey, QPoint(200, 200)).toPoint());
    if (settingIsTrue(MaximizedKey, false))
        showMaximized();
    // Without a stored rate the form's own value stands.
    ui->refreshRate->setValue(settings.value(RefreshRateKey, ui->refreshRate->value()).toInt());

    buildPlot();
    restorePanel(ChannelPanelHiddenKey, ui->dataSeriesWidget, ui->dataSelectorShow);
    buildVirtualInputSliders();
    restorePanel(VirtualInputPanelHiddenKey, ui->virtualInputsWidget, ui->virtualInputsShow);
    restorePanel(PidPanelHiddenKey, ui->PidTunerWidget, ui->pidTuner);

    pollClock.start();
    // A child of the window, so that it stops with it.
    portRefreshTimer = startRepeatingTimer(PortScanIntervalMs, &RivaZiraroApp::refreshPorts);

    connect(this, &RivaZiraroApp::addLog, ui->statusBar,
            [statusBar = ui->statusBar](const QString &text) { statusBar->showMessage(text); });
    // A sample's text waiting for the screen must not cover a later message.
    connect(this, &RivaZiraroApp::addLog, this, [this] { unshownTimestamp.reset(); });
    connect(this, &RivaZiraroApp::pongReceived, this, &RivaZiraroApp::on_pongReceived);
    connect(&comPort, &ComPort::commandRead, this, &RivaZiraroApp::readPort);

    DataFolders::createBaseFolders(QDir::home());
}

RivaZiraroApp::~RivaZiraroApp()
{
    settings.setValue(MaximizedKey, isMaximized());
    settings.setValue(SizeKey, size());
    settings.setValue(PosKey, pos());
    settings.setValue(RefreshRateKey, ui->refreshRate->value());
    delete ui;
    delete elapsedTimer;
}

bool RivaZiraroApp::settingIsTrue(const QString &key, bool absent) const
{
    return settings.value(key, absent) == QVariant(true);
}

void RivaZiraroApp::buildPlot()
{
    plot = new QCustomPlot;
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes
                          | QCP::iSelectLegend);
    ui->chartLayout->addWidget(plot, 0, 0);
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        buildChannel(channel);
    buildLogo();
    plot->xAxis->setRange(0, 60);
    plot->yAxis->setRange(0, 1024);
    plot->replot(QCustomPlot::rpRefreshHint);

    bool budgetSet = false;
    plotBudgetMb = settings.value(PlotMemoryBudgetKey).toLongLong(&budgetSet);
    if (!budgetSet || plotBudgetMb <= 0)
        plotBudgetMb = PlotFeed::defaultBudgetMb();
    plotFeed = std::make_unique<PlotFeed>(plot, LoggerChannels::Count, plotBudgetMb * 1024 * 1024);
    plotThinnedLabel = new QLabel;
    plotThinnedLabel->hide();
    ui->statusBar->addPermanentWidget(plotThinnedLabel);

    plotRefreshTimer = new QTimer(this);
    plotRefreshTimer->setSingleShot(true);
    plotRefreshTimer->setInterval(PlotRefreshIntervalMs);
    connect(plotRefreshTimer, &QTimer::timeout, this, &RivaZiraroApp::refreshPlot);
}

// Replots grow with the points in view; spacing them by a multiple of the
// last one's cost keeps most of the time for taking samples in.
void RivaZiraroApp::refreshPlot()
{
    if (plotFeed->flush())
        plot->replot(QCustomPlot::rpRefreshHint);
    showPlotState();
    plotRefreshTimer->setInterval(qMax(PlotRefreshIntervalMs, int(PlotRefreshCostFactor * plot->replotTime())));
    // Points of graphs still growing wait for the next turn.
    if (plotFeed->hasPending())
        schedulePlotRefresh();
}

void RivaZiraroApp::showPlotState()
{
    if (unshownTimestamp) {
        const quint32 timestamp = *unshownTimestamp;
        emit addLog(QStringLiteral("Received logger data %1").arg(timestamp));
    }
    if (const std::optional<double> thinnedBefore = plotFeed->thinnedBefore()) {
        plotThinnedLabel->setText(QStringLiteral("Plot memory budget of %1 MB reached: before %2 s only the "
                                                 "lowest and highest points are kept")
                                      .arg(plotBudgetMb)
                                      .arg(*thinnedBefore, 0, 'f', 1));
        plotThinnedLabel->show();
    }
}

void RivaZiraroApp::schedulePlotRefresh()
{
    if (!plotRefreshTimer->isActive())
        plotRefreshTimer->start();
}

void RivaZiraroApp::buildChannel(int channel)
{
    const QPen pen(LoggerChannels::colour(channel));
    const QString label =
        settings.value(LoggerChannels::labelKey(channel), LoggerChannels::defaultLabel(channel)).toString();
    QCPGraph *graph = plot->addGraph();
    graph->setName(label);
    graph->setPen(pen);

    auto *box = new QCheckBox(label);
    channelCheckBoxes[channel] = box;
    const bool selected = settingIsTrue(LoggerChannels::selectedKey(channel), true);
    box->setChecked(selected);
    graph->setVisible(selected);
    ui->dataSeriesLayout->addWidget(box, LoggerChannels::panelRow(channel), LoggerChannels::panelColumn(channel));
    // Connected only now, so that setting the first state writes nothing back.
    connect(box, &QCheckBox::stateChanged, this, &RivaZiraroApp::seriesVisible_stateChanged);
}

void RivaZiraroApp::buildLogo()
{
    auto *logo = new CenteredPixmapItem(plot);
    logo->topLeft->setType(QCPItemPosition::ptAxisRectRatio);
    logo->topLeft->setCoords(0.1, 0.1);
    logo->bottomRight->setType(QCPItemPosition::ptAxisRectRatio);
    logo->bottomRight->setCoords(0.9, 0.9);
    logo->setScaled(true, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logo->setPixmap(QPixmap(QStringLiteral(":/vek.png")));
}

void RivaZiraroApp::buildVirtualInputSliders()
{
    for (int k = 1; k <= int(virtualInputSliders.size()); ++k) {
        auto *slider = new QSlider(Qt::Vertical);
        virtualInputSliders[k - 1] = slider;
        slider->setMinimum(0);
        slider->setMaximum(1024);
        auto *column = new QVBoxLayout;
        column->addWidget(slider);
        auto *label = new QLabel(QString::number(k));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        ui->virtualInputLayout->addLayout(column);
    }
}

// The form creates the panel toggles unchecked; checking one runs its slot,
// which shows the panel and stores its state.
void RivaZiraroApp::restorePanel(const QString &key, QWidget *panel, QCheckBox *toggle)
{
    if (settingIsTrue(key, false)) {
        panel->hide();
        toggle->setChecked(false);
    } else {
        toggle->setChecked(true);
    }
}

void RivaZiraroApp::togglePanel(int state, const QString &key, QWidget *panel)
{
    settings.setValue(key, state == Qt::Unchecked);
    panel->setVisible(state != Qt::Unchecked);
    ui->addonsContainer->setVisible(ui->dataSelectorShow->isChecked() || ui->virtualInputsShow->isChecked()
                                    || ui->pidTuner->isChecked());
}

void RivaZiraroApp::on_dataSelectorShow_stateChanged(int state)
{
    togglePanel(state, ChannelPanelHiddenKey, ui->dataSeriesWidget);
}

void RivaZiraroApp::on_virtualInputsShow_stateChanged(int state)
{
    togglePanel(state, VirtualInputPanelHiddenKey, ui->virtualInputsWidget);
}

void RivaZiraroApp::on_pidTuner_stateChanged(int state)
{
    togglePanel(state, PidPanelHiddenKey, ui->PidTunerWidget);
}

void RivaZiraroApp::seriesVisible_stateChanged(int)
{
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const bool selected = channelCheckBoxes[channel]->isChecked();
        plot->graph(channel)->setVisible(selected);
        settings.setValue(LoggerChannels::selectedKey(channel), selected);
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

// The button's text reads "Deselect All".
void RivaZiraroApp::on_mapTuner_clicked()
{
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        plot->graph(channel)->setVisible(false);
        channelCheckBoxes[channel]->setChecked(false);
        settings.setValue(LoggerChannels::selectedKey(channel), false);
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

void RivaZiraroApp::refreshPorts()
{
    const QList<SerialPortEntry> units = UnitPorts::controlUnits(portCatalog.availablePorts());
    if (units != ports) {
        ui->gcuSerialNumber->clear();
        ports = units;
        for (int i = 0; i < ports.size(); ++i)
            ui->gcuSerialNumber->addItem(UnitPorts::itemText(ports[i]), i);
    }
    // The link closes a port that fails under it, so a closed port counts
    // as gone too.
    if (connectedToUnit() && (!comPort.isOpen() || !ports.contains(comPort.getOpenedPort())))
        disconnectFromUnit();
}

// The button's text reads "Connect"; the same click disconnects.
void RivaZiraroApp::on_pushButton_2_clicked()
{
    if (connectedToUnit()) {
        disconnectFromUnit();
        return;
    }
    const int index = ui->gcuSerialNumber->currentData().toInt();
    if (ports.isEmpty() || !comPort.open(ports.value(index))) {
        emit addLog(QStringLiteral("Failed to connect"));
        return;
    }
    emit addLog(QStringLiteral("Connected"));
    elapsedTimer = new QElapsedTimer;
    elapsedTimer->start();
    for (unsigned int segment : ConfigSegments)
        commandsSender.sendConfigReadReq(segment);
}

// The window's side of the connection lasts from a successful open to the
// disconnect, even when the link has closed the port on its own meanwhile.
bool RivaZiraroApp::connectedToUnit() const
{
    return elapsedTimer != nullptr;
}

// Polling stops with the connection: samples that arrived while the log
// is closed would be plotted but lost from the log.
void RivaZiraroApp::disconnectFromUnit()
{
    emit addLog(QStringLiteral("Disconnected"));
    delete elapsedTimer;
    elapsedTimer = nullptr;
    logFile.close();
    stopPolling();
    comPort.close();
}

void RivaZiraroApp::readPort(std::string data)
{
    responseReceiver.decodeResponse(data);
}

void RivaZiraroApp::on_promptReceived()
{
    emit addLog(QStringLiteral("ReceivedPrompt"));
    commandsSender.sendPing(PromptPingSeqNo);
}

void RivaZiraroApp::on_pongReceived(uint seqNo)
{
    const qint64 elapsed = elapsedTimer ? elapsedTimer->elapsed() : 0;
    emit addLog(QStringLiteral("ReceivedPong %1 after %2 ms").arg(seqNo).arg(elapsed));
}

void RivaZiraroApp::on_startLogging_clicked()
{
    const std::vector<unsigned int> channels =
        LoggerChannels::numbers(LoggerChannels::countForIndex(ui->channelCount->currentIndex()));
    commandsSender.sendLoggerStart(channels, ui->passiveRivaziraro->checkState() == Qt::Checked);
    emit addLog(QStringLiteral("Sent start request"));
}

void RivaZiraroApp::on_stopLogging_clicked()
{
    stopPolling();
    commandsSender.sendLoggerStop();
}

void RivaZiraroApp::stopPolling()
{
    delete pingTimer;
    pingTimer = nullptr;
}

QTimer *RivaZiraroApp::startRepeatingTimer(int intervalMs, void (RivaZiraroApp::*slot)())
{
    auto *timer = new QTimer(this);
    // Polls keep the rate the user set, down to 1 ms.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, slot);
    timer->start(intervalMs);
    return timer;
}

// A start answer while a session runs starts it anew: the timers are
// replaced, never added to.
void RivaZiraroApp::loggerStarted()
{
    emit addLog(QStringLiteral("Received logger started"));
    openLogFile();
    stopPolling();
    if (ui->passiveRivaziraro->checkState() != Qt::Checked) {
        pollScheduler.start(ui->refreshRate->value(), pollClock.elapsed());
        pingTimer = startRepeatingTimer(ui->refreshRate->value(), &RivaZiraroApp::on_ping_timer);
    }
    delete faultTimer;
    faultTimer = startRepeatingTimer(FaultPollIntervalMs, &RivaZiraroApp::on_faultTimer_tieout);
}

void RivaZiraroApp::openLogFile()
{
    logFile.close();
    const QString folder =
        DataFolders::unitFolder(QDir::home(), QStringLiteral("logs"), QString::fromStdString(comPort.getSerialNumber()));
    const QString name = QDir().mkpath(folder)
        ? DataFolders::freeFileName(folder, QDateTime::currentDateTime(), QStringLiteral(".log"))
        : QString();
    logFile.setFileName(name);
    // NewOnly: an existing log is never emptied.
    if (name.isEmpty() || !logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        emit addLog(QStringLiteral("Failed to open log file in %1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    writeLogLine(TextLogFormat::headerLine(headerLabels));
}

void RivaZiraroApp::writeLogLine(const QString &line)
{
    if (!logFile.isOpen())
        return;
    logFile.write(line.toUtf8());
    logFile.flush();
}

void RivaZiraroApp::on_ping_timer()
{
    for (int due = pollScheduler.requestsDue(pollClock.elapsed()); due > 0; --due)
        commandsSender.sendLoggerDataRequest();
}

void RivaZiraroApp::on_faultTimer_tieout()
{
    commandsSender.sendFaultGetFaultCountReq();
}

void RivaZiraroApp::loggerDataReceived(unsigned int seqNo, unsigned int timestamp, std::vector<int> &&values)
{
    pollScheduler.answerReceived(pollClock.elapsed());
    unshownTimestamp = timestamp;
    lastTimestamp = timestamp;
    if (!firstTimestamp)
        firstTimestamp = timestamp;
    const double time = LoggerChannels::plotSeconds(*firstTimestamp, timestamp);
    // Values past the channel graphs are logged, never drawn on other graphs.
    plotFeed->append(time, values);
    writeLogLine(TextLogFormat::dataLine(seqNo, timestamp, values));
    schedulePlotRefresh();
}

void RivaZiraroApp::loggerStopped() {}

// Answers of the services that this window does not handle (yet) are
// accepted and dropped.
void RivaZiraroApp::pidTunerStartResp(int) {}
void RivaZiraroApp::pidTunerSetPidResp(unsigned int) {}
void RivaZiraroApp::pidTunerGetPidResp(unsigned int, int, int, int, int, int) {}
void RivaZiraroApp::pidTunerResetResp(unsigned int) {}
void RivaZiraroApp::mapTuningStart(unsigned int) {}
void RivaZiraroApp::mapTuningMapDetails(unsigned int, unsigned int, unsigned int) {}
void RivaZiraroApp::mapTuningGetMapLabel(unsigned int, MapAxis, unsigned int, int, MapCommandResult) {}
void RivaZiraroApp::mapTuningSetMapLabel(unsigned int, MapAxis, unsigned int, MapCommandResult) {}
void RivaZiraroApp::mapTuningGetMapValue(unsigned int, unsigned int, unsigned int, int, MapCommandResult) {}
void RivaZiraroApp::mapTuningSetMapValue(unsigned int, unsigned int, unsigned int, MapCommandResult) {}
void RivaZiraroApp::mapTuningMap(unsigned int, std::vector<int> &&, std::vector<int> &&, std::vector<int> &&) {}
void RivaZiraroApp::mapTuningGetLastGetValue(unsigned int, int, int, int) {}
void RivaZiraroApp::writeConfiguration(unsigned int, unsigned int) {}
void RivaZiraroApp::readConfiguration(unsigned int, unsigned int, const std::string &) {}
void RivaZiraroApp::eraseConfiguration(unsigned int, unsigned int) {}
void RivaZiraroApp::writeCalibration(unsigned int, unsigned int) {}
void RivaZiraroApp::adaptationStart() {}
void RivaZiraroApp::adaptationStatus(AdaptationStatus) {}
void RivaZiraroApp::candumpStart() {}
void RivaZiraroApp::candumpStop() {}
void RivaZiraroApp::candump(int, int, int, bool, const std::string &) {}
void RivaZiraroApp::faultGetFaultCountResp(int, int) {}
void RivaZiraroApp::faultGetFaultsResp(std::vector<FaultItemData> &&) {}
void RivaZiraroApp::faultCleanFaultsResp() {}
