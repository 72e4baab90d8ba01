/*
 * Reads the test PostgreSQL cluster's host, port and user from the QUENLAR_TEST_PG_INFO file; an
 * unreadable file or fewer than three fields leaves it unavailable.
 */
#include "support/testsupport.h"

#include <QFile>
#include <QStringList>

namespace quenlar::test {

PgServer postgresServer()
{
    PgServer server;
    QFile file(QStringLiteral(QUENLAR_TEST_PG_INFO));
    if (!file.open(QIODevice::ReadOnly))
        return server;
    const QStringList parts = QString::fromUtf8(file.readAll()).simplified().split(u' ');
    if (parts.size() < 3)
        return server;
    server.host = parts.at(0);
    server.port = parts.at(1).toInt();
    server.user = parts.at(2);
    // A port that fails to parse reads as 0, so it also counts as unavailable.
    server.available = server.port > 0;
    return server;
}

} // namespace quenlar::test
