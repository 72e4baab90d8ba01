#pragma once
// The one definition of the database's tables, producing the DDL for both
// engines. Names are lower case and unquoted, so statements may spell them
// in any letter case (SET_T, set_t).

#include "platform/db/DbSession.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

// Value kinds of columns and how each is stored.
enum class ColumnKind {
    Key,            // engine-numbered integer key
    Flag,           // BOOLEAN NOT NULL DEFAULT false
    Date,           // yyyymmdd, INTEGER NOT NULL DEFAULT 0
    Time,           // hhmm, INTEGER NULL (empty is null)
    NullableNumber, // snum*: INTEGER NULL
    Number,         // num*, list ids and other integers: INTEGER NOT NULL DEFAULT 0
    Text,           // texts, memos and id lists: TEXT NOT NULL DEFAULT ''
};

struct ColumnDef {
    QString name;
    ColumnKind kind;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct TableDef {
    QString name;
    QString key;                 // empty for tables without a key of their own
    QList<ColumnDef> columns;    // the key column first when there is one
    QList<IndexDef> indexes;

    bool hasColumn(const QString &column) const;
    ColumnKind kindOf(const QString &column) const;
};

namespace schema {

// Raised whenever a lasting table changes; written into every backup.
constexpr int kSchemaVersion = 1;

// The kind a record-table column has by its name (the field families).
ColumnKind kindForFieldName(const QString &name);

// Every lasting table of the main database, in creation order.
const QList<TableDef> &lastingTables();
// One lasting table by name (any letter case); nullptr when unknown.
const TableDef *findTable(const QString &name);
// The five record tables by record kind 1 to 5 (user_t … tel_t).
QString recordTable(int kind);
QString recordKey(int kind);

// CREATE TABLE / CREATE INDEX statements of one table, or of all.
QStringList createStatements(const TableDef &table, DbEngine engine);
QStringList createAllStatements(DbEngine engine);
// Creates every lasting table that is missing (inside one transaction).
void createLastingTables(DbSession &session);
// Creates the indexes of the lasting tables that an existing database
// lacks (one made by an older version); the number created.
int ensureIndexes(DbSession &session);

// Adds the columns of the lasting tables that an existing database lacks
// (one made by an older version or by the original), with their kind's
// type and default; the number added.
int ensureColumns(DbSession &session);

// The column type that keeps values of a Qt meta type in an engine (columns
// the schema does not name, such as those a practice added).
QString columnTypeForMetaType(int metaTypeId, DbEngine engine);

// Rebuilds every lasting SQLite table that is not yet STRICT as a STRICT
// table with every column it has (one transaction). A value that does not
// fit its column ('' or 'abc' in an integer column) becomes the column's
// empty value (0, or null where the column takes null); valuesEmptied
// counts them. Nothing happens on PostgreSQL or when every table is STRICT.
struct StrictMigration {
    int tablesRebuilt = 0;
    int valuesEmptied = 0;
};
StrictMigration migrateToStrict(DbSession &session);

// The local mode's database file inside the data folder; its presence is
// what the start and the setup test before they connect or install.
QString localDatabasePath(const QString &dataFolder);

// The per-computer extraction work table: "tyusyutu_" + IDNO of the
// computer's '定義設定' row; each computer's table has its own name.
QString extractionTableName(int setIdno);
// DROP TABLE IF EXISTS + CREATE TABLE … AS for a work table filled by a
// SELECT of our own code.
QStringList createWorkTableAsStatements(const QString &workTable, const QString &selectSql);

// Closed days are one row per date: merges rows of the same date (the
// longest remark is kept, the day is closed when any row closed it) and adds
// the unique index on the date, in one transaction. Nothing happens when the
// index is there; true when it ran.
bool ensureClosedDayUniqueDate(DbSession &session);
// Gives a selection list's entries distinct ids (an entry that shares its
// id with an earlier one of the same list gets the list's next id) and adds
// the unique index on the list column and id; false when it was there.
bool ensureUniqueListIds(DbSession &session, const QString &table, const QString &listColumn,
                         const QString &indexName);

// The postal-code dictionary: a separate read-only SQLite file.
const QList<TableDef> &postalTables();
// Program folder + "/youbindic" (an existing folder found in any letter case).
QString postalFolder(const QString &programFolder);
// The dictionary file inside that folder.
QString postalDatabasePath(const QString &programFolder);
// Creates the dictionary tables in an SQLite session (setup and tests).
void createPostalTables(DbSession &session);

} // namespace schema

} // namespace quenlar
