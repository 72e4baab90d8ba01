#include "platform/db/BackupFile.h"

#include "platform/Crypto.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlRecord>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <gcrypt.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quenlar {

QString BackupInfo::softwareName() const
{
    const qsizetype cut = description.indexOf(QStringLiteral("\r\n"));
    return cut < 0 ? description : description.left(cut);
}

QString BackupInfo::comment() const
{
    const qsizetype cut = description.indexOf(QStringLiteral("\r\n"));
    return cut < 0 ? QString() : description.mid(cut + 2);
}

namespace backup {

namespace {

QString backupInfoDdl()
{
    return QStringLiteral("CREATE TABLE backup_info (description TEXT NOT NULL DEFAULT '', "
                          "created TEXT NOT NULL DEFAULT '', product TEXT NOT NULL DEFAULT '', "
                          "tables TEXT NOT NULL DEFAULT '', schema_version INTEGER NOT NULL DEFAULT 0, "
                          "digest TEXT NOT NULL DEFAULT '') STRICT");
}

// The digest's byte stream, gathered in a large buffer and hashed a piece
// at a time: a backup's digest reads millions of values.
class DigestStream
{
public:
    DigestStream()
    {
        ensureCryptoReady();
        if (gcry_md_open(&m_handle, GCRY_MD_SHA256, 0) != 0)
            throw DatabaseError(QStringLiteral("SHA-256 を使えません。"));
        m_buffer.resize(kChunk + kSlack + 64); // room for a head past the chunk
    }
    ~DigestStream() { gcry_md_close(m_handle); }
    DigestStream(const DigestStream &) = delete;
    DigestStream &operator=(const DigestStream &) = delete;

