#pragma once
// The deadline of long work on a server: a statement of a backup or an
// extraction may rightly run for minutes without a byte coming back, so no
// deadline can hold its whole length; yet a server that stalls meanwhile
// must not hold the program for the whole stall. While the work runs, a
// thread of its own asks the server "SELECT 1" every half second over a
// second connection; an ask that stays unanswered for the deadline means
// the server is silent, and onSilent runs, once, on that thread. The first
// ask waits a tenth of a second (less for a shorter deadline): work done by
// then opens no second connection. An ask the server refuses at once (too
// many connections, say) is not silence: only a server that says nothing
// counts.
//
// Given the process id of the connection the work runs on, the ask reads
// instead how far that connection's statement has come by the server's own
// progress views (an index build, a vacuum, an analyze): a query answered
// as quickly as "SELECT 1", so the watch is as quick to find a silence. A
// server that refuses the query is asked "SELECT 1" from then on.

#include "platform/db/DbSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct pg_conn;
typedef struct pg_conn PGconn;
struct pg_result;
typedef struct pg_result PGresult;

namespace quenlar {

class SilenceWatch
{
public:
    // progressOf: the server's process id of the watched connection (0:
    // its progress is not read).
    SilenceWatch(const DbParams &params, int deadlineMs, std::function<void()> onSilent, int progressOf = 0);
    // Stops the asking at once (a wait in progress is left within 50 ms).
    ~SilenceWatch();
    SilenceWatch(const SilenceWatch &) = delete;
    SilenceWatch &operator=(const SilenceWatch &) = delete;

    bool silent() const { return m_silent; }
    // The progress last read; the number of asks sent so far.
    ServerProgress progress() const;
    quint64 asksSent() const { return m_asks; }

private:
    enum class Ask { Answered, Refused, Silent, Stopped };
    void run();
    Ask ask(std::chrono::steady_clock::time_point until);
    Ask connect(std::chrono::steady_clock::time_point until);
    // Waits for the probe's socket; false on the deadline or a stop.
    Ask waitSocket(short events, std::chrono::steady_clock::time_point until);
    void dropProbe();
    void readProgress(PGresult *result, quint64 ask);

    DbParams m_params;
    int m_deadlineMs;
    std::function<void()> m_onSilent;
    PGconn *m_probe = nullptr; // the watch thread's
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1; // written once at the stop
    std::atomic<bool> m_silent{false};
    int m_progressOf = 0;
    std::atomic<bool> m_progressRefused{false};
    std::atomic<quint64> m_asks{0};
    mutable std::mutex m_progressMutex;
    ServerProgress m_progress;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace quenlar
