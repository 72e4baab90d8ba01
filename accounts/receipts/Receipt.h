#pragma once
// The logic of the two receipt windows, without widgets:
//
// - TRyosyuSetF (kind "領収書"): one receipt for one person. Its options
//   (date form, the default proviso) live in "Quset.ini" of the program
//   folder; the proviso can be picked from "但し書き.txt".
// - TYotei_ryosyuSetF (kind "予定_領収書設定"): one receipt per checked
//   appointment, with a common fiscal year, amount and issuer name kept in
//   MEMO2 of the '印刷設定' row named "予約領収書".
//
// Both hand the print window their print record data (one block per
// receipt). The amount keeps "\" (the byte 5C), which the print window
// shows as the yen sign.

#include "core/data/AccountRequests.h"
#include "printing/definitions/PrintParameter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar::receipt {

inline const QString SettingsFileName = QStringLiteral("Quset.ini");
inline const QString SettingsSection = QStringLiteral("印刷設定");
inline const QString DateFormKey = QStringLiteral("領収日付");
inline const QString ProvisoDefaultKey = QStringLiteral("領収但し書き規定");
inline const QString ProvisoKey = QStringLiteral("領収但し書き");
inline const QString EraDateWord = QStringLiteral("元号日付");
inline const QString WesternDateWord = QStringLiteral("西暦日付");
inline const QString ProvisoListName = QStringLiteral("但し書き");
inline const QString ProvisoListFile = QStringLiteral("但し書き.txt");
inline const QString PrintKind = QStringLiteral("領収設定");
inline const QString DateError = QStringLiteral("日付入力エラー");

// ---- "Quset.ini" --------------------------------------------------------------

struct ReceiptOptions {
    bool eraDate = true;          // 領収日付: "元号日付" (default) or "西暦日付"
    bool provisoDefault = true;   // 領収但し書き規定: "する" (default) or "しない"
    QString proviso;              // 領収但し書き
};

ReceiptOptions ReadReceiptOptions(const QString &programFolder);
// Each writes one key and keeps every other line of the file; false when
// the file cannot be written.
bool WriteReceiptDateForm(const QString &programFolder, bool eraDate);
bool WriteProvisoDefault(const QString &programFolder, bool on);

// ---- the receipt of one person -------------------------------------------------

// The caption: "領収書印刷 ", followed by "印刷時記録する" when the receipt
// record text names treatments to mark.
QString ReceiptCaption(bool recordsTreatments);

// The date in the window's form ("令和 7年 6月15日" or "2025年 6月15日").
QString ReceiptDateText(int ymd, bool eraDate);
// What the operator typed, read as a date (0 when it is none).
int ReadReceiptDate(const QString &text);

// "\" + the amount's digits with thousands separators + "-"; no digits
// give "\0-".
QString KingakuText(const QString &amount);

// An amount without digits is missing and refused; a 0 is printed only
// when the operator says so.
enum class AmountCheck { Ok, Missing, Zero };
AmountCheck CheckAmount(const QString &amount);
inline const QString AmountMissing = QStringLiteral("金額が未入力です。");
inline const QString ZeroAmountQuestion = QStringLiteral("金額が0円です。印刷しますか");

// The name as one value: its lines (two at most) joined by the line
// separator the print window keeps as lines, empty lines dropped.
QString NameValue(const QString &memoText);
// True when the text has at most two lines (one line break at most).
bool NameFits(const QString &memoText);

// How many receipt records a print command makes: two with the stub copy
// (控えあり), one without (控えなし); buttons and menu items alike.
enum class Copies { WithStub, WithoutStub };
int ReceiptCount(Copies copies);

struct ReceiptFields {
    QString name;        // as typed (up to two lines)
    QString dateText;
    QString proviso;
    QString amount;
};
// The print record data: count identical blocks. The date must read
// (ReadReceiptDate above 0); nen, tuki and hi are its era year, month and
// day.
QString ReceiptRecordData(const ReceiptFields &fields, int count);

// The proviso list of the program folder and what stops its use.
struct ProvisoList {
    bool exists = false;
    QStringList lines;
    // The message to show instead of the picker (empty when it can open).
    QString message() const;
};
ProvisoList ReadProvisoList(const QString &programFolder);

// The job for the print window: "印刷" with the kind "領収設定" and the
// layout text; for the designer ("印刷設定") the layout text alone. A print
// whose layout lays nothing out is not ok (the designer opens anyway).
inline const QString NoLayout = QStringLiteral("領収書の印刷設定がありません。");
inline const QString NoAppointmentLayout = QStringLiteral("予約領収書の印刷設定がありません。");
PrintJobHandOver ReceiptPrintJob(const PrintJobParameter &layout, const QString &layoutText,
                                 const QString &recordData, bool designer = false);

// ---- the appointment receipts ------------------------------------------------

inline const QString AppointmentLayoutName = QStringLiteral("予約領収書");
inline const QString OutOfRange = QStringLiteral("範囲外です。");

struct AppointmentDefaults {
    QString year;       // 年度規定値
    QString amount;     // 金額規定値
    QString issuer;     // 経営企画室長名
    bool yenMark = false;   // \を金額の前: "つける" / "つけない"
};
// From MEMO2; an older row keeps year and amount as the comma list in S2,
// taken when MEMO2 is empty.
AppointmentDefaults ReadAppointmentDefaults(const QString &memo2, const QString &s2);
// "[設定]" + the four keys in their order + "[END]", joined by CR LF.
QString AppointmentDefaultsText(const AppointmentDefaults &defaults);
inline const QStringList &YenMarkItems()
{
    static const QStringList items = {QStringLiteral("つけない"), QStringLiteral("つける")};
    return items;
}

using AppointmentReceipt = AppointmentReceiptItem;
// The comma list of name;yyyymmdd the appointment book sends (names
// percent-escaped).
QList<AppointmentReceipt> ReadAppointmentReceipts(const QString &parameterText);

// The 金額 cell: "\" before the amount when the yen mark is on.
QString AppointmentAmountText(const QString &amount, bool yenMark);
// The range checks of the two number edits (digits of the text as v):
// fiscal year a year of the present era up to next year (令和 1 to 8 in
// 2025) or 28 <= v < this year + 2 (平成 28 on, or a western year);
// amount 1 <= v < 3000.
bool FiscalYearInRange(const QString &text, int thisYear);
// The receipts print the year before "年度分として": without its digits
// they are refused.
bool FiscalYearMissing(const QString &text);
inline const QString YearDefaultMissing = QStringLiteral("年度規定値が未入力です。");
inline const QString AmountDefaultMissing = QStringLiteral("金額規定値が未入力です。");
bool AmountInRange(const QString &text);

struct AppointmentRow {
    QString name;
    QString dateText;
    QString amountText;
};
QString AppointmentRecordData(const QList<AppointmentRow> &rows, const QString &issuer, const QString &year);
// The layout followed by the variables the designer offers.
QString AppointmentDefinitionText(const QString &memo1);

} // namespace quenlar::receipt
