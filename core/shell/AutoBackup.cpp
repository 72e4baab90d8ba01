#include "core/shell/AutoBackup.h"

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

QStringList pruneAutoBackups(const QString &folder, int kept)
{
    static const QRegularExpression backupName(QStringLiteral("^[0-9]{10}\\.bkp$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    QStringList names;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        if (backupName.match(info.fileName()).hasMatch())
            names << info.fileName();
    }
    std::sort(names.begin(), names.end());
    QStringList deleted;
    const int surplus = int(names.size()) - qMax(kept, 0);
    for (int i = 0; i < surplus; ++i) {
        if (QFile::remove(dir.filePath(names.at(i))))
            deleted << names.at(i);
    }
    return deleted;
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
    QDir().mkpath(folder);
    const QDateTime when = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    const QString file = QDir(folder).filePath(when.toString(QStringLiteral("yyMMddHHmm")) + QStringLiteral(".bkp"));
    try {
        if (!request.connected)
            throw DatabaseError(QStringLiteral("接続されていません。"));
        backup::createBackup(session, file, request.productName, QStringLiteral("オートバックアップ"), when);
    } catch (const DatabaseError &e) {
        result.outcome = AutoBackupResult::Failed;
        result.error = e.message();
        result.noticeParameters = noticeText(1800, QStringLiteral("オートバックアップが失敗しました。"));
        return result;
    }
    result.outcome = AutoBackupResult::Done;
    result.file = file;
    result.noticeParameters = noticeText(1800, QStringLiteral("オートバックアップ完了"));
    result.deleted = pruneAutoBackups(folder, request.backupsKept);
    return result;
}

} // namespace quenlar
