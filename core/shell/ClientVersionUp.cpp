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
#include <QDir>
#include <QDirIterator>

#include <fcntl.h>
#include <unistd.h>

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

// A version-up works in a folder of its own inside the program folder:
// "new" holds the unpacked release, "old" the installed files it replaces
// (hard links, so they cost no room), and "state" the list of the release's
// files once both are complete. From then on a run cut short is finished by
// the next one; a switch that fails is undone. Each file is put in place by
// one rename over the installed one, so every file, the main program
// included, is always there, old or new; the release's version entry moves
// last.
const QString kWorkFolder = QStringLiteral(".verup");
const QString kSwitching = QStringLiteral("switch");
const QString kUndoing = QStringLiteral("undo");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool syncPath(const QString &path, bool folder)
{
    const int fd = ::open(native(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || folder; // some file systems refuse fsync on a folder
    ::close(fd);
    return ok;
}

// Flushes every file and folder below folder, and folder itself.
bool syncTree(const QString &folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink() && !syncPath(info.filePath(), info.isDir()))
            return false;
    }
    return syncPath(folder, true);
}

bool removeTree(const QString &folder)
{
    return !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
}

// The release's files, relative to its folder, the version entry last.
QStringList releaseFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    if (files.removeAll(kReleaseVersionEntry) > 0)
        files << kReleaseVersionEntry;
    return files;
}

class VersionUpWork
{
public:
    VersionUpWork(const QString &targetFolder, const VersionUpStepHook &hook)
        : m_target(targetFolder)
        , m_work(targetFolder + u'/' + kWorkFolder)
        , m_hook(hook)
    {
    }

    QString newFolder() const { return m_work + QStringLiteral("/new"); }
    QString oldFolder() const { return m_work + QStringLiteral("/old"); }
    QString stateFile() const { return m_work + QStringLiteral("/state"); }
    QString workFolder() const { return m_work; }

    // Before each change of the program folder.
    bool step(const QString &what)
    {
        if (m_hook && !m_hook(what)) {
            m_error = QStringLiteral("中断しました: ") + what;
            return false;
        }
        return true;
    }

    const QString &error() const { return m_error; }
    void setError(const QString &error) { m_error = error; }

    // What the last run left: nothing, a release half staged, or a journal.
    bool readState(QString *phase, QStringList *files) const
    {
        QFile file(stateFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return false;
        *phase = lines.takeFirst();
        *files = lines;
        return *phase == kSwitching || *phase == kUndoing;
    }

    bool writeState(const QString &phase, const QStringList &files)
    {
        if (!step(QStringLiteral("journal ") + phase))
            return false;
        const QString temp = stateFile() + QStringLiteral(".tmp");
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write((QStringList{phase} + files).join(u'\n').toUtf8() + '\n') < 0 || !file.flush()
            || ::fsync(file.handle()) != 0) {
            m_error = QStringLiteral("作業ファイルを書けません: ") + temp;
            return false;
        }
        file.close();
        if (::rename(native(temp).constData(), native(stateFile()).constData()) != 0) {
            m_error = QStringLiteral("作業ファイルを書けません: ") + stateFile();
            return false;
        }
        syncPath(m_work, true);
        return true;
    }

    // Keeps the installed files the release replaces, then writes the
    // journal: from here the switch is finished even when cut short.
    bool prepare(const QStringList &files)
    {
        for (const QString &name : files) {
            const QString installed = m_target + u'/' + name;
            const QFileInfo info(installed);
            if (!info.exists() && !info.isSymLink())
                continue;
            if (!step(QStringLiteral("keep ") + name))
                return false;
            const QString kept = oldFolder() + u'/' + name;
            QDir().mkpath(QFileInfo(kept).path());
            if (::link(native(installed).constData(), native(kept).constData()) != 0
                && !(info.isFile() && QFile::copy(installed, kept))) {
                m_error = QStringLiteral("ファイルを退避できませんでした: ") + installed;
                return false;
            }
        }
        if ((QFileInfo::exists(oldFolder()) && !syncTree(oldFolder())) || !syncPath(m_work, true)) {
            m_error = QStringLiteral("ファイルを退避できませんでした。");
            return false;
        }
        return writeState(kSwitching, files);
    }

