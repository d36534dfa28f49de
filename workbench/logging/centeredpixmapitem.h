#pragma once

#include <qcustomplot.h>

// A pixmap item that draws its scaled pixmap in the middle of the rectangle
// spanned by its two positions. QCustomPlot 2.1 has no setCenter and pins a
// scaled pixmap to the rectangle's top-left corner.
class CenteredPixmapItem : public QCPItemPixmap
{
    Q_OBJECT
public:
    explicit CenteredPixmapItem(QCustomPlot *parentPlot);

protected:
    void draw(QCPPainter *painter) override;
};
