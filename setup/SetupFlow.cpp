/*
 * Decides what the setup offers and runs the networked installations and the removal. Offers come
 * from facts, and a mode change is refused by what the basic definition file says is installed.
 * The server side prepares role, database and TLS with a superuser's session, or apart as the
 * superuser's system user; it then makes the tables over the practice's own login, and only after
 * that writes the programs and the definition. The client side checks its login, TLS, the database
 * and its name, and registers its row before copying. InstallationAttempt lets an unkept attempt
 * take back what it added.
 */
#include "setup/SetupFlow.h"

#include "core/data/DefinitionFileCipher.h"
#include "core/data/InitialDatabase.h"
#include "core/data/SettingsRows.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/shell/ProgramStart.h"
#include "platform/AppContext.h"
#include "platform/Archive.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SystemSettings.h"
#include "platform/db/PasswordFile.h"
#include "setup/LocalInstallation.h"
#include "setup/SeedTexts.h"
#include "setup/SetupQueries.h"
#include "setup/ServerTls.h"
#include "platform/db/LoginProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace quenlar {

namespace {

// Section names of the basic definition text: 定義 holds the edition's settings, and 更新 holds what
// an installation appends.
const QString kDefinitionSection = QStringLiteral("定義");
const QString kUpdateSection = QStringLiteral("更新");
// The key under 更新 that names the server computer: the server side writes its own name and a
// client writes the server's, and installedKind compares it with this computer's name.
const QString kServerNameKey = QStringLiteral("サーバーコンピュータ名");
const QString kDataSubFolder = QStringLiteral("trevixdata");
// The programs an installation without archive media copies from beside the setup.
const QStringList kProgramFiles{QStringLiteral("quenlardesk"), QStringLiteral("quenlarinst"),
                                QStringLiteral("cliantverup")};

// An empty given name means this computer's own name.
QString computerNameOr(const QString &given)
{
    return given.isEmpty() ? ThisComputerName() : given;
}

// Copies the regular files below source into target, replacing what is there.
bool copyTree(const QString &source, const QString &target, QString *error)
{
    // Hidden files are included, links are skipped and subfolders are walked; folders are made
    // only as the files in them need them.
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(source).relativeFilePath(file);
        const QString destination = QDir(target).filePath(relative);
        QDir().mkpath(QFileInfo(destination).absolutePath());
        // Removed first because QFile::copy never overwrites. The first failed copy stops the
        // walk, and what was already copied stays for the caller's InstallationAttempt to take
        // back.
        QFile::remove(destination);
        if (!QFile::copy(file, destination)) {
            if (error)
                *error = QStringLiteral("%1を%2にコピーできませんでした。").arg(file, destination);
            return false;
        }
    }
    return true;
}

bool writeBasicDefinition(const QString &programFolder, const QString &text, QString *error)
{
    // The path the lookup returns is written whether or not a file exists there yet.
    const QString existing = findFileNoCase(programFolder, kBasicDefinitionFileName);
    if (!EncryptTextToFile(text, DefinitionFileKey(), existing)) {
        *error = QStringLiteral("基本定義ファイル(%1)を書き込めませんでした。").arg(existing);
        return false;
    }
    return true;
}

// The server's port and the TLS demand where the main program reads them.
void writeConnectionSettings(int port, const QString &sslmode)
{
    IniFile ini(SystemSettingsPath());
    // The default port 5432 is stored as no key at all. An empty sslmode, which is what the server
    // side passes, leaves any stored value untouched.
    if (port != 5432)
        ini.writeString(QStringLiteral("system"), QStringLiteral("pgport"), QString::number(port));
    else
        ini.removeKey(QStringLiteral("system"), QStringLiteral("pgport"));
    if (!sslmode.isEmpty())
        ini.writeString(QStringLiteral("system"), QStringLiteral("sslmode"), sslmode);
    ini.save();
}

bool installDebianServerPackage()
{
    // As root, apt-get runs directly; otherwise the same command goes through pkexec, which asks
    // for an administrator's authentication. Only a started process that exits with code 0 counts
    // as installed.
    const bool root = ::geteuid() == 0;
    const QStringList apt{QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
                          QStringLiteral("postgresql")};
    const ProcessRunResult run = AppContext::instance().launcher().runAndWait(
        root ? apt.first() : QStringLiteral("pkexec"), root ? apt.mid(1) : apt, QString());
    return run.started && run.exitCode == 0;
}

void makeShortcuts(const ShortcutChoice &choice, const QString &productName, const QString &programFolder)
{
    // true adds the shortcuts; RemoveInstallation calls ShortCutadddel with false to take them
    // away.
    ShortCutadddel(choice.folders, productName, QStringLiteral("quenlardesk"), true, choice.menu, choice.desktop,
                   programFolder);
}

// The installed basic definition text; empty when there is none or it does not read.
QString installedDefinitionText()
{
    // A definition file that is missing, is not a regular file or does not decrypt gives empty
    // text.
    const QString file = findFileNoCase(quenlar::programFolder(), kBasicDefinitionFileName);
    if (!QFileInfo(file).isFile())
        return QString();
    bool readable = false;
    const QString text = DecryptFileToText(DefinitionFileKey(), file, &readable);
    return readable ? text : QString();
}

// A client keeps in quenlar.ini the key of the settings row it registered,
// with the server and database it lies in ("12@server:5432/quenlar"): a row
// of its name is its own only when it bears that key. The file outlives a
// removal, so a client removed while the server was away finds its row again.
const QString kRegistrationKey = QStringLiteral("registration");

QString registrationPlace(const QString &server, int port, const QString &database)
{
    // Example: server "srv", port 5432 and database "pd" give "srv:5432/pd".
    return server + u':' + QString::number(port) + u'/' + database;
}

qint64 keptRegistration(const QString &place)
{
    const QString value = SystemSetting(kRegistrationKey, QString());
    // at <= 0 covers both a value without '@' (-1) and one with nothing before it (0), and a key
    // kept for another place also gives 0. For "12@srv:5432/pd" and the place "srv:5432/pd", the
    // result is 12.
    const qsizetype at = value.indexOf(u'@');
    if (at <= 0 || value.mid(at + 1) != place)
        return 0;
    return value.left(at).toLongLong();
}

// idno 0 forgets the place's registration.
void keepRegistration(const QString &place, qint64 idno)
{
    IniFile ini(SystemSettingsPath());
    // A positive id replaces the one stored key. 0 removes the key only when it belongs to this
    // place, so another server's registration survives; with nothing to change, the file is not
    // saved.
    if (idno > 0)
        ini.writeString(QStringLiteral("system"), kRegistrationKey, QString::number(idno) + u'@' + place);
    else if (keptRegistration(place) > 0)
        ini.removeKey(QStringLiteral("system"), kRegistrationKey);
    else
        return;
    ini.save();
}

} // namespace

// ---- offers ---------------------------------------------------------------

int chooseOffer(const OfferFacts &facts)
{
    // The order matters. Any installation offers removal first. Then an edition other than the
    // networked one is offered locally, and a networked one is offered as the server side only
    // when facts.serverPresent is set, else nothing is offered.
    if (facts.installed)
        return kOfferRemoval;
    if (facts.edition != kNetworkedEditionWord)
        return kOfferLocal;
    return facts.serverPresent ? kOfferServer : kOfferNone;
}

