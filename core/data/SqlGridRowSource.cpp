/*
 * Serves a SQL statement's rows to a grid one block at a time, each row turned into cells by a
 * formatter that gets the record and its 1-based row number. Offset paging just adds LIMIT and
 * OFFSET. Key paging puts the ORDER BY expressions in front of the statement's own columns as
 * listed_k0, listed_k1 and so on. It remembers the key values of the first and last row of each
 * block it reads. A neighbouring block is then read by comparing against those values instead of
 * by skipping rows.
 */
#include "core/data/SqlGridRowSource.h"

#include <QSqlQuery>

#include <algorithm>

namespace quenlar {

SqlGridRowSource::SqlGridRowSource(DbSession &session, const QString &selectSql, const QString &orderBy,
                                   const QVariantList &values, Formatter formatter, Paging paging)
    : m_session(session)
    , m_sql(selectSql)
    , m_orderBy(orderBy)
    , m_values(values)
    , m_formatter(formatter ? std::move(formatter) : Formatter(&SqlGridRowSource::plainRow))
    , m_paging(paging)
{
    if (m_paging == Paging::Key) {
        for (const QString &column : orderBy.split(u','))
            m_keyColumns << column.trimmed();
        // The statement must begin with SELECT for the order values to go in front.
        if (!m_sql.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive))
            m_paging = Paging::Offset;
    }
}

int SqlGridRowSource::rowCount()
{
    m_count = int(m_session
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM (") + m_sql + QStringLiteral(") AS listed_rows"),
                              m_values)
                      .toLongLong());
    // Kept for rowsByKey, which needs the total to tell when a block reaches the end; rowsByKey
    // counts first while m_count is below zero.
    return m_count;
}

QList<QStringList> SqlGridRowSource::rows(int first, int count)
{
    if (m_paging == Paging::Key)
        return rowsByKey(first, count);
    QVariantList values = m_values;
    // LIMIT and OFFSET bind after the statement's own values, in that order; numbering starts at
    // first, so the first row read is numbered first + 1.
    values << count << first;
    QSqlQuery query =
        m_session.exec(m_sql + QStringLiteral(" ORDER BY ") + m_orderBy + QStringLiteral(" LIMIT ? OFFSET ?"), values);
    QList<QStringList> result;
    result.reserve(count);
    int number = first;
    while (query.next())
        result << m_formatter(query.record(), ++number);
    return result;
}

QList<QStringList> SqlGridRowSource::rowsByKey(int first, int count)
{
    if (count <= 0 || first < 0)
        return {};
    if (m_count < 0)
        rowCount();
    const int keys = int(m_keyColumns.size());
    // The order values go in front of the statement's own columns, named so
    // that the outer statement can compare and sort by them.
    QStringList named;
    QStringList order;
    QStringList descending;
    for (int i = 0; i < keys; ++i) {
        const QString name = QStringLiteral("listed_k") + QString::number(i);
        named << m_keyColumns.at(i) + QStringLiteral(" AS ") + name;
        order << name;
        descending << name + QStringLiteral(" DESC");
    }
    const QString rowValue = u'(' + order.join(QStringLiteral(", ")) + u')';
    const QString marks = u'(' + QStringList(keys, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    // mid(7) drops the leading "SELECT " that the constructor checked for, so the key columns can
    // go in front of the statement's own column list.
    const QString inner = QStringLiteral("SELECT * FROM (SELECT ") + named.join(QStringLiteral(", "))
        + QStringLiteral(", ") + m_sql.mid(7) + QStringLiteral(") AS listed_rows");

    QVariantList values = m_values;
    QString sql;
    bool reversed = false;
    int limit = count;
    int offset = 0;
    if (first == 0) {
        sql = inner + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    } else if (m_edges.contains(first - 1)) {
        // The block after one already read.
        sql = inner + QStringLiteral(" WHERE ") + rowValue + QStringLiteral(" > ") + marks + QStringLiteral(" ORDER BY ")
            + order.join(QStringLiteral(", "));
        values += m_edges.value(first - 1);
    } else if (m_edges.contains(first + count)) {
        // The block before one already read, read backwards from it.
        sql = inner + QStringLiteral(" WHERE ") + rowValue + QStringLiteral(" < ") + marks + QStringLiteral(" ORDER BY ")
            + descending.join(QStringLiteral(", "));
        values += m_edges.value(first + count);
        // Read in descending order so the LIMIT takes the rows nearest the edge; they are flipped
        // back to ascending once read.
        reversed = true;
    } else if (first + count >= m_count) {
        // The last rows, read from the end.
        limit = m_count - first;
        if (limit <= 0)
            return {};
        sql = inner + QStringLiteral(" ORDER BY ") + descending.join(QStringLiteral(", "));
        reversed = true;
    } else {
        // A jump into the middle: by position.
        sql = inner + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        // No remembered edge borders this block, so it falls back to skipping rows by position.
        offset = first;
    }
    appendLimitOffset(sql, values, limit, offset);
    QList<QSqlRecord> records;
    records.reserve(limit);
    QSqlQuery query = m_session.exec(sql, values);
    while (query.next())
        records << query.record();
    if (reversed)
        std::reverse(records.begin(), records.end());
    const int start = first;
    QList<QStringList> result;
    result.reserve(records.size());
    for (int i = 0; i < records.size(); ++i) {
        QSqlRecord record = records.at(i);
        QVariantList edge;
        for (int k = 0; k < keys; ++k)
            edge << record.value(k);
        // Only a block's first and last rows are kept, by absolute position. Reading first 50 with
        // count 25 keeps edges 50 and 74. A later read at 75 starts after edge 74, and a read at
        // 25 with count 25 reads backwards from edge 50.
        if (i == 0 || i == records.size() - 1)
            m_edges.insert(start + i, edge);
        // The listed_k columns come off the front so the formatter sees only the statement's own
        // columns.
        for (int k = 0; k < keys; ++k)
            record.remove(0);
        result << m_formatter(record, start + i + 1);
    }
    return result;
}

QStringList SqlGridRowSource::plainRow(const QSqlRecord &record, int rowNumber)
{
    QStringList cells;
    cells.reserve(record.count() + 1);
    // The row number takes the first cell, ahead of the record's values.
    cells << QString::number(rowNumber);
    for (int i = 0; i < record.count(); ++i)
        cells << record.value(i).toString();
    return cells;
}

} // namespace quenlar
