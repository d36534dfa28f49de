#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace Ui {
class DataSelector;
}

// An empty channel form. The viewers choose their channels with panels of
// their own; nothing opens this one, and it leaves both lists alone.
class DataSelector : public QWidget {
    Q_OBJECT

public:
    DataSelector(const std::vector<std::string> &names, const std::vector<bool> &flags, QWidget *parent = nullptr);
    ~DataSelector() override;

private:
    Ui::DataSelector *ui;
};
