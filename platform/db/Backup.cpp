#include "platform/db/Backup.h"

#include "platform/Crypto.h"
#include "platform/db/BackupTableCopy.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/RestoreKeep.h"
#include "platform/db/RestoreLock.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSysInfo>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <charconv>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <gcrypt.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace quenlar {

namespace {

const QString kNotABackup = QStringLiteral("バックアップファイルではないか、壊れています。");
std::atomic<int> g_tempCounter{0};

// This computer's name as it goes into temporary names: a shared folder
// may hold temporary files of several computers, and only this computer can
// tell whether one of its own processes is gone.
QString tempHostTag()
{
    QString host = QSysInfo::machineHostName();
    for (QChar &ch : host)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != u'.' && ch != u'_')
            ch = u'_';
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// An empty file with mode 0600, made exclusively, next to the final path:
// final path + ".tmp-" + host + "-" + process id + "-" + counter.
QString makePrivateTempFile(const QString &finalPath)
{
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

// Forces a file's or a folder's contents to disk.
void flushToDisk(const QString &path, bool folder)
{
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

// The finished file goes to disk before it takes the final name, and the
// folder after, so a crash leaves either the old file or the whole new one.
void renameOver(const QString &from, const QString &to)
{
    ::chmod(QFile::encodeName(from).constData(), 0600);
    flushToDisk(from, false);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DatabaseError(QStringLiteral("バックアップファイルを書けません: ") + to);
    flushToDisk(QFileInfo(to).absolutePath(), true);
}

bool processIsGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

void backup::removeKilledBackupLeftovers(const QString &folder)
{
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
        if (!owner.isEmpty() && owner != host)
            continue;
        if (processIsGone(match.captured(2).toLongLong()))
            QFile::remove(QDir(folder).filePath(name));
    }
}

namespace {

// Removes the temporary file unless the work reached the rename.
struct TempFileGuard {
    QString path;
    bool keep = false;
    ~TempFileGuard()
    {
        if (!keep && !path.isEmpty()) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
    }
};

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
    QString hex()
    {
        push();
        const auto *digest = reinterpret_cast<const char *>(gcry_md_read(m_handle, GCRY_MD_SHA256));
        return QString::fromLatin1(QByteArray(digest, 32).toHex());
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

// Tells the caller how far a backup has come. The copy and the digest each
// cover a part of 0–100; a figure goes out when it grew, at most every
// 100 ms, and 100 once at the end.
class ProgressMeter
{
public:
    explicit ProgressMeter(const backup::BackupProgress &report) : m_report(report) { m_clock.start(); }
    bool wanted() const { return bool(m_report); }
    // The part of the whole that the next step covers.
    void phase(int from, int to)
    {
        m_from = from;
        m_to = to;
        at(0.0);
    }
    // How much of the current step is done, 0 to 1.
    void at(double fraction)
    {
        if (!m_report)
            return;
        const int percent = m_from + int((m_to - m_from) * qBound(0.0, fraction, 1.0));
        if (percent <= m_last || (m_last >= 0 && m_clock.elapsed() < 100))
            return;
        m_last = percent;
        m_clock.restart();
        m_report(percent);
    }
    // Rows copied, against the rows expected (an estimate).
    void expectRows(double rows) { m_rowsExpected = rows; }
    void rowCopied() { rowsCopied(1); }
    void rowsCopied(qint64 rows)
    {
        if (!m_report)
            return;
        m_rowsHere += rows;
        if (m_rowsHere >= m_nextShow) {
            m_nextShow = m_rowsHere + 4096;
            showRows();
        }
    }
    // Rows another thread copied: counted, and told with the next figure
    // of the caller's thread.
    void rowsCopiedElsewhere(qint64 rows)
    {
        if (m_report)
            m_rowsElsewhere.fetch_add(rows, std::memory_order_relaxed);
    }
    void showRows()
    {
        if (m_report && m_rowsExpected > 0)
            at(double(m_rowsHere + m_rowsElsewhere.load(std::memory_order_relaxed)) / m_rowsExpected);
    }
    void finish()
    {
        if (m_report && m_last < 100) {
            m_last = 100;
            m_report(100);
        }
    }

private:
    backup::BackupProgress m_report;
    QElapsedTimer m_clock;
    int m_from = 0;
    int m_to = 100;
    int m_last = -1;
    double m_rowsExpected = 0;
    qint64 m_rowsHere = 0;
    qint64 m_nextShow = 4096;
    std::atomic<qint64> m_rowsElsewhere{0};
};

// The SQLite connection under a session, for SQLite's own calls.
sqlite3 *sqliteHandle(DbSession &file)
{
    sqlite3 *db = SqliteConnection(file);
    if (!db)
        throw DatabaseError(kNotABackup);
    return db;
}

// A statement through SQLite's own calls, finalised when it goes.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QByteArray &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bindText(int place, const QByteArray &text)
    {
        sqlite3_bind_text(m_statement, place, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    bool next()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail();
        return rc == SQLITE_ROW;
    }
    const char *text(int column, qsizetype *size) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        *size = sqlite3_column_bytes(m_statement, column);
        return data ? data : "";
    }
    long long integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    int bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }

private:
    [[noreturn]] void fail() { throw DatabaseError(kNotABackup + u' ' + QString::fromUtf8(sqlite3_errmsg(m_db))); }
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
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

// SHA-256 (hex) of a backup file: its information, its schema (every
// table and index with its root page and definition), the header fields
// that say how the pages are read, and every page of the copied tables and
// their indexes as the bytes on disk. A changed byte in any row or index
// gives another digest; writing backup_info changes none of what is hashed.
// The file is read in large pieces: this costs about one read of the file.
QString computeFileDigest(DbSession &file, const QString &path, const BackupInfo &info,
                          ProgressMeter *meter = nullptr)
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
    const qint64 pagesPerRead = qMax<qint64>(1, (qint64(4) << 20) / pageSize);
    QByteArray buffer(pagesPerRead * pageSize, Qt::Uninitialized);
    for (qint64 first = 1; first <= pageCount; first += pagesPerRead) {
        const qint64 pages = qMin(pagesPerRead, pageCount - first + 1);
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
        for (qint64 i = 0; i < pages; ++i) {
            if (outside[size_t(first + i)])
                continue;
            hash.integer(first + i);
            hash.raw(buffer.constData() + i * pageSize, pageSize);
        }
        if (meter)
            meter->at(double(first + pages - 1) / double(pageCount));
    }
    return hash.hex();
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

// Writes backup_info, with the digest of what the file holds by now.
void writeBackupInfo(DbSession &file, const QString &path, const BackupInfo &info, ProgressMeter &meter)
{
    BackgroundFlush flush(path);
    const QString digest = computeFileDigest(file, path, info, &meter);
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

// The lasting tables that the session's database holds, in schema order.
QStringList presentLastingTables(DbSession &session)
{
    const QStringList present = session.tables();
    QStringList result;
    for (const TableDef &table : schema::lastingTables())
        if (present.contains(table.name))
            result << table.name;
    return result;
}

QString orderByFor(const TableDef &table, const QStringList &columns)
{
    if (!table.key.isEmpty())
        return QStringLiteral(" ORDER BY ") + table.key;
    return QStringLiteral(" ORDER BY ") + columns.join(u',');
}

// Whether a column's value is more than its kind's default: a null where
// the kind has none, a non-zero number, a non-empty text, anything of
// another type than the kind's.
bool holdsMoreThanDefault(const SqliteStatement &rows, int column, ColumnKind kind)
{
    switch (rows.type(column)) {
    case SQLITE_NULL:
        return kind != ColumnKind::Time && kind != ColumnKind::NullableNumber && kind != ColumnKind::Key;
    case SQLITE_INTEGER:
        return (kind != ColumnKind::Flag && kind != ColumnKind::Date && kind != ColumnKind::Number)
               || rows.integer(column) != 0;
    case SQLITE_FLOAT:
        return (kind != ColumnKind::Date && kind != ColumnKind::Number) || rows.real(column) != 0.0;
    case SQLITE_TEXT:
        return kind != ColumnKind::Text || rows.bytes(column) > 0;
    default:
        return true;
    }
}

// The columns in use of a backup file's table, in one pass of SQLite's own
// calls; a column is looked at only until a row shows it in use.
QStringList columnsInUseInFile(DbSession &from, const TableDef &table, const QStringList &columns)
{
    const int count = int(columns.size());
    std::vector<bool> used(size_t(count), false);
    std::vector<ColumnKind> kinds;
    int left = count;
    for (int i = 0; i < count; ++i) {
        kinds.push_back(table.kindOf(columns.at(i)));
        if (kinds.back() == ColumnKind::Key) {
            used[size_t(i)] = true;
            --left;
        }
    }
    SqliteStatement rows(sqliteHandle(from),
                         (QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table.name).toUtf8());
    while (left > 0 && rows.next()) {
        for (int i = 0; i < count; ++i) {
            if (!used[size_t(i)] && holdsMoreThanDefault(rows, i, kinds[size_t(i)])) {
                used[size_t(i)] = true;
                --left;
            }
        }
    }
    QStringList result;
    for (int i = 0; i < count; ++i)
        if (used[size_t(i)])
            result << columns.at(i);
    return result;
}

// The columns a restore carries from the file: those that hold anything
// but their default in some row (the others take their default, which saves
// most of the values of the wide record tables). A table without a key of
// its own keeps every column, so a row of nothing but defaults still makes
// a row; columns the schema does not name are always copied as they are.
QStringList columnsToCopy(DbSession &from, const TableDef &table, const QStringList &allColumns)
{
    QStringList known;
    QStringList extra;
    for (const QString &column : allColumns)
        (table.hasColumn(column) ? known : extra) << column;
    return (table.key.isEmpty() ? known : columnsInUseInFile(from, table, known)) + extra;
}

// The PostgreSQL connection under a session, for COPY.
PGconn *postgresHandle(DbSession &session)
{
    PGconn *connection = PostgresConnection(session);
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    return connection;
}

// Starts a COPY in the wanted direction; on refusal the SQLite statement
// feeding or fed by it is finalised and the server's error thrown.
void startCopy(PGconn *connection, const QString &sql, ExecStatusType wanted, sqlite3_stmt *statement)
{
    PGresult *started = PQexec(connection, sql.toUtf8().constData());
    const bool copying = PQresultStatus(started) == wanted;
    const QString startError = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
    PQclear(started);
    if (!copying) {
        sqlite3_finalize(statement);
        FinishCopy(connection);
        throw DatabaseError(startError);
    }
}

// Copies the rows of one table of a backup file into PostgreSQL with COPY,
// read through SQLite's own calls: the restore's rows never pass through a
// bound statement each.
void copyTableIntoPostgres(DbSession &file, DbSession &to, const TableDef &table, const QStringList &allColumns,
                           ProgressMeter &meter)
{
    const QStringList columns = columnsToCopy(file, table, allColumns);
    QList<bool> isFlag;
    for (const QString &column : columns) {
        to.checkedColumn(table.name, column);
        isFlag << (table.hasColumn(column) && table.kindOf(column) == ColumnKind::Flag);
    }
    sqlite3 *db = sqliteHandle(file);
    const QByteArray select = (QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table.name
                               + orderByFor(table, columns))
                                  .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, select.constData(), int(select.size()), &statement, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        throw DatabaseError(message);
    }
    PGconn *connection = postgresHandle(to);
    startCopy(connection,
              QStringLiteral("COPY ") + to.checkedTable(table.name) + QStringLiteral(" (") + columns.join(u',')
                  + QStringLiteral(") FROM STDIN"),
              PGRES_COPY_IN, statement);
    QByteArray buffer;
    buffer.reserve((1 << 20) + 65536);
    QString error;
    const int count = int(columns.size());
    int rc = SQLITE_DONE;
    while (error.isEmpty() && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                buffer.append('\t');
            const int type = sqlite3_column_type(statement, i);
            if (type == SQLITE_NULL) {
                buffer.append("\\N", 2);
            } else if (isFlag.at(i)) {
                const bool on = type == SQLITE_INTEGER
                                    ? sqlite3_column_int64(statement, i) != 0
                                    : toBoolTolerant(QString::fromUtf8(
                                          reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
                buffer.append(on ? 't' : 'f');
            } else if (type == SQLITE_INTEGER) {
                char digits[24];
                const char *end = std::to_chars(digits, digits + sizeof digits,
                                                static_cast<long long>(sqlite3_column_int64(statement, i))).ptr;
                buffer.append(digits, end - digits);
            } else if (type == SQLITE_FLOAT) {
                buffer.append(QByteArray::number(sqlite3_column_double(statement, i), 'g', 17));
            } else if (type == SQLITE_BLOB) {
                const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(statement, i)),
                                       sqlite3_column_bytes(statement, i));
                buffer.append("\\\\x", 3).append(bytes.toHex());
            } else {
                AppendCopyText(buffer, reinterpret_cast<const char *>(sqlite3_column_text(statement, i)),
                               sqlite3_column_bytes(statement, i));
            }
        }
        buffer.append('\n');
        meter.rowCopied();
        if (buffer.size() >= (1 << 20)) {
            if (PQputCopyData(connection, buffer.constData(), int(buffer.size())) != 1)
                error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            buffer.resize(0);
        }
    }
    if (error.isEmpty() && rc != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (error.isEmpty() && !buffer.isEmpty()
        && PQputCopyData(connection, buffer.constData(), int(buffer.size())) != 1)
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    // A failed read abandons the copy, which fails the transaction.
    PQputCopyEnd(connection, error.isEmpty() ? nullptr : "restore failed");
    const QString copyError = FinishCopy(connection);
    if (!error.isEmpty())
        throw DatabaseError(error);
    if (!copyError.isEmpty())
        throw DatabaseError(copyError);
}

// How a field of COPY's text format goes into the backup file.
enum class FieldType { Text, Flag, Integer };

// Undoes COPY's text escapes in place (the result is never longer) and
// returns the new end.
char *unescapeCopyField(char *at, char *stop)
{
    char *first = static_cast<char *>(std::memchr(at, '\\', size_t(stop - at)));
    if (!first)
        return stop;
    char *out = first;
    for (const char *c = first; c < stop; ++c) {
        if (*c != '\\' || c + 1 >= stop) {
            *out++ = *c;
            continue;
        }
        switch (*++c) {
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'v': *out++ = '\v'; break;
        default: *out++ = *c;
        }
    }
    return out;
}

// Where the rows a lane copies are counted, and whether it is to stop: the
// main thread tells the meter itself; a second lane adds its rows to the
// meter's count in blocks and stops when the main thread gives up.
struct LaneTally {
    ProgressMeter &meter;
    bool tellsMeter = true;
    const std::atomic<bool> *stop = nullptr;
    qint64 pending = 0;

    void rows(int count)
    {
        if (tellsMeter) {
            meter.rowsCopied(count);
        } else if ((pending += count) >= 4096) {
            meter.rowsCopiedElsewhere(pending);
            pending = 0;
        }
    }
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

// One field of a COPY row, as it goes into SQLite: text points into the
// row's buffer.
struct CopyField {
    enum Kind : unsigned char { Null, Integer, Text };
    Kind kind = Null;
    int size = 0;
    long long number = 0;
    const char *text = nullptr;
};

// Rows of a COPY read and split into fields, waiting for SQLite: the
// buffers of the rows (from PQgetCopyData) and the fields pointing into them.
struct RowBatch {
    std::vector<CopyField> fields;
    std::vector<char *> lines;
    int rows = 0;

    void drop()
    {
        for (char *line : lines)
            PQfreemem(line);
        lines.clear();
        rows = 0;
    }
};

// Hands batches from the thread that reads COPY to the thread that writes
// SQLite, a few at a time; emptied batches come back to be filled again.
// When the writer gives up, the reader's batches are dropped.
class BatchQueue
{
public:
    explicit BatchQueue(size_t fieldsPerBatch) : m_fieldsPerBatch(fieldsPerBatch) {}
    ~BatchQueue()
    {
        for (RowBatch &batch : m_full)
            batch.drop();
    }

    // Reader: an empty batch to fill.
    RowBatch spare()
    {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty()) {
            RowBatch batch;
            batch.fields.resize(m_fieldsPerBatch);
            return batch;
        }
        RowBatch batch = std::move(m_spare.back());
        m_spare.pop_back();
        return batch;
    }
    // Reader: a filled batch; waits while enough are waiting.
    void push(RowBatch &&batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_full.size() < kInFlight || m_abandoned; });
        if (m_abandoned) {
            batch.drop();
            m_spare.push_back(std::move(batch));
            return;
        }
        m_full.push_back(std::move(batch));
        m_changed.notify_all();
    }
    // Reader: no more batches.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    bool abandoned() const
    {
        std::lock_guard lock(m_mutex);
        return m_abandoned;
    }
    // Writer: the next filled batch; false once the reader closed and
    // every batch was taken.
    bool pop(RowBatch &batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_full.empty() || m_closed; });
        if (m_full.empty())
            return false;
        batch = std::move(m_full.front());
        m_full.pop_front();
        m_changed.notify_all();
        return true;
    }
    // Writer: a batch it emptied.
    void recycle(RowBatch &&batch)
    {
        std::lock_guard lock(m_mutex);
        m_spare.push_back(std::move(batch));
    }
    // Writer: stop the reader; what it still reads is dropped.
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        for (RowBatch &batch : m_full) {
            batch.drop();
            m_spare.push_back(std::move(batch));
        }
        m_full.clear();
        m_changed.notify_all();
    }

