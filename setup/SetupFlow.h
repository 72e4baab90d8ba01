#pragma once
// The setup program's flow without widgets: which offer the setup makes,
// the server side and the client side of a networked installation, and the
// removal of an installation. The setup window and "quenlarinst --server /
// --client / --remove" both run it; questions reach the operator through
// the application context.

#include "platform/DesktopShortcuts.h"
#include "platform/ServiceList.h"
#include "platform/db/DbSession.h"
#include "setup/ServerTls.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar {

// ---- offers ---------------------------------------------------------------
inline constexpr int kOfferNone = 0;     // the server-or-client choice decides
inline constexpr int kOfferServer = 2;
inline constexpr int kOfferClient = 3;
inline constexpr int kOfferLocal = 4;
inline constexpr int kOfferRemoval = 99;

inline const QString kNetworkedEditionWord = QStringLiteral("サーバー版");
inline const QString kLocalEditionWord = QStringLiteral("ローカル版");

struct OfferFacts {
    bool installed = false;     // the program folder holds an installation
    QString edition;            // タイプ of the setup's definition text
    bool serverPresent = false; // the database server runs on this computer
};
// 99 when installed, 4 for any edition but the networked one, 2 when this
// computer runs the database server, else kOfferNone (ask).
int chooseOffer(const OfferFacts &facts);
// The answer of the server-or-client choice: "1" server, "2" client, else none.
int offerForChoice(const QString &answer);

enum class SetupAction { None, Remove, InstallLocal, InstallServer, InstallClient };
SetupAction actionForOffer(int offer);
// "ローカル版", "サーバー側", "クライアント側" (what names the text of install.txt).
QString editionWordOf(int offer);
// The button's caption: product name + "のインストール" / "のアンインストール".
QString offerCaption(int offer, const QString &productName);

// True when folder holds the program programName (exact name) and the
// installed basic definition file.
bool programInstalledIn(const QString &folder, const QString &programName);
// Whether the database server's unit (setting "pgservice", "postgresql")
// is among the services.
bool databaseServiceListed(ServiceLister &lister);

// The kind of installation the root folder holds, as the offer that makes
// it (kOfferLocal, kOfferServer, kOfferClient); kOfferNone when there is
// none or its definition file does not read. A networked installation is
// the server side where its definition file names this computer the server.
int installedKind(const QString &computerName);
// Why the installation of offer may not be made over the one the root
// folder holds (empty: it may): an installation never changes the mode of
// another (local, server side, client side); removing it comes first.
QString modeChangeRefusal(int offer, const QString &productName, const QString &computerName);

// ---- removal guard --------------------------------------------------------
// Why folder must not be removed (empty: it may): a removal deletes only an
// absolute folder at least two levels deep that holds the installed
// "trevixkihon.dat".
QString removalRefusal(const QString &folder);

// ---- what every installation shares ---------------------------------------
struct InstallResult {
    bool ok = false;
    QString message;          // what the operator is told
    bool createdDatabase = false;
    bool adminLoginFailed = false; // the superuser's steps are to be run apart: the practice's password is asked
    bool rolePasswordNeeded = false; // the practice's role is there and keeps a password this computer does not know
    bool tlsOn = false;            // a server side: TLS proven by a connection that demanded it
    QString password;         // a server side's new role password, shown once
    QString serverNameText;   // a server side's note kept as "サーバー名.txt"
};

struct ShortcutChoice {
    bool desktop = true;
    bool menu = true;
    ShortcutFolders folders = defaultShortcutFolders();
};

// One installation's writes below the root folder, taken back when it is
// refused: every file and folder that was not there when it began goes, and
// the installed definition file and quenlar.ini get their old contents
// again. Nothing that was there before is deleted, so a refused attempt
// leaves no installation the next setup would offer to remove.
class InstallationAttempt {
public:
    InstallationAttempt();
    ~InstallationAttempt();
    InstallationAttempt(const InstallationAttempt &) = delete;
    InstallationAttempt &operator=(const InstallationAttempt &) = delete;
    // The installation is done: everything it wrote stays.
    void keep() { m_kept = true; }
    // quenlar.ini stays as it is now, whatever happens next.
    void keepSettingsFile();

private:
    struct File {
        QString path;
        bool existed = false;
        QByteArray bytes;
    };
    static File read(const QString &path);
    void undo();

    QString m_root;
    bool m_rootExisted = false;
    QSet<QString> m_closed; // folders whose content is never touched
    QSet<QString> m_before;
    QList<File> m_restored;
    bool m_kept = false;
};

// The setup's definition text of a networked edition (section "定義").
QString NetworkEditionDefinitionText(const QString &productName, const QString &programFolder,
                                     const QString &role, const QString &database);

// Puts the programs and the system's files into the program folder: the
// archive media + "/files/quenlardesk.tar.gz" when the media folder has it
// (read into a private folder first; an archive with an absolute name, ".."
// or a link is refused whole and nothing is copied), else the programs
// beside the setup program. False with the reason in *error.
bool installProgramFiles(const QString &mediaFolder, const QString &programFolder, QString *error);

