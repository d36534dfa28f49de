#pragma once

#include "idatapresenter.h"

#include <QList>
#include <QWidget>

class LoggerDataDistributor;
class QCheckBox;
class QLabel;
class QMouseEvent;

namespace Ui {
class ValueViewer;
}

// The newest logger sample as text: sequence number, timestamp, and one row
// per channel with its name, value and a check box. A right click switches
// between every row with its check box and the checked rows alone.
class ValueViewer : public QWidget, public IDataPresenter {
    Q_OBJECT

public:
    // With a distributor, the viewer takes its samples for as long as it lives.
    explicit ValueViewer(LoggerDataDistributor *distributor = nullptr, QWidget *parent = nullptr);
    ~ValueViewer() override;

    using QWidget::update;
    void update(unsigned int seqNo, unsigned int timestamp, const std::vector<int> &data) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum class DisplayMode { CheckedRows, AllRows };

    void addRow(const QString &name);

    Ui::ValueViewer *ui;
    LoggerDataDistributor *distributor;
    QList<QLabel *> nameLabels;
    QList<QLabel *> valueLabels;
    QList<QCheckBox *> checkBoxes;
    DisplayMode displayMode = DisplayMode::CheckedRows;
};
