#pragma once
// The files of a backup folder: a backup's temporary file (private, flushed
// and renamed over the final name once complete), what killed backups left
// behind, and a backup file copied whole.

#include <QString>
#include <QStringList>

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

} // namespace quenlar::backup
