// The workbench window's map answers against the simulated unit: a unit
// that announces its maps unasked gets one editor per map, filled with its
// maps; edits reach the unit's maps; closed editors and absurd answers
// harm nothing.

#include "maptuning.h"
#include "maptuningcontainer.h"
#include "windowrig.h"
#include "windowtestmain.h"

#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <iostream>
#include <sstream>

Q_DECLARE_METATYPE(std::function<QByteArray(QByteArray)>)

namespace {

struct Rig : WindowRig {
    bool connect()
    {
        // The configuration read that connecting starts is out of the way.
        return connectUnit() && QTest::qWaitFor([this] { return unit.receivedCommands().size() >= 2; })
            && (unit.clearReceived(), true);
    }

    // The map requests in a few words: "details 0", "map 0", "label", "value".
    QStringList mapRequests() const
    {
        QStringList words;
        for (const Command &command : unit.receivedCommands()) {
            switch (command.req_case()) {
            case Command::kMapTunerGetMapDetails:
                words.append(QStringLiteral("details %1").arg(command.maptunergetmapdetails().mapid()));
                break;
            case Command::kMapTunerGetMap:
                words.append(QStringLiteral("map %1").arg(command.maptunergetmap().mapid()));
                break;
            case Command::kMapTunerSetMapLabel:
                words.append(QStringLiteral("label"));
                break;
            case Command::kMapTunerSetMapValue:
                words.append(QStringLiteral("value"));
                break;
            default:
                break;
            }
        }
        return words;
    }

    MapTuningContainer *dialog() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<MapTuningContainer *>(widget))
                return found;
        }
        return nullptr;
    }

    QList<MapTuning *> editors() const
    {
        return dialog() ? dialog()->findChildren<MapTuning *>() : QList<MapTuning *>();
    }

    MapTuning *editor(unsigned int mapId) const
    {
        for (MapTuning *found : editors()) {
            if (found->windowTitle() == QStringLiteral("Map ID: %1").arg(mapId))
                return found;
        }
        return nullptr;
    }
};

QTableWidget *table(MapTuning *editor)
{
    return editor->findChild<QTableWidget *>(QStringLiteral("mapValues"));
}

// The map as the editor shows it, in the unit's terms.
SimMap shown(MapTuning *editor)
{
    const QTableWidget *cells = table(editor);
    const auto number = [cells](int row, int column) {
        const QTableWidgetItem *item = cells->item(row, column);
        return item ? item->text().toInt() : -999999;
    };
    SimMap map;
    for (int column = 1; column < cells->columnCount(); ++column)
        map.x.push_back(number(0, column));
    for (int row = 1; row < cells->rowCount(); ++row) {
        map.y.push_back(number(row, 0));
        for (int column = 1; column < cells->columnCount(); ++column)
            map.values.push_back(number(row, column));
    }
    return map;
}

Response answer(const std::function<void(Response &)> &fill)
{
    Response response;
    response.set_version(1);
    fill(response);
    return response;
}

Response start(quint32 mapCount)
{
    return answer([=](Response &r) { r.mutable_maptunerstart()->set_mapcount(mapCount); });
}

Response details(quint32 mapId, quint32 sizeX, quint32 sizeY)
{
    return answer([=](Response &r) {
        MapTunerGetMapDetailsResp *details = r.mutable_maptunergetmapdetails();
        details->set_mapid(mapId);
        details->set_sizex(sizeX);
        details->set_sizey(sizeY);
    });
}

Response map(quint32 mapId, const std::vector<int> &x, const std::vector<int> &y, const std::vector<int> &values)
{
    return answer([&](Response &r) {
        MapTunerGetMapResp *map = r.mutable_maptunergetmap();
        map->set_mapid(mapId);
        map->mutable_x()->Add(x.begin(), x.end());
        map->mutable_y()->Add(y.begin(), y.end());
        map->mutable_values()->Add(values.begin(), values.end());
    });
}

int varintSize(int value)
{
    if (value < 0)
        return 10;
    int size = 1;
    for (quint32 rest = quint32(value) >> 7; rest != 0; rest >>= 7)
        ++size;
    return size;
}

// The frame of a map's values less the last byte of its first value: the
// answer then takes the next frame's first byte and still reads.
QByteArray firstValueCut(QByteArray frame)
{
    const std::vector<int> values = factoryMaps()[0].values;
    int valueBytes = 0;
    for (int value : values)
        valueBytes += varintSize(value);
    return frame.remove(frame.size() - valueBytes + varintSize(values[0]) - 1, 1);
}

