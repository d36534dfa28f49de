// The window's small widgets on their own: the tag marker on a plot's time
// axis, the fault list window and the status bar's eliding label.

#include "axistag.h"
#include "commandssender.h"
#include "comport.h"
#include "elidedlabel.h"
#include "faultsdisplay.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <qcustomplot.h>

#include <memory>

Q_DECLARE_METATYPE(std::vector<FaultItemData>)

namespace {

// Collects every item of one type from the plot, in the plot's item order; qobject_cast skips
// items of other types. Callers take value(0), which yields nullptr when none was found, so a
// later QVERIFY or dereference catches a missing item.
template<typename Item>
QList<Item *> itemsOf(QCustomPlot &plot)
{
    QList<Item *> found;
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto *item = qobject_cast<Item *>(plot.item(i)))
            found.append(item);
    }
    return found;
}

// The texts of a table, row by row; a cell without item reads "-".
QList<QStringList> tableTexts(const QTableWidget *table)
{
    QList<QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            // The "-" lets a cell that has no item be told apart from one whose text is empty.
            cells.append(item ? item->text() : QStringLiteral("-"));
        }
        rows.append(cells);
    }
    return rows;
}

// Arguments come in the table's column order, fault id before component id, as the expected rows
// bear out: fault(1, 2, 17, 4102, 3) reads 4102 under "Fault ID" and 3 under "Component ID".
FaultItemData fault(uint8_t type, uint8_t mode, uint16_t category, uint16_t faultId, uint16_t componentId)
{
    return {type, mode, category, componentId, faultId};
}

} // namespace

class TestPanelWidgets : public QObject
{
    Q_OBJECT

private slots:
    void tagItems();
    void tagPosition();
    void tagGoesWithItsItems();
    void tagAfterThePlotDroppedItsItems();

    void faultListForm();
    void faultList_data();
    void faultList();
    void faultListAfterAnother_data();
    void faultListAfterAnother();

    void elidedLabel_data();
    void elidedLabel();

private:
    // Every fault-list test builds its own ComPort from this catalog, because the display needs a
    // CommandsSender and the sender needs a port.
    PortCatalog noPorts{PortCatalog::WithoutSystemPorts};
};

// An AxisTag puts exactly three items on its axis's plot, chained by parent anchors: the label
// hangs on the arrow's start, the start on the arrow's end, and the end on a hidden tracer. Moving
// the tracer therefore moves the whole tag.
void TestPanelWidgets::tagItems()
{
    QCustomPlot plot;
    auto *tag = new AxisTag(plot.xAxis);
    tag->setText(QStringLiteral("Clutch slip"));
    QCOMPARE(tag->parent(), plot.xAxis);
    QCOMPARE(tag->text(), QStringLiteral("Clutch slip"));
    QCOMPARE(plot.itemCount(), 3);

    QCPItemTracer *tracer = itemsOf<QCPItemTracer>(plot).value(0);
    QCPItemLine *arrow = itemsOf<QCPItemLine>(plot).value(0);
    QCPItemText *label = itemsOf<QCPItemText>(plot).value(0);
    QVERIFY(tracer && arrow && label);
    QVERIFY(!tracer->visible());
    QCOMPARE(tracer->position->typeX(), QCPItemPosition::ptPlotCoords);
    QCOMPARE(tracer->position->typeY(), QCPItemPosition::ptAxisRectRatio);
    QCOMPARE(tracer->position->keyAxis(), plot.xAxis);
    // The tracer's key follows the x axis in plot coordinates, while its y is a ratio of the axis
    // rect; 1.0 is the rect's bottom edge, where the x axis runs.
    QCOMPARE(tracer->position->coords(), QPointF(0, 1.0));

    QCOMPARE(arrow->layer()->name(), QStringLiteral("overlay"));
    QVERIFY(!arrow->clipToAxisRect());
    QCOMPARE(arrow->head().style(), QCPLineEnding::esSpikeArrow);
    QCOMPARE(arrow->head().width(), 8.0);
    QCOMPARE(arrow->head().length(), 10.0);
    QCOMPARE(arrow->end->parentAnchor(), tracer->position);
    QCOMPARE(arrow->start->parentAnchor(), arrow->end);
    // The start's coordinates are taken relative to the arrow's end, so the label sits a fixed
    // offset from the tip.
    QCOMPARE(arrow->start->coords(), QPointF(0, -25));

    QCOMPARE(label->text(), QStringLiteral("Clutch slip"));
    QCOMPARE(label->layer()->name(), QStringLiteral("overlay"));
    QCOMPARE(label->rotation(), -90.0);
    QVERIFY(!label->clipToAxisRect());
    QCOMPARE(label->padding(), QMargins());
    QCOMPARE(label->brush(), QBrush(Qt::white));
    QCOMPARE(label->pen(), QPen(Qt::blue));
    QCOMPARE(int(label->positionAlignment()), 0xC4);
    QCOMPARE(label->position->parentAnchor(), arrow->start);
}