private:
    static constexpr size_t kInFlight = 16;
    size_t m_fieldsPerBatch;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowBatch> m_full;
    std::vector<RowBatch> m_spare;
    bool m_closed = false;
    bool m_abandoned = false;
};

// Inserts rows into a table of the backup file, many to a statement: a
// table that numbers its own keys (AUTOINCREMENT) then reads and writes its
// counter once a statement instead of once a row, and the statement's start
// and end are paid once for many rows. Texts are bound where they lie in the
// rows' buffers, which live until their statement has run.
class BatchedInsert
{
public:
    BatchedInsert(sqlite3 *db, const QString &table, const QStringList &columns)
        : m_db(db), m_table(table), m_columns(columns), m_count(int(columns.size()))
    {
        m_perStatement = qBound(1, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / qMax(1, m_count), 64);
        m_full = prepare(m_perStatement);
        if (!m_full)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~BatchedInsert() { sqlite3_finalize(m_full); }
    BatchedInsert(const BatchedInsert &) = delete;
    BatchedInsert &operator=(const BatchedInsert &) = delete;

    int rowsPerStatement() const { return m_perStatement; }

    // Inserts the batch's rows and empties it; the engine's message when
    // the statement failed.
    QString insert(RowBatch &batch)
    {
        if (batch.rows == 0)
            return {};
        sqlite3_stmt *statement = batch.rows == m_perStatement ? m_full : prepare(batch.rows);
        if (!statement) {
            batch.drop();
            return QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        const CopyField *field = batch.fields.data();
        const int places = batch.rows * m_count;
        for (int place = 1; place <= places; ++place, ++field) {
            switch (field->kind) {
            case CopyField::Null: sqlite3_bind_null(statement, place); break;
            case CopyField::Integer: sqlite3_bind_int64(statement, place, field->number); break;
            case CopyField::Text: sqlite3_bind_text(statement, place, field->text, field->size, SQLITE_STATIC); break;
            }
        }
        const bool ok = sqlite3_step(statement) == SQLITE_DONE;
        QString error = ok ? QString() : QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
        if (statement != m_full)
            sqlite3_finalize(statement);
        batch.drop();
        return error;
    }

private:
    sqlite3_stmt *prepare(int rows)
    {
        QString row = QStringLiteral("(?");
        for (int i = 1; i < m_count; ++i)
            row += QStringLiteral(",?");
        row += u')';
        const QStringList values(rows, row);
        const QByteArray sql = (QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") + m_columns.join(u',')
                                + QStringLiteral(") VALUES ") + values.join(u','))
                                   .toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        return statement;
    }

    sqlite3 *m_db;
    QString m_table;
    QStringList m_columns;
    int m_count;
    int m_perStatement = 1;
    sqlite3_stmt *m_full = nullptr;
};

// Reads a COPY's rows and splits them into fields, a batch at a time, for
// the thread that writes them; stops (the server told to cancel, what it
// still sends dropped) when the lane is to stop or the writer gave up.
QString readCopyRows(PGconn *connection, const std::vector<FieldType> &types, int rowsPerBatch, BatchQueue &queue,
                     const LaneTally &tally)
{
    const int count = int(types.size());
    QString error;
    bool cancelled = false;
    RowBatch batch = queue.spare();
    for (;;) {
        if (!cancelled && (tally.stopped() || queue.abandoned())) {
            cancelled = true;
            if (error.isEmpty())
                error = QStringLiteral("バックアップを中止しました。");
            if (PGcancel *cancel = PQgetCancel(connection)) {
                char message[256];
                PQcancel(cancel, message, sizeof message);
                PQfreeCancel(cancel);
            }
        }
        char *line = nullptr;
        const int size = PQgetCopyData(connection, &line, 0);
        if (size < 0) {
            if (size == -2 && error.isEmpty())
                error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            break;
        }
        if (!error.isEmpty()) { // the rest is read and dropped
            PQfreemem(line);
            continue;
        }
        char *at = line;
        char *end = line + size;
        if (end > at && end[-1] == '\n')
            --end;
        CopyField *fields = batch.fields.data() + size_t(batch.rows) * size_t(count);
        int column = 0;
        while (column < count && at <= end) {
            char *stop = static_cast<char *>(std::memchr(at, '\t', size_t(end - at)));
            if (!stop)
                stop = end;
            CopyField &field = fields[column];
            const FieldType type = types[size_t(column)];
            if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
                field.kind = CopyField::Null;
            } else if (type == FieldType::Flag) {
                field.kind = CopyField::Integer;
                field.number = (stop > at && at[0] == 't') ? 1 : 0;
            } else if (type == FieldType::Integer && stop > at
                       && std::from_chars(at, stop, field.number).ptr == stop) {
                field.kind = CopyField::Integer;
            } else {
                field.kind = CopyField::Text;
                field.text = at;
                field.size = int(unescapeCopyField(at, stop) - at);
            }
            ++column;
            at = stop + 1;
        }
        if (column != count) {
            PQfreemem(line);
            error = kNotABackup;
            continue;
        }
        batch.lines.push_back(line);
        if (++batch.rows == rowsPerBatch) {
            queue.push(std::move(batch));
            batch = queue.spare();
        }
    }
    if (batch.rows > 0 && error.isEmpty())
        queue.push(std::move(batch));
    else
        batch.drop();
    queue.close();
    return error;
}

// Copies the rows of one PostgreSQL table into the backup file: COPY sends
// every column in its text format in the server's own row order (sorting a
// large table costs the server more than the whole copy). One thread reads
// and splits the rows while this one writes them, integers as numbers and
// flags as 1/0, so SQLite makes no conversion of its own.
void copyTableFromPostgres(DbSession &from, DbSession &file, const TableDef &table, const QStringList &columns,
                           LaneTally &tally)
{
    std::vector<FieldType> types;
    for (const QString &column : columns) {
        file.checkedColumn(table.name, column);
        FieldType type = FieldType::Text;
        if (table.hasColumn(column)) {
            const ColumnKind kind = table.kindOf(column);
            if (kind == ColumnKind::Flag)
                type = FieldType::Flag;
            else if (kind != ColumnKind::Text)
                type = FieldType::Integer;
        }
        types.push_back(type);
    }
    BatchedInsert insert(sqliteHandle(file), table.name, columns);
    // Tables without a key keep a fixed order, so equal data makes equal rows.
    PGconn *connection = postgresHandle(from);
    startCopy(connection,
              QStringLiteral("COPY (SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table.name
                  + (table.key.isEmpty() ? orderByFor(table, columns) : QString()) + QStringLiteral(") TO STDOUT"),
              PGRES_COPY_OUT, nullptr);
    const int perBatch = insert.rowsPerStatement();
    BatchQueue queue(size_t(perBatch) * types.size());
    QString readError;
    std::thread reader([&] { readCopyRows(connection, types, perBatch, queue, tally).swap(readError); });
    // The reader is stopped and waited for however this thread leaves.
    struct ReaderJoin {
        BatchQueue &queue;
        std::thread &thread;
        ~ReaderJoin()
        {
            if (thread.joinable()) {
                queue.abandon();
                thread.join();
            }
        }
    } join{queue, reader};
    QString writeError;
    RowBatch batch;
    while (queue.pop(batch)) {
        const int rows = batch.rows;
        if (writeError.isEmpty()) {
            writeError = insert.insert(batch);
            if (!writeError.isEmpty())
                queue.abandon();
        } else {
            batch.drop();
        }
        tally.rows(rows);
        queue.recycle(std::move(batch));
    }
    reader.join();
    const QString copyError = FinishCopy(connection);
    if (!writeError.isEmpty())
        throw DatabaseError(writeError);
    if (!readError.isEmpty())
        throw DatabaseError(readError);
    if (!copyError.isEmpty())
        throw DatabaseError(copyError);
}

// The statements that make the table's indexes (everything after its
// CREATE TABLE), run once its rows are in.
QStringList indexStatements(const TableDef &table, DbEngine engine)
{
    return schema::createStatements(table, engine).mid(1);
}

void detachQuietly(DbSession &session)
{
    QSqlQuery query(session.database());
    query.exec(QStringLiteral("DETACH DATABASE restore_source"));
}

// Every column the source table really has: the target gains, with a
// matching type, each column it lacks (a column a practice added), so no
// column is lost on the way. The schema's columns come first.
QStringList copyEveryColumn(DbSession &from, DbSession &to, const TableDef &table)
{
    const QStringList present = from.columns(table.name);
    QStringList result;
    for (const ColumnDef &column : table.columns)
        if (present.contains(column.name))
            result << column.name;
    const QSqlRecord record = from.database().record(table.name);
    const QStringList there = to.columns(table.name);
    for (const QString &column : present) {
        if (result.contains(column) || !isPlainIdentifier(column))
            continue;
        if (!there.contains(column)) {
            const QString type = schema::columnTypeForMetaType(record.field(column).metaType().id(), to.engine());
            to.exec(QStringLiteral("ALTER TABLE ") + table.name + QStringLiteral(" ADD COLUMN ") + column + u' ' + type);
        }
        result << column;
    }
    return result;
}

// The tables and indexes a SQLite database defines (the engine's own and
// backup_info left out), in a fixed order.
QStringList schemaEntries(DbSession &db)
{
    QStringList entries;
    QSqlQuery query = db.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                             "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'backup_info' "
                                             "ORDER BY type, name"));
    while (query.next())
        entries << query.value(0).toString() + u'\x1f' + query.value(1).toString() + u'\x1f'
                       + query.value(2).toString() + u'\x1f' + query.value(3).toString();
    return entries;
}

