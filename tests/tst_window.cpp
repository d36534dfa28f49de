// The workbench window without a unit: start-up from the settings, the
// settings it leaves behind, its form, the channel panel and plot, and long
// notices in the status bar.

#include "dataloggerapp.h"
#include "elidedlabel.h"
#include "ui_dataloggerapp.h"
#include "windowtestmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <qcustomplot.h>

#include <memory>

namespace {

// Opens the settings scope the window reads and writes, so a test can seed values before a window
// exists and read back what it left. Each call gives a new handle; seeding is done in an inner
// scope so that handle is destroyed, and its writes synced, before a window is built.
QSettings workbenchSettings()
{
    return QSettings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"));
}

// The text a form object shows as its own: a button's, label's or action's
// text, a menu's title.
QString textOf(const QObject *object)
{
    // A menu is tested first because it shows a title rather than a text property. The other three
    // classes share one branch through the generic text property. Any other class gives an empty
    // string, which is what the form table expects for layouts, containers, spin boxes and combo
    // boxes.
    if (const auto *menu = qobject_cast<const QMenu *>(object))
        return menu->title();
    if (qobject_cast<const QAbstractButton *>(object) || qobject_cast<const QLabel *>(object)
        || qobject_cast<const QAction *>(object))
        return object->property("text").toString();
    return QString();
}

} // namespace

// A Qt Test case: each private slot is a test function, init() runs before every one, and each
// _data slot supplies rows to the function of the same name.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstStart();
    void settingsAtClose();
    void maximizedAtNextStart();
    void refreshRateFromSettings_data();
    void refreshRateFromSettings();
    void storedChannelSettings();
    void panelsHiddenAtStart();
    void panelToggles();

    void formObjects_data();
    void formObjects();
    void formProperties();
    void presetObjectNameKept();

    void channelColoursAndPlaces_data();
    void channelColoursAndPlaces();
    void uncheckingOneChannel();
    void deselectAll();
    void channelChoiceDrawsOnce_data();
    void channelChoiceDrawsOnce();
    void logoInTheMiddle();

    void longNotices_data();
    void longNotices();

private:
    std::unique_ptr<RivaZiraroApp> newWindow();
    QCheckBox *channelBox(RivaZiraroApp &window, int channel);
    QCustomPlot *plotOf(RivaZiraroApp &window);

    // Catalog built without system ports and handed to every window made here; with it the
    // serial-number box starts empty, as firstStart checks.
    PortCatalog noPorts{PortCatalog::WithoutSystemPorts};
};

// Runs before every test function. firstStart expects exactly three keys after start-up and
// storedChannelSettings expects only its own channel keys, so these tests depend on earlier tests'
// keys being gone when forgetWorkbenchState returns.
void TestWindow::init()
{
    forgetWorkbenchState();
}

// Windows have no parent and belong to the returned pointer. Destroying that pointer is when the
// window writes its closing settings, and several tests force this by letting the pointer leave a
// scope or by resetting it.
std::unique_ptr<RivaZiraroApp> TestWindow::newWindow()
{
    return std::make_unique<RivaZiraroApp>(nullptr, noPorts);
}

// Finds a channel's box by the panel cell LoggerChannels gives, not by its order in the layout.
// For example, channel 40 sits at row 8, column 1. Returns null when the cell is empty or holds
// something other than a check box.
QCheckBox *TestWindow::channelBox(RivaZiraroApp &window, int channel)
{
    auto *grid = window.findChild<QGridLayout *>(QStringLiteral("dataSeriesLayout"));
    QLayoutItem *item = grid->itemAtPosition(LoggerChannels::panelRow(channel), LoggerChannels::panelColumn(channel));
    return item ? qobject_cast<QCheckBox *>(item->widget()) : nullptr;
}

QCustomPlot *TestWindow::plotOf(RivaZiraroApp &window)
{
    // Takes the first plot found among the window's children; formProperties checks that the chart
    // layout holds a single item.
    return window.findChild<QCustomPlot *>();
}

