#include "platform/db/WorkDatabase.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QFile>
#include <QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

namespace quenlar {

namespace {

QString aliasOf(const QString &workTable)
{
    return workTable.toLower() + QStringLiteral("_db");
}

// The file of each attached database, by its name.
QString attachedFile(DbSession &session, const QString &name, bool *found = nullptr)
{
    QSqlQuery list = session.exec(QStringLiteral("PRAGMA database_list"));
    while (list.next()) {
        if (list.value(1).toString().compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return list.value(2).toString();
        }
    }
    if (found)
        *found = false;
    return {};
}

// The file made for the owner alone (the rows are patients' records), or
// made again empty.
void makeFile(const QString &path, bool empty)
{
    if (path.isEmpty())
        return;
    if (empty) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// A run broken off is rolled back from the file's journal at the next
// attach; only the sync is left out.
void attach(DbSession &session, const QString &path, const QString &alias, bool empty)
{
    makeFile(path, empty);
    session.exec(QStringLiteral("ATTACH DATABASE ? AS ") + alias, {path});
    session.exec(QStringLiteral("PRAGMA ") + alias + QStringLiteral(".synchronous = OFF"));
}

bool plainName(const QString &name)
{
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            return false;
    return !name.isEmpty() && !name.front().isDigit();
}

} // namespace

QString WorkDatabaseFile(DbSession &session, const QString &workTable)
{
    if (session.isPostgres())
        return {};
    const QString main = attachedFile(session, QStringLiteral("main"));
    return main.isEmpty() ? QString() : main + u'-' + workTable.toLower();
}

QString AttachedWorkTable(DbSession &session, const QString &workTable)
{
    const QString w = workTable.toLower();
    if (session.isPostgres() || !plainName(w))
        return w;
    const QString alias = aliasOf(w);
    bool found = false;
    attachedFile(session, alias, &found);
    if (found)
        return alias + u'.' + w;
    if (session.transactionDepth() > 0)
        return w;
    // A table of that name in the practice's file (made before the tables
    // had a file of their own) would be found first by its name alone.
    QSqlQuery own = session.exec(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name IN (?, ?)"),
                                 {w, w + QStringLiteral("_counts")});
    QStringList leftover;
    while (own.next())
        leftover << own.value(0).toString();
    own.finish();
    for (const QString &table : std::as_const(leftover))
        session.exec(QStringLiteral("DROP TABLE IF EXISTS main.") + table);
    attach(session, WorkDatabaseFile(session, w), alias, false);
    session.forgetColumns(w);
    session.forgetColumns(w + QStringLiteral("_counts"));
    return alias + u'.' + w;
}

bool ResetWorkDatabase(DbSession &session, const QString &workTable)
{
    const QString w = workTable.toLower();
    if (session.isPostgres() || !plainName(w) || session.transactionDepth() > 0)
        return false;
    const QString alias = aliasOf(w);
    bool found = false;
    attachedFile(session, alias, &found);
    if (!found && AttachedWorkTable(session, w) == w)
        return false;
    const QString path = attachedFile(session, alias);
    try {
        session.exec(QStringLiteral("DETACH DATABASE ") + alias);
    } catch (const DatabaseError &) {
        return false;
    }
    session.forgetColumns(w);
    session.forgetColumns(w + QStringLiteral("_counts"));
    attach(session, path, alias, true);
    return true;
}

} // namespace quenlar
