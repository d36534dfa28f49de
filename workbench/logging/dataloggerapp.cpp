#include "dataloggerapp.h"

#include "axistag.h"
#include "blackboxreader.h"
#include "candumpline.h"
#include "candumpreader.h"
#include "cansignaldecoder.h"
#include "cantracecolumns.h"
#include "centeredpixmapitem.h"
#include "channellabels.h"
#include "configreadout.h"
#include "datafolders.h"
#include "elidedlabel.h"
#include "filehealthlabel.h"
#include "tagkeys.h"
#include "textlogformat.h"
#include "textlogreader.h"
#include "tracereader.h"
#include "ui_dataloggerapp.h"
#include "unitports.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

namespace {
constexpr int PortScanIntervalMs = 100;
constexpr int FaultPollIntervalMs = 200;
constexpr int PlotRefreshIntervalMs = 40;
constexpr int CounterRefreshIntervalMs = 250;
constexpr double PlotRefreshCostFactor = 4;
constexpr unsigned int PromptPingSeqNo = 0xFEDCBA00;
constexpr int OverdueCheckIntervalMs = 250;
const std::vector<unsigned int> ConfigSegments = {0, 6};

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

RivaZiraroApp::RivaZiraroApp(QWidget *parent, PortCatalog &catalog, AnswerQueue::Bounds answerBounds)
    : QMainWindow(parent),
      ui(new Ui_RivaZiraroApp),
      portCatalog(catalog),
      comPort(catalog, answerBounds),
      commandsSender(comPort),
      responseReceiver(nullptr, this, this, this, this, this, this, this, this),
      faultsDisplay(commandsSender),
      headerLabels(LoggerChannels::Count, QStringLiteral("x")),
      settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro")),
      mapTuningWalk(mapTuningContainer, commandsSender, [this](const QString &text) { emit addLog(text); })
{
    initResources();
    qRegisterMetaType<std::string>("std::string");
    ui->setupUi(this);

    resize(settings.value(SizeKey, QSize(400, 400)).toSize());
    move(settings.value(PosKey, QPoint(200, 200)).toPoint());
    if (settingIsTrue(MaximizedKey, false))
        showMaximized();
    // An absent rate reads as 0, which the spin box raises to its fastest.
    ui->refreshRate->setValue(settings.value(RefreshRateKey).toInt());

    buildPlot();
    restorePanel(ChannelPanelHiddenKey, ui->dataSeriesWidget, ui->dataSelectorShow);
    buildVirtualInputSliders();
    restorePanel(VirtualInputPanelHiddenKey, ui->virtualInputsWidget, ui->virtualInputsShow);
    restorePanel(PidPanelHiddenKey, ui->PidTunerWidget, ui->pidTuner);

    // A child of the window, so that it stops with it.
    portRefreshTimer = startRepeatingTimer(PortScanIntervalMs, &RivaZiraroApp::refreshPorts);

    connect(this, &RivaZiraroApp::addLog, ui->statusBar,
            [statusBar = ui->statusBar](const QString &text) { statusBar->showMessage(text); });
    connect(this, &RivaZiraroApp::pongReceived, this, &RivaZiraroApp::on_pongReceived);
    connect(&comPort, &ComPort::commandRead, this, &RivaZiraroApp::readPort);
    connect(&comPort, &ComPort::sendFailed, this, [this](const QString &reason) {
        emit addLog(QStringLiteral("Failed to send to the unit: %1").arg(reason));
    });
    connect(&comPort, &ComPort::answerDropped, this, &RivaZiraroApp::answerLost);
    // Beside the messages, so that the running counts never cover one.
    loggerDataCounter = addStatusLabel<QLabel>(QStringLiteral("loggerDataCounter"));
    canFrameCounter = addStatusLabel<QLabel>(QStringLiteral("canFrameCounter"));
    fellBehindLabel = addStatusLabel<ElidedLabel>(QStringLiteral("fellBehind"));
    counterTimer = new QTimer(this);
    counterTimer->setSingleShot(true);
    counterTimer->setInterval(CounterRefreshIntervalMs);
    connect(counterTimer, &QTimer::timeout, this, &RivaZiraroApp::showCounters);
    logHealthLabel = addStatusLabel<FileHealthLabel>(QStringLiteral("logFileHealth"));
    candumpHealthLabel = addStatusLabel<FileHealthLabel>(QStringLiteral("candumpFileHealth"));
    backupProblem = addStatusLabel<ElidedLabel>(QStringLiteral("backupProblem"));
    configProblem = addStatusLabel<ElidedLabel>(QStringLiteral("configProblem"));
    pidProblem = addStatusLabel<ElidedLabel>(QStringLiteral("pidProblem"));
    mapProblem = addStatusLabel<ElidedLabel>(QStringLiteral("mapProblem"));
    waitClock.start();
    overdueTimer = new QTimer(this);
    overdueTimer->setInterval(OverdueCheckIntervalMs);
    connect(overdueTimer, &QTimer::timeout, this, &RivaZiraroApp::checkOverdueAnswers);
    qApp->installEventFilter(this);

    DataFolders::createBaseFolders(QDir::home());

    recordingChooser = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, tr("Open log file"), QString(),
                                            tr("Log Files (*.log);; Any File (*.*)"));
    };
    importProblem = addStatusLabel<ElidedLabel>(QStringLiteral("importProblem"));
    ui->canTraceFrames->setHorizontalHeaderLabels(CanTraceColumns::headerTexts());
}

