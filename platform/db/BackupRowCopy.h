#pragma once
// Rows copied table by table between the engines: a backup from PostgreSQL
// (one snapshot; the largest table over the session's connection, the
// others over a second one), and a restore that copies the file's rows into
// the live database of either engine in one transaction.

#include "platform/db/Backup.h"
#include "platform/db/BackupProgressMeter.h"
#include "platform/db/RestoreLock.h"
#include "platform/db/Schema.h"

#include <QList>
#include <QString>

namespace quenlar::backup {

// Copies every table inside one REPEATABLE READ READ ONLY transaction. The
// largest table goes through the session into the file while a second
// connection copies the others from the same snapshot: the server makes
// both streams at once, and each side writes its own SQLite file.
void backupFromPostgres(DbSession &session, const QString &finalPath, const QString &tempPath, const BackupInfo &info,
                        ProgressMeter &meter);

// Copies the rows of the file's tables into the live database in one
// transaction (all or nothing), keeping its computer rows and key numbering.
void restoreByRows(DbSession &session, DbSession &file, const QString &path, const QList<const TableDef *> &tables,
                   RestoreLock &lock, ProgressMeter &meter, RestoreRowKeep *keep);

} // namespace quenlar::backup
