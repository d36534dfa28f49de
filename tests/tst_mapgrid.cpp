// The map table's rules on plain grids: which request a cell stands for,
// what a cell's text is worth, the selection's box, stepping, and the
// clipboard both ways.

#include "mapgrid.h"

#include <QtTest>

#include <limits>

using MapGrid::CellBox;
using MapGrid::CellEdit;
using MapGrid::CellTarget;
using MapGrid::TextGrid;

// Registering these types lets them serve as columns in the data tables and be read back with
// QFETCH.
Q_DECLARE_METATYPE(CellBox)
Q_DECLARE_METATYPE(CellEdit)
Q_DECLARE_METATYPE(QVector<CellBox>)
Q_DECLARE_METATYPE(QVector<CellEdit>)
Q_DECLARE_METATYPE(TextGrid)
Q_DECLARE_METATYPE(std::optional<qint32>)

namespace QTest {
// Lets QCOMPARE on edit lists print each edit as row, column and text; QTest frees the returned
// string with delete[], hence qstrdup.
template<>
char *toString(const CellEdit &edit)
{
    return qstrdup(QStringLiteral("(%1, %2) \"%3\"").arg(edit.row).arg(edit.column).arg(edit.text).toUtf8().constData());
}
} // namespace QTest

namespace {
// Corners are inclusive, so box(2, 3, 2, 3) is the single cell at row 2, column 3.
CellBox box(int top, int left, int bottom, int right)
{
    return {top, left, bottom, right};
}

// The qint32 bounds that cell values and stepping must stop at.
const qint32 Max = std::numeric_limits<qint32>::max();
const qint32 Min = std::numeric_limits<qint32>::min();
} // namespace

class TestMapGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellTarget_data();
    void cellTarget();
    void cellValue_data();
    void cellValue();
    void bounds();
    void boundingBox_data();
    void boundingBox();
    void stepping_data();
    void stepping();
    void copiedText_data();
    void copiedText();
    void copiedHtml_data();
    void copiedHtml();
    void paste_data();
    void paste();
    void copyPastesBack();
};

void TestMapGrid::cellTarget_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<unsigned>("x");
    QTest::addColumn<unsigned>("y");
    // Row 0 is the X axis and column 0 the Y axis, each index one less than its column or row; the
    // cell where both meet stands for no breakpoint.
    QTest::newRow("corner is no breakpoint") << 0 << 0 << int(CellTarget::Corner) << 0u << 0u;
    QTest::newRow("row 0 is the X axis") << 0 << 2 << int(CellTarget::XLabel) << 1u << 0u;
    QTest::newRow("column 0 is the Y axis") << 3 << 0 << int(CellTarget::YLabel) << 0u << 2u;
    // Row 2, column 3 gives x = 3 - 1 = 2 and y = 2 - 1 = 1.
    QTest::newRow("value: column is x, row is y") << 2 << 3 << int(CellTarget::Value) << 2u << 1u;
    QTest::newRow("first value") << 1 << 1 << int(CellTarget::Value) << 0u << 0u;
    // A row of -1 names no cell and is reported as the corner with both indexes 0.
    QTest::newRow("no cell") << -1 << 2 << int(CellTarget::Corner) << 0u << 0u;
}

void TestMapGrid::cellTarget()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, kind);
    QFETCH(unsigned, x);
    QFETCH(unsigned, y);
    const CellTarget target = MapGrid::cellTarget(row, column);
    QCOMPARE(int(target.kind), kind);
    QCOMPARE(target.x, x);
    QCOMPARE(target.y, y);
}

void TestMapGrid::cellValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("value");
    // Only decimal integers inside the qint32 range count, with blanks and a sign allowed;
    // anything else gives an empty optional rather than 0.
    QTest::newRow("plain") << "42" << std::optional<qint32>(42);
    QTest::newRow("negative") << "-5" << std::optional<qint32>(-5);
    QTest::newRow("blanks and sign") << " +7 " << std::optional<qint32>(7);
    QTest::newRow("largest") << "2147483647" << std::optional<qint32>(Max);
    QTest::newRow("smallest") << "-2147483648" << std::optional<qint32>(Min);
    QTest::newRow("one above the range is no number") << "2147483648" << std::optional<qint32>();
    QTest::newRow("one below the range is no number") << "-2147483649" << std::optional<qint32>();
    QTest::newRow("text is no number, not 0") << "abc" << std::optional<qint32>();
    QTest::newRow("empty is no number, not 0") << "" << std::optional<qint32>();
    QTest::newRow("fraction") << "1.5" << std::optional<qint32>();
    QTest::newRow("hexadecimal") << "0x10" << std::optional<qint32>();
    QTest::newRow("trailing text") << "12abc" << std::optional<qint32>();
}

