#pragma once

#include <qcustomplot.h>

// Thins the old part of a curve to the lowest and the highest point of each
// span of time. Drawn at any zoom where a span is at most a pixel column
// wide, the thinned curve looks as the full one did, for a fraction of the
// points.
namespace PlotThinning {

using Points = QCPGraphDataContainer::const_iterator;

// The span width in seconds: the smallest power of two, not below atLeast,
// with which the keys from firstKey to lastKey fall into at most maxSpans
// spans. Powers of two make the spans of one thinning nest in those of a
// later one, so thinning thinned points keeps the extremes of the originals.
double spanWidth(double firstKey, double lastKey, int maxSpans, double atLeast);

// Appends the points from begin to end to out: those before keepFrom as the
// lowest and the highest of each span, in their order (one point where both
// are the same), those from keepFrom on as they are.
void thin(Points begin, Points keepFrom, Points end, double width, QVector<QCPGraphData> &out);

} // namespace PlotThinning
