/*
 * Implements the file, folder, INI, shell, network and machine helpers as free functions over Qt,
 * POSIX calls and the services of AppContext. Copying runs through Copier, which walks a folder
 * tree entry by entry and writes each file with copyOneFile; deleting checks the real path against
 * the base, home and root folders before removeTree runs. Paths that name one entry pass through
 * literalEntry, other paths through resolvePathNoCase, before the file system is touched. The
 * shell helpers turn a target into a program and arguments with commandFor, which picks the
 * document editor from the value that setDocumentEditor keeps in a function-local static.
 */
#include "core/helpers/Files.h"

#include "core/helpers/SpokenWords.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/stat.h>

namespace quenlar {

using namespace quenlar;

namespace {

// Holds the document editor for setDocumentEditor and documentEditor; as a function-local static
// it is built on first use, so it exists before any caller reaches it.
QString &editorSetting()
{
    static QString program;
    return program;
}

// The entry a name stands for: the name itself, looked up without regard
// to letter case only when no entry has exactly that name. "*", "?" and
// "[" are letters of the name like any other: a name read from a listing
// or typed by a person never stands for other entries.
QString literalEntry(const QString &path)
{
    // lstat does not follow links, so a dangling link of exactly this name still counts as present
    // and is returned as it is.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return path;
    return resolvePathNoCase(path);
}

bool isDottedIPv4(const QString &text)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!dotted.match(text).hasMatch())
        return false;
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// ---- copying -------------------------------------------------------------

bool copyOneFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // read or write, or cancelWriting, leaves an existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Reads 64 KiB at a time; a read of 0 bytes marks the end of the source.
    char buffer[64 * 1024];
    while (true) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // Permissions are copied onto the committed file; a failure here is not reported.
    QFile::setPermissions(target, in.permissions());
    return true;
}

// Copies one entry, recursing into folders; each step gives a FileOperationResult, and the first
// one other than FileOpOk ends the whole walk.
class Copier {
public:
    int copyFile(const QString &source, const QString &target)
    {
        const QFileInfo targetInfo(target);
        if (targetInfo.exists()) {
            // An existing folder cannot be replaced by a file, and a target whose real path is the
            // source's own would be overwritten by itself; both fail.
            if (targetInfo.isDir())
                return FileOpFailed;
            if (targetInfo.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
                return FileOpFailed;
            const DialogAnswer answer = AppContext::instance().dialogs().question(
                QStringLiteral("「%1」は既にあります。\r\n上書きしますか？").arg(targetInfo.fileName()),
                words::Confirm, true);
            // Cancel ends the walk through copyEntry's early return; No gives FileOpOk, so the
            // walk goes on with this one file left untouched.
            if (answer == DialogAnswer::Cancel)
                return FileOpCancelled;
            if (answer == DialogAnswer::No)
                return FileOpOk;
        }
        return copyOneFile(source, target) ? FileOpOk : FileOpFailed;
    }

    int copyEntry(const QString &source, const QString &target)
    {
        const QFileInfo info(source);
        // The link test comes first because QFileInfo's isDir and exists follow links.
        if (info.isSymLink()) {
            // A link is copied as a link, never followed into its target.
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
                return FileOpFailed;
            return QFile::link(info.symLinkTarget(), target) ? FileOpOk : FileOpFailed;
        }
        if (!info.isDir())
            return copyFile(source, target);
        // mkpath also succeeds on a folder that exists, so a copy into an existing folder merges
        // with it, asking once per clashing file.
        if (!QDir().mkpath(target))
            return FileOpFailed;
        // Hidden and system entries are listed so the copy is complete; "." and ".." are left out
        // so the recursion never revisits a folder.
        const QStringList names =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const int result = copyEntry(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
            if (result != FileOpOk)
                return result;
        }
        return FileOpOk;
    }
};

// ---- deleting ------------------------------------------------------------

bool removeTree(const QString &path)
{
    // A link is removed as a link, never followed; a folder is emptied depth first and then
    // removed.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QString &name : names)
        ok = removeTree(path + QLatin1Char('/') + name) && ok;
    return QDir().rmdir(path) && ok;
}

// The real place of a path whose last part is kept as it is (a link stays a link).
QString realPathKeepingLast(const QString &path)
{
    const QFileInfo info(path);
    // Only the parent is made canonical, and the result is empty when the parent does not exist.
    // "/a/b/x" with /a/b a link to /c gives "/c/x".
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    if (parent.isEmpty())
        return QString();
    return parent == QLatin1String("/") ? parent + info.fileName() : parent + QLatin1Char('/') + info.fileName();
}

// True when path is protectedPath or a folder above it: "/home" is above "/home/u", while the
// appended "/" keeps "/home/u" from counting as above "/home/u2".
bool isSameOrAbove(const QString &path, const QString &protectedPath)
{
    if (protectedPath.isEmpty())
        return false;
    return protectedPath == path || protectedPath.startsWith(path + QLatin1Char('/'));
}

// Allows only real paths strictly below realBase: with base "/home/u/data", "/home/u/data/x"
// passes, while the base itself and "/home/u/data2" fail the prefix test.
bool mayDelete(const QString &realPath, const QString &realBase)
{
    if (realPath.isEmpty() || realPath == QLatin1String("/"))
        return false;
    if (!realPath.startsWith(realBase == QLatin1String("/") ? realBase : realBase + QLatin1Char('/')))
        return false;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    QString root = QFileInfo(rootFolder()).canonicalFilePath();
    // When the root folder has no canonical form, its path as given is still compared.
    if (root.isEmpty())
        root = rootFolder();
    return !isSameOrAbove(realPath, home) && !isSameOrAbove(realPath, root);
}

// A program or a document? Documents open with the document editor.
struct Command {
    QString program;
    QStringList arguments;
};

// A name without "/" is looked up on PATH first; otherwise a relative path is taken from the
// program folder. An executable file runs as it is, a missing one is passed on unchanged, and
// anything else, e.g. "notes.txt" in the program folder, is run as the document editor with the
// path as its first argument.
Command commandFor(const QString &file, const QStringList &parameters)
{
    if (!file.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(file);
        if (!found.isEmpty())
            return {found, parameters};
    }
    QString path = file;
    if (!path.isEmpty() && QFileInfo(path).isRelative())
        path = programFolder() + QLatin1Char('/') + path;
    path = resolvePathNoCase(path);
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return {path, parameters};
    if (!info.exists())
        return {path, parameters}; // the launcher reports that it cannot start it
    QString editor = documentEditor();
    if (editor.isEmpty())
        editor = QStringLiteral("xdg-open");
    return {editor, QStringList{path} + parameters};
}

} // namespace

