#include "platform/db/NativeConnection.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QElapsedTimer>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <exception>
#include <thread>
#include <vector>

namespace quenlar {

sqlite3 *SqliteConnection(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

PGconn *PostgresConnection(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

namespace {

// "?" marks become $1, $2, …; quoted texts and names are left as they are.
QString numberedPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
        } else {
            out += c;
        }
    }
    *count = n;
    return out;
}

// Reads every result the statement left; the first error, if any.
QString finishResults(PGconn *connection, qint64 *rows)
{
    QString error;
    while (PGresult *result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        else if (rows)
            *rows = QByteArray(PQcmdTuples(result)).toLongLong();
        PQclear(result);
    }
    return error;
}

// The values as texts for the server, which reads each as its place in the
// statement asks; a QString without characters is an empty text, not NULL.
struct BoundTexts {
    QList<QByteArray> texts;
    std::vector<const char *> pointers;

    explicit BoundTexts(const QVariantList &values)
    {
        QList<bool> nulls;
        for (const QVariant &value : values) {
            nulls << (!value.isValid() || (value.isNull() && value.typeId() != QMetaType::QString));
            if (value.typeId() == QMetaType::Bool)
                texts << (value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
            else
                texts << value.toString().toUtf8();
        }
        for (qsizetype i = 0; i < texts.size(); ++i)
            pointers.push_back(nulls.at(i) ? nullptr : texts.at(i).constData());
    }
};

QByteArray numberedText(const QString &sql, const QVariantList &values)
{
    int marks = 0;
    const QByteArray text = numberedPlaceholders(sql, &marks).toUtf8();
    if (marks != values.size())
        throw DatabaseError(QStringLiteral("パラメータの数が合いません: ") + sql);
    return text;
}

// Waits while the server works, calling waiting every few tens of
// milliseconds; returns once an answer can be read without blocking.
void waitForServer(PGconn *connection, const std::function<void()> &waiting)
{
    while (PQisBusy(connection)) {
        pollfd socket{PQsocket(connection), POLLIN, 0};
        poll(&socket, 1, 50);
        if (!PQconsumeInput(connection))
            return; // the link broke: the results say so
        if (waiting && PQisBusy(connection))
            waiting();
    }
}

} // namespace

void RequestCancel(PGconn *connection)
{
    // The request travels on a connection of its own, which a stalled
    // server holds for the whole stall: it is sent from a thread of its own,
    // and the caller waits for the statement's end within the session's
    // deadline instead.
    if (PGcancel *cancel = PQgetCancel(connection))
        std::thread([cancel] {
            char reason[256];
            PQcancel(cancel, reason, int(sizeof reason));
            PQfreeCancel(cancel);
        }).detach();
}

QList<qint64> ExecPostgresPipeline(DbSession &session, const QList<BoundStatement> &statements,
                                   const std::function<void()> &waiting)
{
    QList<qint64> rows(statements.size(), 0);
    if (statements.isEmpty())
        return rows;
    PGconn *connection = PostgresConnection(session);
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    QList<QByteArray> texts;
    for (const BoundStatement &statement : statements)
        texts << numberedText(statement.sql, statement.values);
    if (!PQenterPipelineMode(connection))
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    ServerWait wait(session);
    bool sent = true;
    for (qsizetype i = 0; i < statements.size() && sent; ++i) {
        const BoundTexts bound(statements.at(i).values);
        sent = PQsendQueryParams(connection, texts.at(i).constData(), int(bound.pointers.size()), nullptr,
                                 bound.pointers.data(), nullptr, nullptr, 0);
    }
    QString error = sent ? QString() : QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    if (!PQpipelineSync(connection) && error.isEmpty())
        error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    // Reads every answer up to the end of the pipeline, keeping the first
    // error; the connection leaves pipeline mode for the session's driver.
    auto readAnswers = [&](const std::function<void()> &whileWaiting) {
        qsizetype index = 0;
        for (;;) {
            waitForServer(connection, whileWaiting);
            PGresult *result = PQgetResult(connection);
            if (!result) {
                // One statement's answers end here; a broken link ends them all.
                if (++index > statements.size() || PQstatus(connection) == CONNECTION_BAD)
                    break;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            const bool synced = status == PGRES_PIPELINE_SYNC;
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                if (index < rows.size())
                    rows[index] = QByteArray(PQcmdTuples(result)).toLongLong();
            } else if (!synced && status != PGRES_PIPELINE_ABORTED && error.isEmpty()) {
                error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            }
            PQclear(result);
            if (synced)
                break;
        }
        PQexitPipelineMode(connection);
    };
    try {
        readAnswers(error.isEmpty() ? waiting : std::function<void()>());
    } catch (...) {
        // Given up: the server stops, and the answers left are read and dropped.
        RequestCancel(connection);
        readAnswers({});
        throw;
    }
    wait.end();
    if (!error.isEmpty())
        throw DatabaseError(error);
    return rows;
}

qint64 ExecPostgresBound(DbSession &session, const QString &sql, const QVariantList &values,
                         const std::function<void()> &waiting)
{
    PGconn *connection = PostgresConnection(session);
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    const QByteArray text = numberedText(sql, values);
    const BoundTexts bound(values);
    ServerWait wait(session);
    const int sent = values.isEmpty()
        ? PQsendQuery(connection, text.constData())
        : PQsendQueryParams(connection, text.constData(), int(bound.pointers.size()), nullptr, bound.pointers.data(),
                            nullptr, nullptr, 0);
    if (!sent)
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    try {
        waitForServer(connection, waiting);
    } catch (...) {
        // Given up: the server stops the statement, whose error is read and dropped.
        RequestCancel(connection);
        finishResults(connection, nullptr);
        throw;
    }
    qint64 rows = 0;
    const QString error = finishResults(connection, &rows);
    wait.end();
    if (!error.isEmpty())
        throw DatabaseError(error);
    return rows;
}

namespace {

struct SqliteWatch {
    const std::function<void()> *waiting = nullptr;
    QElapsedTimer sinceCall;
    std::exception_ptr givenUp;
};

// Called by SQLite every so many steps of its program; a non-zero answer
// interrupts the statement. No exception may cross SQLite's frames.
int sqliteWatchStep(void *data)
{
    auto *watch = static_cast<SqliteWatch *>(data);
    if (watch->givenUp)
        return 1;
    if (watch->sinceCall.elapsed() < 50)
        return 0;
    watch->sinceCall.restart();
    try {
        (*watch->waiting)();
    } catch (...) {
        watch->givenUp = std::current_exception();
        return 1;
    }
    return 0;
}

} // namespace

void RunSqliteWatched(DbSession &session, const std::function<void()> &work, const std::function<void()> &waiting)
{
    sqlite3 *connection = SqliteConnection(session);
    if (!connection || !waiting) {
        work();
        return;
    }
    SqliteWatch watch;
    watch.waiting = &waiting;
    watch.sinceCall.start();
    sqlite3_progress_handler(connection, 1000, sqliteWatchStep, &watch);
    try {
        work();
    } catch (...) {
        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
        // The interruption's own error gives way to what interrupted it.
        if (watch.givenUp)
            std::rethrow_exception(watch.givenUp);
        throw;
    }
    sqlite3_progress_handler(connection, 0, nullptr, nullptr);
    if (watch.givenUp)
        std::rethrow_exception(watch.givenUp);
}

void AppendCopyText(QByteArray &line, const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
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

QString FinishCopy(PGconn *connection)
{
    QString error;
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    return error;
}

} // namespace quenlar
