#include "core/data/BackgroundPoll.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace quenlar {

namespace {

std::atomic<int> g_inFlight{0};

} // namespace

struct BackgroundPoll::Shared {
    std::mutex mutex;
    int socketCopy = -1;                 // our own dup of the worker's socket
    quint64 current = 0;                 // the job the worker is at (0: none)
    std::atomic<quint64> finished{0};    // the last job the worker ended
    std::atomic<bool> stopping{false};
    std::unique_ptr<DbSession> session;  // lives on the worker thread

    // A copy of the descriptor of our own, so shutting it down can never
    // reach a descriptor number that was closed and given to something else.
    void watchSocket(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (socketCopy >= 0)
            ::close(socketCopy);
        socketCopy = fd >= 0 ? ::dup(fd) : -1;
    }

    // Ends what the worker waits for on the server, when it is still at
    // that job (or one before it): a job that just ended is left alone.
    void interrupt(quint64 upToJob)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (socketCopy >= 0 && current != 0 && current <= upToJob)
            ::shutdown(socketCopy, SHUT_RDWR);
    }

    void setCurrent(quint64 job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = job;
    }

    ~Shared()
    {
        if (socketCopy >= 0)
            ::close(socketCopy);
    }

    Outcome runJob(const DbParams &params, const Work &work)
    {
        Outcome outcome;
        if (!session)
            session = std::make_unique<DbSession>();
        if (!session->isOpen() || !sameDatabase(session->params(), params)) {
            watchSocket(-1);
            if (!session->open(params, &outcome.error))
                return outcome;
        }
        watchSocket(session->socketDescriptor());
        try {
            outcome.value = work(*session);
            outcome.ok = true;
        } catch (const DatabaseError &e) {
            outcome.error = e.message();
        } catch (const std::exception &e) {
            outcome.error = QString::fromLocal8Bit(e.what());
        }
        return outcome;
    }
};

BackgroundPoll::BackgroundPoll(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
}

BackgroundPoll::~BackgroundPoll()
{
    if (!m_thread)
        return;
    m_shared->stopping = true;
    m_shared->interrupt(std::numeric_limits<quint64>::max());
    auto shared = m_shared;
    // After the jobs already queued (they are skipped now): the connection
    // is closed on the thread it belongs to.
    QMetaObject::invokeMethod(
        m_worker,
        [shared] {
            shared->watchSocket(-1);
            shared->session.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    delete m_worker;
    delete m_thread;
    // Outcomes that will never be delivered now.
    g_inFlight -= int(m_nextJob - m_delivered);
}

int BackgroundPoll::jobsInFlight()
{
    return g_inFlight.load();
}

void BackgroundPoll::startWorker()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("quenlar-poll"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void BackgroundPoll::run(DbSession &session, QObject *context, Work work, Done done)
{
    QPointer<QObject> guard(context);
    if (!session.isPostgres()) {
        Outcome outcome;
        try {
            outcome.value = work(session);
            outcome.ok = true;
        } catch (const DatabaseError &e) {
            outcome.error = e.message();
        }
        if (guard)
            done(outcome);
        return;
    }
    if (!m_thread)
        startWorker();
    DbParams params = session.params();
    params.statementTimeoutMs = kPollStatementTimeoutMs;
    const quint64 job = ++m_nextJob;
    ++g_inFlight;
    auto shared = m_shared;
    QMetaObject::invokeMethod(
        m_worker,
        [this, shared, params, work, done, job, guard] {
            Outcome outcome;
            if (shared->stopping) {
                outcome.error = QStringLiteral("stopped");
            } else {
                shared->setCurrent(job);
                outcome = shared->runJob(params, work);
                shared->setCurrent(0);
            }
            QMetaObject::invokeMethod(
                this, [this, job, outcome, guard, done] { deliver(job, outcome, guard, done); },
                Qt::QueuedConnection);
            shared->finished = job;
        },
        Qt::QueuedConnection);
    QTimer::singleShot(m_deadlineMs, this, [this, job] {
        if (m_shared->finished.load() < job)
            m_shared->interrupt(job);
    });
}

void BackgroundPoll::deliver(quint64 job, const Outcome &outcome, QPointer<QObject> context, const Done &done)
{
    Q_UNUSED(job);
    ++m_delivered;
    --g_inFlight;
    if (context)
        done(outcome);
}

} // namespace quenlar
