/*
 * Handles the files of a backup folder: private temporary files named after this host, the process
 * id and a counter; flushing and renaming them over the final name; removing leftovers of dead
 * processes of this host; whole-file copies; and pruning of older backups. g_tempCounter is shared
 * by every call of makePrivateTempFile in the process. The expected order is makePrivateTempFile,
 * the caller's writing, then renameOver, with a TempFileGuard whose keep is set only once the
 * rename succeeded.
 */
#include "platform/db/BackupFolder.h"

#include "platform/db/DatabaseError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

// Atomic, so threads making temporary files at once still get distinct names; the first name uses
// 1.
std::atomic<int> g_tempCounter{0};

// This computer's name as it goes into temporary names: a shared folder
// may hold temporary files of several computers, and only this computer can
// tell whether one of its own processes is gone.
QString tempHostTag()
{
    QString host = QSysInfo::machineHostName();
    // Anything other than ASCII letters, digits, '.' and '_' becomes '_', so "my-pc" gives "my_pc"
    // and the host never adds a '-' to the name that removeKilledBackupLeftovers splits.
    for (QChar &ch : host)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != u'.' && ch != u'_')
            ch = u'_';
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// Forces a file's or a folder's contents to disk.
void flushToDisk(const QString &path, bool folder)
{
    // A folder can only be opened read-only (with O_DIRECTORY), while the file is opened for
    // writing.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw DatabaseError(QStringLiteral("バックアップファイルを書けません: ") + path);
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    // Some network file systems refuse fsync on a folder; the file itself
    // was flushed before the rename.
    if (!ok && !folder)
        throw DatabaseError(QStringLiteral("バックアップファイルを書けません: ") + path);
}

bool processIsGone(qint64 pid)
{
    // Signal 0 only checks that the process exists; EPERM means it exists under another user, so
    // only ESRCH counts as gone, and a pid of 0 or below never does.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

namespace backup {

QString makePrivateTempFile(const QString &finalPath)
{
    // Only a name that already exists leads to another try, at most 100; any other open error
    // gives up at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = finalPath + QStringLiteral(".tmp-%1-%2-%3")
                                                  .arg(tempHostTag())
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(++g_tempCounter);
        const QByteArray native = QFile::encodeName(candidate);
        const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            break;
    }
    throw DatabaseError(QStringLiteral("一時ファイルを作れません: ") + finalPath);
}

void renameOver(const QString &from, const QString &to)
{
    ::chmod(QFile::encodeName(from).constData(), 0600);
    flushToDisk(from, false);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DatabaseError(QStringLiteral("バックアップファイルを書けません: ") + to);
    // Flushing the folder makes the rename itself durable.
    flushToDisk(QFileInfo(to).absolutePath(), true);
}

TempFileGuard::~TempFileGuard()
{
    if (!keep && !path.isEmpty()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
}

void removeKilledBackupLeftovers(const QString &folder)
{
    // Group 1 is the optional host and group 2 the pid: for "a.bkp.tmp-pc1-4321-7-journal",
    // backtracking gives host "pc1" and pid 4321. A name with no host is taken as this computer's.
    static const QRegularExpression pattern(
        QStringLiteral("^.+\\.bkp\\.tmp-(?:(.+)-)?([0-9]+)-[0-9]+(?:-journal|-wal|-shm)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString host = tempHostTag();
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QString owner = match.captured(1);
        // Another computer's processes cannot be checked from here, so its files stay.
        if (!owner.isEmpty() && owner != host)
            continue;
        if (processIsGone(match.captured(2).toLongLong()))
            QFile::remove(QDir(folder).filePath(name));
    }
}

bool copyFileWhole(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    const auto closeIn = qScopeGuard([&] { ::close(in); });
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Without O_CREAT, `to` must already exist, as the file made by makePrivateTempFile.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0)
        return false;
    const auto closeOut = qScopeGuard([&] { ::close(out); });
    // The kernel copies without the data passing through us where it can.
    bool inKernel = true;
    QByteArray buffer;
    for (;;) {
        if (inKernel) {
            // Up to 1 GiB per call, with both file offsets advancing; 0 means the end of the
            // input.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            // These errors mean the kernel cannot copy between these files, so the copy goes on by
            // read and write from the current offsets.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            inKernel = false;
            buffer.resize(1 << 20);
        }
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Short writes are repeated until the whole chunk that was read is written.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

int clampBackupsKept(int kept)
{
    return qBound(kMinBackupsKept, kept, kMaxBackupsKept);
}

QStringList pruneBackupFiles(const QString &folder, int kept, const QString &justWritten,
                             const BackupOrderKey &orderKey)
{
    struct Candidate {
        QString name;
        QString key;
        QDateTime modified;
    };
    const QDir dir(folder);
    const QString keep = justWritten.isEmpty() ? QString() : QFileInfo(justWritten).fileName();
    QList<Candidate> backups;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        if (const std::optional<QString> key = orderKey(info.fileName()))
            backups << Candidate{info.fileName(), *key, info.lastModified()};
    }
    std::sort(backups.begin(), backups.end(), [](const Candidate &a, const Candidate &b) {
        if (a.key != b.key)
            return a.key < b.key;
        // Equal keys fall back to the older modification time, then to the name.
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    QStringList deleted;
    // With 12 backups and kept 5, 7 go, oldest first; a kept of 0 is clamped to 3.
    qsizetype surplus = backups.size() - clampBackupsKept(kept);
    for (const Candidate &backup : backups) {
        if (surplus <= 0)
            break;
        // The backup just written stays, even when a clock that ran ahead
        // gave the others later times or names.
        if (backup.name.compare(keep, Qt::CaseInsensitive) == 0)
            continue;
        // A failed removal still counts against the surplus, so a newer backup is not deleted in
        // its place.
        if (QFile::remove(dir.filePath(backup.name)))
            deleted << backup.name;
        --surplus;
    }
    return deleted;
}

} // namespace backup

} // namespace quenlar
