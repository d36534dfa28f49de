// The map list with its routing of answers to editors, and the dialog that
// holds the workbench's editors. Requests go to a silent simulated unit,
// which records them.

#include "mapcontainer.h"
#include "maptuning.h"
#include "maptuningcontainer.h"
#include "recordedsender.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

using MapList = QMap<int, QString>;

namespace {

class CapturedOutput {
public:
    // The buffer field is declared before previous, so it is built before this initializer hands
    // its stream buffer to std::cout; swapping the field order would redirect cout into an object
    // not yet constructed.
    CapturedOutput() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    // Restores whatever buffer cout had before, so text printed after the capture goes out is
    // shown normally again.
    ~CapturedOutput() { std::cout.rdbuf(previous); }
    QString text() const { return QString::fromStdString(buffer.str()); }

private:
    std::ostringstream buffer;
    std::streambuf *previous;
};

// Looks the editor's table up by object name on each call; findChild gives null when no child has
// that name.
QTableWidget *table(MapTuning *editor)
{
    return editor->findChild<QTableWidget *>(QStringLiteral("mapValues"));
}

// Sub-windows close into deferred deletion; this runs it.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test gets a fresh container and MDI area from init, while the recording sender is made once
// and shared by all tests.
class TestMapContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mapList_data();
    void mapList();
    void listCopyStaysAsTaken();
    void openedEditorGetsItsAnswers();
    void answerWithoutEditor();
    void secondEditorTakesTheAnswers();
    void closedEditorIsLeftAlone();
    void absurdShape();
    void dialogForm();
    void dialogHoldsEditors();

private:
    // Destroyed in reverse order of declaration, so the sender outlives every container that holds
    // a pointer to it.
    std::unique_ptr<RecordedSender> wire;
    std::unique_ptr<MapContainer> container;
    std::unique_ptr<QMdiArea> area;
};

void TestMapContainer::initTestCase()
{
    wire = std::make_unique<RecordedSender>();
    // Stops the whole run if the sender cannot start, before any test relies on its recordings.
    QVERIFY(wire->isReady());
}

void TestMapContainer::init()
{
    // The container keeps the address of the shared sender, so every request it or its editors
    // make is recorded by the same wire.
    container = std::make_unique<MapContainer>(&wire->sender);
    area = std::make_unique<QMdiArea>();
}

void TestMapContainer::cleanup()
{
    // The area goes first, taking its sub-windows and their editors with it while the container
    // still exists.
    area.reset();
    container.reset();
}

void TestMapContainer::mapList_data()
{
    // counts are passed to mapTuningStart one after another, list is the container's list
    // afterwards, and printed is everything written to standard output.
    QTest::addColumn<QList<unsigned>>("counts");
    QTest::addColumn<MapList>("list");
    QTest::addColumn<QString>("printed");
    const MapList three{{0, "Map 0"}, {1, "Map 1"}, {2, "Map 2"}};
    // Each index n from 0 to count - 1 is listed as "Map n".
    QTest::newRow("three maps") << QList<unsigned>{3} << three << "";
    // A later, smaller count, 2 here or 0 below, removes none of the entries already listed, so
    // three remain.
    QTest::newRow("a smaller count keeps the higher entries") << QList<unsigned>{3, 2} << three << "";
    QTest::newRow("no maps") << QList<unsigned>{3, 0} << three << "";
    // A refused count is reported and leaves the list built by the earlier count of 3 as it was.
    QTest::newRow("absurd count refused")
        << QList<unsigned>{3, std::numeric_limits<unsigned>::max()} << three
        << "Refused map count 4294967295: at most 256 maps\n";
    // MaxMapCount + 1 is refused even on an empty container, so the list stays empty.
    QTest::newRow("one above the bound refused")
        << QList<unsigned>{MapGrid::MaxMapCount + 1} << MapList{} << "Refused map count 257: at most 256 maps\n";
}

void TestMapContainer::mapList()
{
    QFETCH(QList<unsigned>, counts);
    QFETCH(MapList, list);
    QFETCH(QString, printed);
    // Made before the calls so that any refusal message printed by mapTuningStart lands in it.
    const CapturedOutput output;
    // Only requests sent while the lambda runs are returned; starting a map list must send none
    // for any count.
    const QStringList sent = wire->sentBy([&] {
        for (unsigned count : counts)
            container->mapTuningStart(count);
    });
    QCOMPARE(sent, QStringList{});
    QCOMPARE(container->getMapList(), list);
    QCOMPARE(output.text(), printed);
}