void TestWindow::firstStart()
{
    auto window = newWindow();
    // With no stored size or position the window starts at 400 by 400 at (200, 200), and it stays
    // hidden until something shows it.
    QCOMPARE(window->size(), QSize(400, 400));
    QCOMPARE(window->pos(), QPoint(200, 200));
    QVERIFY(!window->isMaximized());
    QVERIFY(!window->isVisible());
    // No stored rate reads as 0, which the spin box raises to its fastest.
    QCOMPARE(window->findChild<QSpinBox *>(QStringLiteral("refreshRate"))->value(), 1);
    // The channel count defaults to the second of the four entries.
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("channelCount"))->currentText(), QStringLiteral("64 channels"));
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("gcuSerialNumber"))->count(), 0);
    QCOMPARE(window->statusBar()->currentMessage(), QString());

    QCustomPlot *plot = plotOf(*window);
    QVERIFY(plot);
    // One graph per channel. Each graph is named like its box, numbered from 1 ("data 1" for
    // channel 0), starts visible and holds no points.
    QCOMPARE(plot->graphCount(), LoggerChannels::Count);
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 60));
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 1024));
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const QString label = QStringLiteral("data %1").arg(channel + 1);
        QCheckBox *box = channelBox(*window, channel);
        QVERIFY(box);
        QCOMPARE(box->text(), label);
        QVERIFY(box->isChecked());
        QCOMPARE(plot->graph(channel)->name(), label);
        QVERIFY(plot->graph(channel)->visible());
        QCOMPARE(plot->graph(channel)->dataCount(), 0);
    }

    for (const char *toggle : {"dataSelectorShow", "virtualInputsShow", "pidTuner"})
        QVERIFY2(window->findChild<QCheckBox *>(QLatin1String(toggle))->isChecked(), toggle);
    for (const char *panel : {"dataSeriesWidget", "virtualInputsWidget", "PidTunerWidget", "addonsContainer"})
        QVERIFY2(!window->findChild<QWidget *>(QLatin1String(panel))->isHidden(), panel);

    // Each of the 12 entries is a sub-layout with the slider at index 0 and its number label at
    // index 1.
    auto *sliders = window->findChild<QHBoxLayout *>(QStringLiteral("virtualInputLayout"));
    QCOMPARE(sliders->count(), 12);
    for (int k = 0; k < 12; ++k) {
        QLayout *column = sliders->itemAt(k)->layout();
        auto *slider = qobject_cast<QSlider *>(column->itemAt(0)->widget());
        auto *label = qobject_cast<QLabel *>(column->itemAt(1)->widget());
        QVERIFY(slider && label);
        QCOMPARE(slider->orientation(), Qt::Vertical);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 1024);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(label->text(), QString::number(k + 1));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }

    // Only the panel toggles write during start-up.
    QSettings settings = workbenchSettings();
    QCOMPARE(settings.allKeys(), QStringList({QStringLiteral("ui/pidTunerShow"), QStringLiteral("ui/showChannelSelector"),
                                              QStringLiteral("ui/virtualInputShow")}));
    // Each stored flag is the opposite of its check box, so false here means shown.
    // panelsHiddenAtStart and panelToggles check the other direction.
    for (const QString &key : settings.allKeys())
        QCOMPARE(settings.value(key).toBool(), false);

    // Start-up also makes these folders under the home directory if they are not already there.
    for (const char *folder : {"VEK", "VEK/backup", "VEK/logs"})
        QVERIFY2(QFileInfo(QDir::home().filePath(QLatin1String(folder))).isDir(), folder);
}

void TestWindow::settingsAtClose()
{
    {
        // The inner scope destroys the window, and that close is what writes size, position, the
        // maximized flag and the refresh rate.
        auto window = newWindow();
        window->resize(700, 500);
        window->move(50, 60);
        window->findChild<QSpinBox *>(QStringLiteral("refreshRate"))->setValue(350);
    }
    QSettings settings = workbenchSettings();
    QStringList keys = settings.allKeys();
    // Sorted because the list comparison depends on order.
    keys.sort();
    QCOMPARE(keys, QStringList({QStringLiteral("ui/isMaximized"), QStringLiteral("ui/pidTunerShow"),
                                QStringLiteral("ui/pos"), QStringLiteral("ui/refreshRate"),
                                QStringLiteral("ui/showChannelSelector"), QStringLiteral("ui/size"),
                                QStringLiteral("ui/virtualInputShow")}));
    QCOMPARE(settings.value(QStringLiteral("ui/size")).toSize(), QSize(700, 500));
    QCOMPARE(settings.value(QStringLiteral("ui/pos")).toPoint(), QPoint(50, 60));
    QCOMPARE(settings.value(QStringLiteral("ui/isMaximized")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("ui/refreshRate")).toInt(), 350);

    // A second window built afterwards must take all three values back from the store.
    auto again = newWindow();
    QCOMPARE(again->size(), QSize(700, 500));
    QCOMPARE(again->pos(), QPoint(50, 60));
    QCOMPARE(again->findChild<QSpinBox *>(QStringLiteral("refreshRate"))->value(), 350);
}

