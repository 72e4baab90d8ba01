#include "platform/db/BackupPages.h"

#include "platform/db/BackupFile.h"
#include "platform/db/BackupFolder.h"
#include "platform/db/BackupTableCopy.h"
#include "platform/db/RestoreKeep.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>

#include <sqlite3.h>
#include <sys/stat.h>

namespace quenlar {

namespace backup {

namespace {

// The tables and indexes a SQLite database defines (the engine's own and
// backup_info left out), in a fixed order.
QStringList schemaEntries(DbSession &db)
{
    QStringList entries;
    QSqlQuery query = db.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                             "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'backup_info' "
                                             "ORDER BY type, name"));
    while (query.next())
        entries << query.value(0).toString() + u'\x1f' + query.value(1).toString() + u'\x1f'
                       + query.value(2).toString() + u'\x1f' + query.value(3).toString();
    return entries;
}

// The tables the live database holds and the file neither holds nor lists
// (an extraction work table left by an interrupted run, a table of a later
// version): a restore leaves them as they are.
QStringList tablesOutsideBackup(DbSession &file, DbSession &session, const BackupInfo &info)
{
    const QStringList inFile = file.tables();
    QStringList extra;
    QSqlQuery live = session.exec(QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' "
                                                 "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (live.next()) {
        const QString table = live.value(0).toString();
        if (isPlainIdentifier(table) && !inFile.contains(table.toLower()) && !info.tables.contains(table.toLower()))
            extra << table;
    }
    return extra;
}

// Whether the file's pages can simply replace the live database's: both
// define the same tables and indexes the same way (the live tables the file
// lacks, and their indexes, set aside), every one of them a table this
// version knows and the backup lists, with pages of one size, one text
// encoding, and no free page in the file (free pages are not in the
// digest). Then the page copy gives what the row copy would.
bool pagesFit(DbSession &file, DbSession &session, const BackupInfo &info, const QStringList &setAside)
{
    if (session.isPostgres())
        return false;
    if (file.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong() != 0
        || file.scalar(QStringLiteral("PRAGMA page_size")) != session.scalar(QStringLiteral("PRAGMA main.page_size"))
        || file.scalar(QStringLiteral("PRAGMA encoding")) != session.scalar(QStringLiteral("PRAGMA encoding")))
        return false;
    const QStringList entries = schemaEntries(file);
    QStringList live;
    for (const QString &entry : schemaEntries(session))
        if (!setAside.contains(entry.section(u'\x1f', 2, 2)))
            live << entry;
    if (entries.isEmpty() || entries != live)
        return false;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u'\x1f');
        if (parts.at(0) == u"table" && (!schema::findTable(parts.at(1)) || !info.tables.contains(parts.at(1))))
            return false;
    }
    return true;
}

