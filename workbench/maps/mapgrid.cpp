/*
 * Pure functions behind the map editor's table. They set limits on announced shapes and give a
 * cell's meaning from its row and column. They also step numbers and write and read clipboard
 * text. Stepping and pasting both produce lists of cell edits, which the editor applies to its
 * table.
 */
#include "mapgrid.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace MapGrid {

bool mapCountFits(unsigned int mapCount)
{
    return mapCount <= MaxMapCount;
}

bool shapeFits(unsigned int sizeX, unsigned int sizeY)
{
    return sizeX <= MaxAxisSize && sizeY <= MaxAxisSize;
}

bool answerFits(unsigned int sizeX, unsigned int sizeY, size_t xCount, size_t yCount, size_t valueCount)
{
    // Widened so the product cannot overflow: a 3 x 2 map needs 3 X labels, 2 Y labels and 6
    // values.
    return xCount >= sizeX && yCount >= sizeY && valueCount >= size_t(sizeX) * sizeY;
}

CellTarget cellTarget(int row, int column)
{
    // Negative positions also count as the corner, so they ask nothing of the unit.
    if (row < 0 || column < 0 || (row == 0 && column == 0))
        return {CellTarget::Corner, 0, 0};
    // Row 0 column 3 is X label 2; row 2 column 0 is Y label 1; row 2 column 3 is the value at x
    // 2, y 1.
    if (row == 0)
        return {CellTarget::XLabel, unsigned(column - 1), 0};
    if (column == 0)
        return {CellTarget::YLabel, 0, unsigned(row - 1)};
    return {CellTarget::Value, unsigned(column - 1), unsigned(row - 1)};
}

std::optional<qint32> cellValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

CellBox boundingBox(const QVector<CellBox> &ranges)
{
    // The box starts inverted, so with no non-empty range it stays empty and a default empty box
    // is returned. Ranges (1,1)-(2,2) and (4,3)-(5,5) give (1,1)-(5,5).
    CellBox box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1};
    for (const CellBox &range : ranges) {
        if (range.isEmpty())
            continue;
        box.top = std::min(box.top, range.top);
        box.left = std::min(box.left, range.left);
        box.bottom = std::max(box.bottom, range.bottom);
        box.right = std::max(box.right, range.right);
    }
    return box.isEmpty() ? CellBox{} : box;
}

QVector<CellEdit> steppedCells(const CellBox &box, const TextGrid &texts, int step)
{
    QVector<CellEdit> edits;
    for (int r = 0; r < texts.size(); ++r) {
        for (int c = 0; c < texts[r].size(); ++c) {
            // Texts start at the box's top-left cell, as boxTexts lays them out.
            const int row = box.top + r;
            const int column = box.left + c;
            const std::optional<qint32> value = cellValue(texts[r][c]);
            if (!value || cellTarget(row, column).kind == CellTarget::Corner)
                continue;
            // The sum is taken in 64 bits before clamping. For example, 2147483647 + 1 stays
            // 2147483647, whose text matches the cell's, so it yields no edit.
            const qint64 stepped = std::clamp<qint64>(qint64(*value) + step, std::numeric_limits<qint32>::min(),
                                                      std::numeric_limits<qint32>::max());
            const QString text = QString::number(stepped);
            if (text != texts[r][c])
                edits.append({row, column, text});
        }
    }
    return edits;
}

QString copiedText(const TextGrid &texts)
{
    QString text;
    for (const QVector<QString> &row : texts) {
        for (const QString &cell : row)
            text += cell + QLatin1Char('\t');
        text += QLatin1Char('\n');
    }
    return text;
}

QString copiedHtml(const TextGrid &texts)
{
    QString html = QStringLiteral("<!--StartFragment-->\n<table>");
    for (const QVector<QString> &row : texts) {
        html += QStringLiteral("<tr>\n");
        for (const QString &cell : row) {
            bool numeric = false;
            cell.toDouble(&numeric);
            // Cells that read as numbers are marked x:num for spreadsheets; every text is escaped.
            html += numeric ? QStringLiteral("  <td x:num>") : QStringLiteral("  <td>");
            html += cell.toHtmlEscaped() + QStringLiteral("</td>\n");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table><!--EndFragment-->\n");
    return html;
}

PasteBlock parsePaste(const QString &text)
{
    PasteBlock block;
    // Empty text splits into one empty line, which the next step drops, leaving no rows.
    QStringList lines = text.split(QLatin1Char('\n'));
    // The line end after the last row starts no row of its own.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (int k = 0; k < lines.size(); ++k) {
        QString line = lines[k];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // An empty line yields one blank field, which the check below keeps, so it becomes a row
        // that changes nothing.
        QStringList fields = line.split(QLatin1Char('\t'));
        // Every copied cell ends with a tab, the row's last one too.
        if (fields.size() > 1 && fields.last().isEmpty())
            fields.removeLast();
        QVector<std::optional<qint32>> row;
        for (int m = 0; m < fields.size(); ++m) {
            if (fields[m].trimmed().isEmpty()) {
                row.append(std::nullopt);
                continue;
            }
            const std::optional<qint32> value = cellValue(fields[m]);
            if (!value) {
                block.rows.clear();
                block.badLine = k + 1;
                block.badField = m + 1;
                return block;
            }
            row.append(value);
        }
        block.rows.append(row);
    }
    return block;
}

QVector<CellEdit> pastedCells(const CellBox &box, const PasteBlock &block)
{
    QVector<CellEdit> edits;
    if (box.isEmpty())
        return edits;
    // The block is cut to the box row by row: a 3 x 3 block pasted into a 2 x 2 box fills only the
    // top-left 2 x 2 cells.
    const int rows = std::min(block.rows.size(), box.bottom - box.top + 1);
    for (int k = 0; k < rows; ++k) {
        const QVector<std::optional<qint32>> &fields = block.rows[k];
        const int columns = std::min(fields.size(), box.right - box.left + 1);
        for (int m = 0; m < columns; ++m) {
            const int row = box.top + k;
            const int column = box.left + m;
            if (fields[m] && cellTarget(row, column).kind != CellTarget::Corner)
                edits.append({row, column, QString::number(*fields[m])});
        }
    }
    return edits;
}

} // namespace MapGrid
