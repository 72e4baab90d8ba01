#pragma once
// The rows of a long list grid whose keys are learned as its blocks are
// read, so opening the list costs one COUNT and its first block whatever
// its length. A block is read in the list's order from a block already read
// (onwards, or backwards from it), the last rows from the end, a jump into
// the middle by position. The keys a block brings stay with its rows: a
// block read again is read by those keys (key IN (…)), and a record gone
// since keeps its row with its number and no cells.

#include "core/data/GridRowSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace quenlar {

class DbSession;

class LazyKeyedGridRowSource : public GridRowSource
{
public:
    // The cells of one row (column 0 the row number) from its values, the
    // first of them those of Statement::select, read plainly (no record per row).
    using Formatter = std::function<QStringList(const QVariantList &values, int rowNumber)>;
    // Makes the formatter of one block as the block is read, so what the
    // rows share (today's date, say) is worked out once per block.
    using FormatterMaker = std::function<Formatter()>;

    struct Statement {
        QString select;       // the column list, SQL of our own code
        QString from;         // " FROM … [WHERE …]" without GROUP BY; placeholders for values
        QVariantList values;
        // Plain columns of the statement's tables, ascending, never NULL,
        // together unique, the key last; the key is a positive integer.
        QStringList order;
        // A cheaper statement giving the same count (SQL of our own code,
        // its values bound), when the list's maker has one: an extraction
        // counts its hits in its own work table. Empty: COUNT(*) over from.
        // Rows it counts that are gone since are kept, empty, at the end.
        QString count;
        QVariantList countValues;
        // The count itself when the list's maker kept it (-1: none).
        int knownCount = -1;
        // A " FROM … [WHERE …]" of the list's rows and order columns alone
        // (without the tables only the cells need), when the list's maker
        // has one: a block's keys are then learned from it, and only the
        // block's own rows read from `from`, by their key there (rowKey);
        // from then need not name the order's tables. Empty: from alone.
        QString keysFrom;
        QVariantList keysValues;
        QString rowKey;
    };

    // The rows of a block, read together; the grid asks for blocks of this
    // size. A screenful or two, so opening reads no more than the first
    // screen shows.
    static constexpr int kBlockRows = 64;
    // Reading on from the block before (paging or searching down the list)
    // reads this many rows in one statement; the grid gets the rest as it asks.
    static constexpr int kReadAheadRows = 256;

    // columns is the row's width, number column included (for gone rows).
    LazyKeyedGridRowSource(DbSession &session, Statement statement, int columns, Formatter formatter);
    LazyKeyedGridRowSource(DbSession &session, Statement statement, int columns, FormatterMaker makeFormatter);

    // One COUNT, the first time.
    int rowCount() override;
    QList<QStringList> rows(int first, int count) override;
    int blockRows() const override { return kBlockRows; }

    // The key of row index (0 first), its block read if need be (the block's
    // cells are kept for the grid's first asking); 0 out of range.
    int keyAt(int index);
    // The row index of key; -1 when the list does not hold it. Without
    // reading the blocks before it.
    int indexOf(int key);
    // Every key in the list's order, in one statement: for commands over the
    // whole list.
    QList<int> allKeys();

private:
    // The statement with its order values named listed_k0…, as a FROM of
    // its own, selecting columns; keysOnly: over keysFrom where there is one.
    QString inner(const QString &columns, bool keysOnly = false) const;
    const QVariantList &keysValues() const;
    QStringList orderNames() const;
    QList<QStringList> readInOrder(int first, int end);
    QList<QStringList> readByKeys(int first, int end);

    DbSession &m_session;
    Statement m_statement;
    int m_columns;
    FormatterMaker m_makeFormatter;
    int m_count = -1;
    QList<int> m_keys;                 // 0 where not yet read
    QHash<int, QVariantList> m_edges;  // the order values of each read block's edge rows, by index
    int m_pendingFirst = -1;           // rows read ahead or for their keys, kept until the grid asks for them
    QList<QStringList> m_pending;
};

} // namespace quenlar
