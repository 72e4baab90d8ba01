/*
 * Runs backup and restore of the practice database for the backup window, and builds the names,
 * paths and spoken or shown messages the window uses. The backup name, folder, number kept and
 * automatic flag are kept in this computer's Server settings row and mirrored into the TKihon
 * settings. A backup checks the name and path, writes the file, then prunes older .bkp files. A
 * restore checks the path and the product name, and uses ComputerRowsKeep to carry this database's
 * computer rows and receipt count through the restore. backup, info and restore report failures in
 * their outcome or error text instead of throwing.
 */
#include "core/admin/BackupRestore.h"

#include <QHash>

#include "core/data/ComputerSettings.h"
#include "core/data/SettingsRows.h"
#include "platform/db/BackupFolder.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/RestoreKeep.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quenlar {

namespace {

// A restore keeps the computer rows of the database it restores into, and
// how far its receipt numbers went: a number printed since the backup is
// never given again.
class ComputerRowsKeep final : public backup::RestoreRowKeep
{
public:
    QString table() const override { return QStringLiteral("set_t"); }
    // The live settings rows are locked only when the restore replaces set_t; otherwise they are
    // left alone.
    void lock(DbSession &live, const QList<const TableDef *> &tables) override
    {
        if (restores(tables, table()))
            SettingsRows(live).lockForRestore();
    }
    void read(DbSession &live, const QList<const TableDef *> &tables) override
    {
        // Computer rows are read only when set_t is restored; the receipt count is read when set_t
        // or sejyutu_t is restored, and is 0 otherwise.
        m_kept = restores(tables, table()) ? SettingsRows(live).computerRowsToKeep() : KeptComputerRows();
        m_receiptsGiven = restores(tables, table()) || restores(tables, QStringLiteral("sejyutu_t"))
                              ? SettingsRows(live).receiptNumbersGiven()
                              : 0;
    }
    // Both values are always written into the restored database, together with keysGiven, even
    // when nothing was read; in that case they are an empty KeptComputerRows and 0.
    void applyTo(DbSession &into, qint64 keysGiven) const override
    {
        SettingsRows(into).putBackComputerRows(m_kept, keysGiven);
        SettingsRows(into).keepReceiptNumbersGiven(m_receiptsGiven, keysGiven);
    }

private:
    // Table names are compared exactly, case included.
    static bool restores(const QList<const TableDef *> &tables, const QString &name)
    {
        return std::any_of(tables.begin(), tables.end(), [&name](const TableDef *t) { return t->name == name; });
    }

    KeptComputerRows m_kept;
    qint64 m_receiptsGiven = 0;
};

} // namespace

