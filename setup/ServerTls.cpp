/*
 * Switches on TLS on this computer's PostgreSQL server only where it can be shown to hold.
 * ensureServerTls first tries a login that demands TLS and stops if it works. A server already set
 * to ssl is left alone. Otherwise a certificate is ensured (made by openssl with consent and
 * written into the server's data folder), named in the settings, and ssl is turned on. The login
 * is then retried until proofWaitMs runs out; if the proof never comes, the settings this call
 * changed are reset and reloaded.
 */
#include "setup/ServerTls.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/LoginProbe.h"
#include "setup/SetupQueries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

// Added after every note that leaves TLS off.
const QString kWhatToDo = QStringLiteral(
    "サーバー証明書と鍵をデータベースサーバーに置いてから(ssl_cert_file、ssl_key_file)、"
    "もう一度サーバー側をインストールしてください。");

// O_EXCL refuses a file that is already there and O_NOFOLLOW refuses a link at the path, so
// nothing existing is overwritten or followed. fchmod sets exactly 0600 whatever the umask, and
// the owner is changed only when running as root, since only root can give a file to another user.
bool writePrivateFile(const QString &path, const QByteArray &bytes, uid_t owner, gid_t group, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("%1を作れませんでした。").arg(path);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    if (ok && ::geteuid() == 0)
        ok = ::fchown(fd, owner, group) == 0;
    ok = ok && writeWholeAndSync(fd, bytes);
    // close is evaluated before ok, so the descriptor is closed even after a failed step; any
    // failure then unlinks the partial file.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.constData());
        *error = QStringLiteral("%1を書けませんでした。").arg(path);
    }
    return ok;
}

} // namespace

QString placedCertificateName() { return QStringLiteral("quenlar_server.crt"); }
QString placedKeyName() { return QStringLiteral("quenlar_server.key"); }

bool tlsProven(const DbParams &login)
{
    DbParams demanding = login;
    // With sslmode require, the login fails when the connection cannot use TLS.
    demanding.sslmode = QStringLiteral("require");
    const LoginOutcome outcome = probePostgresLogin(demanding).outcome;
    // Without the password (a role that keeps one this computer does not
    // know), the server asking for it over TLS proves the channel.
    return outcome == LoginOutcome::Ok || (login.password.isEmpty() && outcome == LoginOutcome::PasswordRefused);
}

bool makeSelfSignedCertificate(const QString &computerName, QByteArray *certificatePem, QByteArray *keyPem,
                               QString *error)
{
    TempWorkFolder work;
    if (!work.isValid()) {
        *error = QStringLiteral("作業フォルダを作れませんでした。");
        return false;
    }
    // Only letters, digits, "." and "-" reach the certificate's name.
    QString name = computerName;
    // Example: "my_pc 01" becomes "mypc01"; a name with none of the allowed characters falls back
    // to localhost.
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
    if (name.isEmpty())
        name = QStringLiteral("localhost");
    // openssl makes a 2048-bit RSA key without a passphrase (-nodes) and a self-signed certificate
    // valid for 3650 days, both written into the work folder.
    const ProcessRunResult run = AppContext::instance().launcher().runAndWait(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
         QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), work.filePath(QStringLiteral("key.pem")),
         QStringLiteral("-out"), work.filePath(QStringLiteral("cert.pem"))},
        work.path());
    QFile key(work.filePath(QStringLiteral("key.pem")));
    QFile certificate(work.filePath(QStringLiteral("cert.pem")));
    // Every one of these failures gives the same message.
    if (!run.started || run.exitCode != 0 || !key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("証明書を作れませんでした(opensslがありません)。");
        return false;
    }
    *keyPem = key.readAll();
    *certificatePem = certificate.readAll();
    return !keyPem->isEmpty() && !certificatePem->isEmpty();
}

