/*
 * Carries out the setup's database work for a superuser or practice session: claiming, checking
 * and removing a computer's row through SettingsRows, creating a role or resetting its password,
 * checking a role's stored password, giving a database to a role, and reading or changing the
 * server's TLS settings. Role and database names pass checkedName before they enter DDL, and
 * serverFormatted lets the server's format() quote them and the literals, because DDL takes no
 * bound values. createOrResetRole sends a password only as a SCRAM-SHA-256 verifier from
 * scramVerifier, and rolePasswordIs rebuilds one with the stored salt and iteration count to
 * compare.
 */
#include "setup/SetupQueries.h"

#include "core/data/SettingsRows.h"
#include "platform/Crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRegularExpression>

namespace quenlar {

namespace {

// A role or database name for DDL, where no value can be bound.
QString checkedName(const QString &name)
{
    // Anything but a plain identifier of at most 63 characters throws DatabaseError, so no
    // statement is ever built from a refused name.
    if (!isPlainIdentifier(name) || name.size() > 63)
        throw DatabaseError(QStringLiteral("使えない名前です: ") + name);
    return name;
}

// A statement with quoted names and literals made by the server's own format().
QString serverFormatted(DbSession &admin, const QString &pattern, const QVariantList &values)
{
    QString placeholders;
    for (qsizetype i = 0; i < values.size(); ++i)
        placeholders += QStringLiteral(", CAST(? AS text)");
    return admin.scalar(QStringLiteral("SELECT format(CAST(? AS text)") + placeholders + u')', QVariantList{pattern} + values)
        .toString();
}

} // namespace

qint64 registerClientComputer(DbSession &session, const QString &computer, const QString &definitions,
                              const QString &widths, qint64 ownIdno, bool adoptUnmarked, bool *added)
{
    return SettingsRows(session).claimComputerRow(computer, definitions, widths, ownIdno, adoptUnmarked, added);
}

bool computerNameHeldByAnother(DbSession &session, const QString &computer, qint64 ownIdno, bool adoptUnmarked)
{
    // A free name or one held by ownIdno gives false; only a holder the rows call Other gives
    // true.
    return SettingsRows(session).computerRowHolder(computer, ownIdno, adoptUnmarked)
        == SettingsRows::ComputerRowHolder::Other;
}

int unregisterComputer(DbSession &session, const QString &computer, qint64 idno)
{
    return SettingsRows(session).removeComputerRow(computer, idno);
}

void markServerUninstalled(DbSession &session)
{
    SettingsRows(session).markServerUninstalled();
}

bool roleExists(DbSession &admin, const QString &role)
{
    return admin.firstRow(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).has_value();
}

void createOrResetRole(DbSession &admin, const QString &role, const QString &password)
{
    const QString name = checkedName(role);
    // With no salt given, scramVerifier draws a random 16-byte one, so each reset stores a
    // different verifier even for the same password.
    const QString verifier = scramVerifier(password);
    // ALTER for a role that is there, so running the steps again resets its password instead of
    // failing on CREATE.
    const QString pattern = roleExists(admin, name) ? QStringLiteral("ALTER ROLE %I WITH LOGIN PASSWORD %L")
                                                    : QStringLiteral("CREATE ROLE %I WITH LOGIN PASSWORD %L");
    admin.exec(serverFormatted(admin, pattern, {name, verifier}));
}

bool rolePasswordIs(DbSession &admin, const QString &role, const QString &password)
{
    const auto row = admin.firstRow(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"), {role});
    // An unknown role or an empty password is never a match; a role with no stored password reads
    // as an empty string, fits neither form below and also gives false.
    if (!row || password.isEmpty())
        return false;
    const QString stored = row->value(0).toString();
    // SCRAM-SHA-256$<iterations>:<salt>$<stored key>:<server key>
    static const QRegularExpression scram(QStringLiteral("^SCRAM-SHA-256\\$(\\d+):([A-Za-z0-9+/=]+)\\$"));
    const QRegularExpressionMatch match = scram.match(stored);
    // The verifier is rebuilt with the stored salt and iterations; it equals the stored text only
    // when the password is the same, and the comparison takes constant time.
    if (match.hasMatch()) {
        const QByteArray salt = QByteArray::fromBase64(match.captured(2).toLatin1());
        return !salt.isEmpty()
            && equalInConstantTime(scramVerifier(password, salt, match.captured(1).toInt()).toUtf8(), stored.toUtf8());
    }
    // The older form is "md5" followed by the hex MD5 of the password joined with the role name.
    if (stored.startsWith(QStringLiteral("md5")))
        return equalInConstantTime(stored.mid(3).toLatin1(),
                                   QCryptographicHash::hash((password + role).toUtf8(), QCryptographicHash::Md5).toHex());
    return false;
}

void setDatabaseOwner(DbSession &admin, const QString &database, const QString &role)
{
    admin.exec(serverFormatted(admin, QStringLiteral("ALTER DATABASE %I OWNER TO %I"),
                               {checkedName(database), checkedName(role)}));
    admin.exec(serverFormatted(admin, QStringLiteral("REVOKE ALL ON DATABASE %I FROM PUBLIC"), {database}));
}

bool serverSslOn(DbSession &session)
{
    return session.scalar(QStringLiteral("SELECT current_setting('ssl')")).toString() == u"on";
}

// pg_stat_file's second argument turns a missing file into NULL instead of an error, so an absent
// certificate or key reads false.
bool serverCertificateInPlace(DbSession &admin)
{
    // A field of the file's row, not the row: "row IS NOT NULL" asks every
    // field, and the creation time is NULL on Linux.
    return toBoolTolerant(admin.scalar(QStringLiteral(
        "SELECT (pg_stat_file(current_setting('ssl_cert_file'), true)).size IS NOT NULL "
        "AND (pg_stat_file(current_setting('ssl_key_file'), true)).size IS NOT NULL")));
}

QString serverDataFolder(DbSession &admin)
{
    return admin.scalar(QStringLiteral("SELECT current_setting('data_directory')")).toString();
}

void setSystemSetting(DbSession &admin, const QString &name, const QString &value)
{
    admin.exec(serverFormatted(admin, QStringLiteral("ALTER SYSTEM SET %I = %L"), {checkedName(name), value}));
}

void resetSystemSetting(DbSession &admin, const QString &name)
{
    admin.exec(serverFormatted(admin, QStringLiteral("ALTER SYSTEM RESET %I"), {checkedName(name)}));
}

void reloadServerSettings(DbSession &admin)
{
    admin.exec(QStringLiteral("SELECT pg_reload_conf()"));
}

void turnSslOn(DbSession &admin)
{
    setSystemSetting(admin, QStringLiteral("ssl"), QStringLiteral("on"));
    // The setting is written by ALTER SYSTEM; the reload makes the server read it without a
    // restart.
    reloadServerSettings(admin);
}

bool connectionUsesTls(DbSession &session)
{
    // Reads this connection's own row of pg_stat_ssl.
    return toBoolTolerant(session.scalar(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")));
}

QString scramVerifier(const QString &password, const QByteArray &givenSalt, int iterations)
{
    // Client key, stored key and server key follow SCRAM-SHA-256, and the text has the same form
    // the server keeps in rolpassword, so rolePasswordIs can read it back.
    const QByteArray salt = givenSalt.isEmpty() ? randomBytes(16) : givenSalt;
    const QByteArray salted =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey =
        QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

QString generateRolePassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    const QByteArray bytes = randomBytes(48);
    QString password;
    for (const char byte : bytes) {
        const unsigned value = static_cast<unsigned char>(byte);
        // Rejection keeps every letter equally likely.
        if (value >= 256 - 256 % (sizeof(alphabet) - 1))
            continue;
        password += QLatin1Char(alphabet[value % (sizeof(alphabet) - 1)]);
        if (password.size() == 24)
            break;
    }
    // 48 bytes give about 43 accepted on average; in the rare case that fewer than 24 pass, a
    // whole new password is drawn.
    return password.size() == 24 ? password : generateRolePassword();
}

} // namespace quenlar
