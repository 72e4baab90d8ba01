// The backup and the restore as their callers ask for them. The work is done
// by the engine's pieces: the file's format and digest (BackupFile.h), its
// folder (BackupFolder.h), the copy by pages on SQLite (BackupPages.h), the
// copy by rows between the engines (BackupRowCopy.h) and PostgreSQL's COPY
// (BackupPostgresCopy.h).

#include "platform/db/Backup.h"

#include "platform/db/BackupFile.h"
#include "platform/db/BackupFolder.h"
#include "platform/db/BackupPages.h"
#include "platform/db/BackupProgressMeter.h"
#include "platform/db/BackupRowCopy.h"
#include "platform/db/RestoreLock.h"
#include "platform/db/Schema.h"

#include <QFileInfo>

namespace quenlar {

namespace {

// The lasting tables that the session's database holds, in schema order.
QStringList presentLastingTables(DbSession &session)
{
    const QStringList present = session.tables();
    QStringList result;
    for (const TableDef &table : schema::lastingTables())
        if (present.contains(table.name))
            result << table.name;
    return result;
}

} // namespace

// A new schema changes what a backup holds, so it takes a file version of
// its own too.
static_assert(kBackupFileVersion == schema::kSchemaVersion + 1);

namespace backup {

namespace {

// Whatever error a stop turned into on its way out (an interrupted
// statement, a rolled-back transaction), the caller hears that it stopped.
void stoppedAsCancelled(ProgressMeter &meter, const std::function<void()> &work)
{
    try {
        work();
    } catch (const DatabaseError &) {
        if (meter.stopped())
            throw Cancelled();
        throw;
    }
}

} // namespace

BackupInfo createBackup(DbSession &session, const QString &path, const QString &product,
                        const QString &comment, const QDateTime &createdAt, const BackupProgress &progress,
                        const BackupStop &stop)
{
    if (session.transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("トランザクションの中ではバックアップできません。"));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw DatabaseError(QStringLiteral("フォルダがありません: ") + QFileInfo(path).absolutePath());

    BackupInfo info;
    info.description = makeDescription(product, comment);
    info.createdAt = createdAt;
    info.product = product;
    info.tables = presentLastingTables(session);
    info.schemaVersion = kBackupFileVersion;

    // A copy of a large practice takes as long as it takes.
    LongWorkScope longWork(session);
    ProgressMeter meter(progress, stop);
    meter.phase(0, 0);
    removeKilledBackupLeftovers(QFileInfo(path).absolutePath());
    TempFileGuard temp{makePrivateTempFile(path)};
    stoppedAsCancelled(meter, [&] {
        if (session.isPostgres())
            backupFromPostgres(session, path, temp.path, info, meter);
        else
            backupFromSqlite(session, temp.path, info, meter);
        // The last moment to give up: the file is complete once renamed.
        meter.checkStop();
    });
    renameOver(temp.path, path);
    meter.finish();
    temp.keep = true;
    return info;
}

// The check of the file's digest takes this much of a restore's figure.
constexpr int kRestoreCheckPercent = 20;

static void restoreTables(DbSession &session, DbSession &file, const QString &path, const BackupInfo &info,
                          const QList<const TableDef *> &tables, RestoreLock &lock, ProgressMeter &meter,
                          RestoreRowKeep *keep)
{
    // Tables the database lacks are made first, empty.
    session.runInTransaction([&] {
        for (const TableDef *table : tables)
            if (!session.hasTable(table->name))
                for (const QString &sql : schema::createStatements(*table, session.engine()))
                    session.exec(sql);
    });
    if (!restoreByPages(session, file, path, info, tables, meter, keep))
        restoreByRows(session, file, path, tables, lock, meter, keep);
}

BackupInfo restoreBackup(DbSession &session, const QString &path, const QString &expectedProduct,
                         const BackupProgress &progress, const RestoreWaiting &waiting, RestoreRowKeep *keep,
                         const BackupStop &stop)
{
    const BackupInfo info = readBackupInfo(path);
    if (!expectedProduct.isEmpty() && info.softwareName() != expectedProduct)
        throw DatabaseError(QStringLiteral("バックファイルが違います。(") + info.softwareName() + u')');
    if (info.schemaVersion > kBackupFileVersion)
        throw DatabaseError(QStringLiteral("新しい版で作られたバックアップは復元できません。"));

    LongWorkScope longWork(session);
    DbSession file;
    openBackupFile(file, path);
    // The digest covers every page SQLite reads the rows and indexes from,
    // so a file that matches it is the file the backup wrote.
    ProgressMeter meter(progress, stop);
    meter.phase(0, kRestoreCheckPercent);
    stoppedAsCancelled(meter, [&] { verifyFileDigest(file, path, info, meter); });
    meter.phase(kRestoreCheckPercent, 99);

    QList<const TableDef *> tables;
    const QStringList inFile = file.tables();
    for (const QString &name : info.tables) {
        const TableDef *table = schema::findTable(name);
        if (!table)
            continue;  // a table this version does not know is left out
        if (!inFile.contains(table->name))
            throw DatabaseError(kNotABackup + QStringLiteral(" (") + table->name + u')');
        tables << table;
    }
    if (tables.isEmpty())
        throw DatabaseError(kNotABackup);

    if (session.transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("トランザクションの中では復元できません。"));
    RestoreLock lock(session, waiting);
    stoppedAsCancelled(meter, [&] {
        meter.checkStop();
        lock.run([&] { restoreTables(session, file, path, info, tables, lock, meter, keep); });
    });
    meter.finish();
    return info;
}

} // namespace backup

} // namespace quenlar
