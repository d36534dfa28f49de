// The secondary window against the simulated unit over a pseudo-terminal:
// its menus, connecting, the viewers fed by the distributor's polling, and
// closing viewers and the window while samples flow.

#include "chartview.h"
#include "damagedframes.h"
#include "loggerchannels.h"
#include "mainwindow.h"
#include "maptuning.h"
#include "plotviewer.h"
#include "simframecodec.h"
#include "simulatedunit.h"
#include "valueviewer.h"
#include "windowtestmain.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(SerialPortEntry)

namespace {

// A port only the catalog knows of, at a location where nothing exists.
SerialPortEntry listedPort(const QString &serialNumber, std::optional<quint16> vendor, std::optional<quint16> product)
{
    SerialPortEntry entry;
    entry.portName = QStringLiteral("port-") + serialNumber;
    entry.systemLocation = QDir::home().filePath(entry.portName);
    entry.serialNumber = serialNumber;
    entry.vendorIdentifier = vendor;
    entry.productIdentifier = product;
    return entry;
}

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->text());
    return texts;
}

int requestCount(const SimulatedUnit &unit, Command::ReqCase kind)
{
    int count = 0;
    for (const Command &command : unit.receivedCommands())
        count += command.req_case() == kind;
    return count;
}

// The sequence number that a value viewer shows; -1 before the first sample.
qint64 shownSeqNo(const ValueViewer *viewer)
{
    const QString text = viewer->findChild<QLabel *>(QStringLiteral("seqNo"))->text();
    bool ok = false;
    const qint64 seqNo = text.mid(QStringLiteral("SeqNo: ").size()).toLongLong(&ok);
    return ok ? seqNo : -1;
}

QtCharts::QLineSeries *plottedSeries(const PlotViewer *viewer, const QString &name)
{
    for (QtCharts::QAbstractSeries *series : viewer->findChild<ChartView *>()->chart()->series()) {
        if (series->name() == name)
            return static_cast<QtCharts::QLineSeries *>(series);
    }
    return nullptr;
}

// A window with the simulated unit plugged into its catalog; the window goes first.
struct Rig {
    PortCatalog catalog{PortCatalog::WithoutSystemPorts};
    SimulatedUnit unit;
    std::unique_ptr<MainWindow> window;

    Rig()
    {
        unit.plugInto(catalog);
        window = std::make_unique<MainWindow>(nullptr, catalog);
    }

    explicit Rig(const QList<SerialPortEntry> &ports)
    {
        for (const SerialPortEntry &port : ports)
            catalog.addPort(port);
        window = std::make_unique<MainWindow>(nullptr, catalog);
    }

    QMenu *menu(const char *name) const { return window->findChild<QMenu *>(QLatin1String(name)); }
    QMdiArea *area() const { return window->findChild<QMdiArea *>(QStringLiteral("formContainer")); }
    QString status() const { return window->statusBar()->currentMessage(); }

    // The entries of the menu "Connection" as it opens.
    QStringList connectionEntries() const
    {
        QMetaObject::invokeMethod(menu("menuConnection"), "aboutToShow");
        return actionTexts(menu("menuConnection"));
    }

    void choose(const QString &entry) const
    {
        const QStringList entries = connectionEntries();
        menu("menuConnection")->actions().value(entries.indexOf(entry))->trigger();
    }

    // The entries of the menu "Map Tuning" as it opens.
    QStringList mapEntries() const
    {
        QMetaObject::invokeMethod(menu("menuMap_Tuning"), "aboutToShow");
        return actionTexts(menu("menuMap_Tuning"));
    }

    MapTuning *openMap(int entry) const
    {
        mapEntries();
        menu("menuMap_Tuning")->actions().value(entry)->trigger();
        return qobject_cast<MapTuning *>(area()->subWindowList().constLast()->widget());
    }

    template<typename Viewer>
    Viewer *openViewer() const
    {
        const char *action = std::is_same<Viewer, ValueViewer>::value ? "actionValue_Viewer" : "actionPlot_Viewer";
        window->findChild<QAction *>(QLatin1String(action))->trigger();
        return qobject_cast<Viewer *>(area()->subWindowList().constLast()->widget());
    }
};

} // namespace

class TestSecondaryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void form();
    void unitsListed_data();
    void unitsListed();
    void connectStartsLoggingAndMapTuning();
    void unopenablePort();
    void viewersShowSamples();
    void closingViewersWhileSamplesFlow();
    void destroyedWhileSamplesFlow();
    void destroyedRightAfterClosing_data();
    void destroyedRightAfterClosing();
    void mapMenuOpensEditors();
    void closingEditorsWhileAnswersFlow();
    void damagedAnswerSaid_data();
    void damagedAnswerSaid();
    void damagedSampleNotPlotted();
};

void TestSecondaryWindow::init()
{
    forgetWorkbenchState();
}

void TestSecondaryWindow::form()
{
    Rig rig;
    MainWindow &window = *rig.window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(800, 600));
    QVERIFY(window.findChildren<QToolBar *>().isEmpty());
    QCOMPARE(window.centralWidget()->findChild<QMdiArea *>(), rig.area());
    QStringList menus;
    for (const QAction *action : window.menuBar()->actions())
        menus.append(action->menu()->objectName() + QLatin1Char('=') + action->text());
    QCOMPARE(menus, QStringList({"menuConnection=Connection", "menuDataViewer=DataViewer",
                                 "menuMap_Tuning=Map Tuning", "menuPid_Tuning=Pid Tuning"}));
    QCOMPARE(actionTexts(rig.menu("menuDataViewer")), QStringList({"Value Viewer", "Plot Viewer"}));
    QMetaObject::invokeMethod(rig.menu("menuPid_Tuning"), "aboutToShow");
    QVERIFY(rig.menu("menuPid_Tuning")->actions().isEmpty());
    QVERIFY(rig.area()->subWindowList().isEmpty());
    QVERIFY(rig.status().isEmpty());
    // Building the window sends nothing and opens no port.
    QTest::qWait(50);
    QVERIFY(!rig.unit.hostAttached());
}

void TestSecondaryWindow::unitsListed_data()
{
    const SerialPortEntry a = listedPort(QStringLiteral("A"), 0x04D8, 0xEEEF);
    const SerialPortEntry b = listedPort(QStringLiteral("B"), 0x04D8, 0xEEF0);
    QTest::addColumn<QList<SerialPortEntry>>("catalogPorts");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("both products, in catalog order")
        << QList<SerialPortEntry>{b, a} << QStringList{"B GCU", "A"};
    QTest::newRow("other vendor, other product, identifiers missing")
        << QList<SerialPortEntry>{listedPort(QStringLiteral("C"), 0x04D9, 0xEEEF), a,
                                  listedPort(QStringLiteral("D"), 0x04D8, 0xEEEE),
                                  listedPort(QStringLiteral("E"), std::nullopt, 0xEEEF),
                                  listedPort(QStringLiteral("F"), 0x04D8, std::nullopt)}
        << QStringList{"A"};
    QTest::newRow("no units") << QList<SerialPortEntry>{} << QStringList{};
}

// The menu lists the units that the catalog holds when it opens.
void TestSecondaryWindow::unitsListed()
{
    QFETCH(QList<SerialPortEntry>, catalogPorts);
    QFETCH(QStringList, entries);
    Rig rig(catalogPorts);
    QCOMPARE(rig.connectionEntries(), entries);
    QCOMPARE(rig.connectionEntries(), entries);
    rig.catalog.addPort(listedPort(QStringLiteral("G"), 0x04D8, 0xEEEF));
    QCOMPARE(rig.connectionEntries(), entries + QStringList{"G"});
}

void TestSecondaryWindow::connectStartsLoggingAndMapTuning()
{
    Rig rig;
    QCOMPARE(rig.connectionEntries(), QStringList({"SIM0001"}));
    rig.choose(QStringLiteral("SIM0001"));
    QCOMPARE(rig.status(), QStringLiteral("Connected"));
    // The unit's answer to the start sets the distributor polling.
    QTRY_VERIFY(requestCount(rig.unit, Command::kLoggerGetData) >= 2);
    const QList<Command> received = rig.unit.receivedCommands();
    QCOMPARE(received[0].req_case(), Command::kLoggerStart);
    const std::vector<unsigned int> channels(received[0].loggerstart().inputs().begin(),
                                             received[0].loggerstart().inputs().end());
    QCOMPARE(channels, LoggerChannels::numbers(32));
    QCOMPARE(received[0].loggerstart().mode(), RivaziraroStart::active);
    QCOMPARE(received[1].req_case(), Command::kMapTunerStart);

    // Choosing the unit again sends both starts again.
    rig.unit.clearReceived();
    rig.choose(QStringLiteral("SIM0001"));
    QCOMPARE(rig.status(), QStringLiteral("Connected"));
    QTRY_COMPARE(requestCount(rig.unit, Command::kMapTunerStart), 1);
    QCOMPARE(requestCount(rig.unit, Command::kLoggerStart), 1);
}

