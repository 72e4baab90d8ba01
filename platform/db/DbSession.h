#pragma once
// The database session: one connection kept open for the run, over SQLite
// (local mode) or PostgreSQL (server and client modes).
//
// Every value travels as a bound parameter; SQL text is never built from a
// value. Table and column names that come from definitions, settings or
// files are checked against the table's real columns first.
//
// Errors of statements throw DatabaseError with the engine's message. A
// multi-statement write runs inside runInTransaction (or a DbTransaction
// scope): on error it rolls back and throws "ロールバックしました:" + message.
// Scopes nest: an inner scope joins the outer transaction, so a timer firing
// inside a modal loop never opens a second transaction on the connection.

#include "platform/db/DatabaseError.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3_stmt;

namespace quenlar {

class AnswerDeadline;
class AnswerWait;
class SilenceWatch;

enum class DbEngine { SQLite, PostgreSQL };

// Statement timeouts of PostgreSQL connections, by kind of work.
inline constexpr int kWindowStatementTimeoutMs = 30000;
inline constexpr int kPollStatementTimeoutMs = 5000;
// How long a statement may wait for the server's answer before the link
// counts as lost (the system setting "pganswerdeadline" changes it).
inline constexpr int kAnswerDeadlineMs = 5000;
// What a lock held by another computer's transaction is waited for before
// the work gives up: short of the polls' statement timeout, as their reads
// queue behind a lock that is waited for.
inline constexpr int kLockTimeoutMs = 3000;

struct DbParams {
    DbEngine engine = DbEngine::SQLite;
    QString sqlitePath;          // local mode: the database file
    QString host;                // server and client modes
    int port = 5432;
    QString user;
    QString password;
    QString database;
    QString sslmode = QStringLiteral("prefer");
    int connectTimeoutSeconds = 2; // short: a lost server is retried, not waited for
    // PostgreSQL: what one statement may take before the server cancels it
    // (0: no limit). Ordinary window work; polls ask for less, and backups,
    // restores and extractions lift it for their run (LongWorkScope).
    int statementTimeoutMs = kWindowStatementTimeoutMs;
    // PostgreSQL: how long the client waits for an answer (0: no limit).
    // A stalled link never brings the server's timeout, so past this the
    // statement is abandoned and the link counts as lost. Long work holds
    // it as a deadline on silence instead.
    int answerDeadlineMs = kAnswerDeadlineMs;
    // How long a restore waits for the locks other computers hold.
    int lockTimeoutMs = kLockTimeoutMs;
    bool readOnly = false;       // SQLite only (the postal dictionary)
    bool scratchFile = false;    // SQLite only: a private file written once and flushed by its
                                 // maker (a backup being made): no journal, no sync, no statistics
};

// True when both name the same database with the same login and options.
bool sameDatabase(const DbParams &a, const DbParams &b);

// How far the watched connection's statement has come, as its server tells
// it: the kind of statement and the share of its work done (0 to 1). ask
// numbers the ask that read it, so a reader can leave out what was read
// before its own statement began.
struct ServerProgress {
    enum class Command { None, IndexBuild, Vacuum, Analyze };
    Command command = Command::None;
    double share = 0;
    quint64 ask = 0;
};

// One statement with its bound values ("?" placeholders, or ":name").
struct SqlStatement {
    QString sql;
    QVariantList values;
};

// Flags are read tolerantly: a Boolean, a number (non-zero is true) or the
// texts true/false, t/f, 1/0, yes/no, on/off in any letter case.
bool toBoolTolerant(const QVariant &value);

// A name made only of ASCII letters, digits and "_", not starting with a digit.
bool isPlainIdentifier(const QString &name);

class DbSession
{
public:
    DbSession();
    ~DbSession();
    DbSession(const DbSession &) = delete;
    DbSession &operator=(const DbSession &) = delete;

    // Opens (or reopens) the connection. Never throws; false with the
    // engine's message in *error when the connection cannot be made.
    // SQLite runs in WAL mode with synchronous=FULL and a 64 MB cache; a
    // database file it makes is readable by the owner alone (mode 0600).
    bool open(const DbParams &params, QString *error = nullptr);
    // Keeps an open, working connection to the same database; opens it
    // otherwise. What every activation of the main window calls.
    bool openOrKeep(const DbParams &params, QString *error = nullptr);
    // Closes the connection; SQLite runs PRAGMA optimize first.
    void close();
    bool isOpen() const;
    // Checks the connection with SELECT 1 and reopens it when broken.
    // Never throws. Does nothing inside a transaction.
    bool ensureOpen();
    // SELECT 1 on the open connection, nothing reopened. Never throws.
    bool alive() { return aliveCheck(); }

