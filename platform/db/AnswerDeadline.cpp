/*
 * Keeps one watcher thread, started by the first arm, that shuts a duplicated socket down when an
 * armed deadline passes. arm wakes it and disarm reports whether it fired; giveUp shuts the armed
 * and held copies at once and, until resume, makes later arms and holds shut theirs immediately.
 * All state is guarded by m_mutex.
 */
#include "platform/db/AnswerDeadline.h"

#include <sys/socket.h>
#include <unistd.h>

namespace quenlar {

AnswerDeadline::~AnswerDeadline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock before the notify, so watch leaves its loop on waking and join
        // returns.
        m_stopping = true;
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        if (m_held >= 0)
            ::close(m_held);
        m_held = -1;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void AnswerDeadline::arm(int socket, int milliseconds)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_socket >= 0)
            ::close(m_socket);
        // shutdown through the copy ends the shared connection, while closing the copy never
        // closes the caller's descriptor.
        m_socket = ::dup(socket);
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // 0 ms leaves it unlimited: watch sleeps until woken, and only giveUp ends the wait.
        m_limited = milliseconds > 0;
        // If dup fails nothing is armed and no deadline is watched.
        m_armed = m_socket >= 0;
        m_expired = false;
        if (m_armed && m_givenUp) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_expired = true;
            m_armed = false;
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
    }
    m_wake.notify_all();
}

bool AnswerDeadline::disarm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = false;
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // Read and cleared, so an expiry is reported once and the next arm starts fresh.
    const bool expired = m_expired;
    m_expired = false;
    return expired;
}

void AnswerDeadline::giveUp()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenUp = true;
    if (m_held >= 0)
        ::shutdown(m_held, SHUT_RDWR);
    if (m_armed) {
        ::shutdown(m_socket, SHUT_RDWR);
        m_expired = true;
        m_armed = false;
    }
}

void AnswerDeadline::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenUp = false;
}

void AnswerDeadline::hold(int socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held >= 0)
        ::close(m_held);
    // A negative socket just drops the held copy.
    m_held = socket >= 0 ? ::dup(socket) : -1;
    if (m_held >= 0 && m_givenUp)
        ::shutdown(m_held, SHUT_RDWR);
}

void AnswerDeadline::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held >= 0)
        ::close(m_held);
    m_held = -1;
}

void AnswerDeadline::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed || !m_limited) {
            m_wake.wait(lock);
            continue;
        }
        m_wake.wait_until(lock, m_deadline);
        // Re-checked because the wait also ends early when arm moves the deadline, disarm clears
        // m_armed or the destructor stops.
        if (m_armed && m_limited && !m_stopping && std::chrono::steady_clock::now() >= m_deadline) {
            // The waiting libpq call sees the connection end and returns.
            ::shutdown(m_socket, SHUT_RDWR);
            m_expired = true;
            m_armed = false;
        }
    }
}

} // namespace quenlar