// ---- server side ----------------------------------------------------------
// Where Debian's cluster takes its superuser's socket logins.
inline const QString kDefaultServerSocketFolder = QStringLiteral("/var/run/postgresql");

struct ServerInstallOptions {
    DbParams admin;                 // a superuser of the server on this computer
    QString database = QStringLiteral("quenlar");
    QString role = QStringLiteral("quenlar_practice");
    QString productName = QStringLiteral("quenlar");
    QString computerName;           // empty: this computer's name
    QString mediaFolder;            // empty: the setup program's folder
    ShortcutChoice shortcuts;
    // Asked when the database server is not installed: true lets the setup
    // install Debian's package.
    std::function<bool()> consentToInstallServer;
    // Asked when the database server has no certificate: true lets the
    // setup make a self-signed one for TLS.
    std::function<bool()> consentToMakeCertificate;
    ServiceLister *services = nullptr; // empty: systemd's
    // The practice role's password when the operator knows it (the
    // superuser's steps were run by hand); empty: this computer's password
    // file, else a new one.
    QString rolePassword;
    // The practice role gets a new password even when it is there already
    // (the given one, else a new one shown once): every client then needs it.
    bool newRolePassword = false;
    // Runs the superuser's steps as the system user the superuser logs in
    // as, where this user cannot (Debian's own cluster: "postgres" by peer
    // login only): that user, the program and its arguments, the role
    // password to hand over on standard input; true when they ran, *note
    // what they said of TLS. Empty: not offered.
    std::function<bool(const QString &systemUser, const QStringList &command, const QString &password, QString *note)>
        runServerDatabaseStepsApart;
};
InstallResult InstallServer(const ServerInstallOptions &options);

// The superuser's steps of a server side: the practice's role, its
// database, and TLS. "quenlarinst --server-database" runs them alone. A role
// that is there keeps its password unless options.newRolePassword: a given
// password must be its own, else nothing is done (refusal); without one,
// this computer's password file gives it when the role's verifier proves
// it. A new role gets the given password, else a new one.
struct ServerDatabaseResult {
    QString password;    // the role's password; empty when the role keeps one this computer does not know
    QString newPassword; // set when a new one was made: shown once
    bool roleKept = false;      // the role was there and keeps its password
    bool passwordReset = false; // the role was there and got a new password: every client needs it
    QString refusal;     // why nothing was done (the operator's words)
    TlsSetup tls;
};
// passwordNeeded: stop before the database and TLS steps when the role
// keeps a password this computer does not know (an installation needs it).
ServerDatabaseResult RunServerDatabaseSteps(DbSession &admin, const ServerInstallOptions &options,
                                            const QString &givenPassword, bool passwordNeeded = false);
// What the superuser's login failing says, by the server's answer: its
// password refused, the server not answering, or a login the server's
// rules let not in (a superuser that logs in only as its system user).
QString superuserLoginRefusal(const DbParams &admin);
// The words of a role that is there and keeps its password, and how to go on.
QString RoleKeptMessage(const ServerInstallOptions &options);
// Said when an existing role got a new password.
QString ClientsNeedNewPasswordMessage();
// Runs command as systemUser through the system's own privilege prompt
// (pkexec), the password on its standard input; false when there is no
// such prompt, it was refused or the command failed. *note: its output.
bool runWithPrivilegePrompt(const QString &systemUser, const QStringList &command, const QString &password,
                            QString *note);
// What an administrator runs in a terminal when the setup cannot log in as
// the superuser: "sudo -u postgres …/quenlarinst --server-database …";
// empty when no system user of the superuser's name exists.
QString ServerDatabaseCommand(const ServerInstallOptions &options);

// ---- client side ----------------------------------------------------------
struct ClientInstallOptions {
    QString serverName;             // the server computer's name or address
    int port = 5432;
    QString database = QStringLiteral("quenlar");
    QString role = QStringLiteral("quenlar_practice");
    QString password;               // the role password the server side showed
    QString sslmode = QStringLiteral("require");
    QString productName = QStringLiteral("quenlar");
    QString computerName;
    QString mediaFolder;
    ShortcutChoice shortcuts;
    // Asked after the server answered: false ends without installing.
    std::function<bool(const QString &question)> confirm;
};
QString ServerUnreachableMessage();
// What a client is told when another installation registered its name,
// with where the name is set.
QString ComputerNameTakenMessage(const QString &computerName);
QString WrongRolePasswordMessage();
// Why the server refuses the client's login (the operator's words), empty
// when it lets it in.
QString clientLoginRefusal(const DbParams &params);
InstallResult InstallClient(const ClientInstallOptions &options);

// ---- removal --------------------------------------------------------------
struct RemovalOptions {
    QString computerName;
    ShortcutChoice shortcuts;
};
InstallResult RemoveInstallation(const RemovalOptions &options);

} // namespace quenlar