// The tables the live database holds and the file neither holds nor lists
// (an extraction work table left by an interrupted run, a table of a later
// version): a restore leaves them as they are.
QStringList tablesOutsideBackup(DbSession &file, DbSession &session, const BackupInfo &info)
{
    const QStringList inFile = file.tables();
    QStringList extra;
    QSqlQuery live = session.exec(QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' "
                                                 "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (live.next()) {
        const QString table = live.value(0).toString();
        if (isPlainIdentifier(table) && !inFile.contains(table.toLower()) && !info.tables.contains(table.toLower()))
            extra << table;
    }
    return extra;
}

// Whether the file's pages can simply replace the live database's: both
// define the same tables and indexes the same way (the live tables the file
// lacks, and their indexes, set aside), every one of them a table this
// version knows and the backup lists, with pages of one size, one text
// encoding, and no free page in the file (free pages are not in the
// digest). Then the page copy gives what the row copy would.
bool pagesFit(DbSession &file, DbSession &session, const BackupInfo &info, const QStringList &setAside)
{
    if (session.isPostgres())
        return false;
    if (file.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong() != 0
        || file.scalar(QStringLiteral("PRAGMA page_size")) != session.scalar(QStringLiteral("PRAGMA main.page_size"))
        || file.scalar(QStringLiteral("PRAGMA encoding")) != session.scalar(QStringLiteral("PRAGMA encoding")))
        return false;
    const QStringList entries = schemaEntries(file);
    QStringList live;
    for (const QString &entry : schemaEntries(session))
        if (!setAside.contains(entry.section(u'\x1f', 2, 2)))
            live << entry;
    if (entries.isEmpty() || entries != live)
        return false;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(u'\x1f');
        if (parts.at(0) == u"table" && (!schema::findTable(parts.at(1)) || !info.tables.contains(parts.at(1))))
            return false;
    }
    return true;
}