void TestMapContainer::listCopyStaysAsTaken()
{
    // getMapList hands back a copy: the one taken before mapTuningStart stays empty while the
    // container's own list grows to two entries.
    const MapList before = container->getMapList();
    container->mapTuningStart(2);
    QVERIFY(before.isEmpty());
    QCOMPARE(container->getMapList().size(), 2);
}

void TestMapContainer::openedEditorGetsItsAnswers()
{
    // Opening an editor puts it in a new sub-window and the new editor asks the unit for the map's
    // details at once.
    QCOMPARE(wire->sentBy([this] { container->showMapTuner(area.get(), 1); }), QStringList{"details 1"});
    QCOMPARE(area->subWindowList().size(), 1);
    auto *editor = qobject_cast<MapTuning *>(area->subWindowList().first()->widget());
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Map ID: 1"));

    // The shape answer for map 1 reaches its editor, which takes 2 X by 1 Y breakpoints and then
    // asks for the map data.
    QCOMPARE(wire->sentBy([this] { container->mapTuningMapDetails(1, 2, 1); }), QStringList{"map 1"});
    QVERIFY(editor->hasShape(2, 1));
    // Answers for other maps pass it by.
    QCOMPARE(wire->sentBy([this] { container->mapTuningMapDetails(2, 5, 5); }), QStringList{});
    QVERIFY(editor->hasShape(2, 1));

    const CapturedOutput output;
    // The container prints its own line with the map ID before the editor prints its full dump of
    // the answer.
    QCOMPARE(wire->sentBy([this] { container->mapTuningMap(1, {4, 8}, {-1}, {40, 80}); }), QStringList{});
    QCOMPARE(output.text(), QStringLiteral("Received map data 1: x: 2 y: 1\nReceived map data: x: 2 y: 1\n"
                                           "x[0] = 4\nx[1] = 8\ny[0] = -1\nv[0, 0] = 40\nv[1, 0] = 80\n"));
    // Row 0 holds the X breakpoints and column 0 the Y breakpoints, so the value for x 1, y 0,
    // here 80, sits at row 1, column 2.
    QCOMPARE(table(editor)->item(1, 2)->text(), QStringLiteral("80"));
}

void TestMapContainer::answerWithoutEditor()
{
    const CapturedOutput output;
    // Map 7 has no editor, so only the container's line is printed and the 12 values are dropped.
    container->mapTuningMap(7, {1, 2, 3, 4}, {1, 2, 3}, std::vector<int>(12, 0));
    QCOMPARE(output.text(), QStringLiteral("Received map data 7: x: 4 y: 3\n"));
}

void TestMapContainer::secondEditorTakesTheAnswers()
{
    QCOMPARE(wire->sentBy([this] {
                 container->showMapTuner(area.get(), 1);
                 container->showMapTuner(area.get(), 1);
             }),
             (QStringList{"details 1", "details 1"}));
    QCOMPARE(area->subWindowList().size(), 2);
    auto *first = qobject_cast<MapTuning *>(area->subWindowList().at(0)->widget());
    auto *second = qobject_cast<MapTuning *>(area->subWindowList().at(1)->widget());
    // Both shape answers reach only the second editor, which asks for the map each time; the first
    // is never shaped and keeps zero rows.
    QCOMPARE(wire->sentBy([this] {
                 container->mapTuningMapDetails(1, 1, 1);
                 container->mapTuningMapDetails(1, 1, 1);
             }),
             (QStringList{"map 1", "map 1"}));
    // Silences the map dump, which is not checked here.
    const CapturedOutput quiet;
    container->mapTuningMap(1, {5}, {6}, {7});
    QCOMPARE(table(first)->rowCount(), 0);
    // The single value 7 belongs to x 0, y 0, so it shows at row 1, column 1 of the second editor.
    QCOMPARE(table(second)->item(1, 1)->text(), QStringLiteral("7"));
}