// Copies every page of the file over the live database in one write
// transaction (SQLite's backup API); a failure part way leaves the live
// pages as they were. False when the copy cannot start, for instance while
// a statement of the session still reads: the row copy is used then.
bool copyPages(DbSession &file, DbSession &session, ProgressMeter &meter)
{
    sqlite3 *to = sqliteHandle(session);
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", sqliteHandle(file), "main");
    if (!copy)
        return false;
    // In steps, to tell how far it is; the live database's write
    // transaction stays open until the last page is in.
    int rc = SQLITE_OK;
    while (!meter.stopping() && (rc = sqlite3_backup_step(copy, 4096)) == SQLITE_OK) {
        const int total = sqlite3_backup_pagecount(copy);
        if (total > 0)
            meter.at(double(total - sqlite3_backup_remaining(copy)) / double(total));
    }
    // Finished before its end, the copy rolls the live database's write
    // transaction back: the live pages stay as they were. Once the last
    // step is done the restore is, and a stop comes too late.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE && meter.stopped())
        throw Cancelled();
    if (rc != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("復元が失敗しました。") + QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

// What SQLite's progress handler needs to tell how far VACUUM INTO is: the
// copy grows towards the pages in use of the database.
struct VacuumWatch {
    ProgressMeter *meter;
    QByteArray path;
    double expectedBytes;
};

// Interrupts the statement once the caller says stop.
int vacuumProgress(void *context)
{
    const auto *watch = static_cast<const VacuumWatch *>(context);
    struct stat st {};
    if (watch->meter->wanted() && ::stat(watch->path.constData(), &st) == 0)
        watch->meter->at(double(st.st_size) / watch->expectedBytes);
    return watch->meter->stopping() ? 1 : 0;
}

} // namespace

void backupFromSqlite(DbSession &session, const QString &tempPath, const BackupInfo &info, ProgressMeter &meter)
{
    sqlite3 *db = sqliteHandle(session);
    VacuumWatch watch{&meter, QFile::encodeName(tempPath), 1.0};
    meter.phase(0, kCopyPercent);
    if (meter.wanted()) {
        const qint64 pages = session.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong()
                             - session.scalar(QStringLiteral("PRAGMA main.freelist_count")).toLongLong();
        watch.expectedBytes = qMax(1.0, double(pages) * session.scalar(QStringLiteral("PRAGMA main.page_size")).toDouble());
    }
    // The file is flushed and renamed when done: no journal, no WAL, and a
    // backup that opens read-only anywhere.
    DbSession file;
    // Tables the backup leaves out would stay in a vacuumed copy as free
    // pages: then the listed tables alone are copied.
    if (!backup::tablesLeftOut(session, info.tables).isEmpty() && !backup::sqliteMainFile(session).isEmpty()) {
        openScratchFile(file, tempPath);
        sqlite3 *into = sqliteHandle(file);
        sqlite3_progress_handler(into, 20000, vacuumProgress, &watch);
        const auto quiet = qScopeGuard([&] { sqlite3_progress_handler(into, 0, nullptr, nullptr); });
        backup::copyListedTables(session, file, info.tables);
    } else {
        // VACUUM INTO syncs the copy as the main database is set to; the
        // finished file is flushed once, before its rename, instead. It
        // takes its file name as a bound value.
        const QVariant sync = session.scalar(QStringLiteral("PRAGMA main.synchronous"));
        session.exec(QStringLiteral("PRAGMA main.synchronous=OFF"));
        sqlite3_progress_handler(db, 20000, vacuumProgress, &watch);
        {
            const auto quiet = qScopeGuard([&] {
                sqlite3_progress_handler(db, 0, nullptr, nullptr);
                QSqlQuery query(session.database());
                query.exec(QStringLiteral("PRAGMA main.synchronous=") + QString::number(sync.toInt()));
            });
            session.exec(QStringLiteral("VACUUM INTO ?"), {tempPath});
        }
        openScratchFile(file, tempPath);
        // A table made since the look above leaves free pages; a restore
        // of this file then copies rows.
        file.runInTransaction([&] {
            for (const QString &table : file.tables())
                if (!info.tables.contains(table))
                    file.exec(QStringLiteral("DROP TABLE ") + table);
        });
    }
    meter.checkStop();
    meter.phase(kCopyPercent, kDigestEndPercent);
    writeBackupInfo(file, tempPath, info, meter);
    file.close();
}

bool restoreByPages(DbSession &session, DbSession &file, const QString &path, const BackupInfo &info,
                    const QList<const TableDef *> &tables, ProgressMeter &meter, RestoreRowKeep *keep)
{
    const QStringList setAside = session.isPostgres() ? QStringList() : tablesOutsideBackup(file, session, info);
    if (!pagesFit(file, session, info, setAside))
        return false;
    // The pages come from a private copy of the file, made ready first
    // with what the live database keeps (its computer rows, the tables
    // set aside, how far its keys have gone) and without backup_info:
    // the one page copy is then the whole restore.
    // The copy is named as a backup's temporary file: one left by a
    // killed restore goes with the next.
    const KeptOnRestore kept(session, tables, keep);
    removeKilledBackupLeftovers(QFileInfo(session.params().sqlitePath).absolutePath());
    TempFileGuard ready{makePrivateTempFile(session.params().sqlitePath + QStringLiteral(".bkp"))};
    DbSession source;
    if (copyFileWhole(path, ready.path)) {
        openScratchFile(source, ready.path);
        source.exec(QStringLiteral("DROP TABLE backup_info"));
        takeLiveTables(source, session.params().sqlitePath, setAside);
        source.runInTransaction([&] { kept.applyTo(source); });
    }
    meter.checkStop();
    if (source.isOpen() && copyPages(source, session, meter)) {
        // The log gives back the room the copy took.
        QSqlQuery checkpoint(session.database());
        checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return true;
    }
    return false;
}

} // namespace backup

} // namespace quenlar
