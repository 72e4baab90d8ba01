// The stall bench's helpers (bench/stall_keys.sh):
//
//   stall_keys_support fill HOST PORT USER DATABASE SCALE
//       fills the practice database with the generated practice, its
//       appointments running up to today;
//   stall_keys_support proxy UPSTREAM_PORT PORT_FILE
//       forwards loopback connections to the server at UPSTREAM_PORT and
//       writes its own port to PORT_FILE. SIGUSR1 stalls it: nothing is
//       forwarded either way and the connections stay open, as with a
//       server that hangs; SIGUSR2 lets it go on where it stopped.

#include "bench/support/PracticeGenerator.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "setup/SeedTexts.h"

#include <QCoreApplication>
#include <QDate>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace quenlar;

namespace {

// Builds a PostgreSQL connection from the arguments HOST PORT USER DATABASE SCALE and fills that
// database with the generated practice. It returns 1 if the connection fails or the generator
// throws a DatabaseError, and 0 once the counts are printed.
int fill(const QStringList &args)
{
    DbParams params;
    params.engine = DbEngine::PostgreSQL;
    params.host = args.value(0);
    params.port = args.value(1).toInt();
    params.user = args.value(2);
    params.database = args.value(3);
    // Both limits are zero, the same value the generator's own no-limit scope uses, because a
    // large fill runs far longer than any window's statement.
    params.statementTimeoutMs = 0;
    params.answerDeadlineMs = 0;
    // A missing scale counts as 1; the scaling keeps every count at least 1, so even a scale of 0
    // still writes one row of each kind.
    PracticeSize size = PracticeSize().scaled(args.value(4, QStringLiteral("1")).toDouble());
    // The last day is today, so the appointments run up to today and a month beyond it.
    size.lastDay = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt();
    DbSession session;
    QString error;
    if (!session.open(params, &error)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
        return 1;
    }
    try {
        const PracticeStats stats = PracticeGenerator(size, defaultSeedTexts()).fill(session);
        std::printf("%lld patients, %lld treatments, %lld appointments (%lld ms)\n", stats.patients,
                    stats.treatments, stats.appointments, stats.milliseconds);
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "cannot fill: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// ---- the proxy ------------------------------------------------------------------

int signalPipe[2] = {-1, -1};

// Runs as a signal handler, so it only writes one byte to the pipe ('s' for SIGUSR1, 'g' for
// anything else); the poll loop reads that byte and changes its state there.
void onSignal(int number)
{
    const char c = number == SIGUSR1 ? 's' : 'g';
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// One end of a forwarded connection, holding the bytes still waiting to be written to its fd.
struct Side {
    int fd = -1;
    std::string pending; // bytes read from the other side, not yet written here
};

// An accepted client connection together with the upstream connection opened for it.
struct Pair {
    Side client;
    Side upstream;
};

// Non-blocking, so one slow peer never holds up the loop; TCP_NODELAY sends small protocol
// messages at once instead of batching them.
void nonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Connects to the server on loopback while the socket is still blocking, so a pair only exists
// once the upstream has accepted; returns -1 on failure.
int connectUpstream(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    nonBlocking(fd);
    return fd;
}

// Reads what is there into the other side's pending bytes; false at the end.
bool pump(Side &from, Side &to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from.fd, buffer, sizeof buffer);
        if (got > 0) {
            to.pending.append(buffer, size_t(got));
            // Past 4 MiB queued for the other side, it stops reading; the unread bytes stay in the
            // kernel, and because poll is level-triggered it reports POLLIN again next round.
            if (to.pending.size() > (4u << 20))
                return true; // let the writer catch up first
            continue;
        }
        if (got == 0)
            return false;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

// Writes queued bytes until none are left or the socket would block. It returns false on a hard
// error or a write of zero, and true otherwise, with the rest kept for the next POLLOUT.
bool flush(Side &side)
{
    while (!side.pending.empty()) {
        const ssize_t put = ::write(side.fd, side.pending.data(), side.pending.size());
        if (put > 0) {
            side.pending.erase(0, size_t(put));
            continue;
        }
        return put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

int proxy(const QStringList &args)
{
    const int upstreamPort = args.value(0).toInt();
    // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname then
    // reads back which one was chosen.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("proxy");
        return 1;
    }
    // The pipe exists before the handlers are installed, so a signal never finds an unopened write
    // end.
    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);
    // With SIGPIPE ignored, writing to a peer that has gone returns EPIPE instead of ending the
    // process; flush then fails and the pair is closed.
    std::signal(SIGPIPE, SIG_IGN);
    {
        FILE *portFile = std::fopen(qPrintable(args.value(1)), "w");
        if (!portFile)
            return 1;
        std::fprintf(portFile, "%d\n", ntohs(address.sin_port));
        std::fclose(portFile);
    }

    bool stalled = false;
    std::vector<Pair> pairs;
    for (;;) {
        // fds[0] is the signal pipe and fds[1] the listener. After them come two entries per pair,
        // client then upstream, in the order of pairs; POLLOUT is asked for only while bytes are
        // pending.
        std::vector<pollfd> fds{{signalPipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
        // While stalled, no pair socket is polled, so nothing moves either way and the connections
        // stay open. The listener is still polled, so new clients are accepted but not served.
        if (!stalled)
            for (const Pair &pair : pairs) {
                fds.push_back({pair.client.fd, short(POLLIN | (pair.client.pending.empty() ? 0 : POLLOUT)), 0});
                fds.push_back({pair.upstream.fd, short(POLLIN | (pair.upstream.pending.empty() ? 0 : POLLOUT)), 0});
            }
        // A timeout of -1 waits with no limit. A signal arriving during poll gives EINTR, and its
        // pipe byte wakes the next poll.
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            char signals[64];
            const ssize_t got = ::read(signalPipe[0], signals, sizeof signals);
            // Only the last byte read counts: "sg" read together leaves the proxy running.
            if (got > 0)
                stalled = signals[got - 1] == 's';
            // Skips this round's socket events; since poll is level-triggered, they are reported
            // again on the next round.
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0) {
                // If the server cannot be reached, the client is closed at once instead of being
                // kept as a half pair.
                const int upstream = connectUpstream(upstreamPort);
                if (upstream < 0) {
                    ::close(client);
                } else {
                    nonBlocking(client);
                    pairs.push_back({{client, {}}, {upstream, {}}});
                }
            }
        }
        if (stalled)
            continue;
        // Only the pairs that were in fds this round are handled here. A pair accepted above lies
        // beyond them; for example, 6 fds means 2 polled pairs.
        const size_t polled = (fds.size() - 2) / 2;
        std::vector<Pair> kept;
        for (size_t i = 0; i < polled; ++i) {
            Pair &pair = pairs[i];
            const short clientEvents = fds[2 + 2 * i].revents;
            const short upstreamEvents = fds[2 + 2 * i + 1].revents;
            bool open = true;
            // POLLHUP and POLLERR also lead to a read, which then returns 0 or an error so the
            // pair gets closed.
            if (clientEvents & (POLLIN | POLLHUP | POLLERR))
                open = pump(pair.client, pair.upstream) && open;
            if (upstreamEvents & (POLLIN | POLLHUP | POLLERR))
                open = pump(pair.upstream, pair.client) && open;
            // && stops at the first failed flush; the pair is closed either way.
            open = flush(pair.client) && flush(pair.upstream) && open;
            if (open) {
                kept.push_back(std::move(pair));
            } else {
                // One last flush passes on to the client what the server sent before its end
                // closed.
                flush(pair.client);
                ::close(pair.client.fd);
                ::close(pair.upstream.fd);
            }
        }
        // Pairs accepted this round are appended after the polled ones, so their positions never
        // overlap the fds indices used above.
        for (size_t i = polled; i < pairs.size(); ++i)
            kept.push_back(std::move(pairs[i])); // accepted just now
        pairs = std::move(kept);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    args.removeFirst();
    if (mode == u"fill")
        return fill(args);
    if (mode == u"proxy")
        return proxy(args);
    // Exit code 2 marks an unknown mode, which is distinct from the 1 returned when a mode fails.
    std::fprintf(stderr, "usage: stall_keys_support fill HOST PORT USER DATABASE SCALE | proxy UPSTREAM_PORT PORT_FILE\n");
    return 2;
}
