#pragma once
// The database reads of the polling timers (the mailboxes, the check of the
// connection), done off the GUI thread: one worker thread with a connection
// of its own runs them in turn, and each result comes back to its window on
// the GUI thread. A server that stops answering holds the worker, never the
// operator: the server cancels a poll past the poll timeout, and a job still
// waiting at its deadline (a server that answers nothing at all) has the
// worker's socket shut, so it ends as a lost connection.
//
// A local database file is read at once on the caller's session: a file of
// this computer does not stop answering the way a server can.

#include "platform/db/DbSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QThread;

namespace quenlar {

class BackgroundPoll : public QObject
{
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        QVariant value;
        QString error;   // the engine's message when !ok
    };
    using Work = std::function<QVariant(DbSession &)>;
    using Done = std::function<void(const Outcome &)>;

    explicit BackgroundPoll(QObject *parent = nullptr);
    ~BackgroundPoll() override;

    // Runs work against the database of session. done is called on this
    // thread with the outcome (at once for a local file), and not at all
    // when context is gone by then. A database error of work is an outcome
    // that is not ok.
    void run(DbSession &session, QObject *context, Work work, Done done);

    // How long a job may wait on the server before its socket is shut.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    int deadline() const { return m_deadlineMs; }

    // Jobs handed to a worker whose outcome has not come back yet, over
    // every BackgroundPoll of the program (tests wait for none).
    static int jobsInFlight();

private:
    struct Shared;
    void startWorker();
    void deliver(quint64 job, const Outcome &outcome, QPointer<QObject> context, const Done &done);

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    quint64 m_nextJob = 0;
    quint64 m_delivered = 0;
    int m_deadlineMs = 8000;
};

} // namespace quenlar