RivaZiraroApp::~RivaZiraroApp()
{
    qApp->removeEventFilter(this);
    if (connectedToUnit())
        disconnectFromUnit();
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
    plotThinnedLabel = addStatusLabel<ElidedLabel>(QStringLiteral("plotThinnedLabel"));

    plotRefreshTimer = new QTimer(this);
    plotRefreshTimer->setSingleShot(true);
    plotRefreshTimer->setInterval(PlotRefreshIntervalMs);
    connect(plotRefreshTimer, &QTimer::timeout, this, &RivaZiraroApp::refreshPlot);
}

// Replots grow with the points in view; spacing them by a multiple of the
// last one's cost keeps most of the time for taking samples in.
void RivaZiraroApp::refreshPlot()
{
    const bool pointsAdded = plotFeed->flush();
    if (pointsAdded || tagsAdded)
        plot->replot(QCustomPlot::rpRefreshHint);
    tagsAdded = false;
    showPlotState();
    plotRefreshTimer->setInterval(qMax(PlotRefreshIntervalMs, int(PlotRefreshCostFactor * plot->replotTime())));
    // Points of graphs still growing wait for the next turn.
    if (plotFeed->hasPending())
        schedulePlotRefresh();
}

void RivaZiraroApp::showPlotState()
{
    if (const std::optional<double> thinnedBefore = plotFeed->thinnedBefore()) {
        plotThinnedLabel->setWholeText(QStringLiteral("Plot memory budget of %1 MB reached: before %2 s only the "
                                                      "lowest and highest points are kept")
                                           .arg(plotBudgetMb)
                                           .arg(*thinnedBefore, 0, 'f', 1));
        plotThinnedLabel->show();
    }
}

void RivaZiraroApp::scheduleCounters()
{
    if (!counterTimer->isActive())
        counterTimer->start();
}

