/*
 * Builds the three plot items of an axis tag, each anchored to the one before: an invisible tracer
 * on the axis, an arrow hanging from it, and a rotated label on the arrow's tail. Because of these
 * anchors, updatePosition only has to set the tracer's key and the arrow tip's offset for the
 * whole tag to move. The plot owns the items, so the destructor removes only those still alive.
 */
#include "axistag.h"

#include <qcustomplot.h>

namespace {
constexpr int ArrowLengthPx = 25;
const QString OverlayLayer = QStringLiteral("overlay");
} // namespace

AxisTag::AxisTag(QCPAxis *axis) : QObject(axis), axis(axis), plot(axis->parentPlot())
{

    // An invisible anchor on the axis: key in plot coordinates, at the
    // bottom edge of the axis rect.
    tracer = new QCPItemTracer(plot);
    tracer->setVisible(false);
    tracer->position->setTypeX(QCPItemPosition::ptPlotCoords);
    tracer->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    tracer->position->setAxisRect(axis->axisRect());
    tracer->position->setAxes(axis, nullptr);
    // A y ratio of 1.0 is the bottom edge of the axis rect; updatePosition sets the x key later.
    tracer->position->setCoords(0, 1.0);

    arrow = new QCPItemLine(plot);
    arrow->setLayer(OverlayLayer);
    arrow->setClipToAxisRect(false);
    arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
    arrow->end->setParentAnchor(tracer->position);
    // The start is placed relative to the end, so it stays 25 pixels above the tip wherever the
    // tip goes.
    arrow->start->setParentAnchor(arrow->end);
    arrow->start->setCoords(0, -ArrowLengthPx);

    label = new QCPItemText(plot);
    label->setLayer(OverlayLayer);
    label->setRotation(-90);
    label->setClipToAxisRect(false);
    label->setPadding(QMargins(0, 0, 0, 0));
    label->setBrush(QBrush(Qt::white));
    label->setPen(QPen(Qt::blue));
    label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignBottom);
    label->position->setParentAnchor(arrow->start);
}

AxisTag::~AxisTag()
{
    // The plot or its items may be deleted before the axis; the QPointers then read null and those
    // removals are skipped.
    if (!plot)
        return;
    if (tracer)
        plot->removeItem(tracer);
    if (arrow)
        plot->removeItem(arrow);
    if (label)
        plot->removeItem(label);
}

void AxisTag::updatePosition(double value)
{
    if (tracer)
        tracer->position->setCoords(value, 1.0);
    // Moves the tip down by the axis's offset from its rect, so it reaches the axis line.
    if (arrow)
        arrow->end->setCoords(0, axis->offset());
}

void AxisTag::setText(const QString &text)
{
    if (label)
        label->setText(text);
}

QString AxisTag::text() const
{
    return label ? label->text() : QString();
}
