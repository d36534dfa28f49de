// The plot's storage: thinning old points to the extremes of each span, and
// the feed that hands points to the graphs in bulk, grows them a few at a
// time and keeps them within the memory budget.

#include "plotfeed.h"
#include "plotthinning.h"

#include <QTest>
#include <qcustomplot.h>

#include <cmath>

namespace {

using Curve = QVector<QCPGraphData>;
// Samples as (time, number of values); the values follow from both.
using Samples = QList<QPair<double, int>>;

// Keys are 1 ms apart, starting at 0. "sine" gives rounded values from 100 to 900; "noise" gives
// values 0 to 1020 that jump from point to point; "steps" holds one of 0 to 3 for 300 points at a
// time (i = 600 gives 600 / 300 % 4 = 2). Any other shape gives all zeros.
Curve makeCurve(const QString &shape, int count)
{
    Curve curve;
    for (int i = 0; i < count; ++i) {
        const double key = i / 1000.0;
        double value = 0;
        if (shape == QLatin1String("sine"))
            value = std::round(500 + 400 * std::sin(i / 37.0));
        else if (shape == QLatin1String("noise"))
            value = double((i * 7919) % 1021);
        else if (shape == QLatin1String("steps"))
            value = double(i / 300 % 4);
        curve.append(QCPGraphData(key, value));
    }
    return curve;
}

// Exact comparison is meant here: thinning must keep original points, not compute new ones.
bool samePoint(const QCPGraphData &a, const QCPGraphData &b)
{
    return a.key == b.key && a.value == b.value;
}

// The index of the span holding a key. floor sends negative keys to negative spans: key -0.1 with
// width 1 falls in span -1, not 0.
double span(double key, double width)
{
    return std::floor(key / width);
}

// For each span of the thinned part: at most two points, all of them
// original points, the lowest and the highest value among them; the part
// from keepFrom on unchanged.
void verifyThinned(const Curve &original, int keepFrom, double width, const Curve &thinned)
{
    // The last kept points of the result must be the originals from keepFrom on, in order;
    // whatever comes before them is the thinned part.
    const int kept = original.size() - keepFrom;
    QVERIFY(thinned.size() >= kept);
    const int thinnedCount = thinned.size() - kept;
    for (int i = 0; i < kept; ++i)
        QVERIFY(samePoint(thinned[thinnedCount + i], original[keepFrom + i]));
    for (int i = 1; i < thinned.size(); ++i)
        QVERIFY(thinned[i - 1].key <= thinned[i].key);

    int out = 0;
    // Walks the old originals one span at a time, relying on their keys being sorted, and consumes
    // the thinned points of the same span in step with them.
    for (int in = 0; in < keepFrom;) {
        const double bucket = span(original[in].key, width);
        double lowest = original[in].value;
        double highest = original[in].value;
        int end = in;
        for (; end < keepFrom && span(original[end].key, width) == bucket; ++end) {
            lowest = std::min(lowest, original[end].value);
            highest = std::max(highest, original[end].value);
        }
        QList<double> values;
        for (; out < thinnedCount && span(thinned[out].key, width) == bucket; ++out) {
            const auto found = std::find_if(original.begin() + in, original.begin() + end,
                                            [&](const QCPGraphData &p) { return samePoint(p, thinned[out]); });
            // Each thinned point must be an original from the same span, not one moved from a
            // neighbouring span.
            QVERIFY2(found != original.begin() + end, "a thinned point that was not there");
            values.append(thinned[out].value);
        }
        // Two points when the span's lowest and highest differ; one is enough when they agree, as
        // on the flat "steps" curve.
        QVERIFY(values.size() >= 1 && values.size() <= 2);
        QVERIFY(values.contains(lowest));
        QVERIFY(values.contains(highest));
        in = end;
    }
    // Every thinned point was matched to some span of the old part, so none lies outside it.
    QCOMPARE(out, thinnedCount);
}

Curve thinnedCurve(const Curve &curve, int keepFrom, double width)
{
    Curve thinned = curve;
    // thin compacts the old range in place, keeps the tail from keepFrom, and returns the new end;
    // the resize drops what lies past it.
    const auto end = PlotThinning::thin(thinned.begin(), thinned.begin() + keepFrom, thinned.end(), width);
    thinned.resize(int(end - thinned.begin()));
    return thinned;
}

Curve graphPoints(const QCPGraph *graph)
{
    // Copies the graph's sorted container into a vector so points can be indexed.
    return Curve(graph->data()->constBegin(), graph->data()->constEnd());
}

} // namespace

