#pragma once

#include "faultitemdata.h"

#include <QWidget>

#include <vector>

class CommandsSender;
class Ui_FaultsDisplay;

// The unit's fault list in a window of its own: one row per fault, with the
// fault's description. The list is asked for only by "Refresh".
class FaultsDisplay : public QWidget
{
    Q_OBJECT

public:
    explicit FaultsDisplay(CommandsSender &sender, QWidget *parent = nullptr);
    ~FaultsDisplay() override;

    void faultGetFaultsResp(std::vector<FaultItemData> &&faults);

private slots:
    void on_refreshButton_clicked();

private:
    void setCell(int row, int column, const QString &text);

    Ui_FaultsDisplay *ui;
    CommandsSender &sender;
};
