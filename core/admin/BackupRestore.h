#pragma once
// What the backup window TBackupF and the restore window TBRestoreF do,
// without widgets: the backup settings of the 'sever' row, the name rule and
// the file names, the file list's spoken texts, pruning of old backups, and
// the backup and restore through the one backup engine on the session the
// program is connected with (a client backs up and restores the server's
// data, never a local file).

#include "platform/db/Backup.h"
#include "platform/db/DbSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlar {

struct TKihon;

// Backup settings kept in the 'sever' row: s name, s2 folder, n1 number
// kept, chk1 automatic backup at close.
struct BackupSettings {
    QString folder;
    QString name;
    int kept = 3;
    bool automatic = false;
};

namespace backupwork {

// The characters a backup name refuses, typed or pasted.
inline const QString kRefusedNameCharacters = QStringLiteral("\\/.@~$,");
bool isRefusedNameCharacter(QChar ch);
// The first refused character of the name (also a line break or a control
// character); none when the name may be used.
std::optional<QChar> refusedCharacterIn(const QString &name);
// What the operator hears when a name is refused.
QString refusedNameMessage(QChar ch);

// name + yymmddhhnn + ".bkp".
QString backupFileName(const QString &name, const QDateTime &when);
// The file's path inside the folder; none when the name would leave the
// folder (a separator, "..", an absolute name) or is empty.
std::optional<QString> pathInFolder(const QString &folder, const QString &fileName);

// The folder of the restore window: the shared folder, or its "AutoBackUp"
// sub-folder for the automatic backups.
QString restoreFolder(const QString &sharedFolder, bool fromAutomaticBackups);
// The restore window's caption, which names the automatic backups.
QString restoreCaption(bool fromAutomaticBackups);

// "yymmddhhnn" said as yy年mm月dd日hh時nn分; any other text as it stands.
QString FormatBackupStamp(const QString &stamp);
// A row of the file list as it is said: prefix, the spoken date, the name;
// "バックファイルなし" when the list has no file.
QString fileRowSpeech(const QString &prefix, const QString &stamp, const QString &name, bool listEmpty);

// The file list's cursor, and the arrow keys on it: Up and Down say the
// row reached ("ｳｴﾊｼ " at the first, "ｼﾀﾊｼ " at the last), Left and Right
// the date ("ﾋﾀﾞﾘﾊｼ ") or the name ("ﾐｷﾞﾊｼ ") of the row.
struct FileListState {
    QStringList stamps;
    QStringList names;
    int row = 0;
    int column = 0;
};
struct FileListMove {
    int row = 0;
    int column = 0;
    QString spoken;
};
// None for a key other than the four arrows (Qt key codes).
std::optional<FileListMove> fileListArrow(int key, const FileListState &state);

// Keeps the newest `kept` (3 to 10) backup files of the folder: files whose
// name ends in ".bkp", oldest first by modification time and then by name;
// the surplus is deleted, never the file just written, never a temporary
// file of a backup still being written, never a sub-folder. Gives the names
// deleted.
QStringList pruneBackups(const QString &folder, int kept, const QString &justWritten = {});

// Messages of the two windows.
QString folderNotConnected(const QString &folder);   // folder + "は接続されていません。"
// No folder set yet (a fresh installation): which folder is meant and where
// it is chosen, in the backup window or in the restore window.
QString folderNotSet(bool restoreWindow);
// A file of the list whose information cannot be read.
inline const QString kNotABackup = QStringLiteral("バックアップファイルではないか、壊れています。");
QString folderMissing(const QString &folder);        // folder + " フォルダがありません。"
QString backupQuestion(const QString &folder);       // folder + " フォルダにバックアップしますか。"
QString backupDone(const QString &folder, const QString &fileName);
QString folderQuestion(const QString &folder);       // "バックアップフォルダを" CR LF folder "にしますか"
QString keptSpoken(int kept);
QString automaticSpoken(bool on);
QString restoreQuestion(const QString &fileName);
QString noBackupFilesIn(const QString &folder);
QString wrongProduct(const QString &softwareName);
inline const QString kBackupFailed = QStringLiteral("バックアップが失敗しました。");
inline const QString kRestoreDone = QStringLiteral("復元が完了しました。");
inline const QString kRestoreFailed = QStringLiteral("復元が失敗しました");
// Esc gave the work up; nothing of it was left.
inline const QString kBackupCancelled = QStringLiteral("バックアップを中止しました。");
inline const QString kRestoreCancelled = QStringLiteral("復元を中止しました。");
inline const QString kNameQuestion = QStringLiteral("バックアップの名前を更新しますか");
// A table of the database as it is said: what it holds, in Japanese (the
// table's own name for a table this system does not know).
QString tableSpoken(const QString &table);
// Told to the other computers after a restore.
inline const QString kRestoreNotice = QStringLiteral("復元処理");
// Said while a restore waits for the locks of another computer.
inline const QString kRestoreWaiting = QStringLiteral("他のコンピュータの作業が終わるのを待っています。");

} // namespace backupwork

struct BackupOutcome {
    bool ok = false;
    QString file;          // the backup written
    QStringList deleted;   // old backups removed
    QString message;       // what the operator is told
    QString error;         // the engine's message, for the log
};

struct RestoreOutcome {
    bool ok = false;
    QString message;
    QString error;
};

// The backup and restore of one run: the session the program works on,
// this computer's settings (which keep what is stored), its name and the
// mode (notices go out in modes 1 and 2).
class BackupRestore
{
public:
    BackupRestore(DbSession &session, TKihon &settings, const QString &computerName, int mode,
                  const QString &productName);

    BackupSettings loadSettings();
    void storeFolder(const QString &folder);
    // Refused (false) when the name holds a refused character.
    bool storeName(const QString &name);
    void storeKept(int kept);
    void storeAutomatic(bool on);

    // The tables a backup copies (those of the database this system knows).
    QStringList tableNames();

    // Backs up into folder/name+stamp.bkp and keeps the newest `kept`.
    // stop gives it up (no file written, no old one removed).
    BackupOutcome backup(const QString &folder, const QString &name, const QString &comment, int kept,
                         const QDateTime &when, const backup::BackupProgress &progress = {},
                         const backup::BackupStop &stop = {});

    // The information of a file of the folder; none when it cannot be read.
    std::optional<BackupInfo> info(const QString &folder, const QString &fileName, QString *error = nullptr);

    // Restores the file: a file of another product is refused; all or
    // nothing; afterwards every other computer is told. `waiting` is told
    // when another computer's transaction holds what it must lock; one
    // that does not end within the lock timeout leaves everything as it
    // was, with the message "他のコンピュータが使用中です". stop gives it
    // up with the data as it was.
    RestoreOutcome restore(const QString &folder, const QString &fileName,
                           const backup::BackupProgress &progress = {}, const backup::RestoreWaiting &waiting = {},
                           const backup::BackupStop &stop = {});

private:
    DbSession &m_session;
    TKihon &m_settings;
    QString m_computer;
    int m_mode;
    QString m_product;
};

} // namespace quenlar
