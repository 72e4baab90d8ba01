#pragma once
// Where a list grid takes its rows from when they are too many to load at
// once: the grid asks for the number of rows, then for blocks of rows as
// they come into view or are spoken.

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace quenlar {

class GridRowSource
{
public:
    virtual ~GridRowSource() = default;
    // The number of record rows.
    virtual int rowCount() = 0;
    // The cells of count rows from first (0 is the first record), each
    // from column 0 (the row number) on. Fewer rows when the list ends.
    virtual QList<QStringList> rows(int first, int count) = 0;
    // The rows the grid asks for at a time, from a multiple of this number
    // (a divisor of 256): fewer bring the first screen sooner, more save
    // statements while paging.
    virtual int blockRows() const { return 256; }
};

// The row of a record gone since its key was read: its number, the rest empty.
inline QStringList goneRow(int number, int columns)
{
    QStringList gone{QString::number(number)};
    while (gone.size() < columns)
        gone << QString();
    return gone;
}

// A block's LIMIT and, past the first row, its OFFSET, both bound.
inline void appendLimitOffset(QString &sql, QVariantList &values, int limit, int offset)
{
    sql += QStringLiteral(" LIMIT ?");
    values << limit;
    if (offset > 0) {
        sql += QStringLiteral(" OFFSET ?");
        values << offset;
    }
}

} // namespace quenlar
