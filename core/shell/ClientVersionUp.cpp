#include "core/shell/ClientVersionUp.h"

#include "platform/SystemSettings.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/Archive.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QDir>
#include <QDirIterator>

namespace quenlar {

namespace {

QString versionText(int version)
{
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QString::asprintf("%0.4f", version / 10000.0);
}

QByteArray readAll(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// Moves what was unpacked into the target, file by file, replacing files
// of the same name.
bool moveInto(const QString &from, const QString &to, QString *error)
{
    const QDir source(from);
    const QStringList entries = source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : entries) {
        const QFileInfo info(source.filePath(name));
        const QString target = to + u'/' + name;
        if (info.isDir()) {
            QDir().mkpath(target);
            if (!moveInto(info.filePath(), target, error))
                return false;
            continue;
        }
        QFile::remove(target);
        if (!QFile::rename(info.filePath(), target) && !QFile::copy(info.filePath(), target)) {
            if (error)
                *error = QStringLiteral("ファイルを置き換えられませんでした: ") + target;
            return false;
        }
    }
    return true;
}

} // namespace

VersionUpNotice checkSharedVersion(const QString &sharedFolder, int programVersion)
{
    VersionUpNotice notice;
    if (sharedFolder.isEmpty())
        return notice;
    notice.sharedVersion = StrToIntSafe(IniReadString(AddTrailingBackslash(sharedFolder) + QStringLiteral("ver.ini"),
                                                      QStringLiteral("設定"), QStringLiteral("ver"), QString()));
    notice.enabled = notice.sharedVersion > programVersion;
    if (notice.enabled) {
        notice.message = QStringLiteral("現在のプログラムのバージョンが") + versionText(programVersion)
            + QStringLiteral(" → \r\n") + versionText(notice.sharedVersion) + QStringLiteral("となっています\r\n")
            + QStringLiteral("バージョンアップを行ってください。");
    }
    return notice;
}

bool writeUpdaterIni(const QString &programFolder, const QString &sharedFolder)
{
    const QString ini = AddTrailingBackslash(programFolder) + QStringLiteral("ver.ini");
    return IniWriteString(ini, QStringLiteral("設定"), QStringLiteral("共有パス"), sharedFolder)
        && IniWriteString(ini, QStringLiteral("設定"), QStringLiteral("ARC"), kClientArchiveName);
}

QByteArray trustedReleaseKey()
{
    return QByteArray::fromBase64(SystemSetting(QStringLiteral("verupkey"), QString()).toLatin1());
}

int releaseVersionOf(const QByteArray &archiveBytes)
{
    const std::optional<QByteArray> entry = readArchiveEntry(archiveBytes, kReleaseVersionEntry);
    return entry ? StrToIntSafe(QString::fromLatin1(entry->trimmed())) : 0;
}

int installedVersion(const QString &programFolder, int programVersion)
{
    QFile file(QDir(programFolder).filePath(kReleaseVersionEntry));
    int installed = 0;
    if (file.open(QIODevice::ReadOnly))
        installed = StrToIntSafe(QString::fromLatin1(file.read(64).trimmed()));
    return qMax(installed, programVersion);
}

VersionUpResult applySignedRelease(const QString &archivePath, const QByteArray &publicKey,
                                   const QString &targetFolder, int programVersion)
{
    VersionUpResult result;
    if (publicKey.size() != 32) {
        result.message = QStringLiteral("バージョンアップの公開鍵が設定されていないため、実行できません。");
        return result;
    }
    // The archive is read once; the signature is checked on these bytes
    // and only these bytes are unpacked, whatever the shared folder holds
    // by then.
    bool ok = false;
    const QByteArray archive = readAll(archivePath, &ok);
    if (!ok) {
        result.message = QStringLiteral("バージョンアップファイルがありません。");
        return result;
    }
    const QByteArray signature = QByteArray::fromBase64(readAll(archivePath + QStringLiteral(".sig"), &ok).trimmed());
    if (!ok || !ed25519Verify(archive, signature, publicKey)) {
        result.message = QStringLiteral("バージョンアップファイルの署名が確認できません。実行しませんでした。");
        return result;
    }
    const int release = releaseVersionOf(archive);
    const int installed = installedVersion(targetFolder, programVersion);
    if (release <= installed) {
        result.message = QStringLiteral("バージョンアップファイルが") + versionText(release)
            + QStringLiteral("で、今の") + versionText(installed)
            + QStringLiteral("より新しくありません。実行しませんでした。");
        return result;
    }
    // Unpack into a private folder first, so a damaged archive leaves the
    // installed files as they were.
    QTemporaryDir staging(targetFolder + QStringLiteral("/.verup-XXXXXX"));
    QString error;
    if (!staging.isValid() || !extractArchiveSafely(archive, staging.path(), &error)
        || !moveInto(staging.path(), targetFolder, &error)) {
        result.message = QStringLiteral("バージョンアップに失敗しました。") + error;
        return result;
    }
    result.ok = true;
    result.message = QStringLiteral("バージョンアップが完了しました。");
    return result;
}

bool signRelease(const QString &archivePath, const QByteArray &secretKey, QString *error)
{
    bool ok = false;
    const QByteArray archive = readAll(archivePath, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("cannot read ") + archivePath;
        return false;
    }
    if (releaseVersionOf(archive) <= 0) {
        if (error)
            *error = archivePath + QStringLiteral(" carries no ") + kReleaseVersionEntry;
        return false;
    }
    const QByteArray signature = ed25519Sign(archive, secretKey);
    if (signature.isEmpty()) {
        if (error)
            *error = QStringLiteral("the secret key cannot sign");
        return false;
    }
    QSaveFile file(archivePath + QStringLiteral(".sig"));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(signature.toBase64() + '\n');
    return file.commit();
}

bool packRelease(const QString &archivePath, const QString &folder, int version, QString *error)
{
    QList<ArchiveFile> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink())
            continue;  // links are refused on unpacking
        const QString name = QDir(folder).relativeFilePath(path);
        if (name == kReleaseVersionEntry)
            continue;
        bool ok = false;
        const QByteArray data = readAll(path, &ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("cannot read ") + path;
            return false;
        }
        files << ArchiveFile{name, data, info.isExecutable()};
    }
    files << ArchiveFile{kReleaseVersionEntry, QByteArray::number(version) + '\n', false};
    return writeTarGzFiles(archivePath, files, error);
}

} // namespace quenlar
