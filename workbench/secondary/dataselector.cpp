/*
 * Only builds the generated form; the names and flags passed in are neither read nor kept.
 */
#include "dataselector.h"

#include "ui_dataselector.h"

DataSelector::DataSelector(const std::vector<std::string> &, const std::vector<bool> &, QWidget *parent)
    : QWidget(parent), ui(new Ui::DataSelector)
{
    ui->setupUi(this);
}

DataSelector::~DataSelector()
{
    delete ui;
}