int offerForChoice(const QString &answer)
{
    // Only the exact answers "1" (server side) and "2" (client side) choose; anything else, spaces
    // included, is no offer.
    if (answer == u"1")
        return kOfferServer;
    if (answer == u"2")
        return kOfferClient;
    return kOfferNone;
}

SetupAction actionForOffer(int offer)
{
    // kOfferNone and any unknown value map to no action.
    switch (offer) {
    case kOfferRemoval: return SetupAction::Remove;
    case kOfferLocal: return SetupAction::InstallLocal;
    case kOfferServer: return SetupAction::InstallServer;
    case kOfferClient: return SetupAction::InstallClient;
    default: return SetupAction::None;
    }
}

QString editionWordOf(int offer)
{
    switch (offer) {
    case kOfferServer: return QStringLiteral("サーバー側");
    case kOfferClient: return QStringLiteral("クライアント側");
    case kOfferLocal: return kLocalEditionWord;
    default: return QString();
    }
}

QString offerCaption(int offer, const QString &productName)
{
    if (offer == kOfferRemoval)
        return productName + QStringLiteral("のアンインストール");
    if (offer == kOfferNone)
        return QString();
    return productName + QStringLiteral("のインストール");
}

bool programInstalledIn(const QString &folder, const QString &programName)
{
    // Both are needed: the program among the folder's names and a regular basic definition file.
    return ListFolderNames(folder, true).contains(programName)
        && QFileInfo(findFileNoCase(folder, kBasicDefinitionFileName)).isFile();
}

bool databaseServiceListed(ServiceLister &lister)
{
    // The service name comes from the system setting pgservice, with postgresql as the default.
    return lister.serviceNames().contains(SystemSetting(QStringLiteral("pgservice"), QStringLiteral("postgresql")));
}

int installedKind(const QString &computerName)
{
    // No readable definition means nothing is installed, and a non-networked type means local. A
    // networked type is the server side only when its 更新 server name is this computer's name, and
    // a client otherwise.
    const QString text = installedDefinitionText();
    if (text.isEmpty())
        return kOfferNone;
    if (GetSectionValue(text, kDefinitionSection, QStringLiteral("タイプ"), QString()) != kNetworkedEditionWord)
        return kOfferLocal;
    return GetSectionValue(text, kUpdateSection, kServerNameKey, QString()) == computerNameOr(computerName)
        ? kOfferServer
        : kOfferClient;
}

QString modeChangeRefusal(int offer, const QString &productName, const QString &computerName)
{
    // Example: with a client installed and the server side offered, the message names both edition
    // words. Nothing installed, or the same kind, gives empty text and lets the installation go
    // on.
    const int installed = installedKind(computerName);
    if (installed == kOfferNone || installed == offer)
        return QString();
    return QStringLiteral("このコンピュータには%1の%2がインストールされています。\r\n"
                          "%3に変えるには、先にアンインストールしてから(quenlarinst --remove)、"
                          "もう一度インストールしてください。")
        .arg(productName, editionWordOf(installed), editionWordOf(offer));
}

QString removalRefusal(const QString &folder)
{
    // The checks run in order, and the first that fails gives its own message; empty text means
    // the folder may be removed.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return QStringLiteral("インストール先(%1)が絶対パスではないため削除しません。").arg(folder);
    const QString cleaned = QDir::cleanPath(folder);
    const QString real = QFileInfo(cleaned).canonicalFilePath();
    // Counts the non-empty path parts: "/opt/app/" is 2 and "/opt" is 1, so a folder at most one
    // level below / is refused.
    const auto depth = [](const QString &path) { return path.split(u'/', Qt::SkipEmptyParts).size(); };
    // The canonical path is checked too, so a deep path that resolves through links to a shallow
    // folder is refused.
    if (depth(cleaned) < 2 || (!real.isEmpty() && depth(real) < 2))
        return QStringLiteral("インストール先(%1)は浅すぎるため削除しません。").arg(folder);
    // A link is never followed: emptying its target would remove what no
    // installation of ours put there.
    const QFileInfo folderInfo(cleaned);
    if (folderInfo.isSymLink())
        return QStringLiteral("インストール先(%1)はリンクのため削除しません。").arg(folder);
    if (!folderInfo.isDir())
        return QStringLiteral("%1にはインストールされていません。").arg(folder);
    const QFileInfo definition(findFileNoCase(cleaned, kBasicDefinitionFileName));
    // The definition file must be a regular file and not a link; otherwise the folder counts as
    // not installed.
    if (!definition.isFile() || definition.isSymLink())
        return QStringLiteral("%1にはインストールされていません。").arg(folder);
    // Only the installation's own definition file vouches for the folder: it
    // must read as ours and name this very folder as its program folder.
    bool readable = false;
    const QString text = DecryptFileToText(DefinitionFileKey(), definition.filePath(), &readable);
    if (!readable)
        return QStringLiteral("基本定義ファイル(%1)が読めないため削除しません。").arg(definition.filePath());
    const QString named = GetSectionValue(text, kDefinitionSection, QStringLiteral("proph"), QString());
    const QString namedReal = named.isEmpty() ? QString() : QFileInfo(named).canonicalFilePath();
    // The folder is vouched for when proph names it, compared as cleaned text or, when both
    // resolve, by canonical path.
    if (!named.isEmpty() && (QDir::cleanPath(named) == cleaned || (!namedReal.isEmpty() && namedReal == real)))
        return QString();
    // An installation moved or copied here still names the folder it was
    // made in: it is this folder's own when its program stands beside it.
    // A definition file alone, without the program, vouches for nothing.
    const QString program = GetSectionValue(text, kDefinitionSection, QStringLiteral("proname"), QString());
    // The program name must be a plain file name (no '/', not "." or ".."), so the lookup stays
    // inside the folder.
    const bool plainName = !program.isEmpty() && !program.contains(u'/') && program != u"." && program != u"..";
    const QFileInfo programFile(plainName ? findFileNoCase(cleaned, program) : QString());
    // named must still be non-empty: a definition without proph never vouches for a folder, even
    // with the program beside it.
    if (!named.isEmpty() && plainName && programFile.isFile() && !programFile.isSymLink())
        return QString();
    return QStringLiteral("基本定義ファイルは別のフォルダ(%1)のものなので、%2は削除しません。").arg(named, folder);
}

// ---- what every installation shares ---------------------------------------

namespace {

// Every entry below folder, links not followed, as paths relative to it;
// the folders named in closed are listed, not what they hold.
void collectEntries(const QString &root, const QString &folder, const QSet<QString> &closed, QSet<QString> &entries)
{
    // Hidden and system entries are listed too, and each is stored relative to root.
    const QFileInfoList list =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : list) {
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        entries.insert(relative);
        // Links are recorded but never entered, and a closed folder is recorded without its
        // contents.
        if (info.isDir() && !info.isSymLink() && !closed.contains(relative))
            collectEntries(root, info.filePath(), closed, entries);
    }
}

QSet<QString> entriesBelow(const QString &root, const QSet<QString> &closed)
{
    QSet<QString> entries;
    collectEntries(root, root, closed, entries);
    return entries;
}

} // namespace

