// The editor of one map: what it asks for, how it fills its table from an
// answer and prints it, which request each edited cell sends, and stepping,
// copying and pasting through its keys. Its requests go to a silent
// simulated unit, which records them.

#include "maptuning.h"
#include "recordedsender.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// Every expected request below names this map ID.
constexpr unsigned int MapId = 7;

// Standard output while it lives, as text.
class CapturedOutput {
public:
    CapturedOutput() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous); }
    QString text() const { return QString::fromStdString(buffer.str()); }

private:
    // Declared before previous, so the buffer exists when the constructor swaps it into cout.
    std::ostringstream buffer;
    std::streambuf *previous;
};

// Row by row; a cell without item shows as "-".
QStringList cellTexts(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            // "-" tells a missing item from an item with empty text; the corner has an item with
            // empty text, which is why a filled table's first row begins with a space, as in " 10
            // 20 30".
            cells.append(item ? item->text() : QStringLiteral("-"));
        }
        rows.append(cells.join(QLatin1Char(' ')));
    }
    return rows;
}

} // namespace

class TestMapTuning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void created();
    void shaped();
    void refusedShape_data();
    void refusedShape();
    void reshapedKeepsInside();
    void filledAndPrinted();
    void longerAnswer();
    void shortAnswer_data();
    void shortAnswer();
    void cellEdit_data();
    void cellEdit();
    void cornerNotEditable();
    void typedIntoEmptyCell();
    void stepKeys_data();
    void stepKeys();
    void copyKey();
    void copyWithoutSelection();
    void pasteKey_data();
    void pasteKey();
    void pasteIntoEmptyCells();

private:
    // Looked up anew on each call, so it always reflects the current editor.
    QTableWidget *table() const { return editor->findChild<QTableWidget *>(QStringLiteral("mapValues")); }
    // The editor shaped for three by three breakpoints and filled.
    void fillThreeByThree();
    void select(int top, int left, int bottom, int right);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<RecordedSender> wire;
    std::unique_ptr<MapTuning> editor;
};

void TestMapTuning::initTestCase()
{
    wire = std::make_unique<RecordedSender>();
    QVERIFY(wire->isReady());
}

void TestMapTuning::init()
{
    const QStringList sent = wire->sentBy([this] { editor = std::make_unique<MapTuning>(MapId, &wire->sender); });
    QCOMPARE(sent, QStringList{"details 7"});
}

void TestMapTuning::cleanup()
{
    editor.reset();
}

void TestMapTuning::fillThreeByThree()
{
    // Shaping asks for the map once; the answer itself sends nothing, so the one request is "map
    // 7".
    const QStringList sent = wire->sentBy([this] {
        const CapturedOutput quiet;
        QVERIFY(editor->updateMapByParameters(3, 3));
        // Values come row by row with x varying fastest, so 11, 12, 13 fill row 1 after the Y
        // breakpoint 1.
        QVERIFY(editor->mapTuningMap({10, 20, 30}, {1, 2, 3}, {11, 12, 13, 21, 22, 23, 31, 32, 33}));
    });
    QCOMPARE(sent, QStringList{"map 7"});
}

void TestMapTuning::select(int top, int left, int bottom, int right)
{
    // Clearing first makes the given range the only selection.
    table()->clearSelection();
    table()->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
}

// Through the keyboard, so that the shortcuts' wiring is what runs.
void TestMapTuning::press(int key, Qt::KeyboardModifiers modifiers)
{
    // The shortcuts fire only in an active window with the table focused, so the editor is shown,
    // activated and waited on before the key is sent.
    editor->show();
    QApplication::setActiveWindow(editor.get());
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key(key), modifiers);
}

void TestMapTuning::created()
{
    // The form as built, before any answer: no rows or columns yet and 50-pixel columns.
    QCOMPARE(editor->windowTitle(), QStringLiteral("Map ID: 7"));
    QCOMPARE(editor->objectName(), QStringLiteral("MapTuning"));
    QCOMPARE(editor->size(), QSize(400, 300));
    QVERIFY(qobject_cast<QVBoxLayout *>(editor->layout()));
    QCOMPARE(editor->layout()->objectName(), QStringLiteral("verticalLayout"));
    QVERIFY(table());
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(table()->columnCount(), 0);
    QCOMPARE(table()->horizontalHeader()->defaultSectionSize(), 50);
    QCOMPARE(table()->horizontalHeader()->minimumSectionSize(), 50);
}

