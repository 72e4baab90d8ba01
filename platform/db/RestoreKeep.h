#pragma once
// What a restore keeps of the database it restores into.
//
// The computer rows: set_t rows of the key word "定義設定", one per computer
// (its definitions, widths, settings, start-up password and mailbox). A
// computer finds its own row by its name at every start; a backup made on
// another installation (a local practice's, restored onto a server) holds
// other names, so each computer's live row replaces the backup's row of
// that name. The backup's rows of computers the live database lacks stay:
// a server set up afresh and restored from its backup gets its clients'
// rows back. A kept row keeps its key unless a restored row other than a
// computer row holds it (the backup's keys stay where its rows name them);
// a computer row that only the backup has gives way to a kept row's key.
// A row that has to move goes on after the largest key.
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

// The key word of a computer's own settings row in set_t.
inline const QString kComputerRowKey = QStringLiteral("定義設定");

class KeptOnRestore
{
public:
    // Reads the live computer rows and how far each table's keys have gone,
    // before the restore writes anything. Inside the restore's transaction
    // on PostgreSQL, set_t is locked first, so no computer changes its row
    // between this read and the restore's end.
    KeptOnRestore(DbSession &live, const QList<const TableDef *> &tables);

    // Once the tables of `into` hold the backup's rows (the live database
    // inside the restore's transaction, or the copy of the file that a page
    // restore takes its pages from): the live computer rows in place of the
    // backup's, then every key sequence moved on.
    void applyTo(DbSession &into) const;

private:
    struct Row {
        qint64 idno = 0;
        QString name;
        QVariantList values;   // in the order of m_columns
    };
    void keepComputerRows(DbSession &into) const;

    QList<const TableDef *> m_tables;
    QList<qint64> m_given;     // the keys each table had given, by m_tables
    QStringList m_columns;     // set_t's columns in the live database, the key first
    QList<Row> m_rows;
};

// Puts the live database's tables that the backup lacks (a work table
// left by an interrupted extraction) into the SQLite session `copy`, with
// their definitions, rows, indexes and key numbering. Outside a transaction.
void takeLiveTables(DbSession &copy, const QString &livePath, const QStringList &tables);

} // namespace backup

} // namespace quenlar