// The link stops asking for samples, or drops answers, only when this
// thread falls far behind; either stays said until the next session.
void RivaZiraroApp::showCounters()
{
    if (unshownSampleTimestamp) {
        loggerDataCounter->setText(QStringLiteral("Received logger data %1").arg(*unshownSampleTimestamp));
        loggerDataCounter->show();
        unshownSampleTimestamp.reset();
    }
    if (unshownCanFrame) {
        canFrameCounter->setText(QStringLiteral("Received can frame #%1")
                                     .arg(QString::fromLatin1(CandumpLine::idText(unshownCanFrame->first,
                                                                                  unshownCanFrame->second))));
        canFrameCounter->show();
        unshownCanFrame.reset();
    }
    const qint64 notTaken = comPort.requestsHeldBack();
    const qint64 dropped = comPort.answersDropped();
    if (notTaken > 0 || dropped > 0) {
        fellBehindLabel->setWholeText(QStringLiteral("The window fell behind the unit: %1 samples not taken, "
                                                     "%2 answers dropped")
                                          .arg(notTaken)
                                          .arg(dropped));
        fellBehindLabel->show();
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
    const QString label = LoggerChannels::label(settings, channel);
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
        // Every change sends, whether dragged, stepped or wheeled.
        connect(slider, &QSlider::valueChanged, this, [this, k](int value) { setVirtualInput(k - 1, value); });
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
    // Queued: "Deselect All" runs this pass once per box it unchecks, and
    // all of them are drawn by one replot.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

// The button's text reads "Deselect All".
void RivaZiraroApp::on_mapTuner_clicked()
{
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        plot->graph(channel)->setVisible(false);
        channelCheckBoxes[channel]->setChecked(false);
        settings.setValue(LoggerChannels::selectedKey(channel), false);
    }
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void RivaZiraroApp::refreshPorts()
{
    const QList<SerialPortEntry> units = UnitPorts::controlUnits(portCatalog.availablePorts());
    if (units != ports) {
        ui->gcuSerialNumber->clear();
        ports = units;
        for (int i = 0; i < ports.size(); ++i)
            ui->gcuSerialNumber->addItem(UnitPorts::itemText(ports[i]), i);
        showConnectedUnit();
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
    if (ports.isEmpty()) {
        emit addLog(QStringLiteral("Failed to connect: no control unit is plugged in"));
        return;
    }
    const SerialPortEntry port = ports.value(ui->gcuSerialNumber->currentData().toInt());
    if (!comPort.open(port)) {
        emit addLog(UnitPorts::connectFailedText(port, comPort.errorCode(), QString::fromStdString(comPort.error())));
        return;
    }
    emit addLog(QStringLiteral("Connected"));
    ui->gcuSerialNumber->setEnabled(false);
    elapsedTimer = new QElapsedTimer;
    elapsedTimer->start();
    configWaits.clear();
    pidWaits.clear();
    for (unsigned int segment : ConfigSegments) {
        configWaits.asked(segment, waitClock.elapsed());
        commandsSender.sendConfigReadReq(segment);
    }
    showReadProblems();
}

// The window's side of the connection lasts from a successful open to the
// disconnect, even when the link has closed the port on its own meanwhile.
bool RivaZiraroApp::connectedToUnit() const
{
    return elapsedTimer != nullptr;
}

// While connected the list shows the connected unit as its current item,
// however units come and go, and cannot be changed.
void RivaZiraroApp::showConnectedUnit()
{
    if (!connectedToUnit())
        return;
    const int index = ports.indexOf(comPort.getOpenedPort());
    if (index >= 0)
        ui->gcuSerialNumber->setCurrentIndex(index);
}

// Polling stops with the connection, and the samples the link has already
// received, the answers to the requests in flight included, go into the
// log before it closes.
void RivaZiraroApp::disconnectFromUnit()
{
    delete elapsedTimer;
    elapsedTimer = nullptr;
    overdueTimer->stop();
    comPort.close();
    logFile.close();
    logHealth.closed();
    ui->gcuSerialNumber->setEnabled(true);
    emit addLog(QStringLiteral("Disconnected"));
}

void RivaZiraroApp::readPort(std::string data)
{
    responseReceiver.decodeResponse(data, comPort.answerSuspect());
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
    // The link drops requests while no port is open; saying they were sent would hide it.
    if (!comPort.isOpen()) {
        emit addLog(QStringLiteral("No unit connected: start request not sent"));
        return;
    }
    const std::vector<unsigned int> channels =
        LoggerChannels::numbers(LoggerChannels::countForIndex(ui->channelCount->currentIndex()));
    const int failures = comPort.sendFailureCount();
    commandsSender.sendLoggerStart(channels, ui->passiveRivaziraro->checkState() == Qt::Checked);
    if (comPort.sendFailureCount() == failures)
        emit addLog(QStringLiteral("Sent start request"));
}

void RivaZiraroApp::on_stopLogging_clicked()
{
    stopPolling();
    commandsSender.sendLoggerStop();
}

void RivaZiraroApp::stopPolling()
{
    comPort.stopPolling();
}

QTimer *RivaZiraroApp::startRepeatingTimer(int intervalMs, void (RivaZiraroApp::*slot)())
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, slot);
    timer->start(intervalMs);
    return timer;
}

// A start answer while a session runs starts it anew: the poll and the
// fault timer are replaced, never added to. The poll runs on the link's
// thread, so that nothing this thread does delays a request.
void RivaZiraroApp::loggerStarted()
{
    emit addLog(QStringLiteral("Received logger started"));
    openLogFile();
    fellBehindLabel->hide();
    if (ui->passiveRivaziraro->checkState() != Qt::Checked)
        comPort.startPolling(ui->refreshRate->value(), CommandsSender::loggerDataRequest());
    else
        stopPolling();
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
    // NewOnly: an existing log is never emptied. Unbuffered: a line that
    // fails is lost and counted, not written later behind newer ones.
    if (name.isEmpty() || !logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        emit addLog(QStringLiteral("Failed to open log file in %1").arg(QDir::toNativeSeparators(folder)));
        if (name.isEmpty())
            logHealth.openFailed(folder, QStringLiteral("no file can be made in this folder"));
        else
            logHealth.openFailed(name, logFile.errorString());
        logHealthLabel->showHealth(logHealth);
        return;
    }
    logHealth.opened(name);
    logHealthLabel->showHealth(logHealth);
    writeLogLine(TextLogFormat::headerLine(headerLabels));
}

void RivaZiraroApp::writeLogLine(const QString &line)
{
    const bool wasFailing = logHealth.failing();
    if (!logHealth.writeLine(logFile, line.toUtf8()) || wasFailing)
        logHealthLabel->showHealth(logHealth);
}

void RivaZiraroApp::on_faultTimer_tieout()
{
    commandsSender.sendFaultGetFaultCountReq();
}

void RivaZiraroApp::loggerDataReceived(unsigned int seqNo, unsigned int timestamp, std::vector<int> &&values)
{
    unshownSampleTimestamp = timestamp;
    scheduleCounters();
    if (firstTimestamp && lastTimestamp)
        firstTimestamp = LoggerChannels::plotOrigin(*firstTimestamp, *lastTimestamp, timestamp);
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

// The map answers are the walk's; the set and get answers reach handlers that do nothing.
void RivaZiraroApp::mapTuningStart(unsigned int mapCount)
{
    mapTuningWalk.mapTuningStart(mapCount);
    showReadProblems();
}

void RivaZiraroApp::mapTuningMapDetails(unsigned int mapId, unsigned int sizeX, unsigned int sizeY)
{
    mapTuningWalk.mapTuningMapDetails(mapId, sizeX, sizeY);
    showReadProblems();
}

void RivaZiraroApp::mapTuningGetMapLabel(unsigned int, MapAxis, unsigned int, int, MapCommandResult) {}
void RivaZiraroApp::mapTuningSetMapLabel(unsigned int, MapAxis, unsigned int, MapCommandResult) {}
void RivaZiraroApp::mapTuningGetMapValue(unsigned int, unsigned int, unsigned int, int, MapCommandResult) {}
void RivaZiraroApp::mapTuningSetMapValue(unsigned int, unsigned int, unsigned int, MapCommandResult) {}

void RivaZiraroApp::mapTuningMap(unsigned int mapId, std::vector<int> &&xLabels, std::vector<int> &&yLabels,
                                 std::vector<int> &&values)
{
    mapTuningWalk.mapTuningMap(mapId, std::move(xLabels), std::move(yLabels), std::move(values));
    showReadProblems();
}

void RivaZiraroApp::mapTuningGetLastGetValue(unsigned int, int, int, int) {}
void RivaZiraroApp::writeConfiguration(unsigned int, unsigned int) {}
void RivaZiraroApp::eraseConfiguration(unsigned int, unsigned int) {}
void RivaZiraroApp::writeCalibration(unsigned int, unsigned int) {}
void RivaZiraroApp::candumpStop() {}
void RivaZiraroApp::faultCleanFaultsResp() {}

// Tag keys reach the window wherever the focus is in it, so that a focused
// button or check box does not swallow them and a focused slider does not
// move with them; only fields where keys are typed keep theirs.
bool RivaZiraroApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || TagKeys::takesTyping(widget))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const std::optional<QString> text = TagKeys::tagText(key->key(), key->text());
    if (!text)
        return false;
    addTag(*text);
    return true;
}