// Keeps the editors' printing of every received map out of the test's output.
class QuietOutput {
public:
    QuietOutput() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    ~QuietOutput() { std::cout.rdbuf(previous); }

private:
    std::ostringstream buffer;
    std::streambuf *previous;
};

} // namespace

class TestWindowMaps : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void unaskedStartBuildsOneEditorPerMap();
    void announcedOnConnect();
    void editsReachTheUnit_data();
    void editsReachTheUnit();
    void closedEditorThenUnitAnswersAgain();
    void secondStartKeepsOneEditorPerMap();
    void noMaps();
    void absurdCountRefused();
    void absurdSizesRefusedWalkGoesOn();
    void shortMapAnswerRefused();
    void damagedMapAnswer_data();
    void damagedMapAnswer();
    void closingTheWindowEndsTheProgram();

private:
    // Connected, the unit's maps announced and every editor filled.
    bool walkThroughUnitMaps(Rig &rig);

    QuietOutput quiet;
};

void TestWindowMaps::init()
{
    forgetWorkbenchState();
}

bool TestWindowMaps::walkThroughUnitMaps(Rig &rig)
{
    if (!rig.connect())
        return false;
    rig.unit.announceMaps();
    const size_t count = rig.unit.maps().size();
    return QTest::qWaitFor([&] {
        if (size_t(rig.editors().size()) != count)
            return false;
        for (unsigned int id = 0; id < count; ++id) {
            MapTuning *editor = rig.editor(id);
            if (!editor || shown(editor).values != rig.unit.maps()[id].values)
                return false;
        }
        return true;
    });
}

void TestWindowMaps::unaskedStartBuildsOneEditorPerMap()
{
    Rig rig;
    QVERIFY(rig.dialog());
    QVERIFY(!rig.dialog()->isVisible());
    QVERIFY(walkThroughUnitMaps(rig));
    QCOMPARE(rig.unit.maps().size(), size_t(3));

    // Each map in turn: the walk asks for its details, its editor asks for
    // the details and the map; the maps come to the editors and nothing
    // goes back.
    QTest::qWait(100);
    QCOMPARE(rig.mapRequests(), (QStringList{"details 0", "details 0", "map 0", "details 1", "details 1", "map 1",
                                             "details 2", "details 2", "map 2"}));
    QCOMPARE(rig.editors().size(), 3);
    for (unsigned int id = 0; id < 3; ++id) {
        const SimMap expected = rig.unit.maps()[id];
        const SimMap actual = shown(rig.editor(id));
        QCOMPARE(actual.x, expected.x);
        QCOMPARE(actual.y, expected.y);
        QCOMPARE(actual.values, expected.values);
        QVERIFY(rig.editor(id)->isVisible());
    }
    QVERIFY(rig.dialog()->isVisible());
    QCOMPARE(rig.status(), QStringLiteral("Received MapTuningDetails for mapId: 2  (5 x 5)"));
}

// As the workbench with the simulated unit runs when told to announce maps.
void TestWindowMaps::announcedOnConnect()
{
    Rig rig;
    rig.unit.setAnnounceMapsOnAttach(true);
    QVERIFY(rig.connect());
    QTRY_COMPARE(rig.editors().size(), 3);
    QTRY_COMPARE(shown(rig.editor(2)).values, rig.unit.maps()[2].values);
}

void TestWindowMaps::editsReachTheUnit_data()
{
    QTest::addColumn<unsigned>("mapId");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("number");
    QTest::newRow("value") << 0u << 2 << 3 << -77;
    QTest::newRow("X breakpoint") << 2u << 0 << 1 << -5;
    QTest::newRow("Y breakpoint") << 0u << 4 << 0 << 40;
    QTest::newRow("one-row map") << 1u << 1 << 8 << 2147483647;
}

void TestWindowMaps::editsReachTheUnit()
{
    QFETCH(unsigned, mapId);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, number);
    Rig rig;
    QVERIFY(walkThroughUnitMaps(rig));
    SimMap expected = rig.unit.maps()[mapId];
    if (row == 0)
        expected.x[size_t(column - 1)] = number;
    else if (column == 0)
        expected.y[size_t(row - 1)] = number;
    else
        expected.values[expected.x.size() * size_t(row - 1) + size_t(column - 1)] = number;

    table(rig.editor(mapId))->item(row, column)->setText(QString::number(number));
    QTRY_COMPARE(rig.unit.maps()[mapId].values, expected.values);
    QTRY_COMPARE(rig.unit.maps()[mapId].x, expected.x);
    QTRY_COMPARE(rig.unit.maps()[mapId].y, expected.y);
}