// The user closes the editor: whatever the unit answers later reaches no
// editor, and nothing is sent for it.
void TestMapContainer::closedEditorIsLeftAlone()
{
    container->showMapTuner(area.get(), 1);
    QPointer<MapTuning> editor = qobject_cast<MapTuning *>(area->subWindowList().first()->widget());
    QVERIFY(editor);
    // The QPointer turns null on deletion, so the address handed to tunerClosing is kept from the
    // destroyed signal.
    QObject *destroyed = nullptr;
    connect(editor, &QObject::destroyed, this, [&](QObject *object) { destroyed = object; });
    // Closing the sub-window only schedules its deletion; the editor is gone once the deferred
    // deletes have run.
    area->subWindowList().first()->close();
    runDeferredDeletes();
    QVERIFY(editor.isNull());
    container->tunerClosing(destroyed);

    const CapturedOutput output;
    QCOMPARE(wire->sentBy([this] {
                 container->mapTuningMapDetails(1, 2, 2);
                 container->mapTuningMap(1, {1, 2}, {1, 2}, {1, 2, 3, 4});
             }),
             QStringList{});
    // Only the container's line is printed, since no editor remains to take and dump the answer.
    QCOMPARE(output.text(), QStringLiteral("Received map data 1: x: 2 y: 2\n"));
    QCOMPARE(area->subWindowList().size(), 0);

    // Opened again, the map has an editor again.
    QCOMPARE(wire->sentBy([this] {
                 container->showMapTuner(area.get(), 1);
                 container->mapTuningMapDetails(1, 2, 2);
             }),
             (QStringList{"details 1", "map 1"}));
}

void TestMapContainer::absurdShape()
{
    container->showMapTuner(area.get(), 3);
    const CapturedOutput output;
    // 65 exceeds the 64 allowed on an axis, so the container refuses the answer before any editor
    // sees it and prints the bound.
    QCOMPARE(wire->sentBy([this] { container->mapTuningMapDetails(3, 65, 4294967295u); }), QStringList{});
    QCOMPARE(output.text(), QStringLiteral("Refused details of map 3: 65 x 4294967295, at most 64 x 64\n"));
    auto *editor = qobject_cast<MapTuning *>(area->subWindowList().first()->widget());
    // The refused shape never reaches the editor, whose table keeps zero rows.
    QCOMPARE(table(editor)->rowCount(), 0);
}

void TestMapContainer::dialogForm()
{
    // The dialog is built but never shown, which the last check relies on.
    MapTuningContainer dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("MapTuningContainer"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(901, 532));
    QVERIFY(qobject_cast<QHBoxLayout *>(dialog.layout()));
    QCOMPARE(dialog.layout()->objectName(), QStringLiteral("horizontalLayout"));
    auto *selection = dialog.findChild<QGroupBox *>(QStringLiteral("mapSelection"));
    QVERIFY(selection);
    QCOMPARE(selection->title(), QStringLiteral("Select Maps"));
    // The group box holds no child at all, not even a layout.
    QVERIFY(selection->children().isEmpty());
    auto *mdiArea = dialog.findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    QVERIFY(mdiArea);
    QVERIFY(mdiArea->subWindowList().isEmpty());
    QVERIFY(!dialog.isVisible());
}

void TestMapContainer::dialogHoldsEditors()
{
    MapTuningContainer dialog;
    auto *mdiArea = dialog.findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    // Both editors are made for map 4 with the shared sender; the requests they send on creation
    // are not checked here.
    QPointer<MapTuning> first = new MapTuning(4, &wire->sender);
    QPointer<MapTuning> second = new MapTuning(4, &wire->sender);
    // Each added editor gets its own sub-window, in the order added.
    dialog.addTuner(first, 4);
    dialog.addTuner(second, 4);
    QCOMPARE(mdiArea->subWindowList().size(), 2);
    QCOMPARE(mdiArea->subWindowList().at(0)->widget(), first.data());
    QCOMPARE(mdiArea->subWindowList().at(1)->widget(), second.data());

    // removeTuners only schedules the sub-windows' deletion; both editors are destroyed once the
    // deferred deletes run.
    dialog.removeTuners();
    runDeferredDeletes();
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
    QVERIFY(mdiArea->subWindowList().isEmpty());
}

// QTEST_MAIN provides the application object that the widgets need.
QTEST_MAIN(TestMapContainer)
#include "tst_mapcontainer.moc"
