#pragma once
// How a restore waits for the other computers. Every lock it takes comes
// within the session's lock timeout; the operator is told once when the
// restore has to wait; a lock that does not come ends the restore with
// nothing changed (InUseByOthers).
//
// SQLite: for the restore's run a busy handler of our own takes the place
// of the connection's busy timeout: it tells the wait at its first turn and
// gives up at the limit. PostgreSQL: lock_timeout for the run, and the
// tables the restore writes locked at the start of its transaction, first
// without waiting, so a wait is known before it begins.

#include "platform/db/Backup.h"
#include "platform/db/Schema.h"

#include <QElapsedTimer>
#include <QList>

#include <functional>

namespace quenlar::backup {

class RestoreLock
{
public:
    // Outside a transaction; the connection's own timeouts come back when
    // the scope ends.
    RestoreLock(DbSession &session, const RestoreWaiting &waiting);
    ~RestoreLock();
    RestoreLock(const RestoreLock &) = delete;
    RestoreLock &operator=(const RestoreLock &) = delete;

    // PostgreSQL, at the start of the restore's transaction: the tables it
    // writes, locked for it alone. Throws DatabaseError when they do not
    // come in time. Nothing on SQLite, whose BEGIN IMMEDIATE waits here.
    void takeTables(const QList<const TableDef *> &tables);

    // Runs the restore; its failure after a lock that did not come in time
    // throws InUseByOthers.
    void run(const std::function<void()> &work);

    // SQLite's busy handler: whether to try again.
    bool busy(int turn);

private:
    void tell();
    // A PostgreSQL LOCK statement: false when the lock was not available.
    bool tryLock(const QString &sql);

    DbSession &m_session;
    RestoreWaiting m_waiting;
    int m_limitMs = 0;
    QString m_ownTimeout;       // PostgreSQL's lock_timeout before the restore
    int m_ownBusyMs = -1;       // SQLite's busy timeout before the restore
    QElapsedTimer m_waited;
    bool m_told = false;
    bool m_gaveUp = false;
};

} // namespace quenlar::backup