bool writeCertificateFiles(const QString &folder, const QByteArray &certificatePem, const QByteArray &keyPem,
                           QString *error)
{
    struct stat info {};
    // lstat, not stat: a link standing in the folder's place is not taken for the folder.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("データベースサーバーのデータフォルダ(%1)に書けません。").arg(folder);
        return false;
    }
    // Only root or the folder's owner passes, the users who can create files that the folder's
    // owner owns.
    if (::geteuid() != 0 && ::geteuid() != info.st_uid) {
        *error = QStringLiteral("データベースサーバーのデータフォルダ(%1)には、サーバーの利用者か管理者しか書けません。")
                     .arg(folder);
        return false;
    }
    const QString key = QDir(folder).filePath(placedKeyName());
    // The key goes first; when the certificate then fails, the key is unlinked, so a half pair is
    // never left behind.
    if (!writePrivateFile(key, keyPem, info.st_uid, info.st_gid, error))
        return false;
    if (!writePrivateFile(QDir(folder).filePath(placedCertificateName()), certificatePem, info.st_uid, info.st_gid,
                          error)) {
        ::unlink(QFile::encodeName(key).constData());
        return false;
    }
    return true;
}

TlsSetup ensureServerTls(DbSession &admin, const TlsOptions &options)
{
    TlsSetup result;
    if (tlsProven(options.practiceLogin)) {
        result.on = true;
        return result;
    }
    // ssl set on but not provable comes from the server's own configuration, so it is reported and
    // never reset here.
    if (serverSslOn(admin)) {
        // On by its own configuration and still refused: not ours to undo.
        result.note = QStringLiteral("データベースサーバーの暗号化(TLS)は設定されていますが、接続できませんでした。")
            + kWhatToDo;
        return result;
    }
    bool placed = false;
    if (!serverCertificateInPlace(admin)) {
        // An unset consent function counts as a refusal.
        if (!options.consentToMakeCertificate || !options.consentToMakeCertificate()) {
            result.note = QStringLiteral("データベースサーバーに証明書がないため、暗号化(TLS)は無効のままです。") + kWhatToDo;
            return result;
        }
        QByteArray certificate;
        QByteArray key;
        QString error;
        const QString folder = serverDataFolder(admin);
        const QString certificatePath = QDir(folder).filePath(placedCertificateName());
        const QString keyPath = QDir(folder).filePath(placedKeyName());
        // A pair left in the folder by an earlier run is reused; writing would fail on it anyway,
        // because writePrivateFile never replaces a file.
        const bool there = QFile::exists(certificatePath) && QFile::exists(keyPath);
        if (!there && (!makeSelfSignedCertificate(options.computerName, &certificate, &key, &error)
                       || !writeCertificateFiles(folder, certificate, key, &error))) {
            result.note = QStringLiteral("暗号化(TLS)は無効のままです。") + error;
            return result;
        }
        // Bare file names are set. placed records that this call set these two settings, so only
        // then are they reset below.
        setSystemSetting(admin, QStringLiteral("ssl_cert_file"), placedCertificateName());
        setSystemSetting(admin, QStringLiteral("ssl_key_file"), placedKeyName());
        placed = true;
    }
    turnSslOn(admin);
    QElapsedTimer waited;
    waited.start();
    // The server reloads its settings on its own time.
    while (!(result.on = tlsProven(options.practiceLogin)) && waited.elapsed() < options.proofWaitMs)
        QThread::msleep(200);
    if (result.on) {
        result.changed = true;
        return result;
    }
    // Left as found: a setting the server cannot honour would stop its next start.
    resetSystemSetting(admin, QStringLiteral("ssl"));
    if (placed) {
        resetSystemSetting(admin, QStringLiteral("ssl_cert_file"));
        resetSystemSetting(admin, QStringLiteral("ssl_key_file"));
    }
    reloadServerSettings(admin);
    result.note = QStringLiteral("データベースサーバーが証明書を読み込めなかったため、暗号化(TLS)は無効のままです。") + kWhatToDo;
    return result;
}

} // namespace quenlar