void TestMapGrid::cellValue()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, value);
    QCOMPARE(MapGrid::cellValue(text), value);
}

void TestMapGrid::bounds()
{
    // Counts from 0 up to MaxMapCount are allowed, and each axis may have up to MaxAxisSize
    // breakpoints.
    QVERIFY(MapGrid::mapCountFits(0));
    QVERIFY(MapGrid::mapCountFits(MapGrid::MaxMapCount));
    QVERIFY(!MapGrid::mapCountFits(MapGrid::MaxMapCount + 1));
    QVERIFY(!MapGrid::mapCountFits(std::numeric_limits<unsigned>::max()));
    QVERIFY(MapGrid::shapeFits(MapGrid::MaxAxisSize, MapGrid::MaxAxisSize));
    QVERIFY(!MapGrid::shapeFits(MapGrid::MaxAxisSize + 1, 1));
    // size + 1 would wrap to 0.
    QVERIFY(!MapGrid::shapeFits(1, std::numeric_limits<unsigned>::max()));
    // Lists at least as long as the 2 x 3 shape pass, even much longer ones; one list too short
    // fails, such as 5 values for 2 * 3 = 6 cells.
    QVERIFY(MapGrid::answerFits(2, 3, 2, 3, 6));
    QVERIFY(MapGrid::answerFits(2, 3, 5, 5, 50));
    QVERIFY(!MapGrid::answerFits(2, 3, 1, 3, 6));
    QVERIFY(!MapGrid::answerFits(2, 3, 2, 2, 6));
    QVERIFY(!MapGrid::answerFits(2, 3, 2, 3, 5));
}

void TestMapGrid::boundingBox_data()
{
    QTest::addColumn<QVector<CellBox>>("ranges");
    QTest::addColumn<CellBox>("expected");
    // The smallest box holding every range, cells between them included, and an empty box when
    // nothing is selected.
    QTest::newRow("nothing selected") << QVector<CellBox>{} << CellBox{};
    QTest::newRow("one cell") << QVector<CellBox>{box(2, 3, 2, 3)} << box(2, 3, 2, 3);
    // Rows run from 1 to 4 and columns from 1 to 5, taking in cells that neither range selected.
    QTest::newRow("two ranges take the cells between") << QVector<CellBox>{box(4, 1, 4, 1), box(1, 3, 2, 5)}
                                                       << box(1, 1, 4, 5);
    QTest::newRow("empty range counts for nothing") << QVector<CellBox>{CellBox{}, box(1, 1, 1, 2)} << box(1, 1, 1, 2);
}

void TestMapGrid::boundingBox()
{
    QFETCH(QVector<CellBox>, ranges);
    QFETCH(CellBox, expected);
    const CellBox found = MapGrid::boundingBox(ranges);
    // Two empty boxes match only on isEmpty; their coordinates are not compared.
    QCOMPARE(found.isEmpty(), expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(found.top, expected.top);
        QCOMPARE(found.left, expected.left);
        QCOMPARE(found.bottom, expected.bottom);
        QCOMPARE(found.right, expected.right);
    }
}

void TestMapGrid::stepping_data()
{
    QTest::addColumn<CellBox>("where");
    QTest::addColumn<TextGrid>("texts");
    QTest::addColumn<int>("step");
    QTest::addColumn<QVector<CellEdit>>("edits");
    // texts are the box's cell texts row by row; only cells holding a number produce an edit, in
    // table coordinates.
    QTest::newRow("text and empty cells are skipped")
        << box(1, 1, 1, 3) << TextGrid{{"5", "x", ""}} << +1 << QVector<CellEdit>{{1, 1, "6"}};
    QTest::newRow("down through zero") << box(1, 1, 1, 1) << TextGrid{{"0"}} << -1 << QVector<CellEdit>{{1, 1, "-1"}};
    // The largest number cannot rise further, so its cell produces no edit instead of wrapping
    // around.
    QTest::newRow("up stops at the largest number")
        << box(1, 1, 1, 2) << TextGrid{{"2147483646", "2147483647"}} << +1
        << QVector<CellEdit>{{1, 1, "2147483647"}};
    QTest::newRow("down stops at the smallest number")
        << box(1, 1, 2, 1) << TextGrid{{"-2147483647"}, {"-2147483648"}} << -1
        << QVector<CellEdit>{{1, 1, "-2147483648"}};
    // The box includes the corner; its text "3" is left alone while the breakpoints and the value
    // are stepped.
    QTest::newRow("breakpoints step, the corner does not")
        << box(0, 0, 1, 1) << TextGrid{{"3", "10"}, {"1", "7"}} << +1
        << QVector<CellEdit>{{0, 1, "11"}, {1, 0, "2"}, {1, 1, "8"}};
    // Texts are placed from the box's top-left cell, so texts[0][0] is cell (2, 3), and edits come
    // row by row.
    QTest::newRow("row by row from the box's corner")
        << box(2, 3, 3, 4) << TextGrid{{"1", "2"}, {"3", "4"}} << -1
        << QVector<CellEdit>{{2, 3, "0"}, {2, 4, "1"}, {3, 3, "2"}, {3, 4, "3"}};
}

