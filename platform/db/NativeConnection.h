#pragma once
// The engine connections under a session, for the engines' own bulk calls
// (SQLite's prepared statements, PostgreSQL's COPY), and the pieces of
// COPY's text format that every caller writes alike.

#include <QByteArray>
#include <QString>

struct sqlite3;
struct pg_conn;
typedef struct pg_conn PGconn;

namespace quenlar {

class DbSession;

// The SQLite connection of the session, or nullptr on another engine.
sqlite3 *SqliteConnection(DbSession &session);
// The PostgreSQL connection of the session, or nullptr on another engine.
PGconn *PostgresConnection(DbSession &session);

// Appends a text in COPY's text format (backslash, line ends and tabs escaped).
void AppendCopyText(QByteArray &line, const char *data, qsizetype size);
// Reads the results a finished (or abandoned) COPY leaves; its error, if any.
QString FinishCopy(PGconn *connection);

} // namespace quenlar