    // Puts each file still waiting in place; the journal goes when all are.
    bool switchOver(const QStringList &files)
    {
        QStringList folders;
        for (const QString &name : files) {
            const QString staged = newFolder() + u'/' + name;
            const QString installed = m_target + u'/' + name;
            if (!QFileInfo::exists(staged))
                continue; // placed before the cut
            if (!step(QStringLiteral("place ") + name))
                return false;
            const QString parent = QFileInfo(installed).path();
            if (!QDir().mkpath(parent) || ::rename(native(staged).constData(), native(installed).constData()) != 0) {
                m_error = QStringLiteral("ファイルを置き換えられませんでした: ") + installed;
                return false;
            }
            if (!folders.contains(parent))
                folders << parent;
        }
        for (const QString &folder : std::as_const(folders))
            syncPath(folder, true);
        return finish();
    }

    // Puts the kept files back and takes away files the release added.
    bool undo(const QStringList &files)
    {
        for (auto name = files.crbegin(); name != files.crend(); ++name) {
            const QString kept = oldFolder() + u'/' + *name;
            const QString installed = m_target + u'/' + *name;
            const QFileInfo keptInfo(kept);
            if (keptInfo.exists() || keptInfo.isSymLink()) {
                if (!step(QStringLiteral("restore ") + *name))
                    return false;
                if (::rename(native(kept).constData(), native(installed).constData()) != 0) {
                    m_error = QStringLiteral("元のファイルに戻せませんでした: ") + installed;
                    return false;
                }
            } else if (!QFileInfo::exists(newFolder() + u'/' + *name) && QFileInfo::exists(installed)) {
                if (!step(QStringLiteral("take away ") + *name))
                    return false;
                if (!QFile::remove(installed)) {
                    m_error = QStringLiteral("元のファイルに戻せませんでした: ") + installed;
                    return false;
                }
            }
        }
        syncPath(m_target, true);
        return finish();
    }

    // The journal goes first: without it, what is left is only tidied away
    // (by the next run, should this one not get so far).
    bool finish()
    {
        if (!step(QStringLiteral("finish")))
            return false;
        if (QFileInfo::exists(stateFile()) && !QFile::remove(stateFile())) {
            m_error = QStringLiteral("作業ファイルを消せません: ") + stateFile();
            return false;
        }
        syncPath(m_work, true);
        tidy();
        return true;
    }

    bool tidy()
    {
        if (!QFileInfo::exists(m_work))
            return true;
        if (!step(QStringLiteral("tidy")))
            return false;
        // The journal, when there is one, goes last.
        if (!removeTree(newFolder()) || !removeTree(oldFolder()) || !removeTree(m_work)) {
            m_error = QStringLiteral("作業フォルダを消せません: ") + m_work;
            return false;
        }
        return true;
    }

    // A failed switch is undone at once; the journal says so first, so a
    // cut during the undo is undone by the next run too.
    bool failSwitch(const QStringList &files)
    {
        const QString reason = m_error;
        const bool undone = writeState(kUndoing, files) && undo(files);
        m_error = reason + (undone ? QString() : QStringLiteral(" (元に戻す途中で止まりました)"));
        return undone;
    }

private:
    QString m_target;
    QString m_work;
    VersionUpStepHook m_hook;
    QString m_error;
};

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

namespace {

// What is signed: a digest of every byte, behind words of its own so that
// no signature made for something else can pass for a release's.
QByteArray releaseSignedMessage(const QByteArray &archiveBytes)
{
    return QByteArrayLiteral("quenlar client release archive\0") + sha512(archiveBytes);
}

} // namespace

