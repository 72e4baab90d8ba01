/*
 * Writes many rows into one table through one of two paths chosen at construction: prepared INSERT
 * statements on SQLite, or a COPY ... FROM STDIN fed tab-separated text lines on PostgreSQL. Rows
 * come either whole through add() or value by value through put*() calls closed by endRow(). On
 * SQLite, value-by-value rows are held in m_held and m_heldTexts and stepped in batches, while
 * add() steps at once after any held rows. On PostgreSQL, lines collect in m_copy and go to the
 * server each time the buffer reaches 256 KiB. flush() writes the rest; m_written counts
 * PostgreSQL rows only once flush() ends the COPY without error.
 */
#include "platform/db/DbSession.h"

#include "platform/db/NativeConnection.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace quenlar {

namespace {

// Rows one multi-row INSERT takes at most: past this the statement's program
// grows without making a step any cheaper per row.
constexpr int kBatchRows = 64;

// Builds the INSERT text with one group of placeholders per row: table visit, columns a,b and rows
// 2 give "INSERT INTO visit (a,b) VALUES (?,?),(?,?)". Names go into the text as given, so callers
// pass names the session has already checked.
QByteArray insertSql(const QString &table, const QStringList &columns, int rows)
{
    QString marks = QStringLiteral("(");
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    marks += u')';
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(u',')
                  + QStringLiteral(") VALUES ") + marks;
    for (int row = 1; row < rows; ++row)
        sql += u',' + marks;
    return sql.toUtf8();
}

} // namespace

BulkInserter::BulkInserter(DbSession &session, const QString &table, const QStringList &columns)
    : m_session(session)
    , m_table(session.checkedTable(table))
{
    // Every name is checked against the live schema and lowercased before it reaches SQL text, so
    // an unknown table or column throws here.
    for (const QString &column : columns)
        m_columns << session.checkedColumn(m_table, column);
    if (!session.isOpen() && !session.ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    if (session.isPostgres()) {
        if (!PostgresConnection(session))
            throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
        // A PostgreSQL inserter keeps m_statement null, and that is how add(), the put calls,
        // endRow() and flush() pick the COPY path. The buffer is reserved for the 256 KiB send
        // threshold plus 64 KiB for the row that crosses it.
        m_copy.reserve((1 << 18) + 65536);
        return;
    }
    sqlite3 *db = SqliteConnection(session);
    if (!db)
        throw DatabaseError(QStringLiteral("接続されていません。"));
    const QByteArray sql = insertSql(m_table, m_columns, 1);
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw DatabaseError(message);
    }
    // As many rows a statement as the engine's bound values allow; where the
    // longer statement is refused, rows go one at a time.
    const int width = int(qMax<qsizetype>(1, m_columns.size()));
    // With a limit of 32766 bound values and 5 columns, 32766 / 5 = 6553 is clamped to 64 rows.
    // With a limit of 999 and 20 columns it is 49. When the limit covers fewer than two rows, rows
    // is 1 and no batch statement is prepared.
    const int rows = qBound(1, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / width, kBatchRows);
    if (rows > 1) {
        const QByteArray batch = insertSql(m_table, m_columns, rows);
        if (sqlite3_prepare_v2(db, batch.constData(), int(batch.size()), &m_batchStatement, nullptr) == SQLITE_OK) {
            m_batchRows = rows;
        } else {
            // A refused batch leaves only the one-row statement; stepHeldRows() then steps each
            // row alone because m_batchStatement is null.
            sqlite3_finalize(m_batchStatement);
            m_batchStatement = nullptr;
        }
    }
    // m_held has one slot per column for each row of a batch, indexed row * width + place - 1;
    // text bytes are reserved at about 16 per value.
    m_held.resize(qsizetype(m_batchRows) * width);
    m_heldTexts.reserve(qsizetype(m_batchRows) * width * 16);
}

BulkInserter::~BulkInserter()
{
    sqlite3_finalize(m_statement);
    sqlite3_finalize(m_batchStatement);
    // An unfinished COPY is ended with an error message, which makes the server discard its rows
    // instead of keeping a partial load.
    if (m_copying) {
        if (PGconn *connection = PostgresConnection(m_session)) {
            PQputCopyEnd(connection, "bulk insert abandoned");
            FinishCopy(connection);
        }
    }
}

void BulkInserter::add(const QVariantList &row)
{
    // A row of the wrong width is refused before anything is bound or buffered.
    if (row.size() != m_columns.size())
        throw DatabaseError(QStringLiteral("値の数が列の数と合いません: ") + m_table);
    if (m_statement) {
        // Rows held before it go first, so the table gets the rows in order.
        if (m_rowsHeld > 0)
            stepHeldRows();
        addSqlite(row);
        return;
    }
    addCopyLine(row);
    // Sending at 262144 bytes keeps the buffer near that size however many rows are added.
    if (m_copy.size() >= (1 << 18))
        sendCopy();
}