void TestWindow::maximizedAtNextStart()
{
    {
        auto window = newWindow();
        // The window is shown and the test waits for exposure so that the maximized state is in
        // effect before the window is destroyed and writes its flag.
        window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->isMaximized());
    }
    QCOMPARE(workbenchSettings().value(QStringLiteral("ui/isMaximized")).toBool(), true);
    auto again = newWindow();
    // A stored maximized flag makes the next window show itself maximized while it is being built,
    // unlike the default start, which leaves it hidden.
    QVERIFY(again->isMaximized());
    QVERIFY(again->isVisible());
}

void TestWindow::refreshRateFromSettings_data()
{
    // Pairs a stored refresh rate with what the spin box shows. Out-of-range values are clamped to
    // the spin box's 1 to 2000: 5000 becomes 2000, while 0 and -7 become 1. The string "fast"
    // converts to 0 and so also shows as 1.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("absent") << QVariant() << 1;
    QTest::newRow("in range") << QVariant(350) << 350;
    QTest::newRow("fastest") << QVariant(1) << 1;
    QTest::newRow("above range") << QVariant(5000) << 2000;
    QTest::newRow("zero") << QVariant(0) << 1;
    QTest::newRow("negative") << QVariant(-7) << 1;
    QTest::newRow("not a number") << QVariant(QStringLiteral("fast")) << 1;
}

void TestWindow::refreshRateFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    // The "absent" row writes nothing, so it tests the missing-key path.
    if (stored.isValid())
        workbenchSettings().setValue(QStringLiteral("ui/refreshRate"), stored);
    // Builds a window and destroys it at once, so its close writes back the clamped value. A
    // stored 5000 is therefore found as 2000 in the store before a fresh window is checked.
    newWindow().reset();
    QCOMPARE(workbenchSettings().value(QStringLiteral("ui/refreshRate")).toInt(), shown);
    auto window = newWindow();
    QCOMPARE(window->findChild<QSpinBox *>(QStringLiteral("refreshRate"))->value(), shown);
}

void TestWindow::storedChannelSettings()
{
    {
        QSettings settings = workbenchSettings();
        // Written inside a scope so the handle is synced and gone before the window reads these
        // keys.
        settings.setValue(LoggerChannels::labelKey(3), QStringLiteral("Oil temp"));
        settings.setValue(LoggerChannels::selectedKey(5), false);
        settings.setValue(LoggerChannels::selectedKey(6), QStringLiteral("yes"));
    }
    auto window = newWindow();
    QCustomPlot *plot = plotOf(*window);
    QCOMPARE(channelBox(*window, 3)->text(), QStringLiteral("Oil temp"));
    QCOMPARE(plot->graph(3)->name(), QStringLiteral("Oil temp"));
    QVERIFY(!channelBox(*window, 5)->isChecked());
    QVERIFY(!plot->graph(5)->visible());
    // Only a value equal to true selects.
    QVERIFY(!channelBox(*window, 6)->isChecked());
    // Channel 4 has no stored key and keeps the default of checked.
    QVERIFY(channelBox(*window, 4)->isChecked());
    QVERIFY(plot->graph(4)->visible());

    // The filter matches the substring "ui/channels/". Only the three seeded keys are found, so
    // building a window does not write keys for channels nobody changed.
    QStringList channelKeys = workbenchSettings().allKeys().filter(QStringLiteral("ui/channels/"));
    channelKeys.sort();
    QCOMPARE(channelKeys, QStringList({LoggerChannels::labelKey(3), LoggerChannels::selectedKey(5),
                                       LoggerChannels::selectedKey(6)}));
}

