#include "platform/db/DbSession.h"

#include "platform/db/NativeConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>

#include <QSqlDriver>

#include <atomic>

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

std::atomic<int> g_connectionCounter{0};

QString engineMessage(const QSqlError &error)
{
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
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000");
        if (params.readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        return;
    }
    db.setHostName(params.host);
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
    const QString name = QStringLiteral("quenlar_maint_%1").arg(++g_connectionCounter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        DbParams params = server;
        params.engine = DbEngine::PostgreSQL;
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

// ALTER, CREATE or DROP: a statement that may change a table's columns.
bool changesColumns(const QString &sql)
{
    int i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    const QStringView head = QStringView(sql).mid(i, 6);
    return head.startsWith(u"ALTER", Qt::CaseInsensitive) || head.startsWith(u"CREATE", Qt::CaseInsensitive)
           || head.startsWith(u"DROP", Qt::CaseInsensitive);
}

// A local database holds patient records: its file is made for the owner
// alone, and one made readable by others before is closed to them. SQLite
// gives its -wal and -shm files the database file's mode.
void keepDatabaseFilePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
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
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

} // namespace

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
    return QSqlDatabase::database(m_connectionName, false);
}

bool DbSession::open(const DbParams &params, QString *error)
{
    close();
    m_params = params;
    return openConnection(error);
}

bool DbSession::openOrKeep(const DbParams &params, QString *error)
{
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
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino));
}

bool DbSession::openConnection(QString *error)
{
    m_columnCache.clear();
    m_depth = 0;
    m_rollbackOnly = false;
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
    if (!isPostgres() && !m_params.readOnly && !m_params.sqlitePath.isEmpty()
        && !m_params.sqlitePath.startsWith(u':') && !m_params.sqlitePath.startsWith(QStringLiteral("file:")))
        keepDatabaseFilePrivate(m_params.sqlitePath);
    if (!db.open()) {
        if (error)
            *error = engineMessage(db.lastError());
        return false;
    }
    applyEngineSettings();
    m_fileIdentity = isPostgres() ? QByteArray() : fileIdentity();
    return true;
}

void DbSession::applyEngineSettings()
{
    if (isPostgres())
        return;
    // A desktop database: WAL lets readers go on while one computer writes,
    // FULL sync flushes the log at every commit (a commit the operator was
    // told of survives a power cut), and the cache holds the working set.
    QSqlQuery q(database());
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
}

bool DbSession::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

bool DbSession::aliveCheck()
{
    if (!isOpen())
        return false;
    QSqlQuery q(database());
    return q.exec(QStringLiteral("SELECT 1")) && q.next();
}

void DbSession::setStatementTimeout(int milliseconds)
{
    if (!isPostgres())
        return;
    exec(QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
         {QString::number(qMax(0, milliseconds))});
}

int DbSession::socketDescriptor() const
{
    if (!isPostgres() || !isOpen())
        return -1;
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return -1;
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    return connection ? PQsocket(connection) : -1;
}

bool DbSession::ensureOpen()
{
    if (m_depth > 0)
        return isOpen();
    if (aliveCheck())
        return true;
    if (!QSqlDatabase::contains(m_connectionName) && m_params.sqlitePath.isEmpty()
        && m_params.host.isEmpty())
        return false;
    return openConnection(nullptr) && aliveCheck();
}

static QVariant bindableValue(const QVariant &value)
{
    // NULL is a null QVariant (as the drivers give it back); a QString
    // that merely holds no characters is an empty text.
    if (value.isNull())
        return QVariant();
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
    if (m_depth == 0 && !aliveCheck())
        openConnection(nullptr);
    throw DatabaseError(message.isEmpty() ? QStringLiteral("SQL error: ") + sql : message);
}

