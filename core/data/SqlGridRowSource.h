#pragma once
// The rows of a list grid read from the database block by block: the count
// once, then each block with LIMIT and OFFSET, so a list of any length opens
// with one screen's worth of rows.

#include "core/data/GridRowSource.h"
#include "platform/db/DbSession.h"

#include <QSqlRecord>

#include <functional>

namespace quenlar {

class SqlGridRowSource : public GridRowSource
{
public:
    // The cells of one row (column 0 first) from a record and its row
    // number (1 for the first record).
    using Formatter = std::function<QStringList(const QSqlRecord &record, int rowNumber)>;

    // selectSql is SQL of our own code with placeholders for values;
    // orderBy (without the words ORDER BY) gives every row one place. The
    // count runs without the order, so no engine sorts just to count.
    SqlGridRowSource(DbSession &session, const QString &selectSql, const QString &orderBy,
                     const QVariantList &values = {}, Formatter formatter = {});

    int rowCount() override;
    QList<QStringList> rows(int first, int count) override;

    // Column 0 the row number, then every field as text.
    static QStringList plainRow(const QSqlRecord &record, int rowNumber);

private:
    DbSession &m_session;
    QString m_sql;
    QString m_orderBy;
    QVariantList m_values;
    Formatter m_formatter;
};

} // namespace quenlar
