#pragma once
// What the list windows and the print share without widgets: the display
// period and its arithmetic, the common print settings and their rows, and
// the stored column widths. The run-time controls (core/widgets) build the
// menus and grids on top of it.

#include <QList>
#include <QString>

namespace quenlar {

struct WindowContext;

// ---- print settings -------------------------------------------------------

// The common print settings text ('印刷設定' / '共通' MEMO1), loaded at activation.
extern QString CommonPrintSettings;

// One print-setting row shown in a print-setting menu.
struct PrintMenuEntry {
    QString kind;
    int idno = 0;
    QString title;
};
// The '印刷設定' rows of a print kind in IDNO order (through AD4, bound).
QList<PrintMenuEntry> PrintSettingRows(const QString &kind);
// Entry list form: entries joined by ";", each kind + "," + idno + "," + title.
QString PrintMenuEntryText(const PrintMenuEntry &entry);

// ---- display period -------------------------------------------------------

// The period shown by the list windows (yyyymmdd, 0 before a window sets it).
extern int DisplayPeriodFrom;
extern int DisplayPeriodTo;

// Period units: 1 day, 2 week, 3 month, 4 year.
// The period of the unit that contains date: a week from the start weekday
// (1 Sunday .. 7 Saturday), a month from its first, a year from the start
// month (the previous year's start month when date lies before it). Both 0
// for another unit or a date that is no real date.
void GetPeriodRange(int unit, int date, int startWeekday, int &to, int &from, int startMonth);
// Moves the display period back (any key but PageDown, 34) or forward
// (PageDown) by one step or, big, the larger step, makes it whole again and
// gives the spoken text ('1日後へ ', '4週前へ ', '１ヶ月前へ ').
void StepDisplayPeriod(int key, bool big, int unit, int startWeekday, int startMonth, QString &spokenText);
// The shown or spoken form of a period.
QString FormatPeriodText(int unit, int from, int to);

// ---- column widths --------------------------------------------------------

// Item level of each field's width line in the section of a width text
// ("60" when the field has no line), joined by "," in field order; a missing
// item stays an empty item in its place.
QString ColumnWidthsFromText(const QString &widthText, const QString &fieldList, const QString &section,
                             int level);
// The width text with item level of the line of the field at the column
// number (from 1) replaced; false (text unchanged) when the column has no
// field name or the level is outside 1 to 8.
bool SetColumnWidthInText(QString &widthText, const QString &section, const QString &fieldList,
                          const QString &width, int level, int column);
// GetColumnWidths reads MEMO2 of the SET_T row with that KEY and S = this
// computer's setting name. Throws DatabaseError like the data module.
QString GetColumnWidths(const QString &fieldList, const QString &section, const QString &key, int level);
// That MEMO2 (every section's widths), for a window whose several grids
// take their widths from one reading; empty without a data module.
QString StoredColumnWidthsText(const QString &key);
// Stores one column's width in this computer's '定義設定' row MEMO2; nothing
// is written for a column without a name. Database errors pass on.
void SaveColumnWidth(const QString &section, const QString &fieldList, const QString &width, int level,
                     int column);
// The same two for a window: its context's session and computer.
QString GetColumnWidths(const WindowContext &context, const QString &fieldList, const QString &section,
                        const QString &key, int level);
void SaveColumnWidth(const WindowContext &context, const QString &section, const QString &fieldList,
                     const QString &width, int level, int column);

} // namespace quenlar
