/*
 * Builds the spoken texts of a list grid from a GridCells view, with no widget involved. A cell is
 * read by the kind its column's field name implies: a time, a date in one of three readings, a
 * check mark, a memo's first line or plain text. Row and cell announcements name the cell the
 * cursor will land on, and an edge word replaces the prefix where no move is possible. The
 * remaining static helpers handle the "C" mark of column 0, the status line, the enlargement
 * levels and the eight colour schemes.
 */
#include "core/speech/GridSpeech.h"

#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"

namespace quenlar {

const QString GridSpeech::kHiddenText = QStringLiteral("*******");

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kCheckMark = QStringLiteral("●");

// Page Up counts as an up move; every other key, Page Down included, is taken as down by
// rowMoveText.
bool isUpKey(int key)
{
    return key == KeyUp || key == KeyPageUp;
}

// Column 0 is read without a title and unchanged.
QString readAt(const GridCells &grid, int column, int row, const QString &columnKinds, int dateReading,
               int currentYear)
{
    // A marked number cell such as "12C" is read as "12" followed by " ﾁｪｯｸ".
    const QString text = grid.cell(column, row);
    // The number column: a marked row's "C" is said as the mark it is.
    if (column == 0)
        return GridSpeech::isMarked(text) ? GridSpeech::markedCell(text, false) + QStringLiteral(" ﾁｪｯｸ") : text;
    return GridSpeech::readCell(text, GridSpeech::columnKind(columnKinds, column), dateReading, currentYear);
}

QString titleAt(const GridCells &grid, int column)
{
    // Gives no title for column 0, so row and move announcements say the number alone; cellText
    // reads the title directly and keeps it.
    return column == 0 ? QString() : grid.title(column);
}

} // namespace

CellKind GridSpeech::kindOfField(const QString &fieldName)
{
    // Lower-casing makes the tests case-insensitive, and their order decides overlaps: "hizukechk"
    // is a Date, not a Check; "timeline" must match exactly.
    const QString name = fieldName.toLower();
    if (name.contains(QLatin1String("gikoku")))
        return CellKind::Time;
    if (name == QLatin1String("timeline") || name.contains(QLatin1String("hizuke")))
        return CellKind::Date;
    if (name.contains(QLatin1String("chk")))
        return CellKind::Check;
    if (name.contains(QLatin1String("memo")))
        return CellKind::Memo;
    return CellKind::Text;
}

QString GridSpeech::columnField(const QString &columnKinds, int column)
{
    // Column 1 takes item 1 of the list, column 2 item 2, and so on.
    return column < 1 ? QString() : GetCommaItem(columnKinds, column);
}

CellKind GridSpeech::columnKind(const QString &columnKinds, int column)
{
    if (column < 1)
        return CellKind::Text;
    return kindOfField(columnField(columnKinds, column));
}

QString GridSpeech::dateText(const QString &text, int dateReading, int currentYear)
{
    // Nothing but zeros (or no digit at all): no date to read.
    const QString digits = DigitsOnly(text);
    bool anyNonZero = false;
    for (QChar ch : digits)
        anyNonZero = anyNonZero || ch != u'0';
    if (!anyNonZero)
        return QString();

    // A shown date may carry its weekday in brackets.
    const int bracket = text.indexOf(QLatin1Char('('));
    const QString datePart = bracket >= 1 ? text.left(bracket) : text;
    // The bracket must be past position 0, so a text starting with "(" is parsed whole rather than
    // cut to nothing.
    int ymd = DateStrToYmd(datePart);
    if (ymd == 0)
        ymd = ParseDateToYmd(datePart); // era dates as some windows show them
    if (ymd == 0)
        return QString();

    switch (dateReading) {
    case 1:
        // Reading 1 adds the weekday, reading 2 gives the full date, and any other value drops the
        // year when it equals currentYear: 20230401 with currentYear 2023 is read as month and day
        // only.
        return FormatYmd(ymd, QStringLiteral("年月日")) + kBlank + YmdWeekdayName(ymd) + QStringLiteral("曜");
    case 2:
        return FormatYmd(ymd, QStringLiteral("年月日"));
    default:
        return YmdYear(ymd) == currentYear ? FormatYmd(ymd, QStringLiteral("月日"))
                                           : FormatYmd(ymd, QStringLiteral("年月日"));
    }
}