void TestWindowMaps::closedEditorThenUnitAnswersAgain()
{
    Rig rig;
    QVERIFY(walkThroughUnitMaps(rig));
    QPointer<MapTuning> closed = rig.editor(1);
    qobject_cast<QMdiSubWindow *>(closed->parentWidget())->close();
    QTRY_VERIFY(closed.isNull());
    QCOMPARE(rig.editors().size(), 2);

    // The unit answers for the closed editor's map: nothing reaches it.
    rig.unit.clearReceived();
    rig.unit.sendResponse(map(1, {1, 2, 3}, {4}, {5, 6, 7}));
    rig.unit.sendResponse(answer([](Response &r) { r.mutable_maptunersetmapvalue()->set_mapid(1); }));
    QTest::qWait(100);
    QCOMPARE(rig.editors().size(), 2);
    QCOMPARE(rig.mapRequests(), QStringList{});

    // Announced again, every map has one editor again.
    rig.unit.announceMaps();
    QTRY_VERIFY(rig.editor(1) && shown(rig.editor(1)).values == rig.unit.maps()[1].values);
    QTest::qWait(100);
    QCOMPARE(rig.editors().size(), 3);
}

void TestWindowMaps::secondStartKeepsOneEditorPerMap()
{
    Rig rig;
    QVERIFY(walkThroughUnitMaps(rig));
    for (int walks = 2; walks <= 4; ++walks) {
        rig.unit.announceMaps();
        QTRY_COMPARE(rig.mapRequests().count(QStringLiteral("map 2")), walks);
    }
    QTest::qWait(100);
    QCOMPARE(rig.editors().size(), 3);
    QCOMPARE(rig.dialog()->findChildren<QMdiSubWindow *>().size(), 3);
}

void TestWindowMaps::noMaps()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.unit.sendResponse(start(0));
    // The unit answers the request for map 0 with its sizes; with no slot
    // for it, no editor comes.
    QTRY_COMPARE(rig.status(), QStringLiteral("Received MapTuningDetails for mapId: 0  (6 x 4)"));
    QTest::qWait(100);
    QCOMPARE(rig.mapRequests(), QStringList{"details 0"});
    QCOMPARE(rig.editors().size(), 0);
    QVERIFY(!rig.dialog()->isVisible());
}

void TestWindowMaps::absurdCountRefused()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.unit.sendResponse(start(4000000000u));
    QTRY_COMPARE(rig.status(), QStringLiteral("Refused MapTuningStart, map count: 4000000000 (at most 256)"));
    QTest::qWait(100);
    QCOMPARE(rig.mapRequests(), QStringList{});
    QVERIFY(!rig.dialog()->isVisible());
}

// A map whose details are absurd gets no editor; the walk goes on to the next.
void TestWindowMaps::absurdSizesRefusedWalkGoesOn()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.unit.setSilent(true);
    rig.unit.sendResponse(start(2));
    QTRY_COMPARE(rig.mapRequests(), QStringList{"details 0"});
    rig.unit.sendResponse(details(0, 4294967295u, 3));
    QTRY_COMPARE(rig.status(), QStringLiteral("Refused MapTuningDetails for mapId: 0  (4294967295 x 3, at most 64 x 64)"));
    QTRY_COMPARE(rig.mapRequests(), (QStringList{"details 0", "details 1"}));
    QCOMPARE(rig.editors().size(), 0);

    rig.unit.sendResponse(details(1, 2, 1));
    QTRY_COMPARE(rig.mapRequests(), (QStringList{"details 0", "details 1", "details 1", "map 1"}));
    QCOMPARE(rig.editors().size(), 1);
    QCOMPARE(table(rig.editor(1))->columnCount(), 3);
    QCOMPARE(table(rig.editor(1))->rowCount(), 2);
}

void TestWindowMaps::shortMapAnswerRefused()
{
    Rig rig;
    QVERIFY(walkThroughUnitMaps(rig));
    const SimMap before = shown(rig.editor(0));
    rig.unit.clearReceived();
    rig.unit.sendResponse(map(0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {9, 9, 9}));
    QTRY_COMPARE(rig.status(),
                 QStringLiteral("Refused map data for mapId: 0  (fewer numbers than its details announce)"));
    QCOMPARE(shown(rig.editor(0)).values, before.values);
    QCOMPARE(shown(rig.editor(0)).x, before.x);
    QTest::qWait(100);
    QCOMPARE(rig.mapRequests(), QStringList{});
}