// updatePosition(0.5) moves only the tracer's key, and y stays at the bottom ratio. The arrow's
// tip takes the axis offset (7 here) as its coordinates, so it clears the gap between the rect and
// an offset axis.
void TestPanelWidgets::tagPosition()
{
    QCustomPlot plot;
    plot.xAxis->setOffset(7);
    auto *tag = new AxisTag(plot.xAxis);
    tag->updatePosition(0.5);
    QCPItemTracer *tracer = itemsOf<QCPItemTracer>(plot).value(0);
    QCOMPARE(tracer->position->coords(), QPointF(0.5, 1.0));
    QCOMPARE(itemsOf<QCPItemLine>(plot).value(0)->end->coords(), QPointF(0, 7));
}

// Deleting one tag removes its own three items and nothing else: the kept tag's three items remain
// and its label still reads "kept".
void TestPanelWidgets::tagGoesWithItsItems()
{
    QCustomPlot plot;
    auto *kept = new AxisTag(plot.xAxis);
    kept->setText(QStringLiteral("kept"));
    delete new AxisTag(plot.xAxis);
    QCOMPARE(plot.itemCount(), 3);
    QCOMPARE(itemsOf<QCPItemText>(plot).value(0)->text(), QStringLiteral("kept"));
}

// The plot may drop items on its own; the tag then touches none of them.
void TestPanelWidgets::tagAfterThePlotDroppedItsItems()
{
    QCustomPlot plot;
    auto *tag = new AxisTag(plot.xAxis);
    // The plot frees the tag's items here; setText and updatePosition must then leave them alone.
    // text() reads empty because no label is left, and deleting the tag leaves the count at 0.
    plot.clearItems();
    tag->setText(QStringLiteral("gone"));
    tag->updatePosition(3);
    QCOMPARE(tag->text(), QString());
    delete tag;
    QCOMPARE(plot.itemCount(), 0);
}

void TestPanelWidgets::faultListForm()
{
    ComPort port(noPorts);
    CommandsSender sender(port);
    FaultsDisplay display(sender);
    QCOMPARE(display.objectName(), QStringLiteral("FaultsDisplay"));
    QCOMPARE(display.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(display.size(), QSize(661, 300));
    QVERIFY(display.isWindow());
    // Looked up by object name, so renaming the table or the button in the form breaks these
    // lookups.
    auto *table = display.findChild<QTableWidget *>(QStringLiteral("faultList"));
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 6);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!table->wordWrap());
    QCOMPARE(table->horizontalHeader()->defaultSectionSize(), 106);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers.append(table->horizontalHeaderItem(column)->text());
    QCOMPARE(headers, QStringList({"Type", "Mode", "Category", "Fault ID", "Component ID", "Fault Description"}));
    QCOMPARE(display.findChild<QPushButton *>(QStringLiteral("refreshButton"))->text(), QStringLiteral("Refresh"));
}

// Type 0 reads "Fault", 1 reads "Warning", and 255 also reads "Fault". Modes 0, 5 and 9 read "-".
// Ids are shown in decimal: 0x34 gives "52" and 0x3F1 gives "1009". The description depends on
// category and fault id together, so 17/65535 and 17/4098 share one text.
void TestPanelWidgets::faultList_data()
{
    QTest::addColumn<std::vector<FaultItemData>>("faults");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("warning with its text")
        << std::vector<FaultItemData>{fault(1, 2, 17, 4102, 3)}
        << QList<QStringList>{{"Warning", "Continuous", "17", "4102", "3", "Unable to synchtonize gear hi"}};
    QTest::newRow("two ids, one text")
        << std::vector<FaultItemData>{fault(0, 3, 17, 65535, 0), fault(2, 4, 17, 4098, 65535)}
        << QList<QStringList>{{"Fault", "RunFault", "17", "65535", "0", "No shifter fork movement"},
                              {"Fault", "Inactive", "17", "4098", "65535", "No shifter fork movement"}};
    QTest::newRow("unknown mode, id and category")
        << std::vector<FaultItemData>{fault(0, 0, 1, 0x34, 1), fault(255, 5, 5, 1, 2), fault(0, 1, 4, 0x3F1, 9)}
        << QList<QStringList>{{"Fault", "-", "1", "52", "1", "-"},
                              {"Fault", "-", "5", "1", "2", "-"},
                              {"Fault", "Intermitten", "4", "1009", "9", "System error No calibration"}};
    QTest::newRow("empty list") << std::vector<FaultItemData>{} << QList<QStringList>{};
}

// A fresh display for each row, so the table starts out empty before the single response is shown.
void TestPanelWidgets::faultList()
{
    QFETCH(std::vector<FaultItemData>, faults);
    QFETCH(QList<QStringList>, rows);
    ComPort port(noPorts);
    CommandsSender sender(port);
    FaultsDisplay display(sender);
    display.faultGetFaultsResp(std::move(faults));
    QCOMPARE(tableTexts(display.findChild<QTableWidget *>()), rows);
}