QSqlQuery DbSession::exec(const QString &sql, const QVariantList &values)
{
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (changesColumns(sql))
        m_columnCache.clear();
    if (values.isEmpty()) {
        if (!query.exec(sql))
            fail(query, sql);
        return query;
    }
    if (!query.prepare(sql))
        fail(query, sql);
    bindAll(query, values);
    if (!query.exec())
        fail(query, sql);
    return query;
}

QSqlQuery DbSession::execNamed(const QString &sql, const QStringList &names, const QVariantList &values)
{
    if (names.size() != values.size())
        throw DatabaseError(QStringLiteral("パラメータの名前と値の数が合いません。"));
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query, sql);
    for (int i = 0; i < names.size(); ++i) {
        QString name = names.at(i);
        if (name.startsWith(u':'))
            name.remove(0, 1);
        if (!isPlainIdentifier(name))
            throw DatabaseError(QStringLiteral("不正なパラメータ名です: ") + names.at(i));
        query.bindValue(u':' + name, bindableValue(values.at(i)));
    }
    if (!query.exec())
        fail(query, sql);
    return query;
}

std::optional<QSqlRecord> DbSession::firstRow(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
    if (!query.next())
        return std::nullopt;
    QSqlRecord record = query.record();
    query.finish();
    return record;
}

QVariant DbSession::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = exec(sql, values);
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
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    const QStringList names = database().tables(QSql::Tables);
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
    return !columns(table).isEmpty();
}

QStringList DbSession::columns(const QString &table)
{
    if (!isPlainIdentifier(table))
        return {};
    const QString name = table.toLower();
    const auto cached = m_columnCache.constFind(name);
    if (cached != m_columnCache.constEnd())
        return *cached;
    if (!isOpen() && !ensureOpen())
        throw DatabaseError(QStringLiteral("接続されていません。"));
    const QSqlRecord record = database().record(name);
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
    if (m_depth == 0) {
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
    if (m_depth > 0)
        return;
    QSqlQuery query(database());
    if (m_rollbackOnly) {
        m_columnCache.clear();
        m_rollbackOnly = false;
        query.exec(QStringLiteral("ROLLBACK"));
        throw DatabaseError(QStringLiteral("内側の処理が失敗したため取り消しました。"));
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const QString message = engineMessage(query.lastError());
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
    if (m_depth <= 0)
        return;
    --m_depth;
    if (m_depth > 0) {
        m_rollbackOnly = true;
        return;
    }
    m_rollbackOnly = false;
    if (isOpen()) {
        QSqlQuery query(database());
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void DbSession::runInTransaction(const std::function<void()> &work)
{
    const bool outermost = m_depth == 0;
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
        rethrow(QString::fromUtf8(e.what()));
    }
    try {
        commit();
    } catch (const DatabaseError &e) {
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
        exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE(MAX(") + k
                 + QStringLiteral("), 0) + 1, false) FROM ") + t,
             {t, k});
        return;
    }
    exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {t});
    exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, COALESCE(MAX(") + k
             + QStringLiteral("), 0) FROM ") + t,
         {t});
}

qint64 DbSession::databaseSizeBytes()
{
    if (!isPostgres()) {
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
{
    if (!session.isPostgres() || milliseconds == session.params().statementTimeoutMs)
        return;
    session.setStatementTimeout(milliseconds);
    m_changed = true;
}

StatementTimeoutScope::~StatementTimeoutScope()
{
    if (!m_changed || !m_session.isOpen())
        return;
    try {
        m_session.setStatementTimeout(m_session.params().statementTimeoutMs);
    } catch (const DatabaseError &) {
        // A connection lost meanwhile is reopened with its own timeout.
    }
}

DbTransaction::DbTransaction(DbSession &session)
    : m_session(session)
{
    m_session.begin();
}

DbTransaction::~DbTransaction()
{
    if (!m_done)
        m_session.rollback();
}

void DbTransaction::commit()
{
    m_done = true;
    m_session.commit();
}

// ---------------------------------------------------------------------------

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