void TestMapTuning::shaped()
{
    const QStringList sent = wire->sentBy([this] { QVERIFY(editor->updateMapByParameters(2, 3)); });
    // Taking a shape asks the unit for the map data.
    QCOMPARE(sent, QStringList{"map 7"});
    // Two X breakpoints plus the Y axis column give 3 columns; three Y breakpoints plus the X axis
    // row give 4 rows.
    QCOMPARE(table()->columnCount(), 3);
    QCOMPARE(table()->rowCount(), 4);
    QVERIFY(editor->hasShape(2, 3));
    // The shape is checked in order, X count first, so 3 x 2 does not match.
    QVERIFY(!editor->hasShape(3, 2));
}

void TestMapTuning::refusedShape_data()
{
    QTest::addColumn<unsigned>("sizeX");
    QTest::addColumn<unsigned>("sizeY");
    QTest::newRow("X axis above the bound") << MapGrid::MaxAxisSize + 1 << 2u;
    QTest::newRow("size + 1 wraps to 0") << 2u << std::numeric_limits<unsigned>::max();
    QTest::newRow("both huge") << 100000u << 100000u;
}

void TestMapTuning::refusedShape()
{
    QFETCH(unsigned, sizeX);
    QFETCH(unsigned, sizeY);
    fillThreeByThree();
    const QStringList before = cellTexts(table());
    // Each refused shape returns false, sends nothing and leaves both the table and the 3 x 3
    // shape as they were.
    const QStringList sent = wire->sentBy([&] { QVERIFY(!editor->updateMapByParameters(sizeX, sizeY)); });
    QCOMPARE(sent, QStringList{});
    QCOMPARE(cellTexts(table()), before);
    QVERIFY(editor->hasShape(3, 3));
}

void TestMapTuning::reshapedKeepsInside()
{
    fillThreeByThree();
    const QStringList sent = wire->sentBy([this] { QVERIFY(editor->updateMapByParameters(1, 3)); });
    QCOMPARE(sent, QStringList{"map 7"});
    // Shrinking to one X breakpoint keeps column 0 and the first X column; the dropped values are
    // not restored when the shape grows again.
    QCOMPARE(cellTexts(table()), (QStringList{" 10", "1 11", "2 21", "3 31"}));
    QVERIFY(editor->updateMapByParameters(2, 3));
    // The column added by growing holds no items, shown as "-".
    QCOMPARE(cellTexts(table()), (QStringList{" 10 -", "1 11 -", "2 21 -", "3 31 -"}));
}

void TestMapTuning::filledAndPrinted()
{
    QVERIFY(editor->updateMapByParameters(2, 3));
    QString printed;
    const QStringList sent = wire->sentBy([&] {
        const CapturedOutput output;
        QVERIFY(editor->mapTuningMap({10, 20}, {1, 2, 3}, {11, 12, 21, 22, 31, 32}));
        printed = output.text();
    });
    // What comes from the unit goes back to it no more.
    QCOMPARE(sent, QStringList{});
    QCOMPARE(cellTexts(table()), (QStringList{" 10 20", "1 11 12", "2 21 22", "3 31 32"}));
    // X breakpoints print first, then Y, then values with the x index outer, so v[1, 0] = 12 is
    // the one shown at row 1, column 2.
    QCOMPARE(printed, QStringLiteral("Received map data: x: 2 y: 3\n"
                                     "x[0] = 10\nx[1] = 20\n"
                                     "y[0] = 1\ny[1] = 2\ny[2] = 3\n"
                                     "v[0, 0] = 11\nv[0, 1] = 21\nv[0, 2] = 31\n"
                                     "v[1, 0] = 12\nv[1, 1] = 22\nv[1, 2] = 32\n"));
}