QByteArray releaseSignatureFile(const QByteArray &archiveBytes, const QByteArray &secretKey)
{
    const QByteArray signature = ed25519Sign(releaseSignedMessage(archiveBytes), secretKey);
    return signature.isEmpty() ? QByteArray() : kReleaseSignatureMarker + signature.toBase64() + '\n';
}

ReleaseSignature checkReleaseSignature(const QByteArray &archiveBytes, const QByteArray &signatureFile,
                                       const QByteArray &publicKey)
{
    const QByteArray text = signatureFile.trimmed();
    if (!text.startsWith(kReleaseSignatureMarker)) {
        // The bare base64 of a signature is what older builds wrote.
        const auto old = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        return old && old.decoded.size() == 64 ? ReleaseSignature::OldForm : ReleaseSignature::Invalid;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(kReleaseSignatureMarker.size()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 64)
        return ReleaseSignature::Invalid;
    return ed25519Verify(releaseSignedMessage(archiveBytes), decoded.decoded, publicKey) ? ReleaseSignature::Valid
                                                                                          : ReleaseSignature::Invalid;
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
                                   const QString &targetFolder, int programVersion, const VersionUpStepHook &hook)
{
    VersionUpResult result;
    // A version-up cut short by the last run is finished (or undone) first.
    QString recoveryError;
    const VersionUpRecovery recovery = finishInterruptedVersionUp(targetFolder, hook, &recoveryError);
    switch (recovery) {
    case VersionUpRecovery::Finished:
        result.ok = true;
        result.message = QStringLiteral("バージョンアップが完了しました。");
        return result;
    case VersionUpRecovery::Failed:
        result.message = QStringLiteral("前回のバージョンアップを終えられませんでした。") + recoveryError;
        return result;
    case VersionUpRecovery::Nothing:
    case VersionUpRecovery::Tidied:
    case VersionUpRecovery::Undone:
        break;
    }
    const bool tidied = recovery == VersionUpRecovery::Tidied;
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
    const QByteArray signatureFile = readAll(archivePath + QStringLiteral(".sig"), &ok);
    const ReleaseSignature signature =
        ok ? checkReleaseSignature(archive, signatureFile, publicKey) : ReleaseSignature::Invalid;
    if (signature == ReleaseSignature::OldForm) {
        result.message = QStringLiteral("バージョンアップファイルの署名が古い方式のため確認できません。"
                                        "リリースを署名し直してください。実行しませんでした。");
        return result;
    }
    if (signature != ReleaseSignature::Valid) {
        result.message = QStringLiteral("バージョンアップファイルの署名が確認できません。実行しませんでした。");
        return result;
    }
    const int release = releaseVersionOf(archive);
    const int installed = installedVersion(targetFolder, programVersion);
    if (release <= installed) {
        // What was tidied away was left by a version-up to this very release
        // that had already put it in place.
        if (tidied && release == installed) {
            result.ok = true;
            result.message = QStringLiteral("バージョンアップが完了しました。");
            return result;
        }
        result.message = QStringLiteral("バージョンアップファイルが") + versionText(release)
            + QStringLiteral("で、今の") + versionText(installed)
            + QStringLiteral("より新しくありません。実行しませんでした。");
        return result;
    }
    // The whole release is unpacked and flushed beside the installed files
    // before any of them changes, so a damaged archive leaves them as they were.
    VersionUpWork work(targetFolder, hook);
    const auto failed = [&](const QString &error) {
        result.message = QStringLiteral("バージョンアップに失敗しました。") + error;
        return result;
    };
    QString error;
    if (!work.step(QStringLiteral("unpack")))
        return failed(work.error());
    if (!QDir().mkpath(work.workFolder()) || !extractArchiveSafely(archive, work.newFolder(), &error)
        || !syncTree(work.newFolder())) {
        removeTree(work.workFolder());
        return failed(error.isEmpty() ? QStringLiteral("展開できませんでした。") : error);
    }
    const QStringList files = releaseFiles(work.newFolder());
    for (const QString &name : files) {
        if (name.section(u'/', 0, 0) == kWorkFolder) {
            removeTree(work.workFolder());
            return failed(QStringLiteral("書庫に不正な項目があります: ") + name);
        }
    }
    // Unpacked below a folder of its own, the release would sit beside the
    // program and the next start would run the old one.
    if (!QFileInfo(work.newFolder() + u'/' + kReleaseMainProgram).isFile()) {
        QStringList misplaced;
        for (const QString &name : files)
            if (name.endsWith(u'/' + kReleaseMainProgram))
                misplaced << name;
        removeTree(work.workFolder());
        return failed(QStringLiteral("書庫の最上位にプログラム本体 ") + kReleaseMainProgram
                      + QStringLiteral(" がないため、プログラムを置き換えられません。")
                      + (misplaced.isEmpty() ? QString()
                                             : QStringLiteral("(") + misplaced.join(QStringLiteral("、"))
                                                   + QStringLiteral(" はフォルダごと詰められています)"))
                      + QStringLiteral("実行しませんでした。"));
    }
    if (!work.prepare(files)) {
        error = work.error();
        if (!QFileInfo::exists(work.stateFile()))
            removeTree(work.workFolder());
        return failed(error);
    }
    if (!work.switchOver(files)) {
        error = work.error();
        if (QFileInfo::exists(work.stateFile()) || QFileInfo::exists(work.newFolder()))
            work.failSwitch(files);
        return failed(error);
    }
    result.ok = true;
    result.message = QStringLiteral("バージョンアップが完了しました。");
    return result;
}

VersionUpRecovery finishInterruptedVersionUp(const QString &targetFolder, const VersionUpStepHook &hook,
                                             QString *error)
{
    VersionUpWork work(targetFolder, hook);
    if (!QFileInfo::exists(work.workFolder()))
        return VersionUpRecovery::Nothing;
    QString phase;
    QStringList files;
    bool done = false;
    VersionUpRecovery outcome = VersionUpRecovery::Nothing;
    if (!work.readState(&phase, &files)) {
        // Cut before the journal (the installed files never changed) or
        // after it was gone (the release is in place): only tidied away.
        done = work.tidy();
        outcome = VersionUpRecovery::Tidied;
    } else if (phase == kSwitching) {
        done = work.switchOver(files);
        if (!done) {
            work.failSwitch(files);
            outcome = VersionUpRecovery::Failed;
        } else {
            outcome = VersionUpRecovery::Finished;
        }
    } else {
        done = work.undo(files);
        outcome = VersionUpRecovery::Undone;
    }
    if (!done) {
        if (error)
            *error = work.error();
        return VersionUpRecovery::Failed;
    }
    return outcome;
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
    const QByteArray signature = releaseSignatureFile(archive, secretKey);
    if (signature.isEmpty()) {
        if (error)
            *error = QStringLiteral("the secret key cannot sign");
        return false;
    }
    QSaveFile file(archivePath + QStringLiteral(".sig"));
    if (!file.open(QIODevice::WriteOnly) || file.write(signature) != signature.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool packRelease(const QString &archivePath, const QString &folder, int version, QString *error)
{
    QList<ArchiveFile> files;
    // QDir gives a name relative to a relative folder unchanged ("new/x"
    // for the folder "new"), so names are taken from the absolute path.
    const QDir top(QFileInfo(folder).absoluteFilePath());
    QDirIterator it(top.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink())
            continue;  // links are refused on unpacking
        const QString name = top.relativeFilePath(path);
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
    // The updater refuses a release without the main program at its top:
    // better said here than by every client.
    if (!QFileInfo(top.filePath(kReleaseMainProgram)).isFile()) {
        if (error)
            *error = top.path() + QStringLiteral(" has no ") + kReleaseMainProgram + QStringLiteral(" at its top");
        return false;
    }
    files << ArchiveFile{kReleaseVersionEntry, QByteArray::number(version) + '\n', false};
    return writeTarGzFiles(archivePath, files, error);
}

} // namespace quenlar
