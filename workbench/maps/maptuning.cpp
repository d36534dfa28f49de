/*
 * Edits one map of the unit in a table widget. Construction asks the unit for the map's details.
 * updateMapByParameters sizes the table to them and asks for the map, and mapTuningMap fills the
 * cells with signals blocked so nothing is sent back. Every later change of a cell's text, whether
 * typed or made by the step and paste shortcuts, passes through on_mapValues_cellChanged, which
 * checks the number and sends it as a label or value. Stepping, copying and pasting work on the
 * bounding box of the selection through MapGrid.
 */
#include "maptuning.h"

#include "commandssender.h"
#include "ui_maptuning.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QShortcut>
#include <QSignalBlocker>

#include <iostream>

namespace {
// Each cell remembers the number last received from or sent to the unit,
// so that a text that is no number can give way to it again.
constexpr int SentValueRole = Qt::UserRole;

void print(const QString &line)
{
    std::cout << line.toStdString() << '\n' << std::flush;
}
} // namespace

MapTuning::MapTuning(unsigned int mapId, CommandsSender *sender, QWidget *parent)
    : QWidget(parent), ui(new Ui_MapTuning), mapId(mapId), sender(sender)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Map ID: %1").arg(mapId));
    // The answer, routed by the map container, comes back through updateMapByParameters.
    sender->sendMapTunerGetMapDetails(mapId);

    addShortcut("p", &MapTuning::mapValues_increaseValues);
    addShortcut("l", &MapTuning::mapValues_decreaseValues);
    addShortcut("Ctrl+C", &MapTuning::mapValues_copy);
    addShortcut("Ctrl+V", &MapTuning::mapValues_paste);
}

MapTuning::~MapTuning()
{
    delete ui;
}

void MapTuning::addShortcut(const char *keys, void (MapTuning::*slot)())
{
    // Parented to the table and active while this editor's window is active, so each editor's keys
    // act on its own table.
    auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::NativeText), ui->mapValues);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
}

bool MapTuning::updateMapByParameters(unsigned int sizeX, unsigned int sizeY)
{
    // A refused shape leaves the table and the stored size as they were.
    if (!MapGrid::shapeFits(sizeX, sizeY))
        return false;
    this->sizeX = sizeX;
    this->sizeY = sizeY;
    // Blocked so that resizing raises no cell change and sends nothing.
    const QSignalBlocker blocker(ui->mapValues);
    // One extra row and column hold the breakpoints: a 3 x 2 map takes 4 columns and 3 rows.
    ui->mapValues->setColumnCount(int(sizeX) + 1);
    ui->mapValues->setRowCount(int(sizeY) + 1);
    // The corner is neither breakpoint nor value.
    if (!ui->mapValues->item(0, 0)) {
        auto *corner = new QTableWidgetItem;
        // Not editable, so the corner can be selected but not typed into.
        corner->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        ui->mapValues->setItem(0, 0, corner);
    }
    // Asked only after the shape is stored, since the map answer is checked against it.
    sender->sendMapTunerGetMap(mapId);
    return true;
}

bool MapTuning::hasShape(unsigned int sizeX, unsigned int sizeY) const
{
    return this->sizeX == sizeX && this->sizeY == sizeY;
}

bool MapTuning::mapTuningMap(std::vector<int> &&x, std::vector<int> &&y, std::vector<int> &&values)
{
    print(QStringLiteral("Received map data: x: %1 y: %2").arg(x.size()).arg(y.size()));
    // Too few numbers for the stored shape refuse the whole answer and leave the table unchanged.
    if (!MapGrid::answerFits(sizeX, sizeY, x.size(), y.size(), values.size())) {
        print(QStringLiteral("Refused map data for map %1: %2 values for %3 x %4")
                  .arg(mapId)
                  .arg(values.size())
                  .arg(sizeX)
                  .arg(sizeY));
        return false;
    }
    // What the unit holds needs no sending back.
    const QSignalBlocker blocker(ui->mapValues);
    const int nx = int(sizeX);
    const int ny = int(sizeY);
    for (int i = 0; i < nx; ++i) {
        print(QStringLiteral("x[%1] = %2").arg(i).arg(x[size_t(i)]));
        fillCell(0, i + 1, x[size_t(i)]);
    }
    for (int j = 0; j < ny; ++j) {
        print(QStringLiteral("y[%1] = %2").arg(j).arg(y[size_t(j)]));
        fillCell(j + 1, 0, y[size_t(j)]);
    }
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            // Values run row by row along X: with 3 columns, x 2 at y 1 is index 5.
            const int value = values[size_t(nx) * size_t(j) + size_t(i)];
            print(QStringLiteral("v[%1, %2] = %3").arg(i).arg(j).arg(value));
            fillCell(j + 1, i + 1, value);
        }
    }
    return true;
}