// Copies every page of the file over the live database in one write
// transaction (SQLite's backup API); a failure part way leaves the live
// pages as they were. False when the copy cannot start, for instance while
// a statement of the session still reads: the row copy is used then.
bool copyPages(DbSession &file, DbSession &session, ProgressMeter &meter)
{
    sqlite3 *to = sqliteHandle(session);
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", sqliteHandle(file), "main");
    if (!copy)
        return false;
    // In steps, to tell how far it is; the live database's write
    // transaction stays open until the last page is in.
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(copy, 4096)) == SQLITE_OK) {
        const int total = sqlite3_backup_pagecount(copy);
        if (total > 0)
            meter.at(double(total - sqlite3_backup_remaining(copy)) / double(total));
    }
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("復元が失敗しました。") + QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

// The backup being made, opened without a journal or syncs of its own.
void openScratchFile(DbSession &file, const QString &tempPath)
{
    DbParams params;
    params.sqlitePath = tempPath;
    params.scratchFile = true;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(error);
}

// What SQLite's progress handler needs to tell how far VACUUM INTO is: the
// copy grows towards the pages in use of the database.
struct VacuumWatch {
    ProgressMeter *meter;
    QByteArray path;
    double expectedBytes;
};

int vacuumProgress(void *context)
{
    const auto *watch = static_cast<const VacuumWatch *>(context);
    struct stat st {};
    if (::stat(watch->path.constData(), &st) == 0)
        watch->meter->at(double(st.st_size) / watch->expectedBytes);
    return 0; // never interrupts
}