void TestWindow::panelsHiddenAtStart()
{
    {
        QSettings settings = workbenchSettings();
        // True in each panel key means hidden, so all three panels should start hidden.
        for (const char *key : {"ui/showChannelSelector", "ui/virtualInputShow", "ui/pidTunerShow"})
            settings.setValue(QLatin1String(key), true);
    }
    auto window = newWindow();
    for (const char *toggle : {"dataSelectorShow", "virtualInputsShow", "pidTuner"})
        QVERIFY2(!window->findChild<QCheckBox *>(QLatin1String(toggle))->isChecked(), toggle);
    for (const char *panel : {"dataSeriesWidget", "virtualInputsWidget", "PidTunerWidget"})
        QVERIFY2(window->findChild<QWidget *>(QLatin1String(panel))->isHidden(), panel);
    // No toggle ran, so the container keeps the form's visibility.
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("addonsContainer"))->isHidden());
}

void TestWindow::panelToggles()
{
    auto window = newWindow();
    auto *container = window->findChild<QWidget *>(QStringLiteral("addonsContainer"));
    // Lists each toggle with the panel it shows and the key it stores.
    const struct {
        const char *toggle;
        const char *panel;
        const char *key;
    } panels[] = {{"dataSelectorShow", "dataSeriesWidget", "ui/showChannelSelector"},
                  {"virtualInputsShow", "virtualInputsWidget", "ui/virtualInputShow"},
                  {"pidTuner", "PidTunerWidget", "ui/pidTunerShow"}};
    for (const auto &p : panels) {
        window->findChild<QCheckBox *>(QLatin1String(p.toggle))->setChecked(false);
        QVERIFY2(window->findChild<QWidget *>(QLatin1String(p.panel))->isHidden(), p.panel);
        // Unchecking a toggle hides its panel and stores true at once, without waiting for the
        // window to close.
        QCOMPARE(workbenchSettings().value(QLatin1String(p.key)).toBool(), true);
    }
    // Once all three panels are hidden, the container holding them is hidden as well.
    QVERIFY(container->isHidden());

    // Checking any one toggle again shows the container again, along with that panel only.
    window->findChild<QCheckBox *>(QStringLiteral("virtualInputsShow"))->setChecked(true);
    QVERIFY(!container->isHidden());
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("virtualInputsWidget"))->isHidden());
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("PidTunerWidget"))->isHidden());
    QCOMPARE(workbenchSettings().value(QStringLiteral("ui/virtualInputShow")).toBool(), false);
}