// The second list replaces the first in place. A row of the new list that has no mode or
// description text must not keep the first list's text, and rows past the new list's end must go.
void TestPanelWidgets::faultListAfterAnother_data()
{
    QTest::addColumn<std::vector<FaultItemData>>("second");
    QTest::addColumn<QList<QStringList>>("rows");
    // The first list fills every cell of its three rows.
    QTest::newRow("a cell the new list leaves empty is cleared")
        << std::vector<FaultItemData>{fault(0, 9, 9, 9, 9), fault(1, 1, 2, 0x101, 4)}
        << QList<QStringList>{{"Fault", "-", "9", "9", "9", "-"},
                              {"Warning", "Intermitten", "2", "257", "4", "ADC Input value lower than expected"}};
    QTest::newRow("shorter list leaves its rows only")
        << std::vector<FaultItemData>{fault(0, 2, 3, 0x203, 0)}
        << QList<QStringList>{{"Fault", "Continuous", "3", "515", "0", "Power output resistance out of spec"}};
    QTest::newRow("empty list empties the table") << std::vector<FaultItemData>{} << QList<QStringList>{};
}

void TestPanelWidgets::faultListAfterAnother()
{
    QFETCH(std::vector<FaultItemData>, second);
    QFETCH(QList<QStringList>, rows);
    ComPort port(noPorts);
    CommandsSender sender(port);
    FaultsDisplay display(sender);
    // Three warnings that give every one of the six cells a text.
    display.faultGetFaultsResp({fault(1, 1, 1, 1, 1), fault(1, 2, 1, 2, 2), fault(1, 3, 1, 3, 3)});
    display.faultGetFaultsResp(std::move(second));
    QCOMPARE(tableTexts(display.findChild<QTableWidget *>()), rows);
}

// Each width is tried plain and with a bold stylesheet; the stylesheet changes the font, so widths
// and the elision point differ between the two.
void TestPanelWidgets::elidedLabel_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<double>("share");
    for (const QString &style : {QString(), QStringLiteral("color: #b00000; font-weight: bold")}) {
        const char *look = style.isEmpty() ? "plain" : "bold red";
        QTest::addRow("%s, whole width", look) << style << 1.0;
        QTest::addRow("%s, half width", look) << style << 0.5;
        QTest::addRow("%s, its minimum width", look) << style << 0.0;
    }
}

// Whatever the width, the label paints what a plain label would paint with
// the text cut to fit; it asks for the width of a short text whole, of a long
// one in part, and needs only the "…".
void TestPanelWidgets::elidedLabel()
{
    QFETCH(QString, styleSheet);
    QFETCH(double, share);
    const QString text = QStringLiteral("CAN dump file cannot be written: only 4 of 11 bytes written (the disk may be "
                                        "full or a file size limit reached). Lines not written: 2");
    ElidedLabel label;
    label.setStyleSheet(styleSheet);
    label.setWholeText(text);
    label.ensurePolished();
    QLabel whole(text);
    whole.setStyleSheet(styleSheet);
    QCOMPARE(label.sizeHint().height(), whole.sizeHint().height());
    // A long text must not make the layout ask for its full width: the hint stays under half of
    // what a plain QLabel would want.
    QVERIFY(label.sizeHint().width() < whole.sizeHint().width() / 2);
    QCOMPARE(label.minimumSizeHint().height(), whole.minimumSizeHint().height());
    // The narrowest the label may become is the ellipsis alone.
    QCOMPARE(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(QStringLiteral("\u2026")));
    ElidedLabel shortLabel;
    shortLabel.setStyleSheet(styleSheet);
    shortLabel.setWholeText(QStringLiteral("Lines not written: 2"));
    QLabel shortWhole(shortLabel.text());
    shortWhole.setStyleSheet(styleSheet);
    // A short text is not shortened in the hint: it asks for exactly what a plain label asks for.
    QCOMPARE(shortLabel.sizeHint(), shortWhole.sizeHint());

    // A share of 0 stands for the minimum width, where only "…" fits.
    const int width = share > 0 ? int(share * whole.sizeHint().width()) : label.minimumSizeHint().width();
    label.resize(width, label.sizeHint().height());
    // text() and the tool tip keep the whole text; only shownText() is cut.
    QCOMPARE(label.text(), text);
    QCOMPARE(label.toolTip(), text);
    const QString shown = label.shownText();
    if (share == 1.0) {
        QCOMPARE(shown, text);
    } else {
        // A cut text is a prefix of the whole followed by "…". At the minimum width it must be
        // shorter than 2 characters, i.e. the ellipsis alone.
        QVERIFY2(shown.endsWith(QStringLiteral("\u2026")) && text.startsWith(shown.chopped(1)), qPrintable(shown));
        QVERIFY(shown.size() < (share > 0 ? text.size() : 2));
    }

    QLabel plain(shown);
    plain.setStyleSheet(styleSheet);
    plain.resize(label.size());
    // A pixel-for-pixel comparison: the label must paint its shown text exactly as a QLabel of the
    // same size and style would.
    QCOMPARE(label.grab().toImage(), plain.grab().toImage());
}

QTEST_MAIN(TestPanelWidgets)
#include "tst_panelwidgets.moc"
