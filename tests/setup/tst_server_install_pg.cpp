// The server side installed again and again on the test cluster, its
// superuser at hand: the practice's role keeps its password unless a new
// one is asked for, a password is taken only once it is the role's, and a
// superuser that cannot log in is told by what the server answered.
#include "support/DbTestFixture.h"

#include "platform/db/PasswordFile.h"
#include "setup/SetupFlow.h"
#include "setup/SetupQueries.h"

#include <QFile>
#include <QTcpServer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestServerInstall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void existingRoleKeepsItsPassword();
    void passwordFileLineIsTakenOnlyWhenItIsTheRoles();
    void superuserRefusalSaysWhatHappened_data();
    void superuserRefusalSaysWhatHappened();

private:
    ServerInstallOptions options() const;
    QString verifier();
    void writePasswordFile(const QByteArray &lines);
    QString passwordFileText() const;

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<DbSession> m_admin;
    QString m_database;
    QString m_role;
};

void TestServerInstall::init()
{
    QVERIFY2(postgresServer().available, "PostgreSQL test cluster is not running (run the tests through ctest)");
    m_root = std::make_unique<QTemporaryDir>();
    qputenv("QUENLAR_ROOT", m_root->path().toUtf8());
    qputenv("PGPASSFILE", m_root->filePath(QStringLiteral("pgpass")).toUtf8());
    static int counter = 0;
    const QString name = QStringLiteral("qt_inst_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    m_database = name;
    m_role = name + QStringLiteral("_role");
    DbParams admin = postgresServerParams();
    admin.database = QStringLiteral("postgres");
    m_admin = std::make_unique<DbSession>();
    QString error;
    QVERIFY2(m_admin->open(admin, &error), qPrintable(error));
}

void TestServerInstall::cleanup()
{
    if (m_admin) {
        DbSession::dropPostgresDatabase(m_admin->params(), m_database);
        if (roleExists(*m_admin, m_role))
            m_admin->exec(QStringLiteral("DROP ROLE ") + m_role);
        m_admin.reset();
    }
    qunsetenv("PGPASSFILE");
    qunsetenv("QUENLAR_ROOT");
    m_root.reset();
}

ServerInstallOptions TestServerInstall::options() const
{
    ServerInstallOptions options;
    options.admin = postgresServerParams();
    options.database = m_database;
    options.role = m_role;
    options.computerName = QStringLiteral("SERVER-PC");
    options.shortcuts.desktop = options.shortcuts.menu = false;
    return options;
}

QString TestServerInstall::verifier()
{
    return m_admin->scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"), {m_role}).toString();
}

void TestServerInstall::writePasswordFile(const QByteArray &lines)
{
    QFile file(QString::fromUtf8(qgetenv("PGPASSFILE")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString TestServerInstall::passwordFileText() const
{
    QFile file(QString::fromUtf8(qgetenv("PGPASSFILE")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each step is what an administrator repeats once the practice's line of
// the password file is gone (a removal, or the steps run as another user).
void TestServerInstall::existingRoleKeepsItsPassword()
{
    const InstallResult first = InstallServer(options());
    QVERIFY2(first.ok, qPrintable(first.message));
    const QString password = first.password;
    QVERIFY(!password.isEmpty());
    const QString kept = verifier();
    writePasswordFile(QByteArray());

    // The superuser's steps run again: the role, the database and TLS, the password left alone.
    const ServerDatabaseResult steps = RunServerDatabaseSteps(*m_admin, options(), QString());
    QVERIFY2(steps.refusal.isEmpty(), qPrintable(steps.refusal));
    QVERIFY(steps.roleKept);
    QVERIFY(steps.newPassword.isEmpty());
    QCOMPARE(verifier(), kept);
    // Handed a password not the role's, they refuse and change nothing.
    const ServerDatabaseResult handed = RunServerDatabaseSteps(*m_admin, options(), QStringLiteral("wrong-password"));
    QVERIFY(handed.refusal.startsWith(QStringLiteral("接続パスワードが違います。")));
    QCOMPARE(verifier(), kept);

    // The server side without the password says the role keeps it and installs nothing.
    InstallResult again = InstallServer(options());
    QVERIFY(!again.ok);
    QVERIFY(again.rolePasswordNeeded);
    QVERIFY2(again.message.contains(QStringLiteral("はすでにあり、接続パスワードはそのままです")), qPrintable(again.message));
    QCOMPARE(verifier(), kept);

    // A wrong password is told as such.
    ServerInstallOptions wrong = options();
    wrong.rolePassword = QStringLiteral("wrong-password");
    again = InstallServer(wrong);
    QVERIFY(!again.ok);
    QVERIFY2(again.message.startsWith(QStringLiteral("接続パスワードが違います。")), qPrintable(again.message));
    QCOMPARE(verifier(), kept);
    QVERIFY(!passwordFileText().contains(QStringLiteral("wrong-password")));

    // The practice's own password installs, shows no password and keeps the line.
    ServerInstallOptions given = options();
    given.rolePassword = password;
    again = InstallServer(given);
    QVERIFY2(again.ok, qPrintable(again.message));
    QVERIFY(again.password.isEmpty());
    QVERIFY(!again.message.contains(QStringLiteral("接続パスワードは(")));
    QCOMPARE(verifier(), kept);
    QCOMPARE(passwordFileLookup(postgresPasswordFilePath(),
                                {QStringLiteral("localhost"), given.admin.port, m_database, m_role}),
             std::optional<QString>(password));

    // Asked for, a new password is shown once, with the word that every client needs it.
    ServerInstallOptions renewed = options();
    renewed.newRolePassword = true;
    again = InstallServer(renewed);
    QVERIFY2(again.ok, qPrintable(again.message));
    QVERIFY(!again.password.isEmpty() && again.password != password);
    QVERIFY(again.message.contains(QStringLiteral("接続パスワードは(") + again.password + u')'));
    QVERIFY(again.message.contains(ClientsNeedNewPasswordMessage()));
    QVERIFY(rolePasswordIs(*m_admin, m_role, again.password));
    QVERIFY(!rolePasswordIs(*m_admin, m_role, password));
}

// A catch-all line of the user's own is no proof: it is neither used nor
// written as the practice's line, and what is said is in our words.
void TestServerInstall::passwordFileLineIsTakenOnlyWhenItIsTheRoles()
{
    const InstallResult first = InstallServer(options());
    QVERIFY2(first.ok, qPrintable(first.message));
    const QString kept = verifier();
    writePasswordFile("*:*:*:*:wildpw\n");

    InstallResult again = InstallServer(options());
    QVERIFY(!again.ok);
    QVERIFY2(again.message.contains(QStringLiteral("はすでにあり、接続パスワードはそのままです")), qPrintable(again.message));
    QVERIFY2(!again.message.contains(QStringLiteral("authentication")) && !again.message.contains(QStringLiteral("FATAL")),
             qPrintable(again.message));
    QCOMPARE(passwordFileText(), QStringLiteral("*:*:*:*:wildpw\n"));
    QCOMPARE(verifier(), kept);

    // The practice's line goes first, the user's own line stays.
    ServerInstallOptions given = options();
    given.rolePassword = first.password;
    again = InstallServer(given);
    QVERIFY2(again.ok, qPrintable(again.message));
    const QStringList lines = passwordFileText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("localhost:")) && lines.at(0).endsWith(u':' + first.password));
    QCOMPARE(lines.at(1), QStringLiteral("*:*:*:*:wildpw"));
}

void TestServerInstall::superuserRefusalSaysWhatHappened_data()
{
    QTest::addColumn<bool>("noServer");
    QTest::addColumn<QString>("superuser");
    QTest::addColumn<QString>("said");
    QTest::newRow("server not answering") << true << QString() << QStringLiteral("応答しません");
    // No role and no system user of that name: neither is sent to sudo.
    QTest::newRow("unknown superuser") << false << QStringLiteral("quenlar_no_such_superuser")
                                       << QStringLiteral("システムユーザー(quenlar_no_such_superuser)はこのコンピュータにありません");
}

void TestServerInstall::superuserRefusalSaysWhatHappened()
{
    QFETCH(bool, noServer);
    QFETCH(QString, superuser);
    QFETCH(QString, said);
    ServerInstallOptions refused = options();
    if (noServer) {
        QTcpServer listener; // a port just free, where nothing listens
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        refused.admin.port = listener.serverPort();
    }
    if (!superuser.isEmpty())
        refused.admin.user = superuser;
    const InstallResult result = InstallServer(refused);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(said), qPrintable(result.message));
    QVERIFY2(!result.message.contains(QStringLiteral("sudo")), qPrintable(result.message));
    QVERIFY(!result.adminLoginFailed);
    QVERIFY(!roleExists(*m_admin, m_role));
}

QTEST_GUILESS_MAIN(TestServerInstall)
#include "tst_server_install_pg.moc"