// ---- folders and files ---------------------------------------------------

QString GetProgramFolder()
{
    return programFolder() + QLatin1Char('/');
}

QString AddTrailingBackslash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

void ForceFolder(const QString &path)
{
    if (!path.isEmpty())
        QDir().mkpath(resolvePathNoCase(path));
}

bool ForcePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString folder = resolvePathNoCase(path);
    // mkpath's result is ignored and the lstat below decides; since lstat does not follow links, a
    // link at the path fails the S_ISDIR test.
    QDir().mkpath(folder);
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Clears only the group and other bits, e.g. 0755 becomes 0700; the owner bits stay as they
    // were.
    if ((info.st_mode & 077) != 0)
        ::chmod(native.constData(), info.st_mode & 0700);
    return true;
}

QStringList ListFolderNames(const QString &folder, bool includeHidden)
{
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden | QDir::System;
    // Unsorted keeps the order the file system returns.
    return QDir(resolvePathNoCase(folder)).entryList(filters, QDir::Unsorted);
}

QString ListFolder(const QString &folder)
{
    return ListFolderNames(folder, false).join(QLatin1Char(','));
}

QString ListFolderAll(const QString &folder)
{
    return ListFolderNames(folder, true).join(QLatin1Char(','));
}

bool SaveTextToFile(const QString &fileName, const QString &text)
{
    if (fileName.isEmpty())
        return false;
    return writeSystemTextFile(resolvePathNoCase(fileName), text);
}

namespace {

// The real place a path names, also when its last parts do not exist yet.
QString realPathOfMaybeMissing(const QString &path)
{
    // Walks up until a part exists: "/home/u/new/sub" with only /home/u present gives existing
    // "/home/u" and rest "new/sub", then the canonical form of /home/u with "/new/sub" appended.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest = QFileInfo(existing).fileName() + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
        existing = QFileInfo(existing).path();
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    return rest.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + rest);
}