// Marks the newest sample's time on the plot, and in the log while one is
// open.
void RivaZiraroApp::addTag(const QString &text)
{
    drawTag(text, lastTimestamp ? LoggerChannels::plotSeconds(*firstTimestamp, *lastTimestamp) : 0);
    writeLogLine(TextLogFormat::tagLine(lastTimestamp, text));
}

// On the plot only, so that an imported tag never reaches the live log.
void RivaZiraroApp::drawTag(const QString &text, double seconds)
{
    auto *tag = new AxisTag(plot->xAxis);
    tag->setText(text);
    tag->updatePosition(seconds);
    // Drawn at the next refresh, whether samples come or not.
    tagsAdded = true;
    schedulePlotRefresh();
}

void RivaZiraroApp::setVirtualInput(int id, int value)
{
    commandsSender.sendVirtualInputValue(id, value);
    emit addLog(QStringLiteral("Set VI %1 to %2").arg(id).arg(value));
    addTag(QStringLiteral("VI%1=%2").arg(id).arg(value));
}

void RivaZiraroApp::on_pidReadButton_clicked()
{
    const unsigned int pidId = unsigned(ui->PidIdValue->value());
    pidWaits.asked(pidId, waitClock.elapsed());
    commandsSender.sendPidTunerGetPidReq(pidId);
    showReadProblems();
}