    void raw(const char *data, qsizetype size)
    {
        if (size > kSlack) {
            push();
            gcry_md_write(m_handle, data, size_t(size));
            return;
        }
        std::memcpy(m_buffer.data() + m_used, data, size_t(size));
        m_used += size;
        if (m_used >= kChunk)
            push();
    }
    // tag, byte count, ':', bytes
    void text(char tag, const char *data, qsizetype size)
    {
        char *at = m_buffer.data() + m_used;
        *at++ = tag;
        at = std::to_chars(at, at + 24, static_cast<long long>(size)).ptr;
        *at++ = ':';
        m_used = at - m_buffer.data();
        raw(data, size);
    }
    void text(char tag, const QByteArray &bytes) { text(tag, bytes.constData(), bytes.size()); }
    void integer(long long value)
    {
        char digits[24];
        const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text('I', digits, end - digits);
    }
    QByteArray bytes()
    {
        push();
        return QByteArray(reinterpret_cast<const char *>(gcry_md_read(m_handle, GCRY_MD_SHA256)), 32);
    }
    QString hex() { return QString::fromLatin1(bytes().toHex()); }
    // Empty again, for the next piece.
    void reset()
    {
        gcry_md_reset(m_handle);
        m_used = 0;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    static constexpr qsizetype kSlack = 4096;
    void push()
    {
        gcry_md_write(m_handle, m_buffer.constData(), size_t(m_used));
        m_used = 0;
    }
    gcry_md_hd_t m_handle = nullptr;
    QByteArray m_buffer;
    qsizetype m_used = 0;
};

// The pages of the file whose contents change when backup_info is written:
// the schema's b-tree (its rows are hashed instead), backup_info's own
// pages and the free pages, from which both take what they grow by.
std::vector<bool> pagesOutsideDigest(sqlite3 *db, int fd, qint64 pageSize, qint64 pageCount)
{
    std::vector<bool> outside(size_t(pageCount) + 1, false);
    outside[1] = true;  // the header's counters change with every write
    for (const char *name : {"sqlite_schema", "sqlite_master", "backup_info"}) {
        SqliteStatement pages(db, "SELECT pageno FROM dbstat WHERE name = ?");
        pages.bindText(1, name);
        while (pages.next()) {
            const long long page = pages.integer(0);
            if (page >= 1 && page <= pageCount)
                outside[size_t(page)] = true;
        }
    }
    // The free list: trunk pages, each with the numbers of its leaf pages.
    const auto readPage = [&](qint64 page, QByteArray &into) {
        into.resize(pageSize);
        return ::pread(fd, into.data(), size_t(pageSize), off_t((page - 1) * pageSize)) == pageSize;
    };
    const auto number = [](const QByteArray &bytes, qsizetype at) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        return (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
    };
    QByteArray page;
    if (!readPage(1, page))
        throw DatabaseError(kNotABackup);
    qint64 trunk = number(page, 32);
    for (qint64 seen = 0; trunk != 0; ++seen) {
        if (trunk < 2 || trunk > pageCount || seen > pageCount || !readPage(trunk, page))
            throw DatabaseError(kNotABackup);
        outside[size_t(trunk)] = true;
        const qint64 leaves = number(page, 4);
        if (leaves < 0 || 8 + leaves * 4 > pageSize)
            throw DatabaseError(kNotABackup);
        for (qint64 i = 0; i < leaves; ++i) {
            const qint64 leaf = number(page, 8 + i * 4);
            if (leaf < 2 || leaf > pageCount)
                throw DatabaseError(kNotABackup);
            outside[size_t(leaf)] = true;
        }
        trunk = number(page, 0);
    }
    return outside;
}

// Reads pages first..first+pages-1 of the file into buffer.
void readPages(int fd, qint64 pageSize, qint64 first, qint64 pages, QByteArray &buffer)
{
    buffer.resize(pages * pageSize);
    qint64 done = 0;
    while (done < pages * pageSize) {
        const ssize_t got = ::pread(fd, buffer.data() + done, size_t(pages * pageSize - done),
                                    off_t((first - 1) * pageSize + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw DatabaseError(kNotABackup);
        done += got;
    }
}

// Each page the digest covers: its number, then its bytes.
void hashPages(DigestStream &hash, const QByteArray &buffer, qint64 pageSize, qint64 first, qint64 pages,
               const std::vector<bool> &outside)
{
    for (qint64 i = 0; i < pages; ++i) {
        if (outside[size_t(first + i)])
            continue;
        hash.integer(first + i);
        hash.raw(buffer.constData() + i * pageSize, pageSize);
    }
}

// The pages in one stream, in order: the digest of the files made before
// the pieces.
void hashPagesWhole(DigestStream &hash, int fd, qint64 pageSize, qint64 pageCount, const std::vector<bool> &outside,
                    ProgressMeter *meter)
{
    const qint64 pagesPerRead = qMax<qint64>(1, (qint64(4) << 20) / pageSize);
    QByteArray buffer;
    for (qint64 first = 1; first <= pageCount; first += pagesPerRead) {
        const qint64 pages = qMin(pagesPerRead, pageCount - first + 1);
        readPages(fd, pageSize, first, pages, buffer);
        hashPages(hash, buffer, pageSize, first, pages, outside);
        if (meter) {
            meter->at(double(first + pages - 1) / double(pageCount));
            meter->checkStop();
        }
    }
}

// The pages in pieces of a fixed number (the digests of the files made so
// depend on it), each piece's SHA-256 taken on a helper thread and the
// pieces' digests hashed in order: one SHA-256 stream hashes a large file
// far slower than the disk writes it, with the processor's other cores
// idle meanwhile. Any changed page still changes its piece's digest and
// so the whole.
constexpr qint64 kPiecePages = 64;

void hashPagesInPieces(DigestStream &hash, int fd, qint64 pageSize, qint64 pageCount, const std::vector<bool> &outside,
                       ProgressMeter *meter)
{
    const qint64 pieces = (pageCount + kPiecePages - 1) / kPiecePages;
    std::vector<QByteArray> digests(static_cast<size_t>(pieces));
    std::atomic<qint64> next{0};
    std::atomic<bool> giveUp{false};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable doneOne;
    qint64 done = 0;
    const auto work = [&] {
        try {
            QByteArray buffer;
            DigestStream pieceHash;
            for (qint64 piece; !giveUp.load() && (piece = next.fetch_add(1)) < pieces;) {
                const qint64 first = 1 + piece * kPiecePages;
                const qint64 pages = qMin(kPiecePages, pageCount - first + 1);
                readPages(fd, pageSize, first, pages, buffer);
                pieceHash.reset();
                hashPages(pieceHash, buffer, pageSize, first, pages, outside);
                digests[size_t(piece)] = pieceHash.bytes();
                {
                    std::lock_guard guard(lock);
                    ++done;
                }
                doneOne.notify_one();
            }
        } catch (...) {
            failed = true;
            giveUp = true;
            doneOne.notify_one();
        }
    };
    const int helpers = int(qBound(qint64(1), qint64(std::thread::hardware_concurrency()), qint64(4)));
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers && i < pieces; ++i)
        threads.emplace_back(work);
    const auto endHelpers = [&] {
        giveUp = true;
        for (std::thread &thread : threads)
            if (thread.joinable())
                thread.join();
    };
    const auto ended = qScopeGuard(endHelpers);
    // The helpers' progress is told, and the stop asked, on this thread.
    for (;;) {
        qint64 seen = 0;
        {
            std::unique_lock guard(lock);
            doneOne.wait_for(guard, std::chrono::milliseconds(50), [&] { return done >= pieces || giveUp.load(); });
            seen = done;
        }
        if (meter) {
            meter->at(double(seen) / double(qMax<qint64>(1, pieces)));
            if (meter->stopping())
                giveUp = true;
        }
        if (seen >= pieces || giveUp.load())
            break;
    }
    endHelpers();
    if (meter)
        meter->checkStop();
    if (failed)
        throw DatabaseError(kNotABackup);
    for (qint64 piece = 0; piece < pieces; ++piece) {
        hash.integer(1 + piece * kPiecePages);
        hash.raw(digests[size_t(piece)].constData(), digests[size_t(piece)].size());
    }
}

// SHA-256 (hex) of a backup file: its information, its schema (every
// table and index with its root page and definition), the header fields
// that say how the pages are read, and every page of the copied tables and
// their indexes as the bytes on disk. A changed byte in any row or index
// gives another digest; writing backup_info changes none of what is hashed.
// The file is read in large pieces: this costs about one read of the file.
QString computeFileDigest(DbSession &file, const QString &path, const BackupInfo &info, DigestForm form,
                          ProgressMeter *meter)
{
    DigestStream hash;
    hash.text('D', info.description.toUtf8());
    hash.text('C', info.createdAt.toString(Qt::ISODate).toUtf8());
    hash.text('P', info.product.toUtf8());
    hash.text('L', info.tables.join(u',').toUtf8());
    hash.text('V', QByteArray::number(info.schemaVersion));
    for (const QString &table : info.tables)
        if (!isPlainIdentifier(table) || !file.hasTable(table))
            throw DatabaseError(kNotABackup + QStringLiteral(" (") + table + u')');

    sqlite3 *db = sqliteHandle(file);
    {
        SqliteStatement schema(db, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_schema "
                                   "WHERE name <> 'backup_info' ORDER BY name");
        while (schema.next()) {
            hash.raw("\nR", 2);
            for (int i = 0; i < 5; ++i) {
                if (i == 3) {
                    hash.integer(schema.integer(i));
                    continue;
                }
                qsizetype size = 0;
                const char *text = schema.text(i, &size);
                hash.text('S', text, size);
            }
        }
    }

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DatabaseError(kNotABackup);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char header[100];
    if (::pread(fd, header, sizeof header, 0) != qint64(sizeof header)
        || std::memcmp(header, "SQLite format 3", 16) != 0)
        throw DatabaseError(kNotABackup);
    const qint64 pageSize = header[16] == 0 && header[17] == 1 ? 65536 : (qint64(header[16]) << 8) | header[17];
    struct stat st {};
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || ::fstat(fd, &st) != 0 || st.st_size % pageSize != 0)
        throw DatabaseError(kNotABackup);
    const qint64 pageCount = st.st_size / pageSize;
    // Page size, format, reserved bytes and payload fractions; schema format,
    // text encoding, user version and application id. The counters between
    // them change with every write.
    hash.text('A', reinterpret_cast<const char *>(header), 24);
    hash.text('E', reinterpret_cast<const char *>(header) + 44, 48);

    const std::vector<bool> outside = pagesOutsideDigest(db, fd, pageSize, pageCount);
    if (form == DigestForm::Pieces)
        hashPagesInPieces(hash, fd, pageSize, pageCount, outside, meter);
    else
        hashPagesWhole(hash, fd, pageSize, pageCount, outside, meter);
    return form == DigestForm::Pieces ? kPiecesMark + hash.hex() : hash.hex();
}

// Flushes a file to disk on a thread of its own, so the copy is written
// while the digest reads it; the flush before the rename then has only
// backup_info's pages left. Its result is checked: a write error seen here
// would not be reported to a later flush through another descriptor.
class BackgroundFlush
{
public:
    explicit BackgroundFlush(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            m_thread = std::thread([this] { m_ok = ::fsync(m_fd) == 0; });
    }
    ~BackgroundFlush() { wait(); }
    BackgroundFlush(const BackgroundFlush &) = delete;
    BackgroundFlush &operator=(const BackgroundFlush &) = delete;