void TestMapGrid::stepping()
{
    QFETCH(CellBox, where);
    QFETCH(TextGrid, texts);
    QFETCH(int, step);
    QFETCH(QVector<CellEdit>, edits);
    QCOMPARE(MapGrid::steppedCells(where, texts, step), edits);
}

void TestMapGrid::copiedText_data()
{
    QTest::addColumn<TextGrid>("texts");
    QTest::addColumn<QString>("text");
    // Each cell is followed by a tab and each row by a line end, so even the last field carries
    // its tab.
    QTest::newRow("one cell") << TextGrid{{"7"}} << "7\t\n";
    QTest::newRow("two rows") << TextGrid{{"1", "2"}, {"3", "4"}} << "1\t2\t\n3\t4\t\n";
    // An empty text still gets its tab, keeping later fields in their columns.
    QTest::newRow("cell without item keeps the columns") << TextGrid{{"", "10"}, {"1", "7"}} << "\t10\t\n1\t7\t\n";
}

void TestMapGrid::copiedText()
{
    QFETCH(TextGrid, texts);
    QFETCH(QString, text);
    QCOMPARE(MapGrid::copiedText(texts), text);
}

void TestMapGrid::copiedHtml_data()
{
    QTest::addColumn<TextGrid>("texts");
    QTest::addColumn<QString>("html");
    // Each row becomes a tr and each cell a td, between the fragment markers; cells that read as
    // numbers are marked x:num.
    QTest::newRow("numbers") << TextGrid{{"1", "2"}, {"3", "-4"}}
                             << "<!--StartFragment-->\n<table><tr>\n  <td x:num>1</td>\n  <td x:num>2</td>\n</tr>\n"
                                "<tr>\n  <td x:num>3</td>\n  <td x:num>-4</td>\n</tr>\n</table><!--EndFragment-->\n";
    // Text that is no number is escaped and left unmarked, and an empty cell gives an empty td.
    QTest::newRow("markup is escaped, not a number")
        << TextGrid{{"<b>&</b>", ""}}
        << "<!--StartFragment-->\n<table><tr>\n  <td>&lt;b&gt;&amp;&lt;/b&gt;</td>\n  <td></td>\n</tr>\n"
           "</table><!--EndFragment-->\n";
}

void TestMapGrid::copiedHtml()
{
    QFETCH(TextGrid, texts);
    QFETCH(QString, html);
    QCOMPARE(MapGrid::copiedHtml(texts), html);
}

