#pragma once
// The files of a backup folder: a backup's temporary file (private, flushed
// and renamed over the final name once complete), what killed backups left
// behind, a backup file copied whole, and the older backups that go once a
// new one is written.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenlar::backup {

// An empty file with mode 0600, made exclusively, next to the final path:
// final path + ".tmp-" + host + "-" + process id + "-" + counter.
QString makePrivateTempFile(const QString &finalPath);

// The finished file goes to disk before it takes the final name, and the
// folder after, so a crash leaves either the old file or the whole new one.
void renameOver(const QString &from, const QString &to);

// Removes the temporary file (and its journal) unless the work reached the
// rename.
struct TempFileGuard {
    QString path;
    bool keep = false;
    ~TempFileGuard();
};

// Copies a backup file whole into the private file at `to` (made by the
// caller), never through a symbolic link. False when it cannot.
bool copyFileWhole(const QString &from, const QString &to);

// The number of backups kept lies between 3 and 10 whatever the setting
// says (0, never set, reads as 3).
constexpr int kMinBackupsKept = 3;
constexpr int kMaxBackupsKept = 10;
int clampBackupsKept(int kept);

// Whether a file of the folder, by its name, is a backup, and the key that
// orders it among the others: none for a file that is no backup.
using BackupOrderKey = std::function<std::optional<QString>(const QString &fileName)>;

// Keeps the newest `kept` (clamped as above) backups of the folder and
// deletes the surplus, oldest first: by the order key, then by
// modification time, then by name. Never the file just written (its name
// compared without letter case), never a symbolic link or a folder, never a
// file the order key refuses. Gives the names deleted.
QStringList pruneBackupFiles(const QString &folder, int kept, const QString &justWritten,
                             const BackupOrderKey &orderKey);

} // namespace quenlar::backup