// A failed opening sends nothing and leaves no unit connected.
void TestSecondaryWindow::unopenablePort()
{
    Rig rig;
    rig.catalog.addPort(listedPort(QStringLiteral("GONE"), 0x04D8, 0xEEEF));
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(rig.unit.hostAttached());
    rig.unit.setSilent(true);
    rig.choose(QStringLiteral("GONE"));
    QCOMPARE(rig.status(), QStringLiteral("Failed to connect: No such file or directory"));
    QTRY_VERIFY(!rig.unit.hostAttached());
    rig.unit.clearReceived();
    QTest::qWait(3 * LoggerDataDistributor::PollIntervalMs);
    QCOMPARE(rig.unit.receivedCommands().size(), 0);
}

void TestSecondaryWindow::viewersShowSamples()
{
    {
        QSettings settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"));
        settings.setValue(LoggerChannels::labelKey(1), QStringLiteral("Gear"));
    }
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    auto *values = rig.openViewer<ValueViewer>();
    auto *plot = rig.openViewer<PlotViewer>();
    QVERIFY(values && plot);
    QCOMPARE(rig.area()->subWindowList().size(), 2);
    QVERIFY(values->isVisible() && plot->isVisible());
    QTest::mouseClick(plot, Qt::RightButton);
    plot->findChild<QFormLayout *>()->itemAt(1, QFormLayout::FieldRole)->widget()->setProperty("checked", true);
    QTest::mouseClick(plot, Qt::RightButton);

    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(shownSeqNo(values) >= 3);
    const auto rows = values->findChildren<QCheckBox *>();
    QCOMPARE(rows.size(), 32);
    QStringList names;
    for (QLabel *label : values->findChildren<QLabel *>())
        names.append(label->text());
    QVERIFY(names.contains(QStringLiteral("Gear")));
    QVERIFY(names.contains(QStringLiteral("data 32")));

    QtCharts::QLineSeries *gear = plottedSeries(plot, QStringLiteral("Gear"));
    QVERIFY(gear);
    QTRY_VERIFY(gear->count() >= 3);
    QCOMPARE(plot->findChild<QFormLayout *>()->rowCount(), 32);
    // Points follow the unit's clock.
    QVERIFY(gear->at(1).x() > gear->at(0).x());
}

void TestSecondaryWindow::closingViewersWhileSamplesFlow()
{
    Rig rig;
    QList<QPointer<QWidget>> viewers{rig.openViewer<ValueViewer>(), rig.openViewer<PlotViewer>(),
                                     rig.openViewer<ValueViewer>(), rig.openViewer<PlotViewer>()};
    auto *kept = static_cast<ValueViewer *>(viewers[2].data());
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(shownSeqNo(kept) >= 2);

    const QList<QMdiSubWindow *> windows = rig.area()->subWindowList();
    windows[0]->close();
    windows[1]->close();
    QTRY_VERIFY(!viewers[0] && !viewers[1]);
    const qint64 seen = shownSeqNo(kept);
    QTRY_VERIFY(shownSeqNo(kept) >= seen + 3);
    QCOMPARE(rig.area()->subWindowList().size(), 2);

    // A viewer opened later takes the samples from then on.
    auto *later = rig.openViewer<ValueViewer>();
    QTRY_VERIFY(shownSeqNo(later) > shownSeqNo(kept) - 2);
    rig.area()->closeAllSubWindows();
    QTRY_VERIFY(rig.area()->subWindowList().isEmpty());
    const int requests = requestCount(rig.unit, Command::kLoggerGetData);
    QTRY_VERIFY(requestCount(rig.unit, Command::kLoggerGetData) > requests + 2);
}