class TestPlotFeed : public QObject
{
    Q_OBJECT

private slots:
    void thinning_data();
    void thinning();
    void thinningTwiceKeepsOriginalExtremes();
    void spanWidth_data();
    void spanWidth();

    void handOver_data();
    void handOver();
    void offscreenPointsChangeNothing();
    void fullGraphsGrowAFewAtATime();
    void fullSharesThinAllAtOnce();
    void budget_data();
    void budget();
    void burstBufferGivenBack();
};

void TestPlotFeed::thinning_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("keepFrom");
    QTest::addColumn<double>("width");
    QTest::newRow("sine, many points a span") << "sine" << 5000 << 3000 << 1.0 / 32;
    QTest::newRow("noise, extremes anywhere in a span") << "noise" << 5000 << 2500 << 1.0 / 8;
    QTest::newRow("flat steps: one point where lowest and highest agree") << "steps" << 3000 << 2000 << 1.0 / 16;
    // A span of 1/2048 s is under 1 ms, so each span holds at most one point and nothing is
    // dropped.
    QTest::newRow("spans finer than the points keep them all") << "noise" << 500 << 400 << 1.0 / 2048;
    QTest::newRow("nothing old: every point kept") << "sine" << 100 << 0 << 1.0;
    QTest::newRow("all old") << "sine" << 1000 << 1000 << 1.0 / 4;
}

void TestPlotFeed::thinning()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    QFETCH(int, keepFrom);
    QFETCH(double, width);
    const Curve curve = makeCurve(shape, count);
    const Curve thinned = thinnedCurve(curve, keepFrom, width);
    verifyThinned(curve, keepFrom, width, thinned);
    // For widths of 1/64 s or more, a span covers at least about 15 points and keeps at most 2.
    // For example, keepFrom 3000 at 1/32 gives 96 spans, at most 192 points, well under the bound
    // of 3000 / 4 + 2 = 752.
    if (width >= 1.0 / 64)
        QVERIFY(thinned.size() - (count - keepFrom) < keepFrom / 4 + 2);
}

// Spans of powers of two nest: thinning thinned points with a wider span
// keeps what thinning the originals with that span keeps.
void TestPlotFeed::thinningTwiceKeepsOriginalExtremes()
{
    const Curve curve = makeCurve(QStringLiteral("noise"), 8000);
    const Curve fine = thinnedCurve(curve, 6000, 1.0 / 64);
    const int keepFrom = fine.size() - 1000;
    const Curve twice = thinnedCurve(fine, keepFrom, 1.0 / 8);
    const Curve once = thinnedCurve(curve, 7000, 1.0 / 8);
    QCOMPARE(twice.size(), once.size());
    for (int i = 0; i < once.size(); ++i)
        QVERIFY(samePoint(twice[i], once[i]));
}

void TestPlotFeed::spanWidth_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("maxSpans");
    QTest::addColumn<double>("atLeast");
    QTest::newRow("an hour in a thousand spans") << 0.0 << 3600.0 << 1000 << 0.0;
    // Over 10 s, 1/64 would already fit 1000 spans, but atLeast forces 4 or more.
    QTest::newRow("never finer than an earlier width") << 0.0 << 10.0 << 1000 << 4.0;
    QTest::newRow("keys before the origin") << -500.0 << 20.0 << 64 << 0.0;
    // The test accepts up to max(2, maxSpans) spans, so a request for one span may come back as
    // two.
    QTest::newRow("one span asked for gives two") << 1.0 << 2.5 << 1 << 0.0;
    QTest::newRow("a short range: a millisecond at least") << 5.0 << 5.01 << 100000 << 0.0;
}

