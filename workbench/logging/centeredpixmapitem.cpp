/*
 * Draws the pixmap shifted so that the rectangle it is finally drawn in shares its centre with the
 * box of its two positions.
 */
#include "centeredpixmapitem.h"

CenteredPixmapItem::CenteredPixmapItem(QCustomPlot *parentPlot) : QCPItemPixmap(parentPlot) {}

void CenteredPixmapItem::draw(QCPPainter *painter)
{
    const QRectF box = QRectF(topLeft->pixelPosition(), bottomRight->pixelPosition()).normalized();
    const QRectF drawn = getFinalRect().normalized();
    const QPointF offset = box.center() - drawn.center();
    painter->translate(offset);
    QCPItemPixmap::draw(painter);
    painter->translate(-offset);
}
