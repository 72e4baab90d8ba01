/*
 * Carries a restore's waits on the libpq password file's lines of text, or rather reads and
 * rewrites that file: readLines loads it, parseLine splits each line into four login fields and a
 * password with their wildcard marks, and matches compares those against loginFields of a login.
 * Lookups return the password of the first matching line. Storing and removing rebuild the whole
 * list of lines and hand it to writePrivately, which replaces the file through a temporary file of
 * mode 0600 and a rename. Lines that do not parse are passed through untouched on every rewrite.
 */
#include "platform/db/PasswordFile.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

// The four login fields and the password, unescaped; wildcard[i] marks a login field written as a
// bare "*".
struct PasswordLine {
    QString fields[5];
    bool wildcard[4] = {false, false, false, false};
};

// Splits a line as libpq reads it: four fields ended by an unescaped ":",
// then the password up to the end (or an unescaped ":"). Comments and
// short lines give nothing.
std::optional<PasswordLine> parseLine(const QString &line)
{
    if (line.startsWith(u'#'))
        return std::nullopt;
    PasswordLine parsed;
    int field = 0;
    bool raw = true; // the field so far is exactly as written, no escapes
    QString rawText;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        // A backslash takes the next character literally; a backslash at the very end of the line
        // is kept as an ordinary character.
        if (ch == u'\\' && i + 1 < line.size()) {
            parsed.fields[field] += line.at(++i);
            raw = false;
            continue;
        }
        if (ch == u':') {
            // A ":" inside the password ends it, and the rest of the line is ignored.
            if (field == 4)
                break;
            // A field is a wildcard only when written as exactly "*" with no escapes, so "\*" is a
            // literal star. For "db\:1:5432:*:bob:pw" the fields are "db:1", "5432", "*", "bob"
            // and "pw", and only the third is a wildcard.
            parsed.wildcard[field] = raw && rawText == u"*";
            ++field;
            raw = true;
            rawText.clear();
            continue;
        }
        parsed.fields[field] += ch;
        rawText += ch;
    }
    // Fewer than four ":" separators leave no password field, so the line is not a login.
    if (field < 4)
        return std::nullopt;
    return parsed;
}

QStringList loginFields(const PasswordFileLogin &login)
{
    // A port of zero or less is written as libpq's default, so a login with port 0 matches lines
    // for "5432".
    return {login.host, QString::number(login.port > 0 ? login.port : 5432), login.database, login.user};
}

// With exactly set, a wildcard field fails the match, so only lines written for this very login
// count; otherwise a wildcard matches anything, as libpq reads it. anyHost ignores the host field.
bool matches(const PasswordLine &line, const QStringList &fields, bool exactly, bool anyHost = false)
{
    for (int i = 0; i < 4; ++i) {
        if (i == 0 && anyHost)
            continue;
        if (line.wildcard[i]) {
            if (exactly)
                return false;
            continue;
        }
        if (line.fields[i] != fields.at(i))
            return false;
    }
    return true;
}

QStringList readLines(const QString &file, bool *ok)
{
    QFile in(file);
    // A missing file is an empty list that was read successfully; only a file that exists and
    // cannot be opened sets *ok to false.
    if (!in.exists()) {
        *ok = true;
        return {};
    }
    *ok = in.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    // Windows line ends are tolerated and trailing empty lines are dropped, so rewrites do not
    // pile up blank lines.
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

bool writePrivately(const QString &file, const QByteArray &bytes, QString *error)
{
    // A password file that is a link stays one: its target is replaced.
    const QFileInfo info(file);
    // A dangling link has no canonical path, which gives the empty target below.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (target.isEmpty()) {
        if (error)
            *error = QStringLiteral("パスワードファイルの場所がありません: ") + file;
        return false;
    }
    const QByteArray finalName = QFile::encodeName(target);
    // The temporary name sits beside the target, so the rename stays within one file system and
    // replaces the file in one step.
    const QByteArray tempName = finalName + ".tmp-" + QByteArray::number(QCoreApplication::applicationPid());
    const int fd = ::open(tempName.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("パスワードファイルを書けません: ") + target;
        return false;
    }
    // The mode given to open applies only when the file is created, so fchmod also forces 0600
    // onto a temporary file left by an earlier run. The result of close counts, because a write
    // error can surface there.
    bool ok = ::fchmod(fd, 0600) == 0 && writeWholeAndSync(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tempName.constData(), finalName.constData()) == 0;
    if (!ok) {
        ::unlink(tempName.constData());
        if (error)
            *error = QStringLiteral("パスワードファイルを書けません: ") + target;
        return false;
    }
    // Syncing the folder makes the rename itself durable. If the folder cannot be opened, the file
    // already written is left as it is.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace

QString postgresPasswordFilePath()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    // An empty PGPASSFILE counts as unset.
    return named.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : named;
}

