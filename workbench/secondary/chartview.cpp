/*
 * Extends the chart view with rectangle rubber-band zoom, keyboard zoom and scrolling, and touch
 * handling that mutes mouse input and series animation while a finger is down.
 */
#include "chartview.h"

#include <QKeyEvent>
#include <QMouseEvent>

using QtCharts::QChart;

namespace {
// Distance per arrow-key press, in the units QChart::scroll takes.
constexpr qreal ScrollStep = 10;
}

ChartView::ChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
}

bool ChartView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::TouchBegin) {
        // Animations would lag behind the fingers.
        touchActive = true;
        chart()->setAnimationOptions(QChart::NoAnimation);
    }
    return QChartView::viewportEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    // Mouse events that come from a touch are dropped, so the rubber band does not also follow the
    // finger.
    if (touchActive)
        return;
    QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (touchActive)
        return;
    QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends the touch and restores series animations, even if no touch had turned them
    // off.
    touchActive = false;
    chart()->setAnimationOptions(QChart::SeriesAnimations);
    QChartView::mouseReleaseEvent(event);
}

void ChartView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        chart()->zoomIn();
        break;
    case Qt::Key_Minus:
        chart()->zoomOut();
        break;
    case Qt::Key_0:
        chart()->zoomReset();
        break;
    case Qt::Key_Left:
        chart()->scroll(-ScrollStep, 0);
        break;
    case Qt::Key_Right:
        chart()->scroll(ScrollStep, 0);
        break;
    case Qt::Key_Up:
        chart()->scroll(0, ScrollStep);
        break;
    case Qt::Key_Down:
        chart()->scroll(0, -ScrollStep);
        break;
    default:
        // Other keys keep the base view's handling.
        QChartView::keyPressEvent(event);
        break;
    }
}
