#include "accounts/totals/TotalsQueries.h"

#include "platform/db/NativeConnection.h"

#include <QHash>

#include <algorithm>

namespace quenlar {

namespace {

const QString kTable = QStringLiteral("sejyutu_t");

// "COALESCE(SUM(sejyutu_t.num1),0) AS k1, …" and the row total as the sum
// of those sums (a bigint in PostgreSQL, so large practices do not overflow
// where a sum of integer columns per row would).
QString sumColumns(const QStringList &amounts)
{
    QStringList sums;
    QStringList parts;
    for (int i = 0; i < amounts.size(); ++i) {
        const QString sum = QStringLiteral("COALESCE(SUM(sejyutu_t.%1),0)").arg(amounts.at(i));
        sums << sum + QStringLiteral(" AS k") + QString::number(i + 1);
        parts << sum;
    }
    sums << (parts.isEmpty() ? QStringLiteral("0") : parts.join(u'+')) + QStringLiteral(" AS kei");
    return sums.join(QStringLiteral(", "));
}

const QString kPeriod = QStringLiteral(" WHERE sejyutu_t.timeline>=? AND sejyutu_t.timeline<=?");

// SQLite instructions a statement took per record of its period when it
// last ran here, by statement text; the first run guesses. The figure
// spoken is only as good as this guess, and the guess learns.
QHash<QString, double> &instructionsPerRecord()
{
    static QHash<QString, double> learnt;
    return learnt;
}
constexpr double kFirstGuessPerRecord = 40;

} // namespace

QStringList TotalsQueries::checkedAmountColumns(const QStringList &names)
{
    QStringList columns;
    for (const QString &name : names) {
        const QString lower = name.toLower();
        if (isPlainIdentifier(lower) && m_session.hasColumn(kTable, lower) && !columns.contains(lower))
            columns << lower;
    }
    return columns;
}

SqlStatement TotalsQueries::patientTotals(const QStringList &amounts, int from, int to, PatientTotalsOrder order)
{
    QString orderBy;
    switch (order) {
    case PatientTotalsOrder::Total:
        orderBy = QStringLiteral("kei DESC, ");
        break;
    case PatientTotalsOrder::Visits:
        orderBy = QStringLiteral("raiin DESC, ");
        break;
    case PatientTotalsOrder::Reading:
        break;
    }
    orderBy += QStringLiteral("user_t.furigana1, s.kkid");
    // The treatments are summed by patient alone, then the few patient rows
    // take their names: the wide treatment rows are never carried through a
    // join or grouped by text.
    QStringList sums;
    QStringList parts;
    for (int i = 0; i < amounts.size(); ++i) {
        const QString k = QStringLiteral("k") + QString::number(i + 1);
        sums << QStringLiteral("COALESCE(SUM(sejyutu_t.%1),0) AS ").arg(amounts.at(i)) + k;
        parts << QStringLiteral("s.") + k;
    }
    QStringList outer = parts;
    outer << (parts.isEmpty() ? QStringLiteral("0") : parts.join(u'+')) + QStringLiteral(" AS kei");
    return {
        QStringLiteral("SELECT s.kkid, user_t.furigana1, user_t.namae1, s.raiin, ") + outer.join(QStringLiteral(", "))
            + QStringLiteral(" FROM (SELECT sejyutu_t.kkid AS kkid, COUNT(*) AS raiin")
            + (sums.isEmpty() ? QString() : QStringLiteral(", ") + sums.join(QStringLiteral(", ")))
            + QStringLiteral(" FROM sejyutu_t") + kPeriod
            + QStringLiteral(" GROUP BY sejyutu_t.kkid) s INNER JOIN user_t ON s.kkid=user_t.kkid ORDER BY ") + orderBy,
        QVariantList{from, to}};
}

SqlStatement TotalsQueries::itemTotals(const QStringList &amounts, int from, int to, bool withDetail)
{
    const QString groups = withDetail ? QStringLiteral("sejyutu_t.mlista, sejyutu_t.mlistb")
                                      : QStringLiteral("sejyutu_t.mlista");
    return {QStringLiteral("SELECT ") + groups + QStringLiteral(", ") + sumColumns(amounts)
                + QStringLiteral(" FROM sejyutu_t") + kPeriod + QStringLiteral(" GROUP BY ") + groups
                + QStringLiteral(" ORDER BY ") + groups,
            QVariantList{from, to}};
}

SqlStatement TotalsQueries::staffTotals(const QStringList &amounts, int from, int to)
{
    return {QStringLiteral("SELECT sejyutu_t.tanto, ") + sumColumns(amounts) + QStringLiteral(" FROM sejyutu_t")
                + kPeriod + QStringLiteral(" GROUP BY sejyutu_t.tanto ORDER BY sejyutu_t.tanto"),
            QVariantList{from, to}};
}

QList<QVariantList> TotalsQueries::runWatched(const SqlStatement &statement, int from, int to, const WorkStep &step)
{
    if (m_session.isPostgres()) {
        // The grouping gives no figure until its rows stream; Esc is heard all
        // along, and a server that falls silent is given up on.
        LongWorkScope longWork(m_session);
        QList<QVariantList> rows =
            SelectWatched(m_session, statement.sql, statement.values, [&](qint64 streamed) { step(streamed, 0); });
        ReportStep(step, rows.size(), rows.size());
        return rows;
    }
    // The period's records through the timeline index: a small part of the grouping's work.
    const qint64 records = m_session.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t") + kPeriod, {from, to})
                               .toLongLong();
    const double perRecord = instructionsPerRecord().value(statement.sql, kFirstGuessPerRecord);
    const qint64 expected = qMax<qint64>(1, qint64(double(records) * perRecord));
    qint64 instructions = 0;
    QList<QVariantList> rows = SelectWatched(m_session, statement.sql, statement.values, [&](qint64 done) {
        instructions = done;
        // Never the whole before the rows are all there.
        step(qMin(done, expected - 1), expected);
    });
    if (records > 0 && instructions > 0)
        instructionsPerRecord().insert(statement.sql, double(instructions) / double(records));
    ReportStep(step, expected, expected);
    return rows;
}

} // namespace quenlar