namespace backupwork {

// The name is lowercased before the lookup, so "USER_T" maps too; a name not in the table comes
// back unchanged, in its own case.
QString tableSpoken(const QString &table)
{
    static const QHash<QString, QString> held = {
        {QStringLiteral("user_t"), QStringLiteral("患者")},
        {QStringLiteral("karte_t"), QStringLiteral("主訴")},
        {QStringLiteral("sejyutu_t"), QStringLiteral("施術")},
        {QStringLiteral("yotei_t"), QStringLiteral("予定")},
        {QStringLiteral("tel_t"), QStringLiteral("電話帳")},
        {QStringLiteral("set_t"), QStringLiteral("設定")},
        {QStringLiteral("etc_t"), QStringLiteral("選択リスト")},
        {QStringLiteral("mlistb_t"), QStringLiteral("明細項目")},
        {QStringLiteral("hojo_t"), QStringLiteral("ログインユーザー")},
        {QStringLiteral("log_t"), QStringLiteral("操作ログ")},
        {QStringLiteral("hizuke_t"), QStringLiteral("休診日")},
        {QStringLiteral("sigun_t"), QStringLiteral("郵便番号辞書の市区郡")},
        {QStringLiteral("tiku_t"), QStringLiteral("郵便番号辞書の地区")},
    };
    return held.value(table.toLower(), table);
}

// Refused characters are the listed ones, any control character (which takes in CR, LF and tab),
// and the Unicode line and paragraph separators.
bool isRefusedNameCharacter(QChar ch)
{
    return kRefusedNameCharacters.contains(ch) || ch.category() == QChar::Other_Control
           || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

// Returns the first refused character from the left; an empty name has none, so it passes here.
std::optional<QChar> refusedCharacterIn(const QString &name)
{
    for (const QChar ch : name)
        if (isRefusedNameCharacter(ch))
            return ch;
    return std::nullopt;
}

QString refusedNameMessage(QChar ch)
{
    // Control characters are shown as the word 改行 because they cannot be printed; the Unicode
    // separators are not in that category and are shown as they are.
    const QString shown = ch.category() == QChar::Other_Control ? QStringLiteral("改行") : QString(ch);
    return QStringLiteral("「") + shown + QStringLiteral("」はバックアップの名前に使えません。");
}

QString backupFileName(const QString &name, const QDateTime &when)
{
    // The stamp has ten digits, two each for year, month, day, hour and minute, which is the form
    // FormatBackupStamp expects.
    return name + when.toString(QStringLiteral("yyMMddHHmm")) + QStringLiteral(".bkp");
}

std::optional<QString> pathInFolder(const QString &folder, const QString &fileName)
{
    // A file name must be a single path part: empty, ".", ".." or any slash is refused before
    // anything is joined.
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\')
        || fileName == u"." || fileName == u"..")
        return std::nullopt;
    // Both paths are made absolute and cleaned, so a relative folder, or one ending in a slash,
    // still compares equal to the joined file's parent.
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = QDir::cleanPath(base + u'/' + fileName);
    // Whatever the name, the file lies directly in the folder.
    if (QFileInfo(joined).absolutePath() != base)
        return std::nullopt;
    return joined;
}

QString restoreFolder(const QString &sharedFolder, bool fromAutomaticBackups)
{
    // No shared folder: no sub-folder of it either.
    if (!fromAutomaticBackups || sharedFolder.isEmpty())
        return sharedFolder;
    QString folder = sharedFolder;
    // The slash is added only when it is missing, so "/share" and "/share/" both give
    // "/share/AutoBackUp".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("AutoBackUp");
}

QString restoreCaption(bool fromAutomaticBackups)
{
    return (fromAutomaticBackups ? QStringLiteral("オート") : QString()) + QStringLiteral("バックアップ先から復元する。");
}

QString FormatBackupStamp(const QString &stamp)
{
    // Anything that is not exactly ten digits is returned unchanged, so hand-named files still
    // read out; "0102030405" becomes "01年02月03日04時05分".
    if (stamp.size() != 10 || !std::all_of(stamp.begin(), stamp.end(), [](QChar c) { return c.isDigit(); }))
        return stamp;
    return stamp.mid(0, 2) + u'年' + stamp.mid(2, 2) + u'月' + stamp.mid(4, 2) + u'日' + stamp.mid(6, 2) + u'時'
           + stamp.mid(8, 2) + u'分';
}

QString fileRowSpeech(const QString &prefix, const QString &stamp, const QString &name, bool listEmpty)
{
    // With an empty list the stamp and name are ignored and only the prefix and the no-file phrase
    // are spoken.
    if (listEmpty)
        return prefix + QStringLiteral("バックファイルなし");
    return prefix + FormatBackupStamp(stamp) + u' ' + name;
}

std::optional<FileListMove> fileListArrow(int key, const FileListState &state)
{
    // The shorter list sets the count, so both lists can be indexed at any row; with no rows last
    // is 0 and the row is clamped to 0.
    const int count = int(std::min(state.stamps.size(), state.names.size()));
    const bool empty = count == 0;
    const int last = std::max(0, count - 1);
    FileListMove move;
    move.row = qBound(0, state.row, last);
    move.column = state.column;
    // The lambdas read move.row when they are called, so after a move they give the new row's
    // stamp and name.
    const auto stamp = [&] { return empty ? QString() : state.stamps.at(move.row); };
    const auto name = [&] { return empty ? QString() : state.names.at(move.row); };
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The row cannot pass either end; with three rows, Down from row 2 stays at row 2 and is
        // spoken with the bottom-edge prefix.
        move.row = qBound(0, move.row + (key == Qt::Key_Up ? -1 : 1), last);
        QString prefix;
        // In a one-row list row 0 is also last, so Up takes the first prefix and Down the second.
        if (key == Qt::Key_Up && move.row == 0)
            prefix = QStringLiteral("ｳｴﾊｼ ");
        else if (key == Qt::Key_Down && move.row == last)
            prefix = QStringLiteral("ｼﾀﾊｼ ");
        move.spoken = fileRowSpeech(prefix, stamp(), name(), empty);
        return move;
    }
    case Qt::Key_Left:
        // Left and Right change only the column; Left speaks the stamp and Right the name.
        move.column = 0;
        move.spoken = empty ? fileRowSpeech(QStringLiteral("ﾋﾀﾞﾘﾊｼ "), {}, {}, true)
                            : QStringLiteral("ﾋﾀﾞﾘﾊｼ ") + FormatBackupStamp(stamp());
        return move;
    case Qt::Key_Right:
        move.column = 1;
        move.spoken = empty ? fileRowSpeech(QStringLiteral("ﾐｷﾞﾊｼ "), {}, {}, true)
                            : QStringLiteral("ﾐｷﾞﾊｼ ") + name();
        return move;
    default:
        // Other keys give no move, so the caller handles them itself.
        return std::nullopt;
    }
}

