// Rows of a list grid fetched block by block by their keys.

#include "core/data/KeyedGridRowSource.h"

#include "platform/db/DbSession.h"

#include <QHash>
#include <QSqlQuery>

namespace quenlar {

// The order of keys is the row order of the grid, and keys are taken over by move.
KeyedGridRowSource::KeyedGridRowSource(DbSession &session, const QString &selectByKeys, const QVariantList &values,
                                       int keyColumn, QList<int> keys, int columns, Formatter formatter)
    : m_session(session)
    , m_sql(selectByKeys)
    , m_values(values)
    , m_keyColumn(keyColumn)
    , m_keys(std::move(keys))
    , m_columns(columns)
    , m_formatter(std::move(formatter))
{
}

QList<QStringList> KeyedGridRowSource::rows(int first, int count)
{
    QList<QStringList> rows;
    // The end is clamped to the number of keys, and a negative count asks for nothing.
    const int end = qMin(int(m_keys.size()), first + qMax(0, count));
    // A bounded number of bound values per statement.
    constexpr int kChunk = 500;
    // Reads at most 500 keys per statement. For first 0 and count 1200, there are three
    // statements, for rows 0–499, 500–999 and 1000–1199.
    for (int from = qMax(0, first); from < end; from += kChunk) {
        const int to = qMin(end, from + kChunk);
        QVariantList values = m_values;
        QString marks;
        marks.reserve(2 * (to - from) + 2);
        marks += u'(';
        for (int i = from; i < to; ++i) {
            values << m_keys.at(i);
            marks += i == from ? QStringLiteral("?") : QStringLiteral(",?");
        }
        marks += u')';
        // Results are matched to keys through a hash, so the statement's own order does not matter
        // and rows follow m_keys. When a key comes back twice, the later record wins.
        QHash<int, QSqlRecord> found;
        found.reserve(to - from);
        QSqlQuery q = m_session.exec(m_sql + u' ' + marks, values);
        while (q.next())
            found.insert(q.value(m_keyColumn).toInt(), q.record());
        for (int i = from; i < to; ++i) {
            const auto it = found.constFind(m_keys.at(i));
            if (it != found.constEnd()) {
                rows << m_formatter(*it, i + 1);
            } else {
                // A key the statement no longer returns keeps its place as a row with only its
                // number.
                rows << goneRow(i + 1, m_columns);
            }
        }
    }
    return rows;
}

QList<int> KeyedGridRowSource::readKeys(DbSession &session, const QString &sql, const QVariantList &values)
{
    QList<int> keys;
    QSqlQuery q = session.exec(sql, values);
    // Reserves only when the driver reports a size, since QSqlQuery::size() gives -1 when it
    // cannot.
    if (q.size() > 0)
        keys.reserve(q.size());
    while (q.next())
        keys << q.value(0).toInt();
    return keys;
}

} // namespace quenlar