void TestWindow::formObjects_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    // Each row holds the object name, the exact class name and the text or title shown. An empty
    // text stands for classes that textOf does not read.
    const char *const rows[][3] = {
        {"actionOpen", "QAction", "Open"},
        {"actionOpen_with_Timestamp", "QAction", "Open with Timestamp"},
        {"centralWidget", "QWidget", ""},
        {"verticalLayout", "QVBoxLayout", ""},
        {"horizontalLayout", "QHBoxLayout", ""},
        {"gcuSerialNumber", "QComboBox", ""},
        {"pushButton_2", "QPushButton", "Connect"},
        {"horizontalLayout_2", "QHBoxLayout", ""},
        {"selectChannels", "QPushButton", "SelectChannels"},
        {"startLogging", "QPushButton", "Start"},
        {"stopLogging", "QPushButton", "Stop"},
        {"channelCount", "QComboBox", ""},
        {"passiveRivaziraro", "QCheckBox", "passive"},
        {"dataSelectorShow", "QCheckBox", "data selector"},
        {"virtualInputsShow", "QCheckBox", "virtual inputs"},
        {"pidTuner", "QCheckBox", "pid tuner"},
        {"refreshRate", "QSpinBox", ""},
        {"calibrationStart", "QPushButton", "Start calibration"},
        {"mapTuner", "QPushButton", "Deselect All"},
        {"candump", "QPushButton", "Candump"},
        {"faultStatus", "QPushButton", "Faults: 0/0"},
        {"splitter", "QSplitter", ""},
        {"splitter1", "QSplitter", ""},
        {"widget", "QWidget", ""},
        {"verticalLayout_3", "QVBoxLayout", ""},
        {"chartLayout", "QGridLayout", ""},
        {"addonsContainer", "QWidget", ""},
        {"verticalLayout_6", "QVBoxLayout", ""},
        {"PidTunerWidget", "QWidget", ""},
        {"formLayout", "QFormLayout", ""},
        {"IdLabel", "QLabel", "PidId"},
        {"PidIdValue", "QSpinBox", ""},
        {"PLabel", "QLabel", "P"},
        {"PValue", "QDoubleSpinBox", ""},
        {"ILanel", "QLabel", "I"},
        {"IValue", "QDoubleSpinBox", ""},
        {"DLabel", "QLabel", "D"},
        {"DValue", "QDoubleSpinBox", ""},
        {"minLabel", "QLabel", "Min Value"},
        {"MinValue", "QSpinBox", ""},
        {"maxLabel", "QLabel", "Max Value"},
        {"MaxValue", "QSpinBox", ""},
        {"horizontalLayout_4", "QHBoxLayout", ""},
        {"pidReadButton", "QPushButton", "Get PID"},
        {"pidSetButton", "QPushButton", "Set PID"},
        {"resetPidButton", "QPushButton", "Reset PID"},
        {"dataSeriesWidget", "QScrollArea", ""},
        {"dataSeriesLayout_2", "QWidget", ""},
        {"dataSeriesLayout", "QGridLayout", ""},
        {"virtualInputsWidget", "QWidget", ""},
        {"virtualInputLayout", "QHBoxLayout", ""},
        {"widget_2", "QWidget", ""},
        {"horizontalLayout_5", "QHBoxLayout", ""},
        {"canTraceFrames", "QTableWidget", ""},
        {"verticalLayout_2", "QVBoxLayout", ""},
        {"addCanTrace", "QPushButton", "Add"},
        {"pushButton_4", "QPushButton", "PushButton"},
        {"menuBar", "QMenuBar", ""},
        {"menuFile", "QMenu", "File"},
        {"mainToolBar", "QToolBar", ""},
        {"statusBar", "QStatusBar", ""},
    };
    // Keeps the table tied to the form's object count; a row added or removed without updating
    // this number fails the build.
    static_assert(std::size(rows) == 61, "the form has 61 objects");
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2]);
}

void TestWindow::formObjects()
{
    QFETCH(QString, className);
    QFETCH(QString, text);
    auto window = newWindow();
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Exactly one object must carry the name, so duplicates anywhere under the window fail. The
    // class name comes from the most derived class, so a subclass in place of the listed class
    // would also fail.
    const QList<QObject *> found = window->findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    QCOMPARE(textOf(found.first()), text);
}

