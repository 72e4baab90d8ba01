// Entry of the setup program.
//
//   quenlarinst                          the setup window: removal, local,
//                                        server or client installation
//   quenlarinst --local [--root FOLDER]  makes a local installation without
//                                        asking anything (used by ./run)
//   quenlarinst --check [--root FOLDER]  exit 0 when the installation can
//                                        start; 3 nothing installed, 4 the
//                                        basic definition file is damaged,
//                                        5 the local database is missing
//                                        (the reason on standard error)
//   quenlarinst --server [--pg-host H] [--pg-port P] [--pg-superuser U]
//               [--database D] [--role R] [--install-postgresql]
//               [--make-certificate] [--role-password-stdin]
//               [--new-role-password]
//                                        the server side on this computer; a new
//                                        practice's password is printed once;
//                                        a practice role that is there keeps its
//                                        password, which is then given on standard
//                                        input (--role-password-stdin);
//                                        --new-role-password gives it a new one
//                                        (the one given, else one printed once),
//                                        which every client then needs; TLS is
//                                        turned on where a certificate is in
//                                        place (or made, self-signed)
//   quenlarinst --server-database [--pg-host H] [--pg-port P] [--pg-superuser U]
//               [--database D] [--role R] [--make-certificate]
//               [--new-role-password]
//                                        the superuser's steps alone (role,
//                                        database, TLS), run as the system user
//                                        the superuser logs in as (Debian's
//                                        "postgres"); a role password on standard
//                                        input (when it is not a terminal) makes
//                                        the role, or must be the password of the
//                                        role that is there; without one a new
//                                        role's password is printed, and a role
//                                        that is there keeps its own;
//                                        --new-role-password as for --server
//   quenlarinst --client --server-name S [--port P] [--database D] [--role R]
//                                        a client side; the role password is
//                                        read from the first line of standard input
//   quenlarinst --remove                 removes the installation of the root
//   Common: [--root FOLDER] [--no-shortcuts]
#include "platform/Paths.h"
#include "platform/db/DatabaseError.h"
#include "setup/LocalInstallation.h"
#include "setup/SetupFlow.h"
#include "setup/SetupWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

#include <unistd.h>

using namespace quenlar;

namespace {

QString optionValue(const QStringList &arguments, const QString &name, const QString &fallback = QString())
{
    const int at = arguments.indexOf(name);
    if (at >= 0 && at + 1 < arguments.size())
        return arguments.at(at + 1);
    for (const QString &argument : arguments)
        if (argument.startsWith(name + u'='))
            return argument.mid(name.size() + 1);
    return fallback;
}

int report(const InstallResult &result)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!result.message.isEmpty())
        (result.ok ? out : err) << QString(result.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
    return result.ok ? 0 : 1;
}

// "quenlarinst --server-database": the superuser's steps alone.
int runServerDatabaseSteps(const ServerInstallOptions &options)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // A password handed over on standard input by the installation that
    // asked for these steps; typed at a terminal nothing is read.
    QString given;
    if (!::isatty(STDIN_FILENO))
        given = QTextStream(stdin).readLine();
    DbParams admin = options.admin;
    admin.engine = DbEngine::PostgreSQL;
    admin.database = QStringLiteral("postgres");
    admin.statementTimeoutMs = 0;
    const auto lines = [](const QString &text) { return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    DbSession session;
    if (!session.open(admin)) {
        err << lines(superuserLoginRefusal(admin)) << '\n';
        return 1;
    }
    try {
        const ServerDatabaseResult result = RunServerDatabaseSteps(session, options, given);
        if (!result.refusal.isEmpty()) {
            err << lines(result.refusal) << '\n';
            return 1;
        }
        if (!result.newPassword.isEmpty())
            out << QStringLiteral("接続パスワードは(") << result.newPassword
                << QStringLiteral(")です。サーバー側のインストールで入力します。") << '\n';
        if (result.roleKept && given.isEmpty())
            out << lines(RoleKeptMessage(options)) << '\n';
        if (result.passwordReset)
            out << lines(ClientsNeedNewPasswordMessage()) << '\n';
        if (!result.tls.on)
            out << QString(result.tls.note).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
    } catch (const DatabaseError &e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}

bool unattended(const QStringList &arguments)
{
    for (const char *option : {"--check", "--local", "--server", "--server-database", "--client", "--remove"})
        if (arguments.contains(QLatin1String(option)))
            return true;
    return false;
}

int runUnattended(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    ShortcutChoice shortcuts;
    if (arguments.contains(QStringLiteral("--no-shortcuts")))
        shortcuts.desktop = shortcuts.menu = false;

    if (arguments.contains(QStringLiteral("--check"))) {
        const InstallationCheck check = CheckInstallation();
        if (check.status != 0)
            err << check.message << '\n';
        return check.status;
    }
    if (arguments.contains(QStringLiteral("--local"))) {
        const LocalInstallResult result = InstallLocal();
        (result.ok ? out : err) << result.message << '\n';
        return result.ok ? 0 : 1;
    }
    const auto serverOptions = [&] {
        ServerInstallOptions options;
        options.admin.host = optionValue(arguments, QStringLiteral("--pg-host"), kDefaultServerSocketFolder);
        options.admin.port = optionValue(arguments, QStringLiteral("--pg-port"), QStringLiteral("5432")).toInt();
        options.admin.user = optionValue(arguments, QStringLiteral("--pg-superuser"), QStringLiteral("postgres"));
        options.admin.password = qEnvironmentVariable("PGPASSWORD");
        options.database = optionValue(arguments, QStringLiteral("--database"), options.database);
        options.role = optionValue(arguments, QStringLiteral("--role"), options.role);
        options.shortcuts = shortcuts;
        options.newRolePassword = arguments.contains(QStringLiteral("--new-role-password"));
        const bool certificate = arguments.contains(QStringLiteral("--make-certificate"));
        options.consentToMakeCertificate = [certificate] { return certificate; };
        return options;
    };
    if (arguments.contains(QStringLiteral("--server-database")))
        return runServerDatabaseSteps(serverOptions());
    if (arguments.contains(QStringLiteral("--server"))) {
        ServerInstallOptions options = serverOptions();
        const bool consent = arguments.contains(QStringLiteral("--install-postgresql"));
        options.consentToInstallServer = [consent] { return consent; };
        options.runServerDatabaseStepsApart = runWithPrivilegePrompt;
        if (arguments.contains(QStringLiteral("--role-password-stdin")))
            options.rolePassword = QTextStream(stdin).readLine();
        return report(InstallServer(options));
    }
    if (arguments.contains(QStringLiteral("--client"))) {
        ClientInstallOptions options;
        options.serverName = optionValue(arguments, QStringLiteral("--server-name"));
        options.port = optionValue(arguments, QStringLiteral("--port"), QStringLiteral("5432")).toInt();
        options.database = optionValue(arguments, QStringLiteral("--database"), options.database);
        options.role = optionValue(arguments, QStringLiteral("--role"), options.role);
        options.password = QTextStream(stdin).readLine();
        options.shortcuts = shortcuts;
        if (options.serverName.isEmpty()) {
            err << "quenlarinst --client needs --server-name\n";
            return 2;
        }
        return report(InstallClient(options));
    }
    RemovalOptions options;
    options.shortcuts = shortcuts;
    return report(RemoveInstallation(options));
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    quenlar::initRootFolder(arguments);
    if (unattended(arguments)) {
        // The unattended forms need no display.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("quenlarinst"));
        return runUnattended(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlarinst"));
    return RunSetupWindow();
}
