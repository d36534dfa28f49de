// The secondary window's viewers on their own: the value viewer's rows, the
// plot viewer's selector and series, the chart view's zoom and scroll, and
// the empty data selector.

#include "chartview.h"
#include "dataselector.h"
#include "loggerchannels.h"
#include "plotviewer.h"
#include "valueviewer.h"
#include "windowtestmain.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <numeric>

using QtCharts::QChart;
using QtCharts::QLineSeries;
using QtCharts::QValueAxis;

using Sample = std::vector<int>;
using Labels = QMap<int, QString>;

// Registers the two aliases so they can be QTest data columns.
Q_DECLARE_METATYPE(Sample)
Q_DECLARE_METATYPE(Labels)

namespace {

// Writes each label under LoggerChannels::labelKey of its channel, in the settings the viewers
// read when they name rows.
void storeLabels(const Labels &labels)
{
    QSettings settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"));
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        settings.setValue(LoggerChannels::labelKey(it.key()), it.value());
}

// A right click switches the viewers' display mode, as the tests below show.
void rightClick(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::RightButton);
}

// The widgets of one value-viewer row, by grid position.
struct ValueRow {
    QLabel *name;
    QLabel *value;
    QCheckBox *box;
};

// Grid row 0 holds no channel, so channel n sits in grid row n + 1, with name, value and box in
// columns 0, 1 and 2; itemAtPosition gives null past the last row, so channel must be below
// valueRows.
ValueRow valueRow(const ValueViewer &viewer, int channel)
{
    auto *grid = viewer.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    auto widgetAt = [&](int column) { return grid->itemAtPosition(channel + 1, column)->widget(); };
    return {qobject_cast<QLabel *>(widgetAt(0)), qobject_cast<QLabel *>(widgetAt(1)),
            qobject_cast<QCheckBox *>(widgetAt(2))};
}

int valueRows(const ValueViewer &viewer)
{
    // One less than the grid's rows, for the same reserved first row.
    return viewer.findChild<QGridLayout *>(QStringLiteral("gridLayout"))->rowCount() - 1;
}

QString headerText(const ValueViewer &viewer, const char *name)
{
    // Finds a header label by object name, such as "seqNo".
    return viewer.findChild<QLabel *>(QLatin1String(name))->text();
}

// "name value" for every row; a row whose name is hidden reads "-".
QStringList shownRows(const ValueViewer &viewer)
{
    QStringList rows;
    for (int channel = 0; channel < valueRows(viewer); ++channel) {
        const ValueRow row = valueRow(viewer, channel);
        rows.append(row.name->isHidden() ? QStringLiteral("-") : row.name->text() + QLatin1Char(' ') + row.value->text());
    }
    return rows;
}

int shownBoxes(const ValueViewer &viewer)
{
    int count = 0;
    for (int channel = 0; channel < valueRows(viewer); ++channel)
        count += !valueRow(viewer, channel).box->isHidden();
    return count;
}

QFormLayout *selectorLayout(const PlotViewer &viewer)
{
    // The first QFormLayout below the viewer is taken as the selector panel's layout, with one row
    // per channel in order.
    return viewer.findChild<QFormLayout *>();
}

QStringList selectorTexts(const PlotViewer &viewer)
{
    QStringList texts;
    QFormLayout *layout = selectorLayout(viewer);
    for (int row = 0; row < layout->rowCount(); ++row)
        texts.append(qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)->widget())->text());
    return texts;
}

QCheckBox *selectorBox(const PlotViewer &viewer, int channel)
{
    // The field column of the same row holds that channel's check box.
    return qobject_cast<QCheckBox *>(selectorLayout(viewer)->itemAt(channel, QFormLayout::FieldRole)->widget());
}

QChart *chartOf(const PlotViewer &viewer)
{
    return viewer.findChild<ChartView *>()->chart();
}

// QMap keeps keys sorted, so keys() reads "Gear" before "data 1": capitals sort before small
// letters.
QMap<QString, QList<QPointF>> seriesPoints(const PlotViewer &viewer)
{
    QMap<QString, QList<QPointF>> points;
    for (QtCharts::QAbstractSeries *series : chartOf(viewer)->series())
        points.insert(series->name(), static_cast<QLineSeries *>(series)->points());
    return points;
}

