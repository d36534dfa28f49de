#pragma once

#include <QtCharts/QChartView>

// A chart view that zooms to a rubber band and by keyboard (+, -, 0 resets)
// and scrolls with the arrow keys. Once a touch begins it ignores the mouse
// presses and moves that the touch generates, until the next release.
class ChartView : public QtCharts::QChartView {
public:
    // The view owns the chart.
    explicit ChartView(QtCharts::QChart *chart, QWidget *parent = nullptr);

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool touchActive = false;
};
