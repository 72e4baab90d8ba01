#pragma once
// Backups of the whole database in one format for every mode.
//
// A ".bkp" file is an SQLite database holding a copy of every lasting table
// and a table backup_info (description, date and time, product name, table
// list, schema version, and a SHA-256 digest of the information, the schema
// and every page that holds the copied rows and their indexes, which a
// restore checks before it writes anything). Every
// column a table really has is copied. From SQLite it is made with VACUUM INTO
// (the listed tables alone copied into a new file when the database holds
// others, such as a work table, so the file has no free page), from
// PostgreSQL by copying inside one REPEATABLE READ READ ONLY transaction (the
// largest table over the session's connection, the others over a second
// connection that shares its snapshot, when the server allows one).
// It is written under a temporary name, mode 0600, flushed to disk and
// renamed when complete; temporary files of backups whose process was
// killed are removed by the next backup into the same folder, and by the
// program's start (removeKilledBackupLeftovers); the copy a killed restore
// left beside the database, by the next restore.
// A restore copies the listed tables back in one transaction of the target
// (all or nothing), keeps the rows the caller's keep names (the computer
// rows of the database it restores into) and moves each key sequence past the larger of the largest key and
// the keys that database had given (RestoreKeep.h), so a local practice's
// backup restores onto a server and back. A local database that defines
// just the backup's tables and indexes takes the pages of a copy of the
// file made ready with what it keeps, also in one write transaction.

#include "platform/db/DbSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar {

// The version a backup file is made at, stored as backup_info's
// schema_version: it counts changes of the schema and of the file's own
// form alike, since a program refuses a file of a higher version as made by
// a newer one. 1: the first schema, its pages hashed in one stream; 2: the
// same schema, its pages hashed in pieces. A new schema takes the next
// number.
constexpr int kBackupFileVersion = 2;

struct BackupInfo {
    QString description;   // product name, then CR LF and the comment when there is one
    QDateTime createdAt;
    QString product;
    QStringList tables;
    int schemaVersion = 0; // the file's version, kBackupFileVersion when made now
    QString digest;        // SHA-256 (hex) of the information, the schema and the copied pages
                           // (the pages in pieces, marked "2:", in files made now)

    // The description's first line (the software name the restore checks).
    QString softwareName() const;
    // The description without its first line.
    QString comment() const;
};

namespace backup {

class RestoreRowKeep;

// product + CR LF + comment, or the product alone without a comment.
QString makeDescription(const QString &product, const QString &comment);

// How far a backup or a restore has come, 0 to 100: told when it starts, as the figure
// grows (at most ten times a second) and with 100 at the end. It is called
// while the backup's statements run, so it must not use the database.
using BackupProgress = std::function<void(int percent)>;
// Told once when a restore has to wait for locks another computer holds.
using RestoreWaiting = std::function<void()>;
// Asked often at every stage of a backup or a restore (copying rows,
// building indexes, the statistics, the digest), on the thread that runs
// it; true gives the work up: it stops within a moment
// and leaves nothing half made (no file, the data as it was), and Cancelled
// is thrown.
using BackupStop = std::function<bool()>;

// A backup or a restore the caller's stop gave up.
class Cancelled : public DatabaseError
{
public:
    Cancelled() : DatabaseError(QStringLiteral("中止しました")) {}
};

// A restore whose locks did not come within the session's lock timeout:
// another computer's transaction held them, and nothing was changed.
inline const QString kInUseByOthers = QStringLiteral("他のコンピュータが使用中です");
class InUseByOthers : public DatabaseError
{
public:
    InUseByOthers() : DatabaseError(kInUseByOthers) {}
};

// Backs up every lasting table of the session's database into path.
// Throws DatabaseError; on failure no file is left at path (an older file of
// the same name stays as it was).
BackupInfo createBackup(DbSession &session, const QString &path, const QString &product,
                        const QString &comment, const QDateTime &createdAt = QDateTime::currentDateTime(),
                        const BackupProgress &progress = {}, const BackupStop &stop = {});

// Removes the temporary files (and their journals) that backups of this
// computer left in the folder when their process was killed; those of
// backups still running, and of other computers, stay.
void removeKilledBackupLeftovers(const QString &folder);

// Reads the information of a backup file. Throws DatabaseError when the file
// is missing, corrupt or no backup of this system.
BackupInfo readBackupInfo(const QString &path);

// Restores the tables the file lists. With expectedProduct given, a file of
// another product is refused ("バックファイルが違います。(" + its name + ")").
// Throws DatabaseError and leaves the data unchanged on any failure.
// progress is told as for a backup; 100 only once the restore is done.
// Its locks are waited for at most the session's lockTimeoutMs, telling
// `waiting` first; then it throws InUseByOthers. keep: rows of the live
// database put back over the backup's (RestoreKeep.h).
BackupInfo restoreBackup(DbSession &session, const QString &path, const QString &expectedProduct = {},
                         const BackupProgress &progress = {}, const RestoreWaiting &waiting = {},
                         RestoreRowKeep *keep = nullptr, const BackupStop &stop = {});

} // namespace backup

} // namespace quenlar