// The copy's share of a backup; the digest takes the rest but the end.
constexpr int kCopyPercent = 80;
constexpr int kDigestEndPercent = 98;

void backupFromSqlite(DbSession &session, const QString &tempPath, const BackupInfo &info, ProgressMeter &meter)
{
    sqlite3 *db = sqliteHandle(session);
    VacuumWatch watch{&meter, QFile::encodeName(tempPath), 1.0};
    meter.phase(0, kCopyPercent);
    if (meter.wanted()) {
        const qint64 pages = session.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong()
                             - session.scalar(QStringLiteral("PRAGMA main.freelist_count")).toLongLong();
        watch.expectedBytes = qMax(1.0, double(pages) * session.scalar(QStringLiteral("PRAGMA main.page_size")).toDouble());
    }
    // The file is flushed and renamed when done: no journal, no WAL, and a
    // backup that opens read-only anywhere.
    DbSession file;
    // Tables the backup leaves out would stay in a vacuumed copy as free
    // pages: then the listed tables alone are copied.
    if (!backup::tablesLeftOut(session, info.tables).isEmpty() && !backup::sqliteMainFile(session).isEmpty()) {
        openScratchFile(file, tempPath);
        sqlite3 *into = sqliteHandle(file);
        if (meter.wanted())
            sqlite3_progress_handler(into, 20000, vacuumProgress, &watch);
        const auto quiet = qScopeGuard([&] { sqlite3_progress_handler(into, 0, nullptr, nullptr); });
        backup::copyListedTables(session, file, info.tables);
    } else {
        // VACUUM INTO syncs the copy as the main database is set to; the
        // finished file is flushed once, before its rename, instead. It
        // takes its file name as a bound value.
        const QVariant sync = session.scalar(QStringLiteral("PRAGMA main.synchronous"));
        session.exec(QStringLiteral("PRAGMA main.synchronous=OFF"));
        if (meter.wanted())
            sqlite3_progress_handler(db, 20000, vacuumProgress, &watch);
        {
            const auto quiet = qScopeGuard([&] {
                sqlite3_progress_handler(db, 0, nullptr, nullptr);
                QSqlQuery query(session.database());
                query.exec(QStringLiteral("PRAGMA main.synchronous=") + QString::number(sync.toInt()));
            });
            session.exec(QStringLiteral("VACUUM INTO ?"), {tempPath});
        }
        openScratchFile(file, tempPath);
        // A table made since the look above leaves free pages; a restore
        // of this file then copies rows.
        file.runInTransaction([&] {
            for (const QString &table : file.tables())
                if (!info.tables.contains(table))
                    file.exec(QStringLiteral("DROP TABLE ") + table);
        });
    }
    meter.phase(kCopyPercent, kDigestEndPercent);
    writeBackupInfo(file, tempPath, info, meter);
    file.close();
}