void BulkInserter::addSqlite(const QVariantList &row)
{
    // Bound as Qt's SQLite driver binds them, so either path stores the same.
    for (int i = 0; i < row.size(); ++i) {
        const QVariant &value = row.at(i);
        const int place = i + 1;
        int rc = SQLITE_OK;
        // A null QString is not NULL here: it falls to the default case and binds as an empty
        // text, as DbSession's bindableValue turns it into "". Any other null value binds SQL
        // NULL.
        if (value.isNull() && value.typeId() != QMetaType::QString) {
            rc = sqlite3_bind_null(m_statement, place);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
                rc = sqlite3_bind_int(m_statement, place, value.toInt());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                // UInt is bound as a 64-bit integer so values above INT_MAX keep their sign.
                rc = sqlite3_bind_int64(m_statement, place, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_statement, place, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local QByteArray is gone
                // at the end of the case.
                rc = sqlite3_bind_blob(m_statement, place, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(m_statement, place, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
    }
    const int rc = sqlite3_step(m_statement);
    // The statement is reset and its bindings cleared before the result is checked, so a failed
    // row leaves it ready for the next add().
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    ++m_written;
}

void BulkInserter::addCopyLine(const QVariantList &row)
{
    for (int i = 0; i < row.size(); ++i) {
        if (i > 0)
            m_copy.append('\t');
        const QVariant &value = row.at(i);
        // NULL is written as \N, the COPY text form; a null QString, as on the SQLite path, is
        // written as an empty text.
        if (value.isNull() && value.typeId() != QMetaType::QString) {
            m_copy.append("\\N", 2);
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            m_copy.append(value.toBool() ? 't' : 'f');
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            m_copy.append(QByteArray::number(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // Seventeen significant digits reproduce any double exactly when read back, so the
            // server stores the value the caller gave.
            m_copy.append(QByteArray::number(value.toDouble(), 'g', 17));
            break;
        case QMetaType::QByteArray:
            // The two backslashes become one after COPY's own unescaping, leaving \x followed by
            // hex digits, which the server reads as bytea hex input.
            m_copy.append("\\\\x", 3).append(value.toByteArray().toHex());
            break;
        default: {
            const QByteArray text = value.toString().toUtf8();
            AppendCopyText(m_copy, text.constData(), text.size());
        }
        }
    }
    m_copy.append('\n');
    ++m_pendingRows;
}

int BulkInserter::nextPlace()
{
    // A value past the last column discards the whole half-built row before throwing, so the
    // buffers hold only complete rows.
    if (m_place >= m_columns.size()) {
        abandonRow();
        throw DatabaseError(QStringLiteral("値の数が列の数と合いません: ") + m_table);
    }
    // The first value of a row records where the row starts in m_copy and m_heldTexts;
    // abandonRow() truncates back to these marks. The row's m_held slots need no undo, because
    // m_rowsHeld has not moved and the next row overwrites them.
    if (m_place == 0) {
        m_rowStart = m_copy.size();
        m_rowTextsStart = m_heldTexts.size();
    } else if (!m_statement)
        m_copy.append('\t');
    return ++m_place;
}

// A row refused half-built leaves nothing behind.
void BulkInserter::abandonRow()
{
    m_place = 0;
    if (m_statement)
        m_heldTexts.truncate(m_rowTextsStart);
    else
        m_copy.truncate(m_rowStart);
}

void BulkInserter::putInteger(qint64 value)
{
    const int place = nextPlace();
    if (m_statement) {
        // An offset of -1 marks an integer slot; text slots carry an offset and a length into
        // m_heldTexts instead.
        m_held[qsizetype(m_rowsHeld) * m_columns.size() + place - 1] = HeldValue{value, -1, 0};
        return;
    }
    char digits[24];
    char *end = digits + sizeof digits;
    char *at = end;
    // Negating in unsigned arithmetic keeps INT64_MIN representable: -9223372036854775808 becomes
    // the magnitude 9223372036854775808. Digits are written backwards from the buffer's end, so
    // -120 yields '0', '2', '1' and then '-'. The 24 bytes hold 19 digits plus a sign.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--at = '-';
    m_copy.append(at, end - at);
}

void BulkInserter::put(bool value)
{
    if (m_statement) {
        // On SQLite a bool is held as 1 or 0, the same integer addSqlite() binds for a Bool
        // QVariant.
        putInteger(value ? 1 : 0);
        return;
    }
    nextPlace();
    m_copy.append(value ? 't' : 'f');
}

void BulkInserter::put(int value)
{
    putInteger(value);
}

void BulkInserter::put(qint64 value)
{
    putInteger(value);
}

void BulkInserter::putText(QByteArrayView utf8)
{
    const int place = nextPlace();
    if (m_statement) {
        // An offset rather than a pointer is held because later appends may move the buffer of
        // m_heldTexts before the batch is bound.
        m_held[qsizetype(m_rowsHeld) * m_columns.size() + place - 1] =
            HeldValue{0, m_heldTexts.size(), utf8.size()};
        m_heldTexts.append(utf8.data(), utf8.size());
        return;
    }
    AppendCopyText(m_copy, utf8.data(), utf8.size());
}

void BulkInserter::putString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    putText(QByteArrayView(bytes));
}

void BulkInserter::endRow()
{
    // Fewer values than columns is refused the same way as too many, discarding the row's partial
    // data.
    if (m_place != m_columns.size()) {
        abandonRow();
        throw DatabaseError(QStringLiteral("値の数が列の数と合いません: ") + m_table);
    }
    m_place = 0;
    if (m_statement) {
        // A full batch is written at once; a partial one waits for more rows, for add() or for
        // flush().
        if (++m_rowsHeld == m_batchRows)
            stepHeldRows();
        return;
    }
    m_copy.append('\n');
    ++m_pendingRows;
    if (m_copy.size() >= (1 << 18))
        sendCopy();
}

void BulkInserter::bindHeldRow(sqlite3_stmt *statement, int row, int firstPlace)
{
    const qsizetype width = m_columns.size();
    // For width 3, row 2 reads slots 6 to 8. The batch statement receives them at places 7, 8 and
    // 9 (firstPlace = row * width + 1), the one-row statement at places 1, 2 and 3.
    const HeldValue *values = m_held.constData() + row * width;
    for (qsizetype i = 0; i < width; ++i) {
        // SQLITE_STATIC binds without copying; m_heldTexts is not changed until stepHeldRows()
        // truncates it after stepping.
        const HeldValue &v = values[i];
        const int place = firstPlace + int(i);
        // An empty text is '' (never NULL): the pointer must not be null.
        const int rc = v.offset < 0 ? sqlite3_bind_int64(statement, place, v.number)
                                    : sqlite3_bind_text(statement, place,
                                                        v.size == 0 ? "" : m_heldTexts.constData() + v.offset,
                                                        int(v.size), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

// Steps the rows held: a full batch in one statement, fewer one by one.
// Whatever happens, they are no longer held.
void BulkInserter::stepHeldRows()
{
    // m_rowsHeld is cleared before stepping, so when a step throws the rows are dropped rather
    // than stepped again by a later call.
    const int held = m_rowsHeld;
    m_rowsHeld = 0;
    const auto step = [this](sqlite3_stmt *statement) {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
    };
    try {
        // Only a full batch uses the batch statement, whose placeholder count is fixed at
        // m_batchRows rows; a shorter tail from flush() or add() goes row by row. On a failure
        // midway, rows already stepped stay counted in m_written.
        if (held == m_batchRows && m_batchStatement) {
            for (int row = 0; row < held; ++row)
                bindHeldRow(m_batchStatement, row, row * int(m_columns.size()) + 1);
            step(m_batchStatement);
            m_written += held;
        } else {
            for (int row = 0; row < held; ++row) {
                bindHeldRow(m_statement, row, 1);
                step(m_statement);
                ++m_written;
            }
        }
    } catch (const DatabaseError &) {
        // The text bytes go on failure too, matching m_rowsHeld already being zero.
        m_heldTexts.truncate(0);
        throw;
    }
    m_heldTexts.truncate(0);
}

// Hands the rows made so far to the server, starting the copy on first use.
void BulkInserter::sendCopy()
{
    PGconn *connection = PostgresConnection(m_session);
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    // The COPY is started by the first send, so an inserter that never gets a row never opens one.
    // When the server does not enter COPY_IN, the buffered rows and the pending count are dropped
    // and the server's message is thrown.
    if (!m_copying) {
        const QByteArray sql = (QStringLiteral("COPY ") + m_table + QStringLiteral(" (") + m_columns.join(u',')
                                + QStringLiteral(") FROM STDIN"))
                                   .toUtf8();
        PGresult *started = PQexec(connection, sql.constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        const QString startError = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
        PQclear(started);
        if (!copying) {
            FinishCopy(connection);
            m_copy.resize(0);
            m_pendingRows = 0;
            throw DatabaseError(startError);
        }
        m_copying = true;
        m_copyError.clear();
    }
    // After the first failed send, later data is dropped unsent and the error waits in m_copyError
    // for flush(). PQputCopyData returns 1 when the data was queued.
    if (m_copyError.isEmpty() && !m_copy.isEmpty()
        && PQputCopyData(connection, m_copy.constData(), int(m_copy.size())) != 1)
        m_copyError = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    m_copy.resize(0);
}

void BulkInserter::flush()
{
    if (m_statement) {
        if (m_rowsHeld > 0)
            stepHeldRows();
        return;
    }
    // Nothing to end when no row was made and no COPY began.
    if (m_pendingRows == 0 && !m_copying)
        return;
    sendCopy();
    PGconn *connection = PostgresConnection(m_session);
    // A null message ends the COPY normally; a message makes the server fail it, so rows already
    // sent are not kept after a send error.
    PQputCopyEnd(connection, m_copyError.isEmpty() ? nullptr : "bulk insert failed");
    const QString copyError = FinishCopy(connection);
    m_copying = false;
    // A send error is reported in preference to the server's final result. Rows are added to
    // m_written only when neither exists, and the pending count is cleared either way.
    const QString error = m_copyError.isEmpty() ? copyError : m_copyError;
    const int rows = m_pendingRows;
    m_pendingRows = 0;
    if (!error.isEmpty())
        throw DatabaseError(error);
    m_written += rows;
}

} // namespace quenlar
