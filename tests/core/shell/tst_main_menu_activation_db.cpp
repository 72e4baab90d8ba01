// The main window's activation without the window: where its checks stop
// and what they say, who the login asks, the clear start-up password kept
// hashed, a refused print-definition file told once. Each case hands the
// steps a session and start-up record of its own, not the run's.
#include "support/ModuleFixture.h"

#include "core/data/ComputerSettings.h"
#include "core/data/Reconnector.h"
#include "core/shell/MainMenuLogic.h"
#include "platform/Crypto.h"
#include "platform/db/DbSession.h"
#include "support/FakeServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Both the start-up record's computerSettingName and the SettingsRows key use this one name, so
// the rows a case writes are the rows the activation reads back as this computer's.
const QString kPc = QStringLiteral("PC1");

// Writes the text as UTF-8. If the open fails, QVERIFY records the failure and leaves only this
// helper, not the test that called it.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

class TestMainMenuActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test function gets fresh ScopedServices with a FakeClock set to a fixed moment. m_clock
    // keeps what clock() hands back for that fake.
    void init()
    {
        m_services = std::make_unique<ScopedServices>();
        m_clock = m_services->clock(std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 14), QTime(18, 5))));
    }
    // Dropping the services after every function keeps one function's fakes out of the next.
    void cleanup() { m_services.reset(); }

    // Mode 0 is the local engine, 1 the server computer and 2 a client. A stop that does not
    // terminate is shown by the failed-client row: its message is empty, so the window stays up
    // and the retry is the reconnector's.
    void connectStops_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("terminates");
        const QString noData = QStringLiteral("データファイルがありません。");
        QTest::newRow("local: connects") << "sqlite" << 0 << "" << false << "" << false;
        QTest::newRow("local: no data file") << "sqlite" << 0 << "no data file" << true << noData << true;
        QTest::newRow("client: no connection waits for the timers")
            << "sqlite" << 2 << "bad connection" << true << "" << false;
        QTest::newRow("server: no settings table") << "sqlite" << 1 << "no settings table" << true << noData << true;
        QTest::newRow("client on postgres: connects") << "postgres" << 2 << "" << false << "" << false;
        QTest::newRow("client on postgres: the first login finds no practice database")
            << "postgres" << 2 << "no database" << true
            << QStringLiteral("サーバーにこの診療所のデータベースがありません。\r\nサーバー側をインストールしてください。")
            << true;
    }

    void connectStops()
    {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        QFETCH(QString, setup);
        QFETCH(bool, stopped);
        QFETCH(QString, message);
        QFETCH(bool, terminates);
        // The data folder is really created. That way only the "no data file" row, which points
        // the start-up record elsewhere, finds it missing.
        QTemporaryDir folder;
        const QString dataFolder = folder.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(dataFolder));
        // The module is opened unconnected, so connect() under test makes the first connection
        // itself. On sqlite the database file sits inside the data folder.
        QUENLAR_OPEN_MODULE(m, engine,
                            ModuleOptions().sqliteFileAt(schema::localDatabasePath(dataFolder)).inMode(mode).unconnected());
        DBSeti_r startup;
        startup.mode = mode;
        startup.computerSettingName = kPc;
        startup.dataFolder = setup == u"no data file" ? folder.filePath(QStringLiteral("elsewhere")) : dataFolder;
        // The fixture's parameters are copied and spoiled per setup. They are then handed to
        // m.ad4, which is what the activation connects with.
        DbParams params = m.db.params();
        if (setup == u"bad connection")
            params.sqlitePath = folder.filePath(QStringLiteral("nowhere/x.db"));
        else if (setup == u"no database")
            params.database = m.db.params().database + QStringLiteral("_gone");
        else if (setup == u"no settings table")
            m.db.session().exec(QStringLiteral("DROP TABLE set_t"));
        m.ad4.setConnectionParams(params);

        Reconnector reconnector;
        MainMenuActivation activation;
        const std::optional<ActivationStop> stop = activation.connect(m.ad4, startup, reconnector);
        QCOMPARE(stop.has_value(), stopped);
        // connectedOnce() follows whether a connection was ever made. It is true for the cases
        // that pass and for the one that connected and then found no settings table.
        QCOMPARE(activation.connectedOnce(), !stopped || setup == u"no settings table");
        if (!stopped)
            return;
        QCOMPARE(stop->message, message);
        QCOMPARE(stop->caption, QStringLiteral("確認"));
        QCOMPARE(stop->terminates, terminates);
        // A failed connection is the reconnector's to retry, after its wait.
        QCOMPARE(reconnector.nextAttempt().isValid(), setup == u"bad connection");
    }

    // A server connection this run held and has lost is the reconnector's:
    // the activation neither reconnects (which could hold the window for
    // the connect timeout) nor counts it as the reconnector's failure.
    void aLostServerConnectionIsLeftToTheReconnector()
    {
        // Opened unconnected on postgres in client mode. The first connect() below is the one that
        // holds the connection.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().inMode(2).unconnected());
        DBSeti_r startup;
        startup.mode = 2;
        startup.computerSettingName = kPc;
        Reconnector reconnector;
        MainMenuActivation activation;
        // An empty optional means the activation went through without a stop.
        QVERIFY(!activation.connect(m.ad4, startup, reconnector));
        // noteConnectionLost() answers true here because the connection was held. It marks the
        // connection lost without reconnecting.
        QVERIFY(m.ad4.noteConnectionLost());
        // The second activation stops quietly and does not terminate. It stays unconnected and
        // leaves nextAttempt() invalid, so no retry is scheduled on its account.
        const std::optional<ActivationStop> stop = activation.connect(m.ad4, startup, reconnector);
        QVERIFY(stop);
        QVERIFY(!stop->terminates);
        QCOMPARE(stop->message, QString());
        QVERIFY(!m.ad4.connected());
        QVERIFY(!reconnector.nextAttempt().isValid());
    }

    // For the row column, "none" writes no Definition row, "stopped" writes one with chk false,
    // and "active" writes one with chk true. An empty message means no stop is expected. The
    // switched-off client's stop has no caption.
    void checkOwnRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        const QString noRow = QStringLiteral("データベースに設定されていません、インストールしてください。");
        QTest::newRow("local needs no row") << 0 << "none" << "" << "";
        QTest::newRow("server without its row") << 1 << "none" << noRow << "確認";
        QTest::newRow("client without its row") << 2 << "none" << noRow << "確認";
        QTest::newRow("switched-off client")
            << 2 << "stopped" << QStringLiteral("サーバー設定でこのパソコンは停止になっています。") << "";
        QTest::newRow("the server computer is never switched off") << 1 << "stopped" << "" << "";
        QTest::newRow("active client") << 2 << "active" << "" << "";
    }

    void checkOwnRow()
    {
        QFETCH(int, mode);
        QFETCH(QString, row);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        // Opened connected with its settings table, so only this computer's own Definition row
        // varies.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        SettingsRows rows(m.db.session(), kPc);
        // The row is keyed by kPc, and its chk field is true only for "active".
        if (row != u"none")
            rows.upsert(settingkey::Definition, kPc, {QStringLiteral("chk")}, {row == u"active"});
        // checkOwnRow is static. It decides from the settings rows and the mode alone.
        const std::optional<ActivationStop> stop = MainMenuActivation::checkOwnRow(rows, mode);
        QCOMPARE(stop.has_value(), !message.isEmpty());
        if (!stop)
            return;
        QCOMPARE(stop->message, message);
        QCOMPARE(stop->caption, caption);
        // Every stop checkOwnRow gives here ends the program.
        QVERIFY(stop->terminates);
    }

    // The caption is what the dialog would show and the type is how the answer is treated. For the
    // start-up password the two differ, and a start-up password is asked instead of the users
    // (byUsers false). The server-computer rows show users are never asked in mode 1.
    void loginQuestion_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("startupPassword");
        QTest::addColumn<QStringList>("userPasswords");  // one active user each; "" without a password
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("byUsers");
        QTest::newRow("nobody to ask") << 2 << "" << QStringList() << "" << "" << false;
        QTest::newRow("users without passwords") << 2 << "" << QStringList{"", ""} << "" << "" << false;
        QTest::newRow("one user of two with a password")
            << 2 << "" << QStringList{"", "bravo"} << "ユーザーパスワード" << "ユーザーパスワード" << true;
        QTest::newRow("the start-up password before the users")
            << 2 << "open" << QStringList{"bravo"} << "起動パスワード" << "パスワード" << false;
        QTest::newRow("the server computer has no login users") << 1 << "" << QStringList{"bravo"} << "" << "" << false;
        QTest::newRow("server's start-up password") << 1 << "open" << QStringList() << "起動パスワード" << "パスワード"
                                                    << false;
    }

    void loginQuestion()
    {
        QFETCH(int, mode);
        QFETCH(QString, startupPassword);
        QFETCH(QStringList, userPasswords);
        QFETCH(QString, caption);
        QFETCH(QString, type);
        QFETCH(bool, byUsers);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        // Each user is named from the index before it is incremented, and gets sortno 1, 2, … in
        // list order. An empty password is stored as NULL, not hashed.
        int sortno = 0;
        for (const QString &password : userPasswords)
            m.db.session().exec(QStringLiteral("INSERT INTO hojo_t (koumoku1, pass, chk1, sortno) VALUES (?, ?, ?, ?)"),
                                {QStringLiteral("利用者%1").arg(sortno), password.isEmpty() ? QString() : hashPasswordNoCase(password),
                                 true, ++sortno});
        // Stored the way the settings keep it, hashed without regard to letter case. An empty
        // password stays a null string.
        const QString stored = startupPassword.isEmpty() ? QString() : hashPasswordNoCase(startupPassword);

        MainMenuActivation activation;
        // loginStarted() turns true after the first takeLoginQuestion(), even when that call asks
        // nobody.
        QVERIFY(!activation.loginStarted());
        const LoginQuestion question = activation.takeLoginQuestion(m.db.session(), mode, stored);
        QCOMPARE(question.caption, caption);
        QCOMPARE(question.type, type);
        QCOMPARE(question.byUsers, byUsers);
        QCOMPARE(question.asked(), !caption.isEmpty());
        QVERIFY(activation.loginStarted());
        QVERIFY(!activation.loginPassed());
        // Only the first activation that gets this far asks.
        QVERIFY(!activation.takeLoginQuestion(m.db.session(), mode, stored).asked());
    }

    // A start-up password an old version left in this computer's row in
    // the clear becomes a hash there and in the settings; a hash stays.
    void clearStartupPasswordKeptHashed()
    {
        // This computer's row holds the start-up password in field s3. It is written in the clear
        // here, as is the copy in the loaded settings.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        SettingsRows rows(m.db.session(), kPc);
        rows.upsert(settingkey::Definition, kPc, {QStringLiteral("s3")}, {QStringLiteral("open")});
        DBSeti_r startup;
        startup.mode = 2;
        startup.computerSettingName = kPc;
        TKihon settings;
        settings.startupPassword = QStringLiteral("open");

        // This rewrites both the s3 field in the database and settings.startupPassword.
        MainMenuActivation::keepStartupPasswordHashed(m.db.session(), startup, settings);
        const QString stored = rows.ownText(QStringLiteral("s3"));
        QVERIFY(isPasswordHash(stored));
        // Checked in upper case: the hash is taken without regard to letter case, so "OPEN"
        // matches "open".
        QVERIFY(verifyPasswordNoCase(QStringLiteral("OPEN"), stored));
        QVERIFY(isPasswordHash(settings.startupPassword));
        QVERIFY(verifyPasswordNoCase(QStringLiteral("open"), settings.startupPassword));

        const QString hashed = settings.startupPassword;
        // A second call over values already hashed changes neither the settings nor the stored
        // field.
        MainMenuActivation::keepStartupPasswordHashed(m.db.session(), startup, settings);
        QCOMPARE(settings.startupPassword, hashed);
        QCOMPARE(rows.ownText(QStringLiteral("s3")), stored);
    }

    // A print-definition file that does not read is told once and kept;
    // the next activation passes over it and takes the file after it.
    void refusedPrintDefinitionToldOnce()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        QTemporaryDir folder;
        DBSeti_r startup;
        startup.mode = 0;
        // The print-definition files are looked for in the program folder. Here that is the
        // temporary directory.
        startup.programFolder = folder.path();
        // File A has its settings block but no definition block. Its refusal text names the file
        // and that reason.
        writeFile(folder.filePath(QStringLiteral("印刷定義A.txt")),
                  QStringLiteral("[設定]\r\n定義名=予約領収書\r\n日付=20300101\r\n[END]\r\n"));
        MainMenuActivation activation;
        const QString told = activation.importPrintDefinition(m.db.session(), startup);
        QVERIFY2(told.contains(QStringLiteral("印刷定義A.txt")) && told.contains(QStringLiteral("[定義]がありません")),
                 qPrintable(told));

        // File B is complete. The next call passes over A, imports B and deletes it.
        writeFile(folder.filePath(QStringLiteral("印刷定義B.txt")),
                  QStringLiteral("[設定]\r\n定義名=別の定義\r\n日付=20300101\r\n[END]\r\n[定義]\r\n1=0,基本,用紙=A5\r\n[END]\r\n"));
        QCOMPARE(activation.importPrintDefinition(m.db.session(), startup), QString());
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("印刷定義A.txt"))));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("印刷定義B.txt"))));
        // The imported layout is stored in memo1 of the set_t row whose key is the print-settings
        // key and whose s1 is the definition name.
        QCOMPARE(m.db.session()
                     .scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = ? AND s1 = ?"),
                             {QStringLiteral("印刷設定"), QStringLiteral("別の定義")})
                     .toString(),
                 QStringLiteral("1=0,基本,用紙=A5"));
        // Only the refused A is left. It is neither imported nor told a second time, so the answer
        // is empty.
        QCOMPARE(activation.importPrintDefinition(m.db.session(), startup), QString());
    }

private:
    // Replaced in init() and reset in cleanup(), so it lives for one test function.
    std::unique_ptr<ScopedServices> m_services;
    // Set in init() from what clock() returns. Nothing in the cases shown here advances it.
    FakeClock *m_clock = nullptr;
};

QTEST_MAIN(TestMainMenuActivation)
#include "tst_main_menu_activation_db.moc"