void TestWindow::formProperties()
{
    auto window = newWindow();
    QCOMPARE(window->objectName(), QStringLiteral("RivaZiraroApp"));
    QCOMPARE(window->windowTitle(), QStringLiteral("RivaZiraroApp"));

    auto *channelCount = window->findChild<QComboBox *>(QStringLiteral("channelCount"));
    QCOMPARE(channelCount->count(), 4);
    const QStringList items = {QStringLiteral("32 channels"), QStringLiteral("64 channels"),
                               QStringLiteral("96 channels"), QStringLiteral("128 channels")};
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(channelCount->itemText(i), items[i]);
    // Index 1 is "64 channels", the same default firstStart sees.
    QCOMPARE(channelCount->currentIndex(), 1);

    auto *refreshRate = window->findChild<QSpinBox *>(QStringLiteral("refreshRate"));
    QCOMPARE(refreshRate->suffix(), QStringLiteral("ms"));
    QCOMPARE(refreshRate->minimum(), 1);
    QCOMPARE(refreshRate->maximum(), 2000);
    QCOMPARE(refreshRate->singleStep(), 5);
    // The window puts the stored rate in place of the form's 200; none
    // stored reads as 0, shown as the fastest.
    QCOMPARE(refreshRate->value(), 1);
    QCOMPARE(refreshRate->text(), QStringLiteral("1ms"));
    // A bare window set up from the form alone shows the form's 200. This proves that the 1 above
    // comes from the window's own start-up.
    QMainWindow bare;
    Ui_RivaZiraroApp form;
    form.setupUi(&bare);
    QCOMPARE(form.refreshRate->value(), 200);

    auto *candump = window->findChild<QPushButton *>(QStringLiteral("candump"));
    QVERIFY(candump->isCheckable());
    QVERIFY(!candump->isChecked());
    QVERIFY(!window->findChild<QCheckBox *>(QStringLiteral("passiveRivaziraro"))->isChecked());

    auto *table = window->findChild<QTableWidget *>(QStringLiteral("canTraceFrames"));
    QCOMPARE(table->columnCount(), 10);
    QCOMPARE(table->rowCount(), 0);

    auto *pidId = window->findChild<QSpinBox *>(QStringLiteral("PidIdValue"));
    // 150 is beyond the box's maximum and is clamped to 99.
    pidId->setValue(150);
    QCOMPARE(pidId->value(), 99);
    auto *d = window->findChild<QDoubleSpinBox *>(QStringLiteral("DValue"));
    d->setValue(-5);
    // -5 is clamped to a minimum of 0 and shown with two decimals.
    QCOMPARE(d->text(), QStringLiteral("0.00"));
    for (const char *name : {"PValue", "IValue"}) {
        auto *box = window->findChild<QDoubleSpinBox *>(QLatin1String(name));
        QCOMPARE(box->minimum(), -999999999.0);
        QCOMPARE(box->maximum(), 999999999.0);
    }
    for (const char *name : {"MinValue", "MaxValue"}) {
        auto *box = window->findChild<QSpinBox *>(QLatin1String(name));
        QCOMPARE(box->minimum(), -999999999);
        QCOMPARE(box->maximum(), 999999999);
    }

    auto *menu = window->findChild<QMenu *>(QStringLiteral("menuFile"));
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->objectName(), QStringLiteral("actionOpen"));
    QCOMPARE(menu->actions().at(1)->objectName(), QStringLiteral("actionOpen_with_Timestamp"));

    // Filled by the window: the plot, the 128 channel boxes, the 12 sliders.
    QCOMPARE(window->findChild<QGridLayout *>(QStringLiteral("chartLayout"))->count(), 1);
    // One box per channel; with 128 channels this is the 128 from the comment above.
    QCOMPARE(window->findChild<QGridLayout *>(QStringLiteral("dataSeriesLayout"))->count(), LoggerChannels::Count);

    // Buttons without a handler change nothing.
    for (const char *name : {"selectChannels", "pushButton_4"})
        window->findChild<QPushButton *>(QLatin1String(name))->click();
    window->findChild<QAction *>(QStringLiteral("actionOpen"))->trigger();
    // An empty status bar after these clicks means none of them posted a message.
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

void TestWindow::presetObjectNameKept()
{
    // Naming the window first shows that setupUi keeps an existing object name while still setting
    // the title.
    QMainWindow window;
    window.setObjectName(QStringLiteral("workbench"));
    Ui_RivaZiraroApp ui;
    ui.setupUi(&window);
    QCOMPARE(window.objectName(), QStringLiteral("workbench"));
    QCOMPARE(window.windowTitle(), QStringLiteral("RivaZiraroApp"));
    // The form alone leaves these layouts empty; the window fills them itself, as formProperties
    // counts.
    QCOMPARE(ui.chartLayout->count(), 0);
    QCOMPARE(ui.dataSeriesLayout->count(), 0);
    QCOMPARE(ui.virtualInputLayout->count(), 0);
}

void TestWindow::channelColoursAndPlaces_data()
{
    // Channels fill the panel column by column, 32 per column: row is channel % 32 and column is
    // channel / 32. For example, 40 gives row 8, column 1 and 127 gives row 31, column 3.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("0") << 0 << QColor(100, 164, 156) << 0 << 0;
    QTest::newRow("1") << 1 << QColor(129, 196, 184) << 1 << 0;
    QTest::newRow("2") << 2 << QColor(156, 194, 198) << 2 << 0;
    QTest::newRow("31") << 31 << QColor(112, 143, 142) << 31 << 0;
    QTest::newRow("32") << 32 << QColor(82, 186, 174) << 0 << 1;
    QTest::newRow("40") << 40 << QColor(46, 58, 22) << 8 << 1;
    QTest::newRow("127") << 127 << QColor(139, 199, 190) << 31 << 3;
}

