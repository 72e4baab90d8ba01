/*
 * Runs a watchdog thread that asks a PostgreSQL server, over a libpq connection of its own,
 * whether it still answers while long work runs, and calls onSilent once if an ask goes unanswered
 * by the deadline. The constructor starts run() on that thread. run() waits a short first delay,
 * then loops: ask(), then a pause. ask() opens the probe through connect() when none is held,
 * sends "SELECT 1" or the progress query, and waits on the socket through waitSocket(), which
 * reports Silent once the ask's deadline passes. Other threads see only m_stop, m_silent, m_asks
 * and m_progress (under m_progressMutex). m_probe is touched on the watch thread alone, and the
 * destructor stops, wakes and joins that thread.
 */
#include "platform/db/SilenceWatch.h"

#include <QByteArray>
#include <QStringList>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace quenlar {

namespace {

using Clock = std::chrono::steady_clock;

// How often the server is asked: often enough that a stall is found within
// the deadline and half a second, seldom enough to cost the server nothing.
std::chrono::milliseconds askPeriod(int deadlineMs)
{
    // Half the deadline, kept between 50 and 500 ms: a 3000 ms deadline asks every 500 ms, and a
    // 60 ms deadline asks every 50 ms.
    return std::chrono::milliseconds(qBound(50, deadlineMs / 2, 500));
}

// The progress of one process's statement, one row at most: which view
// holds it, then its blocks and its tuples, done and in all.
const char *const kProgressSql =
    "SELECT 1, blocks_done, blocks_total, tuples_done, tuples_total FROM pg_stat_progress_create_index "
    "WHERE pid = $1 UNION ALL "
    "SELECT 2, heap_blks_scanned, heap_blks_total, 0, 0 FROM pg_stat_progress_vacuum WHERE pid = $1 UNION ALL "
    "SELECT 3, sample_blks_scanned, sample_blks_total, 0, 0 FROM pg_stat_progress_analyze WHERE pid = $1";

std::chrono::milliseconds firstAskAfter(int deadlineMs)
{
    // A 3000 ms deadline waits 100 ms before the first ask; a 120 ms deadline waits its ask period
    // of 60 ms.
    return std::min(askPeriod(deadlineMs), std::chrono::milliseconds(100));
}

double shareOf(qint64 done, qint64 total)
{
    // A total of zero or less gives 0 rather than a division; the ratio is clamped, so 150 done of
    // 100 reads as 1.0.
    return total > 0 ? qBound(0.0, double(done) / double(total), 1.0) : 0.0;
}

} // namespace

// The deadline is at least 1 ms, so each ask's deadline lies after the moment it is taken.
SilenceWatch::SilenceWatch(const DbParams &params, int deadlineMs, std::function<void()> onSilent, int progressOf)
    : m_params(params)
    , m_deadlineMs(qMax(1, deadlineMs))
    , m_onSilent(std::move(onSilent))
    , m_progressOf(progressOf)
{
    // Non-blocking eventfd that the destructor writes to. If it cannot be made, m_wakeFd stays -1,
    // poll watches the probe alone, and a stop is noticed through the 50 ms poll slices.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, after m_wakeFd is set, because run() reads it from the start.
    m_thread = std::thread([this] { run(); });
}

