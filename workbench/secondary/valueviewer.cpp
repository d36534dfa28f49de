/*
 * Shows the newest logger sample as text: update writes the sequence number and timestamp, adds a
 * name, value and check-box row for each channel not yet seen, and sets the values. A right click
 * toggles between all rows with their check boxes and only the checked rows.
 */
#include "valueviewer.h"

#include "loggerchannels.h"
#include "loggerdatadistributor.h"
#include "ui_valueviewer.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

ValueViewer::ValueViewer(LoggerDataDistributor *distributor, QWidget *parent)
    : QWidget(parent), ui(new Ui::ValueViewer), distributor(distributor)
{
    ui->setupUi(this);
    if (distributor)
        distributor->addSink(this);
}

ValueViewer::~ValueViewer()
{
    if (distributor)
        distributor->removeSink(this);
    delete ui;
}

void ValueViewer::update(unsigned int seqNo, unsigned int timestamp, const std::vector<int> &data)
{
    ui->seqNo->setText(tr("SeqNo: %1").arg(seqNo));
    ui->timestamp->setText(tr("Timestamp: %1").arg(timestamp));
    // The logger has no more channels; a longer sample makes no more rows.
    const int channels = int(std::min<size_t>(data.size(), LoggerChannels::Count));
    // Rows only grow, and QSettings is opened only when a sample brings new channels; rows that a
    // shorter sample lacks keep their last value.
    if (channels > nameLabels.size()) {
        const QSettings settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"));
        for (int channel = nameLabels.size(); channel < channels; ++channel)
            addRow(LoggerChannels::label(settings, channel));
    }
    for (int channel = 0; channel < channels; ++channel)
        valueLabels[channel]->setText(QString::number(data[size_t(channel)]));
}

void ValueViewer::addRow(const QString &name)
{
    auto *nameLabel = new QLabel(name);
    auto *valueLabel = new QLabel(QStringLiteral("0"));
    auto *checkBox = new QCheckBox;
    // New rows start checked, and rows added in the checked-rows mode keep their check box in view
    // until that mode is next entered.
    checkBox->setChecked(true);
    // Grid rows start at 1, leaving row 0 of the grid untouched.
    const int row = nameLabels.size() + 1;
    ui->gridLayout->addWidget(nameLabel, row, 0);
    ui->gridLayout->addWidget(valueLabel, row, 1);
    ui->gridLayout->addWidget(checkBox, row, 2);
    nameLabels.append(nameLabel);
    valueLabels.append(valueLabel);
    checkBoxes.append(checkBox);
}

void ValueViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        return;
    // The viewer starts in the checked-rows mode, so the first right click shows every row.
    if (displayMode == DisplayMode::CheckedRows) {
        displayMode = DisplayMode::AllRows;
        for (int row = 0; row < nameLabels.size(); ++row) {
            nameLabels[row]->show();
            valueLabels[row]->show();
            checkBoxes[row]->show();
        }
        return;
    }
    displayMode = DisplayMode::CheckedRows;
    for (int row = 0; row < nameLabels.size(); ++row) {
        const bool shown = checkBoxes[row]->isChecked();
        checkBoxes[row]->hide();
        nameLabels[row]->setVisible(shown);
        valueLabels[row]->setVisible(shown);
    }
}
