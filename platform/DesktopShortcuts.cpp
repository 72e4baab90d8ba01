/*
 * Writes and removes freedesktop desktop entries that start the program. Exec values are built in
 * two layers: quoteArgument quotes each argument by the Exec rules, then entryValue escapes the
 * joined line by the file's string rules. ShortCutadddel picks the folders, builds the target path
 * and any "--root" arguments, and hands them to CreateShortcut. CreateShortcut writes each entry
 * through QSaveFile.
 */
#include "platform/DesktopShortcuts.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quenlar {

namespace {

// Characters that make an Exec argument need quotes.
bool needsQuotes(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // An empty argument is quoted so it stays an argument instead of vanishing.
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument)
        if (reserved.contains(c))
            return true;
    return false;
}

QString quoteArgument(QString argument)
{
    // "%" is doubled whether or not quotes follow, because Exec reads "%" as a field code: "50%"
    // becomes "50%%".
    argument.replace(u'%', QStringLiteral("%%"));
    if (!needsQuotes(argument))
        return argument;
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// A value of the desktop entry file: "\" itself is escaped, line breaks cannot occur.
QString entryValue(QString value)
{
    // The file reader undoes this doubling, giving back the quoted line; a line break would end
    // the key early, so it becomes a blank.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\n', u' ');
    value.replace(u'\r', u' ');
    return value;
}

} // namespace

ShortcutFolders defaultShortcutFolders()
{
    ShortcutFolders folders;
    folders.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    folders.applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return folders;
}

namespace {

// "--root" and the folder above the program folder, unless that is the root
// a program finds by itself.
QStringList rootArguments(const QString &programFolder)
{
    // Example: "/opt/x/bin/" cleans to "/opt/x/bin", whose parent is "/opt/x"; if that equals the
    // default root, no arguments are added.
    const QString root = QDir::cleanPath(QFileInfo(QDir::cleanPath(programFolder)).absolutePath());
    if (root == defaultRootFolder())
        return {};
    return {QStringLiteral("--root"), root};
}

} // namespace

QString desktopExecLine(const QString &program, const QStringList &arguments)
{
    QStringList parts{quoteArgument(program)};
    for (const QString &argument : arguments)
        parts << quoteArgument(argument);
    return entryValue(parts.join(u' '));
}

bool CreateShortcut(const QString &linkFile, const QString &name, const QString &target,
                    const QStringList &arguments, const QString &workingFolder)
{
    // QSaveFile writes to a temporary file and commit renames it, so a failed write leaves no
    // partial entry.
    if (!QDir().mkpath(QFileInfo(linkFile).absolutePath()))
        return false;
    QSaveFile file(linkFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Path=%3\n"
                                        "Terminal=false\n"
                                        "Categories=Office;MedicalSoftware;\n")
                             .arg(entryValue(name), desktopExecLine(target, arguments), entryValue(workingFolder));
    file.write(text.toUtf8());
    // Permissions are set only after a successful commit, and their result is not checked: owner
    // read, write and execute, read for group and others.
    if (!file.commit())
        return false;
    // Desktops start an entry of the desktop folder only when it may be run.
    QFile::setPermissions(linkFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

void ShortCutadddel(const ShortcutFolders &folders, const QString &linkName, const QString &programFile,
                    bool add, bool startMenu, bool desktop, const QString &programFolder)
{
    const QString linkFile = linkName + QStringLiteral(".desktop");
    const struct {
        QString folder;
        bool wanted;
    } places[] = {{folders.desktop, desktop}, {folders.applications, startMenu}};
    for (const auto &place : places) {
        // A folder with no standard location is skipped for both adding and removing.
        if (place.folder.isEmpty())
            continue;
        const QString path = QDir(place.folder).filePath(linkFile);
        if (!add) {
            // isSymLink also catches a link whose target is gone, which isFile alone would miss.
            if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
                QFile::remove(path);
        } else if (place.wanted) {
            // The result of CreateShortcut is ignored.
            CreateShortcut(path, linkName, QDir(programFolder).filePath(programFile), rootArguments(programFolder),
                           programFolder);
        }
    }
}

} // namespace quenlar
