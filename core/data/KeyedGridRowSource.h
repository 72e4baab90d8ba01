#pragma once
// The rows of a list grid fetched by key: the list's keys are read once, in
// its order, and each block of rows is read by those keys (key IN (…)), so
// a row's cells always belong to its key whatever other computers add,
// change or delete meanwhile, and no block sorts or skips the whole list.
// A record gone since keeps its row with its number and no cells.

#include "core/data/GridRowSource.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <functional>

namespace quenlar {

class DbSession;

class KeyedGridRowSource : public GridRowSource
{
public:
    // The cells of one row (column 0 the row number) from its record.
    using Formatter = std::function<QStringList(const QSqlRecord &record, int rowNumber)>;

    // selectByKeys is SQL of our own code ending in "<table.key> IN", to
    // which the block's placeholders are added; values are bound before the
    // keys. keyColumn is the column of the select that holds the key;
    // columns is the row's width, number column included (for gone rows).
    KeyedGridRowSource(DbSession &session, const QString &selectByKeys, const QVariantList &values, int keyColumn,
                       QList<int> keys, int columns, Formatter formatter);

    int rowCount() override { return int(m_keys.size()); }
    QList<QStringList> rows(int first, int count) override;

    // Reads the keys of a statement's first column, in its order, without a
    // record per row.
    static QList<int> readKeys(DbSession &session, const QString &sql, const QVariantList &values);

private:
    DbSession &m_session;
    QString m_sql;
    QVariantList m_values;
    int m_keyColumn;
    QList<int> m_keys;
    int m_columns;
    Formatter m_formatter;
};

} // namespace quenlar
