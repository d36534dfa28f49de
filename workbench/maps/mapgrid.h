#pragma once

#include <QString>
#include <QVector>

#include <cstddef>
#include <optional>

// The rules of the map table on plain grids of cell texts, so that they run
// without a table widget. Row 0 holds the X breakpoints, column 0 the Y
// breakpoints and the other cells the values; the corner (0, 0) holds nothing.
//
// Clipboard text, as the editor writes and reads it: every cell followed by a
// tab, every row by a line feed, so the box 1 2 over 3 4 reads
//   "1\t2\t\n3\t4\t\n"
// Spreadsheets write "1\t2\r\n3\t4\r\n", which reads the same.
namespace MapGrid {

// Each map becomes an editor of (size + 1) x (size + 1) cells. Far larger
// announcements can only be damage; honouring them would cost memory
// without end.
constexpr unsigned int MaxMapCount = 256;
constexpr unsigned int MaxAxisSize = 64;

bool mapCountFits(unsigned int mapCount);
bool shapeFits(unsigned int sizeX, unsigned int sizeY);
// A map answer must hold a number for every cell of the shape; more is ignored.
bool answerFits(unsigned int sizeX, unsigned int sizeY, size_t xCount, size_t yCount, size_t valueCount);

// What an edit of a cell asks of the unit.
struct CellTarget {
    enum Kind { Corner, XLabel, YLabel, Value };
    Kind kind;
    unsigned int x; // position on the X axis: the label's, or the value's column
    unsigned int y; // position on the Y axis: the label's, or the value's row
};
CellTarget cellTarget(int row, int column);

// A whole base-10 number in the signed 32-bit range, blanks around it allowed.
std::optional<qint32> cellValue(const QString &text);

struct CellBox {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;

    bool isEmpty() const { return bottom < top || right < left; }
};

// The smallest box around every range; empty when there is none. Cells
// between the ranges belong to it as well.
CellBox boundingBox(const QVector<CellBox> &ranges);

// The texts of a box's cells, row by row; a cell without item reads as empty.
using TextGrid = QVector<QVector<QString>>;

struct CellEdit {
    int row;
    int column;
    QString text;

    bool operator==(const CellEdit &other) const
    {
        return row == other.row && column == other.column && text == other.text;
    }
};

// The box's numbers one up or down, stopping at the 32-bit limits; cells
// that hold no number, the corner and cells already at the limit are left out.
QVector<CellEdit> steppedCells(const CellBox &box, const TextGrid &texts, int step);

QString copiedText(const TextGrid &texts);
// The same cells as an HTML table, as spreadsheets read it.
QString copiedHtml(const TextGrid &texts);

// Pasted clipboard text: a block of numbers, an empty field standing for a
// cell to leave as it is. Any other field refuses the whole block.
struct PasteBlock {
    QVector<QVector<std::optional<qint32>>> rows;
    // Where the first field that is not a number stands, counted from 1; 0 when none.
    int badLine = 0;
    int badField = 0;

    bool isValid() const { return badLine == 0; }
};
PasteBlock parsePaste(const QString &text);

// The block's numbers from the box's top-left cell on, as far as the box
// reaches; the corner is left out.
QVector<CellEdit> pastedCells(const CellBox &box, const PasteBlock &block);

} // namespace MapGrid