// The window goes with its viewers open and the polling thread sending:
// the viewers leave the distributor, then the thread stops, then the port closes.
void TestSecondaryWindow::destroyedWhileSamplesFlow()
{
    Rig rig;
    QPointer<QWidget> values = rig.openViewer<ValueViewer>();
    QPointer<QWidget> plot = rig.openViewer<PlotViewer>();
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(shownSeqNo(static_cast<ValueViewer *>(values.data())) >= 2);
    rig.window.reset();
    QVERIFY(!values && !plot);
    QTRY_VERIFY(!rig.unit.hostAttached());
    const int requests = rig.unit.receivedCommands().size();
    QTest::qWait(3 * LoggerDataDistributor::PollIntervalMs);
    QCOMPARE(rig.unit.receivedCommands().size(), requests);
}

void TestSecondaryWindow::destroyedRightAfterClosing_data()
{
    // Sub-windows in the order they are opened: value viewer, plot viewer, map editor.
    QTest::addColumn<int>("closedSubWindow");
    QTest::addColumn<bool>("closeAll");
    QTest::newRow("closed value viewer outlives the distributor") << 0 << false;
    QTest::newRow("closed plot viewer outlives the distributor") << 1 << false;
    QTest::newRow("closed map editor outlives the sender") << 2 << false;
    QTest::newRow("all closed at once outlive the distributor") << -1 << true;
    QTest::newRow("open sub-windows outlive the distributor") << -1 << false;
}

// The window goes in the same event-loop turn as a sub-window closes, while
// the polling thread sends: a closed sub-window has left the area's list but
// waits for its deferred delete, and must go before the members it uses.
void TestSecondaryWindow::destroyedRightAfterClosing()
{
    QFETCH(int, closedSubWindow);
    QFETCH(bool, closeAll);
    Rig rig;
    QPointer<QWidget> values = rig.openViewer<ValueViewer>();
    QPointer<QWidget> plot = rig.openViewer<PlotViewer>();
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(shownSeqNo(static_cast<ValueViewer *>(values.data())) >= 2);
    QTRY_COMPARE(rig.mapEntries().size(), int(rig.unit.maps().size()));
    QPointer<QWidget> editor = rig.openMap(1);
    QVERIFY(values && plot && editor);

    const QList<QMdiSubWindow *> windows = rig.area()->subWindowList();
    if (closeAll)
        rig.area()->closeAllSubWindows();
    else if (closedSubWindow >= 0)
        windows[closedSubWindow]->close();
    rig.window.reset();
    QVERIFY(!values && !plot && !editor);
    QTRY_VERIFY(!rig.unit.hostAttached());
}

// The unit's maps are listed once it answered the map-tuning start; each
// entry opens an editor of its map, which the unit's answers fill.
void TestSecondaryWindow::mapMenuOpensEditors()
{
    Rig rig;
    QCOMPARE(rig.mapEntries(), QStringList());
    rig.choose(QStringLiteral("SIM0001"));
    const int mapCount = int(rig.unit.maps().size());
    QVERIFY(mapCount >= 2);
    QStringList expected;
    for (int map = 0; map < mapCount; ++map)
        expected.append(QStringLiteral("Map %1").arg(map));
    QTRY_COMPARE(rig.mapEntries(), expected);
    // Opening the menu again lists each map once.
    QCOMPARE(rig.mapEntries(), expected);

    MapTuning *editor = rig.openMap(1);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Map ID: 1"));
    const SimMap map = rig.unit.maps()[1];
    auto *table = editor->findChild<QTableWidget *>(QStringLiteral("mapValues"));
    QTRY_COMPARE(table->rowCount(), int(map.y.size()) + 1);
    QCOMPARE(table->columnCount(), int(map.x.size()) + 1);
    QTRY_COMPARE(table->item(1, 1) ? table->item(1, 1)->text() : QString(), QString::number(map.values[0]));
}