// A backup file being written from PostgreSQL. A cache far smaller than
// the file: pages go out as the copy grows (the file has no journal) and
// their memory is reused, where a cache holding the whole file costs a
// fresh allocation for every page. Index sorts run on helper threads.
void openFileForCopy(DbSession &file, const QString &path)
{
    openScratchFile(file, path);
    file.exec(QStringLiteral("PRAGMA cache_size=-32768"));
    file.exec(QStringLiteral("PRAGMA threads=2"));
}

// Copies tables into a backup file in one transaction of the file: each
// table made, its rows copied, then its indexes built over the rows (which
// costs less than keeping them up row by row).
void copyTablesFromPostgres(DbSession &server, DbSession &file, const QStringList &tables, LaneTally &tally,
                            const std::function<void()> &tableDone = {})
{
    file.runInTransaction([&] {
        for (const QString &name : tables) {
            if (tally.stopped())
                throw DatabaseError(QStringLiteral("バックアップを中止しました。"));
            const TableDef *table = schema::findTable(name);
            file.exec(schema::createStatements(*table, DbEngine::SQLite).constFirst());
            const QStringList columns = copyEveryColumn(server, file, *table);
            copyTableFromPostgres(server, file, *table, columns, tally);
            for (const QString &sql : indexStatements(*table, DbEngine::SQLite))
                file.exec(sql);
            if (tableDone)
                tableDone();
        }
    });
    if (!tally.tellsMeter)
        tally.meter.rowsCopiedElsewhere(std::exchange(tally.pending, 0));
}

// Opens the session's REPEATABLE READ READ ONLY transaction, one snapshot
// of the server's data for every table, and names that snapshot for
// another connection to take (empty when the server gives none; the
// transaction is then opened again without it).
QString beginSnapshot(DbSession &session, std::optional<DbTransaction> &transaction)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Fa-f-]+$"));
    const auto begin = [&] {
        transaction.emplace(session);
        session.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    };
    begin();
    try {
        const QString id = session.scalar(QStringLiteral("SELECT pg_export_snapshot()")).toString();
        if (plain.match(id).hasMatch())
            return id;
    } catch (const DatabaseError &) {
        transaction.reset();
        begin();
    }
    return {};
}

// A second connection to the server that copies some of the tables into a
// file of its own, from the session's snapshot, while the session copies
// the others; the backup file then takes them whole. A lane that cannot
// connect, or fails, leaves its tables to the session.
class SecondLane
{
public:
    SecondLane(const DbParams &params, const QString &snapshot, const QString &path, const QStringList &tables,
               ProgressMeter &meter)
        : m_params(params), m_snapshot(snapshot), m_path(path), m_tables(tables), m_meter(meter)
    {
        m_params.statementTimeoutMs = 0;
        m_finished = m_done.get_future();
        m_thread = std::thread([this] { run(); });
    }
    ~SecondLane()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    SecondLane(const SecondLane &) = delete;
    SecondLane &operator=(const SecondLane &) = delete;

