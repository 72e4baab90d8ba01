/*
 * Unpacks archives with libarchive into a folder and refuses anything that could land outside it.
 * It also reads one file out of an archive held in memory and writes gzip-compressed tar files.
 * Extraction checks each entry's name, type and resolved folder before writing, and stops at the
 * first refused or failing entry, leaving what was already written in place. Each reader and
 * writer handle is held by a unique_ptr with a deleter, so every early return frees it.
 */
#include "platform/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

struct ReaderDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};

// The error pointer is optional; a null pointer means the caller wants no text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The parts of a name that stays inside the target folder: relative, no
// "..", no drive letter; "." parts are dropped. Empty when refused.
QStringList safeNameParts(const QString &name)
{
    // A colon anywhere is refused, not only after a drive letter, and a leading backslash counts
    // as absolute.
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':'))
        return {};
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString &part : parts) {
        // For example, "a/./b\c" gives a, b and c; "a/../b" is refused even though it would stay
        // inside; "./" gives no parts, which callers treat as refused.
        if (part == u"..")
            return {};
        if (part != u".")
            kept << part;
    }
    return kept;
}

// True when path (which exists) resolves to a place inside base.
bool staysInside(const QString &path, const QString &canonicalBase)
{
    // canonicalFilePath follows links and is empty for a missing path, so a missing path counts as
    // outside. The added slash keeps "/x/base2" from passing as inside "/x/base".
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !resolved.isEmpty() && (resolved == canonicalBase || resolved.startsWith(canonicalBase + u'/'));
}

// Writes one regular entry's data to a new file that is not followed
// through a link; mode 0755 when the entry is executable, else 0644.
bool writeEntryFile(archive *reader, const QString &target, bool executable, QString *error)
{
    const QByteArray native = QFile::encodeName(target);
    // O_NOFOLLOW makes the open fail when the last part of the name is a symbolic link. O_TRUNC
    // overwrites an existing file, and the mode applies only on creation, so fchmod sets it
    // afterwards for a file that already existed.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          executable ? 0755 : 0644);
    if (fd < 0) {
        setError(error, QStringLiteral("書庫のファイルを書けません: ") + target);
        return false;
    }
    bool ok = true;
    const void *buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int block;
    // Each block comes with its own offset and is written at that place; a range the archive skips
    // is left unwritten. The inner loop goes on after short writes and treats 0 or -1 as failure.
    while (ok && (block = archive_read_data_block(reader, &buffer, &size, &offset)) == ARCHIVE_OK) {
        const char *bytes = static_cast<const char *>(buffer);
        size_t done = 0;
        while (done < size) {
            const ssize_t written = ::pwrite(fd, bytes + done, size - done, off_t(offset + la_int64_t(done)));
            if (written <= 0) {
                setError(error, QStringLiteral("書庫のファイルを書けません: ") + target);
                ok = false;
                break;
            }
            done += size_t(written);
        }
    }
    // The loop ends on any status but ARCHIVE_OK; only ARCHIVE_EOF means the data was complete.
    if (ok && block != ARCHIVE_EOF) {
        setError(error, QString::fromLocal8Bit(archive_error_string(reader)));
        ok = false;
    }
    ::fchmod(fd, executable ? 0755 : 0644);
    // A failing close also counts as a failed write.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool extractFrom(archive *reader, const QString &targetFolder, QString *error)
{
    // The folder must exist before it can be made canonical, and the canonical base lets the
    // inside checks compare resolved paths.
    QDir().mkpath(targetFolder);
    const QString base = QFileInfo(targetFolder).canonicalFilePath();
    if (base.isEmpty()) {
        setError(error, QStringLiteral("展開先のフォルダがありません: ") + targetFolder);
        return false;
    }
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return true;
        // Headers with ARCHIVE_WARN are accepted; only worse statuses end the extraction.
        if (status < ARCHIVE_WARN) {
            setError(error, QString::fromLocal8Bit(archive_error_string(reader)));
            return false;
        }
        const char *rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        const QStringList parts = safeNameParts(name);
        const mode_t type = archive_entry_filetype(entry);
        // A hard link shows as a regular file with a link target: it would
        // write through to whatever file the target names.
        const bool link = archive_entry_hardlink(entry) || archive_entry_symlink(entry);
        // Only regular files and directories pass. Symbolic links, devices and pipes are refused
        // along with names that safeNameParts turns down.
        if (parts.isEmpty() || link || (type != AE_IFREG && type != AE_IFDIR)) {
            setError(error, QStringLiteral("書庫に不正な項目があります: ") + name);
            return false;
        }
        const QString target = base + u'/' + parts.join(u'/');
        // A directory entry is checked itself, a file through its folder. mkpath runs first
        // because staysInside needs an existing path. This catches a link already in the target:
        // if base/a links elsewhere, an entry "a/x" resolves outside and is refused.
        const QString parent = type == AE_IFDIR ? target : QFileInfo(target).path();
        if (!QDir().mkpath(parent) || !staysInside(parent, base)) {
            setError(error, QStringLiteral("書庫に不正な項目があります: ") + name);
            return false;
        }
        if (type == AE_IFREG) {
            const QFileInfo existing(target);
            // An existing link or directory under the file's name is refused rather than written
            // through.
            if (existing.isSymLink() || existing.isDir()) {
                setError(error, QStringLiteral("書庫に不正な項目があります: ") + name);
                return false;
            }
            // Any execute bit makes the file 0755, so 0700 gives 0755 and 0640 gives 0644. A
            // directory entry gets no step beyond mkpath, and its mode is not applied.
            if (!writeEntryFile(reader, target, (archive_entry_perm(entry) & 0111) != 0, error))
                return false;
        }
    }
}

