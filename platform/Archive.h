#pragma once
// Archives through libarchive: extraction that never writes outside the
// target folder, and a small writer for release archives and tests.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace quenlar {

// Extracts every regular file and folder of the archive (any format
// libarchive reads: CAB, ZIP, tar …) below targetFolder. An archive holding
// an absolute name, "..", a symbolic or hard link, a device or any entry
// whose resolved place leaves the target folder is refused as a whole.
// False with a reason in *error when the archive cannot be read or holds a
// refused entry; files extracted before the failure stay, so callers
// extract into a private folder first. The file form reads the file once.
bool extractArchiveSafely(const QByteArray &archiveBytes, const QString &targetFolder, QString *error = nullptr);
bool extractArchiveSafely(const QString &archivePath, const QString &targetFolder, QString *error = nullptr);

// The bytes of one regular file at the archive's top level, by name.
std::optional<QByteArray> readArchiveEntry(const QByteArray &archiveBytes, const QString &entryName);

// Writes a gzip-compressed tar archive of (name inside the archive, bytes).
bool writeTarGz(const QString &archivePath, const QList<QPair<QString, QByteArray>> &files,
                QString *error = nullptr);
struct ArchiveFile {
    QString name;
    QByteArray data;
    bool executable = false;
};
// The same with an executable mark per file (release archives).
bool writeTarGzFiles(const QString &archivePath, const QList<ArchiveFile> &files, QString *error = nullptr);

} // namespace quenlar
