#include "platform/db/Backup.h"

#include "platform/Crypto.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSysInfo>

#include <atomic>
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

// Removes the temporary files that backups of this computer left in the
// folder when their process was killed (temporary names of processes still
// running, and of other computers, are left alone).
void removeStaleTempFiles(const QString &folder)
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

// The row order a digest reads a table in: by its key, else by every column.
QString digestOrder(const QString &table, const QStringList &columns)
{
    const TableDef *def = schema::findTable(table);
    if (def && !def->key.isEmpty() && columns.contains(def->key))
        return def->key;
    return columns.join(u',');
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

// The SQLite connection under a session: the digest reads every value of
// the file, and SQLite's own calls read them without a QVariant each.
sqlite3 *sqliteHandle(DbSession &file)
{
    const QVariant handle = file.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(kNotABackup);
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db)
        throw DatabaseError(kNotABackup);
    return db;
}

// SHA-256 (hex) of the information and of every row of the listed tables
// of a backup file, each value with its kind, so a changed byte anywhere in
// the copied data gives another digest.
QString computeRowsDigest(DbSession &file, const BackupInfo &info)
{
    DigestStream hash;
    hash.text('D', info.description.toUtf8());
    hash.text('C', info.createdAt.toString(Qt::ISODate).toUtf8());
    hash.text('P', info.product.toUtf8());
    hash.text('L', info.tables.join(u',').toUtf8());
    hash.text('V', QByteArray::number(info.schemaVersion));
    sqlite3 *db = sqliteHandle(file);
    for (const QString &table : info.tables) {
        if (!isPlainIdentifier(table) || !file.hasTable(table))
            throw DatabaseError(kNotABackup + QStringLiteral(" (") + table + u')');
        QStringList columns = file.columns(table);
        columns.sort();
        hash.text('T', table.toUtf8());
        hash.text('H', columns.join(u',').toUtf8());
        const QByteArray sql = (QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table
                                + QStringLiteral(" ORDER BY ") + digestOrder(table, columns))
                                   .toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(statement);
            throw DatabaseError(kNotABackup + u' ' + message);
        }
        const int count = int(columns.size());
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            hash.raw("\nR", 2);
            for (int i = 0; i < count; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL:
                    hash.raw("N", 1);
                    break;
                case SQLITE_INTEGER:
                    hash.integer(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT:
                    hash.text('F', QByteArray::number(sqlite3_column_double(statement, i), 'g', 17));
                    break;
                case SQLITE_BLOB: {
                    const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, i));
                    hash.text('B', data, sqlite3_column_bytes(statement, i));
                    break;
                }
                default: {
                    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                    hash.text('S', data, sqlite3_column_bytes(statement, i));
                }
                }
            }
        }
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throw DatabaseError(kNotABackup + u' ' + message);
    }
    return hash.hex();
}

// Writes backup_info with the digest of what the file holds by now.
void writeBackupInfo(DbSession &file, const BackupInfo &info)
{
    const QString digest = computeRowsDigest(file, info);
    file.exec(backupInfoDdl());
    file.exec(QStringLiteral("INSERT INTO backup_info (description, created, product, tables, schema_version, digest) "
                             "VALUES (?, ?, ?, ?, ?, ?)"),
              {info.description, info.createdAt.toString(Qt::ISODate), info.product, info.tables.join(u','),
               info.schemaVersion, digest});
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

// The columns that hold anything but their default in some row; the others
// take their default in the copy, which saves most of the values of the
// wide record tables.
QStringList columnsInUse(DbSession &from, const TableDef &table, const QStringList &columns)
{
    QStringList tests;
    for (const QString &column : columns) {
        switch (table.kindOf(column)) {
        case ColumnKind::Key:
            tests << QStringLiteral("1");
            break;
        case ColumnKind::Flag:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" = TRUE THEN 1 ELSE 0 END)");
            break;
        case ColumnKind::Date:
        case ColumnKind::Number:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" <> 0 THEN 1 ELSE 0 END)");
            break;
        case ColumnKind::Time:
        case ColumnKind::NullableNumber:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" IS NOT NULL THEN 1 ELSE 0 END)");
            break;
        case ColumnKind::Text:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" <> '' THEN 1 ELSE 0 END)");
            break;
        }
    }
    // A null in a column that should have none is copied as it is.
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnKind kind = table.kindOf(columns.at(i));
        if (kind != ColumnKind::Time && kind != ColumnKind::NullableNumber && kind != ColumnKind::Key)
            tests[i] = QStringLiteral("MAX(CASE WHEN ") + columns.at(i) + QStringLiteral(" IS NULL THEN 1 ELSE 0 END) + ")
                       + tests.at(i);
    }
    const auto row = from.firstRow(QStringLiteral("SELECT ") + tests.join(u',') + QStringLiteral(" FROM ") + table.name);
    QStringList used;
    for (int i = 0; i < columns.size(); ++i)
        if (!row || row->value(i).isNull() || row->value(i).toInt() != 0)
            used << columns.at(i);
    return used;
}

