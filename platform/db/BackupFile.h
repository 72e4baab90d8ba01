#pragma once
// What a backup file holds besides the copied tables: the information table
// backup_info and the SHA-256 digest over the file's pages, schema and
// information that a restore checks before it writes anything; how such a
// file is opened; and the SQLite calls the backup engine makes on it.

#include "platform/db/Backup.h"
#include "platform/db/BackupProgressMeter.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace quenlar::backup {

inline const QString kNotABackup = QStringLiteral("バックアップファイルではないか、壊れています。");

// The SQLite connection under a session, for SQLite's own calls.
sqlite3 *sqliteHandle(DbSession &file);

// While it lives, a statement of the SQLite session (copying rows, building
// indexes, gathering statistics) is interrupted once the meter's caller
// says stop; the statement's error then stands for the stop. Nothing on
// another engine.
class SqliteStopWatch
{
public:
    SqliteStopWatch(DbSession &db, ProgressMeter &meter);
    ~SqliteStopWatch();
    SqliteStopWatch(const SqliteStopWatch &) = delete;
    SqliteStopWatch &operator=(const SqliteStopWatch &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

// A statement through SQLite's own calls, finalised when it goes.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QByteArray &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bindText(int place, const QByteArray &text)
    {
        sqlite3_bind_text(m_statement, place, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    bool next()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail();
        return rc == SQLITE_ROW;
    }
    const char *text(int column, qsizetype *size) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        *size = sqlite3_column_bytes(m_statement, column);
        return data ? data : "";
    }
    long long integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    int bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }

private:
    [[noreturn]] void fail() { throw DatabaseError(kNotABackup + u' ' + QString::fromUtf8(sqlite3_errmsg(m_db))); }
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// The backup being made, opened without a journal or syncs of its own.
void openScratchFile(DbSession &file, const QString &tempPath);

// Opens a backup file read-only; one that is no database is no backup.
void openBackupFile(DbSession &file, const QString &path);

// How the digest hashes the pages: in one stream (the files made before
// the pieces), or in pieces hashed side by side and then together, marked
// by kPiecesMark in front of the digest.
enum class DigestForm { Whole, Pieces };
inline const QString kPiecesMark = QStringLiteral("2:");

// The digest of a backup file as backup_info records it, in the form
// given; the pages are read from the file at path.
QString fileDigest(DbSession &file, const QString &path, const BackupInfo &info, DigestForm form);

// Writes backup_info, with the digest of what the file holds by now.
void writeBackupInfo(DbSession &file, const QString &path, const BackupInfo &info, ProgressMeter &meter);

// Compares the file with the digest its backup_info recorded; any
// difference refuses the restore before anything is written.
void verifyFileDigest(DbSession &file, const QString &path, const BackupInfo &info, ProgressMeter &meter);

} // namespace quenlar::backup