void TestWindow::channelColoursAndPlaces()
{
    QFETCH(int, channel);
    QFETCH(QColor, colour);
    QFETCH(int, row);
    QFETCH(int, column);
    auto window = newWindow();
    const QPen pen = plotOf(*window)->graph(channel)->pen();
    QCOMPARE(pen.color(), colour);
    QCOMPARE(pen.style(), Qt::SolidLine);
    QCOMPARE(pen.widthF(), 1.0);

    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("dataSeriesLayout"));
    // Uses the row and column from the table rather than LoggerChannels::panelRow, so the place
    // itself is checked, not only that the two agree.
    auto *box = qobject_cast<QCheckBox *>(grid->itemAtPosition(row, column)->widget());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("data %1").arg(channel + 1));
}

void TestWindow::uncheckingOneChannel()
{
    auto window = newWindow();
    QCustomPlot *plot = plotOf(*window);
    channelBox(*window, 5)->setChecked(false);
    channelBox(*window, 7)->setChecked(false);
    QSettings settings = workbenchSettings();
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const bool selected = channel != 5 && channel != 7;
        QCOMPARE(plot->graph(channel)->visible(), selected);
        // A missing key reads as false, so this passes for the selected channels only if the
        // window also wrote true for each of them.
        QCOMPARE(settings.value(LoggerChannels::selectedKey(channel)).toBool(), selected);
    }

    // The choice is what the next start shows.
    window.reset();
    window = newWindow();
    QVERIFY(!channelBox(*window, 7)->isChecked());
    QVERIFY(channelBox(*window, 8)->isChecked());
}

void TestWindow::deselectAll()
{
    auto window = newWindow();
    QCustomPlot *plot = plotOf(*window);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("mapTuner"));
    // A second click, when nothing is left checked, must still leave every box cleared and every
    // flag stored.
    for (int pass = 0; pass < 2; ++pass) {
        button->click();
        QSettings settings = workbenchSettings();
        for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
            QVERIFY(!channelBox(*window, channel)->isChecked());
            QVERIFY(!plot->graph(channel)->visible());
            // Compared against QVariant(false) rather than through toBool, so a missing key, which
            // gives an invalid QVariant, fails.
            QCOMPARE(settings.value(LoggerChannels::selectedKey(channel)), QVariant(false));
        }
    }
}

// However many boxes a click unchecks, the plot is drawn once for it: a
// replot per box froze the window for seconds with data in the graphs.
void TestWindow::channelChoiceDrawsOnce_data()
{
    // checkedBefore is how many of the first boxes are checked before the click; the rest start
    // unchecked.
    QTest::addColumn<int>("checkedBefore");
    QTest::addColumn<bool>("deselectAll");
    QTest::newRow("deselect all, every box checked") << LoggerChannels::Count << true;
    QTest::newRow("deselect all, three boxes checked") << 3 << true;
    QTest::newRow("deselect all, none checked") << 0 << true;
    QTest::newRow("one box unchecked") << LoggerChannels::Count << false;
}

void TestWindow::channelChoiceDrawsOnce()
{
    QFETCH(int, checkedBefore);
    QFETCH(bool, deselectAll);
    auto window = newWindow();
    QCustomPlot *plot = plotOf(*window);
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        // 100 points per graph make each replot costly enough to matter.
        for (int k = 0; k < 100; ++k)
            plot->graph(channel)->addData(0.01 * k, channel + k);
        channelBox(*window, channel)->setChecked(channel < checkedBefore);
    }
    // Flushes replots queued by the setup so the spy counts only those caused by the click.
    QCoreApplication::processEvents();
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);
    if (deselectAll)
        window->findChild<QPushButton *>(QStringLiteral("mapTuner"))->click();
    else
        channelBox(*window, 0)->setChecked(false);
    QCoreApplication::processEvents();
    // Between one and two replots are allowed. At least one is required even when "none checked"
    // leaves nothing to change.
    QVERIFY2(replots.size() >= 1 && replots.size() <= 2, qPrintable(QString::number(replots.size())));
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        QCOMPARE(plot->graph(channel)->visible(), !deselectAll && channel > 0 && channel < checkedBefore);
}