SilenceWatch::~SilenceWatch()
{
    {
        // m_stop is set under the mutex so run() cannot test the predicate, miss the change and
        // then sleep through the notify.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // A wait on the server's socket ends at once as well.
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        // Makes the eventfd readable, so a poll in waitSocket returns and the loop then sees
        // m_stop; the result is deliberately ignored.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
    // Joined before the eventfd is closed, so the thread never polls a closed descriptor.
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void SilenceWatch::run()
{
    // Work that ends within a moment (a short extraction, say) costs the
    // server no connection of its own: the first ask waits that long. A
    // silence is found no later than that after the deadline.
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // True means a stop came during the first delay; the thread ends without ever opening a
        // connection.
        if (m_wake.wait_for(lock, firstAskAfter(m_deadlineMs), [this] { return m_stop.load(); }))
            return;
    }
    while (!m_stop) {
        // The pause is measured from the start of the ask, so a slow answer shortens the wait that
        // follows it.
        const Clock::time_point asked = Clock::now();
        // One absolute deadline covers the connect and the query together.
        const Ask answer = ask(asked + std::chrono::milliseconds(m_deadlineMs));
        if (answer == Ask::Stopped)
            break;
        if (answer == Ask::Silent) {
            // Flagged before the callback runs, so silent() already reads true inside it. The
            // thread then returns, so onSilent runs at most once.
            m_silent = true;
            dropProbe();
            if (m_onSilent)
                m_onSilent();
            return;
        }
        // A refusal (a login the server turns down) is not asked again at
        // once, so the server's log does not fill with it.
        const auto pause = answer == Ask::Refused ? std::chrono::milliseconds(m_deadlineMs) : askPeriod(m_deadlineMs);
        std::unique_lock<std::mutex> lock(m_mutex);
        // Ends early on a stop; otherwise the loop asks again at asked + pause.
        m_wake.wait_until(lock, asked + pause, [this] { return m_stop.load(); });
    }
    // Reached only on a stop. The probe is closed here because only this thread uses it.
    dropProbe();
}

// Waits for the probe socket in slices of at most 50 ms, checking m_stop before each slice. Any
// event on the socket, errors and hangups included, counts as Answered and is left for libpq to
// read. The deadline passing gives Silent, and a missing socket or a failed poll gives Refused.
SilenceWatch::Ask SilenceWatch::waitSocket(short events, Clock::time_point until)
{
    for (;;) {
        if (m_stop)
            return Ask::Stopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return Ask::Silent;
        // The socket is fetched each round rather than once, since libpq can move to another
        // socket while a connection is being set up.
        pollfd wait[2] = {{PQsocket(m_probe), events, 0}, {m_wakeFd, POLLIN, 0}};
        if (wait[0].fd < 0)
            return Ask::Refused;
        // The timeout is the time left, but at most 50 ms.
        const int ready = ::poll(wait, m_wakeFd >= 0 ? 2 : 1, int(qMin<qint64>(left, 50)));
        if (ready > 0 && wait[0].revents != 0)
            return Ask::Answered;
        // Only the eventfd woke the poll: loop back so the m_stop check ends the wait.
        if (ready > 0)
            continue;
        // A timeout (0) or an interrupted poll loops; any other poll error is a refusal.
        if (ready < 0 && errno != EINTR)
            return Ask::Refused;
    }
}

// Opens the probe without blocking. Answered leaves m_probe connected. Refused drops it. Silent or
// Stopped leaves the half-open probe for run() to drop.
SilenceWatch::Ask SilenceWatch::connect(Clock::time_point until)
{
    static const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                      QStringLiteral("require"), QStringLiteral("verify-ca"),
                                      QStringLiteral("verify-full")};
    const QByteArray host = m_params.host.toUtf8();
    // A port of zero or less falls back to 5432, PostgreSQL's default.
    const QByteArray port = QByteArray::number(m_params.port > 0 ? m_params.port : 5432);
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    const QByteArray database = m_params.database.toUtf8();
    // An sslmode outside the six known words becomes "prefer" rather than a value libpq would
    // reject.
    const QByteArray sslmode = sslModes.contains(m_params.sslmode) ? m_params.sslmode.toUtf8() : QByteArray("prefer");
    // The values point into the QByteArrays above, which live until this function returns.
    std::vector<const char *> keys{"host", "port", "user", "dbname", "sslmode"};
    std::vector<const char *> values{host.constData(), port.constData(), user.constData(), database.constData(),
                                     sslmode.constData()};
    // An empty password is left out as a key rather than passed as an empty string.
    if (!m_params.password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    // libpq reads both arrays up to a null entry. The final 0 keeps dbname from being read as a
    // connection string.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_probe = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!m_probe || PQstatus(m_probe) == CONNECTION_BAD) {
        dropProbe();
        return Ask::Refused;
    }
    // A new connection first waits for the socket to be writable, as libpq's non-blocking connect
    // starts.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            dropProbe();
            return Ask::Refused;
        }
        // libpq's state chooses the event: READING waits for input, anything else for writability.
        const Ask ready = waitSocket(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, until);
        if (ready != Ask::Answered) {
            if (ready == Ask::Refused)
                dropProbe();
            return ready;
        }
        state = PQconnectPoll(m_probe);
    }
    return Ask::Answered;
}