// The list returned is what backup() stores as the deleted files; the file name match ignores
// case.
QStringList pruneBackups(const QString &folder, int kept, const QString &justWritten)
{
    // Every ".bkp" file counts; one key for all leaves the order to their times.
    return backup::pruneBackupFiles(folder, kept, justWritten, [](const QString &name) -> std::optional<QString> {
        if (name.endsWith(QStringLiteral(".bkp"), Qt::CaseInsensitive))
            return QString();
        return std::nullopt;
    });
}

QString folderNotConnected(const QString &folder)
{
    return folder + QStringLiteral("は接続されていません。");
}

QString folderNotSet(bool restoreWindow)
{
    // The restore window offers its own browse button, while the backup side points to the File
    // menu setting.
    return QStringLiteral("バックアップ先フォルダが設定されていません。")
           + (restoreWindow ? QStringLiteral("フォルダ参照で選んでください。")
                            : QStringLiteral("ファイルメニューのバックアップ先フォルダ設定で選んでください。"));
}

QString folderMissing(const QString &folder)
{
    return folder + QStringLiteral(" フォルダがありません。");
}

QString backupQuestion(const QString &folder)
{
    return folder + QStringLiteral(" フォルダにバックアップしますか。");
}

QString backupDone(const QString &folder, const QString &fileName)
{
    // The CRLF pairs split the message into lines.
    return folder + QStringLiteral("フォルダに\r\n") + fileName + QStringLiteral("ファイルにしてバックアップしました。");
}

QString folderQuestion(const QString &folder)
{
    return QStringLiteral("バックアップフォルダを\r\n") + folder + QStringLiteral("にしますか");
}

QString keptSpoken(int kept)
{
    return QStringLiteral("履歴を%1個残すように設定しました。").arg(kept);
}

QString automaticSpoken(bool on)
{
    return QStringLiteral("終了時に自動でバックアップを") + (on ? QStringLiteral("する") : QStringLiteral("しない"))
           + QStringLiteral("に設定");
}

QString restoreQuestion(const QString &fileName)
{
    return QStringLiteral("データ") + fileName + QStringLiteral("から復元しますか");
}

QString noBackupFilesIn(const QString &folder)
{
    return folder + QStringLiteral("フォルダにはバックアップファイルはありません");
}

QString wrongProduct(const QString &softwareName)
{
    return QStringLiteral("バックファイルが違います。(") + softwareName + u')';
}

} // namespace backupwork

using namespace backupwork;

BackupRestore::BackupRestore(DbSession &session, TKihon &settings, const QString &computerName, int mode,
                             const QString &productName)
    : m_session(session)
    , m_settings(settings)
    , m_computer(computerName)
    , m_mode(mode)
    , m_product(productName)
{
}

// Reads this computer's Server settings row; with no row the BackupSettings defaults stand, and
// the number kept is clamped as storeKept does.
BackupSettings BackupRestore::loadSettings()
{
    BackupSettings settings;
    const std::optional<QSqlRecord> row = SettingsRows(m_session, m_computer)
                                              .firstRow(settingkey::Server, {QStringLiteral("s"), QStringLiteral("s2"),
                                                                             QStringLiteral("n1"), QStringLiteral("chk1")});
    if (!row)
        return settings;
    settings.name = row->value(QStringLiteral("s")).toString();
    settings.folder = row->value(QStringLiteral("s2")).toString();
    settings.kept = backup::clampBackupsKept(row->value(QStringLiteral("n1")).toInt());
    settings.automatic = toBoolTolerant(row->value(QStringLiteral("chk1")));
    return settings;
}

// The folder is stored as given, with no check that it exists.
void BackupRestore::storeFolder(const QString &folder)
{
    SettingsRows(m_session, m_computer).setValue(settingkey::Server, QStringLiteral("s2"), folder);
    m_settings.sharedFolder = folder;
}

// A refused name leaves both the database and TKihon unchanged and returns false; an empty name is
// accepted.
bool BackupRestore::storeName(const QString &name)
{
    if (refusedCharacterIn(name))
        return false;
    SettingsRows(m_session, m_computer).setValue(settingkey::Server, QStringLiteral("s"), name);
    m_settings.backupName = name;
    return true;
}

void BackupRestore::storeKept(int kept)
{
    // The number is clamped first so the database and TKihon hold the same value.
    kept = backup::clampBackupsKept(kept);
    SettingsRows(m_session, m_computer).setValue(settingkey::Server, QStringLiteral("n1"), kept);
    m_settings.backupsKept = kept;
}

