#include "accounts/totals/TotalsQueries.h"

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
    orderBy += QStringLiteral("user_t.furigana1, sejyutu_t.kkid");
    return {QStringLiteral("SELECT sejyutu_t.kkid, user_t.furigana1, user_t.namae1, COUNT(*) AS raiin, ")
                + sumColumns(amounts)
                + QStringLiteral(" FROM sejyutu_t INNER JOIN user_t ON sejyutu_t.kkid=user_t.kkid") + kPeriod
                + QStringLiteral(" GROUP BY sejyutu_t.kkid, user_t.furigana1, user_t.namae1 ORDER BY ") + orderBy,
            {from, to}};
}

SqlStatement TotalsQueries::itemTotals(const QStringList &amounts, int from, int to, bool withDetail)
{
    const QString groups = withDetail ? QStringLiteral("sejyutu_t.mlista, sejyutu_t.mlistb")
                                      : QStringLiteral("sejyutu_t.mlista");
    return {QStringLiteral("SELECT ") + groups + QStringLiteral(", ") + sumColumns(amounts)
                + QStringLiteral(" FROM sejyutu_t") + kPeriod + QStringLiteral(" GROUP BY ") + groups
                + QStringLiteral(" ORDER BY ") + groups,
            {from, to}};
}

SqlStatement TotalsQueries::staffTotals(const QStringList &amounts, int from, int to)
{
    return {QStringLiteral("SELECT sejyutu_t.tanto, ") + sumColumns(amounts) + QStringLiteral(" FROM sejyutu_t")
                + kPeriod + QStringLiteral(" GROUP BY sejyutu_t.tanto ORDER BY sejyutu_t.tanto"),
            {from, to}};
}

} // namespace quenlar