void RivaZiraroApp::on_resetPidButton_clicked()
{
    commandsSender.sendPidTunerResetReq(unsigned(ui->PidIdValue->value()));
}

// The unit takes whole gains: they are cut toward zero; the tag keeps what
// the panel showed.
void RivaZiraroApp::on_pidSetButton_clicked()
{
    const unsigned int pidId = unsigned(ui->PidIdValue->value());
    const double p = ui->PValue->value();
    const double i = ui->IValue->value();
    const double d = ui->DValue->value();
    const int lowLimit = ui->MinValue->value();
    const int highLimit = ui->MaxValue->value();
    commandsSender.sendPidTunerSetPidReq(pidId, int(p), int(i), int(d), lowLimit, highLimit);
    addTag(QStringLiteral("PID%1(%2/%3/%4/%5/%6)")
               .arg(QString::number(pidId), QString::number(p, 'g', 6), QString::number(i, 'g', 6),
                    QString::number(d, 'g', 6), QString::number(lowLimit), QString::number(highLimit)));
}

void RivaZiraroApp::pidTunerSetPidResp(unsigned int pidId)
{
    emit addLog(QStringLiteral("Pid %1 parameters changed").arg(pidId));
}

// The spin boxes clamp to their ranges; the identifier is clamped here, as
// it would not fit an int.
void RivaZiraroApp::pidTunerGetPidResp(unsigned int pidId, int p, int i, int d, int lowLimit, int highLimit)
{
    pidWaits.answered(pidId, false, waitClock.elapsed());
    showReadProblems();
    ui->PidIdValue->setValue(int(qMin(pidId, unsigned(ui->PidIdValue->maximum()))));
    ui->PValue->setValue(p);
    ui->IValue->setValue(i);
    ui->DValue->setValue(d);
    ui->MinValue->setValue(lowLimit);
    ui->MaxValue->setValue(highLimit);
    emit addLog(QStringLiteral("Received PID parameters"));
}

void RivaZiraroApp::pidTunerResetResp(unsigned int pidId)
{
    emit addLog(QStringLiteral("Pid %1 reset").arg(pidId));
}

void RivaZiraroApp::on_calibrationStart_clicked()
{
    commandsSender.sendAdaptationStart();
}

void RivaZiraroApp::adaptationStart()
{
    emit addLog(QStringLiteral("Adptation start response"));
}

void RivaZiraroApp::adaptationStatus(AdaptationStatus status)
{
    if (status == Idle)
        emit addLog(QStringLiteral("Adptation Idle"));
    else if (status == Busy)
        emit addLog(QStringLiteral("Adptation Busy"));
}

// Every click asks for the dump, also one that unchecks the button.
void RivaZiraroApp::on_candump_clicked()
{
    commandsSender.sendCandumpStart();
}

void RivaZiraroApp::candumpStart()
{
    candumpFile.close();
    const QString folder =
        DataFolders::unitFolder(QDir::home(), QStringLiteral("logs"), QString::fromStdString(comPort.getSerialNumber()));
    const QString name = QDir().mkpath(folder)
        ? DataFolders::freeFileName(folder, QStringLiteral("can-"), QDateTime::currentDateTime(), QStringLiteral(".candump"))
        : QString();
    candumpFile.setFileName(name);
    // NewOnly: a dump started within the same second never empties the last
    // one. Unbuffered: a frame that fails is counted, not written later.
    if (name.isEmpty())
        candumpHealth.openFailed(folder, QStringLiteral("no file can be made in this folder"));
    else if (!candumpFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        candumpHealth.openFailed(name, candumpFile.errorString());
    else
        candumpHealth.opened(name);
    candumpHealthLabel->showHealth(candumpHealth);
    emit addLog(QStringLiteral("Candump started"));
}

// Frames that come before any dump started are only shown.
void RivaZiraroApp::candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data)
{
    const bool wasFailing = candumpHealth.failing();
    if (!candumpHealth.writeLine(candumpFile, CandumpLine::line(quint32(timestamp), canId, quint32(msgId), isExtended, data))
        || wasFailing)
        candumpHealthLabel->showHealth(candumpHealth);
    unshownCanFrame = std::make_pair(quint32(msgId), isExtended);
    scheduleCounters();
}

