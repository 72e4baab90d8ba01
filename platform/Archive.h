#pragma once
// Archives through libarchive: extraction that never writes outside the
// target folder, and a small writer for release archives and tests.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace quenlar {

// Extracts every regular file and folder of the archive (any format
// libarchive reads: CAB, ZIP, tar …) below targetFolder. Entries with
// absolute paths or ".." are refused, and links and devices are skipped.
// False with a reason in *error when the archive cannot be read or holds a
// refused entry; files extracted before the failure stay.
bool extractArchiveSafely(const QString &archivePath, const QString &targetFolder, QString *error = nullptr);

// Writes a gzip-compressed tar archive of (name inside the archive, bytes).
bool writeTarGz(const QString &archivePath, const QList<QPair<QString, QByteArray>> &files,
                QString *error = nullptr);

} // namespace quenlar
