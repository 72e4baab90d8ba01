/*
 * Runs the checks a main-menu activation makes: opening the database for the startup mode,
 * checking this computer's settings row, choosing the login question, and replacing clear stored
 * passwords with hashes. It also applies the program folder's definition-change and
 * print-definition files. Modes 1 and 2 go through a database server and mode 0 does not.
 * MainMenuActivation keeps state across activations: whether a connection ever succeeded, whether
 * the login question was already asked, and which print-definition files were refused.
 * Print-definition files are validated before they are stored, and a refused file stays on disk.
 */
#include "core/shell/MainMenuLogic.h"

#include "core/data/SettingsRows.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/Reconnector.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/AppContext.h"
#include "platform/TextCodec.h"
#include "platform/db/DbSession.h"
#include "platform/db/LoginProbe.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quenlar {

QList<LoginUser> userpasswordsyutoku(DbSession &session)
{
    return LoginUsers(session).active();
}

std::optional<LoginUser> loginUserByKey(DbSession &session, int key)
{
    return LoginUsers(session).activeByKey(key);
}

// A startup password takes priority over user passwords. Otherwise, one user with a non-empty
// password is enough to ask for a user password. With no password at all, the default question is
// returned.
LoginQuestion loginQuestionFor(const QString &startupPassword, const QList<LoginUser> &users)
{
    if (!startupPassword.isEmpty())
        return {QStringLiteral("起動パスワード"), QStringLiteral("パスワード"), false};
    for (const LoginUser &u : users) {
        if (!u.password.isEmpty())
            return {QStringLiteral("ユーザーパスワード"), QStringLiteral("ユーザーパスワード"), true};
    }
    return {};
}

// Builds the same "[入力幅]" text that teigisyusei puts in settings.inputWidthsText, but from the 入力用
// block stored in memo2.
QString inputWidthsFromMemo2(const QString &memo2)
{
    return QStringLiteral("[入力幅]\r\n") + GetSectionBlock(memo2, QStringLiteral("入力用"), QStringLiteral("[]"));
}

namespace {

const QString kNoDataFile = QStringLiteral("データファイルがありません。");

bool networkedMode(int mode)
{
    return mode == 1 || mode == 2;
}

} // namespace

// Only mode 0 needs a local database file. Once a networked connection has succeeded on
// PostgreSQL, a link found down makes no connect attempt here and stops quietly with terminates
// false. A connect that fails on the first networked attempt asks the server why, so a refused
// password or a missing database ends with its message. Any other failure is handed to the
// reconnector with the current time.
std::optional<ActivationStop> MainMenuActivation::connect(TAD4 &module, const DBSeti_r &startup,
                                                         Reconnector &reconnector)
{
    if (startup.mode == 0 && !QFileInfo::exists(schema::localDatabasePath(startup.dataFolder)))
        return ActivationStop{kNoDataFile};
    DbSession &session = module.session();
    const bool onServer = networkedMode(startup.mode) && m_connectedOnce && session.isPostgres();
    if (onServer && (!module.connected() || session.linkLost()))
        return ActivationStop{.message = {}, .terminates = false};
    if (!onServer || session.closedByServer()) {
        if (!module.Connect()) {
            if (networkedMode(startup.mode) && !m_connectedOnce) {
                const QString refusal = RefusedLoginMessage(module.connectionParams());
                if (!refusal.isEmpty())
                    return ActivationStop{refusal};
            }
            reconnector.failed(AppContext::instance().clock().now());
            return ActivationStop{.message = {}, .terminates = false};
        }
    }
    // Later activations rely on this flag to tell a lost link from a first connect.
    m_connectedOnce = true;
    reconnector.reset();
    // Only mode 1 checks for the settings table. Its absence is reported as a missing data file,
    // the same as mode 0's missing database file.
    if (startup.mode == 1 && !SettingsRows::tableExists(session))
        return ActivationStop{kNoDataFile};
    return std::nullopt;
}