    // PostgreSQL: the statement timeout of this connection from now on
    // (0: none). Throws DatabaseError.
    void setStatementTimeout(int milliseconds);
    // PostgreSQL: the answer deadline from now on (0: none); open() puts
    // the one of the parameters back.
    void setAnswerDeadline(int milliseconds) { m_answerDeadlineMs = qMax(0, milliseconds); }
    int answerDeadline() const { return m_answerDeadlineMs; }
    // True after a wait ran past the answer deadline: the connection was
    // given up, statements are refused at once with kServerNoAnswer, and
    // nothing reconnects on its own (a server that accepts and never
    // answers would hold the caller for the connect timeout); open() or
    // openOrKeep() connects again, once the server answered elsewhere.
    bool linkLost() const { return m_linkLost; }
    // Called once each time the link is given up (the data module drops
    // its connected flags).
    void setLinkLostHandler(std::function<void()> handler) { m_onLinkLost = std::move(handler); }

    // Long work (LongWorkScope): while it lasts, waits are held to a
    // deadline on silence instead of the answer deadline. Scopes nest.
    void beginLongWork();
    void endLongWork();
    bool inLongWork() const { return m_longWork > 0; }
    // During long work on a server: how far this connection's statement has
    // come, as the server's progress views tell it (read every half second
    // over the second connection that watches for silence), and the number
    // of reads asked so far; none elsewhere.
    std::optional<ServerProgress> serverProgress() const;
    quint64 serverProgressAsks() const;

    // PostgreSQL: true when the server has closed the idle connection (a
    // restart, an administrator's kill): its socket has an end or an error
    // to read. Asks nothing of the server, so a stalled one costs no wait.
    // False on SQLite and while the connection is fine or merely silent.
    bool closedByServer() const;

    // PostgreSQL: the socket of the open connection (-1: none). Another
    // thread may shut it down to end a statement waiting on a silent server.
    int socketDescriptor() const;

    const DbParams &params() const { return m_params; }
    DbEngine engine() const { return m_params.engine; }
    bool isPostgres() const { return m_params.engine == DbEngine::PostgreSQL; }
    QSqlDatabase database() const;
    QString connectionName() const { return m_connectionName; }

    // The connected flag of the data module (true after a successful Connect).
    bool connected() const { return m_connected; }
    void setConnected(bool on) { m_connected = on; }

    // Statements. All throw DatabaseError on failure.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    void exec(const SqlStatement &statement) { exec(statement.sql, statement.values); }
    // A statement with named placeholders (":memo"); names without the colon.
    QSqlQuery execNamed(const QString &sql, const QStringList &names, const QVariantList &values);
    std::optional<QSqlRecord> firstRow(const QString &sql, const QVariantList &values = {});
    // Every row's values in column order, read to the end.
    QList<QVariantList> allValues(const QString &sql, const QVariantList &values = {});
    // The first column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // INSERT … RETURNING key: the key the engine gave this very row.
    qint64 insertReturning(const QString &insertSql, const QVariantList &values,
                           const QString &keyColumn);
    // INSERT of named columns (checked against the table) returning the key.
    qint64 insertRow(const QString &table, const QStringList &columns, const QVariantList &values,
                     const QString &keyColumn);

    // Names. Tables and columns come back in lower case. The columns of a
    // table are asked once per connection; any ALTER, CREATE or DROP run
    // through the session, and a rollback, forget them.
    QStringList tables();
    bool hasTable(const QString &table);
    QStringList columns(const QString &table);
    bool hasColumn(const QString &table, const QString &column);
    // The lower-case name when it is a real table / column, else DatabaseError.
    QString checkedTable(const QString &table);
    QString checkedColumn(const QString &table, const QString &column);
    void forgetColumns() { m_columnCache.clear(); }
    // After a change made past the session (the engine's own calls).
    void forgetColumns(const QString &table) { m_columnCache.remove(table.toLower()); }