QString GridSpeech::readCell(const QString &text, CellKind kind, int dateReading, int currentYear)
{
    switch (kind) {
    case CellKind::Time:
        return HhmmToText(text);
    case CellKind::Date:
        return dateText(text, dateReading, currentYear);
    case CellKind::Check:
        // Only the exact mark "●" is read as checked; any other text, empty included, is read as
        // unchecked.
        return SpokenCheckText(text == kCheckMark);
    case CellKind::Memo:
        return FirstLine(text);
    case CellKind::Text:
        break;
    }
    return text;
}

QString GridSpeech::cellText(const GridCells &grid, int column, int row, const QString &columnKinds,
                             int dateReading, int currentYear)
{
    return grid.title(column) + kBlank + readAt(grid, column, row, columnKinds, dateReading, currentYear);
}

QString GridSpeech::rowText(const GridCells &grid, int startColumn, const QString &columnKinds, int rowCount,
                            int row, bool blankReading, int dateReading, int currentYear)
{
    if (rowCount < 1)
        return kBlank + kNoRecords;
    QString text;
    // A negative start column is clamped to 0; each part begins with a blank, so the text starts
    // with " ".
    for (int c = qMax(0, startColumn); c < grid.gridColumnCount(); ++c) {
        if (grid.cell(c, row).isEmpty() && !blankReading)
            continue;
        text += kBlank + titleAt(grid, c) + kBlank + readAt(grid, c, row, columnKinds, dateReading, currentYear);
    }
    return text;
}

QString GridSpeech::rowMoveText(const QString &prefix, const GridCells &grid, int row, int column, int key,
                                const QString &columnKinds, int rowCount, bool blankReading, int dateReading,
                                int currentYear)
{
    QString lead = prefix;
    // The announced row is the one the cursor will reach; at an edge the prefix becomes the edge
    // word and the same row is read again. With 6 grid rows, a down move from row 5 says the
    // bottom edge and reads row 5.
    int target = row;
    if (isUpKey(key)) {
        if (row <= 1)
            lead = kTopEdge;
        else
            target = row - 1;
    } else {
        if (row >= grid.gridRowCount() - 1)
            lead = kBottomEdge;
        else
            target = row + 1;
    }
    return lead + kBlank
           + rowText(grid, column, columnKinds, rowCount, target, blankReading, dateReading, currentYear);
}

QString GridSpeech::cellMoveText(const QString &prefix, const GridCells &grid, int row, int column, int key,
                                 const QString &columnKinds, int rowCount, int dateReading, int currentYear)
{
    if (rowCount < 1)
        return prefix + kBlank + kBlank + kNoRecords;
    QString lead = prefix;
    int target = column;
    // Any key other than KeyLeft is taken as a right move.
    if (key == KeyLeft) {
        if (column <= 0)
            lead = kLeftEdge;
        else
            target = column - 1;
    } else {
        if (column >= grid.gridColumnCount() - 1)
            lead = kRightEdge;
        else
            target = column + 1;
    }
    return lead + kBlank + titleAt(grid, target) + kBlank
           + readAt(grid, target, row, columnKinds, dateReading, currentYear);
}

