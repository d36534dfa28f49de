#pragma once

#include "canframes.h"
#include "cansignaldata.h"
#include "commandsresponsereceiver.h"
#include "commandssender.h"
#include "comport.h"
#include "answerwaits.h"
#include "faultsdisplay.h"
#include "icandumpresponse.h"
#include "iconfigcommandsresponse.h"
#include "icontroleradaptationresponse.h"
#include "idamagedanswerresponse.h"
#include "ifaultservicecommandsresponse.h"
#include "imaptuningcommandsresponse.h"
#include "ipidtunercommandsresponse.h"
#include "irivazirarocommandsresponse.h"
#include "filewritehealth.h"
#include "loggerchannels.h"
#include "maptuningcontainer.h"
#include "maptuningwalk.h"
#include "plotfeed.h"
#include "portcatalog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMainWindow>
#include <QSettings>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ChannelPoints;
class ElidedLabel;
class FileHealthLabel;
class QCheckBox;
class QCPGraph;
class QCustomPlot;
class QElapsedTimer;
class QLabel;
class QSlider;
class QTableWidgetItem;
class QTimer;
class Ui_RivaZiraroApp;

// The logging workbench: connects to a control unit, logs its channels into a
// text log and plots them live. The unit's answers arrive through the
// response interfaces this window implements.
class RivaZiraroApp : public QMainWindow,
                      public IRivaZiraroCommandsResponse,
                      public IPidTunerCommandsResponse,
                      public IMapTuningCommandsResponse,
                      public IControlerAdaptationResponse,
                      public IConfigCommandsResponse,
                      public ICandumpResponse,
                      public IFaultServiceCommandsResponse,
                      public IDamagedAnswerResponse
{
    Q_OBJECT

public:
    // The catalog is where the window looks for units; tests and the
    // simulator hand in their own. The bounds are those of the answers
    // waiting for the window; tests hand in small ones.
    explicit RivaZiraroApp(QWidget *parent = nullptr, PortCatalog &catalog = PortCatalog::system(),
                           AnswerQueue::Bounds answerBounds = AnswerQueue::Bounds());
    ~RivaZiraroApp() override;

    // Asks which recording to open; an empty name opens none. Tests hand in
    // their own instead of the file dialog.
    using RecordingChooser = std::function<QString(QWidget *parent)>;
    void setRecordingChooser(RecordingChooser chooser);

    void loggerStarted() override;
    void loggerDataReceived(unsigned int seqNo, unsigned int timestamp, std::vector<int> &&values) override;
    void loggerStopped() override;

    void pidTunerStartResp(int pidCount) override;
    void pidTunerSetPidResp(unsigned int pidId) override;
    void pidTunerGetPidResp(unsigned int pidId, int p, int i, int d, int lowLimit, int highLimit) override;
    void pidTunerResetResp(unsigned int pidId) override;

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

    void writeConfiguration(unsigned int result, unsigned int segment) override;
    void readConfiguration(unsigned int result, unsigned int segment, const std::string &data) override;
    void eraseConfiguration(unsigned int result, unsigned int segment) override;
    void writeCalibration(unsigned int result, unsigned int bytesWritten) override;

    void adaptationStart() override;
    void adaptationStatus(AdaptationStatus status) override;

    void candumpStart() override;
    void candumpStop() override;
    void candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override;

    void faultGetFaultCountResp(int activeCount, int inactiveCount) override;
    void faultGetFaultsResp(std::vector<FaultItemData> &&faults) override;
    void faultCleanFaultsResp() override;

    void damagedAnswer(Kind kind, unsigned int key) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void addLog(QString text);
    void promptReceived();
    void pongReceived(uint seqNo);
    void writePort(std::string data);
    void openPort(SerialPortEntry *port);

private slots:
    void on_mapTuner_clicked();
    void on_pidTuner_stateChanged(int state);
    void on_virtualInputsShow_stateChanged(int state);
    void on_dataSelectorShow_stateChanged(int state);
    void seriesVisible_stateChanged(int);
    void refreshPorts();
    void on_pushButton_2_clicked();
    void readPort(std::string data);
    void on_promptReceived();
    void on_pongReceived(uint seqNo);
    void on_startLogging_clicked();
    void on_stopLogging_clicked();
    void on_candump_clicked();
    void on_calibrationStart_clicked();
    void on_pidReadButton_clicked();
    void on_pidSetButton_clicked();
    void on_resetPidButton_clicked();
    void on_faultStatus_clicked();
    void on_actionOpen_with_Timestamp_triggered(bool);
    void on_addCanTrace_clicked();
    void on_canTraceFrames_itemChanged(QTableWidgetItem *item);

private:
    // A timer handler; kept out of the slot list because its name looks
    // like a by-name slot of a form object that does not exist.
    void on_faultTimer_tieout();

    bool settingIsTrue(const QString &key, bool absent) const;
    void buildPlot();
    void buildChannel(int channel);
    void buildLogo();
    void buildVirtualInputSliders();
    void restorePanel(const QString &key, QWidget *panel, QCheckBox *toggle);
    void togglePanel(int state, const QString &key, QWidget *panel);
    bool connectedToUnit() const;
    void disconnectFromUnit();
    void stopPolling();
    QTimer *startRepeatingTimer(int intervalMs, void (RivaZiraroApp::*slot)());
    void schedulePlotRefresh();
    void refreshPlot();
    void showPlotState();
    void scheduleCounters();
    void showCounters();
    void openLogFile();
    void writeLogLine(const QString &line);
    void showConnectedUnit();
    void addTag(const QString &text);
    void drawTag(const QString &text, double seconds);
    void setVirtualInput(int id, int value);
    void writeConfigBackup(const std::string &data);
    void answerLost();
    void checkOverdueAnswers();
    void askAgain(const std::vector<unsigned int> &segments, const std::vector<unsigned int> &pidIds);
    void showReadProblems();
    template<typename Label>
    Label *addStatusLabel(const QString &objectName);
    void openRecording(const QString &path);
    void importBlackbox(QIODevice &file);
    void importTextLog(QIODevice &file);
    void importTag(qint64 timestamp, const QString &text);
    void applyHeaderLabels(const QVector<QString> &labels);
    void addChannelPoints(ChannelPoints &points);
    void showImportResult(const QString &text, bool problem);
    void redrawSignal(int row);

    Ui_RivaZiraroApp *ui;
    QTimer *portRefreshTimer = nullptr;
    PortCatalog &portCatalog;
    QList<SerialPortEntry> ports;
    ComPort comPort;
    CommandsSender commandsSender;
    CommandsResponseReceiver responseReceiver;
    QTimer *faultTimer = nullptr;
    QElapsedTimer *elapsedTimer = nullptr;
    // A window of its own, shown by the fault button.
    FaultsDisplay faultsDisplay;
    QCustomPlot *plot = nullptr;
    // Samples may come every millisecond while a replot of 128 curves takes
    // several: while samples come in, the plot is redrawn at a bounded rate.
    QTimer *plotRefreshTimer = nullptr;
    // Points, the counters and replots follow the screen, not the samples.
    std::unique_ptr<PlotFeed> plotFeed;
    bool tagsAdded = false;
    // The newest sample's timestamp and CAN frame's identifier, shown by
    // their counters a few times a second, not per sample.
    QTimer *counterTimer = nullptr;
    std::optional<unsigned int> unshownSampleTimestamp;
    std::optional<std::pair<quint32, bool>> unshownCanFrame;
    QLabel *loggerDataCounter = nullptr;
    QLabel *canFrameCounter = nullptr;
    // Stays until the next session when the window could not keep up.
    ElidedLabel *fellBehindLabel = nullptr;
    ElidedLabel *plotThinnedLabel = nullptr;
    qint64 plotBudgetMb = 0;
    std::array<QCheckBox *, LoggerChannels::Count> channelCheckBoxes{};
    QVector<QString> headerLabels;
    std::array<QSlider *, 12> virtualInputSliders{};
    QFile logFile;
    FileWriteHealth logHealth{QStringLiteral("Log file")};
    FileHealthLabel *logHealthLabel = nullptr;
    QFile candumpFile;
    FileWriteHealth candumpHealth{QStringLiteral("CAN dump file")};
    FileHealthLabel *candumpHealthLabel = nullptr;
    // Stays in the status bar until the next backup is written.
    ElidedLabel *backupProblem = nullptr;
    // The reads waited for; a damaged, lost or overdue answer has them
    // asked for again. What was given up stays in view until a whole
    // answer, the next connect, or (a PID) the next read of it.
    AnswerWaits configWaits;
    AnswerWaits pidWaits;
    QElapsedTimer waitClock;
    QTimer *overdueTimer = nullptr;
    ElidedLabel *configProblem = nullptr;
    ElidedLabel *pidProblem = nullptr;
    ElidedLabel *mapProblem = nullptr;
    // Unset until the first sample; the unit's clock is unsigned 32-bit.
    std::optional<quint32> firstTimestamp;
    std::optional<quint32> lastTimestamp;
    RecordingChooser recordingChooser;
    // Problems of the last import stay in view until the next import.
    ElidedLabel *importProblem = nullptr;
    QVector<CanFrames> canFrames;
    QVector<QCPGraph *> traceGraphs;
    QVector<CanSignalData> canSignals;
    QSettings settings;
    // Without a parent: a window of its own, shown when the unit announces its maps.
    MapTuningContainer mapTuningContainer;
    MapTuningWalk mapTuningWalk;
};