InstallationAttempt::File InstallationAttempt::read(const QString &path)
{
    File file;
    file.path = path;
    QFile in(path);
    // existed is true only for a regular file that opened, and only then are its bytes kept.
    file.existed = QFileInfo(path).isFile() && in.open(QIODevice::ReadOnly);
    if (file.existed)
        file.bytes = in.readAll();
    return file;
}

InstallationAttempt::InstallationAttempt()
    : m_root(rootFolder())
{
    // Remembered so that undo removes the root folder again only when this attempt made it.
    m_rootExisted = QFileInfo(m_root).isDir();
    // The practice's own folders are no installation's to take back, whatever
    // a running program writes into them meanwhile.
    for (const QString &name : {kDataSubFolder, QStringLiteral("wave"), QStringLiteral("image")}) {
        // Only the data, wave and image folders that exist as real folders, not links, are closed;
        // their relative paths keep both snapshots out of them.
        const QFileInfo folder(QDir(quenlar::programFolder()).filePath(name));
        if (folder.isDir() && !folder.isSymLink())
            m_closed.insert(QDir(m_root).relativeFilePath(folder.filePath()));
    }
    // The snapshot of every entry below the root at this moment: anything missing from it when
    // undo runs counts as this attempt's.
    m_before = entriesBelow(m_root, m_closed);
    // The definition and settings files are read now, so undo can write their old bytes back.
    m_restored << read(findFileNoCase(quenlar::programFolder(), kBasicDefinitionFileName))
               << read(SystemSettingsPath());
}

InstallationAttempt::~InstallationAttempt()
{
    // Without keep(), every return from the installing function undoes.
    if (!m_kept)
        undo();
}

void InstallationAttempt::keepSettingsFile()
{
    const QString settings = SystemSettingsPath();
    // Putting the settings file into the before-set and taking it out of the restore list keeps
    // its current content through undo, even when this attempt created it.
    m_before.insert(QDir(m_root).relativeFilePath(settings));
    m_restored.removeIf([&](const File &file) { return file.path == settings; });
}