// Each "\" and ":" gets a leading backslash: "a:b\c" becomes "a\:b\\c".
QString escapePasswordFileField(const QString &field)
{
    QString escaped;
    escaped.reserve(field.size());
    for (const QChar ch : field) {
        if (ch == u'\\' || ch == u':')
            escaped += u'\\';
        escaped += ch;
    }
    return escaped;
}

std::optional<QString> passwordFileLookup(const QString &file, const PasswordFileLogin &login)
{
    // A file that cannot be read gives no password, just like a missing one.
    bool ok = false;
    const QStringList fields = loginFields(login);
    for (const QString &line : readLines(file, &ok)) {
        const std::optional<PasswordLine> parsed = parseLine(line);
        if (parsed && matches(*parsed, fields, false))
            return parsed->fields[4];
    }
    return std::nullopt;
}

std::optional<QString> passwordFileLookupOtherHost(const QString &file, const PasswordFileLogin &login)
{
    bool ok = false;
    const QStringList fields = loginFields(login);
    for (const QString &line : readLines(file, &ok)) {
        const std::optional<PasswordLine> parsed = parseLine(line);
        // Only lines for a named host other than the login's count, with port, database and user
        // written exactly and no wildcards. A wildcard line that libpq would already use does not
        // count here.
        if (parsed && !parsed->wildcard[0] && parsed->fields[0] != login.host
            && matches(*parsed, fields, true, true))
            return parsed->fields[4];
    }
    return std::nullopt;
}

bool storeInPasswordFile(const QString &file, const PasswordFileLogin &login, const QString &password,
                         QString *error)
{
    bool ok = false;
    const QStringList existing = readLines(file, &ok);
    // An unreadable file is refused, so its lines are not lost by writing the new line alone.
    if (!ok) {
        if (error)
            *error = QStringLiteral("パスワードファイルを読めません: ") + file;
        return false;
    }
    const QStringList fields = loginFields(login);
    QStringList escaped;
    for (const QString &field : fields)
        escaped << escapePasswordFileField(field);
    QStringList lines{escaped.join(u':') + u':' + escapePasswordFileField(password)};
    for (const QString &line : existing) {
        const std::optional<PasswordLine> parsed = parseLine(line);
        // Only the earlier line for the same four values is dropped. Wildcard lines that also
        // cover this login stay below the new line, which wins because it comes first.
        if (!parsed || !matches(*parsed, fields, true))
            lines << line;
    }
    return writePrivately(file, (lines.join(u'\n') + u'\n').toUtf8(), error);
}

int removeFromPasswordFile(const QString &file, int port, const QString &database, const QString &user)
{
    if (!QFileInfo::exists(file))
        return 0;
    bool ok = false;
    const QStringList existing = readLines(file, &ok);
    if (!ok)
        return -1;
    // The host is left empty because anyHost skips it; lines whose host is "*" are kept by the
    // test below.
    const QStringList fields = loginFields({QString(), port, database, user});
    QStringList kept;
    for (const QString &line : existing) {
        const std::optional<PasswordLine> parsed = parseLine(line);
        if (!parsed || parsed->wildcard[0] || !matches(*parsed, fields, true, true))
            kept << line;
    }
    const int removed = int(existing.size() - kept.size());
    if (removed == 0)
        return 0;
    // When every line is removed, the file is rewritten empty rather than deleted.
    const QByteArray bytes = kept.isEmpty() ? QByteArray() : (kept.join(u'\n') + u'\n').toUtf8();
    return writePrivately(file, bytes, nullptr) ? removed : -1;
}

} // namespace quenlar
