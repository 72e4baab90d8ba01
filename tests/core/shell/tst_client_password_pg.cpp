// A client's login to PostgreSQL once its password has left the basic
// definition file: libpq finds it in the password file the start wrote.
// (The test cluster trusts every login, so what is checked is the password
// libpq took for the connection.)
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/ProgramStart.h"
#include "platform/IniFile.h"
#include "platform/db/DbSession.h"
#include "support/FakeServices.h"
#include "support/testsupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QtTest>

#include <libpq-fe.h>

using namespace quenlar;

class TestClientPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginTakesThePasswordFromThePasswordFile();
};

namespace {

// Asks the Qt driver for its native handle and, when it is a libpq connection under either type
// name, reads the password that connection was opened with; anything else gives a placeholder text
// that equals no password.
QString passwordLibpqTook(DbSession &session)
{
    const QVariant handle = session.database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return QStringLiteral("(no connection)");
    // The variant holds the PGconn pointer itself, so its data is read as a pointer to that
    // pointer.
    return QString::fromUtf8(PQpass(*static_cast<PGconn *const *>(handle.constData())));
}

} // namespace

void TestClientPassword::loginTakesThePasswordFromThePasswordFile()
{
    const test::PgServer server = test::postgresServer();
    QVERIFY2(server.available, "PostgreSQL test cluster is not running (run the tests through ctest)");
    QTemporaryDir root;
    // PGPASSFILE tells libpq where its password file is; it is put inside the test root, where the
    // start is expected to write it.
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    qputenv("PGPASSFILE", root.filePath(QStringLiteral("pgpass")).toUtf8());
    // Unsets both variables on every exit, failed checks included, so later code in the process
    // sees neither of them.
    const auto restoreEnvironment = qScopeGuard([] {
        qunsetenv("QUENLAR_ROOT");
        qunsetenv("PGPASSFILE");
    });
    ScopedServices services;
    test::FakeResolver *resolver = services.resolver(std::make_unique<test::FakeResolver>());
    // The definition file names DBSERVER as the server computer; the fake resolver sends that name
    // to the test cluster's host.
    resolver->forward.insert(QStringLiteral("DBSERVER"), {server.host});
    IniFile ini(root.filePath(QStringLiteral("quenlar.ini")));
    ini.writeString(QStringLiteral("system"), QStringLiteral("computername"), QStringLiteral("UKETSUKE"));
    ini.writeString(QStringLiteral("system"), QStringLiteral("pgport"), QString::number(server.port));
    ini.writeString(QStringLiteral("system"), QStringLiteral("sslmode"), QStringLiteral("disable"));
    QVERIFY(ini.save());
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("quenlardesk"))));
    // A colon and a backslash are the field separator and escape character of libpq's password
    // file, so this value comes back whole only if it is written there escaped.
    const QString password = QStringLiteral("s3:cr\\et");
    QVERIFY(EncryptTextToFile(QStringLiteral("[定義]\r\nタイプ=サーバー版\r\nseihinname=カルテ\r\ndataph=data\r\n"
                                             "remoteuser=%1\r\nremotepassword=%2\r\nremotedatabase=postgres\r\n"
                                             "[END]\r\n\r\n[更新]\r\nサーバーコンピュータ名=DBSERVER\r\n")
                                  .arg(server.user, password),
                              QStringLiteral("pardomix"), root.filePath(QStringLiteral("quenlardesk/trevixkihon.dat"))));

    // The start reads the encrypted definition file and is expected to settle on mode 2 without
    // asking to end the program.
    QVERIFY(!RunProgramStart({}).terminate);
    QCOMPARE(DBSeti.mode, 2);
    const DbParams params = DatabaseParamsForRun();
    // The parameters carry no password, so whatever libpq used had to come from the password file.
    QCOMPARE(params.password, QString());
    DbSession session;
    QString error;
    QVERIFY2(session.open(params, &error), qPrintable(error));
    QCOMPARE(session.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    QCOMPARE(passwordLibpqTook(session), password);
    session.close();

    // The same start on another computer, whose password file is empty:
    // no password reaches the connection.
    qputenv("PGPASSFILE", root.filePath(QStringLiteral("elsewhere")).toUtf8());
    QVERIFY(!RunProgramStart({}).terminate);
    QVERIFY(session.open(DatabaseParamsForRun()));
    QCOMPARE(passwordLibpqTook(session), QString());
}

QTEST_MAIN(TestClientPassword)
#include "tst_client_password_pg.moc"
