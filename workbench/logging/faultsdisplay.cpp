/*
 * Shows the unit's fault list in a six-column table. Refresh sends the request through the shared
 * CommandsSender, and the answer is handed in through faultGetFaultsResp, which rebuilds the table
 * from it. The list changes only when an answer arrives.
 */
#include "faultsdisplay.h"

#include "commandssender.h"
#include "faultdictionary.h"
#include "ui_faultsdisplay.h"

namespace {
// Column indices, in the order of the header labels set in the constructor.
enum Column { TypeColumn, ModeColumn, CategoryColumn, FaultIdColumn, ComponentIdColumn, DescriptionColumn };
} // namespace

FaultsDisplay::FaultsDisplay(CommandsSender &sender, QWidget *parent)
    : QWidget(parent), ui(new Ui_FaultsDisplay), sender(sender)
{
    ui->setupUi(this);
    ui->faultList->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Mode"),
                                              QStringLiteral("Category"), QStringLiteral("Fault ID"),
                                              QStringLiteral("Component ID"), QStringLiteral("Fault Description")});
}

FaultsDisplay::~FaultsDisplay()
{
    delete ui;
}

void FaultsDisplay::on_refreshButton_clicked()
{
    sender.sendFaultGetFaultsReq();
}

// Every cell starts empty, so a row never shows a value of an earlier list.
void FaultsDisplay::faultGetFaultsResp(std::vector<FaultItemData> &&faults)
{
    // clearContents drops the old items, and setRowCount sets the length to the new list; an empty
    // list leaves an empty table.
    ui->faultList->clearContents();
    ui->faultList->setRowCount(int(faults.size()));
    for (int row = 0; row < int(faults.size()); ++row) {
        const FaultItemData &fault = faults[size_t(row)];
        setCell(row, TypeColumn, faultTypeText(fault.type));
        setCell(row, ModeColumn, faultModeText(fault.mode));
        setCell(row, CategoryColumn, QString::number(fault.category));
        setCell(row, FaultIdColumn, QString::number(fault.faultId));
        setCell(row, ComponentIdColumn, QString::number(fault.componentId));
        // A category and id pair that the dictionary does not know gives an empty description, so
        // that cell stays empty.
        setCell(row, DescriptionColumn,
                QString::fromStdString(getFaultDescription(fault.category, fault.faultId)));
    }
}

// A cell without text gets no item.
void FaultsDisplay::setCell(int row, int column, const QString &text)
{
    // Empty texts, such as the text for an unknown mode, leave the cell without an item.
    if (!text.isEmpty())
        ui->faultList->setItem(row, column, new QTableWidgetItem(text));
}