std::optional<ActivationStop> MainMenuActivation::checkOwnRow(SettingsRows &rows, int mode)
{
    if (networkedMode(mode) && !rows.hasOwnRow())
        return ActivationStop{QStringLiteral("データベースに設定されていません、インストールしてください。")};
    if (mode == 2 && rows.ownRowStopped())
        return ActivationStop{QStringLiteral("サーバー設定でこのパソコンは停止になっています。"), QString()};
    return std::nullopt;
}

// The question is produced once per activation object; every later call gets the empty question.
// Users are read only in mode 2 and only without a startup password, since the startup password
// would take priority anyway.
LoginQuestion MainMenuActivation::takeLoginQuestion(DbSession &session, int mode, const QString &startupPassword)
{
    if (m_loginStarted)
        return {};
    m_loginStarted = true;
    const QList<LoginUser> users =
        mode == 2 && startupPassword.isEmpty() ? userpasswordsyutoku(session) : QList<LoginUser>();
    return loginQuestionFor(startupPassword, users);
}

// Empty and already-hashed passwords are left as they are. A networked mode rewrites the
// computer's row in the database, while mode 0 saves the client settings. The in-memory value is
// then replaced by its stored hash form.
void MainMenuActivation::keepStartupPasswordHashed(DbSession &session, const DBSeti_r &startup, TKihon &settings)
{
    if (settings.startupPassword.isEmpty() || quenlar::isPasswordHash(settings.startupPassword))
        return;
    if (networkedMode(startup.mode))
        HashClearStartupPassword(session, startup.computerSettingName, settings.startupPassword);
    else
        SaveClientSettings(startup.computerSettingName);
    settings.startupPassword = quenlar::storedPasswordNoCase(settings.startupPassword);
}

// A refused file is remembered, so the next activation's import skips it and takes the next
// candidate instead of refusing the same file again.
QString MainMenuActivation::importPrintDefinition(DbSession &session, const DBSeti_r &startup)
{
    const PrintDefinitionImport import =
        InsatuteigiSet(session, startup.programFolder, startup.mode, m_refusedPrintDefinitions);
    if (import.refusal.isEmpty())
        return {};
    m_refusedPrintDefinitions << import.file;
    return PrintDefinitionRefusalMessage(import);
}

// Both names are looked up without regard to case. When both files exist, the plain one is
// deleted; otherwise it is renamed to the _l name.
void helpnamechk(const QString &folder)
{
    const QString plain = quenlar::findFileNoCase(folder, QStringLiteral("trevixhelp.txt"));
    if (!QFileInfo(plain).isFile())
        return;
    const QString local = quenlar::findFileNoCase(folder, QStringLiteral("trevixhelp_l.txt"));
    if (QFileInfo(local).isFile())
        QFile::remove(plain);
    else
        QFile::rename(plain, QDir(folder).filePath(QStringLiteral("trevixhelp_l.txt")));
}

QString MainWindowCaption(const QString &productName, int mode)
{
    // The list item is taken at position mode + 1.
    return productName + QStringLiteral("メイン画面 (")
        + GetCommaItem(QStringLiteral("ローカル,サーバー,クライアント"), mode + 1) + QStringLiteral("版) ");
}

QString RefusedLoginMessage(const DbParams &params)
{
    // Only PostgreSQL is probed. An empty result lets connect fall through to the reconnector.
    if (params.engine != DbEngine::PostgreSQL)
        return {};
    switch (probePostgresLogin(params).outcome) {
    case LoginOutcome::PasswordRefused:
        return QStringLiteral("接続パスワードが違います。\r\n"
                              "セットアップでこのパソコンをインストールし直し、"
                              "サーバー側のインストールで表示された接続パスワードを入力してください。");
    case LoginOutcome::AccessRefused:
        return QStringLiteral("サーバーがこのパソコンからの接続を受け付けません。\r\n"
                              "サーバー側のセットアップを確認してください。");
    case LoginOutcome::NoDatabase:
        return QStringLiteral("サーバーにこの診療所のデータベースがありません。\r\n"
                              "サーバー側をインストールしてください。");
    // These outcomes give no operator message, so the failure is treated as one to retry.
    case LoginOutcome::Ok:
    case LoginOutcome::Unreachable:
    case LoginOutcome::Refused:
        break;
    }
    return {};
}