void TestMapTuning::longerAnswer()
{
    QVERIFY(editor->updateMapByParameters(1, 1));
    const CapturedOutput quiet;
    // Lists longer than the 1 x 1 shape are accepted and only their first entries used; the
    // smallest int is written as -2147483647 - 1 because 2147483648 is no int literal.
    QVERIFY(editor->mapTuningMap({-10, 20, 30}, {-1, 2}, {-2147483647 - 1, 5, 6, 7}));
    QCOMPARE(cellTexts(table()), (QStringList{" -10", "-1 -2147483648"}));
}

void TestMapTuning::shortAnswer_data()
{
    QTest::addColumn<std::vector<int>>("x");
    QTest::addColumn<std::vector<int>>("y");
    QTest::addColumn<std::vector<int>>("values");
    QTest::addColumn<QString>("refusal");
    // The refusal names the value count and the shape even when an axis is what falls short.
    QTest::newRow("X axis short") << std::vector<int>{1, 2} << std::vector<int>{1, 2, 3}
                                  << std::vector<int>(9, 5) << "9 values for 3 x 3";
    QTest::newRow("Y axis short") << std::vector<int>{1, 2, 3} << std::vector<int>{}
                                  << std::vector<int>(9, 5) << "9 values for 3 x 3";
    QTest::newRow("values short") << std::vector<int>{1, 2, 3} << std::vector<int>{1, 2, 3}
                                  << std::vector<int>(8, 5) << "8 values for 3 x 3";
}

// The table keeps what it showed; nothing is read past a list's end.
void TestMapTuning::shortAnswer()
{
    QFETCH(std::vector<int>, x);
    QFETCH(std::vector<int>, y);
    QFETCH(std::vector<int>, values);
    QFETCH(QString, refusal);
    fillThreeByThree();
    const QStringList before = cellTexts(table());
    // The sizes are taken before the vectors are moved away.
    const size_t xCount = x.size();
    const size_t yCount = y.size();
    QString printed;
    const QStringList sent = wire->sentBy([&] {
        const CapturedOutput output;
        QVERIFY(!editor->mapTuningMap(std::move(x), std::move(y), std::move(values)));
        printed = output.text();
    });
    QCOMPARE(sent, QStringList{});
    QCOMPARE(cellTexts(table()), before);
    // The received line is printed before the refusal, and the table keeps what it showed.
    QCOMPARE(printed, QStringLiteral("Received map data: x: %1 y: %2\nRefused map data for map 7: %3\n")
                          .arg(xCount)
                          .arg(yCount)
                          .arg(refusal));
}

void TestMapTuning::cellEdit_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("shown");
    // Row 2, column 3 is x 2, y 1; a value request gives map, x, y and number.
    QTest::newRow("value: column is x, row is y") << 2 << 3 << "42" << QStringList{"value 7 2 1 42"} << "42";
    // Row 0, column 2 is X breakpoint 1; a label request gives map, axis, index and number.
    QTest::newRow("X breakpoint") << 0 << 2 << "-5" << QStringList{"label 7 x 1 -5"} << "-5";
    QTest::newRow("Y breakpoint") << 3 << 0 << "4" << QStringList{"label 7 y 2 4"} << "4";
    QTest::newRow("smallest number") << 1 << 1 << "-2147483648" << QStringList{"value 7 0 0 -2147483648"}
                                     << "-2147483648";
    // Input that is no qint32 sends nothing and the cell shows its previous number again.
    QTest::newRow("text is not sent as 0") << 2 << 3 << "abc" << QStringList{} << "23";
    QTest::newRow("cleared cell is not sent as 0") << 2 << 3 << "" << QStringList{} << "23";
    QTest::newRow("beyond 32 bits is not sent") << 0 << 1 << "2147483648" << QStringList{} << "10";
    QTest::newRow("fraction is not sent") << 3 << 0 << "2.5" << QStringList{} << "3";
    // " +023" is the number 23 the unit already has, so nothing is sent and the cell shows "23".
    QTest::newRow("same number written otherwise") << 2 << 3 << " +023" << QStringList{} << "23";
}