std::unique_ptr<archive, ReaderDeleter> newReader()
{
    // Every filter and format the library supports is enabled, so compressed tar, zip and others
    // read alike.
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    return reader;
}

} // namespace

bool extractArchiveSafely(const QByteArray &archiveBytes, const QString &targetFolder, QString *error)
{
    auto reader = newReader();
    // archiveBytes is read in place, so it must outlive the reader; as the caller's argument, it
    // does.
    if (archive_read_open_memory(reader.get(), archiveBytes.constData(), size_t(archiveBytes.size())) != ARCHIVE_OK) {
        setError(error, QString::fromLocal8Bit(archive_error_string(reader.get())));
        return false;
    }
    return extractFrom(reader.get(), targetFolder, error);
}

bool extractArchiveSafely(const QString &archivePath, const QString &targetFolder, QString *error)
{
    // Read once: what is checked and what is unpacked are the same bytes.
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // The whole file is held in memory for the extraction.
    return extractArchiveSafely(file.readAll(), targetFolder, error);
}

std::optional<QByteArray> readArchiveEntry(const QByteArray &archiveBytes, const QString &entryName)
{
    auto reader = newReader();
    if (archive_read_open_memory(reader.get(), archiveBytes.constData(), size_t(archiveBytes.size())) != ARCHIVE_OK)
        return std::nullopt;
    archive_entry *entry = nullptr;
    // Reading stops at the first header worse than a warning, and the first matching entry wins.
    while (archive_read_next_header(reader.get(), &entry) >= ARCHIVE_WARN) {
        const char *rawName = archive_entry_pathname(entry);
        // An entry matches only when its cleaned name is exactly the single part entryName: "./x"
        // matches "x", "dir/x" does not, and an entryName with a slash never matches. Links and
        // non-regular entries are passed over.
        if (!rawName || safeNameParts(QString::fromUtf8(rawName)) != QStringList{entryName}
            || archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
            continue;
        QByteArray data;
        char buffer[4096];
        la_ssize_t got;
        while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(got));
        // A read error gives nullopt, while an empty file gives an empty array.
        if (got < 0)
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

bool writeTarGz(const QString &archivePath, const QList<QPair<QString, QByteArray>> &files, QString *error)
{
    QList<ArchiveFile> entries;
    // Every file is written non-executable.
    for (const auto &file : files)
        entries << ArchiveFile{file.first, file.second, false};
    return writeTarGzFiles(archivePath, entries, error);
}

bool writeTarGzFiles(const QString &archivePath, const QList<ArchiveFile> &files, QString *error)
{
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    archive_write_add_filter_gzip(writer.get());
    // The output is gzip compression over the restricted pax tar format.
    archive_write_set_format_pax_restricted(writer.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_write_open_filename(writer.get(), path.constData()) != ARCHIVE_OK) {
        setError(error, QString::fromLocal8Bit(archive_error_string(writer.get())));
        return false;
    }
    for (const ArchiveFile &file : files) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
        const QByteArray name = file.name.toUtf8();
        archive_entry_set_pathname(entry.get(), name.constData());
        // The size goes into the header before the data, so it must equal the bytes written next;
        // names are written as given, unchecked.
        archive_entry_set_size(entry.get(), file.data.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), file.executable ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK
            || archive_write_data(writer.get(), file.data.constData(), size_t(file.data.size())) < 0) {
            setError(error, QString::fromLocal8Bit(archive_error_string(writer.get())));
            return false;
        }
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

} // namespace quenlar
