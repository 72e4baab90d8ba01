#pragma once
// Data table 2's rules without widgets (TMDatehyo2F's HensyuCon side and
// the texts of TMdatahyo2_itiranF and TMdatahyo2_kihonF): the menu with its
// Tags, the keys, the captions, the monthly lock lines, the claim list as
// rows and columns, and the basic-information fields.

#include "core/data/ComputerSettings.h"
#include "records/datatable/DataTableCommands.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar::datatable2 {

// The settings rows of data table 2 (key word, then s).
inline const QString kSettingsKey = QStringLiteral("データ表2");
inline const QString kDefinitionRow = QStringLiteral("定義");
inline const QString kBasicRow = QStringLiteral("基本情報");

// The fixed menu of the window in order; the run-time items (dates, view,
// insurance types, definitions, claim forms) are filled by the window.
const QList<datatable::MenuTableItem> &MenuTable();

// Which items a mode shows: claim mode the lock, claim list, claim forms,
// editing, print year and help; plain mode the view and date menus.
struct ModeVisibility {
    QStringList shown;
    QStringList hidden;
};
ModeVisibility modeVisibility(bool claimMode);

// ---- commands by Tag --------------------------------------------------------

enum class Command {
    None,                // a shared Tag of the list window (enlargement, colours, periods)
    Correction,          // 1: hoken or syojyo
    BasicInformation,    // 2
    SubmissionDate,      // 3
    ClaimList,           // 5
    ClaimForm,           // 6 printed, 7 opened in the designer (its items' caption names it)
    ClaimDefinition,     // 8: load the item's definition, or remove the one in force
    DefinitionSettings,  // 10
    AdjacentDate,        // 18 the date with data before, 19 after
    Lock,                // 70 locks the month, 71 unlocks it
    Close,               // 99
    BlankReading,        // 111 read, 112 not
    PrintYear,           // 113 western years, 114 era years
    ClaimExplanation,    // 120
    PeriodView,          // 21-24: the shared period views
    StartWeekday,        // 31-37: the week's first day
    StartMonth,          // 39-50: the year's first month
};

// A Tag's command, the Tag itself, the value within its group (the weekday
// 1-7, the month 1-12) and, for the two-sided ones, the side chosen.
struct TagCommand {
    Command command = Command::None;
    int tag = 0;
    int value = 0;
    bool on = false;
};
TagCommand commandOfTag(int tag);

// Whether the command runs in the mode: the claim's own only in claim mode;
// the period views only without it, since a claim shows a month.
bool commandAllowed(Command command, bool claimMode);

// Sets the setting of a switch (blank cells, first weekday, first month)
// in settings; false for a command that is none.
bool switchSetting(const TagCommand &command, TKihon &settings);

// ---- keys ------------------------------------------------------------------

enum class KeyAction {
    None,          // the key goes on to the grid
    Command,       // run the command of tag (when its menu item is enabled)
    Claim,         // Space: the claim flag
    ViewCycle,     // Ctrl+F1
    LevelDown,     // Alt+PageUp
    LevelUp,       // Alt+PageDown, F6
    TodayQuiet,    // Ctrl+Shift+Home: the period of today, nothing said
    AdjacentQuiet, // Ctrl+Up / Ctrl+Down: previous / next date with data (tag 18 / 19)
    Help,          // F1
    Close,         // Esc
};
struct KeyDecision {
    KeyAction action = KeyAction::None;
    int tag = 0;
    QString item;  // the menu item whose state the key follows (Command only; empty: none)
};
// Modifier: Shift 1, Ctrl 2, Alt 4 (any combination). Key: Windows key number.
KeyDecision keyDecision(int key, int modifiers);

// ---- captions --------------------------------------------------------------

// "年月" of the period's first day: the key of the month's lock line.
QString monthKey(int from);
// "日間 2024/04/01日", "週間 …～…", "月間 2024年4月度", "年間 2024年度".
QString periodText(int form, int from, int to);

