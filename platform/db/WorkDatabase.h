#pragma once
// A computer's work tables (the extraction's) kept on SQLite in a database
// file of their own beside the practice's, attached to the session. Their
// rows never enter the practice's file, which does not grow by them, and
// dropping them is removing that file instead of freeing their pages one by
// one (minutes for millions of rows). The file is not synced: it holds
// nothing that is not made again by the next run. Read by their names
// alone, as before, on a session that has attached the file (each that
// makes or reads them asks for it first); made under the attached name. On
// a server the tables are the database's own and nothing changes.

#include <QString>

namespace quenlar {

class DbSession;

// The name to create the work table under: the attached file's
// ("tyusyutu_7_db.tyusyutu_7") on SQLite, the table's own on a server or
// where the file cannot be attached (inside a transaction: the table then
// lives in the practice's file, where its name alone finds it as well).
// Attaching first removes a table of that name from the practice's file,
// which its name alone would find before the attached one.
QString AttachedWorkTable(DbSession &session, const QString &workTable);

// Removes the work table with its file and attaches a new empty one. False
// where it cannot (a server, a transaction, a statement still reading it):
// the caller drops the table itself.
bool ResetWorkDatabase(DbSession &session, const QString &workTable);

// The file that holds the work table on SQLite, empty for a database in
// memory and on a server.
QString WorkDatabaseFile(DbSession &session, const QString &workTable);

} // namespace quenlar
