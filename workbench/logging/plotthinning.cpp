#include "plotthinning.h"

#include <algorithm>
#include <cmath>

namespace PlotThinning {

namespace {
// Spans below a millisecond, the unit's clock step, would thin nothing.
constexpr double FinestWidth = 1.0 / 1024;
constexpr double CoarsestWidth = 1e300;

double spanOf(double key, double width)
{
    return std::floor(key / width);
}
} // namespace

double spanWidth(double firstKey, double lastKey, int maxSpans, double atLeast)
{
    // Two spans always suffice once a span is as wide as the whole range.
    maxSpans = std::max(2, maxSpans);
    double width = std::max(FinestWidth, atLeast);
    while (width < CoarsestWidth && spanOf(lastKey, width) - spanOf(firstKey, width) + 1 > maxSpans)
        width *= 2;
    return width;
}

// A span's points are written no further than where the span began, and
// only after it has been read, so nothing is overwritten before it is used.
Points thin(Points begin, Points keepFrom, Points end, double width)
{
    Points out = begin;
    Points point = begin;
    while (point != keepFrom) {
        const double span = spanOf(point->key, width);
        Points lowest = point;
        Points highest = point;
        for (++point; point != keepFrom && spanOf(point->key, width) == span; ++point) {
            if (point->value < lowest->value)
                lowest = point;
            if (point->value > highest->value)
                highest = point;
        }
        const QCPGraphData first = *std::min(lowest, highest);
        const QCPGraphData second = *std::max(lowest, highest);
        *out++ = first;
        if (lowest != highest)
            *out++ = second;
    }
    return out == keepFrom ? end : std::copy(keepFrom, end, out);
}

} // namespace PlotThinning
