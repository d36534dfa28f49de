#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QCPAxis;
class QCustomPlot;
class QCPItemLine;
class QCPItemText;
class QCPItemTracer;

// A marker on a time axis: a short arrow pointing down at the axis with the
// tag's text above it, reading upwards. The items belong to the plot; the
// tag is a child of the axis and goes with it.
class AxisTag : public QObject
{
    Q_OBJECT

public:
    explicit AxisTag(QCPAxis *axis);
    ~AxisTag() override;

    void updatePosition(double value);
    void setText(const QString &text);
    QString text() const;

private:
    QCPAxis *axis;
    QPointer<QCustomPlot> plot;
    // The plot may delete its items before the axis goes; these then read null.
    QPointer<QCPItemTracer> tracer;
    QPointer<QCPItemLine> arrow;
    QPointer<QCPItemText> label;
};