void TestPlotFeed::spanWidth()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, maxSpans);
    QFETCH(double, atLeast);
    // For example, 0 to 3600 with 1000 spans: width 4 gives 900 + 1 = 901 spans, while width 2
    // gives 1801, so 4 is expected.
    const double width = PlotThinning::spanWidth(first, last, maxSpans, atLeast);
    int exponent = 0;
    // frexp returns a mantissa of exactly 0.5 only for powers of two.
    QCOMPARE(std::frexp(width, &exponent), 0.5);
    QVERIFY(width >= atLeast);
    QVERIFY(width >= 1.0 / 1024);
    const auto spans = [&](double w) { return span(last, w) - span(first, w) + 1; };
    QVERIFY(spans(width) <= std::max(2, maxSpans));
    // The smallest that fits.
    if (width / 2 >= std::max(atLeast, 1.0 / 1024))
        QVERIFY(spans(width / 2) > std::max(2, maxSpans));
}

void TestPlotFeed::handOver_data()
{
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<int>("flushEvery");
    Samples inOrder;
    for (int i = 0; i < 500; ++i)
        inOrder.append({i * 0.001, 4});
    QTest::newRow("in order, handed over now and then") << inOrder << 37;
    QTest::newRow("in order, handed over at the end") << inOrder << 1000;
    QTest::newRow("equal times stay in arrival order")
        << Samples{{0.0, 4}, {0.0, 4}, {1.0, 4}, {1.0, 4}, {1.0, 4}, {2.0, 4}} << 2;
    QTest::newRow("time going back is placed as point by point")
        << Samples{{5.0, 4}, {6.0, 4}, {1.0, 4}, {6.0, 4}, {7.0, 4}, {3.0, 4}, {8.0, 4}} << 3;
    // Six values for four graphs leave the extra two unplotted; zero values add no point anywhere;
    // two values reach only the first two graphs.
    QTest::newRow("more values than graphs, and fewer")
        << Samples{{0.0, 6}, {0.5, 2}, {1.0, 0}, {1.5, 4}} << 2;
}

// The graphs end up holding what adding every point at once would give.
void TestPlotFeed::handOver()
{
    QFETCH(Samples, samples);
    QFETCH(int, flushEvery);
    constexpr int Graphs = 4;
    QCustomPlot plot;
    QCustomPlot reference;
    for (int i = 0; i < Graphs; ++i) {
        plot.addGraph();
        reference.addGraph();
    }
    // A budget of 2^30 bytes is far beyond these points, so nothing is thinned (checked at the
    // end).
    PlotFeed feed(&plot, Graphs, qint64(1) << 30);
    int count = 0;
    for (const auto &[time, size] : samples) {
        std::vector<int> values;
        for (int i = 0; i < size; ++i)
            values.push_back(int(time * 1000) * 10 + i + count);
        feed.append(time, values);
        for (int i = 0; i < std::min(size, Graphs); ++i)
            reference.graph(i)->addData(time, values[size_t(i)]);
        if (++count % flushEvery == 0)
            feed.flush();
    }
    // Points are pending exactly when samples arrived since the last hand-over.
    QCOMPARE(feed.hasPending(), count % flushEvery != 0);
    feed.flush();
    QVERIFY(!feed.hasPending());
    for (int i = 0; i < Graphs; ++i) {
        const Curve got = graphPoints(plot.graph(i));
        const Curve expected = graphPoints(reference.graph(i));
        QCOMPARE(got.size(), expected.size());
        for (int k = 0; k < got.size(); ++k)
            QVERIFY2(samePoint(got[k], expected[k]), qPrintable(QStringLiteral("graph %1 point %2").arg(i).arg(k)));
    }
    QVERIFY(!feed.thinnedBefore());
}

// Points where the plot does not look, or on hidden graphs, need no replot.
void TestPlotFeed::offscreenPointsChangeNothing()
{
    QCustomPlot plot;
    plot.addGraph();
    plot.addGraph()->setVisible(false);
    plot.xAxis->setRange(0, 60);
    PlotFeed feed(&plot, 2, qint64(1) << 30);
    // flush() returns whether a replot is needed.
    feed.append(30, {1});
    QVERIFY2(feed.flush(), "a point in view");
    feed.append(100, {1});
    QVERIFY2(feed.flush(), "the line from a point in view");
    feed.append(101, {1});
    QVERIFY(!feed.flush());
    // The second value goes to the hidden graph, and the first graph's point is out of view.
    feed.append(102, {1, 2});
    QVERIFY2(!feed.flush(), "a hidden graph");
    feed.append(103, {});
    QVERIFY(!feed.flush());
    plot.graph(1)->setVisible(true);
    feed.append(104, {1, 5});
    QVERIFY(!feed.flush());
    // The key lies before the graph's last key and inside the 0 to 60 range.
    feed.append(10, {1, 5});
    QVERIFY2(feed.flush(), "time going back");
}

