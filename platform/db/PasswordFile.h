#pragma once
// The PostgreSQL password file: where libpq itself looks for the password of
// a connection that gives none ($PGPASSFILE, else ~/.pgpass). One line per
// login, "host:port:database:user:password", with ":" and "\" escaped by
// "\"; "*" in the first four fields matches anything; the first line that
// matches wins. libpq reads the file only while it is readable by its owner
// alone, so it is always written with mode 0600.

#include <QString>

#include <optional>

namespace quenlar {

struct PasswordFileLogin {
    QString host;
    int port = 5432;
    QString database;
    QString user;
};

// The file libpq reads: $PGPASSFILE when set, else ~/.pgpass.
QString postgresPasswordFilePath();

// One field escaped for the file.
QString escapePasswordFileField(const QString &field);

// The password the file gives the login, as libpq finds it.
std::optional<QString> passwordFileLookup(const QString &file, const PasswordFileLogin &login);

// The password of the first line written for the same port, database and
// user at another host (the server's address having changed since).
std::optional<QString> passwordFileLookupOtherHost(const QString &file, const PasswordFileLogin &login);

// Stores the login's password: a line written before for the same host,
// port, database and user is replaced, the new line goes first, every other
// line stays. Written atomically (temporary file, flushed, renamed), mode
// 0600. False with a reason in *error when the file cannot be written.
bool storeInPasswordFile(const QString &file, const PasswordFileLogin &login, const QString &password,
                         QString *error = nullptr);

// Takes out the lines written for this port, database and user (at any
// host, since the server's address may have changed since): the lines of
// a removed installation. Lines with "*" in those fields are the user's own
// and stay, as does every other line. The lines taken out; -1 when the file
// cannot be read or written.
int removeFromPasswordFile(const QString &file, int port, const QString &database, const QString &user);

} // namespace quenlar
