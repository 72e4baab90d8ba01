#include "core/shell/AutoBackup.h"

#include "core/helpers/Files.h"
#include "platform/db/Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace quenlar {

namespace {

QString noticeText(int interval, const QString &title)
{
    return QStringLiteral("[設定]\r\nインターバル=%1\r\nタイトル=%2").arg(interval).arg(title);
}

} // namespace

int clampBackupsKept(int kept)
{
    return qBound(kMinBackupsKept, kept, kMaxBackupsKept);
}

QStringList pruneAutoBackups(const QString &folder, int kept, const QString &justWritten)
{
    static const QRegularExpression backupName(QStringLiteral("^([0-9]{10})\\.bkp$"),
                                               QRegularExpression::CaseInsensitiveOption);
    struct Candidate {
        QString name;
        QString stamp;       // yymmddhhnn read from the name
        QDateTime modified;
    };
    const QDir dir(folder);
    const QString keep = justWritten.isEmpty() ? QString() : QFileInfo(justWritten).fileName();
    QList<Candidate> backups;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = backupName.match(info.fileName());
        if (match.hasMatch())
            backups << Candidate{info.fileName(), match.captured(1), info.lastModified()};
    }
    // Oldest first by the stamp, files of the same stamp by their time.
    std::sort(backups.begin(), backups.end(), [](const Candidate &a, const Candidate &b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.modified < b.modified;
    });
    QStringList deleted;
    int surplus = int(backups.size()) - clampBackupsKept(kept);
    for (const Candidate &backup : backups) {
        if (surplus <= 0)
            break;
        // The backup just written stays, even when a clock that ran ahead
        // gave the others later names.
        if (backup.name.compare(keep, Qt::CaseInsensitive) == 0)
            continue;
        if (QFile::remove(dir.filePath(backup.name)))
            deleted << backup.name;
        --surplus;
    }
    return deleted;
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
    if (!request.automaticBackup || (request.mode != 0 && request.mode != 1))
        return result;
    if (!request.changedInThisRun) {
        result.outcome = AutoBackupResult::NoChange;
        result.noticeParameters = noticeText(1000, QStringLiteral("変更がないのでバックアップなし。"));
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
    const QDateTime when = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    const QString file = QDir(folder).filePath(when.toString(QStringLiteral("yyMMddHHmm")) + QStringLiteral(".bkp"));
    try {
        if (!request.connected)
            throw DatabaseError(QStringLiteral("接続されていません。"));
        backup::createBackup(session, file, request.productName, QStringLiteral("オートバックアップ"), when,
                             request.progress);
    } catch (const DatabaseError &e) {
        result.outcome = AutoBackupResult::Failed;
        result.error = e.message();
        result.noticeParameters = noticeText(1800, QStringLiteral("オートバックアップが失敗しました。"));
        return result;
    }
    result.outcome = AutoBackupResult::Done;
    result.file = file;
    result.noticeParameters = noticeText(1800, QStringLiteral("オートバックアップ完了"));
    result.deleted = pruneAutoBackups(folder, request.backupsKept, file);
    return result;
}

} // namespace quenlar