    bool wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        return m_ok;
    }

private:
    int m_fd;
    bool m_ok = false;
    std::thread m_thread;
};

} // namespace

QString fileDigest(DbSession &file, const QString &path, const BackupInfo &info, DigestForm form)
{
    return computeFileDigest(file, path, info, form, nullptr);
}

sqlite3 *sqliteHandle(DbSession &file)
{
    sqlite3 *db = SqliteConnection(file);
    if (!db)
        throw DatabaseError(kNotABackup);
    return db;
}

namespace {

int stopWatchStep(void *meter)
{
    return static_cast<ProgressMeter *>(meter)->stopping() ? 1 : 0;
}

} // namespace

SqliteStopWatch::SqliteStopWatch(DbSession &db, ProgressMeter &meter)
    : m_db(SqliteConnection(db))
{
    if (m_db)
        sqlite3_progress_handler(m_db, 20000, stopWatchStep, &meter);
}

SqliteStopWatch::~SqliteStopWatch()
{
    if (m_db)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

void openScratchFile(DbSession &file, const QString &tempPath)
{
    DbParams params;
    params.sqlitePath = tempPath;
    params.scratchFile = true;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(error);
}

void writeBackupInfo(DbSession &file, const QString &path, const BackupInfo &info, ProgressMeter &meter)
{
    BackgroundFlush flush(path);
    const QString digest = computeFileDigest(file, path, info, DigestForm::Pieces, &meter);
    if (!flush.wait())
        throw DatabaseError(QStringLiteral("バックアップファイルを書けません: ") + path);
    file.runInTransaction([&] {
        file.exec(backupInfoDdl());
        file.exec(QStringLiteral("INSERT INTO backup_info (description, created, product, tables, schema_version, digest) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {info.description, info.createdAt.toString(Qt::ISODate), info.product, info.tables.join(u','),
                   info.schemaVersion, digest});
    });
}

QString makeDescription(const QString &product, const QString &comment)
{
    return comment.isEmpty() ? product : product + QStringLiteral("\r\n") + comment;
}

void openBackupFile(DbSession &file, const QString &path)
{
    DbParams params;
    params.sqlitePath = path;
    params.readOnly = true;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(kNotABackup + u' ' + error);
}

BackupInfo readBackupInfo(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError(QStringLiteral("バックアップファイルがありません: ") + path);
    DbSession file;
    openBackupFile(file, path);
    std::optional<QSqlRecord> row;
    try {
        row = file.firstRow(QStringLiteral("SELECT description, created, product, tables, schema_version, digest "
                                           "FROM backup_info"));
    } catch (const DatabaseError &e) {
        throw DatabaseError(kNotABackup + u' ' + e.message());
    }
    if (!row)
        throw DatabaseError(kNotABackup);
    BackupInfo info;
    info.description = row->value(0).toString();
    info.createdAt = QDateTime::fromString(row->value(1).toString(), Qt::ISODate);
    info.product = row->value(2).toString();
    const QString tables = row->value(3).toString();
    info.tables = tables.isEmpty() ? QStringList() : tables.split(u',');
    info.schemaVersion = row->value(4).toInt();
    info.digest = row->value(5).toString();
    return info;
}

void verifyFileDigest(DbSession &file, const QString &path, const BackupInfo &info, ProgressMeter &meter)
{
    QString actual;
    try {
        actual = computeFileDigest(file, path, info,
                                   info.digest.startsWith(kPiecesMark) ? DigestForm::Pieces : DigestForm::Whole, &meter);
    } catch (const DatabaseError &e) {
        throw DatabaseError(QStringLiteral("復元が失敗しました。") + e.message());
    }
    if (info.digest.isEmpty() || actual != info.digest)
        throw DatabaseError(QStringLiteral("復元が失敗しました。バックアップファイルの内容が作成時と違います。"));
}

} // namespace backup

} // namespace quenlar
