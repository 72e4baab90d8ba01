// The main window's timers: the date following the clock, the lost and
// mended connection on both engines, and the commands in this computer's
// mailbox.
#include "support/MainWindowFixture.h"
#include "core/data/LoginSession.h"
#include "support/SilentServers.h"
#include "setup/SeedTexts.h"

#include "core/data/ChangeNotices.h"
#include "core/helpers/Dates.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTcpServer>

#include <functional>

using namespace quenlar;
using namespace quenlar::test;

class TestMainWindowTimers : public MainWindowTest
{
    Q_OBJECT

    // The main window once activated, its timers stopped: the test ticks them.
    std::unique_ptr<TAMinmenuF> activatedWindowWithoutTimers()
    {
        auto w = makeWindow();
        w->FormActivate();
        w->timer1().stop();
        w->timer2().stop();
        return w;
    }

private Q_SLOTS:
    // ---- timers ------------------------------------------------------------------

    void dateFollowsTheClock()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow();
        m_clock->current = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 50));
        auto w = activatedWindowWithoutTimers();
        // Session state (a temporary table) survives the check of the connection.
        p.ad4.session().exec(QStringLiteral("CREATE TEMP TABLE keep_me (x INTEGER)"));
        w->Timer2Timer();
        QCOMPARE(kihon.today, 20261214);
        m_clock->current = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 8));
        w->Timer2Timer();
        QCOMPARE(kihon.today, 20261215);
        QVERIFY(kihon.connected);
        p.ad4.session().exec(QStringLiteral("SELECT COUNT(*) FROM keep_me"));
    }

    void lostConnection_data() { addEngineRows(); }
    void lostConnection()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_PRACTICE(p, engine, 2);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(kihon.connected);

        // The server goes away under the open session.
        std::function<void()> mend;
        if (engine == u"sqlite") {
            const QString file = p.params.sqlitePath;
            p.db().close();
            p.ad4.session().close();
            QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
            mend = [file] {
                QFile::remove(file);
                QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
            };
        } else {
            const QString name = p.params.database;
            DbParams server = p.params;
            server.database.clear();
            QVERIFY(DbSession::dropPostgresDatabase(server, name));
            mend = [&p, server, name] {
                QVERIFY(DbSession::createPostgresDatabase(server, name));
                QString error;
                QVERIFY2(p.db().open(p.params, &error), qPrintable(error));
                createInitialDatabase(p.db(), defaultSeedTexts());
                p.addOwnRow();
            };
        }
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("切断されました。")});
        QCOMPARE(m_dialogs->captions, QStringList{QString()});
        QCOMPARE(m_dialogs->timer1Running, QList<bool>{false}); // the timer waits while the box is up
        QVERIFY(w->timer1().isActive());
        QVERIFY(!kihon.connected);
        w->Buttonclk(1);
        QCOMPARE(m_dialogs->texts.constLast(), QStringLiteral("接続されていません。"));
        m_dialogs->texts.clear();

        mend();
        w->Timer1Timer(); // reconnects (a server is reached off the GUI thread)
        QTRY_VERIFY(kihon.connected);
        w->Timer1Timer(); // polls again
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QVERIFY(kihon.connected);
        QVERIFY2(m_dialogs->texts.isEmpty(), qPrintable(m_dialogs->texts.join(u'|')));
        w->timer1().stop();
        w->timer2().stop();
    }

    // A server that accepts the connection and never answers: the attempts
    // run off the GUI thread, so keys are handled while one waits.
    void silentServerKeepsKeysAnswered_data() { addEngineRows(); }
    void silentServerKeepsKeysAnswered()
    {
        QFETCH(QString, engine);
        if (engine == u"sqlite")
            QSKIP("a database file has no server to wait for");
        QUENLAR_OPEN_PRACTICE(p, engine, 2);
        p.addOwnRow();
        QTcpServer silent; // the kernel accepts; nobody ever answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        DbParams params = p.params;
        params.host = QStringLiteral("127.0.0.1");
        params.port = silent.serverPort();
        p.ad4.setConnectionParams(params);
        auto w = makeWindow();
        w->FormActivate(); // the first connection gives up after its timeout
        QVERIFY(!kihon.connected);
        QVERIFY(w->timer1().isActive());

        struct KeyClock : QObject {
            QElapsedTimer sent;
            qint64 worst = 0;
            int handled = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress) {
                    worst = qMax(worst, sent.elapsed());
                    ++handled;
                }
                return false;
            }
        } keys;
        QPushButton *target = w->button(1);
        target->installEventFilter(&keys);
        m_clock->current = m_clock->current.addSecs(5);
        w->Timer1Timer(); // an attempt starts and waits on the server
        QVERIFY(w->reconnector().attemptRunning());
        int sent = 0;
        QElapsedTimer span;
        span.start();
        // Keys while the attempt waits and the timers tick on.
        while (w->reconnector().attemptRunning() && span.elapsed() < 10000) {
            if (keys.handled == sent) {
                keys.sent.start();
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
                ++sent;
            }
            QTest::qWait(20);
        }
        QVERIFY(!w->reconnector().attemptRunning());
        QVERIFY(sent >= 10);
        QVERIFY(!kihon.connected);
        // The goal is 100 ms; the bound leaves room for a loaded machine and
        // still lies far below the connect timeout (2 s) a waiting key would show.
        QVERIFY2(keys.worst < 1000, qPrintable(QString::number(keys.worst)));
        // The next attempt waits longer.
        QCOMPARE(w->reconnector().nextAttempt(), m_clock->current.addSecs(10));
        w->timer1().stop();
        w->timer2().stop();
    }

    // A server that stops answering an open connection: the mailbox read
    // and the check of the connection wait off the GUI thread, keys are
    // handled throughout, and a read past its deadline is a lost connection,
    // said once.
    void stalledServerKeepsKeysAnswered()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("postgres"), 2);
        p.addOwnRow();
        StallingProxy proxy(p.params.host, p.params.port);
        QVERIFY(proxy.port() > 0);
        DbParams params = p.params;
        params.host = QStringLiteral("127.0.0.1");
        params.port = proxy.port();
        p.ad4.setConnectionParams(params);
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(kihon.connected);
        w->timer1().stop();
        w->timer2().stop();
        AD4->polls().setDeadline(1000);

        // The timers tick quickly, so a poll that held the GUI thread would
        // hold the keys driven meanwhile.
        w->timer1().setInterval(100);
        w->timer2().setInterval(100);
        proxy.stall(6000);
        QElapsedTimer span;
        span.start();
        w->timer1().start();
        w->timer2().start();
        KeyLatency keys;
        keys.drive(w->button(1), [] { return kihon.connected; }, 8000);
        w->timer1().stop();
        w->timer2().stop();
        QVERIFY2(keys.worst < 200, qPrintable(QString::number(keys.worst)));
        QVERIFY(keys.handled >= 10);
        QVERIFY(!kihon.connected);
        QVERIFY(span.elapsed() < 6000); // given up before the server answered again
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("切断されました。")});

        // The server answers again: the connection comes back, the polls go on.
        QTest::qWait(qMax(0, 6000 - int(span.elapsed())) + 100);
        m_clock->current = m_clock->current.addSecs(60);
        w->Timer1Timer();
        QTRY_VERIFY(kihon.connected);
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QVERIFY(kihon.connected);
        QCOMPARE(m_dialogs->texts.size(), 1);
    }

    // A server that accepts and then never answers a setting the operator
    // changes: answered once the deadline passes, and the setting is kept
    // once the connection comes back.
    void stalledServerIsSaidOnceAndTheMenuGoesOn()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("postgres"), 2);
        p.addOwnRow();
        StallingProxy proxy(p.params.host, p.params.port);
        QVERIFY(connectThrough(proxy, p.params));
        auto w = activatedWindowWithoutTimers();
        const bool echo = kihon.typingEcho;
        checkStalledKey(proxy, {
            .press = [&] { runGuarded([&] { w->action(QStringLiteral("nyuryokuyomig"))->trigger(); }); },
            .saidNoAnswer = [&] { return int(m_dialogs->texts.count(kServerNoAnswer)); },
            .tick =
                [&] {
                    m_clock->current = m_clock->current.addSecs(60);
                    w->Timer2Timer();
                },
            .worked = [&] { return kihon.typingEcho != echo; },
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_dialogs->texts.contains(QStringLiteral("切断されました。")));
    }

    // A window closing while the server stalls: the main window's
    // activation asks the server nothing of its own, says the stall once
    // and leaves the connection to the reconnector.
    void activationDuringAStallWaitsOneDeadline()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("postgres"), 2);
        p.addOwnRow();
        StallingProxy proxy(p.params.host, p.params.port);
        QVERIFY(connectThrough(proxy, p.params));
        auto w = activatedWindowWithoutTimers();
        QVERIFY(kihon.connected);
        proxy.stall(4000);
        QElapsedTimer activation;
        activation.start();
        runGuarded([&] { w->FormActivate(); });
        // Back while the server is still silent: one answer deadline (300 ms
        // here), no check before it, no reconnection after it.
        QVERIFY2(activation.elapsed() < 2000, qPrintable(QString::number(activation.elapsed())));
        QCOMPARE(m_dialogs->texts.count(kServerNoAnswer), 1);
        QVERIFY(!kihon.connected);
        // Activations meanwhile wait for nothing and say nothing more.
        activation.restart();
        runGuarded([&] { w->FormActivate(); });
        QVERIFY(activation.elapsed() < 200);
        QCOMPARE(m_dialogs->texts.count(kServerNoAnswer), 1);
        // Once the server answers, the reconnector brings it back.
        QTRY_VERIFY_WITH_TIMEOUT((m_clock->current = m_clock->current.addSecs(60), w->Timer2Timer(), kihon.connected), 15000);
        runGuarded([&] { w->FormActivate(); });
        QVERIFY(kihon.connected);
        QCOMPARE(m_dialogs->texts.count(kServerNoAnswer), 1);
    }

    // A server restarted under an idle connection: the activation sees the
    // connection closed and opens a new one at once.
    void activationReopensAConnectionTheServerClosed()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("postgres"), 2);
        p.addOwnRow();
        auto w = activatedWindowWithoutTimers();
        QVERIFY(kihon.connected);
        DbSession admin;
        QVERIFY(admin.open(p.params));
        const int pid = AD4->session().scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        admin.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        admin.close();
        QTRY_VERIFY(AD4->session().closedByServer());
        runGuarded([&] { w->FormActivate(); });
        QVERIFY(m_dialogs->texts.isEmpty());
        QVERIFY(kihon.connected);
        QVERIFY(AD4->session().scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt() != pid);
    }

    void mailboxCommands_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        QTest::newRow("client sqlite") << "sqlite" << 2;
        QTest::newRow("client postgres") << "postgres" << 2;
        QTest::newRow("server computer ignores it") << "sqlite" << 1;
    }

    void mailboxCommands()
    {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        QUENLAR_OPEN_PRACTICE(p, engine, mode);
        p.addOwnRow();
        auto w = activatedWindowWithoutTimers();
        QAction *fiscal = w->action(QStringLiteral("nendog"));
        QVERIFY(!fiscal->isVisible());

        const QString lockMemo = QStringLiteral("[年度設定]\r\nロック=する\r\n年月日=20260401\r\n[END]\r\n");
        p.rows().setValue(settingkey::Server, QStringLiteral("memo2"), lockMemo);
        p.setOwn(QStringLiteral("s1"), QStringLiteral("年度時刻設定"));
        m_speech->spoken.clear();
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(fiscal->isVisible(), mode == 2);
        if (mode == 2)
            QCOMPARE(fiscal->text(), QStringLiteral("年度設定 ") + FormatYmd(20260401, QStringLiteral("年月日")) + u'～'
                                         + FormatYmd(20270331, QStringLiteral("年月日")));
        const QString lockedCaption = fiscal->text();
        // Each notice is acted on as read and taken out of the mailbox; on
        // the server computer it is left alone (and speech stopped once).
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(p.own(QStringLiteral("s1")), mode == 2 ? QString() : QStringLiteral("年度時刻設定"));
        QCOMPARE(int(m_speech->spoken.count(QStringLiteral("<stop>"))), 1);
        // Off, then on again: every change is followed.
        p.rows().setValue(settingkey::Server, QStringLiteral("memo2"),
                          QStringLiteral("[年度設定]\r\nロック=しない\r\n年月日=20260401\r\n[END]\r\n"));
        p.setOwn(QStringLiteral("s1"), QStringLiteral("年度時刻設定"));
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        if (mode == 2)
            QCOMPARE(fiscal->text(), QStringLiteral("年度設定 しないに設定"));
        p.rows().setValue(settingkey::Server, QStringLiteral("memo2"), lockMemo);
        p.setOwn(QStringLiteral("s1"), QStringLiteral("年度時刻設定"));
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(fiscal->isVisible(), mode == 2);
        if (mode == 2) {
            QCOMPARE(fiscal->text(), lockedCaption);
            QCOMPARE(p.own(QStringLiteral("s1")), QString());
            QCOMPARE(int(m_speech->spoken.count(QStringLiteral("<stop>"))), 3);
        } else {
            QCOMPARE(int(m_speech->spoken.count(QStringLiteral("<stop>"))), 1);
        }
        QVERIFY(m_dialogs->texts.isEmpty());

        // A restore elsewhere: the message, the mailbox cleared, "更新" spoken.
        // The mailbox is empty while the box waits, so an open list window
        // polling meanwhile does not show the same box again.
        p.setOwn(QStringLiteral("s1"), QStringLiteral("復元処理"));
        // A list window that read the notice before it left the mailbox is
        // not told again while the box waits.
        QStringList mailboxWhileShown;
        bool toldTwice = true;
        m_dialogs->whileShown = [&] {
            mailboxWhileShown << p.own(QStringLiteral("s1"));
            toldTwice = tellRestoreOnce([] {});
        };
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        m_dialogs->whileShown = {};
        QCOMPARE(mailboxWhileShown, QStringList{QString()});
        QVERIFY(!toldTwice);
        // The next restore is told again.
        QVERIFY(tellRestoreOnce([] {}));
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。")});
        QCOMPARE(m_dialogs->captions, QStringList{QStringLiteral("確認")});
        QCOMPARE(p.own(QStringLiteral("s1")), QString());
        // "更新", then where the focus is once the window is back in front.
        QTRY_VERIFY(!m_speech->spoken.isEmpty() && m_speech->spoken.constLast().startsWith(QStringLiteral("更新")));
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(m_dialogs->texts.size(), 1);

        // The login users changed at the server: the logged-in user's name follows.
        const int user = int(p.db().insertReturning(
            QStringLiteral("INSERT INTO hojo_t (koumoku1, chk1, sortno) VALUES (?, ?, 1)"),
            {QStringLiteral("新しい名前"), true}, QStringLiteral("idno")));
        loginSession.userNumber = user;
        p.setOwn(QStringLiteral("s1"), QStringLiteral("ユーザー設定"));
        w->Timer1Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(loginSession.userName, QStringLiteral("新しい名前"));
        QVERIFY(w->action(QStringLiteral("siyosyajohog"))->text().endsWith(QStringLiteral("新しい名前")));
        QCOMPARE(p.own(QStringLiteral("s1")), QString());
    }
};

QTEST_MAIN(TestMainWindowTimers)
#include "tst_main_window_timers_db.moc"
