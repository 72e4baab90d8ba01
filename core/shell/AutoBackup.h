#pragma once
// The automatic backup when the main window closes: into the shared
// folder's "AutoBackUp" as "yymmddhhnn.bkp", keeping the newest few.

#include "core/data/DialogRequests.h"
#include "platform/db/Backup.h"
#include "platform/db/DbSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlar {

struct AutoBackupRequest {
    int mode = 0;                // only modes 0 and 1 back up
    bool automaticBackup = false;
    bool changedInThisRun = false;
    bool connected = true;       // the database can be reached
    QString sharedFolder;
    QString productName;
    int backupsKept = 5;
    QDateTime now;
    backup::BackupProgress progress; // told how far the backup has come, when one runs
};

struct AutoBackupResult {
    enum Outcome { Skipped, NoChange, FolderNotSet, FolderMissing, Done, Failed } outcome = Skipped;
    QString file;                // the backup written (Done)
    QStringList deleted;         // old backups removed (Done)
    // What the operator is told: a notice, or a plain message (folder not
    // set or missing). Neither for Skipped.
    std::optional<NoticeRequest> notice;
    QString message;
    QString error;               // the engine's message (Failed)
};

AutoBackupResult runAutoBackup(DbSession &session, const AutoBackupRequest &request);

// At the program's start: removes what automatic backups of this computer
// left in the shared folder's "AutoBackUp" when they were killed.
void removeAutoBackupLeftovers(const QString &sharedFolder);

// Keeps the newest `kept` (clamped to 3–10) backups of the folder. Only
// files named like "yymmddhhnn.bkp" count; they are ordered by the stamp
// their name carries and then by modification time (oldest first), and the
// surplus is deleted, never the file just written. Other files and folders
// are never touched. Gives the names deleted.
QStringList pruneAutoBackups(const QString &folder, int kept, const QString &justWritten = {});

} // namespace quenlar