void InstallationAttempt::undo()
{
    // Deepest first: a folder this attempt made holds only what it made.
    QStringList added;
    for (const QString &entry : entriesBelow(m_root, m_closed))
        if (!m_before.contains(entry))
            added << entry;
    // Longest path first, for example "a/b/c" before "a/b", so a folder is emptied of what this
    // attempt added before rmdir tries it. rmdir removes only an empty folder, so a new folder
    // that still holds anything stays.
    std::sort(added.begin(), added.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &entry : added) {
        const QString path = QDir(m_root).filePath(entry);
        const QFileInfo info(path);
        // A link to a folder is removed as a file and never followed.
        if (info.isDir() && !info.isSymLink())
            QDir().rmdir(path);
        else
            QFile::remove(path);
    }
    for (const File &file : std::as_const(m_restored)) {
        // A file that did not exist before is not written back here, and a file whose bytes are
        // unchanged is not touched.
        if (!file.existed || read(file.path).bytes == file.bytes)
            continue;
        QFile out(file.path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(file.bytes);
    }
    // rmdir leaves the root in place while anything is still in it.
    if (!m_rootExisted)
        QDir().rmdir(m_root);
}

QString NetworkEditionDefinitionText(const QString &productName, const QString &programFolder,
                                     const QString &role, const QString &database)
{
    // Built from the local text with its default reading, then three keys are replaced; the
    // password fields stay empty in this text.
    QString text = LocalEditionDefinitionText(productName, programFolder);
    SetSectionValue(text, kDefinitionSection, QStringLiteral("タイプ"), kNetworkedEditionWord);
    SetSectionValue(text, kDefinitionSection, QStringLiteral("remoteuser"), role);
    SetSectionValue(text, kDefinitionSection, QStringLiteral("remotedatabase"), database);
    return text;
}

bool installProgramFiles(const QString &mediaFolder, const QString &programFolder, QString *error)
{
    // An empty media folder means the folder the running setup program is in.
    const QString media = mediaFolder.isEmpty() ? QCoreApplication::applicationDirPath() : mediaFolder;
    ForceFolder(programFolder);
    const QString archive = findFileNoCase(media, QStringLiteral("files/quenlardesk.tar.gz"));
    // With an archive on the media, its whole tree is copied over the program folder; without one,
    // only the listed programs are copied from beside the setup.
    if (QFileInfo(archive).isFile()) {
        // Unpacked privately first, so a refused archive leaves nothing behind.
        TempWorkFolder work;
        if (!work.isValid()) {
            *error = QStringLiteral("作業フォルダを作れませんでした。");
            return false;
        }
        QString reason;
        if (!extractArchiveSafely(archive, work.path(), &reason)) {
            *error = QStringLiteral("セットアップのプログラムの書庫を展開できませんでした。%1").arg(reason);
            return false;
        }
        if (!copyTree(work.path(), programFolder, error))
            return false;
    } else if (QFileInfo(media).canonicalFilePath() != QFileInfo(programFolder).canonicalFilePath()) {
        for (const QString &name : kProgramFiles) {
            const QString source = QDir(media).filePath(name);
            // A program missing from the media is skipped without an error.
            if (!QFileInfo(source).isFile())
                continue;
            const QString target = QDir(programFolder).filePath(name);
            QFile::remove(target);
            if (!QFile::copy(source, target)) {
                *error = QStringLiteral("%1を%2にコピーできませんでした。").arg(source, target);
                return false;
            }
            // rwxr-xr-x: only the owner may write, and everyone may run.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        }
    }
    // System files and the postal dictionary follow whichever way the programs came, and also when
    // nothing was copied.
    copySystemFiles(QString(), programFolder);
    createPostalDictionary(programFolder);
    return true;
}

// ---- server side ----------------------------------------------------------

namespace {

DbParams practiceLoginOf(int port, const QString &database, const QString &role, const QString &password)
{
    DbParams practice;
    practice.engine = DbEngine::PostgreSQL;
    // localhost rather than a socket folder, so the practice logs in over TCP, the way TLS can be
    // proven.
    practice.host = QStringLiteral("localhost");
    practice.port = port;
    practice.user = role;
    practice.password = password;
    practice.database = database;
    practice.statementTimeoutMs = 0;
    return practice;
}

// The command that runs the superuser's steps as the system user the
// database server's superuser logs in as (Debian's cluster: "postgres", by
// its own socket only).
QStringList serverDatabaseArguments(const ServerInstallOptions &options, bool makeCertificate,
                                    bool newRolePassword = false)
{
    // Runs this same executable with --server-database. With the defaults (socket host, superuser
    // postgres), only port, database and role are passed, for example --pg-port 5432 --database pd
    // --role pr; no password is ever an argument.
    QStringList arguments{QCoreApplication::applicationFilePath(), QStringLiteral("--server-database")};
    if (!options.admin.host.isEmpty() && options.admin.host != kDefaultServerSocketFolder)
        arguments << QStringLiteral("--pg-host") << options.admin.host;
    arguments << QStringLiteral("--pg-port") << QString::number(options.admin.port);
    if (!options.admin.user.isEmpty() && options.admin.user != u"postgres")
        arguments << QStringLiteral("--pg-superuser") << options.admin.user;
    arguments << QStringLiteral("--database") << options.database << QStringLiteral("--role") << options.role;
    if (makeCertificate)
        arguments << QStringLiteral("--make-certificate");
    if (newRolePassword)
        arguments << QStringLiteral("--new-role-password");
    return arguments;
}

QString superuserSystemUser(const ServerInstallOptions &options)
{
    // A superuser without a name is taken as the system user postgres.
    return options.admin.user.isEmpty() ? QStringLiteral("postgres") : options.admin.user;
}

bool systemUserExists(const QString &name)
{
    // An empty name never exists; otherwise the system's user database decides through getpwnam.
    return !name.isEmpty() && ::getpwnam(QFile::encodeName(name).constData()) != nullptr;
}

const QString kNewPasswordHint = QStringLiteral(
    "接続パスワードがわからない場合は、--new-role-passwordを付けて実行すると新しい接続パスワードになります。"
    "その場合は、すべてのクライアントに新しい接続パスワードを入力し直す必要があります。");

QString serverWrongRolePasswordMessage(const ServerInstallOptions &options)
{
    return QStringLiteral("接続パスワードが違います。\r\n接続ユーザー(%1)の接続パスワードを確認してください。\r\n")
               .arg(options.role)
        + kNewPasswordHint;
}

// Why the practice's own login on this computer fails, in the operator's words.
QString practiceLoginRefusal(LoginOutcome outcome, const ServerInstallOptions &options, int port)
{
    // Refused falls through to the generic refusal that names the role.
    switch (outcome) {
    case LoginOutcome::Ok:
        return QString();
    case LoginOutcome::PasswordRefused:
        return serverWrongRolePasswordMessage(options);
    case LoginOutcome::AccessRefused:
        return QStringLiteral("データベースサーバー(PostgreSQL)の設定が、接続ユーザー(%1)のこのコンピュータからの接続を許可していません。")
            .arg(options.role);
    case LoginOutcome::NoDatabase:
        return QStringLiteral("データベースサーバーにデータベース(%1)がありません。").arg(options.database);
    case LoginOutcome::Unreachable:
        return QStringLiteral("このコンピュータのデータベースサーバー(PostgreSQL)がポート%1で応答しません。"
                              "サーバーが起動しているか確認してください。")
            .arg(port);
    case LoginOutcome::Refused:
        break;
    }
    return QStringLiteral("データベースサーバー(PostgreSQL)が接続ユーザー(%1)の接続を拒否しました。").arg(options.role);
}

QString superuserRefusalOf(const DbParams &admin, const LoginProbe &probe)
{
    // Ok and NoDatabase have no message of their own and fall to the generic one after the switch.
    switch (probe.outcome) {
    case LoginOutcome::Unreachable:
        return QStringLiteral("このコンピュータのデータベースサーバー(PostgreSQL)が応答しません。"
                              "サーバーが起動しているか確認してください。");
    case LoginOutcome::PasswordRefused:
        return QStringLiteral("データベースサーバー(PostgreSQL)が管理者(%1)のパスワードを受け付けませんでした。"
                              "パスワード(環境変数PGPASSWORD)を確認してください。")
            .arg(admin.user);
    case LoginOutcome::AccessRefused:
        // Over the server's own socket, its rules tie the superuser to the
        // system user of its name (peer login, Debian's default).
        if (admin.host.startsWith(u'/'))
            return QStringLiteral("データベースサーバー(PostgreSQL)は、管理者(%1)の接続をシステムユーザー%1からだけ許可しています。")
                .arg(admin.user);
        return QStringLiteral("データベースサーバー(PostgreSQL)の設定が、このコンピュータからの管理者(%1)の接続を許可していません。")
            .arg(admin.user);
    case LoginOutcome::Refused:
        return QStringLiteral("データベースサーバー(PostgreSQL)が管理者(%1)の接続を拒否しました(エラーコード%2)。")
            .arg(admin.user, probe.sqlstate);
    case LoginOutcome::Ok:
    case LoginOutcome::NoDatabase:
        break;
    }
    return QStringLiteral("データベースサーバー(PostgreSQL)に管理者(%1)として接続できませんでした。").arg(admin.user);
}

QString shellQuoted(const QStringList &arguments)
{
    QStringList quoted;
    for (QString argument : arguments) {
        // An argument made only of these characters passes bare; any other is single-quoted, with
        // each ' inside closed, escaped and reopened. For example, my db becomes 'my db'.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./=:-]+$"));
        if (!plain.match(argument).hasMatch())
            argument = u'\'' + argument.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
        quoted << argument;
    }
    return quoted.join(u' ');
}

} // namespace

QString ServerDatabaseCommand(const ServerInstallOptions &options)
{
    // Empty when the superuser's system user does not exist, since sudo -u could not run as it.
    // The command never makes a certificate and carries --new-role-password only when it was asked
    // for.
    if (!systemUserExists(superuserSystemUser(options)))
        return QString();
    return QStringLiteral("sudo -u ") + shellQuoted({superuserSystemUser(options)}) + u' '
        + shellQuoted(serverDatabaseArguments(options, false, options.newRolePassword));
}

QString superuserLoginRefusal(const DbParams &admin)
{
    return superuserRefusalOf(admin, probePostgresLogin(admin));
}

QString RoleKeptMessage(const ServerInstallOptions &options)
{
    return QStringLiteral("接続ユーザー(%1)はすでにあり、接続パスワードはそのままです。\r\n"
                          "サーバー側のインストールでは、クライアントのインストールで入力したのと同じ接続パスワードを入力します。\r\n")
               .arg(options.role)
        + kNewPasswordHint;
}

QString ClientsNeedNewPasswordMessage()
{
    return QStringLiteral("接続パスワードを新しくしました。すべてのクライアントに新しい接続パスワードを入力し直してください"
                          "(クライアント側をもう一度インストールします)。");
}

bool runWithPrivilegePrompt(const QString &systemUser, const QStringList &command, const QString &password,
                            QString *note)
{
    // pkexec is looked up on the PATH; without it, or with an empty command, false tells the
    // caller that nothing ran.
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty() || command.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(pkexec, QStringList{QStringLiteral("--user"), systemUser} + command);
    if (!process.waitForStarted())
        return false;
    // The password travels on standard input, never on the command line.
    process.write((password + u'\n').toUtf8());
    process.closeWriteChannel();
    // The prompt waits for the administrator as long as it takes.
    process.waitForFinished(-1);
    if (note)
        *note = QString::fromUtf8(process.readAllStandardOutput()).trimmed().replace(u'\n', QStringLiteral("\r\n"));
    // Success needs a normal exit with code 0, so a crash or a refused prompt reads as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs with a superuser's session, in this process or in the --server-database child. An existing
// role without newRolePassword keeps its password: a given one must match, else a matching
// password-file line is used, and with neither the steps stop when passwordNeeded. Otherwise the
// role is made or reset with the given or a generated password. Then the database is made if
// missing and given to the role, and TLS is ensured.
ServerDatabaseResult RunServerDatabaseSteps(DbSession &adminSession, const ServerInstallOptions &options,
                                            const QString &givenPassword, bool passwordNeeded)
{
    ServerDatabaseResult result;
    DbParams admin = adminSession.params();
    QString error;
    // A role that is there keeps its password: every installed computer
    // logs in with it. Only the administrator's explicit wish gives it a new one.
    const bool exists = roleExists(adminSession, options.role);
    if (exists && !options.newRolePassword) {
        if (!givenPassword.isEmpty()) {
            if (!rolePasswordIs(adminSession, options.role, givenPassword)) {
                result.refusal = serverWrongRolePasswordMessage(options);
                return result;
            }
            result.password = givenPassword;
        } else {
            // A line of the password file (a catch-all one too) counts only when it is the role's.
            const std::optional<QString> stored = passwordFileLookup(
                postgresPasswordFilePath(), {QStringLiteral("localhost"), admin.port, options.database, options.role});
            if (stored && rolePasswordIs(adminSession, options.role, *stored))
                result.password = *stored;
        }
        result.roleKept = true;
        // roleKept with an empty password tells the caller that the password must be asked for;
        // with passwordNeeded false, the database and TLS steps still run.
        if (result.password.isEmpty() && passwordNeeded)
            return result;
    } else {
        result.password = givenPassword.isEmpty() ? generateRolePassword() : givenPassword;
        // newPassword is set only for a generated password, the one the administrator has not seen
        // yet.
        if (givenPassword.isEmpty())
            result.newPassword = result.password;
        createOrResetRole(adminSession, options.role, result.password);
        // passwordReset marks a role that existed and got a new password, so every client must be
        // told.
        result.passwordReset = exists;
    }
    // Existence and creation go through the admin parameters rather than the open session, and a
    // creation failure becomes a DatabaseError for the caller.
    if (!DbSession::postgresDatabaseExists(admin, options.database)
        && !DbSession::createPostgresDatabase(admin, options.database, &error))
        throw DatabaseError(error);
    setDatabaseOwner(adminSession, options.database, options.role);
    TlsOptions tls;
    tls.practiceLogin = practiceLoginOf(admin.port, options.database, options.role, result.password);
    tls.consentToMakeCertificate = options.consentToMakeCertificate;
    tls.computerName = computerNameOr(options.computerName);
    // With an empty result.password, tlsProven accepts the server asking for a password over TLS
    // as the proof.
    result.tls = ensureServerTls(adminSession, tls);
    return result;
}

namespace {

// The two logins of a server side's installation: the database server's
// superuser, and the practice's own role with a password.
struct ServerLogins {
    // options is held by reference, so a ServerLogins must not outlive the options it was made
    // from.
    const ServerInstallOptions &options;
    DbParams admin;
    // The password file key (localhost, port, database, role) under which the practice's password
    // is looked up and stored.
    PasswordFileLogin passwordFileLogin;

    DbParams practice(const QString &password) const
    {
        return practiceLoginOf(admin.port, options.database, options.role, password);
    }
    LoginOutcome practiceOutcome(const QString &password) const
    {
        return probePostgresLogin(practice(password)).outcome;
    }
};

ServerLogins serverLoginsOf(const ServerInstallOptions &options)
{
    DbParams admin = options.admin;
    admin.engine = DbEngine::PostgreSQL;
    // An admin login without a database connects to postgres.
    if (admin.database.isEmpty())
        admin.database = QStringLiteral("postgres");
    return ServerLogins{options, admin, {QStringLiteral("localhost"), admin.port, options.database, options.role}};
}

// The superuser's session; a database server that is not there is
// installed first when the administrator agrees.
bool openAdminSession(DbSession &adminSession, const ServerLogins &logins)
{
    QString error;
    if (adminSession.open(logins.admin, &error))
        return true;
    // A failed open with no consent function ends here, and the server package is then never
    // installed.
    if (!logins.options.consentToInstallServer)
        return false;
    SystemdServiceLister systemd;
    // A service lister can come with the options; otherwise systemd's list is used.
    ServiceLister &services = logins.options.services ? *logins.options.services : systemd;
    // Consent is asked only when the database service is not listed, and the package is installed
    // only after consent; success still needs the second open.
    const bool installed = !databaseServiceListed(services) && logins.options.consentToInstallServer()
        && installDebianServerPackage();
    return installed && adminSession.open(logins.admin, &error);
}

// The password the practice is to log in with, used only once a login with
// it succeeds: a line of the password file may be a catch-all of the
// user's own. A password given that already lets the practice in stands, a
// new one asked for or not.
std::optional<QString> workingPracticePassword(const ServerLogins &logins)
{
    const ServerInstallOptions &options = logins.options;
    std::optional<QString> candidate;
    // A given password is tried first; the password file is consulted only when none is given and
    // no new password is asked for.
    if (!options.rolePassword.isEmpty())
        candidate = options.rolePassword;
    else if (!options.newRolePassword)
        candidate = passwordFileLookup(postgresPasswordFilePath(), logins.passwordFileLogin);
    // An empty candidate, or a login other than Ok, gives no password.
    if (candidate && !candidate->isEmpty() && logins.practiceOutcome(*candidate) == LoginOutcome::Ok)
        return candidate;
    return std::nullopt;
}

// The superuser's steps run as its system user through the privilege
// prompt. A role that is there refuses a password not its own (unless a
// new one is asked for). Gives the password once the practice logs in with it.
std::optional<QString> runDatabaseStepsApart(const ServerLogins &logins, ServerDatabaseResult &database)
{
    const ServerInstallOptions &options = logins.options;
    // The password is fixed here, given or generated, and sent to the child on standard input, so
    // the practice login can be checked with it afterwards.
    const QString password = options.rolePassword.isEmpty() ? generateRolePassword() : options.rolePassword;
    QString note;
    const auto runApart = [&](bool makeCertificate, bool newPassword) {
        return options.runServerDatabaseStepsApart(superuserSystemUser(options),
                                                   serverDatabaseArguments(options, makeCertificate, newPassword),
                                                   password, &note);
    };
    // Both the child's success and a working practice login are required; either failing gives no
    // password.
    if (!runApart(false, options.newRolePassword) || logins.practiceOutcome(password) != LoginOutcome::Ok)
        return std::nullopt;
    // Only a generated password is set as newPassword, so that is the only one shown to the
    // administrator.
    database.newPassword = options.rolePassword.isEmpty() ? password : QString();
    database.passwordReset = options.newRolePassword;
    // The first run's output stands as the TLS note; a certificate run that succeeds below
    // replaces it with its own output.
    database.tls.note = note;
    // A certificate is made only when asked for, once it is known to be missing.
    if (!tlsProven(logins.practice(password)) && options.consentToMakeCertificate
        && options.consentToMakeCertificate() && runApart(true, false))
        database.tls.note = note;
    return password;
}

// Why the server side cannot go on without the superuser, and what to run
// by hand when running its steps apart can help.
void refuseWithoutSuperuser(const ServerLogins &logins, const LoginProbe &adminProbe, bool apart,
                            InstallResult &result)
{
    const ServerInstallOptions &options = logins.options;
    // No given password, or a new one asked for, skips the practice probe by counting as Ok.
    const LoginOutcome given = options.rolePassword.isEmpty() || options.newRolePassword
        ? LoginOutcome::Ok
        : logins.practiceOutcome(options.rolePassword);
    if (given == LoginOutcome::PasswordRefused) {
        // Refused as it stands; the role may also not be made yet.
        result.message = serverWrongRolePasswordMessage(options);
        if (apart)
            result.message += QStringLiteral("\r\n接続ユーザーをまだ作っていない場合は、端末で次のコマンドを実行してください。\r\n")
                + ServerDatabaseCommand(options);
        return;
    }
    // Any other refusal of the practice login is told in its own words, without the command.
    if (given != LoginOutcome::Ok) {
        result.message = practiceLoginRefusal(given, options, logins.admin.port);
        return;
    }
    result.message = superuserRefusalOf(logins.admin, adminProbe);
    if (apart) {
        result.message += QStringLiteral("\r\n端末で次のコマンドを実行し、表示された接続パスワードでもう一度サーバー側をインストールしてください。"
                                         "接続ユーザーがすでにある場合は、クライアントのインストールで入力したのと同じ接続パスワードを入力します。\r\n")
            + ServerDatabaseCommand(options);
        // Set only on the branch that offers the hand-run command.
        result.adminLoginFailed = true;
    } else if (adminProbe.outcome == LoginOutcome::AccessRefused) {
        result.message += QStringLiteral("\r\nシステムユーザー(%1)はこのコンピュータにありません。"
                                         "管理者の名前(--pg-superuser)を確認してください。")
                              .arg(superuserSystemUser(options));
    }
}

// How TLS can be switched on, when the practice's login went without it.
QString tlsOffNote(const ServerInstallOptions &options)
{
    // Always carries --make-certificate, prefixed with sudo -u only when that system user exists.
    const QString steps = shellQuoted(serverDatabaseArguments(options, true));
    return QStringLiteral("データベースサーバーの暗号化(TLS)が無効です。次のコマンドで有効にできます。\r\n")
        + (systemUserExists(superuserSystemUser(options))
               ? shellQuoted({QStringLiteral("sudo"), QStringLiteral("-u"), superuserSystemUser(options)}) + u' ' + steps
               : steps);
}

// The superuser's steps done apart (by the system's privilege prompt, or by
// hand with the command the refusal gives): the practice's own login then
// does the rest. What the server answered the superuser decides whether
// running them as its system user can help.
bool prepareDatabaseApart(const ServerLogins &logins, ServerDatabaseResult &database, InstallResult &result)
{
    const ServerInstallOptions &options = logins.options;
    const LoginProbe adminProbe = probePostgresLogin(logins.admin);
    // Running apart can help only when the server answered the superuser with a password or access
    // refusal and the superuser's system user exists; an unreachable server never goes apart.
    const bool apart = (adminProbe.outcome == LoginOutcome::PasswordRefused
                        || adminProbe.outcome == LoginOutcome::AccessRefused)
        && systemUserExists(superuserSystemUser(options));
    std::optional<QString> known = workingPracticePassword(logins);
    // A password that already works avoids the privilege prompt altogether.
    if (!known && apart && options.runServerDatabaseStepsApart)
        known = runDatabaseStepsApart(logins, database);
    if (!known) {
        refuseWithoutSuperuser(logins, adminProbe, apart, result);
        return false;
    }
    database.password = *known;
    // TLS is probed with the known password; a note already set by the child's output is kept
    // instead of the command note.
    database.tls.on = tlsProven(logins.practice(*known));
    if (!database.tls.on && database.tls.note.isEmpty())
        database.tls.note = tlsOffNote(options);
    return true;
}

// The role, the database and TLS, by the superuser's session when it opens,
// else apart. False (the message said) when the installation cannot go on.
bool prepareServerDatabase(const ServerLogins &logins, ServerDatabaseResult &database, InstallResult &result)
{
    DbSession adminSession;
    if (!openAdminSession(adminSession, logins))
        return prepareDatabaseApart(logins, database, result);
    // The given password is passed with passwordNeeded true, so a kept role whose password is not
    // known stops here.
    database = RunServerDatabaseSteps(adminSession, logins.options, logins.options.rolePassword, true);
    if (database.refusal.isEmpty() && !database.password.isEmpty())
        return true;
    // Both failures ask for the role password: a refusal is shown as it is, and a kept role
    // without a known password gets RoleKeptMessage.
    result.message = database.refusal.isEmpty() ? RoleKeptMessage(logins.options) : database.refusal;
    result.rolePasswordNeeded = true;
    return false;
}

// The practice's tables belong to its role: made over its own login, whose
// password is kept for this computer's program once it let us in.
bool makePracticeTables(const ServerLogins &logins, const QString &password, const QString &computer,
                        InstallResult &result)
{
    const ServerInstallOptions &options = logins.options;
    DbSession session;
    if (!session.open(logins.practice(password))) {
        // The probe explains the failed open; when it finds nothing wrong, a generic message names
        // the database and the role.
        result.message = practiceLoginRefusal(logins.practiceOutcome(password), options, logins.admin.port);
        if (result.message.isEmpty())
            result.message = QStringLiteral("データベース(%1)に接続ユーザー(%2)として接続できませんでした。")
                                 .arg(options.database, options.role);
        return false;
    }
    QString error;
    // The password is stored only after it has let the practice in; a failure to store it is
    // thrown, and InstallServer turns it into the message.
    if (!storeInPasswordFile(postgresPasswordFilePath(), logins.passwordFileLogin, password, &error))
        throw DatabaseError(error);
    const SeedTexts texts = defaultSeedTexts();
    // No user_t table means a new database: the tables and this computer's claim are made in one
    // transaction.
    if (!session.hasTable(QStringLiteral("user_t"))) {
        session.runInTransaction([&] {
            createInitialDatabase(session, texts);
            SettingsRows(session, computer).claimDefinitionTemplate(texts.definitionText, texts.widthText);
        });
        result.createdDatabase = true;
    } else {
        // The data stay; this computer is registered when its row is gone
        // (a restore of another installation's backup, say), else left as it is.
        SettingsRows(session, computer).claimDefinitionTemplate(texts.definitionText, texts.widthText);
    }
    return true;
}

// The program, its basic definition file (naming this computer the server)
// and the connection settings.
bool writeServerProgram(const ServerLogins &logins, const QString &programFolder, const QString &computer,
                        InstallResult &result)
{
    const ServerInstallOptions &options = logins.options;
    QString error;
    if (!installProgramFiles(options.mediaFolder, programFolder, &error)) {
        result.message = error;
        return false;
    }
    // The 更新 section names this computer as the server, which installedKind later reads to tell
    // the server side from a client.
    const QString definition = NetworkEditionDefinitionText(options.productName, programFolder, options.role,
                                                            options.database)
        + QStringLiteral("\r\n\r\n[更新]\r\n") + kServerNameKey + u'=' + computer;
    if (!writeBasicDefinition(programFolder, definition, &error)) {
        result.message = error;
        return false;
    }
    // Only the port is written; the server side leaves sslmode as it was.
    writeConnectionSettings(logins.admin.port, QString());
    return true;
}

// What the administrator is told and keeps as "サーバー名.txt": the server's
// name, the database and role, a new password once, and TLS.
void tellServerInstalled(const ServerInstallOptions &options, const QString &programFolder, const QString &computer,
                         const ServerDatabaseResult &database, InstallResult &result)
{
    const QString caption = options.productName + QStringLiteral("のインストール");
    const QString done = caption
        + (result.createdDatabase ? QStringLiteral("が完了しました。(データを新規作成しました)")
                                  : QStringLiteral("が完了しました。(データ作成はしませんでした)"));
    // This text, without the password, is what goes into サーバー名.txt in the program folder.
    result.serverNameText = done + QStringLiteral("\r\nサーバー名は(") + computer + QStringLiteral(")となります。")
        + QStringLiteral("\r\nクライアントをインストールする場合に必要となりますので\r\n控えておいてください。")
        + QStringLiteral("\r\nデータベース名は(") + options.database + QStringLiteral(")、ユーザー名は(")
        + options.role + QStringLiteral(")です。")
        + QStringLiteral("\r\n") + programFolder + QStringLiteral("フォルダの中にサーバー名.txtを保存します。");
    SaveTextToFile(QDir(programFolder).filePath(QStringLiteral("サーバー名.txt")), result.serverNameText);
    result.message = result.serverNameText;
    // result.password holds only a newly generated password, so a given or kept one is never
    // shown.
    if (!result.password.isEmpty())
        result.message += QStringLiteral("\r\n接続パスワードは(") + result.password
            + QStringLiteral(")です。クライアントのインストールで入力します。この画面でしか表示されません。");
    if (database.passwordReset)
        result.message += QStringLiteral("\r\n") + ClientsNeedNewPasswordMessage();
    result.tlsOn = database.tls.on;
    // The TLS note is added only when TLS is off.
    if (!database.tls.on)
        result.message += QStringLiteral("\r\n") + database.tls.note;
}

} // namespace

InstallResult InstallServer(const ServerInstallOptions &options)
{
    InstallResult result;
    const QString computer = computerNameOr(options.computerName);
    const QString programFolder = quenlar::programFolder();
    // Refused before the attempt exists, so nothing is snapshotted or taken back.
    result.message = modeChangeRefusal(kOfferServer, options.productName, computer);
    if (!result.message.isEmpty())
        return result;
    InstallationAttempt attempt;
    const ServerLogins logins = serverLoginsOf(options);
    ServerDatabaseResult database;
    // All of the database's steps before anything is copied: what the
    // server refuses leaves no files.
    try {
        if (!prepareServerDatabase(logins, database, result))
            return result;
        // Only a generated password reaches the result, for tellServerInstalled to show once.
        result.password = database.newPassword;
        // database.password is the password that works, whether given, found or generated.
        if (!makePracticeTables(logins, database.password, computer, result))
            return result;
    } catch (const DatabaseError &e) {
        // A DatabaseError from any database step becomes the message, and the attempt is not kept.
        result.message = e.message();
        return result;
    }
    // A failure here returns without keep(), so the copied files are taken back while the role,
    // database and tables stay.
    if (!writeServerProgram(logins, programFolder, computer, result))
        return result;
    // keep() comes before the shortcuts and サーバー名.txt, so neither of them is ever undone.
    attempt.keep();
    makeShortcuts(options.shortcuts, options.productName, programFolder);
    tellServerInstalled(options, programFolder, computer, database, result);
    result.ok = true;
    return result;
}

// ---- client side ----------------------------------------------------------

QString ServerUnreachableMessage()
{
    return QStringLiteral("サーバーに接続できませんでした。\r\n"
                          "サーバー名が間違っているか、サーバーPCの設定ができていないか\r\n"
                          "確認してください。");
}

QString ComputerNameTakenMessage(const QString &computerName)
{
    return QStringLiteral("コンピュータ名(%1)は、別のコンピュータがすでにサーバーに登録しています。\r\n"
                          "このコンピュータに別の名前を付けてから、もう一度インストールしてください。\r\n"
                          "名前は%2の[system]に「computername=新しい名前」の行を書いて付けます。")
        .arg(computerName, SystemSettingsPath());
}

QString WrongRolePasswordMessage()
{
    return QStringLiteral("接続パスワードが違います。\r\n"
                          "サーバー側のインストールで表示された接続パスワードを確認してください。");
}

QString clientLoginRefusal(const DbParams &params)
{
    // Refused and Unreachable fall through, because either may be a TLS mismatch.
    switch (probePostgresLogin(params).outcome) {
    case LoginOutcome::Ok:
        return QString();
    case LoginOutcome::PasswordRefused:
        return WrongRolePasswordMessage();
    case LoginOutcome::NoDatabase:
        return QStringLiteral("サーバーにデータベースがありません。先にサーバー側をインストールしてください。");
    case LoginOutcome::AccessRefused:
        return QStringLiteral("サーバーがこのコンピュータからの接続を許可していません。サーバーの設定を確認してください。");
    case LoginOutcome::Refused:
    case LoginOutcome::Unreachable:
        break;
    }
    // A server that answers without TLS where TLS is demanded is not unreachable.
    if (params.sslmode == u"require" || params.sslmode.startsWith(QStringLiteral("verify"))) {
        DbParams plain = params;
        plain.sslmode = QStringLiteral("prefer");
        if (probePostgresLogin(plain).outcome != LoginOutcome::Unreachable)
            return QStringLiteral("サーバーとの接続が暗号化(TLS)されていません。サーバーの設定を確認してください。");
    }
    return ServerUnreachableMessage();
}

InstallResult InstallClient(const ClientInstallOptions &options)
{
    InstallResult result;
    const QString caption = options.productName + QStringLiteral("のインストール");
    const QString computer = computerNameOr(options.computerName);
    const QString programFolder = quenlar::programFolder();
    result.message = modeChangeRefusal(kOfferClient, options.productName, computer);
    if (!result.message.isEmpty())
        return result;
    // The row this installation registered before; a client installed
    // before rows were marked takes its unmarked row again.
    const QString place = registrationPlace(options.serverName, options.port, options.database);
    const qint64 kept = keptRegistration(place);
    const QString installed = installedDefinitionText();
    // No kept registration, but the installed definition already names this server and database,
    // so the row of this computer's name may be taken over.
    const bool adoptUnmarked = kept == 0 && !installed.isEmpty()
        && GetSectionValue(installed, kUpdateSection, kServerNameKey, QString()) == options.serverName
        && GetSectionValue(installed, kDefinitionSection, QStringLiteral("remotedatabase"), QString())
            == options.database;

    const QString address = HostNameToIP(options.serverName);
    DbParams params;
    params.engine = DbEngine::PostgreSQL;
    params.host = address;
    params.port = options.port;
    params.user = options.role;
    params.password = options.password;
    params.database = options.database;
    params.sslmode = options.sslmode;
    DbSession session;
    QString error;
    // An unresolved server name is told as unreachable before any login probe.
    if (address.isEmpty()) {
        result.message = ServerUnreachableMessage();
        return result;
    }
    // What the server answered, by its codes: a refused password is told as
    // such, the unreachable-server words are kept for a server that is not there.
    const QString refusal = clientLoginRefusal(params);
    if (!refusal.isEmpty()) {
        result.message = refusal;
        return result;
    }
    // A probe that passes but a session that will not open is also told as unreachable.
    if (!session.open(params, &error)) {
        result.message = ServerUnreachableMessage();
        return result;
    }
    try {
        // TLS is required whatever sslmode was asked for.
        if (!connectionUsesTls(session)) {
            result.message = QStringLiteral("サーバーとの接続が暗号化(TLS)されていません。サーバーの設定を確認してください。");
            return result;
        }
        if (!hasInitialDatabase(session)) {
            result.message = QStringLiteral("サーバーにデータベースがありません。先にサーバー側をインストールしてください。");
            return result;
        }
        // Checked before asking for confirmation; registerClientComputer below decides again.
        if (computerNameHeldByAnother(session, computer, kept, adoptUnmarked)) {
            result.message = ComputerNameTakenMessage(computer);
            return result;
        }
    } catch (const DatabaseError &e) {
        result.message = e.message();
        return result;
    }
    // A declined confirmation returns with ok false and no message, before anything is written.
    if (options.confirm && !options.confirm(caption + QStringLiteral("しますか。")))
        return result;

    // Registered before anything is copied: a name taken meanwhile leaves nothing behind.
    InstallationAttempt attempt;
    qint64 registered = 0;
    bool added = false;
    try {
        const SeedTexts texts = defaultSeedTexts();
        // Returns the row's id, or 0 when the name was taken meanwhile; added tells whether a new
        // row was made.
        registered = registerClientComputer(session, computer, texts.definitionText, texts.widthText, kept,
                                            adoptUnmarked, &added);
        if (registered == 0) {
            result.message = ComputerNameTakenMessage(computer);
            return result;
        }
        // The settings file gets the id@place key; for a row that was already there,
        // keepSettingsFile keeps that key through any undo.
        keepRegistration(place, registered);
        // A row that was there before stays this installation's, and its key with it.
        if (!added)
            attempt.keepSettingsFile();
    } catch (const DatabaseError &e) {
        result.message = e.message();
        return result;
    }
    // Refused from here on, the row this attempt registered goes with its files,
    // so trying again finds the name free.
    const auto refuse = [&](const QString &message) {
        // Only a row this attempt added is removed, and an error doing so is ignored, so the
        // original message is still returned.
        if (added) {
            try {
                unregisterComputer(session, computer, registered);
            } catch (const DatabaseError &) {
            }
        }
        result.message = message;
        return result;
    };

    if (!installProgramFiles(options.mediaFolder, programFolder, &error))
        return refuse(error);
    const QString definition = NetworkEditionDefinitionText(options.productName, programFolder, options.role,
                                                            options.database)
        + QStringLiteral("\r\n\r\n[更新]\r\n") + kServerNameKey + u'=' + options.serverName;
    if (!writeBasicDefinition(programFolder, definition, &error))
        return refuse(error);
    // The password is stored under the server's address, not its name.
    if (!storeInPasswordFile(postgresPasswordFilePath(), {address, options.port, options.database, options.role},
                             options.password, &error))
        return refuse(error);
    // The port and the requested sslmode go into the settings the main program reads.
    writeConnectionSettings(options.port, options.sslmode);
    attempt.keep();
    makeShortcuts(options.shortcuts, options.productName, programFolder);
    result.ok = true;
    result.message = caption + QStringLiteral("が完了しました。");
    return result;
}

// ---- removal --------------------------------------------------------------

InstallResult RemoveInstallation(const RemovalOptions &options)
{
    InstallResult result;
    const QString folder = quenlar::programFolder();
    // Nothing is unregistered or deleted unless removalRefusal gives empty text.
    const QString refusal = removalRefusal(folder);
    if (!refusal.isEmpty()) {
        result.message = refusal;
        return result;
    }
    bool readable = false;
    const QString text = DecryptFileToText(DefinitionFileKey(), findFileNoCase(folder, kBasicDefinitionFileName),
                                           &readable);
    const auto value = [&](const QString &key, const QString &fallback) {
        return GetSectionValue(text, kDefinitionSection, key, fallback);
    };
    // Missing keys fall back to the default product name and the default data folder.
    const QString productName = value(QStringLiteral("seihinname"), QStringLiteral("quenlar"));
    const QString dataSubFolder = value(QStringLiteral("dataph"), kDataSubFolder);
    const QString caption = productName + QStringLiteral("のアンインストール");
    QStringList notes;

    if (readable && value(QStringLiteral("タイプ"), QString()) == kNetworkedEditionWord) {
        const QString serverComputer = GetSectionValue(text, kUpdateSection, kServerNameKey, QString());
        // This computer is the server when its name equals the 更新 server name; any other name
        // makes it a client.
        const bool client = computerNameOr(options.computerName) != serverComputer;
        DbParams params;
        params.engine = DbEngine::PostgreSQL;
        params.host = client ? HostNameToIP(serverComputer) : QStringLiteral("localhost");
        // Port and sslmode come from the settings the installation wrote, with 5432 and prefer
        // when absent; no password is set in params here.
        params.port = SystemSetting(QStringLiteral("pgport"), QStringLiteral("5432")).toInt();
        params.user = value(QStringLiteral("remoteuser"), QString());
        params.database = value(QStringLiteral("remotedatabase"), QString());
        params.sslmode = SystemSetting(QStringLiteral("sslmode"), QStringLiteral("prefer"));
        DbSession session;
        bool done = false;
        // An unresolved server name skips the database entirely.
        if (!params.host.isEmpty() && session.open(params)) {
            try {
                if (client) {
                    // Only the row this installation registered goes.
                    const QString place = registrationPlace(serverComputer, params.port, params.database);
                    // Only the row with the kept id goes, and then the kept key for this place is
                    // forgotten.
                    unregisterComputer(session, computerNameOr(options.computerName), keptRegistration(place));
                    keepRegistration(place, 0);
                } else {
                    markServerUninstalled(session);
                }
                // Reached only without a DatabaseError; otherwise done stays false, and a client
                // gets the note that its registration remains on the server.
                done = true;
            } catch (const DatabaseError &) {
            }
        }
        if (!done && client)
            notes << QStringLiteral("サーバーに接続できなかったため、このコンピュータの登録はサーバーに残っています。");
        if (!client)
            notes << QStringLiteral("サーバーのデータベース(%1)は残しておきます。").arg(params.database);
        // The practice's password leaves with the installation; the user's own lines stay.
        if (removeFromPasswordFile(postgresPasswordFilePath(), params.port, params.database, params.user) > 0)
            notes << QStringLiteral("このコンピュータに保存した接続パスワードを削除しました。");
    }
    const QString dataFolder = QDir(folder).filePath(dataSubFolder);
    if (QFileInfo(dataFolder).isDir())
        notes << QStringLiteral("データ%1フォルダ(%2)がありますので残しておきます。").arg(dataSubFolder, dataFolder);

    // These three folders in the program folder survive removal, the same ones InstallationAttempt
    // never looks into.
    const QStringList kept{dataSubFolder, QStringLiteral("wave"), QStringLiteral("image")};
    for (const QString &name : ListFolderNames(folder, true)) {
        // Every other name in the listing is deleted below the program folder.
        if (!kept.contains(name))
            DeleteFiles(QDir(folder).filePath(name), folder);
    }
    ShortCutadddel(options.shortcuts.folders, productName, QStringLiteral("quenlardesk"), false, false, false, folder);
    result.ok = true;
    // The notes come first, each on its own line, and the completion line comes last.
    result.message = (notes + QStringList{caption + QStringLiteral("が完了しました。")}).join(QStringLiteral("\r\n"));
    return result;
}

} // namespace quenlar