// A copy of a folder into itself or below itself would never end.
bool copiesIntoItself(const QString &sourcePath, const QString &targetPath)
{
    // Only a folder can be copied into itself. Source "/a" with target "/a/b/a" is refused; target
    // "/ab/a" is not, thanks to the appended "/".
    if (!QFileInfo(sourcePath).isDir())
        return false;
    const QString from = QFileInfo(sourcePath).canonicalFilePath();
    const QString to = realPathOfMaybeMissing(targetPath);
    return !from.isEmpty() && (to == from || to.startsWith(from == QLatin1String("/") ? from : from + QLatin1Char('/')));
}

// Depth of a real path: "/" 0, "/home" 1, "/home/user" 2.
int folderDepth(const QString &realPath)
{
    return int(realPath.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

} // namespace

int CopyFiles(const QString &source, const QString &destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return FileOpNotFound;
    // The source names one entry, so it goes through literalEntry; a dangling link still counts as
    // present.
    const QString path = literalEntry(source);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return FileOpNotFound;

    const QString target = resolvePathNoCase(destination);
    // The destination is a folder when it is one already or ends with "/": "/d/x.txt" copied to
    // "/e/" becomes "/e/x.txt", with /e made first.
    const bool intoFolder = QFileInfo(target).isDir() || destination.endsWith(QLatin1Char('/'));
    if (intoFolder && !QDir().mkpath(target))
        return FileOpFailed;
    const QString to = intoFolder ? QDir(target).filePath(info.fileName()) : target;
    if (copiesIntoItself(path, to))
        return FileOpRefused;
    return Copier().copyEntry(path, to);
}

int DeleteFiles(const QString &path, const QString &baseFolder)
{
    // An empty or relative path, or an empty base, is refused before anything is resolved.
    if (path.isEmpty() || baseFolder.isEmpty() || QFileInfo(path).isRelative())
        return FileOpRefused;
    const QString realBase = QFileInfo(baseFolder).canonicalFilePath();
    // "/" or "/home" as the base would let anything outside the home and
    // root folders go.
    if (realBase.isEmpty() || folderDepth(realBase) < 2)
        return FileOpRefused;
    // cleanPath folds ".." and doubled separators before the checks: "/a/b/.." becomes "/a".
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == QLatin1String("/"))
        return FileOpRefused;

    const QString target = literalEntry(cleaned);
    const QFileInfo info(target);
    // The real path keeps its last part, so a link inside the base is itself removed even when it
    // points outside. The refusal test comes before the existence test, so a protected path is
    // refused even when nothing is there.
    const QString real = realPathKeepingLast(target);
    // Refuse what would be refused had it existed; else nothing is there.
    if (!real.isEmpty() && !mayDelete(real, realBase))
        return FileOpRefused;
    if (!info.exists() && !info.isSymLink())
        return FileOpNotFound;
    if (real.isEmpty())
        return FileOpRefused;
    return removeTree(real) ? FileOpOk : FileOpFailed;
}

QString GetSpecialFolder(int folderNumber)
{
    // Falls back to the home folder when the location is unknown or not an existing folder; cases
    // 2 and 11 have no such fallback and may give an empty text.
    auto existingOrHome = [](QStandardPaths::StandardLocation location) {
        const QString path = QStandardPaths::writableLocation(location);
        return !path.isEmpty() && QFileInfo(path).isDir() ? path : QDir::homePath();
    };
    switch (folderNumber) {
    case 5: return existingOrHome(QStandardPaths::DocumentsLocation);
    case 0:
    case 16: return existingOrHome(QStandardPaths::DesktopLocation);
    case 2:
    case 11: return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    default: return QString();
    }
}

bool ChooseFolder(QString &folder)
{
    QString chosen = folder;
    if (!AppContext::instance().fileChooser().chooseFolder(QStringLiteral("フォルダを選択してください。"), chosen))
        return false;
    // Trailing separators go but a lone "/" stays: "/home/u//" gives "/home/u".
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    folder = chosen;
    return true;
}

// ---- INI files -----------------------------------------------------------

QString IniReadString(const QString &fileName, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    if (fileName.isEmpty())
        return defaultValue;
    // A new IniFile is built on every call.
    return IniFile(fileName).readString(section, key, defaultValue);
}

