#pragma once

#include <qcustomplot.h>

// Thins the old part of a curve to the lowest and the highest point of each
// span of time. Drawn at any zoom where a span is at most a pixel column
// wide, the thinned curve looks as the full one did, for a fraction of the
// points.
namespace PlotThinning {

using Points = QCPGraphDataContainer::iterator;

// The span width in seconds: the smallest power of two, not below atLeast,
// with which the keys from firstKey to lastKey fall into at most maxSpans
// spans. Powers of two make the spans of one thinning nest in those of a
// later one, so thinning thinned points keeps the extremes of the originals.
double spanWidth(double firstKey, double lastKey, int maxSpans, double atLeast);

// Thins in place: the points before keepFrom become the lowest and the
// highest of each span, in their order (one point where both are the same),
// followed by the points from keepFrom on as they were. Returns the new end.
// In place, because a copy of a large graph would touch fresh memory page by
// page, which costs far more than the thinning itself.
Points thin(Points begin, Points keepFrom, Points end, double width);

} // namespace PlotThinning