CornerMove GridSpeech::cornerMove(const GridCells &grid, int row, int modifier, int key, int lastColumn)
{
    CornerMove move;
    // Shift, Alt or any combination returns the default move, which says nothing and leaves the
    // cursor.
    if (modifier != ModifierNone && modifier != ModifierCtrl)
        return move;
    if (key == KeyHome) {
        move.speaks = true;
        move.column = 0;
        if (modifier == ModifierCtrl)
            move.row = 1;
        // Ctrl+Home goes to row 1, and Home on row 1 says no title; cells here are read raw, not
        // by their kind.
        if (modifier == ModifierCtrl)
            move.text = QStringLiteral("ｳｴﾊｼの ") + kLeftEdge + grid.cell(0, 1);
        else if (row == 1)
            move.text = kLeftEdge + grid.cell(0, 1);
        else
            move.text = kLeftEdge + grid.title(0) + kBlank + grid.cell(0, row);
    } else if (key == KeyEnd) {
        move.speaks = true;
        move.column = lastColumn;
        if (modifier == ModifierCtrl) {
            // Ctrl+End goes to the last grid row, the title row being counted in gridRowCount.
            move.row = grid.gridRowCount() - 1;
            move.text = QStringLiteral("ｼﾀﾊｼの ") + kRightEdge + grid.title(lastColumn) + kBlank
                        + grid.cell(lastColumn, move.row);
        } else {
            move.text = kRightEdge + grid.title(lastColumn) + kBlank + grid.cell(lastColumn, row);
        }
    }
    // Keys other than Home and End also return the default move.
    return move;
}

bool GridSpeech::isMarked(const QString &numberCell)
{
    // A "C" anywhere in the cell counts as a mark.
    return numberCell.contains(QLatin1Char('C'));
}

QString GridSpeech::markedCell(const QString &numberCell, bool marked)
{
    // Every "C" is removed before the number is rebuilt: "7C" with marked false gives "7", and "7"
    // with marked true gives "7C".
    const QString number = QString::number(StrToIntSafe(QString(numberCell).remove(QLatin1Char('C'))));
    return marked ? number + QLatin1Char('C') : number;
}

QString GridSpeech::statusText(const QString &kindTitle, int rowCount, int markedCount)
{
    QString text = kindTitle + kBlank + QString::number(rowCount) + QStringLiteral("件");
    if (markedCount >= 1)
        text += QStringLiteral("　ﾁｪｯｸ  ") + QString::number(markedCount) + QStringLiteral("件");
    return text;
}

int GridSpeech::fontHeightForLevel(const QString &fontSizeList, int level)
{
    constexpr int kFallback = 12;
    const int items = fontSizeList.isEmpty() ? 0 : CountCommaItems(fontSizeList);
    if (items < 1)
        return kFallback;
    // The level is clamped into the list: with "12,16,20", level 5 takes item 3 (20) and level 0
    // takes item 1 (12); a non-positive item gives 12.
    const int n = qBound(1, level, items);
    const int height = StrToIntSafe(GetCommaItem(fontSizeList, n));
    return height > 0 ? height : kFallback;
}

int GridSpeech::rowHeightForFont(int fontHeight)
{
    // Integer arithmetic cuts the fraction: height 15 gives 18, height 13 gives 15.
    return fontHeight * 12 / 10;
}

QString GridSpeech::enlargementCaption(int level)
{
    // Level 1 or below is the standard size; level 3 gives "(2)拡大2".
    if (level <= 1)
        return QStringLiteral("(0)標準");
    const QString n = QString::number(level - 1);
    return QStringLiteral("(") + n + QStringLiteral(")拡大") + n;
}

bool GridSpeech::schemeColours(int scheme, QRgb &fontColour, QRgb &backgroundColour)
{
    // Each row is a font and background pair; scheme n uses row n-1, and outside 1 to 8 the
    // outputs are left untouched.
    static const QRgb table[8][2] = {
        {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x000000, 0xFFFF00}, {0xFFFF00, 0x000000},
        {0x000000, 0x008000}, {0x008000, 0x000000}, {0x0000FF, 0xFFFF00}, {0xFFFF00, 0x0000FF},
    };
    if (scheme < 1 || scheme > 8)
        return false;
    fontColour = table[scheme - 1][0];
    backgroundColour = table[scheme - 1][1];
    return true;
}

QString GridSpeech::schemeCaption(int scheme)
{
    static const char16_t *captions[8] = {u"白黒", u"白黒反転", u"黒黄", u"黒黄反転",
                                          u"黒緑", u"黒緑反転", u"青黄", u"青黄反転"};
    // Uses the same index as schemeColours and gives an empty caption outside 1 to 8.
    if (scheme < 1 || scheme > 8)
        return QString();
    return QString::fromUtf16(captions[scheme - 1]);
}

} // namespace quenlar