namespace {

// Closes a block whose header stands in the text without an end line of its
// own (the next line starting with "[" is another block's header, or the
// text ends first): an "[END]" goes in at the first empty line after the
// header, else just before that next header, else at the end. Without it the
// block would be read, and replaced, up to a later block's end line, and the
// blocks in between would be lost.
QString closeOpenBlock(const QString &text, const QString &name)
{
    QStringList lines = SplitLines(text);
    int header = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).compare(u'[' + name + u']', Qt::CaseInsensitive) == 0) {
            header = i;
            break;
        }
    }
    if (header < 0)
        return text;
    int emptyLine = -1;
    for (int i = header + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // This test must come before the header test below, because "[END]" also starts with "[".
        if (line == u"[END]")
            return text;
        if (line.isEmpty() && emptyLine < 0)
            emptyLine = i;
        if (line.startsWith(u'[')) {
            // Example: lines "[入力用]", "a", "", "[X]" get "[END]" at index 2, giving "[入力用]", "a",
            // "[END]", "", "[X]". Without an empty line it goes just before "[X]".
            lines.insert(emptyLine >= 0 ? emptyLine : i, QStringLiteral("[END]"));
            return JoinLinesCrLf(lines);
        }
    }
    if (emptyLine >= 0)
        lines.insert(emptyLine, QStringLiteral("[END]"));
    else
        lines << QStringLiteral("[END]");
    return JoinLinesCrLf(lines);
}

} // namespace

QString teigisyusei(DbSession &session, const QString &programFolder, const QString &computerSettingName,
                    TKihon &settings)
{
    const QString path = quenlar::findFileNoCase(programFolder, QStringLiteral("定義変更.txt"));
    if (!QFileInfo(path).isFile())
        return QString();
    const QString file = quenlar::readSystemTextFile(path);
    const QString block = GetSectionValue(file, QStringLiteral("変更項目"), QStringLiteral("項目"));
    if (block.isEmpty())
        return QString();
    // A file without the block it names, or cut short inside it, has
    // nothing to apply: the stored block (the input widths, say) must not be
    // emptied or cut by it, nor marked done.
    if (SectionBlockStateOf(file, block, QStringLiteral("[]")) != SectionBlockState::Closed)
        return QString();
    const QString fileBlock = GetSectionBlock(file, block, QStringLiteral("[]"));
    if (fileBlock.isEmpty())
        return QString();
    SettingsRows rows(session, computerSettingName);
    QString memo2 = rows.ownText(QStringLiteral("memo2"));
    // The block is written into memo2 at most once: after that, its 更新 value stays 完了 and later
    // runs leave memo2 alone. The mark is set after the block is replaced.
    if (GetSectionValue(memo2, block, QStringLiteral("更新")) != u"完了") {
        memo2 = closeOpenBlock(memo2, block);
        SetSectionBlock(memo2, block, QStringLiteral("[]"), fileBlock);
        SetSectionValue(memo2, block, QStringLiteral("更新"), QStringLiteral("完了"));
        rows.setOwnValue(QStringLiteral("memo2"), memo2);
    }
    // Unlike memo2, the in-memory widths are taken from the file on every run while the file
    // stays.
    if (block == u"入力用")
        settings.inputWidthsText = QStringLiteral("[入力幅]\r\n") + fileBlock;
    // Returns the applied block's name; an empty string means nothing was applied.
    return block;
}

