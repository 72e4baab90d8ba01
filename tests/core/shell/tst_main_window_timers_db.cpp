// The main window's timers: the date following the clock, the lost and
// mended connection on both engines, and the commands in this computer's
// mailbox.
#include "support/MainWindowFixture.h"

#include "core/helpers/Dates.h"
#include "core/speech/VoiceQueue.h"

#include <QAction>

#include <functional>

using namespace quenlar;
using namespace quenlar::test;

class TestMainWindowTimers : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    // ---- timers ------------------------------------------------------------------

    void dateFollowsTheClock()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow();
        m_clock->current = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 50));
        auto w = makeWindow();
        w->FormActivate();
        w->timer1().stop();
        w->timer2().stop();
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
                createInitialDatabase(p.db());
                p.addOwnRow();
            };
        }
        w->Timer1Timer();
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("切断されました。")});
        QCOMPARE(m_dialogs->captions, QStringList{QString()});
        QCOMPARE(m_dialogs->timer1Running, QList<bool>{false}); // the timer waits while the box is up
        QVERIFY(w->timer1().isActive());
        QVERIFY(!kihon.connected);
        w->Buttonclk(1);
        QCOMPARE(m_dialogs->texts.constLast(), QStringLiteral("接続されていません。"));
        m_dialogs->texts.clear();

        mend();
        w->Timer1Timer(); // reconnects
        QVERIFY(kihon.connected);
        w->Timer1Timer(); // polls again
        QVERIFY(kihon.connected);
        QVERIFY2(m_dialogs->texts.isEmpty(), qPrintable(m_dialogs->texts.join(u'|')));
        w->timer1().stop();
        w->timer2().stop();
    }

    void mailboxCommands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("client") << 2;
        QTest::newRow("server computer ignores it") << 1;
    }

    void mailboxCommands()
    {
        QFETCH(int, mode);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        w->timer1().stop();
        w->timer2().stop();
        QAction *fiscal = w->action(QStringLiteral("nendog"));
        QVERIFY(!fiscal->isVisible());

        const QString lockMemo = QStringLiteral("[年度設定]\r\nロック=する\r\n年月日=20260401\r\n[END]\r\n");
        p.rows().setValue(settingkey::Server, QStringLiteral("memo2"), lockMemo);
        p.setOwn(QStringLiteral("s1"), QStringLiteral("年度時刻設定"));
        m_speech->spoken.clear();
        w->Timer1Timer();
        QCOMPARE(fiscal->isVisible(), mode == 2);
        if (mode == 2)
            QCOMPARE(fiscal->text(), QStringLiteral("年度設定 ") + FormatYmd(20260401, QStringLiteral("年月日")) + u'～'
                                         + FormatYmd(20270331, QStringLiteral("年月日")));
        // The command stays for the data windows; it is acted on once.
        p.rows().setValue(settingkey::Server, QStringLiteral("memo2"),
                          QStringLiteral("[年度設定]\r\nロック=しない\r\n年月日=20250401\r\n[END]\r\n"));
        const QString caption = fiscal->text();
        w->Timer1Timer();
        w->Timer1Timer();
        QCOMPARE(fiscal->text(), caption);
        QCOMPARE(p.own(QStringLiteral("s1")), QStringLiteral("年度時刻設定"));
        QCOMPARE(int(m_speech->spoken.count(QStringLiteral("<stop>"))), 1);
        QVERIFY(m_dialogs->texts.isEmpty());

        // A restore elsewhere: the message, the mailbox cleared, "更新" spoken.
        p.setOwn(QStringLiteral("s1"), QStringLiteral("復元処理"));
        w->Timer1Timer();
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。")});
        QCOMPARE(m_dialogs->captions, QStringList{QStringLiteral("確認")});
        QCOMPARE(p.own(QStringLiteral("s1")), QString());
        VoiceQueue::current().Timer1Timer();
        QCOMPARE(m_speech->spoken.constLast(), QStringLiteral("更新"));
        w->Timer1Timer();
        QCOMPARE(m_dialogs->texts.size(), 1);
    }
};

QTEST_MAIN(TestMainWindowTimers)
#include "tst_main_window_timers_db.moc"