    // Waits for the lane, telling the meter its rows meanwhile; whether it
    // copied every one of its tables.
    bool finish()
    {
        while (m_finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            m_meter.showRows();
        m_thread.join();
        return m_ok;
    }
    const QStringList &tables() const { return m_tables; }
    const QString &path() const { return m_path; }

private:
    void run()
    {
        try {
            DbSession server;
            QString error;
            if (!server.open(m_params, &error))
                throw DatabaseError(error);
            DbTransaction snapshot(server);
            server.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
            server.exec(QStringLiteral("SET TRANSACTION SNAPSHOT '") + m_snapshot + u'\'');
            DbSession file;
            openFileForCopy(file, m_path);
            LaneTally tally{m_meter, false, &m_stop};
            copyTablesFromPostgres(server, file, m_tables, tally);
            file.close();
            snapshot.commit();
            m_ok = true;
        } catch (...) {
            m_ok = false;
        }
        m_done.set_value();
    }

    DbParams m_params;
    QString m_snapshot;
    QString m_path;
    QStringList m_tables;
    ProgressMeter &m_meter;
    std::atomic<bool> m_stop{false};
    bool m_ok = false;
    std::promise<void> m_done;
    std::future<void> m_finished;
    std::thread m_thread;
};

// Takes the tables a second lane wrote into the backup file: each made as
// the lane made it (columns a practice added included), then its rows and
// index entries copied as they are, without decoding a value.
void takeLaneTables(DbSession &file, const SecondLane &lane)
{
    file.exec(QStringLiteral("ATTACH DATABASE ? AS lane"), {lane.path()});
    const auto detach = [&] {
        QSqlQuery query(file.database());
        query.exec(QStringLiteral("DETACH DATABASE lane"));
    };
    try {
        file.runInTransaction([&] {
            for (const QString &table : lane.tables()) {
                QSqlQuery definitions = file.exec(
                    QStringLiteral("SELECT sql FROM lane.sqlite_schema WHERE tbl_name = ? AND sql IS NOT NULL "
                                   "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"),
                    {table});
                bool made = false;
                while (definitions.next()) {
                    file.exec(definitions.value(0).toString());
                    made = true;
                }
                if (!made)
                    throw DatabaseError(kNotABackup + QStringLiteral(" (") + table + u')');
                file.exec(QStringLiteral("INSERT INTO main.") + table + QStringLiteral(" SELECT * FROM lane.") + table);
            }
        });
    } catch (...) {
        detach();
        throw;
    }
    detach();
}

// Copies every table inside one REPEATABLE READ READ ONLY transaction. The
// largest table goes through the session into the file while a second
// connection copies the others from the same snapshot: the server makes
// both streams at once, and each side writes its own SQLite file.
void backupFromPostgres(DbSession &session, const QString &finalPath, const QString &tempPath, const BackupInfo &info,
                        ProgressMeter &meter)
{
    DbSession file;
    openFileForCopy(file, tempPath);
    std::optional<DbTransaction> snapshot;
    const QString snapshotId = beginSnapshot(session, snapshot);
    meter.phase(0, kCopyPercent);
    // The planner's row counts tell the progress; tables never analysed
    // have none, and then each table done is a step.
    double expectedRows = 0;
    QString largest;
    if (!info.tables.isEmpty()) {
        QStringList marks;
        QVariantList names;
        for (const QString &name : info.tables) {
            marks << QStringLiteral("?");
            names << name;
        }
        QSqlQuery sizes = session.exec(QStringLiteral("SELECT c.relname, GREATEST(c.reltuples, 0), pg_table_size(c.oid) "
                                                      "FROM pg_class c WHERE c.relkind = 'r' "
                                                      "AND c.relnamespace = current_schema()::regnamespace "
                                                      "AND c.relname IN (") + marks.join(u',') + u')',
                                       names);
        qint64 largestSize = -1;
        while (sizes.next()) {
            expectedRows += sizes.value(1).toDouble();
            if (sizes.value(2).toLongLong() > largestSize) {
                largestSize = sizes.value(2).toLongLong();
                largest = sizes.value(0).toString();
            }
        }
        meter.expectRows(expectedRows);
    }
    QStringList ownTables;
    QStringList laneTables;
    for (const QString &name : info.tables)
        (name == largest || largest.isEmpty() ? ownTables : laneTables) << name;

    TempFileGuard laneFile;
    std::optional<SecondLane> lane;
    if (!laneTables.isEmpty()) {
        if (!snapshotId.isEmpty()) {
            laneFile.path = makePrivateTempFile(finalPath);
            lane.emplace(session.params(), snapshotId, laneFile.path, laneTables, meter);
        } else {
            ownTables = info.tables;
            laneTables.clear();
        }
    }
    qsizetype tablesDone = 0;
    const auto tableDone = [&] {
        if (expectedRows <= 0)
            meter.at(double(++tablesDone) / double(info.tables.size()));
    };
    LaneTally tally{meter};
    copyTablesFromPostgres(session, file, ownTables, tally, tableDone);
    if (lane) {
        if (lane->finish()) {
            takeLaneTables(file, *lane);
        } else {
            QStringList left;
            for (const QString &name : info.tables)
                if (!ownTables.contains(name))
                    left << name;
            copyTablesFromPostgres(session, file, left, tally, tableDone);
        }
        lane.reset();
    }
    snapshot->commit();
    meter.phase(kCopyPercent, kDigestEndPercent);
    writeBackupInfo(file, tempPath, info, meter);
    file.close();
}

} // namespace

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

QString makeDescription(const QString &product, const QString &comment)
{
    return comment.isEmpty() ? product : product + QStringLiteral("\r\n") + comment;
}

BackupInfo createBackup(DbSession &session, const QString &path, const QString &product,
                        const QString &comment, const QDateTime &createdAt, const BackupProgress &progress)
{
    if (session.transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("トランザクションの中ではバックアップできません。"));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw DatabaseError(QStringLiteral("フォルダがありません: ") + QFileInfo(path).absolutePath());

    BackupInfo info;
    info.description = makeDescription(product, comment);
    info.createdAt = createdAt;
    info.product = product;
    info.tables = presentLastingTables(session);
    info.schemaVersion = schema::kSchemaVersion;

    // A copy of a large practice takes as long as it takes.
    StatementTimeoutScope noLimit(session, 0);
    ProgressMeter meter(progress);
    meter.phase(0, 0);
    removeKilledBackupLeftovers(QFileInfo(path).absolutePath());
    TempFileGuard temp{makePrivateTempFile(path)};
    if (session.isPostgres())
        backupFromPostgres(session, path, temp.path, info, meter);
    else
        backupFromSqlite(session, temp.path, info, meter);
    renameOver(temp.path, path);
    meter.finish();
    temp.keep = true;
    return info;
}

// Opens a backup file read-only; one that is no database is no backup.
static void openBackupFile(DbSession &file, const QString &path)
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

// Compares the file with the digest its backup_info recorded; any
// difference refuses the restore before anything is written.
static void verifyFileDigest(DbSession &file, const QString &path, const BackupInfo &info, ProgressMeter &meter)
{
    QString actual;
    try {
        actual = computeFileDigest(file, path, info, &meter);
    } catch (const DatabaseError &e) {
        throw DatabaseError(QStringLiteral("復元が失敗しました。") + e.message());
    }
    if (info.digest.isEmpty() || actual != info.digest)
        throw DatabaseError(QStringLiteral("復元が失敗しました。バックアップファイルの内容が作成時と違います。"));
}

// The rows of each table of a backup file, as far as a progress figure
// needs them: its largest row number, found without reading the table.
static QList<double> rowEstimates(DbSession &file, const QList<const TableDef *> &tables)
{
    QList<double> rows;
    for (const TableDef *table : tables) {
        double count = 0;
        try {
            count = qMax(0.0, file.scalar(QStringLiteral("SELECT MAX(rowid) FROM ") + table->name).toDouble());
        } catch (const DatabaseError &) {
        }
        rows << count;
    }
    return rows;
}

// The check of the file's digest takes this much of a restore's figure.
constexpr int kRestoreCheckPercent = 20;

static void restoreTables(DbSession &session, DbSession &file, const QString &path, const BackupInfo &info,
                          const QList<const TableDef *> &tables, RestoreLock &lock, ProgressMeter &meter);

