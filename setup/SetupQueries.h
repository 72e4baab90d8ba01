#pragma once
// The setup program's statements: this computer's row in the settings
// table, and the practice's role and database on the PostgreSQL server.

#include "platform/db/DbSession.h"

#include <QString>

namespace quenlar {

// A client's '定義設定' row: this installation's own row (marked, with the
// key it kept in ownIdno, or unmarked with adoptUnmarked) is kept and
// allowed to start again, a free name gets a new marked row with the given
// definitions and widths, so a reinstallation never registers the computer
// twice. A name another installation registered is never taken. One
// transaction under the table's write lock; the row's key, 0 when refused.
// *added: the row is new.
qint64 registerClientComputer(DbSession &session, const QString &computer, const QString &definitions,
                              const QString &widths, qint64 ownIdno = 0, bool adoptUnmarked = false,
                              bool *added = nullptr);
// Whether another installation holds the computer's name (what
// registerClientComputer would refuse).
bool computerNameHeldByAnother(DbSession &session, const QString &computer, qint64 ownIdno, bool adoptUnmarked);
// Removes the '定義設定' row this installation registered (a client's
// removal): the marked row with the key kept, or for an installation that
// kept none (0), the unmarked row of its name. The rows removed.
int unregisterComputer(DbSession &session, const QString &computer, qint64 idno);
// The row 'サーバーインストール' says the server side was removed.
void markServerUninstalled(DbSession &session);

// PostgreSQL, on a connection of a superuser.
bool roleExists(DbSession &admin, const QString &role);
// Creates the login role or gives it a new password; the password goes to
// the server only as its SCRAM verifier.
void createOrResetRole(DbSession &admin, const QString &role, const QString &password);
// Whether password is the role's: checked against the verifier the server
// keeps (SCRAM-SHA-256 or MD5), so no login rule of the server decides it.
bool rolePasswordIs(DbSession &admin, const QString &role, const QString &password);
void setDatabaseOwner(DbSession &admin, const QString &database, const QString &role);
// Whether the server's setting says TLS is on. It says so also when the
// certificate failed to load: only a connection that demands TLS proves it.
bool serverSslOn(DbSession &session);
// Whether the files the server's ssl_cert_file and ssl_key_file name exist
// (asked of the server, which alone may look into its folders).
bool serverCertificateInPlace(DbSession &admin);
// The server's data folder (a superuser's question).
QString serverDataFolder(DbSession &admin);
void setSystemSetting(DbSession &admin, const QString &name, const QString &value);
void resetSystemSetting(DbSession &admin, const QString &name);
void reloadServerSettings(DbSession &admin);
void turnSslOn(DbSession &admin);
// Whether this very connection runs over TLS.
bool connectionUsesTls(DbSession &session);

// The SCRAM-SHA-256 verifier PostgreSQL keeps for a password (salt given
// for tests; empty: a random one).
QString scramVerifier(const QString &password, const QByteArray &salt = QByteArray(), int iterations = 4096);
// A new password of 24 letters and digits.
QString generateRolePassword();

} // namespace quenlar
