/*
 * Keeps one named Qt SQL connection to either a local SQLite file or a PostgreSQL server, and runs
 * the program's statements, schema lookups and transaction steps through it. A statement first
 * passes refuseWhileLost() and ensureOpen(), then runs inside an AnswerWait from waitForAnswer();
 * a wait that expires drops the link and throws kServerNoAnswer, and statements stay refused until
 * a new connection opens. Transactions nest through m_depth: only the outermost begin, commit or
 * rollback reaches the engine, and an inner rollback makes the outer commit roll back. Column
 * lists are cached per lowercased table and dropped when a statement may change them.
 * StatementTimeoutScope, LongWorkScope, ServerWait and DbTransaction are scope objects that pair
 * the session's begin and end calls.
 */
#include "platform/db/DbSession.h"

#include "platform/db/AnswerDeadline.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/SilenceWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>

#include <QSqlDriver>

#include <atomic>

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

// Shared by session and maintenance connections so each name registered with QSqlDatabase is
// distinct; atomic so increments from different threads never yield the same number.
std::atomic<int> g_connectionCounter{0};

QString engineMessage(const QSqlError &error)
{
    // Prefers the engine's own text, then the driver's, then Qt's combined text; trailing line
    // breaks are cut so each message ends on its last word.
    QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    if (text.isEmpty())
        text = error.text();
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

QString driverName(DbEngine engine)
{
    return engine == DbEngine::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

bool isKnownSslMode(const QString &mode)
{
    static const QStringList modes = {QStringLiteral("disable"), QStringLiteral("allow"),
                                      QStringLiteral("prefer"), QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(mode);
}

// A server that stops answering must not hold a caller for ever: TCP
// keepalives find a dead link within about half a minute, and the server
// cancels a statement that runs past the timeout of its kind of work.
QString postgresConnectOptions(const DbParams &params, const QString &sslmode)
{
    // A connect timeout of zero or less falls back to 2 seconds. With keepalives after 10 idle
    // seconds and 3 probes 5 seconds apart, a dead link is reported about 25 seconds after traffic
    // stops. A negative statement timeout becomes 0, which PostgreSQL reads as no limit; 30000
    // gives options='-c statement_timeout=30000'.
    const int timeout = params.connectTimeoutSeconds > 0 ? params.connectTimeoutSeconds : 2;
    QString options = QStringLiteral("sslmode=%1;connect_timeout=%2").arg(sslmode).arg(timeout)
                      + QStringLiteral(";keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3");
    options += QStringLiteral(";options='-c statement_timeout=%1'").arg(qMax(0, params.statementTimeoutMs));
    return options;
}

void configure(QSqlDatabase &db, const DbParams &params)
{
    if (params.engine == DbEngine::SQLite) {
        db.setDatabaseName(params.sqlitePath);
        // SQLite waits up to 15 seconds for another writer's lock before reporting the database
        // busy.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000");
        if (params.readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        return;
    }
    db.setHostName(params.host);
    // A port of zero or less means PostgreSQL's default port.
    db.setPort(params.port > 0 ? params.port : 5432);
    db.setUserName(params.user);
    db.setPassword(params.password);
    db.setDatabaseName(params.database);
    // Only known words reach the connection options.
    const QString sslmode = isKnownSslMode(params.sslmode) ? params.sslmode : QStringLiteral("prefer");
    db.setConnectOptions(postgresConnectOptions(params, sslmode));
}

// Runs fn with a short-lived connection to the server's "postgres" database.
bool withMaintenanceConnection(const DbParams &server, QString *error,
                               const std::function<bool(QSqlDatabase &)> &fn)
{
    // Each maintenance connection gets a fresh name. The QSqlDatabase handle lives in the inner
    // block so no copy of it remains when removeDatabase() runs.
    const QString name = QStringLiteral("quenlar_maint_%1").arg(++g_connectionCounter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        DbParams params = server;
        params.engine = DbEngine::PostgreSQL;
        // The configured database name is replaced: creating, dropping and looking up databases
        // all connect to the postgres database.
        params.database = QStringLiteral("postgres");
        configure(db, params);
        if (!db.open()) {
            if (error)
                *error = engineMessage(db.lastError());
        } else {
            ok = fn(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The one table a single CREATE TABLE or DROP TABLE statement makes or
// removes, so the columns of every other table stay known; empty for any
// other statement (several names, a view, a cascade, several statements).
QString onlyTableChanged(const QString &sql)
{
    // For "CREATE TABLE IF NOT EXISTS Visit (id INTEGER)" the capture is "visit". "DROP TABLE a,
    // b" does not match, because the name must be followed by '(', " AS " or the end of the text.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:CREATE\\s+(?:TEMP(?:ORARY)?\\s+)?TABLE(?:\\s+IF\\s+NOT\\s+EXISTS)?|DROP\\s+TABLE(?:\\s+IF\\s+EXISTS)?)"
                       "\\s+([A-Za-z_][A-Za-z0-9_]*)(?:\\s*\\(|\\s+AS\\s|\\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Any semicolon or CASCADE means more than one object may change, so the caller drops the
    // whole cache.
    if (sql.contains(u';') || sql.contains(QStringLiteral("CASCADE"), Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch match = re.match(sql);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// ALTER, CREATE or DROP: a statement that may change a table's columns.
// A single statement that makes or drops an index changes none.
bool changesColumns(const QString &sql)
{
    int i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    // Only the first six characters after leading blanks are read, enough for ALTER, CREATE and
    // DROP. "  create index ix on t(a)" returns false; the same text followed by ";" and another
    // statement returns true, since the later statement is not examined.
    const QStringView head = QStringView(sql).mid(i, 6);
    if (!head.startsWith(u"ALTER", Qt::CaseInsensitive) && !head.startsWith(u"CREATE", Qt::CaseInsensitive)
        && !head.startsWith(u"DROP", Qt::CaseInsensitive))
        return false;
    static const QRegularExpression index(QStringLiteral("^\\s*(?:CREATE\\s+(?:UNIQUE\\s+)?|DROP\\s+)INDEX\\s"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sql.contains(u';') || !index.match(sql).hasMatch();
}

// A local database holds patient records: its file is made for the owner
// alone, and one made readable by others before is closed to them. SQLite
// gives its -wal and -shm files the database file's mode.
void keepDatabaseFilePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open succeed only when no file was there, so a new database starts as an
    // empty file of mode 0600 (less the umask) with no -wal or -shm yet. Otherwise each existing
    // regular file, read with lstat so a symbolic link is left alone, loses its group and other
    // bits: 0644 becomes 0600.
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    for (const QByteArray &name : {native, native + "-wal", native + "-shm"}) {
        struct stat info {};
        if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
            ::chmod(name.constData(), info.st_mode & 0700);
    }
}

bool isDatabaseName(const QString &name)
{
    // Lowercase letters, digits and underscore, starting with a letter or underscore, 1 to 63
    // characters. The database functions below rely on it because the name is pasted into CREATE
    // and DROP DATABASE.
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

} // namespace

// Numbers are true when not zero. Texts are true when they read true, t, yes, y or on in any
// letter case, or a non-zero number: "Yes" and "0.5" give true, "0", "no" and "abc" give false. A
// null or invalid value is false.
bool toBoolTolerant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        break;
    }
    const QString text = value.toString().toLower();
    if (text == u"true" || text == u"t" || text == u"yes" || text == u"y" || text == u"on")
        return true;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && number != 0.0;
}

bool sameDatabase(const DbParams &a, const DbParams &b)
{
    // Read-only and writable sessions on the same file count as different databases, as do
    // PostgreSQL settings that differ only in password or sslmode, so openOrKeep() reopens for
    // either.
    if (a.engine != b.engine || a.readOnly != b.readOnly)
        return false;
    if (a.engine == DbEngine::SQLite)
        return a.sqlitePath == b.sqlitePath;
    return a.host == b.host && a.port == b.port && a.user == b.user && a.password == b.password
           && a.database == b.database && a.sslmode == b.sslmode;
}

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

DbSession::DbSession()
    : m_connectionName(QStringLiteral("quenlar_db_%1").arg(++g_connectionCounter))
{
}

DbSession::~DbSession()
{
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase DbSession::database() const
{
    // The false argument looks up the registered connection without opening it.
    return QSqlDatabase::database(m_connectionName, false);
}

bool DbSession::open(const DbParams &params, QString *error)
{
    // Always starts from a closed connection, even with the same parameters; openOrKeep() is the
    // call that keeps a live one.
    close();
    m_params = params;
    m_answerDeadlineMs = qMax(0, params.answerDeadlineMs);
    return openConnection(error);
}

bool DbSession::openOrKeep(const DbParams &params, QString *error)
{
    // A SQLite session is kept only while its path still names the file (device and inode) it had
    // at open, and only when ensureOpen() confirms the connection answers.
    if (isOpen() && sameDatabase(m_params, params) && (isPostgres() || fileIdentity() == m_fileIdentity)
        && ensureOpen())
        return true;
    return open(params, error);
}

QByteArray DbSession::fileIdentity() const
{
    // The file the name stands for now: a file put in its place (a copy
    // brought back by hand) is another database.
    struct stat info {};
    if (m_params.sqlitePath.isEmpty() || ::stat(QFile::encodeName(m_params.sqlitePath).constData(), &info) != 0)
        return QByteArray();
    // The identity reads as "device:inode"; it is empty for an empty path or a missing file.
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino));
}

bool DbSession::openConnection(QString *error)
{
    // Cache and transaction state belong to the old connection and are reset before it is removed.
    m_columnCache.clear();
    m_depth = 0;
    m_rollbackOnly = false;
    // The old handle is closed inside its own block so no copy of it is alive when
    // removeDatabase() runs.
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase old = QSqlDatabase::database(m_connectionName, false);
            old.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName(m_params.engine), m_connectionName);
    if (!db.isValid()) {
        if (error)
            *error = QStringLiteral("データベースのドライバーがありません: ") + driverName(m_params.engine);
        return false;
    }
    configure(db, m_params);
    // Paths starting with ':' or "file:" are left to SQLite. The file is made private before open,
    // so SQLite opens the 0600 file instead of creating one with its own mode.
    if (!isPostgres() && !m_params.readOnly && !m_params.sqlitePath.isEmpty()
        && !m_params.sqlitePath.startsWith(u':') && !m_params.sqlitePath.startsWith(QStringLiteral("file:")))
        keepDatabaseFilePrivate(m_params.sqlitePath);
    if (!db.open()) {
        if (error)
            *error = engineMessage(db.lastError());
        return false;
    }
    // In this file a successful open is the only place m_linkLost is cleared, which ends the
    // refusals of refuseWhileLost().
    m_linkLost = false;
    // Long work that goes on over a new connection watches the server anew.
    if (m_silenceWatch && m_silenceWatch->silent())
        startSilenceWatch();
    else if (m_silenceWatch)
        m_deadline->hold(socketDescriptor());
    applyEngineSettings();
    // The identity is taken after open, so openOrKeep() compares against the file this connection
    // holds.
    m_fileIdentity = isPostgres() ? QByteArray() : fileIdentity();
    return true;
}

int DbSession::waitLimit()
{
    // -1 means no AnswerWait at all, for SQLite or a deadline of zero or less. While a silence
    // watch exists the limit is 0 instead of the deadline; that watch holds a callback that calls
    // giveUp() on the same AnswerDeadline.
    if (!isPostgres() || m_answerDeadlineMs <= 0)
        return -1;
    if (!m_deadline)
        m_deadline = std::make_unique<AnswerDeadline>();
    return m_silenceWatch ? 0 : m_answerDeadlineMs;
}

AnswerWait DbSession::waitForAnswer()
{
    const int limit = waitLimit();
    return AnswerWait(limit < 0 ? nullptr : m_deadline.get(), socketDescriptor(), limit);
}

void DbSession::startSilenceWatch()
{
    // Any earlier watch ends first; SQLite, or a session without a deadline, is left with no
    // watch.
    m_silenceWatch.reset();
    if (!isPostgres() || m_answerDeadlineMs <= 0)
        return;
    if (!m_deadline)
        m_deadline = std::make_unique<AnswerDeadline>();
    m_deadline->resume();
    AnswerDeadline *deadline = m_deadline.get();
    // The watch reads how far this connection's statements have come as well.
    PGconn *connection = isOpen() ? PostgresConnection(*this) : nullptr;
    // The backend process id goes to the watch with the connection parameters and the deadline; it
    // is 0 when there is no PostgreSQL connection.
    m_silenceWatch = std::make_unique<SilenceWatch>(m_params, m_answerDeadlineMs, [deadline] { deadline->giveUp(); },
                                                    connection ? PQbackendPID(connection) : 0);
    deadline->hold(socketDescriptor());
}

std::optional<ServerProgress> DbSession::serverProgress() const
{
    if (!m_silenceWatch)
        return std::nullopt;
    return m_silenceWatch->progress();
}

quint64 DbSession::serverProgressAsks() const
{
    return m_silenceWatch ? m_silenceWatch->asksSent() : 0;
}

void DbSession::beginLongWork()
{
    // Nested long work is counted: only the first begin starts a watch, and the watch stops when
    // the count returns to zero.
    if (m_longWork++ == 0)
        startSilenceWatch();
}

void DbSession::endLongWork()
{
    // An end without a matching begin is ignored, so the count never goes below zero.
    if (m_longWork <= 0 || --m_longWork > 0)
        return;
    m_silenceWatch.reset();
    // With the watch gone, the deadline's hold on the socket is released and resume() is called,
    // as startSilenceWatch() does before it holds one.
    if (m_deadline) {
        m_deadline->release();
        m_deadline->resume();
    }
}

void DbSession::dropLink()
{
    // Nothing more is sent on a connection whose answer never came; the
    // transaction it held is gone with it.
    m_linkLost = true;
    m_connected = false;
    // close() rolls back an open transaction while the connection is still open and resets the
    // depth and cache; m_onLinkLost, when set, is called afterwards.
    close();
    if (m_onLinkLost)
        m_onLinkLost();
}

void DbSession::noAnswer()
{
    dropLink();
    // Always throws; callers use it to end a statement whose wait expired.
    throw DatabaseError(kServerNoAnswer);
}

void DbSession::refuseWhileLost()
{
    // Long work whose server fell silent between statements (the watch
    // ended a wait of the driver's own): the link is given up as a
    // statement's expired wait gives it up.
    if (!m_linkLost && m_silenceWatch && m_silenceWatch->silent())
        noAnswer();
    // Once m_linkLost is set, exec, execNamed, tables, begin and uncached column lookups all
    // refuse until openConnection() succeeds again.
    if (m_linkLost)
        throw DatabaseError(kServerNoAnswer);
}

void DbSession::applyEngineSettings()
{
    if (isPostgres())
        return;
    // A desktop database: WAL lets readers go on while one computer writes,
    // FULL sync flushes the log at every commit (a commit the operator was
    // told of survives a power cut), and the cache holds the working set.
    QSqlQuery q(database());
    // A scratch file gets no journal and no syncs; a read-only session changes neither setting.
    if (m_params.scratchFile) {
        q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    } else if (!m_params.readOnly) {
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    q.exec(QStringLiteral("PRAGMA cache_size=-65536"));
    q.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
}

void DbSession::analyze(const QStringList &tables)
{
    // No tables means statistics for the whole database. Named tables are checked first, so an
    // unknown one throws before any ANALYZE runs; PostgreSQL takes them in one statement, SQLite
    // one at a time.
    if (tables.isEmpty()) {
        exec(QStringLiteral("ANALYZE"));
        return;
    }
    QStringList checked;
    for (const QString &table : tables)
        checked << checkedTable(table);
    if (isPostgres()) {
        exec(QStringLiteral("ANALYZE ") + checked.join(u','));
        return;
    }
    for (const QString &table : checked)
        exec(QStringLiteral("ANALYZE ") + table);
}

void DbSession::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // An open transaction is rolled back before the connection closes.
    if (db.isOpen() && m_depth > 0) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    if (db.isOpen() && !isPostgres() && !m_params.readOnly && !m_params.scratchFile) {
        // Statistics for the queries this run made, refreshed where stale.
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA optimize"));
    }
    m_columnCache.clear();
    m_depth = 0;
    m_rollbackOnly = false;
    db.close();
    // The held copy would keep the closed connection's socket open.
    if (m_deadline)
        m_deadline->release();
}

bool DbSession::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

bool DbSession::aliveCheck()
{
    if (!isOpen())
        return false;
    bool ok = false;
    bool expired = false;
    {
        QSqlQuery q(database());
        // The wait covers both exec() and next(); it ends with the block, before dropLink() closes
        // the socket it watched.
        AnswerWait wait = waitForAnswer();
        ok = q.exec(QStringLiteral("SELECT 1")) && q.next();
        expired = wait.expired();
    }
    if (expired)
        dropLink();
    // True only when SELECT 1 returned a row within the deadline.
    return ok && !expired;
}

void DbSession::setStatementTimeout(int milliseconds)
{
    if (!isPostgres())
        return;
    // set_config with false sets the timeout for the session, not just the current transaction,
    // and lets the number be bound; a negative value becomes 0, no limit.
    exec(QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
         {QString::number(qMax(0, milliseconds))});
}

int DbSession::socketDescriptor() const
{
    if (!isPostgres() || !isOpen())
        return -1;
    // The PGconn pointer is read from the driver handle only when its type name is one of these
    // two; anything else counts as no socket.
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return -1;
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    return connection ? PQsocket(connection) : -1;
}

bool DbSession::closedByServer() const
{
    if (!isPostgres())
        return false;
    // A PostgreSQL session without a socket counts as closed.
    const int socket = socketDescriptor();
    if (socket < 0)
        return true;
    // An idle connection has nothing to read: anything there is the
    // server's goodbye or the end of the connection.
    pollfd idle{socket, POLLIN, 0};
    // A zero timeout makes poll() return at once, so this never waits.
    return ::poll(&idle, 1, 0) > 0 && (idle.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool DbSession::ensureOpen()
{
    // Inside a transaction the connection is never replaced, since a new one would not hold the
    // transaction; only whether it is open is reported.
    if (m_depth > 0)
        return isOpen();
    if (aliveCheck())
        return true;
    // A server that just let the check wait is not asked again at once.
    if (m_linkLost && !isOpen())
        return false;
    // A session never given a path or a host has nothing to reopen.
    if (!QSqlDatabase::contains(m_connectionName) && m_params.sqlitePath.isEmpty()
        && m_params.host.isEmpty())
        return false;
    // A reopen counts only when the new connection also answers SELECT 1.
    return openConnection(nullptr) && aliveCheck();
}

static QVariant bindableValue(const QVariant &value)
{
    // NULL is a null QVariant (as the drivers give it back); a QString
    // that merely holds no characters is an empty text.
    if (value.isNull())
        return QVariant();
    // QVariant(QString()) binds as "", while a null integer QVariant binds as NULL.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

void DbSession::bindAll(QSqlQuery &query, const QVariantList &values) const
{
    for (const QVariant &value : values)
        query.addBindValue(bindableValue(value));
}

void DbSession::fail(const QSqlQuery &query, const QString &sql)
{
    const QString message = engineMessage(query.lastError());
    // A broken connection is reopened for the next statement; the failed
    // statement itself is not repeated (a write may have reached the server).
    if (m_depth == 0 && !aliveCheck()) {
        // An expired wait in aliveCheck() has already dropped the link, and the no-answer message
        // replaces the statement's own.
        if (m_linkLost)
            throw DatabaseError(kServerNoAnswer);
        openConnection(nullptr);
    }
    // Inside a transaction nothing is reopened and only the statement's message is thrown; an
    // empty message becomes "SQL error: " followed by the statement.
    throw DatabaseError(message.isEmpty() ? QStringLiteral("SQL error: ") + sql : message);
}

QSqlQuery DbSession::exec(const QString &sql, const QVariantList &values)
{
    refuseWhileLost();
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QSqlQuery query(database());
    // On a server the whole answer is read inside the deadline: a result
    // read row by row would wait on the server again at each next().
    query.setForwardOnly(!isPostgres());
    // The cache is adjusted before the statement runs, so a failed ALTER or DROP also clears it:
    // one table when onlyTableChanged() names it, all tables otherwise.
    if (changesColumns(sql)) {
        const QString table = onlyTableChanged(sql);
        if (table.isEmpty())
            m_columnCache.clear();
        else
            m_columnCache.remove(table);
    }
    runWaiting(query, sql, [&] {
        // Without values the text runs as it is; with values it is prepared and bound by position,
        // with bindableValue() keeping NULL and empty text apart.
        if (values.isEmpty())
            return query.exec(sql);
        if (!query.prepare(sql))
            return false;
        bindAll(query, values);
        return query.exec();
    });
    return query;
}

void DbSession::runWaiting(QSqlQuery &query, const QString &sql, const std::function<bool()> &run)
{
    bool ok = false;
    {
        AnswerWait wait = waitForAnswer();
        ok = run();
        // The result is cleared before noAnswer() drops the link, so the query no longer refers to
        // the closing connection.
        if (wait.expired()) {
            query.clear();
            noAnswer();
        }
    }
    // A failure is handled only after the wait has ended, so the aliveCheck() in fail() gets a
    // deadline of its own.
    if (!ok)
        fail(query, sql);
}

QSqlQuery DbSession::execNamed(const QString &sql, const QStringList &names, const QVariantList &values)
{
    // Each name, with or without a leading ':', must be a plain identifier before anything is
    // sent; it is bound as ":name".
    if (names.size() != values.size())
        throw DatabaseError(QStringLiteral("パラメータの名前と値の数が合いません。"));
    for (const QString &name : names)
        if (!isPlainIdentifier(name.startsWith(u':') ? name.mid(1) : name))
            throw DatabaseError(QStringLiteral("不正なパラメータ名です: ") + name);
    refuseWhileLost();
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QSqlQuery query(database());
    query.setForwardOnly(!isPostgres());
    runWaiting(query, sql, [&] {
        if (!query.prepare(sql))
            return false;
        for (int i = 0; i < names.size(); ++i) {
            QString name = names.at(i);
            if (name.startsWith(u':'))
                name.remove(0, 1);
            query.bindValue(u':' + name, bindableValue(values.at(i)));
        }
        return query.exec();
    });
    return query;
}

std::optional<QSqlRecord> DbSession::firstRow(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    if (!query.next())
        return std::nullopt;
    // finish() releases the result; the record returned is the current row, taken before the
    // release.
    QSqlRecord record = query.record();
    query.finish();
    return record;
}

QList<QVariantList> DbSession::allValues(const QString &sql, const QVariantList &values)
{
    QList<QVariantList> rows;
    QSqlQuery query = exec(sql, values);
    // A query of 3 columns and 2 rows gives two lists of 3 values each; no rows gives an empty
    // list.
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << query.value(c);
        rows << std::move(row);
    }
    query.finish();
    return rows;
}

QVariant DbSession::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    // An empty result gives an invalid QVariant, which isNull() reports as it does a NULL value.
    if (!query.next())
        return QVariant();
    QVariant value = query.value(0);
    query.finish();
    return value;
}

qint64 DbSession::insertReturning(const QString &insertSql, const QVariantList &values,
                                  const QString &keyColumn)
{
    if (!isPlainIdentifier(keyColumn))
        throw DatabaseError(QStringLiteral("不正な列名です: ") + keyColumn);
    // The key column is checked and lowercased before it is pasted after RETURNING; a NULL or
    // missing key throws instead of returning 0.
    const QVariant key = scalar(insertSql + QStringLiteral(" RETURNING ") + keyColumn.toLower(), values);
    if (key.isNull())
        throw DatabaseError(QStringLiteral("新しいキーが返りませんでした: ") + keyColumn);
    return key.toLongLong();
}

qint64 DbSession::insertRow(const QString &table, const QStringList &columns, const QVariantList &values,
                            const QString &keyColumn)
{
    const QString checked = checkedTable(table);
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        names << checkedColumn(checked, column);
        marks << QStringLiteral("?");
    }
    QString sql;
    // Table Visit with columns Date and Note gives "INSERT INTO visit (date,note) VALUES (?,?)",
    // then RETURNING with the checked key column; no columns gives DEFAULT VALUES.
    if (names.isEmpty())
        sql = QStringLiteral("INSERT INTO ") + checked + QStringLiteral(" DEFAULT VALUES");
    else
        sql = QStringLiteral("INSERT INTO ") + checked + QStringLiteral(" (") + names.join(u',')
              + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    return insertReturning(sql, values, checkedColumn(checked, keyColumn));
}

QStringList DbSession::tables()
{
    QStringList result;
    refuseWhileLost();
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QStringList names;
    {
        AnswerWait wait = waitForAnswer();
        // Only tables are listed, not views; SQLite's own sqlite_ tables are skipped, and the
        // names come back lowercased and sorted.
        names = database().tables(QSql::Tables);
        if (wait.expired())
            noAnswer();
    }
    for (const QString &name : names) {
        if (name.startsWith(QStringLiteral("sqlite_")))
            continue;
        result << name.toLower();
    }
    result.sort();
    return result;
}

bool DbSession::hasTable(const QString &table)
{
    if (!isPlainIdentifier(table))
        return false;
    // A table exists here when its column list is not empty, so hasTable() shares the column
    // cache.
    return !columns(table).isEmpty();
}

QStringList DbSession::columns(const QString &table)
{
    if (!isPlainIdentifier(table))
        return {};
    const QString name = table.toLower();
    const auto cached = m_columnCache.constFind(name);
    // A cached list is returned without touching the connection, even while the link is refused.
    if (cached != m_columnCache.constEnd())
        return *cached;
    refuseWhileLost();
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QSqlRecord record;
    {
        AnswerWait wait = waitForAnswer();
        record = database().record(name);
        if (wait.expired())
            noAnswer();
    }
    QStringList result;
    for (int i = 0; i < record.count(); ++i)
        result << record.fieldName(i).toLower();
    // A missing table is asked again next time: it may be created by
    // another computer.
    if (!result.isEmpty())
        m_columnCache.insert(name, result);
    return result;
}

bool DbSession::hasColumn(const QString &table, const QString &column)
{
    return isPlainIdentifier(column) && columns(table).contains(column.toLower());
}

QString DbSession::checkedTable(const QString &table)
{
    if (!hasTable(table))
        throw DatabaseError(QStringLiteral("テーブルがありません: ") + table);
    // The lowercased name is what callers paste into SQL, so only a plain identifier of an
    // existing table reaches statement text this way.
    return table.toLower();
}

QString DbSession::checkedColumn(const QString &table, const QString &column)
{
    if (!hasColumn(table, column))
        throw DatabaseError(QStringLiteral("列がありません: ") + table + u'.' + column);
    return column.toLower();
}

void DbSession::begin()
{
    // Only the outermost begin reaches the engine. SQLite's BEGIN IMMEDIATE takes the write lock
    // at once, so a busy database fails here rather than at the first write. m_depth rises only
    // after BEGIN succeeds, so a failed begin leaves it unchanged.
    if (m_depth == 0) {
        refuseWhileLost();
        // Its result is not checked: exec() below throws when the connection is still not open.
        ensureOpen();
        m_rollbackOnly = false;
        exec(isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    }
    ++m_depth;
}

void DbSession::commit()
{
    if (m_depth <= 0)
        throw DatabaseError(QStringLiteral("トランザクションが始まっていません。"));
    --m_depth;
    // An inner commit only lowers the depth; the engine commits when the outermost one does.
    if (m_depth > 0)
        return;
    QSqlQuery query(database());
    // An inner rollback has marked the transaction, so the outermost commit rolls everything back
    // and throws instead.
    if (m_rollbackOnly) {
        m_columnCache.clear();
        m_rollbackOnly = false;
        query.exec(QStringLiteral("ROLLBACK"));
        throw DatabaseError(QStringLiteral("内側の処理が失敗したため取り消しました。"));
    }
    bool committed = false;
    {
        AnswerWait wait = waitForAnswer();
        committed = query.exec(QStringLiteral("COMMIT"));
        if (wait.expired()) {
            query.clear();
            noAnswer();
        }
    }
    if (!committed) {
        const QString message = engineMessage(query.lastError());
        // The cache is dropped because the transaction's schema changes were undone with it.
        m_columnCache.clear();
        QSqlQuery undo(database());
        undo.exec(QStringLiteral("ROLLBACK"));
        throw DatabaseError(message);
    }
}

void DbSession::rollback()
{
    // A rolled-back ALTER leaves the table as it was.
    m_columnCache.clear();
    // Without an open transaction the call only clears the cache.
    if (m_depth <= 0)
        return;
    --m_depth;
    // An inner rollback leaves the engine's transaction open and marks it, so the outermost commit
    // rolls back.
    if (m_depth > 0) {
        m_rollbackOnly = true;
        return;
    }
    m_rollbackOnly = false;
    if (isOpen()) {
        bool expired = false;
        {
            QSqlQuery query(database());
            AnswerWait wait = waitForAnswer();
            query.exec(QStringLiteral("ROLLBACK"));
            expired = wait.expired();
        }
        // An expired ROLLBACK drops the link without throwing; runInTransaction() calls rollback()
        // while handling another error and rethrows that one.
        if (expired)
            dropLink();
    }
}

void DbSession::runInTransaction(const std::function<void()> &work)
{
    const bool outermost = m_depth == 0;
    // Only the outermost level adds the prefix: "disk full" thrown by the work becomes
    // rolledBackMessage("disk full"). An inner level passes the message on unchanged, and its
    // rollback marks the outer transaction.
    auto rethrow = [outermost](const QString &message) {
        throw DatabaseError(outermost ? rolledBackMessage(message) : message);
    };
    try {
        begin();
    } catch (const DatabaseError &e) {
        rethrow(e.message());
    }
    try {
        work();
    } catch (const DatabaseError &e) {
        rollback();
        rethrow(e.message());
    } catch (const std::exception &e) {
        rollback();
        // Other standard exceptions are rolled back the same way and rethrown as DatabaseError
        // with their what() text.
        rethrow(QString::fromUtf8(e.what()));
    }
    try {
        commit();
    } catch (const DatabaseError &e) {
        // commit() has already rolled back when it throws, so only the message is rethrown.
        rethrow(e.message());
    }
}

void DbSession::lockTableForWrite(const QString &table)
{
    if (m_depth <= 0)
        throw DatabaseError(QStringLiteral("書き込みロックはトランザクションの中で取ります。"));
    const QString checked = checkedTable(table);
    if (isPostgres())
        exec(QStringLiteral("LOCK TABLE ") + checked + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE"));
}

qint64 DbSession::nextNumber(const QString &table, const QString &column, const QString &where,
                             const QVariantList &whereValues)
{
    lockTableForWrite(table);
    const QString checkedT = checkedTable(table);
    const QString checkedC = checkedColumn(checkedT, column);
    // A maximum of 41 gives 42; an empty table or an all-NULL column gives 1. The where text is
    // pasted as given and its values bound.
    QString sql = QStringLiteral("SELECT COALESCE(MAX(") + checkedC + QStringLiteral("), 0) + 1 FROM ") + checkedT;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return scalar(sql, whereValues).toLongLong();
}

void DbSession::resetKeySequence(const QString &table, const QString &keyColumn)
{
    const QString t = checkedTable(table);
    const QString k = checkedColumn(t, keyColumn);
    if (isPostgres()) {
        // setval with false makes the next nextval() return exactly the value set: a maximum key
        // of 10 sets 11, and the next insert gets 11; an empty table sets 1.
        exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE(MAX(") + k
                 + QStringLiteral("), 0) + 1, false) FROM ") + t,
             {t, k});
        return;
    }
    // The table's sqlite_sequence row is replaced by the current maximum, so the next
    // AUTOINCREMENT key is one more; an empty table stores 0.
    exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {t});
    exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, COALESCE(MAX(") + k
             + QStringLiteral("), 0) FROM ") + t,
         {t});
}

qint64 DbSession::databaseSizeBytes()
{
    if (!isPostgres()) {
        // The SQLite size is the main file plus its -wal file, read from the file system without
        // running any statement.
        qint64 size = QFileInfo(m_params.sqlitePath).size();
        const QFileInfo wal(m_params.sqlitePath + QStringLiteral("-wal"));
        if (wal.exists())
            size += wal.size();
        return size;
    }
    return scalar(QStringLiteral("SELECT pg_database_size(current_database())")).toLongLong();
}

bool DbSession::createPostgresDatabase(const DbParams &server, const QString &name, QString *error)
{
    if (!isDatabaseName(name)) {
        if (error)
            *error = QStringLiteral("データベース名が不正です: ") + name;
        return false;
    }
    return withMaintenanceConnection(server, error, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // The name was checked above; identifiers cannot be bound.
        if (!query.exec(QStringLiteral("CREATE DATABASE ") + name
                        + QStringLiteral(" ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"))) {
            if (error)
                *error = engineMessage(query.lastError());
            return false;
        }
        return true;
    });
}

bool DbSession::dropPostgresDatabase(const DbParams &server, const QString &name, QString *error)
{
    if (!isDatabaseName(name)) {
        if (error)
            *error = QStringLiteral("データベース名が不正です: ") + name;
        return false;
    }
    return withMaintenanceConnection(server, error, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // IF EXISTS lets a missing database succeed; WITH (FORCE) ends the other sessions
        // connected to it so the drop is not refused.
        if (!query.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"))) {
            if (error)
                *error = engineMessage(query.lastError());
            return false;
        }
        return true;
    });
}

bool DbSession::postgresDatabaseExists(const DbParams &server, const QString &name)
{
    // A failure to connect or to query reads as not existing; the name is bound, so it is not
    // checked as an identifier.
    return withMaintenanceConnection(server, nullptr, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        query.addBindValue(name);
        return query.exec() && query.next();
    });
}

// ---------------------------------------------------------------------------

StatementTimeoutScope::StatementTimeoutScope(DbSession &session, int milliseconds)
    : m_session(session)
    , m_answerDeadline(session.answerDeadline())
{
    // SQLite sessions are left untouched, and the destructor then has nothing to undo.
    if (!session.isPostgres())
        return;
    // Work without a limit is still given up when the server falls silent.
    if (milliseconds <= 0) {
        // Zero or less lifts the server limit, so long work starts a silence watch in its place.
        session.beginLongWork();
        m_longWork = true;
    }
    // A timeout equal to the configured one sends nothing and changes no deadline.
    if (milliseconds == session.params().statementTimeoutMs)
        return;
    try {
        session.setStatementTimeout(milliseconds);
    } catch (...) {
        if (m_longWork)
            session.endLongWork();
        throw;
    }
    // With a 10000 ms deadline, a 60000 ms server timeout raises the deadline to 62000, a 5000 ms
    // timeout keeps 10000, and a lifted timeout keeps it too.
    m_changed = true;
    // The client waits at least as long as the server may work.
    if (milliseconds > 0 && m_answerDeadline > 0)
        session.setAnswerDeadline(qMax(m_answerDeadline, milliseconds + 2000));
}

StatementTimeoutScope::~StatementTimeoutScope()
{
    // The destructor ends long work, then restores the saved deadline and the configured timeout;
    // on a closed session only the deadline is restored.
    if (m_longWork)
        m_session.endLongWork();
    if (!m_changed)
        return;
    m_session.setAnswerDeadline(m_answerDeadline);
    if (!m_session.isOpen())
        return;
    try {
        m_session.setStatementTimeout(m_session.params().statementTimeoutMs);
    } catch (const DatabaseError &) {
        // A connection lost meanwhile is reopened with its own timeout.
    }
}

LongWorkScope::LongWorkScope(DbSession &session, ServerTimeout server)
    : m_session(session)
{
    m_session.beginLongWork();
    try {
        // Lifting nests a second long-work count inside the first; both end in the destructor, the
        // lifted scope first.
        if (server == ServerTimeout::Lift)
            m_lifted = std::make_unique<StatementTimeoutScope>(session, 0);
    } catch (...) {
        m_session.endLongWork();
        throw;
    }
}

LongWorkScope::~LongWorkScope()
{
    m_lifted.reset();
    m_session.endLongWork();
}

ServerWait::ServerWait(DbSession &session)
    : m_session(session)
{
    // Covers driver calls made outside exec(): the limit comes from waitLimit(), and no wait is
    // made when it returns -1.
    const int limit = session.waitLimit();
    if (limit >= 0)
        m_wait = std::make_unique<AnswerWait>(session.m_deadline.get(), session.socketDescriptor(), limit);
}

ServerWait::~ServerWait()
{
    // A destructor cannot throw, so an expired wait only drops the link here; end() is the call
    // that throws.
    if (m_wait && m_wait->expired())
        m_session.dropLink();
}

void ServerWait::end()
{
    const bool expired = m_wait && m_wait->expired();
    m_wait.reset();
    if (expired)
        m_session.noAnswer();
}

DbTransaction::DbTransaction(DbSession &session)
    : m_session(session)
{
    m_session.begin();
}

DbTransaction::~DbTransaction()
{
    // Leaving the scope without commit(), including through an exception, rolls this level back.
    if (!m_done)
        m_session.rollback();
}

void DbTransaction::commit()
{
    // m_done is set before committing because a failed commit has already rolled back; a second
    // rollback() would lower the depth of an enclosing transaction.
    m_done = true;
    m_session.commit();
}

} // namespace quenlar