BackupInfo restoreBackup(DbSession &session, const QString &path, const QString &expectedProduct,
                         const BackupProgress &progress, const RestoreWaiting &waiting)
{
    const BackupInfo info = readBackupInfo(path);
    if (!expectedProduct.isEmpty() && info.softwareName() != expectedProduct)
        throw DatabaseError(QStringLiteral("バックファイルが違います。(") + info.softwareName() + u')');
    if (info.schemaVersion > schema::kSchemaVersion)
        throw DatabaseError(QStringLiteral("新しい版で作られたバックアップは復元できません。"));

    StatementTimeoutScope noLimit(session, 0);
    DbSession file;
    openBackupFile(file, path);
    // The digest covers every page SQLite reads the rows and indexes from,
    // so a file that matches it is the file the backup wrote.
    ProgressMeter meter(progress);
    meter.phase(0, kRestoreCheckPercent);
    verifyFileDigest(file, path, info, meter);
    meter.phase(kRestoreCheckPercent, 99);

    QList<const TableDef *> tables;
    const QStringList inFile = file.tables();
    for (const QString &name : info.tables) {
        const TableDef *table = schema::findTable(name);
        if (!table)
            continue;  // a table this version does not know is left out
        if (!inFile.contains(table->name))
            throw DatabaseError(kNotABackup + QStringLiteral(" (") + table->name + u')');
        tables << table;
    }
    if (tables.isEmpty())
        throw DatabaseError(kNotABackup);

    if (session.transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("トランザクションの中では復元できません。"));
    RestoreLock lock(session, waiting);
    lock.run([&] { restoreTables(session, file, path, info, tables, lock, meter); });
    meter.finish();
    return info;
}

static void restoreTables(DbSession &session, DbSession &file, const QString &path, const BackupInfo &info,
                          const QList<const TableDef *> &tables, RestoreLock &lock, ProgressMeter &meter)
{
    // Tables the database lacks are made first, empty.
    session.runInTransaction([&] {
        for (const TableDef *table : tables)
            if (!session.hasTable(table->name))
                for (const QString &sql : schema::createStatements(*table, session.engine()))
                    session.exec(sql);
    });
    const QStringList setAside = session.isPostgres() ? QStringList() : tablesOutsideBackup(file, session, info);
    if (pagesFit(file, session, info, setAside)) {
        // The pages come from a private copy of the file, made ready first
        // with what the live database keeps (its computer rows, the tables
        // set aside, how far its keys have gone) and without backup_info:
        // the one page copy is then the whole restore.
        // The copy is named as a backup's temporary file: one left by a
        // killed restore goes with the next.
        const KeptOnRestore kept(session, tables);
        removeKilledBackupLeftovers(QFileInfo(session.params().sqlitePath).absolutePath());
        TempFileGuard ready{makePrivateTempFile(session.params().sqlitePath + QStringLiteral(".bkp"))};
        DbSession source;
        if (copyFileWhole(path, ready.path)) {
            openScratchFile(source, ready.path);
            source.exec(QStringLiteral("DROP TABLE backup_info"));
            takeLiveTables(source, session.params().sqlitePath, setAside);
            source.runInTransaction([&] { kept.applyTo(source); });
        }
        if (source.isOpen() && copyPages(source, session, meter)) {
            // The log gives back the room the copy took.
            QSqlQuery checkpoint(session.database());
            checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            return;
        }
    }
    // Each table done moves the figure by its share of the rows; rows going
    // through us to PostgreSQL move it as they go.
    QList<double> rows;
    double allRows = 0;
    if (meter.wanted()) {
        rows = rowEstimates(file, tables);
        for (const double count : rows)
            allRows += count;
        meter.expectRows(allRows);
    }
    double rowsDone = 0;
    // SQLite reads the file itself; PostgreSQL gets the rows through us.
    const bool attach = !session.isPostgres();
    if (attach) {
        session.exec(QStringLiteral("ATTACH DATABASE ? AS restore_source"), {path});
        // A large cache while the tables and their indexes are rewritten.
        session.exec(QStringLiteral("PRAGMA main.cache_size=-262144"));
    }
    const auto finish = [&] {
        if (!attach)
            return;
        detachQuietly(session);
        QSqlQuery query(session.database());
        query.exec(QStringLiteral("PRAGMA main.cache_size=-65536"));
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    try {
        // All or nothing: a failure rolls every table back to what it was.
        session.runInTransaction([&] {
            lock.takeTables(tables);
            const KeptOnRestore kept(session, tables);
            if (!attach) {
                // TRUNCATE leaves no dead rows behind, and is undone with
                // the transaction if the restore fails.
                QStringList names;
                for (const TableDef *table : tables)
                    names << table->name;
                session.exec(QStringLiteral("TRUNCATE TABLE ") + names.join(u','));
            }
            for (qsizetype done = 0; done < tables.size(); ++done) {
                const TableDef *table = tables.at(done);
                const QStringList columns = copyEveryColumn(file, session, *table);
                if (attach) {
                    session.exec(QStringLiteral("DELETE FROM main.") + table->name);
                    // When both tables have the same columns in the same
                    // order, a bare SELECT * lets SQLite copy whole records
                    // and index entries without decoding them.
                    const bool sameShape = columns == file.columns(table->name)
                                           && columns == session.columns(table->name);
                    if (sameShape)
                        session.exec(QStringLiteral("INSERT INTO main.") + table->name
                                     + QStringLiteral(" SELECT * FROM restore_source.") + table->name);
                    else
                        session.exec(QStringLiteral("INSERT INTO main.") + table->name + QStringLiteral(" (")
                                     + columns.join(u',') + QStringLiteral(") SELECT ") + columns.join(u',')
                                     + QStringLiteral(" FROM restore_source.") + table->name);
                } else {
                    // The indexes the schema knows are built again once the
                    // rows are in.
                    for (const IndexDef &index : table->indexes)
                        session.exec(QStringLiteral("DROP INDEX IF EXISTS ") + index.name);
                    copyTableIntoPostgres(file, session, *table, columns, meter);
                    for (const QString &sql : indexStatements(*table, session.engine()))
                        session.exec(sql);
                }
                if (meter.wanted()) {
                    rowsDone += rows.value(done);
                    meter.at(allRows > 0 ? rowsDone / allRows : double(done + 1) / double(tables.size()));
                }
            }
            kept.applyTo(session);
        });
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace backup

} // namespace quenlar