void TestWindowMaps::damagedMapAnswer_data()
{
    QTest::addColumn<int>("kind");
    // Which answer of that kind from the announcement on: the walk's
    // details of map 1 come after its and map 0's editor's details of map 0.
    QTest::addColumn<int>("nth");
    QTest::addColumn<std::function<QByteArray(QByteArray)>>("damage");
    QTest::addColumn<bool>("everyTime");
    QTest::addColumn<QString>("askedAgain");

    QTest::newRow("map 0's values lose the last byte of the first value")
        << int(Response::kMapTunerGetMap) << 1 << std::function(firstValueCut) << false << "map 0";
    QTest::newRow("map 1's details lose their last byte before a silence")
        << int(Response::kMapTunerGetMapDetails) << 3 << std::function([](QByteArray frame) { return frame.chopped(1); })
        << false << "details 1";
    QTest::newRow("every answer with map 0's values loses a byte")
        << int(Response::kMapTunerGetMap) << 1 << std::function(firstValueCut) << true << "map 0";
}

// A damaged map answer never reaches an editor, so that nothing damaged
// goes back to the unit; it is asked for again, the walk goes on past it,
// and what cannot be read whole is said until the next walk.
void TestWindowMaps::damagedMapAnswer()
{
    QFETCH(int, kind);
    QFETCH(int, nth);
    QFETCH(std::function<QByteArray(QByteArray)>, damage);
    QFETCH(bool, everyTime);
    QFETCH(QString, askedAgain);

    Rig rig;
    QVERIFY(rig.connect());
    auto again = std::make_shared<SimulatedUnit::Damage>();
    *again = [&rig, again = std::weak_ptr(again), damage](QByteArray frame) {
        Response response;
        if (response.ParseFromArray(frame.constData() + 4, frame.size() - 4) && response.maptunergetmap().mapid() == 0)
            frame = damage(frame);
        rig.unit.damageAnswer(Response::kMapTunerGetMap, 1, *again.lock());
        return frame;
    };
    rig.unit.damageAnswer(Response::RespCase(kind), nth, everyTime ? *again : SimulatedUnit::Damage(damage));
    rig.unit.announceMaps();

    const std::vector<SimMap> maps = rig.unit.maps();
    QTRY_COMPARE_WITH_TIMEOUT(rig.editors().size(), 3, 10000);
    for (unsigned int id = everyTime ? 1 : 0; id < 3; ++id)
        QTRY_COMPARE_WITH_TIMEOUT(shown(rig.editor(id)).values, maps[id].values, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.mapRequests().count(askedAgain) >= (askedAgain.startsWith("details") ? 3 : 2), 10000);
    const QStringList noticeIfAny = everyTime ? QStringList{QStringLiteral(
                                                    "Maps not read, no whole answer in 3 tries for the values of map 0 (not shown)")}
                                              : QStringList{};
    QTRY_COMPARE_WITH_TIMEOUT(rig.notices(), noticeIfAny, 10000);
    if (everyTime) {
        QCOMPARE(rig.mapRequests().count(askedAgain), 3);
        QCOMPARE(shown(rig.editor(0)).values, std::vector<int>(maps[0].values.size(), -999999));
    }

    // A step of every value of map 0 sends what the editor shows, plus one.
    QTableWidget *cells = table(rig.editor(0));
    cells->setRangeSelected(QTableWidgetSelectionRange(1, 1, cells->rowCount() - 1, cells->columnCount() - 1), true);
    QVERIFY(QMetaObject::invokeMethod(rig.editor(0), "mapValues_increaseValues"));
    if (everyTime) {
        QTest::qWait(200);
        QCOMPARE(rig.mapRequests().count(QStringLiteral("value")), 0);
        QCOMPARE(rig.unit.maps()[0].values, maps[0].values);
        return;
    }
    std::vector<int> stepped = maps[0].values;
    for (int &value : stepped)
        ++value;
    QTRY_COMPARE(rig.unit.maps()[0].values, stepped);
}

void TestWindowMaps::closingTheWindowEndsTheProgram()
{
    Rig rig;
    rig.window->show();
    QVERIFY(walkThroughUnitMaps(rig));
    QVERIFY(rig.dialog()->isVisible());
    // As in the program: the event loop runs until the last window closes.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, rig.window.get(), &QWidget::close);
    QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    QCOMPARE(lastClosed.size(), 1);
}

WINDOW_TEST_MAIN(TestWindowMaps)
#include "tst_windowmaps.moc"