// Checks exactly these selector rows and applies them with two right clicks.
void select(PlotViewer &viewer, const QList<int> &channels)
{
    rightClick(&viewer);
    // Every row is set, so a channel checked before but not listed here ends up unchecked.
    for (int channel = 0; channel < selectorLayout(viewer)->rowCount(); ++channel)
        selectorBox(viewer, channel)->setChecked(channels.contains(channel));
    rightClick(&viewer);
}

QValueAxis *axis(QChart *chart, Qt::Orientation orientation)
{
    // Takes the first axis of that orientation; the chart is expected to hold one of each.
    return static_cast<QValueAxis *>(chart->axes(orientation).first());
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // The event's button is always left; buttons gives what is held after the event, so a release
    // passes NoButton.
    QMouseEvent event(type, pos, target->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Zoom and scroll move the axes of the chart's series, so the chart needs one.
ChartView *shownChart(PlotViewer &viewer)
{
    select(viewer, {0});
    viewer.show();
    // Returns null when the window never shows, which callers turn into a failed QVERIFY.
    return QTest::qWaitForWindowExposed(&viewer) ? viewer.findChild<ChartView *>() : nullptr;
}

void dragRubberBand(ChartView *view)
{
    QWidget *viewport = view->viewport();
    // An 80 by 80 pixel drag across the viewport's centre, enough to draw a rubber band.
    const QPoint from = viewport->rect().center() - QPoint(40, 40);
    const QPoint to = viewport->rect().center() + QPoint(40, 40);
    sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

class TestViewers : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void valueViewerBeforeFirstSample();
    void valueRows_data();
    void valueRows();
    void valueHeader();
    void valueRowNameReadOnce();
    void valueDisplayModes();

    void plotSelectorBeforeFirstSample();
    void plotSelectorRows_data();
    void plotSelectorRows();
    void plotTime_data();
    void plotTime();
    void plotSeriesFollowSelection();
    void plotPointBudget_data();
    void plotPointBudget();

    void chartKeys_data();
    void chartKeys();
    void chartScroll_data();
    void chartScroll();
    void chartTouchGuard();

    void dataSelectorStaysEmpty();
};

void TestViewers::init()
{
    // QTest calls init before every test, so each starts from what forgetWorkbenchState leaves.
    forgetWorkbenchState();
}

void TestViewers::valueViewerBeforeFirstSample()
{
    ValueViewer viewer;
    QCOMPARE(viewer.objectName(), QStringLiteral("ValueViewer"));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(viewer.size(), QSize(400, 300));
    QCOMPARE(headerText(viewer, "seqNo"), QStringLiteral("SeqNo: "));
    QCOMPARE(headerText(viewer, "timestamp"), QStringLiteral("Timestamp: "));
    // Before any sample the grid holds only two items and no channel rows.
    QCOMPARE(viewer.findChild<QGridLayout *>(QStringLiteral("gridLayout"))->count(), 2);
}

void TestViewers::valueRows_data()
{
    QTest::addColumn<Labels>("labels");
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<QStringList>("rows");
    // Default names count from one: channel 0 is "data 1".
    QTest::newRow("default names count from one")
        << Labels{} << QList<Sample>{{5, 6, 7}} << QStringList{"data 1 5", "data 2 6", "data 3 7"};
    QTest::newRow("stored label names channel 0")
        << Labels{{0, "Oil temp"}} << QList<Sample>{{-5, 6}} << QStringList{"Oil temp -5", "data 2 6"};
    // The second sample has five values, so rows 4 and 5 are added; label key 3 names the fourth
    // row "Gear" and the fifth keeps "data 5".
    QTest::newRow("longer sample adds rows named from their keys")
        << Labels{{3, "Gear"}} << QList<Sample>{{1, 2, 3}, {4, 5, 6, 7, 8}}
        << QStringList{"data 1 4", "data 2 5", "data 3 6", "Gear 7", "data 5 8"};
    // Row 3 gets no value from the second sample and keeps 3.
    QTest::newRow("shorter sample keeps the last value of the rest")
        << Labels{} << QList<Sample>{{1, 2, 3}, {9, 8}} << QStringList{"data 1 9", "data 2 8", "data 3 3"};
    QTest::newRow("empty sample changes no row")
        << Labels{} << QList<Sample>{{1, 2}, {}} << QStringList{"data 1 1", "data 2 2"};
    QStringList full;
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        full.append(QStringLiteral("data %1 %2").arg(channel + 1).arg(channel));
    // Values 0 to 999; rows stop at LoggerChannels::Count, each showing its own channel number.
    Sample tooLong(1000);
    std::iota(tooLong.begin(), tooLong.end(), 0);
    QTest::newRow("sample longer than the logger's channels") << Labels{} << QList<Sample>{tooLong} << full;
}

void TestViewers::valueRows()
{
    QFETCH(Labels, labels);
    QFETCH(QList<Sample>, samples);
    QFETCH(QStringList, rows);
    storeLabels(labels);
    ValueViewer viewer;
    for (const Sample &sample : samples)
        viewer.update(1, 2, sample);
    QCOMPARE(shownRows(viewer), rows);
    // In the first mode every row shows its box.
    QCOMPARE(shownBoxes(viewer), rows.size());
}

void TestViewers::valueHeader()
{
    ValueViewer viewer;
    // Both header values are unsigned 32-bit and print in full, up to 4294967295, without turning
    // negative.
    viewer.update(4294967295u, 4294967294u, {});
    QCOMPARE(headerText(viewer, "seqNo"), QStringLiteral("SeqNo: 4294967295"));
    QCOMPARE(headerText(viewer, "timestamp"), QStringLiteral("Timestamp: 4294967294"));
}

void TestViewers::valueRowNameReadOnce()
{
    ValueViewer viewer;
    viewer.update(1, 2, {1});
    storeLabels({{0, QStringLiteral("Later")}});
    viewer.update(2, 3, {1});
    // The name is read once when the row is made, so a label stored later leaves this viewer's row
    // alone and only a viewer made afterwards picks it up.
    QCOMPARE(valueRow(viewer, 0).name->text(), QStringLiteral("data 1"));
    ValueViewer opened;
    opened.update(1, 2, {1});
    QCOMPARE(valueRow(opened, 0).name->text(), QStringLiteral("Later"));
}

// The first right click shows every row with its box, the second keeps the
// checked rows without boxes; other buttons do nothing.
void TestViewers::valueDisplayModes()
{
    ValueViewer viewer;
    viewer.update(1, 2, {10, 20, 30});
    // Left and middle clicks before any right click change nothing; all three boxes stay.
    QTest::mouseClick(&viewer, Qt::LeftButton);
    QTest::mouseClick(&viewer, Qt::MiddleButton);
    QCOMPARE(shownBoxes(viewer), 3);

    rightClick(&viewer);
    QCOMPARE(shownRows(viewer), QStringList({"data 1 10", "data 2 20", "data 3 30"}));
    valueRow(viewer, 1).box->setChecked(false);
    // Unchecking a box in this mode hides nothing yet.
    QCOMPARE(shownRows(viewer), QStringList({"data 1 10", "data 2 20", "data 3 30"}));

    rightClick(&viewer);
    // The second right click hides the unchecked row's name and value and every box; a left click
    // afterwards still changes nothing.
    QCOMPARE(shownRows(viewer), QStringList({"data 1 10", "-", "data 3 30"}));
    QVERIFY(valueRow(viewer, 1).value->isHidden());
    QCOMPARE(shownBoxes(viewer), 0);
    QTest::mouseClick(&viewer, Qt::LeftButton);
    QCOMPARE(shownBoxes(viewer), 0);

    rightClick(&viewer);
    // A third right click returns to the first mode, with every row and box shown again.
    QCOMPARE(shownRows(viewer), QStringList({"data 1 10", "data 2 20", "data 3 30"}));
    QCOMPARE(shownBoxes(viewer), 3);
}

void TestViewers::plotSelectorBeforeFirstSample()
{
    storeLabels({{2, QStringLiteral("Gear")}});
    PlotViewer viewer;
    QCOMPARE(viewer.objectName(), QStringLiteral("PlotViewer"));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Form"));
    // Five selector rows exist before any sample; label key 2 names the third.
    QCOMPARE(selectorTexts(viewer), QStringList({"data 1", "data 2", "Gear", "data 4", "data 5"}));
    for (int channel = 0; channel < 5; ++channel)
        QVERIFY(!selectorBox(viewer, channel)->isChecked());
    QVERIFY(selectorLayout(viewer)->parentWidget()->isHidden());
    QChart *chart = chartOf(viewer);
    QVERIFY(chart->series().isEmpty());
    // Default axes run 0 to 200 across and 0 to 1024 up.
    QCOMPARE(axis(chart, Qt::Horizontal)->min(), 0.0);
    QCOMPARE(axis(chart, Qt::Horizontal)->max(), 200.0);
    QCOMPARE(axis(chart, Qt::Vertical)->min(), 0.0);
    QCOMPARE(axis(chart, Qt::Vertical)->max(), 1024.0);
}

void TestViewers::plotSelectorRows_data()
{
    QTest::addColumn<Labels>("labels");
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<QStringList>("rows");
    const QStringList initial{"data 1", "data 2", "data 3", "data 4", "data 5"};
    // Eight values add rows for channels 5, 6 and 7, and key 6 names the seventh row.
    QTest::newRow("eight values add three rows")
        << Labels{{6, "Gear"}} << QList<Sample>{Sample(8)} << initial + QStringList{"data 6", "Gear", "data 8"};
    // The selector never has fewer than its first five rows.
    QTest::newRow("fewer values than rows add none") << Labels{} << QList<Sample>{Sample(3)} << initial;
    QStringList full;
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        full.append(LoggerChannels::defaultLabel(channel));
    // Rows stop at LoggerChannels::Count whatever the sample length, each with its default label.
    QTest::newRow("sample longer than the logger's channels") << Labels{} << QList<Sample>{Sample(1000)} << full;
}

void TestViewers::plotSelectorRows()
{
    QFETCH(Labels, labels);
    QFETCH(QList<Sample>, samples);
    QFETCH(QStringList, rows);
    storeLabels(labels);
    PlotViewer viewer;
    for (const Sample &sample : samples)
        viewer.update(1, 2, sample);
    QCOMPARE(selectorTexts(viewer), rows);
}

void TestViewers::plotTime_data()
{
    QTest::addColumn<uint>("seqNo");
    QTest::addColumn<uint>("timestamp");
    QTest::addColumn<double>("x");
    // x is in seconds: a timestamp of 2500 ms plots at 2.5.
    QTest::newRow("unit's milliseconds") << 7u << 2500u << 2.5;
    // A timestamp of 0 counts as no clock, and x comes from seqNo at a tenth of a second each, so
    // 25 plots at 2.5.
    QTest::newRow("no clock: ten samples a second") << 25u << 0u << 2.5;
    // 7 / 10 must equal the double 0.7 exactly, which a single-precision division would not give.
    QTest::newRow("no clock, no single-precision rounding") << 7u << 0u << 0.7;
    // 16777217 ms is 2^24 + 1, which a float cannot hold, so x must be computed in double to end
    // in .217.
    QTest::newRow("clock beyond 2^24 ms keeps its milliseconds") << 1u << 16777217u << 16777.217;
    QTest::newRow("largest clock") << 1u << 4294967295u << 4294967.295;
}

void TestViewers::plotTime()
{
    QFETCH(uint, seqNo);
    QFETCH(uint, timestamp);
    QFETCH(double, x);
    PlotViewer viewer;
    // The channel is selected first so the sample lands in a series.
    select(viewer, {0});
    viewer.update(seqNo, timestamp, {2000});
    // The series is named after its channel, "data 1" for channel 0.
    const QList<QPointF> points = seriesPoints(viewer).value(QStringLiteral("data 1"));
    QCOMPARE(points.size(), 1);
    QCOMPARE(points[0].x(), x);
    QCOMPARE(points[0].y(), 2000.0);
}

void TestViewers::plotSeriesFollowSelection()
{
    storeLabels({{2, QStringLiteral("Gear")}});
    PlotViewer viewer;
    QWidget *panel = selectorLayout(viewer)->parentWidget();
    rightClick(&viewer);
    QVERIFY(!panel->isHidden());
    selectorBox(viewer, 0)->setChecked(true);
    selectorBox(viewer, 2)->setChecked(true);
    selectorBox(viewer, 4)->setChecked(true);
    // Checking boxes while the panel is open makes no series yet; the next right click applies the
    // choice.
    QVERIFY(chartOf(viewer)->series().isEmpty());
    rightClick(&viewer);
    QVERIFY(panel->isHidden());
    QCOMPARE(seriesPoints(viewer).keys(), QStringList({"Gear", "data 1", "data 5"}));

    // Timestamps 1000 and 2000 give x of 1 and 2; "Gear" is channel 2, so its y values are 12 and
    // 22.
    viewer.update(1, 1000, {10, 11, 12});
    viewer.update(2, 2000, {20, 21, 22});
    QMap<QString, QList<QPointF>> points = seriesPoints(viewer);
    QCOMPARE(points.value(QStringLiteral("data 1")), QList<QPointF>({{1, 10}, {2, 20}}));
    QCOMPARE(points.value(QStringLiteral("Gear")), QList<QPointF>({{1, 12}, {2, 22}}));
    // Channel 4 gets no value from three-value samples, so its series stays empty.
    QVERIFY(points.value(QStringLiteral("data 5")).isEmpty());
    for (QtCharts::QAbstractSeries *series : chartOf(viewer)->series())
        QCOMPARE(series->attachedAxes().size(), 2);

    // The panel opens with the choice as it was; other buttons do nothing.
    rightClick(&viewer);
    QVERIFY(selectorBox(viewer, 2)->isChecked());
    QTest::mouseClick(&viewer, Qt::LeftButton);
    QVERIFY(!panel->isHidden());
    // Unchecking data 1 and closing the panel removes its series.
    selectorBox(viewer, 0)->setChecked(false);
    rightClick(&viewer);
    QCOMPARE(seriesPoints(viewer).keys(), QStringList({"Gear", "data 5"}));

    select(viewer, {0, 2, 4});
    // data 1 comes back empty, its points gone with its series, while Gear, selected all along,
    // keeps both.
    QVERIFY(seriesPoints(viewer).value(QStringLiteral("data 1")).isEmpty());
    QCOMPARE(seriesPoints(viewer).value(QStringLiteral("Gear")).size(), 2);
}

void TestViewers::plotPointBudget_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("kept");
    for (int channels : {LoggerChannels::Count, 40}) {
        // A series may grow to its share plus an eighth before being cut back to the share, so
        // trimming comes in batches: with a share of 80, a series holds 90 points, drops to 80 at
        // the 91st sample and again at the 102nd.
        const int share = PlotViewer::PointBudget / channels;
        const int most = share + share / 8;
        QTest::addRow("%d series: up to an eighth over the share is kept", channels) << channels << most << most;
        QTest::addRow("%d series: beyond that the oldest go", channels) << channels << most + 1 << share;
        QTest::addRow("%d series: and again an eighth later", channels) << channels << 2 * (most + 1) - share << share;
    }
}

// A long run keeps every series' newest points within the viewer's budget.
void TestViewers::plotPointBudget()
{
    QFETCH(int, channels);
    QFETCH(int, samples);
    QFETCH(int, kept);
    PlotViewer viewer;
    // A first sample with one zero per channel makes enough selector rows to select them all; it
    // lands in no series, since nothing is selected yet.
    viewer.update(0, 0, Sample(size_t(channels)));
    QList<int> all;
    for (int channel = 0; channel < channels; ++channel)
        all.append(channel);
    select(viewer, all);
    for (int seqNo = 1; seqNo <= samples; ++seqNo)
        viewer.update(unsigned(seqNo), 0, Sample(size_t(channels), seqNo));
    const QMap<QString, QList<QPointF>> points = seriesPoints(viewer);
    QCOMPARE(points.size(), channels);
    for (const QList<QPointF> &series : points) {
        QCOMPARE(series.size(), kept);
        QCOMPARE(series.first().y(), double(samples - kept + 1));
        QCOMPARE(series.last().y(), double(samples));
    }
}

void TestViewers::chartKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QRectF>("range"); // x min, y min, x width, y height
    // Plus halves both ranges about their centre, x 0..200 to 50..150 and y 0..1024 to 256..768;
    // minus doubles them to -100..300 and -512..1536.
    QTest::newRow("plus zooms in") << QList<int>{Qt::Key_Plus} << QRectF(50, 256, 100, 512);
    QTest::newRow("minus zooms out") << QList<int>{Qt::Key_Minus} << QRectF(-100, -512, 400, 2048);
    // 0 restores the default range after both a zoom and a scroll.
    QTest::newRow("0 resets the zoom") << QList<int>{Qt::Key_Plus, Qt::Key_Left, Qt::Key_0} << QRectF(0, 0, 200, 1024);
    QTest::newRow("other keys leave the chart") << QList<int>{Qt::Key_A, Qt::Key_Space} << QRectF(0, 0, 200, 1024);
}

