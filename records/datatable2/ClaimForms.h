#pragma once
// The claim form "帳票1" of data table 2: the print record data of the
// claimed treatments of a month, one page per group of patients, and the
// print job that carries it. No widgets: the window's menu Tags 6 (print)
// and 7 (design), whose item caption is the short name, call
//
//   ClaimForms forms(session);
//   const ClaimFormJob job = forms.prepare(shortName, monthYmd, tag == 7);
//   if (!job.ok) speak(job.message); else OpenClaimForm(job);
//
// The definition memo (memo3 of the "データ表2"/"定義" row) gives the rows
// per page ([帳票1] 行数) and the variables ([帳票1] 変数定義); the basic
// memo (memo2 of "データ表2"/"基本情報") the fee ([基本] 施術費), the
// practice's details and the year style ([設定] 年設定 = "1": western);
// its memo3 the submission date of the month ([ロック] "yyyy年 m月" =
// lock digit + "," + date).

#include "core/data/FormRequests.h"
#include "printing/definitions/PrintRecordData.h"

#include <QString>

namespace quenlar {

class DbSession;

struct ClaimFormJob {
    bool ok = false;
    QString message;          // why nothing opens
    PrintJobParameter layout; // "帳票1", IDNO of the short name's row, short name
    QString windowKind;       // "印刷", or "印刷設定" to design the form
    QString exchange;         // the parameter text of that window
    QString handOver;         // "[項目]" + the record data
    QString windowSettings;   // the print window settings: the definition memo
};

// What a claim form's pages are made from, read from the settings rows.
struct ClaimFormSettings {
    int rowsPerPage = 0;
    QStringList variableNames;
    int fee = 0;
    QString basicMemo;
    bool westernYears = false;
    int submissionDate = 0;   // yyyymmdd, 0 when none is set
};

class ClaimForms
{
public:
    explicit ClaimForms(DbSession &session);

    // The settings of the month that holds monthYmd.
    ClaimFormSettings settingsFor(int monthYmd);
    // The claimed treatments of the month as pages: one detail line per
    // patient (hoken;namae1;syojyo;count;day;day…), rowsPerPage patients a
    // page (all on one page when rowsPerPage < 1). No claimed treatment: no page.
    PrintRecordData pages(int monthYmd, const ClaimFormSettings &settings);
    PrintRecordData pages(int monthYmd) { return pages(monthYmd, settingsFor(monthYmd)); }

    // The whole job for the short name; ok false with "チェックが１件もありません。"
    // when the month has no claimed treatment.
    ClaimFormJob prepare(const QString &shortName, int monthYmd, bool design);

private:
    DbSession &m_session;
};

inline const QString kNoClaimsMessage = QStringLiteral("チェックが１件もありません。");

// Hands the job to the print window or the designer through the dispatcher
// (print parameter, hand-over text, exchange string, print window settings).
void OpenClaimForm(const ClaimFormJob &job);

} // namespace quenlar