// Editors closed, or left open when the window goes, while samples and map
// answers keep coming: nothing reaches an editor that is gone.
void TestSecondaryWindow::closingEditorsWhileAnswersFlow()
{
    Rig rig;
    rig.openViewer<ValueViewer>();
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_COMPARE(rig.mapEntries().size(), int(rig.unit.maps().size()));
    QPointer<MapTuning> closed = rig.openMap(0);
    QPointer<MapTuning> open = rig.openMap(0);
    QPointer<MapTuning> other = rig.openMap(2);
    QVERIFY(closed && open && other);
    rig.area()->subWindowList()[1]->close();
    QTRY_VERIFY(!closed);
    // The editors still open have their answers before the port is opened
    // again: what the window has not read by then is gone, as with a real unit.
    auto *table = open->findChild<QTableWidget *>(QStringLiteral("mapValues"));
    QTRY_VERIFY(table->rowCount() > 1);

    // The unit announces its maps again.
    rig.unit.announceMaps();
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(requestCount(rig.unit, Command::kMapTunerStart) >= 2);
    rig.window.reset();
    QVERIFY(!open && !other);
    QTRY_VERIFY(!rig.unit.hostAttached());
}

void TestSecondaryWindow::damagedAnswerSaid_data()
{
    QTest::addColumn<bool>("keepsAnswering");
    QTest::newRow("frame cut short, then silence") << false;
    QTest::newRow("data answer with its first byte lost, the unit answering on") << true;
}

// The status bar says a damaged answer; the samples flow on.
void TestSecondaryWindow::damagedAnswerSaid()
{
    QFETCH(bool, keepsAnswering);
    Rig rig;
    auto *viewer = rig.openViewer<ValueViewer>();
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_VERIFY(shownSeqNo(viewer) >= 0);
    if (keepsAnswering) {
        rig.unit.damageAnswer(Response::kLoggerData, 5, [](const QByteArray &frame) { return frame.mid(1); });
    } else {
        rig.unit.setSilent(true);
        rig.unit.writeRaw(QByteArray::fromHex("C8000000") + "0123456789");
    }
    QTRY_COMPARE(rig.status(), QStringLiteral("Dropped a damaged answer from the unit"));

    const qint64 seqNo = shownSeqNo(viewer);
    rig.unit.setSilent(false);
    QTRY_VERIFY(shownSeqNo(viewer) > seqNo + 5);
}

namespace {
QByteArray sampleFrame(quint32 seqNo, quint32 timestamp)
{
    Response response;
    response.set_version(1);
    response.mutable_loggerdata()->set_seqno(seqNo);
    response.mutable_loggerdata()->set_timestamp(timestamp);
    response.mutable_loggerdata()->add_data(7);
    response.mutable_loggerdata()->add_data(8);
    return SimFrameCodec::encode(QByteArray::fromStdString(response.SerializeAsString()));
}
} // namespace

// A sample that loses a byte takes the next frame's first byte and still
// reads, without its timestamp, which a viewer would place at its sequence
// number: the link marks it, and it reaches no viewer.
void TestSecondaryWindow::damagedSampleNotPlotted()
{
    Rig rig;
    auto *plot = rig.openViewer<PlotViewer>();
    QTest::mouseClick(plot, Qt::RightButton);
    plot->findChild<QFormLayout *>()->itemAt(1, QFormLayout::FieldRole)->widget()->setProperty("checked", true);
    QTest::mouseClick(plot, Qt::RightButton);
    rig.choose(QStringLiteral("SIM0001"));
    QTRY_COMPARE(plot->findChild<ChartView *>()->chart()->series().size(), 1);
    auto *series = static_cast<QtCharts::QLineSeries *>(plot->findChild<ChartView *>()->chart()->series().first());
    QTRY_VERIFY(series->count() >= 3);
    rig.unit.setSilent(true);
    QTest::qWait(200);

    const QByteArray next = sampleFrame(100001, 9001000);
    const QByteArray damaged = lostByteStillReads(sampleFrame(100000, 9000000), next[0], [](const Response &read) {
        return read.loggerdata().seqno() == 100000 && read.loggerdata().timestamp() == 0;
    });
    QVERIFY(!damaged.isEmpty());
    rig.unit.writeRaw(damaged + next + sampleFrame(100002, 9002000));
    QTRY_COMPARE(series->at(series->count() - 1).x(), 9002.0);
    for (const QPointF &point : series->points())
        QVERIFY2(point.x() < 9000 || point.x() == 9001 || point.x() == 9002, qPrintable(QString::number(point.x())));
    QCOMPARE(rig.status(), QStringLiteral("Dropped a damaged answer from the unit"));
}

WINDOW_TEST_MAIN(TestSecondaryWindow)
#include "tst_secondarywindow.moc"
