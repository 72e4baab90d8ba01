#pragma once
// The data table's commands without widgets (TMainF's HensyuCon side): the
// menu with its Tags, the window each command opens with its exact parameter
// text, the record the input form is opened on, the moves between the
// grids, the keys of the child-key handler, the menu states, the spoken
// texts of the settings commands and the data-print text. The window reads
// its grids into a GridsView, asks here, and applies the answer.

#include "core/data/AccountRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"
#include "core/listwindows/ListTables.h"
#include "records/datatable/DataTableQueries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar::datatable {

// What the commands read of the three grids.
struct GridsView {
    int currentGrid = 1;
    int rowCounts[3] = {0, 0, 0};
    DataTableRowKey cursor[3];        // the key of each grid's cursor row (zero when empty)
    bool copyField[3] = {false, false, false};
    int rows(int grid) const { return grid >= 1 && grid <= 3 ? rowCounts[grid - 1] : 0; }
    const DataTableRowKey &at(int grid) const { return cursor[(grid >= 1 && grid <= 3 ? grid : 1) - 1]; }
};

// ---- the menu ------------------------------------------------------------------

using MenuTableItem = TableMenuItem;
// The fixed menu of the window in order; run-time items are added by the builders.
const QList<MenuTableItem> &MenuTable();

// ---- commands by Tag --------------------------------------------------------------

enum class Command {
    None,              // a Tag of no command here (the shared Tags run before)
    Record,            // 1-4: add, correct, view, add a household member
    MarkAll,           // 5 marks every row, 6 none
    Memo,              // 7
    CellCopy,          // 9
    QuickExtraction,   // 19
    ActiveFilter,      // 21-23: all, active, inactive
    Calendar,          // 24
    Definitions,       // 25
    AppointmentBook,   // 29 every appointment, 30 the patient's
    MoveGrid,          // 31 next, 32 previous
    SplitScreen,       // 33 three grids, 34 one
    AddressExport,     // 70
    CsvImport,         // 71
    ItemisedReceipt,   // 73
    QuickSearchField,  // 75-80
    Close,             // 99, 999
    RecentMonths,      // 100-109: 100 every patient, else the menu's month item
    MonthSettings,     // 110
    BlankReading,      // 111 read, 112 not
    DataPrint,         // 115
    ListKind,          // 120 the patient screen, 121 the extraction list
    ColumnWidth,       // 200
    CheckTable,        // 201
};

// A Tag's command and what it carries: the Tag itself (for the commands
// that read it, as the record commands), the value within its group (the
// filter 1-3, the month item 0-9) and, for the switches, the side chosen.
struct TagCommand {
    Command command = Command::None;
    int tag = 0;
    int value = 0;
    bool on = false;
};
TagCommand commandOfTag(int tag);

// Whether the command is a switch of this computer's settings (filter,
// split screen, blank cells, list kind), which switchSetting sets.
bool isSettingSwitch(Command command);
// Sets the switch's setting in settings; false for a command that is none.
bool switchSetting(const TagCommand &command, TKihon &settings);
// What a switch says before the caption; the filter's caption is the
// patients' caption after the refill.
QString switchAnnouncement(const TagCommand &command, const QString &caption);

// A record command runs on a row under the cursor, an addition on any grid.
bool recordCommandAllowed(int tag, const GridsView &view);
// The month count chosen by a recent-months Tag: 0 for every patient
// (Tag 100), else the count of the Tag's item in the ";" list of counts.
int recentMonthsChoice(int tag, const QString &recentMonths);

// ---- the record input form -------------------------------------------------------

// The record a command 1 to 4 is about.
struct RecordTarget {
    int idno = 0;      // 0 for an addition; else the id of the current grid's cursor row
    int kkid = 0;      // the patient at Grid1's cursor
    int krid = 0;      // the chief complaint at Grid2's cursor
    int hizuke = 0;    // the date the fiscal-year lock is asked for
    bool fiscalCheck = false;  // a correction of a dated record
};
RecordTarget recordTarget(int tag, const GridsView &view);

// The input form's request. contactFields are the patient's contact
// fields (Tag 4 only); cellCopy the current grid's copy flag.
RecordRequest recordFormRequest(int tag, int grid, const RecordTarget &target, const QList<ContactField> &contactFields,
                                bool cellCopy);

// ---- windows opened through the dispatcher ---------------------------------------