    // Refreshes the engine's statistics (after a bulk load): of every table,
    // or of the tables named.
    void analyze(const QStringList &tables = {});

    // Transactions. begin/commit/rollback keep a depth: only the outermost
    // scope talks to the engine. SQLite starts with BEGIN IMMEDIATE, so the
    // writer holds the write lock from the start.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }
    // Runs work in one transaction; on error rolls back and throws
    // "ロールバックしました:" + message (inner scopes pass errors on as they are).
    void runInTransaction(const std::function<void()> &work);

    // Takes the write lock on a table for the rest of the open transaction
    // (PostgreSQL LOCK TABLE … IN SHARE ROW EXCLUSIVE MODE; SQLite already
    // holds it since BEGIN IMMEDIATE). Throws outside a transaction.
    void lockTableForWrite(const QString &table);
    // Largest value + 1 of a column (1 for none), under the write lock of the
    // open transaction. where is SQL of our own code with placeholders.
    qint64 nextNumber(const QString &table, const QString &column, const QString &where = {},
                      const QVariantList &whereValues = {});

    // Moves a table's key numbering so the next key is the largest key + 1
    // (after rows were written with their keys, e.g. by a restore).
    void resetKeySequence(const QString &table, const QString &keyColumn);

    // Size of the database in bytes (file size, or pg_database_size).
    qint64 databaseSizeBytes();

    // PostgreSQL maintenance, through the server's "postgres" database.
    // Databases are created UTF8 with LC_COLLATE 'C' from template0.
    static bool createPostgresDatabase(const DbParams &server, const QString &name,
                                       QString *error = nullptr);
    static bool dropPostgresDatabase(const DbParams &server, const QString &name,
                                     QString *error = nullptr);
    static bool postgresDatabaseExists(const DbParams &server, const QString &name);

private:
    friend class ServerWait;
    bool openConnection(QString *error);
    // The limit of the next wait on the server: -1 none (SQLite, or no
    // deadline set), 0 until the silence watch gives the server up, else
    // the answer deadline.
    int waitLimit();
    void startSilenceWatch();
    // The answer deadline of one wait on the server (none on SQLite).
    AnswerWait waitForAnswer();
    // Gives the link up after a wait ran past the deadline; never throws.
    void dropLink();
    [[noreturn]] void noAnswer();
    void refuseWhileLost();
    void bindAll(QSqlQuery &query, const QVariantList &values) const;
    [[noreturn]] void fail(const QSqlQuery &query, const QString &sql);
    // Runs one statement within the answer deadline; a failed one throws.
    void runWaiting(QSqlQuery &query, const QString &sql, const std::function<bool()> &run);
    bool aliveCheck();
    void applyEngineSettings();
    QByteArray fileIdentity() const;

    QByteArray m_fileIdentity;

    std::unique_ptr<AnswerDeadline> m_deadline;
    std::unique_ptr<SilenceWatch> m_silenceWatch; // after m_deadline: goes first
    int m_longWork = 0;
    int m_answerDeadlineMs = kAnswerDeadlineMs;
    bool m_linkLost = false;
    std::function<void()> m_onLinkLost;

    QHash<QString, QStringList> m_columnCache;

