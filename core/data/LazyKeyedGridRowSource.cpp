// Rows of a long list grid, their keys learned block by block.

#include "core/data/LazyKeyedGridRowSource.h"

#include "platform/db/DbSession.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace quenlar {

namespace {

QString alias(int i)
{
    // alias(2) gives "listed_k2". The last order value's alias always names the row key.
    return QStringLiteral("listed_k") + QString::number(i);
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Wraps the one formatter in a maker that hands out a copy of it on each read.
LazyKeyedGridRowSource::LazyKeyedGridRowSource(DbSession &session, Statement statement, int columns,
                                               Formatter formatter)
    : LazyKeyedGridRowSource(session, std::move(statement), columns,
                             FormatterMaker([formatter = std::move(formatter)] { return formatter; }))
{
}

LazyKeyedGridRowSource::LazyKeyedGridRowSource(DbSession &session, Statement statement, int columns,
                                               FormatterMaker makeFormatter)
    : m_session(session)
    , m_statement(std::move(statement))
    , m_columns(columns)
    , m_makeFormatter(std::move(makeFormatter))
{
}

// The statement with the order values named after its own columns, so that
// an outer statement can compare and sort by them whatever the FROM holds.
QString LazyKeyedGridRowSource::inner(const QString &columns, bool keysOnly) const
{
    QStringList named;
    for (int i = 0; i < m_statement.order.size(); ++i)
        named << m_statement.order.at(i) + QStringLiteral(" AS ") + alias(i);
    // With keysFrom, a keys-only select carries just the order values, with no display columns.
    // Otherwise the order values follow the select's columns, so they are always the last columns
    // of a row.
    if (keysOnly && !m_statement.keysFrom.isEmpty())
        return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM (SELECT ") + joined(named)
            + m_statement.keysFrom + QStringLiteral(") AS listed_rows");
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM (SELECT ") + m_statement.select
        + QStringLiteral(", ") + joined(named) + m_statement.from + QStringLiteral(") AS listed_rows");
}

const QVariantList &LazyKeyedGridRowSource::keysValues() const
{
    // The binding values of keysFrom when it is given, otherwise those of the full statement.
    return m_statement.keysFrom.isEmpty() ? m_statement.values : m_statement.keysValues;
}

QStringList LazyKeyedGridRowSource::orderNames() const
{
    QStringList names;
    for (int i = 0; i < m_statement.order.size(); ++i)
        names << alias(i);
    return names;
}

int LazyKeyedGridRowSource::rowCount()
{
    // A negative m_count means not yet counted. After the first call the count is kept, even when
    // other computers change the list. m_keys gets one 0 per row, and 0 marks a key not yet read.
    if (m_count < 0 && m_statement.knownCount >= 0) {
        m_count = m_statement.knownCount;
        m_keys = QList<int>(m_count, 0);
    } else if (m_count < 0) {
        m_count = int((m_statement.count.isEmpty()
                           ? m_session.scalar(inner(QStringLiteral("COUNT(*)"), true), keysValues())
                           : m_session.scalar(m_statement.count, m_statement.countValues))
                          .toLongLong());
        m_keys = QList<int>(m_count, 0);
    }
    return m_count;
}

QList<QStringList> LazyKeyedGridRowSource::rows(int first, int count)
{
    // Makes sure the count and m_keys exist before any index is used.
    rowCount();
    first = qMax(0, first);
    const int end = qMin(m_count, first + qMax(0, count));
    if (first >= end)
        return {};
    // Serves rows read ahead when the request starts exactly where they start and fits in them.
    // For example, with 512 rows pending from 256, asking for 256 rows from 256 returns the first
    // half and moves the pending start to 512.
    if (first == m_pendingFirst && end - first <= m_pending.size()) {
        QList<QStringList> rows = m_pending.mid(0, end - first);
        m_pending.remove(0, end - first);
        m_pendingFirst = m_pending.isEmpty() ? -1 : end;
        return rows;
    }
    // Rows whose keys are all known are read by key, so each row keeps the record it showed
    // before.
    const bool known = std::none_of(m_keys.cbegin() + first, m_keys.cbegin() + end, [](int key) { return key == 0; });
    if (known)
        return readByKeys(first, end);
    // Ahead only over rows not read yet: a row read keeps its key.
    int ahead = end;
    // Reads ahead only when paging on from a block whose last row's order values are known, up to
    // kReadAheadRows from first, and stops at the first row already read.
    if (m_edges.contains(first - 1))
        while (ahead < qMin(m_count, first + kReadAheadRows) && m_keys.at(ahead) == 0)
            ++ahead;
    if (ahead == end)
        return readInOrder(first, end);
    QList<QStringList> rows = readInOrder(first, ahead);
    // Rows past the request are kept for the next call that starts at end.
    if (rows.size() > end - first) {
        m_pending = rows.mid(end - first);
        m_pendingFirst = end;
        rows.resize(end - first);
    }
    return rows;
}

QList<QStringList> LazyKeyedGridRowSource::readInOrder(int first, int end)
{
    // Keyset paging: m_edges holds the order values of the first and last row of each block read,
    // and the next block compares against them instead of skipping rows.
    const int keys = int(m_statement.order.size());
    const QStringList order = orderNames();
    QStringList descending;
    for (const QString &name : order)
        descending << name + QStringLiteral(" DESC");
    const QString rowValue = u'(' + joined(order) + u')';
    const QString marks = u'(' + joined(QStringList(keys, QStringLiteral("?"))) + u')';

    // With a narrower statement for the keys, the block's order values
    // alone, its rows then read whole by key.
    const bool keysFirst = !m_statement.keysFrom.isEmpty();
    QVariantList values = keysValues();
    QString sql = keysFirst ? inner(joined(order), true) : inner(QStringLiteral("*"));
    bool reversed = false;
    // At most end - first rows are asked for.
    int limit = end - first;
    int offset = 0;
    if (first == 0) {
        sql += QStringLiteral(" ORDER BY ") + joined(order);
    } else if (m_edges.contains(first - 1)) {
        // Onwards from the block before. The first column's own bound says
        // again what the row comparison implies: an engine walks an index of
        // that column from the bound, where the comparison of the whole row
        // alone, over a join, made it walk every row before the block
        // (seconds deep in a list of a million hits).
        sql += QStringLiteral(" WHERE ") + rowValue + QStringLiteral(" > ") + marks + QStringLiteral(" AND ")
            + order.first() + QStringLiteral(" >= ? ORDER BY ") + joined(order);
        // Binds the previous edge's order values for the row comparison, then its first value
        // again for the single-column bound. With order (a, key) and edge (x, 40), the clause
        // reads (a, key) > (x, 40) AND a >= x.
        values += m_edges.value(first - 1);
        values += m_edges.value(first - 1).first();
    } else if (m_edges.contains(end)) {
        // Backwards from the block after.
        sql += QStringLiteral(" WHERE ") + rowValue + QStringLiteral(" < ") + marks + QStringLiteral(" AND ")
            + order.first() + QStringLiteral(" <= ? ORDER BY ") + joined(descending);
        values += m_edges.value(end);
        values += m_edges.value(end).first();
        // Read in descending order, so the records are reversed afterwards to give the ascending
        // row order.
        reversed = true;
    } else if (end >= m_count) {
        // The last rows, from the end.
        sql += QStringLiteral(" ORDER BY ") + joined(descending);
        reversed = true;
    } else {
        // A jump into the middle.
        sql += QStringLiteral(" ORDER BY ") + joined(order);
        // Only this case uses OFFSET, skipping first rows in order.
        offset = first;
    }
    appendLimitOffset(sql, values, limit, offset);

    QList<QVariantList> records = m_session.allValues(sql, values);
    if (reversed)
        std::reverse(records.begin(), records.end());
    // A list that shrank since its count leaves its last rows empty.
    QList<QStringList> rows;
    rows.reserve(records.size());
    const Formatter format = m_makeFormatter();
    for (int i = 0; i < records.size(); ++i) {
        const QVariantList &record = records.at(i);
        // The order values are the last columns of each record, and the last of them is the row
        // key.
        const int orderAt = int(record.size()) - keys;
        // Only a block's first and last records become edges, stored under their row indexes.
        if (i == 0 || i == records.size() - 1) {
            QVariantList edge;
            for (int k = 0; k < keys; ++k)
                edge << record.value(orderAt + k);
            m_edges.insert(first + i, edge);
        }
        // Rows the statement did not return, when the list has shrunk, keep key 0.
        m_keys[first + i] = record.value(orderAt + keys - 1).toInt();
        if (!keysFirst)
            rows << format(record, first + i + 1);
    }
    // With keysFirst, the records carry only order values, so the rows are read whole by the keys
    // just learned, as many as came back.
    if (keysFirst)
        return readByKeys(first, first + int(records.size()));
    return rows;
}

QList<QStringList> LazyKeyedGridRowSource::readByKeys(int first, int end)
{
    // With keysFrom, rowKey is given the last order alias, so the key always comes as the last
    // column of the full select.
    const QString keyColumn = alias(int(m_statement.order.size()) - 1);
    const QString select = (m_statement.keysFrom.isEmpty()
                                ? inner(QStringLiteral("*"))
                                : QStringLiteral("SELECT * FROM (SELECT ") + m_statement.select + QStringLiteral(", ")
                                    + m_statement.rowKey + QStringLiteral(" AS ") + keyColumn + m_statement.from
                                    + QStringLiteral(") AS listed_rows"))
        + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" IN (");
    QList<QStringList> rows;
    rows.reserve(end - first);
    const Formatter format = m_makeFormatter();
    // A bounded number of bound values per statement.
    constexpr int kChunk = 500;
    for (int from = first; from < end; from += kChunk) {
        const int to = qMin(end, from + kChunk);
        QVariantList values = m_statement.values;
        QString marks;
        marks.reserve(2 * (to - from) + 1);
        for (int i = from; i < to; ++i) {
            values << m_keys.at(i);
            marks += i == from ? QStringLiteral("?") : QStringLiteral(",?");
        }
        QHash<int, QVariantList> found;
        found.reserve(to - from);
        // Takes each record's key from its last column, which both forms of select put there.
        for (QVariantList &record : m_session.allValues(select + marks + u')', values))
            found.insert(record.constLast().toInt(), std::move(record));
        for (int i = from; i < to; ++i) {
            const auto it = found.constFind(m_keys.at(i));
            if (it != found.constEnd()) {
                rows << format(*it, i + 1);
            } else {
                rows << goneRow(i + 1, m_columns);
            }
        }
    }
    return rows;
}

// Returns 0 outside the list. An unread key makes the whole block from index - index % kBlockRows
// be read, and that block is kept pending so the grid's next rows() call for it needs no second
// statement.
int LazyKeyedGridRowSource::keyAt(int index)
{
    rowCount();
    if (index < 0 || index >= m_count)
        return 0;
    if (m_keys.at(index) == 0) {
        const int first = index - index % kBlockRows;
        m_pending = readInOrder(first, qMin(m_count, first + kBlockRows));
        m_pendingFirst = first;
    }
    return m_keys.at(index);
}

int LazyKeyedGridRowSource::indexOf(int key)
{
    rowCount();
    // Key 0 or below always gives -1, since 0 marks an unread row in m_keys.
    if (key <= 0)
        return -1;
    const qsizetype known = m_keys.indexOf(key);
    if (known >= 0)
        return int(known);
    // The key's order values, then the rows before them.
    const QStringList order = orderNames();
    QVariantList values = keysValues();
    values << key;
    // Looks up the key's order values. A key no longer in the list gives -1.
    const std::optional<QSqlRecord> place = m_session.firstRow(
        inner(joined(order), true) + QStringLiteral(" WHERE ") + order.last() + QStringLiteral(" = ?"), values);
    if (!place)
        return -1;
    values = keysValues();
    for (int k = 0; k < order.size(); ++k)
        values << place->value(k);
    // Counts the rows whose order values come before the key's; that count is its index. An index
    // at or past the kept count gives -1.
    const int before = int(m_session
                               .scalar(inner(QStringLiteral("COUNT(*)"), true) + QStringLiteral(" WHERE (") + joined(order)
                                           + QStringLiteral(") < (")
                                           + joined(QStringList(order.size(), QStringLiteral("?"))) + u')',
                                       values)
                               .toLongLong());
    return before < m_count ? before : -1;
}

QList<int> LazyKeyedGridRowSource::allKeys()
{
    // Reads every key afresh from the database in list order, without using or updating m_keys.
    const QStringList order = orderNames();
    QList<int> all;
    // m_count is only a size hint, and is skipped while the list is still uncounted.
    if (m_count > 0)
        all.reserve(m_count);
    QSqlQuery query =
        m_session.exec(inner(order.last(), true) + QStringLiteral(" ORDER BY ") + joined(order), keysValues());
    while (query.next())
        all << query.value(0).toInt();
    return all;
}

} // namespace quenlar
