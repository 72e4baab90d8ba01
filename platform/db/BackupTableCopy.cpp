#include "platform/db/BackupTableCopy.h"

#include "platform/db/NativeConnection.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>

#include <sqlite3.h>

namespace quenlar {

namespace backup {

namespace {

// One row of a database's sqlite_schema.
struct SchemaEntry {
    QString type;
    QString name;
    QString table;
    QString sql;
};

QSet<QString> lowerSet(const QStringList &names)
{
    QSet<QString> set;
    for (const QString &name : names)
        set.insert(name.toLower());
    return set;
}

bool isEngineOwn(const QString &name)
{
    return name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive);
}

// A number read from the live database's header, as a pragma's operand.
QString pragmaNumber(DbSession &db, const QString &pragma)
{
    return QString::number(db.scalar(QStringLiteral("PRAGMA ") + pragma).toLongLong());
}

} // namespace

QString sqliteMainFile(DbSession &live)
{
    sqlite3 *db = SqliteConnection(live);
    const char *name = db ? sqlite3_db_filename(db, "main") : nullptr;
    // Attaching a name whose file is gone would make an empty database.
    const QString path = name ? QString::fromUtf8(name) : QString();
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QStringList tablesLeftOut(DbSession &live, const QStringList &listed)
{
    const QSet<QString> keep = lowerSet(listed);
    QStringList out;
    QSqlQuery query = live.exec(QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' ORDER BY rowid"));
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!isEngineOwn(name) && !keep.contains(name.toLower()))
            out << name;
    }
    return out;
}

void copyListedTables(DbSession &live, DbSession &file, const QStringList &listed)
{
    const QString livePath = sqliteMainFile(live);
    if (livePath.isEmpty())
        throw DatabaseError(QStringLiteral("データベースのファイルがありません。"));
    // What the pages are made of must be set before the file's first page
    // is written; the encoding also before the live file is attached.
    const QString encoding = live.scalar(QStringLiteral("PRAGMA main.encoding")).toString();
    if (!QStringList{QStringLiteral("UTF-8"), QStringLiteral("UTF-16le"), QStringLiteral("UTF-16be")}.contains(encoding))
        throw DatabaseError(QStringLiteral("データベースの文字コードが分かりません: ") + encoding);
    file.exec(QStringLiteral("PRAGMA main.page_size=") + pragmaNumber(live, QStringLiteral("main.page_size")));
    file.exec(QStringLiteral("PRAGMA main.auto_vacuum=") + pragmaNumber(live, QStringLiteral("main.auto_vacuum")));
    file.exec(QStringLiteral("PRAGMA encoding='") + encoding + u'\'');
    // A cache far smaller than the copy: pages go out as it grows.
    file.exec(QStringLiteral("PRAGMA main.cache_size=-8192"));

    file.exec(QStringLiteral("ATTACH DATABASE ? AS backup_live"), {livePath});
    bool open = false;
    const auto detach = qScopeGuard([&] {
        QSqlQuery query(file.database());
        if (open)
            query.exec(QStringLiteral("ROLLBACK"));
        query.exec(QStringLiteral("DETACH DATABASE backup_live"));
    });
    // A deferred transaction: the live database is only read, as one
    // snapshot, and other writers go on meanwhile.
    file.exec(QStringLiteral("BEGIN"));
    open = true;

    const QSet<QString> keep = lowerSet(listed);
    QList<SchemaEntry> tables, indexes, last;
    {
        QSqlQuery query = file.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM backup_live.sqlite_schema "
                                                   "WHERE sql IS NOT NULL ORDER BY rowid"));
        while (query.next()) {
            const SchemaEntry entry{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                    query.value(3).toString()};
            if (isEngineOwn(entry.name))
                continue;
            if (entry.type == u"view")
                last << entry;
            else if (!keep.contains(entry.table.toLower()))
                continue;
            else if (entry.type == u"table")
                tables << entry;
            else if (entry.type == u"index")
                indexes << entry;
            else
                last << entry;  // triggers, made once the rows are in
        }
    }
    // The definitions are the live database's own; unqualified, they make
    // the same tables and indexes in the file, word for word.
    for (const QList<SchemaEntry> *entries : {&tables, &indexes})
        for (const SchemaEntry &entry : *entries)
            file.exec(entry.sql);
    // Into an empty table of the same shape, SQLite copies the records and
    // index entries as they are, row numbers included.
    for (const SchemaEntry &table : std::as_const(tables)) {
        if (!isPlainIdentifier(table.name))
            throw DatabaseError(QStringLiteral("テーブル名が正しくありません: ") + table.name);
        file.exec(QStringLiteral("INSERT INTO main.") + table.name + QStringLiteral(" SELECT * FROM backup_live.")
                  + table.name);
    }

    const auto liveHas = [&](const QString &table) {
        return file.scalar(QStringLiteral("SELECT COUNT(*) FROM backup_live.sqlite_schema WHERE name = ?"), {table})
                   .toInt()
               > 0;
    };
    const auto fileHas = [&](const QString &table) {
        return file.scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_schema WHERE name = ?"), {table}).toInt() > 0;
    };
    // The key counters as the live database has them (the copy set them to
    // the largest key, which may be less than the keys already given).
    if (liveHas(QStringLiteral("sqlite_sequence")) && fileHas(QStringLiteral("sqlite_sequence"))) {
        file.exec(QStringLiteral("DELETE FROM main.sqlite_sequence"));
        for (const SchemaEntry &table : std::as_const(tables))
            file.exec(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) "
                                     "SELECT name, seq FROM backup_live.sqlite_sequence WHERE name = ?"),
                      {table.name});
    }
    // The statistics the query planner goes by, which a restore brings back.
    if (liveHas(QStringLiteral("sqlite_stat1"))) {
        file.exec(QStringLiteral("ANALYZE main.sqlite_schema"));
        for (const QString &stat : {QStringLiteral("sqlite_stat1"), QStringLiteral("sqlite_stat4")}) {
            if (!liveHas(stat) || !fileHas(stat))
                continue;
            for (const SchemaEntry &table : std::as_const(tables))
                file.exec(QStringLiteral("INSERT INTO main.") + stat + QStringLiteral(" SELECT * FROM backup_live.") + stat
                              + QStringLiteral(" WHERE tbl = ?"),
                          {table.name});
        }
    }
    for (const SchemaEntry &entry : std::as_const(last))
        file.exec(entry.sql);
    for (const QString &pragma : {QStringLiteral("user_version"), QStringLiteral("application_id")})
        file.exec(QStringLiteral("PRAGMA main.") + pragma + u'='
                  + pragmaNumber(file, QStringLiteral("backup_live.") + pragma));
    file.exec(QStringLiteral("COMMIT"));
    open = false;
}

} // namespace backup

} // namespace quenlar
