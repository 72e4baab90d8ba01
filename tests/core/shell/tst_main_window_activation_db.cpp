// The main window's activation: who is asked to log in and how, the
// activations that stop, one whole activation with the real login dialog on
// both engines, and the files the activation takes in (definition changes,
// print definitions).
#include "support/MainWindowFixture.h"
#include "core/data/LoginSession.h"
#include "support/WindowTestHelpers.h"

#include "core/helpers/ParamText.h"
#include "core/shell/MainMenuLogic.h"
#include "platform/TextCodec.h"
#include "printing/definitions/PrintDefinition.h"
#include "core/data/SettingsRows.h"
#include "platform/db/NativeConnection.h"

#include <QLineEdit>
#include <QTcpServer>

#include <sqlite3.h>


using namespace quenlar;
using namespace quenlar::test;

namespace {

// A layout of some size, as a practice's receipt would be.
const QString kPrintLayout = [] {
    // Two basic lines come first, then 37 text fields numbered 3 to 39. Field n sits at left
    // n%10*10 and top n*4: field 13, for example, is at left 30.00 and top 52.00. The lines are
    // joined with CRLF, as the files use.
    QStringList lines{QStringLiteral("1=0,基本,用紙=A5"), QStringLiteral("2=0,基本,用紙方向=縦")};
    for (int n = 3; n < 40; ++n)
        lines << QStringLiteral("%1=0,横文字,欄%1;左=%2.00,上=%3.00,幅=30.00,高=5.00,文字=長谷川治療院　北一条西")
                     .arg(n)
                     .arg(n % 10 * 10)
                     .arg(n * 4);
    return lines.join(QStringLiteral("\r\n"));
}();

// The name and date go in the settings block and kPrintLayout in the definition block, each closed
// by [END]. The date is an integer such as 20230101, which the import compares with the stored
// row's n.
QString printDefinitionFileText(const QString &name, int date)
{
    return QStringLiteral("[設定]\r\n定義名=%1\r\n日付=%2\r\n[END]\r\n[定義]\r\n%3\r\n[END]\r\n")
        .arg(name)
        .arg(date)
        .arg(kPrintLayout);
}

} // namespace

