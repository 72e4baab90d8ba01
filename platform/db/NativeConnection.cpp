/*
 * Reaches under a DbSession's Qt SQL driver to its native libpq or SQLite handle, so statements
 * can run with progress callbacks and can be given up. PostgreSQL statements have their "?" marks
 * renumbered to $n, get their values bound as text, and are sent asynchronously. They are then
 * waited on with poll while a waiting callback runs. An exception from that callback cancels the
 * statement on the server and drains what is left before it is rethrown. SQLite work is watched
 * through a progress handler that calls the callback, stores any exception and interrupts the
 * engine. BackgroundStatements runs one SQL text on a separate connection in its own thread.
 */
#include "platform/db/NativeConnection.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace quenlar {

sqlite3 *SqliteConnection(DbSession &session)
{
    // The driver hands its handle inside a QVariant. Only a value whose type name is sqlite3* is
    // unwrapped, so a session on any other driver gives nullptr.
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

PGconn *PostgresConnection(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    // Both type names are accepted as the libpq handle.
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
    // Quote state is toggled on the matching quote character. For example, "a = '?' and b = ?"
    // becomes "a = '?' and b = $1" with a count of 1.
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
    // libpq needs every result read until a null comes back before the connection accepts another
    // command. The first failing message is kept, and every result is freed.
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
    // Each texts entry owns its bytes, and pointers holds the matching position's pointer, or null
    // for SQL NULL. The pointers stay valid only as long as this object lives.
    QList<QByteArray> texts;
    std::vector<const char *> pointers;

    explicit BoundTexts(const QVariantList &values)
    {
        QList<bool> nulls;
        for (const QVariant &value : values) {
            // An invalid variant or a null non-string is sent as NULL. For example, a null int
            // variant becomes NULL, while QVariant(QString()) becomes an empty text.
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
    // A count of marks that differs from the values throws before anything reaches the server.
    if (marks != values.size())
        throw DatabaseError(QStringLiteral("パラメータの数が合いません: ") + sql);
    return text;
}

// Waits while the server works, calling waiting every few tens of
// milliseconds; returns once an answer can be read without blocking.
void waitForServer(PGconn *connection, const std::function<void()> &waiting)
{
    // Each round waits up to 50 ms for the socket to become readable, then takes in what arrived.
    // The callback runs only while the server is still busy. An exception from it leaves this
    // function and reaches the caller's give-up path.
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

// When PQgetCancel gives nothing, no request is sent. The thread owns the cancel object and frees
// it. The reason buffer takes any error text, which is dropped.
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

// done is set by the worker thread as its last step and read by running() and wait() on the
// owner's thread.
struct BackgroundStatements::Running {
    std::thread thread;
    std::atomic<bool> done{false};
};

// Joining keeps the Running object alive while the thread can still write done through its raw
// pointer.
BackgroundStatements::~BackgroundStatements()
{
    if (m_running && m_running->thread.joinable())
        m_running->thread.join();
}

void BackgroundStatements::start(const DbParams &params, const QByteArray &sql)
{
    // Any earlier run is finished first, so at most one runs at a time.
    wait();
    // An unknown sslmode falls back to prefer, and the connect time-out is at least 1 second.
    static const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                      QStringLiteral("require"), QStringLiteral("verify-ca"),
                                      QStringLiteral("verify-full")};
    QList<QByteArray> keys{"host", "port", "user", "dbname", "sslmode", "connect_timeout"};
    QList<QByteArray> values{params.host.toUtf8(), QByteArray::number(params.port > 0 ? params.port : 5432),
                             params.user.toUtf8(), params.database.toUtf8(),
                             sslModes.contains(params.sslmode) ? params.sslmode.toUtf8() : QByteArray("prefer"),
                             QByteArray::number(qMax(1, params.connectTimeoutSeconds))};
    if (!params.password.isEmpty()) {
        keys << "password";
        values << params.password.toUtf8();
    }
    auto running = std::make_shared<Running>();
    // keys, values and sql are copied into the thread, so params may go away after start returns.
    // The raw Running pointer stays valid because m_running holds it until the thread is joined.
    running->thread = std::thread([running = running.get(), keys, values, sql] {
        std::vector<const char *> k;
        std::vector<const char *> v;
        // The C string arrays are built in the thread from its own copies, ending in the null
        // entries libpq expects.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            k.push_back(keys.at(i).constData());
            v.push_back(values.at(i).constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        // A failure leaves the table to the next run, which drops it anyway.
        PGconn *connection = PQconnectdbParams(k.data(), v.data(), 0);
        if (connection && PQstatus(connection) == CONNECTION_OK)
            PQclear(PQexec(connection, sql.constData()));
        PQfinish(connection);
        // done is set only after the connection is closed, so wait's join returns promptly.
        running->done = true;
    });
    m_running = std::move(running);
}

bool BackgroundStatements::running() const
{
    return m_running && !m_running->done;
}

// done is polled every 50 ms, with waiting called after each sleep. An exception from waiting
// leaves m_running in place, and a later wait or the destructor still joins the thread.
void BackgroundStatements::wait(const std::function<void()> &waiting)
{
    if (!m_running)
        return;
    while (!m_running->done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waiting)
            waiting();
    }
    if (m_running->thread.joinable())
        m_running->thread.join();
    m_running.reset();
}

QList<qint64> ExecPostgresPipeline(DbSession &session, const QList<BoundStatement> &statements,
                                   const std::function<void()> &waiting)
{
    // One row count per statement, 0 until an answer says otherwise. An empty list returns without
    // touching the connection.
    QList<qint64> rows(statements.size(), 0);
    if (statements.isEmpty())
        return rows;
    PGconn *connection = PostgresConnection(session);
    if (!connection)
        throw DatabaseError(QStringLiteral("PostgreSQL に接続されていません。"));
    QList<QByteArray> texts;
    // Every text is numbered before pipeline mode starts, so a mismatch throws while nothing has
    // been sent.
    for (const BoundStatement &statement : statements)
        texts << numberedText(statement.sql, statement.values);
    if (!PQenterPipelineMode(connection))
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    ServerWait wait(session);
    bool sent = true;
    // Sending stops at the first failure, but the sync below still goes out so the pipeline has an
    // end to read up to.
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
        // index counts statements: each statement's answers end with a null result. For two
        // statements the sequence is r0, null (index 1), r1, null (index 2), then the sync, which
        // ends the loop.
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
        // When sending already failed, no callback is passed, so draining cannot be interrupted.
        readAnswers(error.isEmpty() ? waiting : std::function<void()>());
    } catch (...) {
        // Given up: the server stops, and the answers left are read and dropped.
        RequestCancel(connection);
        // The second drain runs without a callback, so nothing can throw while the pipeline is
        // emptied and left.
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
    // Without values the plain PQsendQuery is used, which lets a text without marks carry more
    // than one statement.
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
    // rows takes the count of the last result that reports one.
    const QString error = finishResults(connection, &rows);
    wait.end();
    if (!error.isEmpty())
        throw DatabaseError(error);
    return rows;
}

namespace {

// SQLite calls the watch after this many instructions of a statement.
constexpr int kSqliteWatchInstructions = 1000;

// waiting is borrowed from the caller. calls counts every handler call, and kilosteps optionally
// points at an outside counter raised on each call until a give-up.
struct SqliteWatch {
    const std::function<void()> *waiting = nullptr;
    QElapsedTimer sinceCall;
    std::exception_ptr givenUp;
    qint64 calls = 0;
    qint64 *kilosteps = nullptr;
};

// Called by SQLite every so many steps of its program; a non-zero answer
// interrupts the statement. No exception may cross SQLite's frames.
int sqliteWatchStep(void *data)
{
    auto *watch = static_cast<SqliteWatch *>(data);
    ++watch->calls;
    // Once an exception is stored, every later call answers 1, so the engine stays interrupted.
    if (watch->givenUp)
        return 1;
    if (watch->kilosteps)
        ++*watch->kilosteps;
    // Without a callback, or within 50 ms of its last call, the statement simply goes on.
    if (!watch->waiting || !*watch->waiting || watch->sinceCall.elapsed() < 50)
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

namespace {

// The handler points at a watch on the caller's stack, so it is removed on every path before
// anything is rethrown.
void runSqliteWatch(sqlite3 *connection, SqliteWatch &watch, const std::function<void()> &work)
{
    watch.sinceCall.start();
    sqlite3_progress_handler(connection, kSqliteWatchInstructions, sqliteWatchStep, &watch);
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

} // namespace

void RunSqliteWatched(DbSession &session, const std::function<void()> &work, const std::function<void()> &waiting)
{
    sqlite3 *connection = SqliteConnection(session);
    // With no SQLite handle or no callback, the work runs unwatched.
    if (!connection || !waiting) {
        work();
        return;
    }
    SqliteWatch watch;
    watch.waiting = &waiting;
    runSqliteWatch(connection, watch, work);
}

namespace {

QList<QVariantList> selectSqliteWatched(DbSession &session, sqlite3 *connection, const QString &sql,
                                        const QVariantList &values, const std::function<void(qint64)> &working)
{
    SqliteWatch watch;
    // Progress is reported in engine instructions: 37 handler calls report 37000.
    const std::function<void()> waiting = [&] { working(watch.calls * kSqliteWatchInstructions); };
    watch.waiting = &waiting;
    QList<QVariantList> rows;
    runSqliteWatch(connection, watch, [&] {
        rows = session.allValues(sql, values);
        // An interruption met while the rows were read ends the reading
        // without an error of the query's own.
        if (watch.givenUp)
            std::rethrow_exception(watch.givenUp);
    });
    working(watch.calls * kSqliteWatchInstructions);
    return rows;
}

// Rows read between two calls of working while the server streams them.
constexpr qint64 kRowsBetweenCalls = 1000;

// Rows arrive one result each in single-row mode, which libpq allows only right after the send.
// Values are read as text into QString, and NULL becomes an invalid QVariant.
QList<QVariantList> selectPostgresWatched(DbSession &session, PGconn *connection, const QString &sql,
                                          const QVariantList &values, const std::function<void(qint64)> &working)
{
    const QByteArray text = numberedText(sql, values);
    const BoundTexts bound(values);
    ServerWait wait(session);
    if (!PQsendQueryParams(connection, text.constData(), int(bound.pointers.size()), nullptr, bound.pointers.data(),
                           nullptr, nullptr, 0))
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    PQsetSingleRowMode(connection);
    QList<QVariantList> rows;
    QString error;
    const std::function<void()> waiting = [&] { working(rows.size()); };
    try {
        for (;;) {
            waitForServer(connection, waiting);
            PGresult *result = PQgetResult(connection);
            if (!result)
                break;
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                const int columns = PQnfields(result);
                QVariantList row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    row << (PQgetisnull(result, 0, c)
                                ? QVariant()
                                : QVariant(QString::fromUtf8(PQgetvalue(result, 0, c), PQgetlength(result, 0, c))));
                rows << row;
                // working is called at 1000, 2000, … rows, and also during each wait with the
                // count so far.
                if (rows.size() % kRowsBetweenCalls == 0)
                    working(rows.size());
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && error.isEmpty()) {
                error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            }
            PQclear(result);
        }
    } catch (...) {
        // Given up: the server stops, and what it still sends is dropped.
        RequestCancel(connection);
        finishResults(connection, nullptr);
        throw;
    }
    wait.end();
    if (!error.isEmpty())
        throw DatabaseError(error);
    working(rows.size());
    return rows;
}

} // namespace

QList<QVariantList> SelectWatched(DbSession &session, const QString &sql, const QVariantList &values,
                                  const std::function<void(qint64 work)> &working)
{
    // A PostgreSQL handle is tried first and SQLite second; with neither, the call throws.
    if (PGconn *connection = PostgresConnection(session))
        return selectPostgresWatched(session, connection, sql, values, working);
    if (sqlite3 *connection = SqliteConnection(session))
        return selectSqliteWatched(session, connection, sql, values, working);
    throw DatabaseError(QStringLiteral("データベースに接続されていません。"));
}

namespace {

struct SqliteCount {
    SqliteProgress progress;
    const std::function<void(const SqliteProgress &)> *waiting = nullptr;
};

// Returns its argument unchanged while counting the call, so wrapping a column in
// quenlar_counted(x) counts rows without changing results.
void sqliteCounted(sqlite3_context *context, int, sqlite3_value **values)
{
    ++static_cast<SqliteCount *>(sqlite3_user_data(context))->progress.counted;
    sqlite3_result_value(context, values[0]);
}

} // namespace

void RunSqliteCounted(DbSession &session, const std::function<void()> &work,
                      const std::function<void(const SqliteProgress &)> &waiting)
{
    sqlite3 *connection = SqliteConnection(session);
    if (!connection) {
        work();
        return;
    }
    SqliteCount count;
    count.waiting = &waiting;
    // Not deterministic: called for each row, never folded into a constant.
    sqlite3_create_function_v2(connection, "quenlar_counted", 1, SQLITE_UTF8, &count, sqliteCounted, nullptr, nullptr,
                               nullptr);
    // Registering the name again with no functions removes it; this is done on every path out.
    const auto unregister = [&] {
        sqlite3_create_function_v2(connection, "quenlar_counted", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    };
    // Without a callback, told is empty: the handler still counts kilosteps but never calls out.
    const std::function<void()> told = !waiting ? std::function<void()>() : [&count] {
        (*count.waiting)(count.progress);
    };
    // The steps are counted at every call of the engine, the waiting only
    // every few tens of milliseconds.
    SqliteWatch watch;
    watch.waiting = &told;
    watch.sinceCall.start();
    // kilosteps rises once per handler call, every 1000 instructions.
    watch.kilosteps = &count.progress.kilosteps;
    sqlite3_progress_handler(connection, kSqliteWatchInstructions, sqliteWatchStep, &watch);
    try {
        work();
    } catch (...) {
        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
        unregister();
        if (watch.givenUp)
            std::rethrow_exception(watch.givenUp);
        throw;
    }
    sqlite3_progress_handler(connection, 0, nullptr, nullptr);
    unregister();
    if (watch.givenUp)
        std::rethrow_exception(watch.givenUp);
}

// Escapes for PostgreSQL's COPY text format: a backslash, newline, carriage return or tab becomes
// two characters, and every other byte is copied as is. For example, a\tb becomes a, \\, t, b.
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
    // Every result after a COPY is read and freed. The first one that is not COMMAND_OK gives the
    // message, and an empty string means success.
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    return error;
}

} // namespace quenlar
