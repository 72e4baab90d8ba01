#include "platform/db/RestoreKeep.h"

#include "platform/db/DatabaseError.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>

#include <algorithm>

namespace quenlar {

namespace backup {

namespace {

const QString kSettingsTable = QStringLiteral("set_t");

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
    return toBoolTolerant(row->value(1)) ? last : last - 1;
}

// The next key comes after both the largest key in the table and `given`.
void moveSequencePast(DbSession &s, const TableDef &table, qint64 given)
{
    if (s.isPostgres()) {
        s.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), GREATEST(COALESCE(MAX(") + table.key
                   + QStringLiteral("), 0), ?) + 1, false) FROM ") + table.name,
               {table.name, table.key, given});
        return;
    }
    s.exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = ?"), {table.name});
    s.exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT ?, MAX(COALESCE(MAX(") + table.key
               + QStringLiteral("), 0), ?) FROM main.") + table.name,
           {table.name, given});
}

// Values compared as the engine gave them; null apart from every value.
QString cell(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("\x01null") : value.toString();
}

} // namespace

KeptOnRestore::KeptOnRestore(DbSession &live, const QList<const TableDef *> &tables)
{
    const bool settings = std::any_of(tables.begin(), tables.end(),
                                      [](const TableDef *table) { return table->name == kSettingsTable; });
    if (settings && live.isPostgres() && live.transactionDepth() > 0)
        live.exec(QStringLiteral("LOCK TABLE set_t IN ACCESS EXCLUSIVE MODE"));
    for (const TableDef *table : tables) {
        if (table->key.isEmpty())
            continue;
        m_tables << table;
        m_given << keysGiven(live, *table);
    }
    if (!settings || !live.hasTable(kSettingsTable))
        return;
    const TableDef *settingsTable = schema::findTable(kSettingsTable);
    m_columns << settingsTable->key;
    for (const QString &column : live.columns(kSettingsTable))
        if (column != settingsTable->key && isPlainIdentifier(column))
            m_columns << column;
    const qsizetype nameAt = m_columns.indexOf(QStringLiteral("s"));
    if (nameAt < 0)
        return;
    QSqlQuery rows = live.exec(QStringLiteral("SELECT ") + m_columns.join(u',')
                                   + QStringLiteral(" FROM set_t WHERE key = ? ORDER BY idno"),
                               {kComputerRowKey});
    while (rows.next()) {
        Row row;
        for (qsizetype i = 0; i < m_columns.size(); ++i)
            row.values << rows.value(int(i));
        row.idno = row.values.constFirst().toLongLong();
        row.name = row.values.at(nameAt).toString();
        m_rows << row;
    }
}

void KeptOnRestore::applyTo(DbSession &into) const
{
    keepComputerRows(into);
    for (qsizetype i = 0; i < m_tables.size(); ++i)
        moveSequencePast(into, *m_tables.at(i), m_given.at(i));
}

void KeptOnRestore::keepComputerRows(DbSession &into) const
{
    if (m_rows.isEmpty())
        return;
    // The live columns the restored table has (it may have gained the
    // backup's, never lost its own); the key stays first.
    const QStringList there = into.columns(kSettingsTable);
    QStringList columns;
    QList<qsizetype> from;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (there.contains(m_columns.at(i))) {
            columns << m_columns.at(i);
            from << i;
        }
    const auto keptValues = [&](const Row &row) {
        QVariantList values;
        for (const qsizetype i : from)
            values << row.values.at(i);
        return values;
    };

    // The backup's rows of each kept computer give way, unless they are
    // the live rows already (a restore onto the installation that made it).
    QStringList names;
    for (const Row &row : m_rows)
        if (!names.contains(row.name))
            names << row.name;
    QList<const Row *> toInsert;
    for (const QString &name : names) {
        QList<const Row *> kept;
        for (const Row &row : m_rows)
            if (row.name == name)
                kept << &row;
        QSqlQuery restored = into.exec(QStringLiteral("SELECT ") + columns.join(u',')
                                           + QStringLiteral(" FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                                       {kComputerRowKey, name});
        qsizetype at = 0;
        bool same = true;
        while (same && restored.next()) {
            if (at >= kept.size()) {
                same = false;
                break;
            }
            const QVariantList values = keptValues(*kept.at(at++));
            for (qsizetype c = 0; c < values.size() && same; ++c)
                same = cell(restored.value(int(c))) == cell(values.at(c));
        }
        if (same && at == kept.size())
            continue;
        into.exec(QStringLiteral("DELETE FROM set_t WHERE key = ? AND s = ?"), {kComputerRowKey, name});
        toInsert << kept;
    }
    if (toInsert.isEmpty())
        return;

    // Keys for rows that have to move: after every key restored, kept or
    // given before.
    qint64 next = into.scalar(QStringLiteral("SELECT COALESCE(MAX(idno), 0) FROM set_t")).toLongLong();
    for (const Row &row : m_rows)
        next = qMax(next, row.idno);
    for (qsizetype i = 0; i < m_tables.size(); ++i)
        if (m_tables.at(i)->name == kSettingsTable)
            next = qMax(next, m_given.at(i));
    ++next;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO set_t (") + columns.join(u',') + QStringLiteral(") VALUES (")
                           + marks.join(u',') + u')';
    for (const Row *row : std::as_const(toInsert)) {
        qint64 idno = row->idno;
        if (const std::optional<QSqlRecord> holder =
                into.firstRow(QStringLiteral("SELECT key FROM set_t WHERE idno = ?"), {idno})) {
            // A computer only the backup has moves aside; any other
            // restored row keeps its key and the kept row moves.
            if (holder->value(0).toString() == kComputerRowKey)
                into.exec(QStringLiteral("UPDATE set_t SET idno = ? WHERE idno = ?"), {next++, idno});
            else
                idno = next++;
        }
        QVariantList values = keptValues(*row);
        values[0] = idno;
        into.exec(insert, values);
    }
}

void takeLiveTables(DbSession &copy, const QString &livePath, const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    copy.exec(QStringLiteral("ATTACH DATABASE ? AS restore_live"), {livePath});
    const auto detach = qScopeGuard([&] {
        QSqlQuery query(copy.database());
        query.exec(QStringLiteral("DETACH DATABASE restore_live"));
    });
    const bool liveSequences = sqliteHasSequences(copy, QStringLiteral("restore_live"));
    for (const QString &table : tables) {
        if (!isPlainIdentifier(table))
            continue;
        QStringList definitions;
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
        copy.exec(QStringLiteral("INSERT INTO main.") + table + QStringLiteral(" SELECT * FROM restore_live.") + table);
        for (qsizetype i = 1; i < definitions.size(); ++i)
            copy.exec(definitions.at(i));
        if (!liveSequences)
            continue;
        const QVariant sequence =
            copy.scalar(QStringLiteral("SELECT seq FROM restore_live.sqlite_sequence WHERE name = ?"), {table});
        if (sequence.isNull())
            continue;
        copy.exec(QStringLiteral("DELETE FROM main.sqlite_sequence WHERE name = ?"), {table});
        copy.exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)"), {table, sequence});
    }
}

} // namespace backup

} // namespace quenlar
