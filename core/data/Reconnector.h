#pragma once
// Reconnection of the data module after a lost or failed connection, for
// the polling timers of the main window. Attempts are spaced 5, 10, 30 and
// then 60 seconds apart; a database server is first reached from a worker
// thread, so keys and speech never wait on a server that does not answer.
// Only once the server has answered there is the session reopened (on the
// GUI thread, where it lives).

#include "platform/db/DbSession.h"

#include <QDateTime>
#include <QObject>

#include <atomic>

class QThread;

namespace quenlar {

class Reconnector : public QObject
{
    Q_OBJECT
public:
    explicit Reconnector(QObject *parent = nullptr);
    ~Reconnector() override;

    // The wait before the attempt that follows `failures` failed ones.
    static int delaySeconds(int failures);
    // Without waits every tick may start an attempt (for timers that are
    // already seconds apart).
    void setWaits(bool on) { m_waits = on; }

    // A timer tick while not connected: starts an attempt when none is
    // running and its time has come.
    void tick(const QDateTime &now);
    // An attempt made elsewhere (the activation's) failed at `now`.
    void failed(const QDateTime &now);
    // Connected again: the next loss starts with the shortest wait.
    void reset();
    bool attemptRunning() const { return m_thread != nullptr; }
    QDateTime nextAttempt() const { return m_next; }

Q_SIGNALS:
    // The data module is connected again.
    void reconnected();

private:
    void probeFinished();
    void connectNow();

    QThread *m_thread = nullptr;
    std::atomic<bool> m_probeOk{false};
    int m_failures = 0;
    bool m_waits = true;
    QDateTime m_next;
};

} // namespace quenlar
