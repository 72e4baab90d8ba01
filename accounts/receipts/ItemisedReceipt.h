#pragma once
// The itemised receipts (明細付領収書) without widgets: the texts the period
// dialog and the list window hand each other, the checks of the period, the
// print record data of a run and what the list says about its grid.
//
// Texts between the windows:
//   patient list   kkid;name;honorific,kkid;name;honorific,…  (from the data table)
//   run            patient list + "|" + from,to,print date    (dialog → list)
//   totals answer  from,to                                     (dialog → totals window)
// A name can hold none of the separators: PatientListText puts "，", "；"
// and "｜" in their place, and the run is cut at its last "|".

#include "core/data/FormRequests.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

// The yen mark before the amount of an itemised receipt.
inline const QString kYenMark = QStringLiteral("¥");

struct ItemisedPatient {
    int kkid = 0;
    QString name;
    QString honorific;
};

// One treatment record of the period.
struct ItemisedLine {
    int timeline = 0;          // yyyymmdd
    QString treatment;         // treatment item + " " + its detail
    qint64 amount = 0;         // num1 + num2 + num3
    QString amountText() const;
};

// One patient of the run with the records of the period.
struct ItemisedReceipt {
    ItemisedPatient patient;
    QList<ItemisedLine> lines;
    qint64 total = 0;
    QString totalText() const;
};

// ---- texts between the windows ----------------------------------------------
QList<ItemisedPatient> ParsePatientList(const QString &text);
QString PatientListText(const QList<ItemisedPatient> &patients);

struct ItemisedRun;
QString RunText(const ItemisedRun &run);
ItemisedRun ParseRunText(const QString &text);

// What the list window ("明細付領収書") is handed; it answers true on 閉じる
// and nothing on 日付に戻る.
struct ItemisedRun {
    QString patientList;
    int from = 0;
    int to = 0;
    int printDate = 0;

    using Answer = bool;
    static QString kindWord() { return QStringLiteral("明細付領収書"); }
    QString toText() const { return RunText(*this); }
    static ItemisedRun fromText(const QString &parameterText) { return ParseRunText(parameterText); }
};

// A typed or shown date: what date edits read, and the era-letter forms
// ("R07/06/15", "H25/10/20") that the print-date format 4 shows; 0 when no date.
int ReadDateText(const QString &text);

// ---- the period dialog ------------------------------------------------------
namespace period {
inline const QString DateError = QStringLiteral("日付入力エラー");
inline const QString DateCaption = QStringLiteral("日付確認");
inline const QString FromAfterTo = QStringLiteral("開始日付が終了日付より後になっています。");
inline const QString NoData = QStringLiteral("この期間にはデータがありませんでした。");
} // namespace period

// What 決定 finds wrong with the dates (each yyyymmdd, 0 when unreadable):
// the number of the first unreadable edit (1 to dateCount), or -1 when the
// start lies after the end, or 0 when the dates serve.
int PeriodFault(const QList<int> &dates);

// How a date text is spoken when the focus enters a date edit: empty when
// it is no date; era or western form, with the weekday for date reading 1
// and without the year for reading 3.
QString SpokenPeriodDate(const QString &text, bool eraStyle, int dateReading);
// True when a date text is written in an era ("令和 8年…", "R08/…"): a date
// is said in the form the field shows.
bool DateTextShowsEra(const QString &text);

// ---- the list window --------------------------------------------------------
// "患者別 明細一覧表 2013/10/1～2013/10/31"
QString ItemisedListCaption(int from, int to);
// The caption as the window says it on opening, its dates in words.
QString ItemisedListSpokenCaption(int from, int to);
// The cells of a grid row: No, date in the print-date format, treatment, amount.
QStringList ItemisedGridRow(int number, const ItemisedLine &line, int dateFormat);
// "1 2013年10月20日 治療項目 鍼 金額 3,000": columns 0 and 1 by their cell,
// the others by title and cell, from the start column on.
QString ItemisedRowSpeech(const QString &prefix, const QStringList &titles, const QStringList &cells,
                          int startColumn);

// ---- printing -----------------------------------------------------------------
inline const QString kItemisedPrintKind = QStringLiteral("明細付領収設定");
// The paper of the print buttons and items: Tag 5 "A4", Tag 6 "B5".
QString ItemisedPaper(int tag);
// The print parameter of the settings record for the layout of that paper.
PrintJobParameter ItemisedPrintParameter(int idno, const QString &paper);
// The print record data of a run: one block per patient (a patient without
// records too), the detail lines numbered from 1, and the one column group
// of four columns that take the layout's own names.
QString ItemisedRecordData(const QList<ItemisedReceipt> &receipts, const QString &printDateText,
                           const QString &proviso);

// ---- the proviso list ----------------------------------------------------------
// The proviso box's items: the current text first, then every line of the
// word list; selected is the line equal to the current text (0: none).
struct ProvisoItems {
    QStringList items;
    int selected = 0;
};
ProvisoItems ProvisoChoices(const QString &current, const QStringList &lines);

} // namespace quenlar
