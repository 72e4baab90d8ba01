#include "platform/db/BackupPostgresCopy.h"

#include "platform/db/BackupFile.h"
#include "platform/db/NativeConnection.h"

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace quenlar {

namespace backup {

namespace {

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
void startCopy(PGconn *connection, const QString &sql, ExecStatusType wanted, sqlite3_stmt *statement,
               ServerWait &wait)
{
    PGresult *started = PQexec(connection, sql.toUtf8().constData());
    const bool copying = PQresultStatus(started) == wanted;
    const QString startError = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
    PQclear(started);
    if (!copying) {
        sqlite3_finalize(statement);
        FinishCopy(connection);
        wait.end();
        throw DatabaseError(startError);
    }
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
            RequestCancel(connection);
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

} // namespace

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
    ServerWait wait(to);
    startCopy(connection,
              QStringLiteral("COPY ") + to.checkedTable(table.name) + QStringLiteral(" (") + columns.join(u',')
                  + QStringLiteral(") FROM STDIN"),
              PGRES_COPY_IN, statement, wait);
    QByteArray buffer;
    buffer.reserve((1 << 20) + 65536);
    QString error;
    const int count = int(columns.size());
    qint64 rows = 0;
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
        if ((++rows & 1023) == 0 && meter.stopping())
            error = QStringLiteral("復元を中止しました。");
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
    wait.end();
    if (!error.isEmpty())
        throw DatabaseError(error);
    if (!copyError.isEmpty())
        throw DatabaseError(copyError);
}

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
    ServerWait wait(from);
    startCopy(connection,
              QStringLiteral("COPY (SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table.name
                  + (table.key.isEmpty() ? orderByFor(table, columns) : QString()) + QStringLiteral(") TO STDOUT"),
              PGRES_COPY_OUT, nullptr, wait);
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
        // The caller's thread hears its stop; the reader then cancels the server.
        if (writeError.isEmpty() && tally.tellsMeter && tally.meter.stopping()) {
            writeError = QStringLiteral("バックアップを中止しました。");
            queue.abandon();
        }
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
    wait.end();
    if (!writeError.isEmpty())
        throw DatabaseError(writeError);
    if (!readError.isEmpty())
        throw DatabaseError(readError);
    if (!copyError.isEmpty())
        throw DatabaseError(copyError);
}

} // namespace backup

} // namespace quenlar
