#pragma once
// The statements of the totals: the treatment records of a period summed by
// patient, by treatment item (with or without its detail) or by staff
// member, each one grouped statement on the records themselves.
//
// The amount columns come from the field definitions; they are checked
// against the columns of sejyutu_t before they reach the SQL text, and every
// value (the period) is bound. An amount column may hold NULL: each sum and
// the row total count an empty amount as 0.

#include "platform/WorkSteps.h"
#include "platform/db/DbSession.h"

#include <QSqlQuery>
#include <QStringList>


namespace quenlar {

// Patient orders: 1 by reading, 2 by total (highest first), 3 by visits
// (most first). Ties fall back on the reading, then the patient id.
enum class PatientTotalsOrder { Reading = 1, Total = 2, Visits = 3 };

class TotalsQueries
{
public:
    explicit TotalsQueries(DbSession &session) : m_session(session) {}

    // The names that are real columns of sejyutu_t, in lower case and in
    // their given order; others are left out.
    QStringList checkedAmountColumns(const QStringList &names);

    // Columns: kkid, furigana1, namae1, raiin (the count of records), one
    // sum per amount column, kei.
    static SqlStatement patientTotals(const QStringList &amounts, int from, int to, PatientTotalsOrder order);
    // Columns: mlista (and mlistb with details), one sum per amount column,
    // kei; ordered by the ids.
    static SqlStatement itemTotals(const QStringList &amounts, int from, int to, bool withDetail);
    // Columns: tanto, one sum per amount column, kei; ordered by the id.
    static SqlStatement staffTotals(const QStringList &amounts, int from, int to);
    // The statement's rows, the engine's progress reported to step while it
    // runs: on SQLite its instructions against those the period's records
    // are expected to take, on PostgreSQL the rows streamed (the total
    // known once the last has come). A throw from step stops the statement.
    QList<QVariantList> runWatched(const SqlStatement &statement, int from, int to, const WorkStep &step);

    QSqlQuery run(const SqlStatement &statement) { return m_session.exec(statement.sql, statement.values); }

private:
    DbSession &m_session;
};

} // namespace quenlar
