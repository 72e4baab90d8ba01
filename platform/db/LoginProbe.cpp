/*
 * Opens one PostgreSQL connection with the given parameters, drives libpq's non-blocking connect
 * handshake with poll, and sorts the result by the SQLSTATE found in the verbose error text. The
 * probe stays Unreachable unless the handshake succeeds or the server answered with a code or
 * asked for a password. The connection is closed before returning.
 */
#include "platform/db/LoginProbe.h"

#include <QByteArray>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <poll.h>

#include <vector>

namespace quenlar {

namespace {

// The first SQLSTATE of a verbose error text ("… failed: FATAL:  28P01: …");
// a code always holds a digit, a severity word never does.
QString sqlstateOf(const QString &message)
{
    // The lookahead requires a digit among the five characters. In "failed: FATAL:  28P01: …" the
    // word FATAL is five letters but has no digit, so it is skipped and 28P01 is captured.
    static const QRegularExpression code(QStringLiteral(":\\s+((?=[0-9A-Z]*[0-9])[0-9A-Z]{5}):\\s"));
    const QRegularExpressionMatch match = code.match(message);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

LoginProbe probePostgresLogin(const DbParams &params)
{
    const QByteArray host = params.host.toUtf8();
    // A port of zero or below falls back to 5432; the time-out below falls back to 2 seconds the
    // same way.
    const QByteArray port = QByteArray::number(params.port > 0 ? params.port : 5432);
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray database = params.database.toUtf8();
    const QByteArray sslmode = params.sslmode.isEmpty() ? QByteArray("prefer") : params.sslmode.toUtf8();
    const QByteArray timeout = QByteArray::number(params.connectTimeoutSeconds > 0 ? params.connectTimeoutSeconds : 2);
    // The key and value arrays point into the byte arrays above, which live until the function
    // returns.
    std::vector<const char *> keys{"host", "port", "user", "dbname", "sslmode", "connect_timeout"};
    std::vector<const char *> values{host.constData(), port.constData(), user.constData(),
                                     database.constData(), sslmode.constData(), timeout.constData()};
    // An empty password is left out of the list instead of being sent as an empty value.
    if (!params.password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    // libpq reads both arrays up to a null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    LoginProbe probe;
    // An expand_dbname of 0 takes dbname literally instead of parsing it as a connection string. A
    // null result returns the default probe, Unreachable.
    PGconn *connection = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!connection)
        return probe;
    // Verbose errors carry the server's SQLSTATE in front of its text.
    PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
    // libpq's polling protocol starts as if the last poll had asked to write, unless the start
    // already failed.
    PostgresPollingStatusType state = PQstatus(connection) == CONNECTION_BAD ? PGRES_POLLING_FAILED
                                                                               : PGRES_POLLING_WRITING;
    // The limit holds for each wait on the socket, not for the whole handshake: 3 seconds gives
    // each poll 3000 ms.
    const int timeoutMs = (params.connectTimeoutSeconds > 0 ? params.connectTimeoutSeconds : 2) * 1000;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        pollfd wait{PQsocket(connection), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // A missing socket, a poll error or a poll that times out ends the handshake. The message
        // read below then usually has no code, and the outcome stays Unreachable.
        if (wait.fd < 0 || ::poll(&wait, 1, timeoutMs) <= 0) {
            state = PGRES_POLLING_FAILED;
            break;
        }
        state = PQconnectPoll(connection);
    }
    if (state == PGRES_POLLING_OK && PQstatus(connection) == CONNECTION_OK) {
        probe.outcome = LoginOutcome::Ok;
    } else {
        probe.engineMessage = QString::fromUtf8(PQerrorMessage(connection));
        probe.sqlstate = sqlstateOf(probe.engineMessage);
        // Known codes are checked first. A password request without a code still counts as
        // refused, any other code is Refused, and no code at all leaves Unreachable.
        if (probe.sqlstate == u"28P01")
            probe.outcome = LoginOutcome::PasswordRefused;
        else if (probe.sqlstate == u"28000")
            probe.outcome = LoginOutcome::AccessRefused;
        else if (probe.sqlstate == u"3D000")
            probe.outcome = LoginOutcome::NoDatabase;
        else if (PQconnectionNeedsPassword(connection))
            probe.outcome = LoginOutcome::PasswordRefused;
        else if (!probe.sqlstate.isEmpty())
            probe.outcome = LoginOutcome::Refused;
    }
    PQfinish(connection);
    return probe;
}

} // namespace quenlar