// Each segment's answer once: a repeat asked for while the first answer was
// on its way would write a second backup.
void RivaZiraroApp::readConfiguration(unsigned int, unsigned int segment, const std::string &data)
{
    const bool use = configWaits.answered(segment, false, waitClock.elapsed()).use;
    showReadProblems();
    if (!use)
        return;
    const ConfigReadout::Readout readout = ConfigReadout::read(data);
    if (segment == 0 && readout.keepBackup)
        writeConfigBackup(data);
    for (const ConfigReadout::ChannelLabel &entry : readout.labels) {
        headerLabels[entry.channel] = entry.label;
        channelCheckBoxes[size_t(entry.channel)]->setText(ChannelLabels::checkBoxText(entry.label));
    }
}

void RivaZiraroApp::writeConfigBackup(const std::string &data)
{
    const QString folder = DataFolders::unitFolder(QDir::home(), QStringLiteral("backup"),
                                                   QString::fromStdString(comPort.getSerialNumber()));
    // Stays in view until a later backup succeeds.
    const bool failed = ConfigReadout::writeBackup(folder, QDateTime::currentDateTime(), data).isEmpty();
    backupProblem->setWholeText(QStringLiteral("Failed to write configuration backup in %1").arg(QDir::toNativeSeparators(folder)));
    backupProblem->setVisible(failed);
}

// A damaged answer is never used: a damaged read waited for is asked for
// again, with every read of its kind whose answer it may have taken with
// it; any other is said. A read whose answer was lost, or taken by another
// kind of answer, is asked for again once overdue.
void RivaZiraroApp::damagedAnswer(Kind kind, unsigned int key)
{
    const qint64 now = waitClock.elapsed();
    bool waited = false;
    switch (kind) {
    case ConfigurationRead:
        waited = configWaits.isWaiting(key);
        askAgain(configWaits.answered(key, true, now).askAgain, {});
        break;
    case PidRead:
        waited = pidWaits.isWaiting(key);
        askAgain({}, pidWaits.answered(key, true, now).askAgain);
        break;
    case MapDetails:
    case MapValues:
        waited = mapTuningWalk.damagedAnswer(kind == MapDetails, key);
        break;
    case Other:
        break;
    }
    if (!waited)
        answerLost();
    showReadProblems();
}

void RivaZiraroApp::answerLost()
{
    emit addLog(QStringLiteral("Dropped a damaged answer from the unit"));
}

void RivaZiraroApp::checkOverdueAnswers()
{
    const qint64 now = waitClock.elapsed();
    askAgain(configWaits.expired(now), pidWaits.expired(now));
    mapTuningWalk.checkOverdue();
    showReadProblems();
}

void RivaZiraroApp::askAgain(const std::vector<unsigned int> &segments, const std::vector<unsigned int> &pidIds)
{
    for (unsigned int segment : segments)
        commandsSender.sendConfigReadReq(segment);
    for (unsigned int pidId : pidIds)
        commandsSender.sendPidTunerGetPidReq(pidId);
}

namespace {

void showGivenUp(ElidedLabel *label, const QString &text)
{
    label->setWholeText(text);
    label->setVisible(!text.isEmpty());
}
} // namespace