void TestMapTuning::cellEdit()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);
    QFETCH(QString, shown);
    fillThreeByThree();
    // Each edit either sends its number once or reverts the cell.
    QCOMPARE(wire->sentBy([&] { table()->item(row, column)->setText(typed); }), sent);
    QCOMPARE(table()->item(row, column)->text(), shown);
    // The text shown is what the unit was told last.
    QCOMPARE(wire->sentBy([&] { table()->item(row, column)->setText(shown); }), QStringList{});
}

void TestMapTuning::cornerNotEditable()
{
    fillThreeByThree();
    QTableWidgetItem *corner = table()->item(0, 0);
    QVERIFY(corner);
    // The corner can be selected but not edited.
    QVERIFY(!(corner->flags() & Qt::ItemIsEditable));
    QVERIFY(corner->flags() & Qt::ItemIsSelectable);
    // Even a text put there by hand goes nowhere.
    QCOMPARE(wire->sentBy([&] { corner->setText(QStringLiteral("5")); }), QStringList{});
    QCOMPARE(corner->text(), QString());
}

void TestMapTuning::typedIntoEmptyCell()
{
    QVERIFY(editor->updateMapByParameters(2, 2));
    // A shape of 2 x 2 leaves the value cells without items; an item with a number placed at row
    // 1, column 2 sends it as x 1, y 0.
    QCOMPARE(wire->sentBy([this] { table()->setItem(1, 2, new QTableWidgetItem(QStringLiteral("12"))); }),
             QStringList{"value 7 1 0 12"});
    // A Y breakpoint cell given text that is no number sends nothing and ends with empty text.
    QCOMPARE(wire->sentBy([this] { table()->setItem(2, 0, new QTableWidgetItem(QStringLiteral("x"))); }),
             QStringList{});
    QCOMPARE(table()->item(2, 0)->text(), QString());
}

void TestMapTuning::stepKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("p steps up, the largest number stays")
        << int(Qt::Key_P) << QStringList{"label 7 x 0 11", "label 7 x 1 21", "label 7 y 0 2", "value 7 0 0 12"}
        << QStringList{" 11 21 30", "2 12 2147483647 13", "2 21 22 23", "3 31 32 33"};
    QTest::newRow("l steps down")
        << int(Qt::Key_L)
        << QStringList{"label 7 x 0 9", "label 7 x 1 19", "label 7 y 0 0", "value 7 0 0 10", "value 7 1 0 2147483646"}
        << QStringList{" 9 19 30", "0 10 2147483646 13", "2 21 22 23", "3 31 32 33"};
}

void TestMapTuning::stepKeys()
{
    QFETCH(int, key);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, cells);
    fillThreeByThree();
    // This edit sends its request before recording starts, so it is not among the expected
    // requests.
    table()->item(1, 2)->setText(QStringLiteral("2147483647"));
    // Two ranges: the box around them holds the corner and row 1 up to column 2.
    table()->clearSelection();
    table()->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 0), true);
    table()->setRangeSelected(QTableWidgetSelectionRange(1, 2, 1, 2), true);
    QCOMPARE(wire->sentBy([&] { press(key); }), sent);
    QCOMPARE(cellTexts(table()), cells);
}

void TestMapTuning::copyKey()
{
    fillThreeByThree();
    select(0, 0, 1, 2);
    // Cleared so that content left from an earlier test cannot match.
    QApplication::clipboard()->clear();
    QCOMPARE(wire->sentBy([this] { press(Qt::Key_C, Qt::ControlModifier); }), QStringList{});
    const QMimeData *content = QApplication::clipboard()->mimeData();
    // The corner is copied as an empty field, keeping the columns aligned with the table.
    QCOMPARE(content->text(), QStringLiteral("\t10\t20\t\n1\t11\t12\t\n"));
    QCOMPARE(content->html(),
             QStringLiteral("<!--StartFragment-->\n<table><tr>\n  <td></td>\n  <td x:num>10</td>\n"
                            "  <td x:num>20</td>\n</tr>\n<tr>\n  <td x:num>1</td>\n  <td x:num>11</td>\n"
                            "  <td x:num>12</td>\n</tr>\n</table><!--EndFragment-->\n"));
}