// One round trip on the probe, connecting first when no probe is held. Each call counts in m_asks,
// including a send that then fails. A Silent or Stopped wait leaves the query in flight on the
// probe, which run() drops afterwards.
SilenceWatch::Ask SilenceWatch::ask(Clock::time_point until)
{
    if (!m_probe) {
        const Ask connected = connect(until);
        if (connected != Ask::Answered)
            return connected;
    }
    // The progress query is sent only when a process id was given and no earlier ask had it
    // refused.
    const bool progress = m_progressOf > 0 && !m_progressRefused;
    const QByteArray pid = QByteArray::number(m_progressOf);
    const char *values[] = {pid.constData()};
    // Numbered before sending, so readProgress tags the result with this ask.
    const quint64 number = ++m_asks;
    // No parameter types are given, so the server infers the type of $1 from the pid columns; the
    // text is sent as is.
    const int sent = progress ? PQsendQueryParams(m_probe, kProgressSql, 1, nullptr, values, nullptr, nullptr, 0)
                              : PQsendQuery(m_probe, "SELECT 1");
    if (!sent) {
        dropProbe();
        return Ask::Refused;
    }
    // Reads until libpq holds a whole result; each wait shares the ask's single deadline.
    while (PQisBusy(m_probe)) {
        const Ask ready = waitSocket(POLLIN, until);
        if (ready != Ask::Answered)
            return ready;
        if (!PQconsumeInput(m_probe)) {
            dropProbe();
            return Ask::Refused;
        }
    }
    bool ok = false;
    // Every result is drained until null, which libpq needs before the probe can send again.
    while (PGresult *result = PQgetResult(m_probe)) {
        const bool rows = PQresultStatus(result) == PGRES_TUPLES_OK;
        if (progress && rows)
            readProgress(result, number);
        // A server without the views has answered all the same.
        if (progress && PQresultStatus(result) == PGRES_FATAL_ERROR && PQstatus(m_probe) == CONNECTION_OK) {
            m_progressRefused = true;
            ok = true;
        }
        ok = ok || rows;
        PQclear(result);
    }
    // No rows and no accepted error, or a lost connection: the probe is dropped so the next ask
    // reconnects.
    if (!ok || PQstatus(m_probe) != CONNECTION_OK) {
        dropProbe();
        return Ask::Refused;
    }
    return Ask::Answered;
}

// Stores the reading under m_progressMutex. With no row, only the ask number is set and the rest
// keeps ServerProgress's defaults.
void SilenceWatch::readProgress(PGresult *result, quint64 ask)
{
    ServerProgress read;
    read.ask = ask;
    if (PQntuples(result) > 0) {
        auto number = [&](int column) { return QByteArray(PQgetvalue(result, 0, column)).toLongLong(); };
        // The first column tells which branch of the UNION matched: 1 the index view, 2 vacuum,
        // anything else analyze.
        switch (number(0)) {
        case 1:
            // A btree is built in two halves: the table scanned (by blocks),
            // then, once sorted, the tuples loaded into the tree.
            read.command = ServerProgress::Command::IndexBuild;
            // While tuples_total is 0, blocks 40 of 100 give 0.2. Once it is set, tuples 30 of 60
            // give 0.5 + 0.25 = 0.75.
            read.share = number(4) > 0 ? 0.5 + shareOf(number(3), number(4)) / 2 : shareOf(number(1), number(2)) / 2;
            break;
        case 2:
            read.command = ServerProgress::Command::Vacuum;
            read.share = shareOf(number(1), number(2));
            break;
        default:
            read.command = ServerProgress::Command::Analyze;
            read.share = shareOf(number(1), number(2));
            break;
        }
    }
    // progress() reads the whole value under the same lock, from any thread.
    std::lock_guard<std::mutex> lock(m_progressMutex);
    m_progress = read;
}

ServerProgress SilenceWatch::progress() const
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    return m_progress;
}

// Can be called again on a dropped probe; the null makes the next ask reconnect.
void SilenceWatch::dropProbe()
{
    if (m_probe)
        PQfinish(m_probe);
    m_probe = nullptr;
}

} // namespace quenlar
