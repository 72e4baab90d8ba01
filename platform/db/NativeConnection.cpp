#include "platform/db/NativeConnection.h"

#include "platform/db/DbSession.h"

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace quenlar {

sqlite3 *SqliteConnection(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

PGconn *PostgresConnection(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

void AppendCopyText(QByteArray &line, const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char ch = data[i];
        switch (ch) {
        case '\\': line.append("\\\\", 2); break;
        case '\n': line.append("\\n", 2); break;
        case '\r': line.append("\\r", 2); break;
        case '\t': line.append("\\t", 2); break;
        default: line.append(ch);
        }
    }
}

QString FinishCopy(PGconn *connection)
{
    QString error;
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    return error;
}

} // namespace quenlar
