#pragma once
// The rows of a list grid read from the database block by block: the count
// once, then each block by position (LIMIT and OFFSET) or, where the order
// allows, by key: a block that follows or precedes one already read starts
// from that block's edge row, and the last rows are read from the end in
// reverse, so no block makes the engine read and sort the list up to it.

#include "core/data/GridRowSource.h"
#include "platform/db/DbSession.h"

#include <QHash>
#include <QSqlRecord>
#include <QStringList>

#include <functional>

namespace quenlar {

class SqlGridRowSource : public GridRowSource
{
public:
    // The cells of one row (column 0 first) from a record and its row
    // number (1 for the first record).
    using Formatter = std::function<QStringList(const QSqlRecord &record, int rowNumber)>;

    // Offset: any order. Key: orderBy names plain columns of the statement's
    // tables, ascending and never NULL, together unique (the key last).
    enum class Paging { Offset, Key };

    // selectSql is SQL of our own code with placeholders for values;
    // orderBy (without the words ORDER BY) gives every row one place. The
    // count runs without the order, so no engine sorts just to count.
    SqlGridRowSource(DbSession &session, const QString &selectSql, const QString &orderBy,
                     const QVariantList &values = {}, Formatter formatter = {}, Paging paging = Paging::Offset);

    int rowCount() override;
    QList<QStringList> rows(int first, int count) override;

    // Column 0 the row number, then every field as text.
    static QStringList plainRow(const QSqlRecord &record, int rowNumber);

private:
    QList<QStringList> rowsByKey(int first, int count);

    DbSession &m_session;
    QString m_sql;
    QString m_orderBy;
    QVariantList m_values;
    Formatter m_formatter;
    Paging m_paging;
    QStringList m_keyColumns;
    int m_count = -1;
    // The order values of the edge rows of the blocks read, by row index.
    QHash<int, QVariantList> m_edges;
};

} // namespace quenlar
