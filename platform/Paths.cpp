#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace quenlar {

namespace {

QString &rootOption()
{
    static QString option;
    return option;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The entry of folder named like part, ignoring letter case; part itself
// when it exists as written or nothing matches.
QString matchEntry(const QString &folder, const QString &part)
{
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        return part;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (QFileInfo::exists(dir.filePath(part)))
        return part;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(part, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return part;
}

// folder + the parts of path ("/" between them), each matched as matchEntry does.
QString matchParts(const QString &folder, const QString &path)
{
    QString current = withoutTrailingSlash(folder);
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString entry = matchEntry(current, part);
        current = current.isEmpty() ? entry
                  : current == QLatin1String("/") ? current + entry
                                                  : current + QLatin1Char('/') + entry;
    }
    return current;
}

} // namespace

QString rootOptionOf(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--root"))
            return i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        if (arg.startsWith(QLatin1String("--root=")))
            return arg.mid(7);
    }
    return QString();
}

void initRootFolder(const QStringList &arguments)
{
    rootOption() = rootOptionOf(arguments);
}

QString rootFolder()
{
    QString root = qEnvironmentVariable("QUENLAR_ROOT");
    if (root.isEmpty())
        root = rootOption();
    if (root.isEmpty())
        return defaultRootFolder();
    return withoutTrailingSlash(QDir::cleanPath(QDir(root).absolutePath()));
}

QString defaultRootFolder()
{
    return withoutTrailingSlash(QDir::cleanPath(QDir::homePath() + QStringLiteral("/quenlar")));
}

QString programFolder()
{
    return rootFolder() + QStringLiteral("/quenlardesk");
}

QString findFileNoCase(const QString &folder, const QString &name)
{
    // A name the system gives may be written the Windows way ("files\kdb.cab").
    QString normalised = name;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return matchParts(folder, normalised);
}

QString resolvePathNoCase(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    // A whole path comes from the root, a setting or a person: "\" is a
    // letter of a name on Linux, never a separator.
    if (path.startsWith(QLatin1Char('/')))
        return matchParts(QStringLiteral("/"), path.mid(1));
    return matchParts(QString(), path);
}

bool writeWholeAndSync(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

TempWorkFolder::TempWorkFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/quenlar-XXXXXX"))
{
    // QTemporaryDir creates the folder with mode 0700 (mkdtemp).
    m_dir.setAutoRemove(true);
}

bool TempWorkFolder::isValid() const { return m_dir.isValid(); }

QString TempWorkFolder::path() const { return m_dir.path(); }

QString TempWorkFolder::filePath(const QString &name) const { return m_dir.filePath(name); }

QString TempWorkFolder::writeFile(const QString &name, const QByteArray &bytes)
{
    if (!m_dir.isValid())
        return QString();
    const QString target = filePath(name);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QString();
    // An existing file keeps its mode on open; set it again.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        return QString();
    file.close();
    return target;
}

} // namespace quenlar