struct FormRequest {
    QString kind;   // empty: the command opens nothing through the dispatcher
    QString text;
};
// The window a command opens and its parameter text, for the Tags whose
// text comes from the grids alone (1-4, 19, 24, 29, 30, 201).
// contactFields: the patient's contact fields for Tag 4.
FormRequest formRequest(int tag, const GridsView &view, const QList<ContactField> &contactFields = {});
// The appointment book of Tag 29 (every appointment) or 30 (the cursor's patient only).
AppointmentBookRequest appointmentBookRequest(int tag, const GridsView &view);

// One marked patient of the itemised receipt.
struct ReceiptPatient {
    int kkid = 0;
    QString name;
    QString honorific;   // the honorific cell (used when the honorific column is 2 or above)
};
// "kkid;name;honorific" items joined by ",", "様" unless honorificColumn >= 2.
// The name and honorific lose "," and ";" so they cannot cut the list.
QString itemisedReceiptText(const QList<ReceiptPatient> &patients, int honorificColumn);

// The receipt window's request: the layout's title, the name (without "," or
// ";", as it always was) and the sum.
ReceiptRequest receiptRequest(const PrintJobParameter &layout, const QString &patientName, long long sum,
                              const QList<qint64> &treatmentIds = {});

// The sum of the cells of the columns whose field name contains "num".
long long receiptSum(const GridColumns &columns, const QList<QStringList> &markedRowCells);

// The patients an address export writes: those of the marked rows of the
// patient grid (row numbers from 1), else every patient the grid lists.
QList<int> addressExportIds(const QList<DataTableRowKey> &patientRows, const QList<int> &markedRows);

// ---- moves between grids ------------------------------------------------------------

// The grid Tag 31 (next) or 32 (previous) moves to.
int nextGrid(int tag, const GridsView &view);

// ---- enlargement -----------------------------------------------------------------------

using quenlar::enlargementAnnouncement;
using quenlar::steppedLevel;

// ---- spoken texts of the settings commands ---------------------------------------

QString activeFilterAnnouncement(int filter, const QString &caption);
using quenlar::dateReadingAnnouncement;
QString splitScreenAnnouncement(bool on);
QString blankReadingAnnouncement(bool on);
QString listKindAnnouncement(bool patientScreen);

// ---- the keys of the child-key handler ---------------------------------------------

using KeyAction = ListKeyAction;
using KeyDecision = ListKeyDecision;
// Modifier: Shift 1, Ctrl 2, Alt 4 (any combination). Key: Windows key number.
KeyDecision keyDecision(int key, int modifiers, int grid);

// ---- menu states ------------------------------------------------------------------------

// What entering a grid sets. A caption left empty stays as it was.
struct EntryMenuState {
    QString editMenuTitle;
    bool add2Visible = false;
    QString add2Caption;           // empty: unchanged
    bool correctEnabled = false;   // 訂正, 閲覧, 全データ選択 and セル内容コピー
    bool addressEnabled = false;
    bool dataPrintEnabled = false;
    bool itemisedEnabled = false;  // follows the marks the entered grid still carries
    bool grid1Only = false;        // 稼働, 簡易抽出設定, チェック変更表
    bool extractionEnabled = false; // 簡易抽出 and 最近の患者を表示
    bool appointmentEnabled = false;
    QString nextCaption;           // empty: unchanged
    QString previousCaption;
};
// titles: the window titles of record kinds 1 to 3 (element 0 for kind 1).
EntryMenuState entryMenuState(const GridsView &view, int markCount, bool extractionShown, const QStringList &titles);

// What a mark change sets.
struct MarkMenuState {
    bool addressEnabled = false;    // 宛名印刷
    bool dataPrintEnabled = false;  // データプリント
    bool markAllEnabled = false;
    bool unmarkAllEnabled = false;
    QString receiptCaption;         // the caption of 領収書発行
    bool itemisedEnabled = false;   // 明細付領収書発行
};
MarkMenuState markMenuState(int grid, int markCount, int rowCount, const QString &treatmentTitle);

// The appointment item's caption from the patients' title.
QString appointmentCaption(const QString &patientTitle);

// ---- data print ------------------------------------------------------------------------

// The print window's text for the data print: the listing settings of
// section "印刷基本" of the layout (MEMO1 of '印刷設定'/'データプリント'),
// then per grid 1 to currentGrid the block "[g]" of field=caption lines
// read from the cursor rows. cell(grid, field) gives the cursor row's cell
// of that field's column (empty when the grid does not show it).
// Empty when the layout text is empty.
QString dataPrintText(const QString &layout, int currentGrid,
                      const std::function<QString(int grid, const QString &field)> &cell,
                      const QStringList &titles);

} // namespace quenlar::datatable
