#pragma once
// The SQLite side of the backup engine, by whole pages: a backup from SQLite
// (VACUUM INTO, or the listed tables alone copied into the new file), and a
// restore that puts the file's pages in place of the live database's when
// both define the same tables the same way.

#include "platform/db/Backup.h"
#include "platform/db/BackupProgressMeter.h"
#include "platform/db/Schema.h"

#include <QList>
#include <QString>

namespace quenlar::backup {

// Copies the listed tables of the SQLite session into the backup file at
// tempPath and writes its backup_info.
void backupFromSqlite(DbSession &session, const QString &tempPath, const BackupInfo &info, ProgressMeter &meter);

// Restores a local database by copying the file's pages over it in one
// write transaction, when they fit it. False, with the live database as it
// was, when the rows have to be copied instead.
bool restoreByPages(DbSession &session, DbSession &file, const QString &path, const BackupInfo &info,
                    const QList<const TableDef *> &tables, ProgressMeter &meter, RestoreRowKeep *keep);

} // namespace quenlar::backup
