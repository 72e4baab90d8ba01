// Installations the server refuses after the setup began writing: the root
// folder is left as it was (what was there before included), the reason is
// said, and a second try once the cause is gone installs.
#include "support/DbTestFixture.h"

#include "setup/SetupFlow.h"
#include "setup/SetupQueries.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every entry below folder with the bytes of each file.
QStringList listing(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QByteArray bytes = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "dir";
        entries << QDir(folder).relativeFilePath(path) + u' ' + QString::fromUtf8(bytes.toHex());
    }
    entries.sort();
    return entries;
}

} // namespace

class TestRefusedInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void serverSideRefusedByThePracticeLogin();
    void clientRefusedAfterItRegistered();

private:
    // A root folder holding what a practice may keep there before any installation.
    QString makeRoot(const QString &name, const QString &computer);
    ServerInstallOptions serverOptions() const;
    int registeredRows(const QString &computer);

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<DbSession> m_admin;
    QString m_media;
    QString m_database;
    QString m_role;
};

void TestRefusedInstallation::init()
{
    QVERIFY2(postgresServer().available, "PostgreSQL test cluster is not running (run the tests through ctest)");
    m_work = std::make_unique<QTemporaryDir>();
    m_media = m_work->filePath(QStringLiteral("media"));
    writeFile(m_media + QStringLiteral("/quenlardesk"), "#!/bin/sh\n");
    static int counter = 0;
    m_database = QStringLiteral("qt_refused_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    m_role = m_database + QStringLiteral("_role");
    DbParams admin = postgresServerParams();
    admin.database = QStringLiteral("postgres");
    m_admin = std::make_unique<DbSession>();
    QString error;
    QVERIFY2(m_admin->open(admin, &error), qPrintable(error));
}

void TestRefusedInstallation::cleanup()
{
    if (m_admin) {
        DbSession::dropPostgresDatabase(m_admin->params(), m_database);
        if (roleExists(*m_admin, m_role))
            m_admin->exec(QStringLiteral("DROP ROLE ") + m_role);
        m_admin.reset();
    }
    qunsetenv("PGPASSFILE");
    qunsetenv("QUENLAR_ROOT");
    m_work.reset();
}

QString TestRefusedInstallation::makeRoot(const QString &name, const QString &computer)
{
    const QString root = m_work->filePath(name);
    writeFile(root + QStringLiteral("/quenlar.ini"), "[system]\ncomputername=" + computer.toUtf8() + "\n");
    writeFile(root + QStringLiteral("/quenlardesk/wave/chime.wav"), "RIFF");
    writeFile(root + QStringLiteral("/quenlardesk/trevixhelp_l.txt"), "the practice's own help");
    qputenv("QUENLAR_ROOT", root.toUtf8());
    return root;
}

ServerInstallOptions TestRefusedInstallation::serverOptions() const
{
    ServerInstallOptions options;
    options.admin = postgresServerParams();
    options.database = m_database;
    options.role = m_role;
    options.computerName = QStringLiteral("debian");
    options.mediaFolder = m_media;
    options.shortcuts.desktop = options.shortcuts.menu = false;
    return options;
}

int TestRefusedInstallation::registeredRows(const QString &computer)
{
    DbParams params = postgresServerParams();
    params.database = m_database;
    DbSession session;
    if (!session.open(params))
        return -1;
    return session
        .scalar(QStringLiteral("SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = ?"), {computer})
        .toInt();
}

// The superuser's steps succeed, the practice's own login is refused (here
// by the role's connection limit): nothing is copied, and once the server
// lets the role in the same installation goes through.
void TestRefusedInstallation::serverSideRefusedByThePracticeLogin()
{
    const QString root = makeRoot(QStringLiteral("server"), QStringLiteral("debian"));
    qputenv("PGPASSFILE", m_work->filePath(QStringLiteral("server.pgpass")).toUtf8());
    const QString password = generateRolePassword();
    createOrResetRole(*m_admin, m_role, password);
    m_admin->exec(QStringLiteral("ALTER ROLE ") + m_role + QStringLiteral(" CONNECTION LIMIT 0"));
    const QStringList before = listing(root);

    ServerInstallOptions options = serverOptions();
    options.rolePassword = password;
    InstallResult result = InstallServer(options);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(m_role) && result.message.contains(QStringLiteral("拒否しました")),
             qPrintable(result.message));
    QCOMPARE(listing(root), before);

    m_admin->exec(QStringLiteral("ALTER ROLE ") + m_role + QStringLiteral(" CONNECTION LIMIT -1"));
    result = InstallServer(options);
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(QFileInfo(root + QStringLiteral("/quenlardesk/trevixkihon.dat")).isFile());
    QCOMPARE(registeredRows(QStringLiteral("debian")), 1);
    QCOMPARE(listing(root + QStringLiteral("/quenlardesk/wave")), QStringList{QStringLiteral("chime.wav 52494646")});
}

// The client registered its name and then could not finish (its password
// file cannot be written): its files and its row go, so the name is free
// for the second try, which registers it once.
void TestRefusedInstallation::clientRefusedAfterItRegistered()
{
    if (!serverSslOn(*m_admin))
        QSKIP("the test cluster offers no TLS");
    makeRoot(QStringLiteral("server"), QStringLiteral("debian"));
    qputenv("PGPASSFILE", m_work->filePath(QStringLiteral("server.pgpass")).toUtf8());
    const InstallResult server = InstallServer(serverOptions());
    QVERIFY2(server.ok, qPrintable(server.message));

    const QString root = makeRoot(QStringLiteral("client"), QStringLiteral("CLIENT-PC"));
    // A folder where the password file should be: it cannot be written.
    const QString passwordFile = m_work->filePath(QStringLiteral("client.pgpass"));
    QVERIFY(QDir().mkpath(passwordFile));
    qputenv("PGPASSFILE", passwordFile.toUtf8());
    const QStringList before = listing(root);
    ClientInstallOptions options;
    options.serverName = QStringLiteral("127.0.0.1");
    options.port = postgresServerParams().port;
    options.database = m_database;
    options.role = m_role;
    options.password = server.password;
    options.computerName = QStringLiteral("CLIENT-PC");
    options.mediaFolder = m_media;
    options.shortcuts.desktop = options.shortcuts.menu = false;

    InstallResult result = InstallClient(options);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(passwordFile), qPrintable(result.message));
    QCOMPARE(listing(root), before);
    QCOMPARE(registeredRows(QStringLiteral("CLIENT-PC")), 0);

    QVERIFY(QDir(passwordFile).removeRecursively());
    result = InstallClient(options);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(registeredRows(QStringLiteral("CLIENT-PC")), 1);
    QCOMPARE(registeredRows(QStringLiteral("debian")), 1);
}

QTEST_GUILESS_MAIN(TestRefusedInstallation)
#include "tst_refused_installation_pg.moc"