// Overdue answers are looked for only while something is waited for on a
// connection.
void RivaZiraroApp::showReadProblems()
{
    const int tries = 1 + AnswerWaits::MaxRetries;
    showGivenUp(configProblem, configWaits.givenUp().empty()
                    ? QString()
                    : QStringLiteral("No whole answer for configuration segment %1 in %2 tries: not backed up, "
                                     "channels not named from it")
                          .arg(configWaits.givenUpText())
                          .arg(tries));
    showGivenUp(pidProblem, pidWaits.givenUp().empty()
                    ? QString()
                    : QStringLiteral("No whole answer for PID %1 in %2 tries: its parameters not shown")
                          .arg(pidWaits.givenUpText())
                          .arg(tries));
    showGivenUp(mapProblem, mapTuningWalk.unreadText());
    const bool waiting = !configWaits.isEmpty() || !pidWaits.isEmpty() || mapTuningWalk.isWaiting();
    if (!waiting || !connectedToUnit())
        overdueTimer->stop();
    else if (!overdueTimer->isActive())
        overdueTimer->start();
}

void RivaZiraroApp::faultGetFaultCountResp(int activeCount, int inactiveCount)
{
    ui->faultStatus->setText(QStringLiteral("Faults: %1/%2").arg(activeCount).arg(inactiveCount));
}

void RivaZiraroApp::faultGetFaultsResp(std::vector<FaultItemData> &&faults)
{
    faultsDisplay.faultGetFaultsResp(std::move(faults));
}

// Showing the list asks for nothing; its "Refresh" does.
void RivaZiraroApp::on_faultStatus_clicked()
{
    faultsDisplay.show();
}

// Beside the status messages, which never cover it; hidden until it has
// something to show.
template<typename Label>
Label *RivaZiraroApp::addStatusLabel(const QString &objectName)
{
    auto *label = new Label;
    label->setObjectName(objectName);
    label->hide();
    ui->statusBar->addPermanentWidget(label);
    return label;
}

void RivaZiraroApp::setRecordingChooser(RecordingChooser chooser)
{
    recordingChooser = std::move(chooser);
}

void RivaZiraroApp::on_actionOpen_with_Timestamp_triggered(bool)
{
    const QString path = recordingChooser(this);
    if (!path.isEmpty())
        openRecording(path);
}

namespace {
template <typename Result>
QString framesReadText(const Result &result)
{
    QString text = QStringLiteral("Read candump file. %1 canbus frames").arg(result.frames);
    text += result.counts.skippedText();
    if (!result.error.isEmpty())
        text += QStringLiteral("; reading failed: %1").arg(result.error);
    return text;
}

template <typename Result>
bool framesReadProblem(const Result &result)
{
    return result.counts.malformed > 0 || !result.error.isEmpty();
}
} // namespace