void TestViewers::chartKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(QRectF, range);
    PlotViewer viewer;
    ChartView *view = shownChart(viewer);
    QVERIFY(view);
    for (int key : keys)
        QTest::keyClick(view, Qt::Key(key));
    QValueAxis *x = axis(view->chart(), Qt::Horizontal);
    QValueAxis *y = axis(view->chart(), Qt::Vertical);
    QCOMPARE(QRectF(x->min(), y->min(), x->max() - x->min(), y->max() - y->min()), range);
}

// Arrow keys move the view by ten pixels; up shows higher values.
void TestViewers::chartScroll_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("direction");
    QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::Horizontal) << -1;
    QTest::newRow("right") << int(Qt::Key_Right) << int(Qt::Horizontal) << 1;
    QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::Vertical) << 1;
    QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::Vertical) << -1;
}

void TestViewers::chartScroll()
{
    QFETCH(int, key);
    QFETCH(int, orientation);
    QFETCH(int, direction);
    PlotViewer viewer;
    ChartView *view = shownChart(viewer);
    QVERIFY(view);
    QValueAxis *scrolled = axis(view->chart(), Qt::Orientation(orientation));
    QValueAxis *other = axis(view->chart(), orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal);
    const double width = scrolled->max() - scrolled->min();
    const double pixels = orientation == Qt::Horizontal ? view->chart()->plotArea().width()
                                                        : view->chart()->plotArea().height();
    QTest::keyClick(view, Qt::Key(key));
    // Ten pixels in axis units is 10 * width / pixels; the axis starts at 0, so that amount with
    // its sign becomes the new minimum.
    QCOMPARE(scrolled->min(), direction * 10 * width / pixels);
    // Scrolling keeps the width of the range.
    QCOMPARE(scrolled->max() - scrolled->min(), width);
    // The other axis stays at its start.
    QCOMPARE(other->min(), 0.0);
}

