#pragma once
// The totals of the treatment records (unit syukeikansuuPF): per patient,
// per treatment item (with or without its detail) and per staff member, for
// a period of yyyymmdd dates, both ends included.
//
// The amount fields are the shown fields of the treatment definitions
// (window 3) whose name contains "num", in definition order. A builder
// gives the result as a structure, so a name with "," or "|" stays whole.
// Without any amount field every builder gives an empty result.
//
// Also here: what the totals window shows and says that needs no widgets
// (caption, cell alignment, the spoken row, the CSV lines, the file name).

#include "accounts/totals/TotalsQueries.h"
#include "platform/WorkSteps.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

class DbSession;

struct TotalsResult {
    QStringList fields;        // the column names (kkid, …, raiin, num1, …, kei)
    QStringList titles;        // the column headings
    QList<QStringList> rows;   // one list of cell texts per result row
    QStringList totalsRow;     // the label cells, then the column totals
    int labelColumns = 0;      // how many leading cells of totalsRow are its label

    bool isEmpty() const { return fields.isEmpty(); }
};

// The shown amount fields of the treatment definitions that are columns of
// sejyutu_t.
QStringList TotalsAmountFields(DbSession &session);

// The builders on a session. With a step, the statement's progress is
// reported as the engine works through it; a cancel from the step stops it
// and gives no result.
TotalsResult BuildPatientTotals(DbSession &session, int from, int to, int sortOrder, const WorkStep &step = {});
TotalsResult BuildItemTotals(DbSession &session, int from, int to, int detailKind, const WorkStep &step = {});
TotalsResult BuildStaffTotals(DbSession &session, int from, int to, const WorkStep &step = {});
// By totals kind: 1 patients, 2 items, 3 staff.
TotalsResult BuildTotals(DbSession &session, int kind, int from, int to, int sortOrder, int detailKind,
                         const WorkStep &step = {});

namespace totals {

// "患者別一覧表 月間 期間 2024年6月1日～2024年6月30日". kind 1 to 3, view 1 to 4.
QString caption(int kind, int view, int from, int to);
// Right-aligned columns: amounts ("num"), kei, idno and raiin.
bool isRightAligned(const QString &field);
// What a row says read from startColumn: " title cell" for each column. The
// patient totals row read from column 0 gives its label once, then the
// columns from 3.
QString rowSpeech(const TotalsResult &result, int kind, int row, int startColumn);
// The grid's lines as CSV: titles, data rows, totals row (none without data
// rows); every cell in double quotes, inner quotes doubled.
QStringList csvLines(const TotalsResult &result);
// The name to write: ".csv" added when the file name (not the folder) has no ".".
QString csvFileName(const QString &chosen);
// The command of a menu item. The start-weekday (menu "kijunyoubig") and
// start-month ("SyukeiTukiHen") items share their Tags with the totals kinds,
// sort orders and detail kinds, so they get commands of their own: the start
// weekday n is StartWeekdayCommand + n, the start month m StartMonthCommand + m.
constexpr int StartWeekdayCommand = 130;
constexpr int StartMonthCommand = 150;
int menuCommand(const QString &menuName, int tag);

} // namespace totals

} // namespace quenlar
