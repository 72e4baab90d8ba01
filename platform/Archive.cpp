#include "platform/Archive.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace quenlar {

namespace {

struct ReaderDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A name that stays inside the target folder: relative, no "..".
bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':'))
        return false;
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == u"..")
            return false;
    }
    return !parts.isEmpty();
}

} // namespace

bool extractArchiveSafely(const QString &archivePath, const QString &targetFolder, QString *error)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), path.constData(), 65536) != ARCHIVE_OK) {
        setError(error, QString::fromLocal8Bit(archive_error_string(reader.get())));
        return false;
    }
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    // Entry names are checked below and then placed under the target by an
    // absolute path of our own, so libarchive's check against absolute paths
    // would refuse our own prefix; the link and ".." checks stay on.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    QDir().mkpath(targetFolder);
    const QString base = QDir(targetFolder).absolutePath();

    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        if (status < ARCHIVE_WARN) {
            setError(error, QString::fromLocal8Bit(archive_error_string(reader.get())));
            return false;
        }
        const char *rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!isSafeEntryName(name)) {
            setError(error, QStringLiteral("書庫に不正な名前があります: ") + name);
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR)
            continue;  // links, devices and the like are never written
        const QByteArray target = QFile::encodeName(base + u'/' + QString(name).replace(u'\\', u'/'));
        archive_entry_set_pathname(entry, target.constData());
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            setError(error, QString::fromLocal8Bit(archive_error_string(writer.get())));
            return false;
        }
        if (type == AE_IFREG) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int block;
            while ((block = archive_read_data_block(reader.get(), &buffer, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(writer.get(), buffer, size, offset) != ARCHIVE_OK) {
                    setError(error, QString::fromLocal8Bit(archive_error_string(writer.get())));
                    return false;
                }
            }
            if (block != ARCHIVE_EOF) {
                setError(error, QString::fromLocal8Bit(archive_error_string(reader.get())));
                return false;
            }
        }
        archive_write_finish_entry(writer.get());
    }
}

bool writeTarGz(const QString &archivePath, const QList<QPair<QString, QByteArray>> &files, QString *error)
{
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_write_open_filename(writer.get(), path.constData()) != ARCHIVE_OK) {
        setError(error, QString::fromLocal8Bit(archive_error_string(writer.get())));
        return false;
    }
    for (const auto &file : files) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
        const QByteArray name = file.first.toUtf8();
        archive_entry_set_pathname(entry.get(), name.constData());
        archive_entry_set_size(entry.get(), file.second.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK
            || archive_write_data(writer.get(), file.second.constData(), size_t(file.second.size())) < 0) {
            setError(error, QString::fromLocal8Bit(archive_error_string(writer.get())));
            return false;
        }
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

} // namespace quenlar