void TestViewers::chartTouchGuard()
{
    PlotViewer viewer;
    ChartView *view = shownChart(viewer);
    QVERIFY(view);
    QValueAxis *x = axis(view->chart(), Qt::Horizontal);

    QTouchEvent::TouchPoint finger(0);
    finger.setState(Qt::TouchPointPressed);
    finger.setPos(view->viewport()->rect().center());
    // After a touch begin on the viewport the chart must have animations off.
    QTouchEvent touch(QEvent::TouchBegin, QTest::createTouchDevice(), Qt::NoModifier, Qt::TouchPointPressed, {finger});
    QApplication::sendEvent(view->viewport(), &touch);
    QCOMPARE(view->chart()->animationOptions(), QChart::NoAnimation);
    dragRubberBand(view);
    // The first drag after the touch leaves the range unchanged and turns series animations back
    // on.
    QCOMPARE(x->min(), 0.0);
    QCOMPARE(x->max(), 200.0);
    QCOMPARE(view->chart()->animationOptions(), QChart::SeriesAnimations);

    // A second drag zooms in as usual, inside 0..200.
    dragRubberBand(view);
    QVERIFY(x->min() > 0);
    QVERIFY(x->max() < 200);
}

void TestViewers::dataSelectorStaysEmpty()
{
    // Two names and a single flag, and the form layout still has no rows.
    DataSelector selector({"a", "b"}, {true}, nullptr);
    QCOMPARE(selector.objectName(), QStringLiteral("DataSelector"));
    QCOMPARE(selector.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(selector.findChild<QFormLayout *>(QStringLiteral("formLayout"))->rowCount(), 0);
}

WINDOW_TEST_MAIN(TestViewers)
#include "tst_viewers.moc"