void MapTuning::fillCell(int row, int column, int value)
{
    // A new item replaces any earlier one, together with its remembered number.
    auto *item = new QTableWidgetItem;
    showValue(item, value);
    ui->mapValues->setItem(row, column, item);
}

void MapTuning::showValue(QTableWidgetItem *item, const QVariant &value)
{
    // Blocked here as well, since this runs inside the cell-change handler and its text change
    // would call that handler again.
    const QSignalBlocker blocker(ui->mapValues);
    item->setData(SentValueRole, value);
    // Without a remembered number, as for the corner, the cell shows empty.
    item->setText(value.isValid() ? QString::number(value.toInt()) : QString());
}

// Every change of a cell's text ends here: typing, stepping, pasting.
void MapTuning::on_mapValues_cellChanged(int row, int column)
{
    QTableWidgetItem *item = ui->mapValues->item(row, column);
    if (!item)
        return;
    const QVariant sent = item->data(SentValueRole);
    const MapGrid::CellTarget target = MapGrid::cellTarget(row, column);
    const std::optional<qint32> value = MapGrid::cellValue(item->text());
    // The corner and any text that is no number fall back to the remembered number, or to empty.
    if (target.kind == MapGrid::CellTarget::Corner || !value) {
        showValue(item, sent);
        return;
    }
    // The number is written back in plain form, so " 7" shows as "7". It is sent only when it
    // differs from what the unit holds, so retyping 12 over 12 sends nothing.
    showValue(item, *value);
    if (!sent.isValid() || sent.toInt() != *value)
        send(target, *value);
}

void MapTuning::send(const MapGrid::CellTarget &target, qint32 value)
{
    switch (target.kind) {
    case MapGrid::CellTarget::XLabel:
        sender->sendMapTunerSetMapLabel(mapId, CommandsSender::AxisX, target.x, value);
        break;
    case MapGrid::CellTarget::YLabel:
        sender->sendMapTunerSetMapLabel(mapId, CommandsSender::AxisY, target.y, value);
        break;
    case MapGrid::CellTarget::Value:
        sender->sendMapTunerSetMapValue(mapId, target.x, target.y, value);
        break;
    case MapGrid::CellTarget::Corner:
        break;
    }
}

MapGrid::CellBox MapTuning::selectedBox() const
{
    QVector<MapGrid::CellBox> ranges;
    for (const QTableWidgetSelectionRange &range : ui->mapValues->selectedRanges())
        ranges.append({range.topRow(), range.leftColumn(), range.bottomRow(), range.rightColumn()});
    return MapGrid::boundingBox(ranges);
}

MapGrid::TextGrid MapTuning::boxTexts(const MapGrid::CellBox &box) const
{
    MapGrid::TextGrid texts;
    for (int row = box.top; row <= box.bottom; ++row) {
        QVector<QString> cells;
        for (int column = box.left; column <= box.right; ++column) {
            const QTableWidgetItem *item = ui->mapValues->item(row, column);
            cells.append(item ? item->text() : QString());
        }
        texts.append(cells);
    }
    return texts;
}

// Each edit goes out through the cell-change handling.
void MapTuning::applyEdits(const QVector<MapGrid::CellEdit> &edits)
{
    for (const MapGrid::CellEdit &edit : edits) {
        if (QTableWidgetItem *item = ui->mapValues->item(edit.row, edit.column))
            item->setText(edit.text);
        else
            ui->mapValues->setItem(edit.row, edit.column, new QTableWidgetItem(edit.text));
    }
}

void MapTuning::mapValues_increaseValues()
{
    const MapGrid::CellBox box = selectedBox();
    applyEdits(MapGrid::steppedCells(box, boxTexts(box), +1));
}

void MapTuning::mapValues_decreaseValues()
{
    const MapGrid::CellBox box = selectedBox();
    applyEdits(MapGrid::steppedCells(box, boxTexts(box), -1));
}

void MapTuning::mapValues_copy()
{
    const MapGrid::CellBox box = selectedBox();
    if (box.isEmpty())
        return;
    const MapGrid::TextGrid texts = boxTexts(box);
    // The clipboard takes ownership of the data: HTML for spreadsheets, plain text for this
    // editor's own paste.
    auto *content = new QMimeData;
    content->setHtml(MapGrid::copiedHtml(texts));
    content->setText(MapGrid::copiedText(texts));
    QGuiApplication::clipboard()->setMimeData(content, QClipboard::Clipboard);
}

void MapTuning::mapValues_paste()
{
    const MapGrid::CellBox box = selectedBox();
    if (box.isEmpty())
        return;
    // Only the clipboard's plain text is read, in the form the copy writes.
    const MapGrid::PasteBlock block = MapGrid::parsePaste(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    if (!block.isValid()) {
        // A refused paste changes no cell.
        print(QStringLiteral("Paste refused: field %1 of line %2 is not a whole number")
                  .arg(block.badField)
                  .arg(block.badLine));
        return;
    }
    applyEdits(MapGrid::pastedCells(box, block));
}
