#pragma once
// Shortcuts as freedesktop desktop entries: a "name.desktop" file in the
// desktop folder and in the applications folder (the menu).

#include <QString>
#include <QStringList>

namespace quenlar {

struct ShortcutFolders {
    QString desktop;      // the user's desktop folder
    QString applications; // where the menu finds its entries
};
// The desktop ($XDG_DESKTOP_DIR, else ~/Desktop) and ~/.local/share/applications.
ShortcutFolders defaultShortcutFolders();

// The Exec value that runs the program with its arguments: each part quoted
// when it needs it, "%" doubled, and escaped once more for the file's own
// string rules, so a folder with blanks or "$" still starts the program.
QString desktopExecLine(const QString &program, const QStringList &arguments = {});

// Writes a desktop entry (Type=Application, Name, Exec, Path, Terminal=false)
// to linkFile, mode 0644, marked trusted for desktops that check that; false on any error.
bool CreateShortcut(const QString &linkFile, const QString &name, const QString &target,
                    const QStringList &arguments, const QString &workingFolder);

// Adds or removes the shortcut named linkName to programFolder/programFile:
// removal deletes it from both folders whatever the two flags say; adding
// writes it where its flag is set. A program folder under another root than
// the default one starts the program with "--root" and that root, so the
// program finds its installation. Errors are swallowed.
void ShortCutadddel(const ShortcutFolders &folders, const QString &linkName, const QString &programFile,
                    bool add, bool startMenu, bool desktop, const QString &programFolder);

} // namespace quenlar
