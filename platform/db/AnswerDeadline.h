#pragma once
// The client-side deadline of a statement on the GUI thread. libpq waits
// for a server's answer without limit, and a server's statement timeout
// never arrives through a link that has stalled; so while a statement waits,
// a watcher thread holds the deadline and, when it passes, shuts the
// connection's socket down. libpq then returns at once with a lost
// connection. The statement itself runs on the caller's thread as before.
// Long work arms it without a time limit, and the silence watch of the
// session gives it up when the server stops answering (SilenceWatch).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quenlar {

class AnswerDeadline
{
public:
    AnswerDeadline() = default;
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline &) = delete;
    AnswerDeadline &operator=(const AnswerDeadline &) = delete;

    // From now on the socket is shut once milliseconds pass before disarm()
    // (0: no time limit, only giveUp() ends the wait). The descriptor is
    // copied, so the watcher never touches a number that was closed and
    // given to something else meanwhile.
    void arm(int socket, int milliseconds);
    // Ends the wait; true when the deadline passed and the socket was shut.
    bool disarm();
    // From any thread: the server was found silent. The socket armed now,
    // the one held, and any armed later until resume(), is shut at once.
    void giveUp();
    void resume();
    // While long work runs, its connection's socket is held, so giving up
    // also ends a wait no statement armed: the engine driver's own calls
    // when a query is dropped (releasing a prepared statement) or its
    // answer drained. The descriptor is copied; release() drops the copy.
    void hold(int socket);
    void release();

private:
    void watch();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_deadline;
    int m_socket = -1;      // our own copy while armed
    int m_held = -1;        // our own copy while held
    bool m_armed = false;
    bool m_limited = false; // m_deadline holds
    bool m_expired = false;
    bool m_givenUp = false;
    bool m_stopping = false;
};

// Arms a deadline for the waits of one scope (nothing when deadline is null
// or the limit is negative; 0 waits until the deadline is given up).
class AnswerWait
{
public:
    AnswerWait(AnswerDeadline *deadline, int socket, int milliseconds)
    {
        if (deadline && socket >= 0 && milliseconds >= 0) {
            m_deadline = deadline;
            m_deadline->arm(socket, milliseconds);
        }
    }
    ~AnswerWait() { expired(); }
    AnswerWait(const AnswerWait &) = delete;
    AnswerWait &operator=(const AnswerWait &) = delete;

    // Ends the wait; true when it ran past the deadline.
    bool expired()
    {
        if (m_deadline) {
            m_expired = m_deadline->disarm();
            m_deadline = nullptr;
        }
        return m_expired;
    }

private:
    AnswerDeadline *m_deadline = nullptr;
    bool m_expired = false;
};

} // namespace quenlar