// The logo sits in the middle of the axis area whatever its shape, not in a corner.
void TestWindow::logoInTheMiddle()
{
    auto window = newWindow();
    QCustomPlot *plot = plotOf(*window);
    // The plot's only item is the logo pixmap, 960 by 871 with an alpha channel.
    QCOMPARE(plot->itemCount(), 1);
    auto *logo = qobject_cast<QCPItemPixmap *>(plot->item(0));
    QVERIFY(logo);
    QCOMPARE(logo->pixmap().size(), QSize(960, 871));
    QVERIFY(logo->pixmap().hasAlphaChannel());

    // One wide and one tall shape, so centring is checked against both aspect ratios.
    for (const QSize size : {QSize(900, 300), QSize(300, 700)}) {
        plot->setGeometry(QRect(QPoint(0, 0), size));
        plot->replot();
        const QImage image = plot->toPixmap().toImage();
        const QRect area = plot->axisRect()->rect();
        // The logo is the only bluish thing on an empty plot.
        QRect drawn;
        // Grows a bounding box over every pixel whose blue exceeds its red by more than 8.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() - c.red() > 8)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(!drawn.isEmpty());
        // The logo must stay inside the axis rect shrunk by a tenth on each side, with one pixel
        // of slack. For example, an 800-pixel-wide rect leaves 79 pixels on the left and right.
        QVERIFY(area.adjusted(area.width() / 10 - 1, area.height() / 10 - 1, -area.width() / 10 + 1,
                              -area.height() / 10 + 1)
                    .contains(drawn));
        // The centres must match within 3 pixels on each axis; the message prints both centres
        // when they do not.
        QVERIFY2(qAbs(drawn.center().x() - area.center().x()) <= 3, qPrintable(QStringLiteral("x %1 vs %2").arg(drawn.center().x()).arg(area.center().x())));
        QVERIFY2(qAbs(drawn.center().y() - area.center().y()) <= 3, qPrintable(QStringLiteral("y %1 vs %2").arg(drawn.center().y()).arg(area.center().y())));
    }
}

void TestWindow::longNotices_data()
{
    // These are the object names of the status-bar labels. Each gets a row of its own, and a last
    // row sets all of them together.
    const QStringList notices = {QStringLiteral("importProblem"), QStringLiteral("backupProblem"),
                                 QStringLiteral("logFileHealth"), QStringLiteral("candumpFileHealth"),
                                 QStringLiteral("plotThinnedLabel")};
    QTest::addColumn<QStringList>("names");
    for (const QString &name : notices)
        QTest::newRow(qPrintable(name)) << QStringList{name};
    QTest::newRow("all at once") << notices;
}

// A notice in the status bar, however long, shows what fits, the whole text
// in its tooltip, and never makes the window wider.
void TestWindow::longNotices()
{
    QFETCH(QStringList, names);
    auto window = newWindow();
    window->resize(1600, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The minimum width and its hint are recorded before any notice is set, so they can be
    // compared afterwards.
    const int minimumHint = window->minimumSizeHint().width();
    const int minimum = window->minimumWidth();

    const QString text = QStringLiteral("Failed to write configuration backup in /home/")
        + QStringLiteral("a folder with a rather long name/").repeated(12);
    QList<ElidedLabel *> labels;
    for (const QString &name : names) {
        auto *label = window->statusBar()->findChild<ElidedLabel *>(name);
        QVERIFY2(label, qPrintable(name));
        label->setWholeText(text);
        label->show();
        labels.append(label);
    }
    // Pending layout requests are delivered first, so the measurements below see any growth the
    // long text would cause.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(window->minimumSizeHint().width(), minimumHint);
    QCOMPARE(window->minimumWidth(), minimum);
    QCOMPARE(window->width(), 1600);

    for (const ElidedLabel *label : labels) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->toolTip(), text);
        const QString shown = label->shownText();
        // The shown text must end in an ellipsis, and what comes before it must be the start of
        // the whole text.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
        // The label's right edge must lie within the window's width.
        QVERIFY(label->mapTo(window.get(), QPoint(label->width(), 0)).x() <= window->width());
    }
}

WINDOW_TEST_MAIN(TestWindow)
#include "tst_window.moc"
