/*
 * Builds the print or design job for one month's claim form from the loaded claim definition.
 * settingsFor reads the definition's memo3 and the basic row's memo2 and memo3 into
 * ClaimFormSettings. pages reads the month's claimed treatments joined to their patients, groups
 * them by patient and cuts them into pages of rowsPerPage detail lines, each page with its own
 * variables. prepare checks that the month has claims and the short name has a layout, then fills
 * a ClaimFormJob. OpenClaimForm hands a job that is ok to a print or print-design request.
 */
#include "records/datatable2/ClaimForms.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "platform/db/DbSession.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintParameter.h"
#include "records/datatable2/ClaimDefinitions.h"

#include <QSqlQuery>

namespace quenlar {

namespace {

// This is both the section name in the definition's memo3 and the print kind of the job.
const QString kForm = QStringLiteral("帳票1");
// These variables are answered under their own name from the [基本] section of the basic memo.
const QStringList kBasicKeys{QStringLiteral("住所"), QStringLiteral("治療院名"), QStringLiteral("電話"),
                             QStringLiteral("氏名"), QStringLiteral("銀行名"), QStringLiteral("支店名"),
                             QStringLiteral("口座番号"), QStringLiteral("債権者番号")};

// Keeps the year and month and sets the day to 1: the 15th of month 3 becomes the 1st of month 3.
// monthEnd serves as an inclusive upper bound (<=) in both queries.
int monthStart(int ymd) { return YmdYear(ymd) * 10000 + YmdMonth(ymd) * 100 + 1; }
int monthEnd(int ymd) { return YmdAddMonthsLessDay(monthStart(ymd), 1); }

// Full-width digits become ASCII first, so "１２" reads as 12.
int number(const QString &text) { return StrToIntSafe(ToAsciiForms(text)); }

// Four digits with western years, else the year within its era.
QString yearText(int ymd, bool western)
{
    const QDate date = YmdToDate(ymd);
    if (!date.isValid())
        return QString();
    const int year = western ? date.year() : eraYearOf(date);
    // A year that is not positive gives an empty text, like an invalid date does.
    return year > 0 ? QString::number(year) : QString();
}

QString monthText(int ymd) { return YmdToDate(ymd).isValid() ? QString::number(YmdMonth(ymd)) : QString(); }
QString dayText(int ymd) { return YmdToDate(ymd).isValid() ? QString::number(YmdDay(ymd)) : QString(); }

// count is the page's total of treatment days, and 請求金額 is fee times count. fee is widened to
// qint64 before multiplying, so a large product does not overflow int. Unknown names give an empty
// text.
QString variableValue(const QString &name, int month, const ClaimFormSettings &s, int count)
{
    if (name == u"提出年")
        return yearText(s.submissionDate, s.westernYears);
    if (name == u"提出月")
        return monthText(s.submissionDate);
    if (name == u"提出日")
        return dayText(s.submissionDate);
    // 施術年 and 施術月 come from the printed month, not from the submission date.
    if (name == u"施術年")
        return yearText(monthStart(month), s.westernYears);
    if (name == u"施術月")
        return monthText(monthStart(month));
    if (kBasicKeys.contains(name))
        return GetSectionValue(s.basicMemo, QStringLiteral("基本"), name);
    if (name == u"施術回数")
        return QString::number(count);
    if (name == u"請求金額")
        return QString::number(qint64(s.fee) * count);
    return QString();
}

} // namespace

ClaimForms::ClaimForms(DbSession &session)
    : m_session(session)
{
}

ClaimFormSettings ClaimForms::settingsFor(int monthYmd)
{
    SettingsRows rows(m_session);
    const QString definition = rows.textOf(claimtext::SettingsKey, claimtext::DefinitionRow, QStringLiteral("memo3"));
    const QString basic = rows.textOf(claimtext::SettingsKey, claimtext::BasicRow, QStringLiteral("memo2"));
    const QString locks = rows.textOf(claimtext::SettingsKey, claimtext::BasicRow, QStringLiteral("memo3"));

    ClaimFormSettings s;
    s.rowsPerPage = number(GetSectionValue(definition, kForm, QStringLiteral("行数")));
    const QString names = GetSectionValue(definition, kForm, QStringLiteral("変数定義"));
    for (int i = 1; i <= CountCommaItems(names); ++i)
        s.variableNames << GetCommaItem(names, i);
    s.fee = number(GetSectionValue(basic, QStringLiteral("基本"), QStringLiteral("施術費")));
    s.basicMemo = basic;
    // Western years are used only when 年設定 is exactly "1".
    s.westernYears = GetSectionValue(basic, QStringLiteral("設定"), QStringLiteral("年設定")) == u"1";
    // The lock entry is keyed by the month's year-month text, and its second comma item is the
    // submission date.
    const QString lock = GetSectionValue(locks, QStringLiteral("ロック"), FormatYmd(monthStart(monthYmd), QStringLiteral("年月")));
    s.submissionDate = number(GetCommaItem(lock, 2));
    return s;
}

PrintRecordData ClaimForms::pages(int monthYmd, const ClaimFormSettings &settings)
{
    // Ordering by kkid lets the loop below group consecutive rows by patient, and ordering by
    // timeline lists each patient's days in order.
    QSqlQuery query = m_session.exec(
        QStringLiteral("SELECT sejyutu_t.kkid, user_t.namae1, user_t.hoken, sejyutu_t.syojyo, sejyutu_t.timeline "
                       "FROM sejyutu_t INNER JOIN user_t ON sejyutu_t.kkid = user_t.kkid "
                       "WHERE sejyutu_t.seikyuchk = ? AND sejyutu_t.timeline >= ? AND sejyutu_t.timeline <= ? "
                       "ORDER BY sejyutu_t.kkid, sejyutu_t.timeline, sejyutu_t.sejyutuid"),
        {true, monthStart(monthYmd), monthEnd(monthYmd)});

    struct Patient {
        QString hoken, name, syojyo;
        QStringList days;
    };
    QList<Patient> patients;
    int lastKkid = 0;
    while (query.next()) {
        const int kkid = query.value(0).toInt();
        // The isEmpty test makes the first row start a patient even when its kkid equals
        // lastKkid's initial 0.
        if (patients.isEmpty() || kkid != lastKkid) {
            patients.append({query.value(2).toString(), query.value(1).toString(), query.value(3).toString(), {}});
            lastKkid = kkid;
        }
        patients.last().days << QString::number(YmdDay(query.value(4).toInt()));
    }

    PrintRecordData data;
    PrintRecord page;
    int count = 0;
    int onPage = 0;
    // The variables are computed from this page's count before the reset, so each page carries its
    // own count and amount.
    auto finishPage = [&] {
        page.hasDetailSection = true;
        for (const QString &name : settings.variableNames)
            page.variables.append({name, variableValue(name, monthYmd, settings, count)});
        data.records << page;
        page = PrintRecord();
        count = 0;
        onPage = 0;
    };
    for (const Patient &p : patients) {
        // Each line holds hoken, the name, syojyo, the number of days, then each day of the month.
        page.detailLines << DetailLine(QStringList{p.hoken, p.name, p.syojyo, QString::number(p.days.size())} + p.days);
        count += int(p.days.size());
        // A rowsPerPage of 0 or less never matches, so every patient ends up on the single page
        // closed below.
        if (++onPage == settings.rowsPerPage)
            finishPage();
    }
    // A page left part-filled; never an empty last page when the patients filled the others.
    if (onPage > 0)
        finishPage();
    data.items.present = true;
    data.items.columnNames = QStringLiteral(";;;;;;;;");
    return data;
}

ClaimFormJob ClaimForms::prepare(const QString &shortName, int monthYmd, bool design)
{
    ClaimFormJob job;
    const int claimed = m_session
                            .scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE seikyuchk = ? AND timeline >= ? "
                                                   "AND timeline <= ?"),
                                    {true, monthStart(monthYmd), monthEnd(monthYmd)})
                            .toInt();
    // Claims are counted first, so a month without claims ends here before any layout is looked
    // up.
    if (claimed == 0) {
        job.message = kNoClaimsMessage;
        return job;
    }
    SettingsRows rows(m_session);
    const auto form = rows.idnoAndMemo(settingkey::PrintSettings, claimtext::PrintKind, shortName);
    if (!form) {
        job.message = kNoLayoutMessage;
        return job;
    }
    // The print-settings row found for the short name gives the layout id from its idno and the
    // layout definition from its memo.
    job.layout = PrintJobParameter{kForm, int(form->first), shortName};
    job.windowSettings = rows.textOf(claimtext::SettingsKey, claimtext::DefinitionRow, QStringLiteral("memo3"));
    PrintParameter parameter;
    parameter.kind = kForm;
    parameter.definition = form->second;
    job.exchange = WritePrintParameter(parameter);
    job.windowKind = design ? QStringLiteral("印刷設定") : QStringLiteral("印刷");
    // The designer opens on an empty layout; a print needs one.
    if (!design && !LaysOutAnything(ReadPrintDefinition(job.exchange))) {
        job.message = kNoLayoutMessage;
        return job;
    }
    job.handOver = WritePrintRecordData(pages(monthYmd));
    job.ok = true;
    return job;
}

void OpenClaimForm(const ClaimFormJob &job)
{
    if (!job.ok)
        return;
    const PrintJob print{job.exchange, job.handOver, job.layout, job.windowSettings};
    // The request type follows windowKind; a job that is not ok opens nothing.
    if (job.windowKind == PrintDesignRequest::kindWord())
        openRequest(PrintDesignRequest{print});
    else
        openRequest(PrintRequest{print});
}

} // namespace quenlar