void BackupRestore::storeAutomatic(bool on)
{
    SettingsRows(m_session, m_computer).setValue(settingkey::Server, QStringLiteral("chk1"), on);
    m_settings.automaticBackup = on;
}

// Keeps the order of schema::lastingTables and its spelling of the names, listing only tables the
// database has, matched without regard to case.
QStringList BackupRestore::tableNames()
{
    const QStringList present = m_session.tables();
    QStringList names;
    for (const TableDef &table : schema::lastingTables())
        if (present.contains(table.name, Qt::CaseInsensitive))
            names << table.name;
    return names;
}

BackupOutcome BackupRestore::backup(const QString &folder, const QString &name, const QString &comment, int kept,
                                    const QDateTime &when, const backup::BackupProgress &progress,
                                    const backup::BackupStop &stop)
{
    BackupOutcome outcome;
    const QString fileName = backupFileName(name, when);
    const std::optional<QString> path = pathInFolder(folder, fileName);
    // The name is checked before the path result is used, so a refused character gets its own
    // message rather than the generic failure.
    if (const std::optional<QChar> refused = refusedCharacterIn(name)) {
        outcome.message = refusedNameMessage(*refused);
        return outcome;
    }
    if (!path) {
        outcome.message = kBackupFailed;
        return outcome;
    }
    try {
        backup::createBackup(m_session, *path, m_product, comment, when, progress, stop);
    } catch (const backup::Cancelled &) {
        outcome.message = kBackupCancelled;
        // A lost link turns a cancel into a failure that says the server did not answer.
        if (m_session.linkLost()) // Esc amid a stall: the silence ended the backup
            outcome.message = kBackupFailed + kServerNoAnswer;
        return outcome;
    } catch (const DatabaseError &e) {
        // The message stays short, while error keeps the database's own text for detail.
        outcome.message = kBackupFailed;
        if (m_session.linkLost())
            outcome.message += kServerNoAnswer;
        outcome.error = e.message();
        return outcome;
    }
    // Pruning runs only after the new file is written, and is given its path.
    outcome.ok = true;
    outcome.file = *path;
    outcome.deleted = pruneBackups(folder, kept, *path);
    outcome.message = backupDone(folder, fileName);
    return outcome;
}

// A path outside the folder is raised as a DatabaseError so that it is reported through error like
// a read failure; error may be null.
std::optional<BackupInfo> BackupRestore::info(const QString &folder, const QString &fileName, QString *error)
{
    const std::optional<QString> path = pathInFolder(folder, fileName);
    try {
        if (!path)
            throw DatabaseError(QStringLiteral("バックアップファイルがありません: ") + fileName);
        return backup::readBackupInfo(*path);
    } catch (const DatabaseError &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

RestoreOutcome BackupRestore::restore(const QString &folder, const QString &fileName,
                                      const backup::BackupProgress &progress, const backup::RestoreWaiting &waiting,
                                      const backup::BackupStop &stop)
{
    RestoreOutcome outcome;
    const std::optional<QString> path = pathInFolder(folder, fileName);
    if (!path) {
        outcome.message = kRestoreFailed;
        return outcome;
    }
    try {
        const BackupInfo info = backup::readBackupInfo(*path);
        // A file from another product is refused before any table is touched.
        if (info.softwareName() != m_product) {
            outcome.message = wrongProduct(info.softwareName());
            return outcome;
        }
        // The keep object lives only for this call, and restoreBackup gets its address.
        ComputerRowsKeep keep;
        backup::restoreBackup(m_session, *path, m_product, progress, waiting, &keep, stop);
    } catch (const backup::Cancelled &) {
        outcome.message = kRestoreCancelled;
        return outcome;
    } catch (const backup::InUseByOthers &e) {
        // Use by other computers shows its own message as is, and error stays empty.
        outcome.message = e.message();
        return outcome;
    } catch (const DatabaseError &e) {
        outcome.message = kRestoreFailed;
        outcome.error = e.message();
        return outcome;
    }
    outcome.ok = true;
    outcome.message = kRestoreDone;
    // Set only after a restore succeeds.
    m_settings.changedInThisRun = true;
    // The other computers' windows hold rows that may be gone; a notice
    // that cannot be written does not undo the restore.
    if (m_mode == 1 || m_mode == 2) {
        // A notice that cannot be posted only fills error; ok and the done message stay.
        try {
            SettingsRows(m_session, m_computer).postToOthers(kRestoreNotice);
        } catch (const DatabaseError &e) {
            outcome.error = e.message();
        }
    }
    return outcome;
}

} // namespace quenlar