void TestMapGrid::paste_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CellBox>("where");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<int>("badField");
    QTest::addColumn<QVector<CellEdit>>("edits");
    // parsePaste reports the 1-based line and field of the first field that is no number, or 0 and
    // 0; pastedCells lays the block from the box's top-left cell, cut at the box's edges.
    QTest::newRow("single cell takes the first field only")
        << "7\t8\t\n" << box(1, 1, 1, 1) << 0 << 0 << QVector<CellEdit>{{1, 1, "7"}};
    // Cells of the box outside the pasted block keep their contents rather than being cleared.
    QTest::newRow("copied row clears nothing right of or below it")
        << "7\t8\t\n" << box(1, 1, 2, 3) << 0 << 0 << QVector<CellEdit>{{1, 1, "7"}, {1, 2, "8"}};
    QTest::newRow("spreadsheet line ends")
        << "1\t2\r\n3\t4\r\n" << box(1, 1, 2, 2) << 0 << 0
        << QVector<CellEdit>{{1, 1, "1"}, {1, 2, "2"}, {2, 1, "3"}, {2, 2, "4"}};
    QTest::newRow("no line end after the last row")
        << "1\t2\n3\t4" << box(1, 1, 2, 2) << 0 << 0
        << QVector<CellEdit>{{1, 1, "1"}, {1, 2, "2"}, {2, 1, "3"}, {2, 2, "4"}};
    // An empty field writes nothing, so cell (1, 2) is untouched.
    QTest::newRow("empty field leaves its cell")
        << "1\t\t3\n" << box(1, 1, 1, 3) << 0 << 0 << QVector<CellEdit>{{1, 1, "1"}, {1, 3, "3"}};
    QTest::newRow("empty clipboard changes nothing") << "" << box(1, 1, 2, 2) << 0 << 0 << QVector<CellEdit>{};
    QTest::newRow("text field refuses the whole block")
        << "1\t2\nx\t4\n" << box(1, 1, 2, 2) << 2 << 1 << QVector<CellEdit>{};
    QTest::newRow("number out of range refuses") << "5\t2147483648\n" << box(1, 1, 1, 2) << 1 << 2
                                                 << QVector<CellEdit>{};
    QTest::newRow("fraction refuses") << "1.5" << box(1, 1, 1, 1) << 1 << 1 << QVector<CellEdit>{};
    // Fields outside the box are still checked: "abc" at field 3 refuses the block though the box
    // holds only field 1.
    QTest::newRow("field beyond the box refuses as well")
        << "1\t2\tabc\n" << box(1, 1, 1, 1) << 1 << 3 << QVector<CellEdit>{};
    // Numbers are written in plain form, so " +7 " becomes "7" and "-0" becomes "0".
    QTest::newRow("signs and blanks written plainly")
        << " +7 \t-0\n" << box(1, 1, 1, 2) << 0 << 0 << QVector<CellEdit>{{1, 1, "7"}, {1, 2, "0"}};
    QTest::newRow("corner is left out")
        << "9\t9\n9\t9\n" << box(0, 0, 1, 1) << 0 << 0 << QVector<CellEdit>{{0, 1, "9"}, {1, 0, "9"}, {1, 1, "9"}};
    QTest::newRow("block cut at the box")
        << "1\t2\t3\n4\t5\t6\n7\t8\t9\n" << box(2, 2, 3, 3) << 0 << 0
        << QVector<CellEdit>{{2, 2, "1"}, {2, 3, "2"}, {3, 2, "4"}, {3, 3, "5"}};
    // A shorter line fills fewer cells; row 1 gets one field and row 2 two.
    QTest::newRow("ragged rows") << "1\n2\t3\n" << box(1, 1, 2, 2) << 0 << 0
                                 << QVector<CellEdit>{{1, 1, "1"}, {2, 1, "2"}, {2, 2, "3"}};
    QTest::newRow("nothing selected") << "1\n" << CellBox{} << 0 << 0 << QVector<CellEdit>{};
}

void TestMapGrid::paste()
{
    QFETCH(QString, text);
    QFETCH(CellBox, where);
    QFETCH(int, badLine);
    QFETCH(int, badField);
    QFETCH(QVector<CellEdit>, edits);
    const MapGrid::PasteBlock block = MapGrid::parsePaste(text);
    QCOMPARE(block.badLine, badLine);
    QCOMPARE(block.badField, badField);
    // A block is valid exactly when no bad line was found.
    QCOMPARE(block.isValid(), badLine == 0);
    QCOMPARE(MapGrid::pastedCells(where, block), edits);
}

void TestMapGrid::copyPastesBack()
{
    // Copied text parses back; the two empty cells leave their targets untouched, so six cells
    // yield four edits, and both qint32 extremes survive the round trip.
    const TextGrid texts{{"", "-1", "2147483647"}, {"0", "", "-2147483648"}};
    const MapGrid::PasteBlock block = MapGrid::parsePaste(MapGrid::copiedText(texts));
    QVERIFY(block.isValid());
    const QVector<CellEdit> edits = MapGrid::pastedCells(box(4, 4, 5, 6), block);
    QCOMPARE(edits, (QVector<CellEdit>{{4, 5, "-1"}, {4, 6, "2147483647"}, {5, 4, "0"}, {5, 6, "-2147483648"}}));
}

// Only free functions are tested, so no application object is created.
QTEST_APPLESS_MAIN(TestMapGrid)
#include "tst_mapgrid.moc"