// The columns a copy carries: a table without a key of its own keeps every
// column, so a row of nothing but defaults still makes a row; columns the
// schema does not name are always copied as they are.
QStringList columnsToCopy(DbSession &from, const TableDef &table, const QStringList &allColumns)
{
    QStringList known;
    QStringList extra;
    for (const QString &column : allColumns)
        (table.hasColumn(column) ? known : extra) << column;
    return (table.key.isEmpty() ? known : columnsInUse(from, table, known)) + extra;
}

// The PostgreSQL connection under a session, for COPY.
PGconn *postgresHandle(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    return connection;
}

// Appends a text in COPY's text format.
void appendCopyText(QByteArray &line, const char *data, int size)
{
    for (int i = 0; i < size; ++i) {
        const char ch = data[i];
        switch (ch) {
        case '\\': line.append("\\\\", 2); break;
        case '\n': line.append("\\n", 2); break;
        case '\r': line.append("\\r", 2); break;
        case '\t': line.append("\\t", 2); break;
        default: line.append(ch);
        }
    }
}

// Reads the result a finished (or abandoned) COPY leaves; its error, if any.
QString finishCopy(PGconn *connection)
{
    QString error;
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    return error;
}

// Copies the rows of one table of a backup file into PostgreSQL with COPY,
// read through SQLite's own calls: the restore's rows never pass through a
// bound statement each.
void copyTableIntoPostgres(DbSession &file, DbSession &to, const TableDef &table, const QStringList &allColumns)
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
    const QByteArray copy = (QStringLiteral("COPY ") + to.checkedTable(table.name) + QStringLiteral(" (")
                             + columns.join(u',') + QStringLiteral(") FROM STDIN"))
                                .toUtf8();
    PGresult *started = PQexec(connection, copy.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    const QString startError = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
    PQclear(started);
    if (!copying) {
        sqlite3_finalize(statement);
        finishCopy(connection);
        throw DatabaseError(startError);
    }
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
                appendCopyText(buffer, reinterpret_cast<const char *>(sqlite3_column_text(statement, i)),
                               sqlite3_column_bytes(statement, i));
            }
        }
        buffer.append('\n');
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
    const QString copyError = finishCopy(connection);
    if (!error.isEmpty())
        throw DatabaseError(error);
    if (!copyError.isEmpty())
        throw DatabaseError(copyError);
}

