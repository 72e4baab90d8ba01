#pragma once
// Where the system keeps its files, and how it finds them.
//
// One root folder holds everything: $QUENLAR_ROOT, else the --root option
// of the command line, else ~/quenlar. The main program's folder is
// root + "/quenlardesk". File names the system gives are looked up without
// regard to letter case, as the practice's files were made on a file system
// that ignores it ("x.txt" written, "x.TXT" opened).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quenlar {

// Reads "--root <folder>" or "--root=<folder>" from a program's arguments and
// keeps it for rootFolder(); $QUENLAR_ROOT still wins.
void initRootFolder(const QStringList &arguments);
// The folder --root names in the arguments, empty when not given.
QString rootOptionOf(const QStringList &arguments);

// The root folder, absolute and without a trailing "/".
QString rootFolder();
// The root a program finds without $QUENLAR_ROOT or --root: ~/quenlar.
QString defaultRootFolder();
// root + "/quenlardesk", without a trailing "/".
QString programFolder();

// The path of name inside folder, each part of name (separated by "/" or
// "\") matched to an existing entry without regard to letter case. Parts
// that do not exist keep the spelling given, so the result also serves to
// create the file.
QString findFileNoCase(const QString &folder, const QString &name);
// The same for a whole path (the root, a setting, what a person typed):
// every part below the first one that does not exist as written is matched
// without regard to letter case. Only "/" separates; "\" is a letter.
QString resolvePathNoCase(const QString &path);

// Writes every byte to an open file, again where a signal cut a write
// short, then flushes it to disk; false on any failure.
bool writeWholeAndSync(int fd, const QByteArray &bytes);

// A private work folder (mode 0700) for the files the system used to put in
// a shared temporary folder; removed with everything in it when the object ends.
class TempWorkFolder {
public:
    TempWorkFolder();
    bool isValid() const;
    QString path() const;
    QString filePath(const QString &name) const;
    // Writes a file of the folder with mode 0600; gives its path, empty on failure.
    QString writeFile(const QString &name, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
};

} // namespace quenlar
