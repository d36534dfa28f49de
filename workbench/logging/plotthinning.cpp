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

void appendExtremes(Points lowest, Points highest, QVector<QCPGraphData> &out)
{
    out.append(*std::min(lowest, highest));
    if (lowest != highest)
        out.append(*std::max(lowest, highest));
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

void thin(Points begin, Points keepFrom, Points end, double width, QVector<QCPGraphData> &out)
{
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
        appendExtremes(lowest, highest, out);
    }
    const int thinned = out.size();
    out.resize(thinned + int(end - keepFrom));
    std::copy(keepFrom, end, out.begin() + thinned);
}

} // namespace PlotThinning
