#pragma once
// Data table 2's SQL: the patients with treatments in a period (with the
// insurance-type filter), a patient's treatments of the period, the claim
// flags, the corrections of hoken and syojyo, the dates with data around
// the period, the claim list's patients and the settings rows 定義 and
// 基本情報 of the key word データ表2.
//
// The grids' columns come from the field definitions through the data
// table's column builder, so a field name is used only when it is a real
// column; every value is bound.

#include "core/data/FormRequests.h"
#include "records/datatable/DataTableQueries.h"
#include "records/datatable2/DataTable2.h"

#include <QList>
#include <QString>

#include <functional>

namespace quenlar {

// One filled row of either grid.
struct DataTable2Row {
    QStringList cells;   // column 0 the row number ("C" after it when claimed)
    int id = 0;          // kkid (grid 1) or sejyutuid (grid 2)
    bool claimed = false;
};

// What the settings rows hold for the window.
struct DataTable2Settings {
    bool claimMode = false;     // the 定義 row exists
    QString fieldText;          // its memo2 (blocks [1] and [3])
    QString definitionMemo;     // its memo3
    QString basicMemo;          // memo2 of 基本情報
    QString lockMemo;           // memo3 of 基本情報
};

class DataTable2Queries
{
public:
    explicit DataTable2Queries(DbSession &session) : m_session(session), m_columns(session) {}

    // Grid 1 from record kind 1 (user_t), grid 2 from record kind 3 (sejyutu_t).
    GridColumns patientColumns(const Gdat &definitions);
    GridColumns treatmentColumns(const Gdat &definitions);

    // Patients with a treatment in from..to, by reading; insurance >= 0 keeps
    // those whose slistn6 is that id.
    QList<DataTable2Row> patients(const GridColumns &columns, int from, int to, int insurance, bool weekday);
    // The patient's treatments in from..to by date; claimMode marks the
    // claimed ones with "C".
    QList<DataTable2Row> treatments(const GridColumns &columns, int kkid, int from, int to, bool claimMode,
                                    bool weekday);

    // The claimed treatments of the period, every patient's.
    int claimCount(int from, int to);
    // The first non-empty syojyo of the patient's treatments in the period.
    QString firstSyojyo(int kkid, int from, int to);
    enum class ClaimWrite { Written, Gone, Locked };
    // Sets the claim flag and syojyo of one treatment of the month (its lock
    // key): Gone when no row changed (deleted on another computer), Locked
    // when the month is locked now, as read inside the writing transaction
    // (another computer may have locked it since this one read the lock).
    ClaimWrite setClaim(int sejyutuid, bool claimed, const QString &syojyo, const QString &month);
    // Sets syojyo of the treatments in one transaction: all of them, or
    // none (NothingStored) when one is gone.
    WriteAnswer setSyojyo(const QList<int> &sejyutuids, const QString &syojyo);
    QString hoken(int kkid);
    WriteAnswer setHoken(int kkid, const QString &hoken);

    // The nearest treatment date before from (next: after to); 0 when none.
    int adjacentDate(bool next, int from, int to);

    // The claimed treatments of the period, one entry per patient in kkid order.
    QList<datatable2::ClaimPatient> claimPatients(int from, int to);

    DataTable2Settings settings();
    // The lock memo (memo3 of the 基本情報 row) as stored now.
    QString lockMemo();
    // The month's lock line changed over the memo as stored now, other
    // months' lines as another computer may have left them; the memo stored
    // comes back. The row is made when it is missing.
    QString changeMonthLock(const QString &month, const std::function<void(datatable2::MonthLock &)> &change);
    // The basic memo (memo2) changed the same way: change gets the stored memo.
    QString changeBasicMemo(const std::function<QString(const QString &)> &change);

private:
    QList<DataTable2Row> rows(const GridColumns &columns, const QString &sql, const QVariantList &values,
                              int keyColumn, int claimColumn, bool weekday);

    DbSession &m_session;
    DataTableQueries m_columns;
};

} // namespace quenlar
