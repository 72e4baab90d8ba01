#pragma once
// The copy of a local database that a backup makes when it leaves tables
// out (a work table of an extraction that is running or was interrupted).
//
// A vacuumed copy of the whole database that then drops those tables keeps
// their pages as free pages, and a restore cannot take the pages of a file
// that has free pages (they are outside its digest): it would copy every row
// instead. So only the listed tables go into the new file, which then holds
// no page of anything else.

#include "platform/db/DbSession.h"

#include <QString>
#include <QStringList>

namespace quenlar {

namespace backup {

// The file SQLite keeps the session's main database in; empty for a
// database in memory, or when that file is no longer there.
QString sqliteMainFile(DbSession &live);

// The tables of the SQLite session's main database that are not listed
// (compared without regard to letter case), in schema order.
QStringList tablesLeftOut(DbSession &live, const QStringList &listed);

// Copies the listed tables of the live SQLite database into `file`, an
// empty scratch database, reading the live one as one snapshot through its
// file: page size, text encoding, auto-vacuum, user version and application
// id as the live database has them; each table's definition, rows (with
// their row numbers), indexes and triggers; its key counter and statistics;
// the views. Throws DatabaseError.
void copyListedTables(DbSession &live, DbSession &file, const QStringList &listed);

} // namespace backup

} // namespace quenlar