struct Grid1CaptionParts {
    QString insuranceCaption;
    QString definitionName;
    int rows = 0;
    int claims = 0;
    bool claimMode = false;
    bool locked = false;
    QString period;
};
QString grid1Caption(const Grid1CaptionParts &parts);
QString grid2Caption(const QString &title, const QString &patientName, int rows, const QString &period);
// "日付入力 " + the submission date with "/".
QString submissionItemCaption(int date);
// データ訂正's caption on grid 1 or 2.
QString correctionCaption(int grid);
// Ctrl+F1: 1 → 2 → 3 → 4 → 1, and its spoken word ("にっかん表示 " …).
int nextViewForm(int form);
QString viewFormWord(int form);

// ---- the monthly lock --------------------------------------------------------

struct MonthLock {
    bool locked = false;
    int submissionDate = 0;  // yyyymmdd, 0 = none
};
// The month's line of the lock memo ([ロック] month key = digit "," date);
// a month never locked is open without a date.
MonthLock readMonthLock(const QString &lockMemo, const QString &monthKey);
QString withMonthLock(const QString &lockMemo, const QString &monthKey, const MonthLock &lock);

// The print-year setting of the basic memo ([設定] 年設定 "1": western years).
bool westernYears(const QString &basicMemo);
QString withWesternYears(const QString &basicMemo, bool western);

// ---- the claim list ------------------------------------------------------------

struct ClaimColumn {
    QString title;
    QString field;
    int width = 0;
    bool dayColumn() const { return field.contains(QStringLiteral("hi")); }
    bool countColumn() const { return field.contains(QStringLiteral("kaisuu")); }
};
// 一覧項目: columns "title;field;width" joined by ",".
QList<ClaimColumn> parseClaimColumns(const QString &listText);

// One patient's claimed treatments of the month, rows in kkid order.
struct ClaimPatient {
    int kkid = 0;
    QString hoken;
    QString name;
    QString syojyo;
    QList<int> days;
};

struct ClaimTotal {
    int from = 0;            // the displayed month's first day
    int submissionDate = 0;
    bool western = false;
    int fee = 0;             // [基本] 施術費
};

// What the claim list window shows, passed as a structure: a name holding
// "," or "合計" stays one cell of its patient's row.
struct ClaimList {
    QString caption;
    QList<ClaimColumn> columns;   // the columns after "No"
    QList<ClaimPatient> patients;
    QString totalLabel = QStringLiteral("合計");
    QString totalText;
    int columnCount() const { return int(columns.size()) + 1; }
    int rowCount() const { return int(patients.size()) + 1; }   // the total row last
    // The cells of data row r (from 1): the number, hoken, name, syojyo,
    // count, then the days; cut to the columns there are.
    QStringList rowCells(int row) const;
    bool isTotalRow(int row) const { return row == rowCount(); }
    QString fieldList() const;
};

int claimTotalCount(const QList<ClaimPatient> &patients);
// "年月=… 提出日=… 総回数=n回×施術費=fee円=請求金額=n×fee円".
QString claimTotalText(const ClaimTotal &total, int count);

// ---- speech of the claim list ------------------------------------------------------

// Row speech: a total row says prefix, its label and its text; any other row
// its number (when firstColumn is 0) and " title cell" for each later column,
// "日" after a day.
QString claimRowText(const ClaimList &list, const QString &prefix, int row, int firstColumn);
// The cell spoken after a move to (row, column).
QString claimCellText(const ClaimList &list, int row, int column);

// ---- basic information ------------------------------------------------------------

struct BasicField {
    QString name;
    int width = 0;
    bool imeOn = false;
    bool numeric = false;
};
// [基本] 設定: fields "name;width;ime;kind" joined by ",".
QList<BasicField> parseBasicFields(const QString &setting);
// "[基本]" and a line name=value per field (line breaks dropped from values).
QString basicSectionText(const QList<BasicField> &fields, const QStringList &values);
// The stored memo with its [基本] section replaced; the other sections stay.
QString withBasicSection(const QString &basicMemo, const QString &basicSection);
// A value of the basic section as a number (施術費); 0 when none.
int basicNumber(const QString &basicMemo, const QString &name);

} // namespace quenlar::datatable2