    QString m_connectionName;
    DbParams m_params;
    bool m_connected = false;
    int m_depth = 0;
    bool m_rollbackOnly = false;
};

// A transaction scope: commit() makes the work of the scope count; leaving
// the scope without commit rolls back (an inner scope marks the outer one
// so that it rolls back as well).
class DbTransaction
{
public:
    explicit DbTransaction(DbSession &session);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;
    void commit();

private:
    DbSession &m_session;
    bool m_done = false;
};

// Lifts (or changes) the statement timeout for a long piece of work and puts
// the connection's own back when the scope ends. The client's answer
// deadline goes with it: past the timeout, or, when the timeout is lifted,
// a deadline on silence (long work). Nothing on SQLite.
class StatementTimeoutScope
{
public:
    StatementTimeoutScope(DbSession &session, int milliseconds);
    ~StatementTimeoutScope();
    StatementTimeoutScope(const StatementTimeoutScope &) = delete;
    StatementTimeoutScope &operator=(const StatementTimeoutScope &) = delete;

private:
    DbSession &m_session;
    bool m_changed = false;
    bool m_longWork = false;
    int m_answerDeadline = 0;
};

// Long work (a backup, a restore, an extraction, a vacuum, the indexes made
// at connection): the server's statement timeout is lifted for the scope
// (unless the work sets it itself), and the client keeps a deadline on
// silence instead of one on each answer: a statement may run as long as it
// needs while the server answers a second connection, and the link is given
// up (kServerNoAnswer) once the server has said nothing for the answer
// deadline. Nothing on SQLite.
class LongWorkScope
{
public:
    enum class ServerTimeout { Lift, SetByTheWork };
    explicit LongWorkScope(DbSession &session, ServerTimeout server = ServerTimeout::Lift);
    ~LongWorkScope();
    LongWorkScope(const LongWorkScope &) = delete;
    LongWorkScope &operator=(const LongWorkScope &) = delete;

private:
    DbSession &m_session;
    std::unique_ptr<StatementTimeoutScope> m_lifted;
};

// A wait on the server made past the session's statements (the engine's
// own calls: COPY, pipelines), held to the session's deadline as a
// statement is. The wait runs between construction and end(); end() gives
// the link up and throws kServerNoAnswer when the deadline passed (leaving
// the scope without end() gives it up without throwing).
class ServerWait
{
public:
    explicit ServerWait(DbSession &session);
    ~ServerWait();
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;
    void end();

private:
    DbSession &m_session;
    std::unique_ptr<AnswerWait> m_wait;
};

// Inserts many rows through the engine's own bulk path: on SQLite rows built
// value by value are held and stepped many at a time through one prepared
// multi-row INSERT (a step costs more than a row's values), a row given as
// a list is stepped at once; on PostgreSQL one COPY that streams the rows
// while the caller makes the next ones, so the server works while the client
// does. Between the first add() and flush() the PostgreSQL connection belongs
// to the copy: run no other statement on it. Used by the benchmark generator.
// Values are bound, never written into SQL; a null QVariant is NULL, an
// empty text is ''.
class BulkInserter
{
public:
    BulkInserter(DbSession &session, const QString &table, const QStringList &columns);
    // Rows not yet flushed are abandoned (not written).
    ~BulkInserter();
    BulkInserter(const BulkInserter &) = delete;
    BulkInserter &operator=(const BulkInserter &) = delete;

    // Throws DatabaseError (a refused row surfaces by flush() at the latest).
    void add(const QVariantList &row);

    // The same row built value by value, in column order, without a
    // QVariant per value: a generator's hot loop. Each stores what add()
    // stores for a value of that type; texts are copied, so the caller may
    // reuse its buffers at once. endRow() throws as add() does, and when the
    // row's values do not match the columns.
    void put(bool value);
    void put(int value);
    void put(qint64 value);
    void putText(QByteArrayView utf8);
    void putString(const QString &text);
    void endRow();

    // Writes the rows held and ends the PostgreSQL copy, reporting the
    // outcome; the next add() starts another.
    void flush();
    qint64 rowsWritten() const { return m_written; }

private:
    void addSqlite(const QVariantList &row);
    void addCopyLine(const QVariantList &row);
    void sendCopy();
    void putInteger(qint64 value);
    int nextPlace();
    void abandonRow();
    void stepHeldRows();
    void bindHeldRow(sqlite3_stmt *statement, int row, int firstPlace);

    // A value held for SQLite: a number, or a text at offset in m_heldTexts.
    struct HeldValue {
        qint64 number = 0;
        qsizetype offset = -1;
        qsizetype size = 0;
    };

    DbSession &m_session;
    QString m_table;
    QStringList m_columns;
    sqlite3_stmt *m_statement = nullptr;      // one row
    sqlite3_stmt *m_batchStatement = nullptr; // m_batchRows rows
    int m_batchRows = 1;
    int m_rowsHeld = 0;
    QList<HeldValue> m_held;                  // m_batchRows rows of values
    QByteArray m_heldTexts;
    qsizetype m_rowTextsStart = 0;            // where the row being built's texts begin
    QByteArray m_copy;
    bool m_copying = false;
    QString m_copyError;
    int m_pendingRows = 0;
    qint64 m_written = 0;
    int m_place = 0;                 // values put into the row being built
    qsizetype m_rowStart = 0;        // where that row begins in the copy buffer
};

} // namespace quenlar
