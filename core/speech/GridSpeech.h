#pragma once
// What a list grid says, without any widget: the reading of cells by the
// kind of their column, the row and cell announcements with their edge
// words, the check marks of column 0, the enlargement levels and the colour
// schemes. The spoken grid and the windows use it; tests call it directly.
//
// Indexing is that of the list grids: row 0 holds the column titles, rows 1
// and on the records; column 0 holds the row number, followed by "C" when
// the row is marked. Cells are addressed (column, row).

#include "core/helpers/SpokenWords.h"

#include <QRgb>
#include <QString>

namespace quenlar {

// Read access to a grid's cells, rows and columns counted with the titles
// and the number column.
class GridCells {
public:
    virtual ~GridCells() = default;
    virtual QString cell(int column, int row) const = 0;
    virtual int gridRowCount() const = 0;     // title row included
    virtual int gridColumnCount() const = 0;  // number column included
    QString title(int column) const { return cell(column, 0); }
};

enum class CellKind { Time, Date, Check, Memo, Text };

// Windows key numbers of the moves.
enum GridKey : int { KeyPageUp = 33, KeyPageDown = 34, KeyEnd = 35, KeyHome = 36,
                     KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40 };
// Modifier values of the corner moves.
enum GridModifier : int { ModifierNone = 0, ModifierShift = 1, ModifierCtrl = 2, ModifierAlt = 4 };

// What a corner move says and where it puts the cursor (-1: unchanged).
struct CornerMove {
    QString text;
    bool speaks = false;
    int row = -1;
    int column = -1;
};

class GridSpeech {
public:
    // Edge and empty words.
    static inline const QString &kTopEdge = words::TopEdgeSpaced;
    static inline const QString &kBottomEdge = words::BottomEdge;
    static inline const QString &kLeftEdge = words::LeftEdge;
    static inline const QString &kRightEdge = words::RightEdge;
    static inline const QString &kNoRecords = words::NoRecords;
    static const QString kHiddenText;     // "*******"

    // Kind of a field name: time, date, check, memo, text, tested in that order.
    static CellKind kindOfField(const QString &fieldName);
    // The field of grid column c in a column-kind list: item c (from 1) is
    // column c's field; the number column 0 has no item and gives "". Every
    // reader of a column-kind list goes through here.
    static QString columnField(const QString &columnKinds, int column);
    // Kind of column c from the column-kind list.
    static CellKind columnKind(const QString &columnKinds, int column);

    // A cell read by its kind. dateReading as in kihon; currentYear decides
    // the short date reading.
    static QString readCell(const QString &text, CellKind kind, int dateReading, int currentYear);
    // The date reading of a shown date ("2023/04/01", "2023年 4月 1日(土)").
    static QString dateText(const QString &text, int dateReading, int currentYear);

    // Title + " " + the cell read by its kind (column 0: the cell unchanged).
    static QString cellText(const GridCells &grid, int column, int row, const QString &columnKinds,
                            int dateReading, int currentYear);
    // " 登録なし" without records, else every column from startColumn on as
    // " " + title + " " + reading, empty cells left out unless blankReading.
    static QString rowText(const GridCells &grid, int startColumn, const QString &columnKinds, int rowCount,
                           int row, bool blankReading, int dateReading, int currentYear);
    // The announcement of an up or down move from (row, column), before the cursor moves.
    static QString rowMoveText(const QString &prefix, const GridCells &grid, int row, int column, int key,
                               const QString &columnKinds, int rowCount, bool blankReading, int dateReading,
                               int currentYear);
    // The announcement of a left or right move from (row, column), before the cursor moves.
    static QString cellMoveText(const QString &prefix, const GridCells &grid, int row, int column, int key,
                                const QString &columnKinds, int rowCount, int dateReading, int currentYear);
    // Home and End, with no modifier or Ctrl; lastColumn is the grid's last column.
    static CornerMove cornerMove(const GridCells &grid, int row, int modifier, int key, int lastColumn);

    // Check marks of column 0.
    static bool isMarked(const QString &numberCell);
    static QString markedCell(const QString &numberCell, bool marked);
    // Title + " " + rows + "件", then "　ﾁｪｯｸ  " + marked + "件" when any is marked.
    static QString statusText(const QString &kindTitle, int rowCount, int markedCount);

    // Enlargement: font height of a level from the font size list (12 with an
    // empty list; the last item for a level beyond a shortened list), and the
    // row height of a font height (× 1.2, cut).
    static int fontHeightForLevel(const QString &fontSizeList, int level);
    static int rowHeightForFont(int fontHeight);
    static QString enlargementCaption(int level);

    // Colour schemes 1 to 8; false outside.
    static bool schemeColours(int scheme, QRgb &fontColour, QRgb &backgroundColour);
    static QString schemeCaption(int scheme);
};

} // namespace quenlar