// Copies the rows of one PostgreSQL table into the backup file: COPY sends
// them in its text format in large pieces, and each row goes in through one
// prepared SQLite statement, flags as 1/0.
void copyTableFromPostgres(DbSession &from, DbSession &file, const TableDef &table, const QStringList &allColumns)
{
    const QStringList columns = columnsToCopy(from, table, allColumns);
    QList<bool> isFlag;
    QStringList marks;
    for (const QString &column : columns) {
        file.checkedColumn(table.name, column);
        isFlag << (table.hasColumn(column) && table.kindOf(column) == ColumnKind::Flag);
        marks << QStringLiteral("?");
    }
    sqlite3 *db = sqliteHandle(file);
    const QByteArray insert = (QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (") + columns.join(u',')
                               + QStringLiteral(") VALUES (") + marks.join(u',') + u')')
                                  .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, insert.constData(), int(insert.size()), &statement, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        throw DatabaseError(message);
    }
    PGconn *connection = postgresHandle(from);
    const QByteArray copy = (QStringLiteral("COPY (SELECT ") + columns.join(u',') + QStringLiteral(" FROM ")
                             + table.name + orderByFor(table, columns) + QStringLiteral(") TO STDOUT"))
                                .toUtf8();
    PGresult *started = PQexec(connection, copy.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
    const QString startError = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
    PQclear(started);
    if (!copying) {
        sqlite3_finalize(statement);
        finishCopy(connection);
        throw DatabaseError(startError);
    }
    const int count = int(columns.size());
    QString error;
    QByteArray field;
    for (;;) {
        char *line = nullptr;
        const int size = PQgetCopyData(connection, &line, 0);
        if (size < 0) {
            if (size == -2)
                error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
            break;
        }
        if (!error.isEmpty()) { // the rest is read and dropped
            PQfreemem(line);
            continue;
        }
        const char *at = line;
        const char *end = line + size;
        if (end > at && end[-1] == '\n')
            --end;
        int column = 0;
        while (column < count && at <= end) {
            const char *stop = static_cast<const char *>(std::memchr(at, '\t', size_t(end - at)));
            if (!stop)
                stop = end;
            const int place = column + 1;
            if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
                sqlite3_bind_null(statement, place);
            } else if (isFlag.at(column)) {
                sqlite3_bind_int(statement, place, (stop > at && at[0] == 't') ? 1 : 0);
            } else {
                field.resize(0);
                for (const char *c = at; c < stop; ++c) {
                    if (*c != '\\' || c + 1 >= stop) {
                        field.append(*c);
                        continue;
                    }
                    switch (*++c) {
                    case 'n': field.append('\n'); break;
                    case 'r': field.append('\r'); break;
                    case 't': field.append('\t'); break;
                    case 'b': field.append('\b'); break;
                    case 'f': field.append('\f'); break;
                    case 'v': field.append('\v'); break;
                    default: field.append(*c);
                    }
                }
                sqlite3_bind_text(statement, place, field.constData(), int(field.size()), SQLITE_TRANSIENT);
            }
            ++column;
            at = stop + 1;
        }
        PQfreemem(line);
        if (column != count) {
            error = kNotABackup;
        } else if (sqlite3_step(statement) != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    sqlite3_finalize(statement);
    const QString copyError = finishCopy(connection);
    if (!error.isEmpty())
        throw DatabaseError(error);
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

void backupFromSqlite(DbSession &session, const QString &tempPath, const BackupInfo &info)
{
    // VACUUM INTO takes its file name as a bound value.
    session.exec(QStringLiteral("VACUUM INTO ?"), {tempPath});
    DbSession file;
    DbParams params;
    params.sqlitePath = tempPath;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(error);
    // The file is flushed and renamed when done: no journal, no WAL, and a
    // backup that opens read-only anywhere.
    file.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    file.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    file.runInTransaction([&] {
        for (const QString &table : file.tables())
            if (!info.tables.contains(table))
                file.exec(QStringLiteral("DROP TABLE ") + table);
        writeBackupInfo(file, info);
    });
    file.close();
}

void backupFromPostgres(DbSession &session, const QString &tempPath, const BackupInfo &info)
{
    DbSession file;
    DbParams params;
    params.sqlitePath = tempPath;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(error);
    file.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    file.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    file.exec(QStringLiteral("PRAGMA cache_size=-262144"));
    // One snapshot of the server's data for every table.
    DbTransaction snapshot(session);
    session.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    file.runInTransaction([&] {
        for (const QString &name : info.tables) {
            const TableDef *table = schema::findTable(name);
            file.exec(schema::createStatements(*table, DbEngine::SQLite).constFirst());
            const QStringList columns = copyEveryColumn(session, file, *table);
            copyTableFromPostgres(session, file, *table, columns);
            // Indexes built over the rows cost less than kept up row by row.
            for (const QString &sql : indexStatements(*table, DbEngine::SQLite))
                file.exec(sql);
        }
        writeBackupInfo(file, info);
    });
    snapshot.commit();
    file.exec(QStringLiteral("PRAGMA synchronous=FULL"));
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
                        const QString &comment, const QDateTime &createdAt)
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

    removeStaleTempFiles(QFileInfo(path).absolutePath());
    TempFileGuard temp{makePrivateTempFile(path)};
    if (session.isPostgres())
        backupFromPostgres(session, temp.path, info);
    else
        backupFromSqlite(session, temp.path, info);
    renameOver(temp.path, path);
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

// Compares the file's rows with the digest its backup_info recorded; any
// difference refuses the restore before anything is written.
static void verifyRowsDigest(DbSession &file, const BackupInfo &info)
{
    QString actual;
    try {
        actual = computeRowsDigest(file, info);
    } catch (const DatabaseError &e) {
        throw DatabaseError(QStringLiteral("復元が失敗しました。") + e.message());
    }
    if (info.digest.isEmpty() || actual != info.digest)
        throw DatabaseError(QStringLiteral("復元が失敗しました。バックアップファイルの内容が作成時と違います。"));
}

BackupInfo restoreBackup(DbSession &session, const QString &path, const QString &expectedProduct)
{
    const BackupInfo info = readBackupInfo(path);
    if (!expectedProduct.isEmpty() && info.softwareName() != expectedProduct)
        throw DatabaseError(QStringLiteral("バックファイルが違います。(") + info.softwareName() + u')');
    if (info.schemaVersion > schema::kSchemaVersion)
        throw DatabaseError(QStringLiteral("新しい版で作られたバックアップは復元できません。"));

    DbSession file;
    openBackupFile(file, path);
    QString check;
    try {
        check = file.scalar(QStringLiteral("PRAGMA quick_check")).toString();
    } catch (const DatabaseError &e) {
        throw DatabaseError(kNotABackup + u' ' + e.message());
    }
    if (check != u"ok")
        throw DatabaseError(kNotABackup + u' ' + check);
    verifyRowsDigest(file, info);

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
    // Tables the database lacks are made first, empty.
    session.runInTransaction([&] {
        for (const TableDef *table : tables)
            if (!session.hasTable(table->name))
                for (const QString &sql : schema::createStatements(*table, session.engine()))
                    session.exec(sql);
    });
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
    };
    try {
        // All or nothing: a failure rolls every table back to what it was.
        session.runInTransaction([&] {
            if (!attach) {
                // TRUNCATE leaves no dead rows behind, and is undone with
                // the transaction if the restore fails.
                QStringList names;
                for (const TableDef *table : tables)
                    names << table->name;
                session.exec(QStringLiteral("TRUNCATE TABLE ") + names.join(u','));
            }
            for (const TableDef *table : tables) {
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
                    copyTableIntoPostgres(file, session, *table, columns);
                    for (const QString &sql : indexStatements(*table, session.engine()))
                        session.exec(sql);
                }
                if (!table->key.isEmpty())
                    session.resetKeySequence(table->name, table->key);
            }
        });
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return info;
}

} // namespace backup

} // namespace quenlar