// By the end of the name, as written; anything else is a text log.
void RivaZiraroApp::openRecording(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showImportResult(QStringLiteral("Could not open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                         true);
        return;
    }
    if (path.endsWith(QLatin1String(".candump"))) {
        const CandumpReader::Result result = CandumpReader::read(file, canFrames);
        showImportResult(framesReadText(result), framesReadProblem(result));
    } else if (path.endsWith(QLatin1String(".trace"))) {
        const TraceReader::Result result = TraceReader::read(file, canFrames);
        showImportResult(framesReadText(result), framesReadProblem(result));
    } else if (path.endsWith(QLatin1String(".vbx"))) {
        importBlackbox(file);
    } else {
        importTextLog(file);
    }
}

// The CAN frames also go to a candump file of their own in the working
// folder; a running live dump is left alone.
void RivaZiraroApp::importBlackbox(QIODevice &file)
{
    QFile exportFile(DataFolders::freeFileName(QStringLiteral("."), QStringLiteral("canbb-"),
                                               QDateTime::currentDateTime(), QStringLiteral(".candump")));
    const bool exporting = !exportFile.fileName().isEmpty() && exportFile.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    BlackboxReader::Result result = BlackboxReader::read(file, canFrames, exporting ? &exportFile : nullptr);
    if (exporting && result.exportError.isEmpty() && !exportFile.flush())
        result.exportError = exportFile.errorString();
    exportFile.close();

    firstTimestamp = result.firstTimestamp.value_or(0);
    for (int i = 0; i < result.inputs && i < LoggerChannels::Count; ++i)
        channelCheckBoxes[size_t(i)]->setText(QStringLiteral("In%1").arg(i));
    for (int j = 0; j < result.outputs && result.inputs + j < LoggerChannels::Count; ++j)
        channelCheckBoxes[size_t(result.inputs + j)]->setText(QStringLiteral("Out%1").arg(j));
    if (result.firstTimestamp)
        addChannelPoints(result.points);

    QString text = result.summary();
    const QString exportName = QDir::toNativeSeparators(QFileInfo(exportFile).absoluteFilePath());
    const bool exported = exporting && result.exportError.isEmpty();
    if (exported)
        text += QStringLiteral("; CAN frames written to %1").arg(exportName);
    else
        text += QStringLiteral("; could not write %1: %2").arg(exportName, exporting ? result.exportError : exportFile.errorString());
    showImportResult(text, result.problem() || !exported);
}

void RivaZiraroApp::importTextLog(QIODevice &file)
{
    TextLogReader::Result result = TextLogReader::read(file, firstTimestamp, lastTimestamp);
    applyHeaderLabels(result.labels);
    // Set first, so that each tag is placed against the same start as the samples.
    firstTimestamp = result.firstTimestamp;
    for (const TextLogReader::Tag &tag : result.tags)
        importTag(tag.timestamp ? qint64(*tag.timestamp) : -1, tag.text);
    lastTimestamp = result.lastTimestamp;
    addChannelPoints(result.points);
    QString text = QStringLiteral("Read text log. %1 samples, %2 tags").arg(result.samples).arg(result.tags.size());
    text += result.counts.skippedText();
    if (!result.error.isEmpty())
        text += QStringLiteral("; reading failed: %1").arg(result.error);
    showImportResult(text, result.counts.malformed > 0 || !result.error.isEmpty());
}

// A tag line of an imported log; -1 when it was tagged before any sample.
void RivaZiraroApp::importTag(qint64 timestamp, const QString &text)
{
    if (timestamp >= 0) {
        lastTimestamp = quint32(timestamp);
        if (!firstTimestamp)
            firstTimestamp = lastTimestamp;
    }
    drawTag(text, lastTimestamp ? TextLogReader::sampleSeconds(*firstTimestamp, *lastTimestamp) : 0);
}

// An unset label ("x") also unchecks and hides its channel.
void RivaZiraroApp::applyHeaderLabels(const QVector<QString> &labels)
{
    bool unchecked = false;
    for (int channel = 0; channel < labels.size() && channel < LoggerChannels::Count; ++channel) {
        QCheckBox *box = channelCheckBoxes[size_t(channel)];
        headerLabels[channel] = labels[channel];
        box->setText(labels[channel]);
        if (labels[channel] == QLatin1String("x")) {
            // One update of graphs and settings afterwards, not one per box.
            const QSignalBlocker blocker(box);
            unchecked = unchecked || box->isChecked();
            box->setChecked(false);
            box->hide();
        }
    }
    if (unchecked)
        seriesVisible_stateChanged(Qt::Unchecked);
}

// Each channel's points in one piece, in time order.
void RivaZiraroApp::addChannelPoints(ChannelPoints &points)
{
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        plot->graph(channel)->data()->add(points.channel(channel), true);
        points.channel(channel) = QVector<QCPGraphData>();
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

void RivaZiraroApp::showImportResult(const QString &text, bool problem)
{
    emit addLog(text);
    importProblem->setWholeText(problem ? text : QString());
    importProblem->setVisible(problem);
}

void RivaZiraroApp::on_addCanTrace_clicked()
{
    QCPGraph *graph = plot->addGraph();
    graph->setPen(QPen(LoggerChannels::colour(traceGraphs.size())));
    traceGraphs.append(graph);
    canSignals.append(CanSignalData());
    ui->canTraceFrames->setRowCount(traceGraphs.size());
}

// Text that is no number of the column, or the stored value again, puts
// the stored value back in the cell; setting it runs this slot once more,
// which then finds the same value and changes nothing.
void RivaZiraroApp::on_canTraceFrames_itemChanged(QTableWidgetItem *item)
{
    const int row = item->row();
    const int column = item->column();
    emit addLog(QStringLiteral("row: %1, col: %2, val: %3").arg(row).arg(column).arg(item->text()));
    if (row < 0 || row >= canSignals.size())
        return;
    if (!CanTraceColumns::store(column, item->text(), canSignals[row])) {
        if (column < CanTraceColumns::Count)
            item->setText(CanTraceColumns::text(column, canSignals[row]));
        return;
    }
    redrawSignal(row);
}

// A row whose settings make no sense shows no curve rather than an old one.
void RivaZiraroApp::redrawSignal(int row)
{
    traceGraphs[row]->data()->set(CanSignalDecoder::curve(canSignals[row], canFrames), true);
    plot->replot(QCustomPlot::rpRefreshHint);
}
