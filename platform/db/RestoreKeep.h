#pragma once
// What a restore keeps of the database it restores into.
//
// Rows the floors above keep (RestoreRowKeep): a computer's own settings
// rows are read from the live database before the restore writes anything
// and put back over the backup's once its rows are in. The settings floor
// supplies that keep; this floor knows no table of it.
//
// The key sequences: each goes on past the larger of the largest key after
// the restore and the number the live database had already given, so no
// key is given twice.

#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quenlar {

namespace backup {

// Rows of the live database that a restore puts back over the backup's.
// One keep may read more than once: a page restore that cannot go on hands
// over to a row copy, which reads again.
class RestoreRowKeep
{
public:
    virtual ~RestoreRowKeep() = default;
    // The table whose rows it keeps.
    virtual QString table() const = 0;
    // First of all, before any key is read: what the rows come from is
    // locked for the rest of the restore's transaction where it needs to be.
    virtual void lock(DbSession &live, const QList<const TableDef *> &tables) = 0;
    // Reads the rows to keep (none when the restore leaves the table alone).
    virtual void read(DbSession &live, const QList<const TableDef *> &tables) = 0;
    // Puts them back once `into` holds the backup's rows; keysGiven is how
    // far the live database's numbering of the table had gone.
    virtual void applyTo(DbSession &into, qint64 keysGiven) const = 0;
};

class KeptOnRestore
{
public:
    // Reads how far each table's keys have gone, and the rows the keep
    // keeps, before the restore writes anything.
    KeptOnRestore(DbSession &live, const QList<const TableDef *> &tables, RestoreRowKeep *keep = nullptr);

    // Once the tables of `into` hold the backup's rows (the live database
    // inside the restore's transaction, or the copy of the file that a page
    // restore takes its pages from): the kept rows in place of the
    // backup's, then every key sequence moved on.
    void applyTo(DbSession &into) const;

private:
    QList<const TableDef *> m_tables;
    QList<qint64> m_given;     // the keys each table had given, by m_tables
    RestoreRowKeep *m_keep = nullptr;
};

// Puts the live database's tables that the backup lacks (a work table
// left by an interrupted extraction) into the SQLite session `copy`, with
// their definitions, rows, indexes and key numbering. Outside a transaction.
void takeLiveTables(DbSession &copy, const QString &livePath, const QStringList &tables);

} // namespace backup

} // namespace quenlar
