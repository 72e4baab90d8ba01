/*
 * Writes the automatic backup of the closing program into the shared folder's AutoBackUp and keeps
 * only the newest few there. runAutoBackup checks its conditions in order and stops at the first
 * that fails, with an outcome and what the operator is told. When the backup is written,
 * pruneAutoBackups gets that file as justWritten so it is never the one deleted.
 * removeAutoBackupLeftovers runs apart, at start.
 */
#include "core/shell/AutoBackup.h"

#include "core/helpers/Files.h"
#include "platform/db/Backup.h"
#include "platform/db/BackupFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quenlar {

QStringList pruneAutoBackups(const QString &folder, int kept, const QString &justWritten)
{
    // Exactly ten digits and ".bkp" in any case; eleven digits or any other name fails and that
    // file is left alone.
    static const QRegularExpression backupName(QStringLiteral("^([0-9]{10})\\.bkp$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Oldest first by the stamp yymmddhhnn the name carries.
    return backup::pruneBackupFiles(folder, kept, justWritten, [](const QString &name) -> std::optional<QString> {
        const QRegularExpressionMatch match = backupName.match(name);
        if (!match.hasMatch())
            return std::nullopt;
        // The ten digits are the sort key; nullopt leaves the file out of pruning.
        return match.captured(1);
    });
}

void removeAutoBackupLeftovers(const QString &sharedFolder)
{
    if (sharedFolder.isEmpty())
        return;
    const QString folder = QDir(sharedFolder).filePath(QStringLiteral("AutoBackUp"));
    if (QFileInfo(folder).isDir())
        backup::removeKilledBackupLeftovers(folder);
}

AutoBackupResult runAutoBackup(DbSession &session, const AutoBackupRequest &request)
{
    AutoBackupResult result;
    // Off, or a mode other than 0 or 1: Skipped, with neither notice nor message.
    if (!request.automaticBackup || (request.mode != 0 && request.mode != 1))
        return result;
    if (!request.changedInThisRun) {
        result.outcome = AutoBackupResult::NoChange;
        result.notice = NoticeRequest{QStringLiteral("変更がないのでバックアップなし。"), 1000};
        return result;
    }
    if (request.sharedFolder.isEmpty()) {
        result.outcome = AutoBackupResult::FolderNotSet;
        result.message = QStringLiteral("バックアップ先フォルダが設定されていません");
        return result;
    }
    if (!QFileInfo(request.sharedFolder).isDir()) {
        result.outcome = AutoBackupResult::FolderMissing;
        result.message = QStringLiteral("バックアップ先フォルダがありません");
        return result;
    }
    const QString folder = QDir(request.sharedFolder).filePath(QStringLiteral("AutoBackUp"));
    ForcePrivateFolder(folder);
    // An invalid request.now, its default, means the current time. The minute-level stamp gives
    // two backups in one minute the same name.
    const QDateTime when = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    const QString file = QDir(folder).filePath(when.toString(QStringLiteral("yyMMddHHmm")) + QStringLiteral(".bkp"));
    try {
        // Not being connected is raised as a DatabaseError so it takes the same Failed path as an
        // engine error.
        if (!request.connected)
            throw DatabaseError(QStringLiteral("接続されていません。"));
        backup::createBackup(session, file, request.productName, QStringLiteral("オートバックアップ"), when,
                             request.progress);
    } catch (const DatabaseError &e) {
        result.outcome = AutoBackupResult::Failed;
        result.error = e.message();
        result.notice = NoticeRequest{QStringLiteral("オートバックアップが失敗しました。"), 1800};
        return result;
    }
    result.outcome = AutoBackupResult::Done;
    result.file = file;
    result.notice = NoticeRequest{QStringLiteral("オートバックアップ完了"), 1800};
    // Pruning runs only after a backup succeeded.
    result.deleted = pruneAutoBackups(folder, request.backupsKept, file);
    return result;
}

} // namespace quenlar