namespace {
PrintDefinitionCheck &printDefinitionCheck()
{
    // One check per process, installed by setPrintDefinitionCheck; while it is empty, no extra
    // check runs.
    static PrintDefinitionCheck check;
    return check;
}

// Why a print-definition file may not replace a stored layout, or empty.
QString printDefinitionFileFault(const QString &path, QString *name, int *date, QString *definition)
{
    // Fills name, date and definition as each check passes, so the outputs are complete only when
    // the result is empty. The checks run in this order: open, encoding, 定義名, the 定義 block's end,
    // non-empty, then the installed check.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("ファイルを開けません");
    const QByteArray bytes = file.readAll();
    if (!quenlar::isSystemText(bytes))
        return QStringLiteral("文字の読めないファイルです");
    const QString text = quenlar::decodeSystemText(bytes);
    *name = GetSectionValue(text, QStringLiteral("設定"), QStringLiteral("定義名"));
    if (name->isEmpty())
        return QStringLiteral("[設定]に定義名がありません");
    *date = StrToIntSafe(GetSectionValue(text, QStringLiteral("設定"), QStringLiteral("日付")));
    // The layout ends at its [END]: without it the file was cut short.
    switch (SectionBlockStateOf(text, QStringLiteral("定義"), QStringLiteral("[]"))) {
    case SectionBlockState::Missing:
        return QStringLiteral("[定義]がありません");
    case SectionBlockState::Unclosed:
        return QStringLiteral("[定義]が[END]で終わっていません。ファイルが途中で切れています");
    case SectionBlockState::Closed:
        break;
    }
    *definition = GetSectionBlock(text, QStringLiteral("定義"), QStringLiteral("[]"));
    if (definition->isEmpty())
        return QStringLiteral("[定義]が空です");
    // The installed check sees the definition last; a non-empty text from it refuses the file.
    return printDefinitionCheck() ? printDefinitionCheck()(*definition) : QString();
}
} // namespace

void setPrintDefinitionCheck(PrintDefinitionCheck check)
{
    printDefinitionCheck() = std::move(check);
}

PrintDefinitionImport InsatuteigiSet(DbSession &session, const QString &programFolder, int mode,
                                     const QStringList &skipped)
{
    PrintDefinitionImport import;
    QDir dir(programFolder);
    // Hidden files are included, symbolic links are not, and the order is by name. Example: with
    // "a印刷定義.txt" skipped, "b印刷定義.txt" is taken.
    const QStringList candidates = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QString &candidate : candidates) {
        if (candidate.contains(QStringLiteral("印刷定義")) && !skipped.contains(candidate)) {
            import.file = candidate;
            break;
        }
    }
    if (import.file.isEmpty())
        return import;
    const QString path = dir.filePath(import.file);
    // Only modes 0 and 1 store definitions. A refusal returns before the removal below, so the
    // refused file stays in the folder.
    if (mode == 0 || mode == 1) {
        QString definitionName;
        int date = 0;
        QString definition;
        import.refusal = printDefinitionFileFault(path, &definitionName, &date, &definition);
        if (!import.refusal.isEmpty())
            return import;
        SettingsRows(session).storePrintDefinition(definitionName, date, definition);
    }
    // In mode 2 the file is removed without being read.
    QFile::remove(path);
    return import;
}

QString PrintDefinitionRefusalMessage(const PrintDefinitionImport &import)
{
    return QStringLiteral("印刷定義ファイル(%1)を読み込めませんでした。%2。登録されている印刷定義はそのままです。")
        .arg(import.file, import.refusal);
}

void StoreSharedFolder(DbSession &session, const QString &folder)
{
    // The shared folder goes in value s2 of the server settings row.
    SettingsRows(session).setValue(settingkey::Server, QStringLiteral("s2"), folder);
}

void HashClearStartupPassword(DbSession &session, const QString &computerSettingName, const QString &stored)
{
    // Only a clear value is replaced, with the same hash form used for the in-memory startup
    // password.
    if (stored.isEmpty() || quenlar::isPasswordHash(stored))
        return;
    SettingsRows(session, computerSettingName)
        .replaceOwnValue(QStringLiteral("s3"), stored, quenlar::storedPasswordNoCase(stored));
}

void HashClearServerPassword(DbSession &session, const QString &stored)
{
    if (stored.isEmpty() || quenlar::isPasswordHash(stored))
        return;
    SettingsRows(session).replaceValue(settingkey::Server, QStringLiteral("s3"), stored,
                                         quenlar::storedPasswordNoCase(stored));
}

} // namespace quenlar
