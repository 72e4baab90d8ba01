#include "accounts/totals/TotalsQueries.h"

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

// The period's condition and values, narrowed to the patients when given.
QString period(const std::optional<KkidRange> &kkids)
{
    return kkids ? kPeriod + QStringLiteral(" AND sejyutu_t.kkid>=? AND sejyutu_t.kkid<=?") : kPeriod;
}

QVariantList periodValues(int from, int to, const std::optional<KkidRange> &kkids)
{
    QVariantList values{from, to};
    if (kkids)
        values << kkids->first << kkids->last;
    return values;
}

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

SqlStatement TotalsQueries::patientTotals(const QStringList &amounts, int from, int to, PatientTotalsOrder order,
                                          std::optional<KkidRange> kkids)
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
            + QStringLiteral(" FROM sejyutu_t") + period(kkids)
            + QStringLiteral(" GROUP BY sejyutu_t.kkid) s INNER JOIN user_t ON s.kkid=user_t.kkid ORDER BY ") + orderBy,
        periodValues(from, to, kkids)};
}

SqlStatement TotalsQueries::itemTotals(const QStringList &amounts, int from, int to, bool withDetail,
                                       std::optional<KkidRange> kkids)
{
    const QString groups = withDetail ? QStringLiteral("sejyutu_t.mlista, sejyutu_t.mlistb")
                                      : QStringLiteral("sejyutu_t.mlista");
    return {QStringLiteral("SELECT ") + groups + QStringLiteral(", ") + sumColumns(amounts)
                + QStringLiteral(" FROM sejyutu_t") + period(kkids) + QStringLiteral(" GROUP BY ") + groups
                + QStringLiteral(" ORDER BY ") + groups,
            periodValues(from, to, kkids)};
}

SqlStatement TotalsQueries::staffTotals(const QStringList &amounts, int from, int to, std::optional<KkidRange> kkids)
{
    return {QStringLiteral("SELECT sejyutu_t.tanto, ") + sumColumns(amounts) + QStringLiteral(" FROM sejyutu_t")
                + period(kkids) + QStringLiteral(" GROUP BY sejyutu_t.tanto ORDER BY sejyutu_t.tanto"),
            periodValues(from, to, kkids)};
}

QList<KkidRange> TotalsQueries::kkidRanges(int from, int to, int chunks)
{
    QSqlQuery bounds = m_session.exec(
        QStringLiteral("SELECT MIN(sejyutu_t.kkid), MAX(sejyutu_t.kkid) FROM sejyutu_t") + kPeriod, {from, to});
    return keyRangesOf(bounds, chunks);
}

} // namespace quenlar
