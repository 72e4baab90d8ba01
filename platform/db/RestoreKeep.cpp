/*
 * Carries key numbering and kept rows across a restore. KeptOnRestore's constructor locks through
 * the keep, records how far each keyed table's sequence has gone (keysGiven), then lets the keep
 * read its rows. applyTo later puts the kept rows into the restored database and moves each
 * sequence past both its largest key and the recorded value (moveSequencePast). takeLiveTables
 * copies whole SQLite tables from the live file into a restore copy through an attached database.
 */
#include "platform/db/RestoreKeep.h"

#include "platform/db/DatabaseError.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>


namespace quenlar {

namespace backup {

namespace {

// sqlite_sequence exists only once some AUTOINCREMENT table has been made, so it must be checked
// for before it is read. schemaName is pasted into the text unquoted.
bool sqliteHasSequences(DbSession &s, const QString &schemaName)
{
    return s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + schemaName
                    + QStringLiteral(".sqlite_schema WHERE name = 'sqlite_sequence'"))
               .toInt()
           > 0;
}

// The sequence behind a PostgreSQL key column, as the catalog names it.
QString postgresSequence(DbSession &s, const TableDef &table)
{
    // The catalog's name is pasted into SQL below, so only an unquoted lowercase name is used,
    // optionally schema-qualified such as "public.orders_id_seq". A quoted name, or none, gives an
    // empty string, and keysGiven then falls back to 0.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*(\\.[a-z_][a-z0-9_]*)?$"));
    const QString name = s.scalar(QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"), {table.name, table.key})
                             .toString();
    return plain.match(name).hasMatch() ? name : QString();
}

// The largest key a table's numbering has given so far (0 for none).
qint64 keysGiven(DbSession &s, const TableDef &table)
{
    if (!s.isPostgres()) {
        if (!sqliteHasSequences(s, QStringLiteral("main")))
            return 0;
        // When the table has no row here, the value is null and reads as 0.
        return s.scalar(QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE name = ?"), {table.name})
            .toLongLong();
    }
    const QString sequence = postgresSequence(s, table);
    if (sequence.isEmpty())
        return 0;
    // The sequence's name comes from the catalog and was checked above.
    const std::optional<QSqlRecord> row =
        s.firstRow(QStringLiteral("SELECT last_value, is_called FROM ") + sequence);
    if (!row)
        return 0;
    const qint64 last = row->value(0).toLongLong();
    // is_called false means last_value has not been handed out yet: after setval(seq, 10, false)
    // the largest key given is 9.
    return toBoolTolerant(row->value(1)) ? last : last - 1;
}

// The next key comes after both the largest key in the table and `given`.
void moveSequencePast(DbSession &s, const TableDef &table, qint64 given)
{
    if (s.isPostgres()) {
        // The third argument false makes the next nextval return exactly the value set. With a
        // largest key of 40 and given 55, the sequence is set to 56 and the next row gets 56. An
        // empty table reads as 0 through COALESCE.
        s.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), GREATEST(COALESCE(MAX(") + table.key
                   + QStringLiteral("), 0), ?) + 1, false) FROM ") + table.name,
               {table.name, table.key, given});
        return;
    }
    // SQLite's AUTOINCREMENT takes seq + 1 as the next key, so seq is set to the larger of the
    // largest key and given. The old row is deleted first because sqlite_sequence has no unique
    // name.
    s.exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = ?"), {table.name});
    s.exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT ?, MAX(COALESCE(MAX(") + table.key
               + QStringLiteral("), 0), ?) FROM main.") + table.name,
           {table.name, given});
}

} // namespace

KeptOnRestore::KeptOnRestore(DbSession &live, const QList<const TableDef *> &tables, RestoreRowKeep *keep)
    : m_keep(keep)
{
    // The lock comes before any key is read, so no other writer can hand out keys between that
    // reading and the restore.
    if (m_keep)
        m_keep->lock(live, tables);
    for (const TableDef *table : tables) {
        // Tables without a key column have no numbering to carry. m_tables and m_given grow
        // together, index for index.
        if (table->key.isEmpty())
            continue;
        m_tables << table;
        m_given << keysGiven(live, *table);
    }
    if (m_keep)
        m_keep->read(live, tables);
}

void KeptOnRestore::applyTo(DbSession &into) const
{
    if (m_keep) {
        // The keep gets the largest number recorded for its own table, or 0 when that table is not
        // among the keyed tables listed.
        qint64 given = 0;
        for (qsizetype i = 0; i < m_tables.size(); ++i)
            if (m_tables.at(i)->name == m_keep->table())
                given = qMax(given, m_given.at(i));
        // The kept rows go in before the sequences move, so their keys count in the MAX that each
        // sequence is moved past.
        m_keep->applyTo(into, given);
    }
    for (qsizetype i = 0; i < m_tables.size(); ++i)
        moveSequencePast(into, *m_tables.at(i), m_given.at(i));
}

void takeLiveTables(DbSession &copy, const QString &livePath, const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    copy.exec(QStringLiteral("ATTACH DATABASE ? AS restore_live"), {livePath});
    // The detach uses a bare query, which reports no error, so leaving the scope never throws from
    // here, even during an exception.
    const auto detach = qScopeGuard([&] {
        QSqlQuery query(copy.database());
        query.exec(QStringLiteral("DETACH DATABASE restore_live"));
    });
    const bool liveSequences = sqliteHasSequences(copy, QStringLiteral("restore_live"));
    for (const QString &table : tables) {
        // Table names are pasted into SQL, so any other name is skipped.
        if (!isPlainIdentifier(table))
            continue;
        QStringList definitions;
        // sql IS NOT NULL leaves out the automatic indexes SQLite makes for constraints. The order
        // puts the table's own definition first, then its indexes and triggers by name.
        QSqlQuery query = copy.exec(QStringLiteral("SELECT sql FROM restore_live.sqlite_schema WHERE tbl_name = ? "
                                                   "AND sql IS NOT NULL "
                                                   "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, name"),
                                    {table});
        while (query.next())
            definitions << query.value(0).toString();
        if (definitions.isEmpty())
            continue;
        // The definitions are the live database's own; unqualified, they
        // make the table and its indexes in the copy.
        copy.exec(definitions.constFirst());
        // Rows are copied before the indexes are made, so each index is built once over all the
        // rows.
        copy.exec(QStringLiteral("INSERT INTO main.") + table + QStringLiteral(" SELECT * FROM restore_live.") + table);
        for (qsizetype i = 1; i < definitions.size(); ++i)
            copy.exec(definitions.at(i));
        if (!liveSequences)
            continue;
        const QVariant sequence =
            copy.scalar(QStringLiteral("SELECT seq FROM restore_live.sqlite_sequence WHERE name = ?"), {table});
        if (sequence.isNull())
            continue;
        // The live numbering replaces whatever the copy had for this table.
        copy.exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = ?"), {table});
        copy.exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)"), {table, sequence});
    }
}

} // namespace backup

} // namespace quenlar