// Graphs whose storage is full all at once, as after a bulk load: a
// hand-over grows only some of them, the others take their points at a
// later one, and nothing is lost or reordered.
void TestPlotFeed::fullGraphsGrowAFewAtATime()
{
    constexpr int Graphs = 32;
    constexpr int Points = 100000;
    QCustomPlot plot;
    for (int i = 0; i < Graphs; ++i) {
        plot.addGraph();
        Curve full;
        full.reserve(Points);
        for (int k = 0; k < Points; ++k)
            full.append(QCPGraphData(k * 0.001, i));
        // The true flag marks the data as already sorted; each graph starts with 100000 points.
        plot.graph(i)->data()->set(full, true);
    }
    PlotFeed feed(&plot, Graphs, qint64(1) << 28);
    feed.append(Points * 0.001, std::vector<int>(Graphs, -1));
    feed.flush();
    int handedOver = 0;
    for (int i = 0; i < Graphs; ++i)
        handedOver += plot.graph(i)->dataCount() == Points + 1;
    QVERIFY(handedOver > 0);
    QVERIFY2(handedOver < Graphs, "all graphs grew in one hand-over");
    QVERIFY(feed.hasPending());
    // The remaining graphs must all have taken their point within at most Graphs more hand-overs.
    for (int turn = 0; turn < Graphs && feed.hasPending(); ++turn)
        feed.flush();
    QVERIFY(!feed.hasPending());
    for (int i = 0; i < Graphs; ++i) {
        QCOMPARE(plot.graph(i)->dataCount(), Points + 1);
        // The new point is last and the bulk-loaded ones come before it unchanged.
        QCOMPARE((plot.graph(i)->data()->constEnd() - 1)->value, -1.0);
        QCOMPARE((plot.graph(i)->data()->constEnd() - 2)->value, double(i));
    }
}

// Graphs that reach their share together are thinned where they are, all
// in the same hand-over: no points pile up waiting for their turn.
void TestPlotFeed::fullSharesThinAllAtOnce()
{
    constexpr int Graphs = 32;
    constexpr qint64 Share = 100000;
    QCustomPlot plot;
    for (int i = 0; i < Graphs; ++i)
        plot.addGraph();
    // A budget of exactly Share points per graph.
    PlotFeed feed(&plot, Graphs, Graphs * Share * PlotFeed::BytesPerPoint);
    int k = 0;
    const auto feedSamples = [&](int count) {
        for (int end = k + count; k < end; ++k)
            feed.append(k * 0.001, std::vector<int>(Graphs, k % 1000));
    };
    feedSamples(1);
    feed.flush();
    // Together with the first sample this gives 70001 points per graph, below the share, so
    // nothing is thinned yet.
    feedSamples(int(Share) * 7 / 10);
    feed.flush();
    QVERIFY(!feed.thinnedBefore());
    // This reaches 100001 points per graph, past the share, so every graph must be thinned in this
    // one hand-over with nothing left pending.
    feedSamples(int(Share) * 3 / 10);
    feed.flush();
    QVERIFY(!feed.hasPending());
    QVERIFY(feed.thinnedBefore());
    for (int i = 0; i < Graphs; ++i) {
        QVERIFY(plot.graph(i)->dataCount() <= Share);
        // The newest sample's key survives thinning.
        QCOMPARE((plot.graph(i)->data()->constEnd() - 1)->key, (k - 1) * 0.001);
    }
}

void TestPlotFeed::budget_data()
{
    QTest::addColumn<int>("graphs");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("flushEvery");
    QTest::newRow("one graph, small hand-overs") << 1 << 20000 << 10;
    QTest::newRow("many graphs share the budget") << 8 << 6000 << 50;
    // Each hand-over of 700 points per graph is large against a share of 4096.
    QTest::newRow("hand-overs larger than the room left") << 2 << 20000 << 700;
}