// The cases use the fixture's members as shown. m_input answers and records the input dialogs,
// m_dialogs records messages, m_terminations counts requested program ends, and m_opened records
// forms opened. kihon and loginSession are what the activation leaves behind.
class TestMainWindowActivation : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    // ---- who is asked to log in -------------------------------------------

    void login_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("s3");          // this computer's start-up password (stored hashed)
        QTest::addColumn<QString>("memo3Password"); // mode 0: the one of the settings text
        QTest::addColumn<bool>("withUsers");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("asked");       // caption of the dialog, empty: nobody asked
        QTest::addColumn<int>("userNumber");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("terminated");

        const QStringList none;
        // Mode 1 without a start-up password asks nobody, even with users present. The login ends
        // up as number 9999 under the administrator name.
        QTest::newRow("mode 1 without a start-up password")
            << 1 << "" << "" << true << none << "" << 9999 << "管理者" << false;
        // The one dialog is answered twice. The wrong answer is refused and the second matches
        // "Open-1" regardless of case. parameterTexts still holds a single entry.
        QTest::newRow("mode 1 with a start-up password")
            << 1 << "Open-1" << "" << false << QStringList{"wrong", "open-1"} << "起動パスワード" << 9999 << "管理者"
            << false;
        // In mode 2 the start-up password is asked instead of the users. The typed user password
        // does not match it, and the login that passes leaves user number 0.
        QTest::newRow("mode 2: the start-up password before the users")
            << 2 << "Open-1" << "" << true << QStringList{"bravo", "OPEN-1"} << "起動パスワード" << 0 << "登録なし"
            << false;
        // Offered in sortno, IDNO order: 佐藤 (no password), 鈴木, 田中; 休止中 is inactive.
        QTest::newRow("mode 2 users")
            << 2 << "" << "" << true << QStringList{"zulu", "Bravo"} << "ユーザーパスワード" << 1 << "鈴木" << false;
        // The fourth user added has number 4, so the number follows insertion, not the order
        // offered.
        QTest::newRow("mode 2 third user") << 2 << "" << "" << true << QStringList{"charlie"} << "ユーザーパスワード"
                                           << 4 << "田中" << false;
        // With no users and no start-up password nobody is asked, and user number 0 stays.
        QTest::newRow("mode 2 nobody") << 2 << "" << "" << false << none << "" << 0 << "登録なし" << false;
        // In mode 0 the start-up password comes from the settings text (memo3), not from s3.
        QTest::newRow("mode 0 start-up password of the settings text")
            << 0 << "" << "local" << false << QStringList{"LOCAL"} << "起動パスワード" << 0 << "" << false;
        // No answers are queued, so the dialog is cancelled and exactly one program end is
        // requested.
        QTest::newRow("cancel ends the program")
            << 2 << "" << "" << true << none << "ユーザーパスワード" << 0 << "登録なし" << true;
    }

    void login()
    {
        QFETCH(int, mode);
        QFETCH(QString, s3);
        QFETCH(QString, memo3Password);
        QFETCH(bool, withUsers);
        QFETCH(QStringList, typed);
        QFETCH(QString, asked);
        QFETCH(int, userNumber);
        QFETCH(QString, userName);
        QFETCH(bool, terminated);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        QString settings;
        // The settings text is built only for the mode-0 row; other rows pass an empty one.
        if (!memo3Password.isEmpty()) {
            TKihon defaults;
            SetClientSettingDefaults(defaults);
            defaults.startupPassword = hashPasswordNoCase(memo3Password);
            settings = ClientSettingsText(defaults);
        }
        // This computer's row is active, with the s3 password and the settings text given.
        p.addOwnRow(true, s3, settings);
        if (withUsers) {
            p.addUser(QStringLiteral("鈴木"), QStringLiteral("bravo"), true, 2);
            p.addUser(QStringLiteral("休止中"), QStringLiteral("zulu"), false, 0);
            p.addUser(QStringLiteral("佐藤"), QString(), true, 1);
            p.addUser(QStringLiteral("田中"), QStringLiteral("charlie"), true, 2);
        }
        // Answers are used in order, each time the dialog asks.
        for (const QString &t : typed)
            m_input.typed << t;

        auto w = makeWindow();
        // FormActivate() runs the whole activation: connect, own-row check, then the login.
        w->FormActivate();
        if (asked.isEmpty()) {
            QVERIFY(m_input.parameterTexts.isEmpty());
        } else {
            QCOMPARE(m_input.parameterTexts.size(), 1);
            const InputParams params = InputParams::parse(m_input.parameterTexts.constFirst());
            QCOMPARE(params.formCaption, asked);
            QCOMPARE(params.labelCaption, asked);
            // The start-up password's dialog is typed "パスワード". A user login's type equals its
            // caption.
            QCOMPARE(params.type, asked == u"起動パスワード" ? QStringLiteral("パスワード") : asked);
            QVERIFY2(params.data.isEmpty(), "no stored password travels in the parameter text");
        }
        QCOMPARE(m_terminations, terminated ? 1 : 0);
        QCOMPARE(w->terminationRequested(), terminated);
        QCOMPARE(loginSession.userNumber, userNumber);
        QCOMPARE(loginSession.userName, userName);
        // The user menu's text names the user only after a user login.
        if (asked == u"ユーザーパスワード" && !terminated)
            QCOMPARE(w->action(QStringLiteral("siyosyajohog"))->text(), QStringLiteral("使用者 クライアントユーザー ") + userName);
        if (terminated)
            return;
        QCOMPARE(w->windowTitle(), MainWindowCaption(kProduct, mode));

        // Later activations never ask again, even with a password set meanwhile.
        p.setOwn(QStringLiteral("s3"), hashPasswordNoCase(QStringLiteral("later")));
        // The new password is set in the database row, in kihon and in the saved settings. A later
        // activation could then find it wherever it looks.
        kihon.startupPassword = hashPasswordNoCase(QStringLiteral("later"));
        SaveClientSettings(kPc);
        // Only parameter texts added after this point would show a second question.
        const int before = int(m_input.parameterTexts.size());
        w->FormActivate();
        QCOMPARE(int(m_input.parameterTexts.size()), before);
        QCOMPARE(m_terminations, 0);
        QCOMPARE(loginSession.userNumber, userNumber);
    }

    // A start whose first activation cannot connect still asks at the first
    // activation that gets through.
    void loginWaitsForTheConnection()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow(true, QStringLiteral("open"));
        // A sqlite path under a missing folder makes the first connection fail.
        DbParams bad = p.params;
        bad.sqlitePath = p.root.path() + QStringLiteral("/nowhere/x.db");
        p.ad4.setConnectionParams(bad);
        auto w = makeWindow();
        w->FormActivate();
        // Unconnected, the activation asks nothing and stays unconnected.
        QVERIFY(m_input.parameterTexts.isEmpty());
        QVERIFY(!kihon.connected);
        p.ad4.setConnectionParams(p.params);
        m_input.typed << QStringLiteral("open");
        w->FormActivate();
        // The second activation connects, and only now asks the start-up password, once.
        QCOMPARE(m_input.parameterTexts.size(), 1);
        QCOMPARE(m_terminations, 0);
    }

    // Passwords an old version left in the clear are taken once, then kept as hashes.
    void clearPasswordsBecomeHashes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("this computer's start-up password") << 2;
        QTest::newRow("the settings text's start-up password") << 0;
    }

    void clearPasswordsBecomeHashes()
    {
        QFETCH(int, mode);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        // Mode 0 keeps the clear password in the settings text written to memo3. Mode 2 keeps it
        // in s3.
        p.addOwnRow(true, QString(), mode == 0 ? QStringLiteral("[設定]\r\nパスワード=open\r\n[END]") : QString());
        if (mode != 0)
            p.setOwn(QStringLiteral("s3"), QStringLiteral("open"));
        // Typed in upper case against the clear "open": one dialog, and the login passes.
        m_input.typed << QStringLiteral("OPEN");
        auto w = makeWindow();
        w->FormActivate();
        QCOMPARE(m_input.parameterTexts.size(), 1);
        QCOMPARE(m_terminations, 0);
        QString stored = p.own(QStringLiteral("s3"));
        // In mode 0 the hash is read back out of the memo3 settings text.
        if (mode == 0) {
            TKihon settings;
            ApplyClientSettingsText(settings, p.own(QStringLiteral("memo3")));
            stored = settings.startupPassword;
        }
        QVERIFY(isPasswordHash(stored));
        QVERIFY(verifyPasswordNoCase(QStringLiteral("open"), stored));
    }

    // ---- activations that stop ---------------------------------------------

    void activationStops_data()
    {
        // "completed" means the activation ran to the end, as shown by a non-empty window title.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<bool>("completed");
        QTest::newRow("missing data file") << 0 << "no data file" << "データファイルがありません。" << "確認" << true << false;
        QTest::newRow("missing registration row")
            << 2 << "no row" << "データベースに設定されていません、インストールしてください。" << "確認" << true << false;
        QTest::newRow("missing registration row on the server")
            << 1 << "no row" << "データベースに設定されていません、インストールしてください。" << "確認" << true << false;
        QTest::newRow("local mode needs no row") << 0 << "no row" << "" << "" << false << true;
        QTest::newRow("switched-off client")
            << 2 << "switched off" << "サーバー設定でこのパソコンは停止になっています。" << "" << true << false;
        QTest::newRow("the server computer is never switched off") << 1 << "switched off" << "" << "" << false << true;
        // A failed connection shows nothing and ends nothing, but does not complete either.
        QTest::newRow("failed connection") << 2 << "bad connection" << "" << "" << false << false;
    }

    void activationStops()
    {
        QFETCH(int, mode);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(bool, terminated);
        QFETCH(bool, completed);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        // "no row" adds none. "switched off" adds an inactive row, and every other setup an active
        // one.
        if (setup != u"no row")
            p.addOwnRow(setup != u"switched off", QStringLiteral("open"));
        if (setup == u"no data file") {
            // The fixture's own connection is closed before the database file is renamed. The
            // connection parameters then point at the renamed file.
            p.db().close();
            QVERIFY(QFile::rename(p.params.sqlitePath, p.params.sqlitePath + QStringLiteral(".away")));
            DbParams moved = p.params;
            moved.sqlitePath += QStringLiteral(".away");
            p.ad4.setConnectionParams(moved);
        } else if (setup == u"bad connection") {
            DbParams bad = p.params;
            bad.sqlitePath = p.root.path() + QStringLiteral("/nowhere/x.db");
            p.ad4.setConnectionParams(bad);
        }
        m_input.typed << QStringLiteral("open");
        auto w = makeWindow();
        w->FormActivate();
        // At most one message is shown per activation, and its caption is checked separately.
        QCOMPARE(m_dialogs->texts, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(m_dialogs->captions.constFirst(), caption);
        QCOMPARE(m_terminations, terminated ? 1 : 0);
        QCOMPARE(w->windowTitle().isEmpty(), !completed);
        // A failed connection leaves the timers on to retry it.
        QCOMPARE(w->timer1().isActive(), (completed || setup == u"bad connection") && mode != 0);
        if (!completed)
            QVERIFY2(m_input.parameterTexts.isEmpty(), "nobody is asked to log in after a stop");
        if (setup == u"bad connection") {
            // The buttons answer while the connection is missing; nothing opens.
            w->Buttonclk(1);
            QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("接続されていません。")});
            QCOMPARE(m_dialogs->captions.constLast(), QString());
            QVERIFY(m_opened.isEmpty());
        }
    }

    // ---- a start with the server down ---------------------------------------

    // The timers retry; until the login nothing that needs the database opens
    // a window; the first retry after the server is back asks the login.
    void startWithTheServerDown_data() { addEngineRows(); }
    // The other engine gets a closed port from a QTcpServer that listened and was shut, so
    // connecting finds nothing there.
    void startWithTheServerDown()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_PRACTICE(p, engine, 2);
        p.addOwnRow(true, QStringLiteral("open"));
        DbParams down = p.params;
        if (engine == u"sqlite") {
            down.sqlitePath = p.root.path() + QStringLiteral("/nowhere/x.db");
        } else {
            QTcpServer unused; // a port where nothing listens any more
            QVERIFY(unused.listen(QHostAddress::LocalHost));
            down.host = QStringLiteral("127.0.0.1");
            down.port = unused.serverPort();
            unused.close();
        }
        p.ad4.setConnectionParams(down);
        // Openings of these two forms are recorded, so the test can see whether either opens.
        recordOpening(QStringLiteral("サーバー設定"));
        recordOpening(QStringLiteral("データ印刷設定表"));
        m_input.typed << QStringLiteral("open");
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(!kihon.connected);
        QVERIFY(!w->loginPassed());
        QVERIFY(w->timer1().isActive());
        QVERIFY(w->timer2().isActive());

        QVERIFY(!w->action(QStringLiteral("menteg"))->isEnabled());
        // Four menu actions and one button give the five identical messages checked below.
        for (const char *name : {"passwordset0", "tyusyutug", "dataprintSetg", "tangog"})
            w->action(QString::fromLatin1(name))->trigger();
        w->Buttonclk(5);
        QCOMPARE(m_dialogs->texts, QStringList(5, QStringLiteral("接続されていません。")));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_input.parameterTexts.isEmpty());

        // The server is back; the retry waits its turn, then connects.
        p.ad4.setConnectionParams(p.params);
        // The first tick after the server is back does not connect yet. After the fake clock moves
        // five seconds, the next tick does.
        w->Timer1Timer();
        QVERIFY(!kihon.connected);
        m_clock->current = m_clock->current.addSecs(5);
        w->Timer1Timer();
        // QTRY_VERIFY keeps processing events until the login has passed.
        QTRY_VERIFY(w->loginPassed());
        QVERIFY(kihon.connected);
        QCOMPARE(m_input.parameterTexts.size(), 1);
        QCOMPARE(InputParams::parse(m_input.parameterTexts.constFirst()).formCaption, QStringLiteral("起動パスワード"));
        QCOMPARE(m_terminations, 0);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!w->action(QStringLiteral("menteg"))->isEnabled()); // a client never backs up
        // The timers are stopped and the two form names registered again with {}, so nothing from
        // this case keeps running.
        w->timer1().stop();
        w->timer2().stop();
        FormDispatcher::instance().registerForm(QStringLiteral("サーバー設定"), {});
        FormDispatcher::instance().registerForm(QStringLiteral("データ印刷設定表"), {});
    }

    // The login's answer is the user's key: 鈴木, added ahead of the others
    // while the dialog waited, logs in as 鈴木.
    void loginByKeyWhileUsersChange_data() { addEngineRows(); }
    void loginByKeyWhileUsersChange()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_PRACTICE(p, engine, 2);
        p.addOwnRow();
        p.addUser(QStringLiteral("田中"), QStringLiteral("tanaka"), true, 1);
        p.addUser(QStringLiteral("佐藤"), QStringLiteral("sato"), true, 2);
        // The new user is added with sortno 0 while the dialog is open, ahead of the others. The
        // typed answer is that user's password.
        m_input.whileOpen = [&p] { p.addUser(QStringLiteral("鈴木"), QStringLiteral("suzuki"), true, 0); };
        m_input.typed << QStringLiteral("suzuki");
        auto w = makeWindow();
        w->FormActivate();
        QCOMPARE(m_input.parameterTexts.size(), 1);
        // The login must carry the new user's own idno, looked up by name.
        const int suzuki = p.db()
                               .scalar(QStringLiteral("SELECT idno FROM hojo_t WHERE koumoku1 = ?"), {QStringLiteral("鈴木")})
                               .toInt();
        QCOMPARE(loginSession.userName, QStringLiteral("鈴木"));
        QCOMPARE(loginSession.userNumber, suzuki);
        QCOMPARE(w->action(QStringLiteral("siyosyajohog"))->text(), QStringLiteral("使用者 クライアントユーザー 鈴木"));
        w->timer1().stop();
        w->timer2().stop();
    }

    // ---- the help text's name in the working folder ---------------------------

    void helpTextName_data()
    {
        // before is the set of files present before activation, after the set left in the folder.
        // keptText is the content expected in the kept file.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("keptText");
        QTest::newRow("both: the old name goes")
            << QStringList{"trevixhelp.txt", "trevixhelp_l.txt"} << QStringList{"trevixhelp_l.txt"} << "trevixhelp_l.txt";
        QTest::newRow("only the old name: renamed")
            << QStringList{"trevixhelp.txt"} << QStringList{"trevixhelp_l.txt"} << "trevixhelp.txt";
        QTest::newRow("any letter case") << QStringList{"TrevixHelp.TXT"} << QStringList{"trevixhelp_l.txt"}
                                         << "TrevixHelp.TXT";
        QTest::newRow("only the new name")
            << QStringList{"trevixhelp_l.txt"} << QStringList{"trevixhelp_l.txt"} << "trevixhelp_l.txt";
        QTest::newRow("neither") << QStringList{"other.txt"} << QStringList{"other.txt"} << "";
    }
    void helpTextName()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, keptText);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        QTemporaryDir work;
        // Each file's content is its own name, so the kept file's content tells which one
        // survived.
        for (const QString &name : before)
            writeProgramFile(work.filePath(name), name);
        // The activation works in the current directory, so it is switched to the temporary folder
        // and restored right after.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        auto w = makeWindow();
        w->FormActivate();
        QDir::setCurrent(saved);
        // entryList sorted by name, files only.
        QCOMPARE(QDir(work.path()).entryList(QDir::Files, QDir::Name), after);
        if (!keptText.isEmpty()) {
            QFile kept(work.filePath(QStringLiteral("trevixhelp_l.txt")));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(kept.readAll()), keptText);
        }
    }

    // ---- one whole activation with the real login dialog, on both engines ---

    void fullActivation_data() { addEngineRows(); }
    void fullActivation()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_PRACTICE(p, engine, 2);
        const int ownIdno = p.addOwnRow();
        p.addUser(QStringLiteral("佐藤"), QString(), true, 1);
        p.addUser(QStringLiteral("鈴木"), QStringLiteral("bravo"), true, 2);
        // The real dialogs are registered, so the login goes through the actual input dialog.
        registerCoreDialogs();

        // The handler waits until the dialog is active, then types the second user's password and
        // presses Return.
        whenShown<TCInputF>(this, [](TCInputF *dialog) {
            // Typed once the window is active (its activation starts it afresh).
            QVERIFY(showActive(dialog));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("ユーザーパスワード"));
            QTest::keyClicks(dialog->edit(), QStringLiteral("bravo"));
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });

        auto w = makeWindow();
        w->FormActivate();
        QCOMPARE(m_terminations, 0);
        // Number 2 is the second user added, the one whose password was typed.
        QCOMPARE(loginSession.userNumber, 2);
        QCOMPARE(loginSession.userName, QStringLiteral("鈴木"));
        QCOMPARE(w->windowTitle(), QStringLiteral("カルテメイン画面 (クライアント版) "));
        // The extraction work table name is derived from this computer's own row idno.
        QCOMPARE(kihon.extractionWorkTable, schema::extractionTableName(ownIdno));
        QVERIFY(w->timer1().isActive() && w->timer2().isActive() && w->timer3().isActive());
        QVERIFY(w->action(QStringLiteral("verup3"))->isVisible());
        QVERIFY(!w->action(QStringLiteral("verup1"))->isVisible());
        QVERIFY(!w->action(QStringLiteral("menteg"))->isEnabled());
        QVERIFY(w->action(QStringLiteral("henkomsg"))->isVisible());
        QCOMPARE(w->action(QStringLiteral("siyosyajohog"))->text(), QStringLiteral("使用者 クライアントユーザー 鈴木"));

        // Back to the main window: a few statements, not one per setting
        // (each is a round trip to a server); a setting changed meanwhile
        // is seen all the same.
        SettingsRows(AD4->session(), kPc).setOwnValue(QStringLiteral("memo2"),
                                                      QStringLiteral("[入力用]\r\nkoumoku=9\r\n[END]\r\n"));
        int sent = 0;
        // On sqlite each statement started bumps sent. On the other engine no connection is
        // returned, and sent stays 0.
        if (sqlite3 *db = SqliteConnection(AD4->session()))
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, [](unsigned, void *count, void *, void *) {
                ++*static_cast<int *>(count);
                return 0;
            }, &sent);
        w->FormActivate();
        // The trace is removed before any other statement runs.
        if (sqlite3 *db = SqliteConnection(AD4->session()))
            sqlite3_trace_v2(db, 0, nullptr, nullptr);
        // The whole repeat activation may send at most four statements.
        QVERIFY2(sent <= 4, qPrintable(QString::number(sent)));
        QCOMPARE(m_terminations, 0);
        QVERIFY(kihon.inputWidthsText.contains(QStringLiteral("koumoku=9")));
        QCOMPARE(kihon.extractionWorkTable, schema::extractionTableName(ownIdno));
        w->timer1().stop();
        w->timer2().stop();
    }

    // The second row's own memo2 holds an input block with no [END] line, between other blocks
    // that must survive.
    void definitionChangeFileAppliedOnce_data()
    {
        QTest::addColumn<QString>("memo2");
        QTest::newRow("seed widths") << QString();
        QTest::newRow("block without an end line")
            << QStringLiteral("[印刷用]\r\nx=1\r\n[END]\r\n[入力用]\r\nkoumoku=1\r\n\r\n[他]\r\nkeep=1\r\n[END]\r\n");
    }

    void definitionChangeFileAppliedOnce()
    {
        QFETCH(QString, memo2);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        // Without own blocks, memo2 is read back as the fixture seeded it, so the later
        // comparisons have a baseline.
        const bool ownBlocks = !memo2.isEmpty();
        if (ownBlocks)
            p.setOwn(QStringLiteral("memo2"), memo2);
        else
            memo2 = p.own(QStringLiteral("memo2"));
        // A file that names a block it does not carry changes nothing.
        writeProgramFile(p.programFolder + QStringLiteral("/定義変更.txt"),
                         QStringLiteral("[変更項目]\r\n項目=入力用\r\n[END]\r\n"));
        // teigisyusei() is called directly below and needs a live connection first.
        QVERIFY(p.ad4.Connect());
        // The first two calls both return an empty string and leave memo2 as it was.
        QCOMPARE(teigisyusei(p.db(), p.programFolder, kPc, kihon), QString());
        QCOMPARE(p.own(QStringLiteral("memo2")), memo2);
        // Nor does one cut short inside that block: not stored, not marked done.
        writeProgramFile(p.programFolder + QStringLiteral("/定義変更.txt"),
                         QStringLiteral("[変更項目]\r\n項目=入力用\r\n[END]\r\n[入力用]\r\nkoumoku=250,26"));
        QCOMPARE(teigisyusei(p.db(), p.programFolder, kPc, kihon), QString());
        QCOMPARE(p.own(QStringLiteral("memo2")), memo2);
        // A complete file with eight widths, applied by the next activation.
        writeProgramFile(p.programFolder + QStringLiteral("/定義変更.txt"),
                         QStringLiteral("[変更項目]\r\n項目=入力用\r\n[END]\r\n[入力用]\r\n"
                                        "koumoku=250,260,270,280,290,300,310,320\r\n[END]\r\n"));
        auto w = makeWindow();
        w->FormActivate();
        QString stored = p.own(QStringLiteral("memo2"));
        QCOMPARE(GetSectionValue(stored, QStringLiteral("入力用"), QStringLiteral("koumoku")),
                 QStringLiteral("250,260,270,280,290,300,310,320"));
        // Besides the widths, the block gets its 更新 entry set to 完了. That mark is what stops the
        // file being applied again.
        QCOMPARE(GetSectionValue(stored, QStringLiteral("入力用"), QStringLiteral("更新")), QStringLiteral("完了"));
        // The first width, 250, is what the input control koumoku1 now gets.
        QCOMPARE(AD4->controlwidthsyutoku(QStringLiteral("koumoku1"), kihon.inputWidthsText), 250);
        if (ownBlocks) {
            QCOMPARE(GetSectionValue(stored, QStringLiteral("他"), QStringLiteral("keep")), QStringLiteral("1"));
            QCOMPARE(GetSectionValue(stored, QStringLiteral("印刷用"), QStringLiteral("x")), QStringLiteral("1"));
        }

        // A width changed afterwards stays: the file is applied once.
        SetSectionValue(stored, QStringLiteral("入力用"), QStringLiteral("koumoku"), QStringLiteral("999,1,1,1,1,1,1,1"));
        p.setOwn(QStringLiteral("memo2"), stored);
        w->FormActivate();
        QCOMPARE(p.own(QStringLiteral("memo2")), stored);
    }

    void printDefinitionFile_data()
    {
        QTest::addColumn<int>("mode");
        // storedDate 0 means no stored row. Otherwise the stored row's n holds that date before
        // the import.
        QTest::addColumn<int>("storedDate");   // 0: no row
        QTest::addColumn<int>("fileDate");
        QTest::addColumn<bool>("imported");
        // The file is imported only when it is newer than the stored row, or when no row is
        // stored. A client (mode 2) deletes the file without storing it.
        QTest::newRow("newer") << 0 << 20200101 << 20230101 << true;
        QTest::newRow("older") << 1 << 20230101 << 20200101 << false;
        QTest::newRow("same date") << 0 << 20230101 << 20230101 << false;
        QTest::newRow("missing row") << 1 << 0 << 20230101 << true;
        QTest::newRow("client deletes unread") << 2 << 0 << 20230101 << false;
    }

    void printDefinitionFile()
    {
        QFETCH(int, mode);
        QFETCH(int, storedDate);
        QFETCH(int, fileDate);
        QFETCH(bool, imported);
        // The same check function is installed as the window uses, so refusals read alike.
        setPrintDefinitionCheck(&PrintDefinitionFault);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        QVERIFY(p.ad4.Connect());
        // Without the starting layout of that name: the case says what is stored.
        p.db().exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 = ?"), {QStringLiteral("予約領収書")});
        if (storedDate)
            p.db().exec(QStringLiteral("INSERT INTO set_t (key, s1, n, memo1) VALUES ('印刷設定', ?, ?, ?)"),
                        {QStringLiteral("予約領収書"), storedDate, QStringLiteral("old")});
        const QString folder = p.programFolder;
        // This subfolder in the program folder must survive the import.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/0印刷定義フォルダ")));
        writeProgramFile(folder + QStringLiteral("/印刷定義A.txt"), printDefinitionFileText(QStringLiteral("予約領収書"), fileDate));
        writeProgramFile(folder + QStringLiteral("/印刷定義B.txt"), printDefinitionFileText(QStringLiteral("別"), fileDate));

        // One call takes one file: A here, leaving B for the next call. A is deleted whether
        // imported or not.
        const PrintDefinitionImport first = InsatuteigiSet(p.db(), folder, mode);
        QCOMPARE(first.file, QStringLiteral("印刷定義A.txt"));
        QCOMPARE(first.refusal, QString());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/印刷定義A.txt")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/印刷定義B.txt")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/0印刷定義フォルダ")).isDir());
        const auto row = p.db().firstRow(
            QStringLiteral("SELECT n, memo1, s FROM set_t WHERE key = '印刷設定' AND s1 = ?"), {QStringLiteral("予約領収書")});
        // One row exists if one was stored before or the file was imported, and none otherwise.
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE s1 = ?"), {QStringLiteral("予約領収書")}).toInt(),
                 (storedDate || imported) ? 1 : 0);
        if (imported) {
            QVERIFY(row);
            QCOMPARE(row->value(0).toInt(), fileDate);
            QCOMPARE(row->value(1).toString(), kPrintLayout);
            // An imported row leaves its s column empty.
            QCOMPARE(row->value(2).toString(), QString());
        } else if (storedDate) {
            QCOMPARE(row->value(0).toInt(), storedDate);
            QCOMPARE(row->value(1).toString(), QStringLiteral("old"));
        }
        // The next file is taken by the next call.
        QCOMPARE(InsatuteigiSet(p.db(), folder, mode).file, QStringLiteral("印刷定義B.txt"));
        QCOMPARE(InsatuteigiSet(p.db(), folder, mode).file, QString());
    }

    // A file that does not read whole, or whose layout does not, replaces
    // nothing: it stays where it is and the operator is told which and why.
    void printDefinitionFileThatDoesNotReadIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QString good = printDefinitionFileText(QStringLiteral("予約領収書"), 20300101);
        const QString head = QStringLiteral("[設定]\r\n定義名=予約領収書\r\n日付=20300101\r\n[END]\r\n");
        QString cut = good;
        // Characters are chopped until the CP932 encoding is at most 700 bytes. That cuts the file
        // inside its definition block.
        while (cp932Length(cut) > 700)
            cut.chop(1);
        QTest::newRow("cut to 700 bytes") << toCp932(cut) << "[定義]が[END]で終わっていません。ファイルが途中で切れています";
        QTest::newRow("its settings only") << toCp932(head) << "[定義]がありません";
        QTest::newRow("an empty layout") << toCp932(head + QStringLiteral("[定義]\r\n[END]\r\n")) << "[定義]が空です";
        QTest::newRow("no name") << toCp932(QString(good).replace(QStringLiteral("定義名=予約領収書"), QString()))
                                 << "[設定]に定義名がありません";
        QByteArray damaged = toCp932(good);
        // Two bytes and a line break are inserted after the first CRLF found from byte 300 on.
        damaged.insert(damaged.indexOf("\r\n", 300) + 2, "\xFF\xFE\r\n");
        QTest::newRow("bytes of no code page") << damaged << "文字の読めないファイルです";
        QTest::newRow("a length that is no number")
            << toCp932(head + QStringLiteral("[定義]\r\n1=0,基本,上余白=abc\r\n2=0,横文字,店名;文字=山田\r\n[END]\r\n"))
            << "'abc' は正しい数値ではありません。";
        QTest::newRow("a layout of nothing")
            << toCp932(head + QStringLiteral("[定義]\r\n1=0,基本,用紙=A5\r\n[END]\r\n")) << "印刷するものが何もない定義です";
    }

    void printDefinitionFileThatDoesNotReadIsKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // The check is installed before the direct call, so the refusal reasons come from it.
        setPrintDefinitionCheck(&PrintDefinitionFault);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        QVERIFY(p.ad4.Connect());
        p.db().exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 = ?"), {QStringLiteral("予約領収書")});
        // The stored row is dated 20200101, older than the file's 20300101. A file that read would
        // therefore replace it.
        p.db().exec(QStringLiteral("INSERT INTO set_t (key, s1, n, memo1) VALUES ('印刷設定', ?, ?, ?)"),
                    {QStringLiteral("予約領収書"), 20200101, kPrintLayout});
        const QString bad = p.programFolder + QStringLiteral("/印刷定義A.txt");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        writeProgramFile(p.programFolder + QStringLiteral("/印刷定義B.txt"), printDefinitionFileText(QStringLiteral("別"), 20300101));
        // The stored row is queried afresh on each call, so later checks see what the window left.
        const auto stored = [&] {
            return p.db().firstRow(QStringLiteral("SELECT n, memo1 FROM set_t WHERE key = '印刷設定' AND s1 = ?"),
                                   {QStringLiteral("予約領収書")});
        };

        // Called directly, the import names the refused file and gives the reason. It keeps the
        // file and the stored row.
        const PrintDefinitionImport refused = InsatuteigiSet(p.db(), p.programFolder, 0);
        QCOMPARE(refused.file, QStringLiteral("印刷定義A.txt"));
        QCOMPARE(refused.refusal, reason);
        QVERIFY(QFile::exists(bad));
        QCOMPARE(stored()->value(0).toInt(), 20200101);
        QCOMPARE(stored()->value(1).toString(), kPrintLayout);

        // The window tells it once, then takes the files after it.
        auto w = makeWindow();
        // The window's first activation reaches the same refusal and shows its message.
        w->FormActivate();
        const QString told = PrintDefinitionRefusalMessage(refused);
        QCOMPARE(told, QStringLiteral("印刷定義ファイル(印刷定義A.txt)を読み込めませんでした。") + reason
                           + QStringLiteral("。登録されている印刷定義はそのままです。"));
        QCOMPARE(m_dialogs->texts.count(told), 1);
        // A second activation does not show it again. It passes over A and imports B, deleting B.
        w->FormActivate();
        QCOMPARE(m_dialogs->texts.count(told), 1);
        QVERIFY(QFile::exists(bad));
        QVERIFY(!QFile::exists(p.programFolder + QStringLiteral("/印刷定義B.txt")));
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND s1 = ?"), {QStringLiteral("別")})
                     .toInt(),
                 1);
        QCOMPARE(stored()->value(1).toString(), kPrintLayout);
    }
};

QTEST_MAIN(TestMainWindowActivation)
#include "tst_main_window_activation_db.moc"
