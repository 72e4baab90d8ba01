#include "accounts/receipts/ItemisedReceiptQueries.h"

#include "core/data/SelectionLists.h"
#include "platform/db/DbSession.h"

#include <QSqlQuery>

namespace quenlar {

namespace {

// An amount column read as a 64-bit number: PostgreSQL adds INTEGER columns
// in 32 bits and would fail on a large sum.
QString amount(const char *column)
{
    return QStringLiteral("COALESCE(CAST(%1 AS BIGINT), 0)").arg(QLatin1String(column));
}

} // namespace

bool ItemisedReceiptQueries::anyTreatments(const QList<ItemisedPatient> &patients, int from, int to)
{
    for (const ItemisedPatient &p : patients) {
        const QVariant found = m_session.scalar(
            QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE kkid = ? AND timeline >= ? AND timeline <= ?"),
            {p.kkid, from, to});
        if (found.toLongLong() > 0)
            return true;
    }
    return false;
}

QList<ItemisedLine> ItemisedReceiptQueries::lines(int kkid, int from, int to)
{
    QSqlQuery q = m_session.exec(
        QStringLiteral("SELECT timeline, ") + amount("num1") + u'+' + amount("num2") + u'+' + amount("num3")
            + QStringLiteral(" AS k, COALESCE(mlista, 0), COALESCE(mlistb, 0) FROM sejyutu_t"
                             " WHERE kkid = ? AND timeline >= ? AND timeline <= ? ORDER BY timeline, sejyutuid"),
        {kkid, from, to});
    QList<ItemisedLine> result;
    while (q.next()) {
        ItemisedLine line;
        line.timeline = q.value(0).toInt();
        line.amount = q.value(1).toLongLong();
        const int mlista = q.value(2).toInt();
        const int mlistb = q.value(3).toInt();
        // A treatment without a 施術項目 or a 明細 shows nothing there, not the
        // lists' "登録なし" (an item since deleted still says so).
        const QString item = mlista > 0 ? GetEtcListText(QStringLiteral("mlista"), mlista) : QString();
        QString detail;
        GetMlistbText(mlista, mlistb, detail);
        if (detail == QStringLiteral("登録なし"))
            detail.clear();
        line.treatment = detail.isEmpty() ? item : item.isEmpty() ? detail : item + u' ' + detail;
        result << line;
    }
    return result;
}

QList<ItemisedReceipt> ItemisedReceiptQueries::receipts(const QList<ItemisedPatient> &patients, int from, int to)
{
    QList<ItemisedReceipt> result;
    for (const ItemisedPatient &p : patients) {
        ItemisedReceipt r;
        r.patient = p;
        r.lines = lines(p.kkid, from, to);
        for (const ItemisedLine &line : r.lines)
            r.total += line.amount;
        result << r;
    }
    return result;
}

} // namespace quenlar