// Past the budget, each graph keeps its newest points exactly, stays within
// its share, and its older part keeps the lowest and highest value of every
// stretch of time.
void TestPlotFeed::budget()
{
    QFETCH(int, graphs);
    QFETCH(int, samples);
    QFETCH(int, flushEvery);
    constexpr qint64 BudgetPoints = 8192;
    QCustomPlot plot;
    QCustomPlot reference;
    for (int i = 0; i < graphs; ++i) {
        plot.addGraph();
        reference.addGraph();
    }
    PlotFeed feed(&plot, graphs, BudgetPoints * PlotFeed::BytesPerPoint);
    // For example, 8 graphs get 1024 points each.
    const qint64 share = BudgetPoints / graphs;
    for (int k = 0; k < samples; ++k) {
        std::vector<int> values;
        for (int i = 0; i < graphs; ++i) {
            // A sine with a different period per graph plus a jumpy term from 0 to 96, so the
            // extremes of a stretch fall at varying places.
            values.push_back(int(std::lround(300 * std::sin(k / (50.0 + i)) + (k * 7919 + i) % 97)));
            reference.graph(i)->addData(k * 0.001, values.back());
        }
        feed.append(k * 0.001, values);
        if (k % flushEvery == flushEvery - 1) {
            feed.flush();
            for (int i = 0; i < graphs; ++i)
                QVERIFY(plot.graph(i)->dataCount() <= share + flushEvery);
        }
    }
    feed.flush();
    QVERIFY(feed.thinnedBefore());
    // The key before which points have been thinned; only stretches wholly before it are compared.
    const double thinnedBefore = *feed.thinnedBefore();
    for (int i = 0; i < graphs; ++i) {
        const Curve got = graphPoints(plot.graph(i));
        const Curve all = graphPoints(reference.graph(i));
        QVERIFY(got.size() <= share);
        // The newest half of the share, every point.
        const int newest = int(share / 2);
        for (int k = 1; k <= newest; ++k)
            QVERIFY(samePoint(got[got.size() - k], all[all.size() - k]));
        QVERIFY(got.size() > newest);
        // Over stretches wider than any span used, the same extremes.
        const double stretch = 1.0 / 2;
        for (double from = 0; from + stretch <= thinnedBefore; from += stretch) {
            const auto extremes = [&](const Curve &curve) {
                // These bounds lie outside any value produced here (at most about 396 in size), so
                // a stretch with no points gives the same pair for both curves.
                double lowest = 1e9;
                double highest = -1e9;
                for (const QCPGraphData &p : curve) {
                    if (p.key >= from && p.key < from + stretch) {
                        lowest = std::min(lowest, p.value);
                        highest = std::max(highest, p.value);
                    }
                }
                return qMakePair(lowest, highest);
            };
            QCOMPARE(extremes(got), extremes(all));
        }
    }
}

// A burst of points waits in buffers of its size; once handed over, they
// must not keep that memory for good.
void TestPlotFeed::burstBufferGivenBack()
{
    constexpr int Graphs = 4;
    QCustomPlot plot;
    for (int i = 0; i < Graphs; ++i)
        plot.addGraph();
    PlotFeed feed(&plot, Graphs, qint64(1) << 30);
    const std::vector<int> values(Graphs, 7);
    for (int k = 0; k < 100000; ++k)
        feed.append(k * 0.001, values);
    // Before the flush, the buffers hold at least a point's bytes per point per graph.
    QVERIFY(feed.pendingBytes() >= 100000 * Graphs * PlotFeed::BytesPerPoint);
    feed.flush();
    QCOMPARE(plot.graph(Graphs - 1)->dataCount(), 100000);
    // After the burst is handed over, at most 1024 points' worth per graph may stay reserved.
    QVERIFY2(feed.pendingBytes() <= 1024 * Graphs * PlotFeed::BytesPerPoint, qPrintable(QString::number(feed.pendingBytes())));

    // The usual trickle keeps its buffers between hand-overs.
    for (int k = 0; k < 40; ++k)
        feed.append(100 + k * 0.001, values);
    feed.flush();
    // A small hand-over keeps at least room for its 40 points per graph.
    QVERIFY(feed.pendingBytes() >= 40 * Graphs * PlotFeed::BytesPerPoint);
}

QTEST_MAIN(TestPlotFeed)
#include "tst_plotfeed.moc"
