/*
 * Keeps every lock wait of a restore within the session's lock timeout. The constructor saves the
 * connection's own setting and puts the restore's in place: lock_timeout on PostgreSQL, the busy
 * handler restoreBusy on SQLite. The destructor puts the saved setting back. busy and takeTables
 * call tell when a wait first begins and set m_gaveUp when the limit passes, and run then turns
 * that failure into InUseByOthers.
 */
#include "platform/db/RestoreLock.h"

#include "platform/db/NativeConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

namespace quenlar::backup {

namespace {

// PostgreSQL's lock_not_available: NOWAIT refused, or lock_timeout passed.
const QString kLockNotAvailable = QStringLiteral("55P03");

// SQLite calls this with the pointer given to sqlite3_busy_handler, which is the RestoreLock
// itself; a nonzero answer makes it retry.
int restoreBusy(void *lock, int turn)
{
    return static_cast<RestoreLock *>(lock)->busy(turn) ? 1 : 0;
}

} // namespace

RestoreLock::RestoreLock(DbSession &session, const RestoreWaiting &waiting)
    : m_session(session)
    , m_waiting(waiting)
    , m_limitMs(qMax(0, session.params().lockTimeoutMs))
{
    if (session.isPostgres()) {
        // false makes the setting last for the session, not only for the current transaction.
        m_ownTimeout = session.scalar(QStringLiteral("SELECT current_setting('lock_timeout')")).toString();
        // 0 would be no limit at all.
        session.exec(QStringLiteral("SELECT set_config('lock_timeout', ?, false)"),
                     {QString::number(qMax(1, m_limitMs))});
        return;
    }
    if (sqlite3 *db = SqliteConnection(session)) {
        m_ownBusyMs = session.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
        // Installing a busy handler replaces the connection's busy timeout. The destructor's
        // sqlite3_busy_timeout replaces the handler in turn.
        sqlite3_busy_handler(db, restoreBusy, this);
    }
}

RestoreLock::~RestoreLock()
{
    // A bare query is used below, so the destructor throws nothing.
    if (!m_session.isOpen())
        return;
    if (m_session.isPostgres()) {
        QSqlQuery query(m_session.database());
        query.prepare(QStringLiteral("SELECT set_config('lock_timeout', ?, false)"));
        query.addBindValue(m_ownTimeout);
        query.exec();
    } else if (m_ownBusyMs >= 0) {
        if (sqlite3 *db = SqliteConnection(m_session))
            sqlite3_busy_timeout(db, m_ownBusyMs);
    }
}

void RestoreLock::tell()
{
    if (m_told)
        return;
    m_told = true;
    if (m_waiting)
        m_waiting();
}

bool RestoreLock::busy(int turn)
{
    if (turn == 0) {
        m_waited.start();
        tell();
    }
    // Each turn sleeps 10 ms, so a limit of 2000 ms allows about 200 retries. A limit of 0 gives
    // up at the first turn.
    if (m_waited.elapsed() >= m_limitMs) {
        m_gaveUp = true;
        return false;
    }
    sqlite3_sleep(10);
    return true;
}

bool RestoreLock::tryLock(const QString &sql)
{
    QSqlQuery query(m_session.database());
    if (query.exec(sql))
        return true;
    // Any other failure is a real error, not a wait.
    if (query.lastError().nativeErrorCode() == kLockNotAvailable)
        return false;
    throw DatabaseError(query.lastError().databaseText());
}

void RestoreLock::takeTables(const QList<const TableDef *> &tables)
{
    if (!m_session.isPostgres() || tables.isEmpty())
        return;
    QStringList names;
    for (const TableDef *table : tables)
        names << table->name;
    const QString lock = QStringLiteral("LOCK TABLE ") + names.join(u',') + QStringLiteral(" IN ACCESS EXCLUSIVE MODE");
    // A refused NOWAIT spoils the transaction up to the savepoint only.
    m_session.exec(QStringLiteral("SAVEPOINT restore_lock"));
    // When NOWAIT is granted, nothing was waited for and the operator is not told.
    if (tryLock(lock + QStringLiteral(" NOWAIT"))) {
        m_session.exec(QStringLiteral("RELEASE SAVEPOINT restore_lock"));
        return;
    }
    m_session.exec(QStringLiteral("ROLLBACK TO SAVEPOINT restore_lock"));
    tell();
    // This second attempt waits up to lock_timeout, and the operator is told before it starts.
    if (!tryLock(lock)) {
        m_gaveUp = true;
        throw InUseByOthers();
    }
    m_session.exec(QStringLiteral("RELEASE SAVEPOINT restore_lock"));
}

void RestoreLock::run(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DatabaseError &) {
        // Only a DatabaseError after a wait that gave up becomes InUseByOthers; other errors and
        // exceptions pass through unchanged.
        if (m_gaveUp)
            throw InUseByOthers();
        throw;
    }
}

} // namespace quenlar::backup