bool IniWriteString(const QString &fileName, const QString &section, const QString &key, const QString &value)
{
    if (fileName.isEmpty())
        return false;
    IniFile ini(fileName);
    // Every write saves the file, and the result of save is the result of the call.
    ini.writeString(section, key, value);
    return ini.save();
}

// ---- shell ---------------------------------------------------------------

void ShellOpen(const QUrl &url)
{
    AppContext::instance().launcher().openUrl(url);
}

void ShellOpen(const QString &target)
{
    if (target.isEmpty())
        return;
    // "http:", "mailto:" and the like are addresses; anything else is a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // The scheme needs at least two characters, so a one-letter prefix such as "c:" is taken as a
    // path.
    if (scheme.match(target).hasMatch()) {
        ShellOpen(QUrl(target, QUrl::TolerantMode));
        return;
    }
    QString path = target;
    // A relative path is joined to the program folder before the lookup without regard to letter
    // case.
    if (QFileInfo(path).isRelative())
        path = programFolder() + QLatin1Char('/') + path;
    ShellOpen(QUrl::fromLocalFile(resolvePathNoCase(path)));
}

void ShellOpenWithParams(const QString &file, const QStringList &parameters)
{
    if (file.isEmpty())
        return;
    const Command command = commandFor(file, parameters);
    // The program folder is the working folder of the started program.
    AppContext::instance().launcher().startDetached(command.program, command.arguments, programFolder());
}

bool ShellOpenAndWait(const QString &file, const QStringList &parameters)
{
    if (file.isEmpty())
        return false;
    const Command command = commandFor(file, parameters);
    // Only whether the program started counts here; its exit code is not looked at.
    return AppContext::instance().launcher().runAndWait(command.program, command.arguments, programFolder()).started;
}

// ---- machine and network -------------------------------------------------

QString GetLocalComputerName()
{
    return QSysInfo::machineHostName();
}

QString HostNameToIP(const QString &hostName)
{
    if (hostName.isEmpty())
        return QString();
    // A dotted address is returned without a lookup.
    if (isDottedIPv4(hostName))
        return hostName;
    const QStringList addresses = AppContext::instance().resolver().lookupIPv4(hostName);
    return addresses.isEmpty() ? QString() : addresses.first();
}

QString ResolveIPAddress(const QString &host)
{
    if (host.isEmpty())
        return QString();
    NameResolver &resolver = AppContext::instance().resolver();
    if (isDottedIPv4(host))
        return resolver.reverseLookup(host).isEmpty() ? QString() : host;
    const QStringList addresses = resolver.lookupIPv4(host);
    return addresses.isEmpty() ? QString() : addresses.first();
}

bool IsWindows64()
{
    // Any architecture name containing "64" counts, e.g. "x86_64" and "arm64"; "i386" does not.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString HttpGetText(const QString &address, bool *ok, QString *errorText)
{
    // Sets whichever out-parameters were given and returns an empty text, so every failure reports
    // the same way.
    auto fail = [&](const QString &why) {
        if (ok)
            *ok = false;
        if (errorText)
            *errorText = why;
        return QString();
    };
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid())
        return fail(QStringLiteral("アドレスが正しくありません: ") + address);
    const HttpResponse response = AppContext::instance().http().get(url, HttpTimeoutMs, HttpMaxBytes);
    if (!response.ok)
        return fail(response.error);
    // Any other status, 204 or 301 included, is a failure with its number as the error text.
    if (response.status != 200)
        return fail(QStringLiteral("HTTP %1").arg(response.status));
    if (ok)
        *ok = true;
    if (errorText)
        errorText->clear();
    return decodeSystemText(response.body);
}

QString PublicPathToUrl(const QString &path)
{
    QString url = path;
    return url.replace(QStringLiteral("/public_html"), QStringLiteral("http:/"));
}

QUrl mailtoUrl(const QString &address, const QString &subject, const QString &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QStringList items;
    // toPercentEncoding also encodes "&" and "=", so a subject of "a&b c" becomes
    // "subject=a%26b%20c" and cannot split the query.
    if (!subject.isEmpty())
        items << QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject));
    if (!body.isEmpty())
        items << QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
    if (!items.isEmpty())
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

void setDocumentEditor(const QString &program) { editorSetting() = program; }
QString documentEditor() { return editorSetting(); }

} // namespace quenlar
