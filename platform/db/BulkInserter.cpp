#include "platform/db/DbSession.h"

#include "platform/db/NativeConnection.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace quenlar {

BulkInserter::BulkInserter(DbSession &session, const QString &table, const QStringList &columns)
    : m_session(session)
    , m_table(session.checkedTable(table))
{
    for (const QString &column : columns)
        m_columns << session.checkedColumn(m_table, column);
    if (!session.isOpen() && !session.ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    if (session.isPostgres()) {
        if (!PostgresConnection(session))
            throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
        m_copy.reserve((1 << 18) + 65536);
        return;
    }
    sqlite3 *db = SqliteConnection(session);
    if (!db)
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    const QByteArray sql = (QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") + m_columns.join(u',')
                            + QStringLiteral(") VALUES (") + marks.join(u',') + u')')
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw DatabaseError(message);
    }
}

BulkInserter::~BulkInserter()
{
    sqlite3_finalize(m_statement);
    if (m_copying) {
        if (PGconn *connection = PostgresConnection(m_session)) {
            PQputCopyEnd(connection, "bulk insert abandoned");
            FinishCopy(connection);
        }
    }
}

void BulkInserter::add(const QVariantList &row)
{
    if (row.size() != m_columns.size())
        throw DatabaseError(QStringLiteral("値の数が列の数と合いません: ") + m_table);
    if (m_statement) {
        addSqlite(row);
        return;
    }
    addCopyLine(row);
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
                rc = sqlite3_bind_int64(m_statement, place, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_statement, place, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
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
            m_copy.append(QByteArray::number(value.toDouble(), 'g', 17));
            break;
        case QMetaType::QByteArray:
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
    if (m_place >= m_columns.size()) {
        abandonRow();
        throw DatabaseError(QStringLiteral("値の数が列の数と合いません: ") + m_table);
    }
    if (m_place == 0)
        m_rowStart = m_copy.size();
    else if (!m_statement)
        m_copy.append('\t');
    return ++m_place;
}

// A row refused half-built leaves nothing behind.
void BulkInserter::abandonRow()
{
    m_place = 0;
    if (m_statement)
        sqlite3_clear_bindings(m_statement);
    else
        m_copy.truncate(m_rowStart);
}

void BulkInserter::putInteger(qint64 value)
{
    const int place = nextPlace();
    if (m_statement) {
        const int rc = sqlite3_bind_int64(m_statement, place, value);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
        return;
    }
    char digits[24];
    char *end = digits + sizeof digits;
    char *at = end;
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
        // An empty text is '' (never NULL): the pointer must not be null.
        const int rc = sqlite3_bind_text(m_statement, place, utf8.isEmpty() ? "" : utf8.data(), int(utf8.size()),
                                         SQLITE_STATIC);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
        return;
    }
    AppendCopyText(m_copy, utf8.data(), utf8.size());
}

void BulkInserter::putString(const QString &text)
{
    if (!m_statement) {
        const QByteArray bytes = text.toUtf8();
        putText(QByteArrayView(bytes));
        return;
    }
    if (m_place >= m_columns.size())
        nextPlace(); // throws: one value too many
    if (m_rowTexts.size() < m_columns.size())
        m_rowTexts.resize(m_columns.size());
    QByteArray &kept = m_rowTexts[m_place];
    kept = text.toUtf8();
    putText(QByteArrayView(kept));
}

void BulkInserter::endRow()
{
    if (m_place != m_columns.size()) {
        abandonRow();
        throw DatabaseError(QStringLiteral("値の数が列の数と合いません: ") + m_table);
    }
    m_place = 0;
    if (m_statement) {
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
        ++m_written;
        return;
    }
    m_copy.append('\n');
    ++m_pendingRows;
    if (m_copy.size() >= (1 << 18))
        sendCopy();
}

// Hands the rows made so far to the server, starting the copy on first use.
void BulkInserter::sendCopy()
{
    PGconn *connection = PostgresConnection(m_session);
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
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
    if (m_copyError.isEmpty() && !m_copy.isEmpty()
        && PQputCopyData(connection, m_copy.constData(), int(m_copy.size())) != 1)
        m_copyError = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    m_copy.resize(0);
}

void BulkInserter::flush()
{
    if (m_statement || (m_pendingRows == 0 && !m_copying))
        return;
    sendCopy();
    PGconn *connection = PostgresConnection(m_session);
    PQputCopyEnd(connection, m_copyError.isEmpty() ? nullptr : "bulk insert failed");
    const QString copyError = FinishCopy(connection);
    m_copying = false;
    const QString error = m_copyError.isEmpty() ? copyError : m_copyError;
    const int rows = m_pendingRows;
    m_pendingRows = 0;
    if (!error.isEmpty())
        throw DatabaseError(error);
    m_written += rows;
}

} // namespace quenlar
