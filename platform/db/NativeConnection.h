#pragma once
// The engine connections under a session, for the engines' own bulk calls
// (SQLite's prepared statements, PostgreSQL's COPY), and the pieces of
// COPY's text format that every caller writes alike.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

struct sqlite3;
struct pg_conn;
typedef struct pg_conn PGconn;

namespace quenlar {

class DbSession;

// The SQLite connection of the session, or nullptr on another engine.
sqlite3 *SqliteConnection(DbSession &session);
// The PostgreSQL connection of the session, or nullptr on another engine.
PGconn *PostgresConnection(DbSession &session);

// Runs one statement on the session's PostgreSQL connection with its values
// ("?" in the text) bound by the server's own protocol: Qt's driver prepares
// with PREPARE, which takes no CREATE TABLE … AS. While the server works,
// waiting is called every few tens of milliseconds; when it throws, the
// statement is cancelled and the exception goes on. The number of rows the
// statement wrote; an error of the server throws DatabaseError. Without
// values the text may hold several statements, sent as one. The session's
// memory of columns is not told: forget those of a table changed here.
qint64 ExecPostgresBound(DbSession &session, const QString &sql, const QVariantList &values,
                         const std::function<void()> &waiting = {});

// A statement of our own text and its values ("?" in the text).
struct BoundStatement {
    QString sql;
    QVariantList values;
};

// Runs the statements one after another on the session's PostgreSQL
// connection, sent together and answered together (one wait instead of one
// per statement), each with its values bound as ExecPostgresBound binds
// them. The number of rows each wrote. The first error of the server
// throws DatabaseError and the statements after it are not run. waiting is
// called as for ExecPostgresBound; when it throws, the server stops.
QList<qint64> ExecPostgresPipeline(DbSession &session, const QList<BoundStatement> &statements,
                                   const std::function<void()> &waiting = {});

// Runs work (statements on the session's SQLite connection) calling waiting
// every few tens of milliseconds while the engine works; when waiting
// throws, the statement is interrupted and the exception goes on. On
// another engine work runs as it is.
void RunSqliteWatched(DbSession &session, const std::function<void()> &work, const std::function<void()> &waiting);

// Runs one query and reads its rows, telling working how far the engine
// has come while it works, never by counting the caller's own steps: on
// SQLite the instructions its program has run so far (from its progress
// handler, also while the rows are read), on PostgreSQL the rows the server
// has streamed so far (single-row mode). working is called every few tens of
// milliseconds; when it throws, the statement stops (interrupted, or
// cancelled on the server) and the exception goes on. On PostgreSQL each
// value is the server's text (a QString, or a null QVariant for NULL).
QList<QVariantList> SelectWatched(DbSession &session, const QString &sql, const QVariantList &values,
                                  const std::function<void(qint64 work)> &working);

// How far a watched SQLite statement has come: the calls of the function
// quenlar_counted(x) in its text (which answers x, so it counts the rows that
// pass it) and the engine's steps, in thousands of its program's instructions.
struct SqliteProgress {
    qint64 counted = 0;
    qint64 kilosteps = 0;
};
// Runs work as RunSqliteWatched does, telling waiting how far it has come.
// quenlar_counted is known to the connection only inside the work.
void RunSqliteCounted(DbSession &session, const std::function<void()> &work,
                      const std::function<void(const SqliteProgress &)> &waiting);

struct DbParams;

// Statements run on a server by a thread of their own over a connection of
// their own, so the one who starts them goes on at once: dropping a table
// of millions of rows, whose files the server deletes as it commits. One
// text (no values; several statements run as one transaction). Ends with
// the program: the destructor waits for the statements' end.
class BackgroundStatements
{
public:
    BackgroundStatements() = default;
    ~BackgroundStatements();
    BackgroundStatements(const BackgroundStatements &) = delete;
    BackgroundStatements &operator=(const BackgroundStatements &) = delete;

    // Waits for the statements started before, then starts sql.
    void start(const DbParams &params, const QByteArray &sql);
    bool running() const;
    // Waits for their end, calling waiting every 50 ms (which may throw and
    // leave them running).
    void wait(const std::function<void()> &waiting = {});

private:
    struct Running;
    std::shared_ptr<Running> m_running;
};

// Asks the server to cancel the statement the connection is running, without
// waiting for the server to take the request.
void RequestCancel(PGconn *connection);

// Appends a text in COPY's text format (backslash, line ends and tabs escaped).
void AppendCopyText(QByteArray &line, const char *data, qsizetype size);
// Reads the results a finished (or abandoned) COPY leaves; its error, if any.
QString FinishCopy(PGconn *connection);

} // namespace quenlar
