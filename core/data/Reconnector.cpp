/*
 * Spaces reconnection attempts with a growing wait. For PostgreSQL it first checks on a worker
 * thread that the server answers, and only then reopens the data module. tick starts at most one
 * attempt. probeFinished or connectNow then either resets the count and emits reconnected, or
 * records a failure that sets the time of the next attempt.
 */
#include "core/data/Reconnector.h"

#include "core/data/DataModule.h"
#include "platform/AppContext.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

namespace quenlar {

namespace {

// Whether the server answers: a connection of the worker thread's own,
// closed again at once.
bool serverAnswers(const DbParams &params)
{
    // Each probe gets its own connection name, so two probes never share a Qt connection entry.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("quenlar_probe_%1").arg(++counter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(params.host);
        db.setPort(params.port > 0 ? params.port : 5432);
        db.setUserName(params.user);
        db.setPassword(params.password);
        db.setDatabaseName(params.database);
        const int timeout = params.connectTimeoutSeconds > 0 ? params.connectTimeoutSeconds : 2;
        // Only known words reach the connection options, as for the session.
        static const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                          QStringLiteral("require"), QStringLiteral("verify-ca"),
                                          QStringLiteral("verify-full")};
        const QString sslmode = sslModes.contains(params.sslmode) ? params.sslmode : QStringLiteral("prefer");
        db.setConnectOptions(QStringLiteral("sslmode=%1;connect_timeout=%2").arg(sslmode).arg(timeout));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT 1")) && q.next();
        }
        db.close();
    }
    // removeDatabase comes after the inner scope has ended, so no QSqlDatabase handle of this name
    // is still alive when it is removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

Reconnector::Reconnector(QObject *parent) : QObject(parent) {}

Reconnector::~Reconnector()
{
    if (m_thread) {
        // At most the connect timeout: the probe gives up by itself.
        m_thread->wait();
        delete m_thread;
    }
}

int Reconnector::delaySeconds(int failures)
{
    static const int steps[] = {5, 10, 30, 60};
    // Example: failures 1 gives 5 seconds and 2 gives 10. Five or more clamp to index 3, giving
    // 60, and 0 or less clamps to index 0, giving 5.
    return steps[qBound(0, failures - 1, 3)];
}

void Reconnector::failed(const QDateTime &now)
{
    ++m_failures;
    // With waits off, the next time stays invalid, so the very next tick may try again.
    m_next = m_waits ? now.addSecs(delaySeconds(m_failures)) : QDateTime();
}

void Reconnector::reset()
{
    m_failures = 0;
    m_next = QDateTime();
}

void Reconnector::tick(const QDateTime &now)
{
    // No second attempt starts while a probe thread is still running.
    if (m_thread || !AD4)
        return;
    if (m_next.isValid() && now < m_next)
        return;
    const DbParams params = AD4->connectionParams();
    if (params.engine != DbEngine::PostgreSQL) {
        // A file of this computer: opened at once.
        connectNow();
        return;
    }
    m_probeOk = false;
    // m_probeOk is atomic because the worker thread writes it and this object reads it once
    // finished arrives.
    m_thread = QThread::create([this, params] { m_probeOk = serverAnswers(params); });
    connect(m_thread, &QThread::finished, this, &Reconnector::probeFinished);
    m_thread->start();
}

void Reconnector::probeFinished()
{
    QThread *thread = m_thread;
    // Cleared first, so attemptRunning reports false and a later tick can start a new probe.
    m_thread = nullptr;
    thread->deleteLater();
    if (m_probeOk)
        connectNow();
    else
        failed(AppContext::instance().clock().now());
}

void Reconnector::connectNow()
{
    if (AD4 && AD4->Connect()) {
        reset();
        Q_EMIT reconnected();
    } else {
        failed(AppContext::instance().clock().now());
    }
}

} // namespace quenlar