void TestMapTuning::copyWithoutSelection()
{
    fillThreeByThree();
    table()->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // With nothing selected, copying leaves the clipboard as it was.
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

void TestMapTuning::pasteKey_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QRect>("selection"); // left, top, width, height in cells
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("cells");
    // The rectangle at column 1, row 1, three wide and two high covers cells (1, 1) to (2, 3);
    // only the block's two fields are written.
    QTest::newRow("copied row into a larger box clears nothing")
        << "7\t8\t\n" << QRect(1, 1, 3, 2) << QStringList{"value 7 0 0 7", "value 7 1 0 8"}
        << QStringList{" 10 20 30", "1 7 8 13", "2 21 22 23", "3 31 32 33"};
    QTest::newRow("single cell takes one number")
        << "7\t8\t\n" << QRect(2, 2, 1, 1) << QStringList{"value 7 1 1 7"}
        << QStringList{" 10 20 30", "1 11 12 13", "2 21 7 23", "3 31 32 33"};
    // The "0" meant for the corner is dropped and the corner stays empty.
    QTest::newRow("spreadsheet block over breakpoints, corner left")
        << "0\t15\r\n5\t-1\r\n" << QRect(0, 0, 2, 2) << QStringList{"label 7 x 0 15", "label 7 y 0 5", "value 7 0 0 -1"}
        << QStringList{" 15 20 30", "5 -1 12 13", "2 21 22 23", "3 31 32 33"};
    // 11 already sits at (1, 1), so only the changed cell is sent.
    QTest::newRow("unchanged numbers are not sent again")
        << "11\t99\n" << QRect(1, 1, 2, 1) << QStringList{"value 7 1 0 99"}
        << QStringList{" 10 20 30", "1 11 99 13", "2 21 22 23", "3 31 32 33"};
    QTest::newRow("one text field refuses it all")
        << "1\t2\n3\tfour\n" << QRect(1, 1, 2, 2) << QStringList{}
        << QStringList{" 10 20 30", "1 11 12 13", "2 21 22 23", "3 31 32 33"};
    QTest::newRow("empty clipboard empties nothing")
        << "" << QRect(1, 1, 2, 2) << QStringList{}
        << QStringList{" 10 20 30", "1 11 12 13", "2 21 22 23", "3 31 32 33"};
}

void TestMapTuning::pasteKey()
{
    QFETCH(QString, clipboard);
    QFETCH(QRect, selection);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, cells);
    fillThreeByThree();
    // QRect's right and bottom are inclusive, left + width - 1 and top + height - 1, matching the
    // range's corners.
    select(selection.top(), selection.left(), selection.bottom(), selection.right());
    QApplication::clipboard()->setText(clipboard);
    // Silences anything the paste prints, which is not checked here.
    const CapturedOutput quiet;
    QCOMPARE(wire->sentBy([this] { press(Qt::Key_V, Qt::ControlModifier); }), sent);
    QCOMPARE(cellTexts(table()), cells);
}

// A cell without item sends its pasted number once, not 0 first.
void TestMapTuning::pasteIntoEmptyCells()
{
    // A 2 x 1 shape gives 3 columns and 2 rows with no value items; the selection covers both X
    // breakpoints and both values.
    QVERIFY(editor->updateMapByParameters(2, 1));
    select(0, 1, 1, 2);
    QApplication::clipboard()->setText(QStringLiteral("100\t200\t\n5\t6\t\n"));
    QCOMPARE(wire->sentBy([this] { press(Qt::Key_V, Qt::ControlModifier); }),
             (QStringList{"label 7 x 0 100", "label 7 x 1 200", "value 7 0 0 5", "value 7 1 0 6"}));
    // The Y breakpoint at row 1, column 0 was outside the selection and still has no item.
    QCOMPARE(cellTexts(table()), (QStringList{" 100 200", "- 5 6"}));
}

// The widgets and the clipboard need the application object that QTEST_MAIN provides.
QTEST_MAIN(TestMapTuning)
#include "tst_maptuning.moc"
