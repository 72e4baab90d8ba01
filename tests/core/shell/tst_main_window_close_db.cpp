// Closing the main window with its automatic backup, and the version
// written back into the basic definition file and this computer's row once
// a run.
#include "support/MainWindowFixture.h"

#include "core/data/DefinitionFileCipher.h"
#include "core/helpers/ParamText.h"
#include "core/widgets/BackupProgress.h"
#include "core/shell/ProgramStart.h"
#include "platform/db/Backup.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <sys/wait.h>
#include <unistd.h>

using namespace quenlar;
using namespace quenlar::test;

// Checks what closing the main window does with the automatic backup, and how the program version
// is written back once per run. Each case opens a practice database through the fixture macros and
// points the 'sever' row at a shared folder under the temporary root. It then makes the window and
// calls FormActivate before closing it or calling versave. Results are read from the shared
// AutoBackUp folder, from the notices and speech the fixture collects, and from the decrypted
// basic definition file and this computer's set_t row. Globals such as kihon, DBSeti and
// basicDefinitionText are set by hand between steps, so each step relies on the ones before it.
class TestMainWindowClose : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    // ---- close ---------------------------------------------------------------------

    void backupAtClose_data()
    {
        // Mode 0 rows are the local ones and mode 2 the client one, as the row names say; changed
        // is copied into kihon.changedInThisRun before the close.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("changed");
        QTest::newRow("local after a change") << 0 << true;
        QTest::newRow("local without a change") << 0 << false;
        QTest::newRow("client never backs up") << 2 << true;
    }

    void backupAtClose()
    {
        QFETCH(int, mode);
        QFETCH(bool, changed);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        const QString shared = p.root.path() + QStringLiteral("/共有");
        QVERIFY(QDir().mkpath(shared));
        // The 'sever' row gets chk1 set and s2 naming the shared folder; the backup is looked for
        // under that folder's AutoBackUp.
        p.db().exec(QStringLiteral("UPDATE set_t SET chk1 = ?, s2 = ?, n1 = 5 WHERE key = 'sever'"), {true, shared});
        // A patient row gives the restore at the end something to bring back.
        p.db().exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) VALUES (?, ?)"),
                    {QStringLiteral("山田 太郎"), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ")});
        auto w = makeWindow();
        w->FormActivate();
        // Set after FormActivate, so the close sees this value whatever the activation left in
        // kihon.
        kihon.changedInThisRun = changed;
        // The close is accepted in every row, whether or not a backup is made.
        QVERIFY(w->close());

        const QString backup = shared + QStringLiteral("/AutoBackUp/2612141805.bkp");
        // Only local mode with a change in this run writes the file.
        QCOMPARE(QFile::exists(backup), mode == 0 && changed);
        // The progress window speaks while a backup runs, and only then.
        QCOMPARE(m_speech->spoken.contains(BackupProgressWindow::autoBackupStartText()), mode == 0 && changed);
        // No progress window may stay open once close() has returned.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!dynamic_cast<BackupProgressWindow *>(top));
        // A client makes no notice and does not even create the AutoBackUp folder.
        if (mode == 2) {
            QVERIFY(m_notices.isEmpty());
            QVERIFY(!QDir(shared + QStringLiteral("/AutoBackUp")).exists());
            return;
        }
        // Local mode always shows exactly one notice: completion after a change, or the no-change
        // text otherwise.
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(m_notices.constFirst(),
                 changed ? QStringLiteral("オートバックアップ完了") : QStringLiteral("変更がないのでバックアップなし。"));
        if (!changed)
            return;
        // Emptying user_t and then restoring proves the file holds the data; the count then shows
        // this computer's 定義設定 row came back exactly once.
        p.db().exec(QStringLiteral("DELETE FROM user_t"));
        backup::restoreBackup(p.db(), backup, kProduct);
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT namae1 FROM user_t")).toString(), QStringLiteral("山田 太郎"));
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND s = ?"),
                               {QStringLiteral("定義設定"), kPc}).toInt(), 1);
    }

    // What a killed backup left in the folder goes when the program
    // starts, not only when the next backup into the folder is made.
    void backupLeftoversRemovedAtStart()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        const QString shared = p.root.path() + QStringLiteral("/共有");
        // The AutoBackUp folder exists before start, so only the cleanup at activation can remove
        // the planted files.
        QVERIFY(QDir().mkpath(shared + QStringLiteral("/AutoBackUp")));
        p.db().exec(QStringLiteral("UPDATE set_t SET chk1 = ?, s2 = ? WHERE key = 'sever'"), {true, shared});
        // Every character that is not an ASCII letter or digit, '.' or '_' becomes '_', so a host
        // "my-pc" appears as "my_pc" in the planted names.
        QString host = QSysInfo::machineHostName();
        for (QChar &ch : host)
            if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != u'.' && ch != u'_')
                ch = u'_';
        // The child exits at once and waitpid reaps it, so gone is a pid that no live process
        // holds.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        // Names have the form stamp.bkp.tmp-host-pid-1; killed carries the dead pid and running
        // carries this test's own pid.
        const QString killed = QStringLiteral("%1/AutoBackUp/2612141805.bkp.tmp-%2-%3-1").arg(shared, host).arg(gone);
        const QString running = QStringLiteral("%1/AutoBackUp/2612141806.bkp.tmp-%2-%3-1")
                                    .arg(shared, host)
                                    .arg(QCoreApplication::applicationPid());
        // The killed file's -journal companion is planted as well and must go with it.
        for (const QString &name : {killed, killed + QStringLiteral("-journal"), running}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("patient data");
        }
        auto w = makeWindow();
        w->FormActivate();
        // FormActivate alone removes the dead process's files, while the file of the live pid
        // stays.
        QVERIFY(!QFile::exists(killed));
        QVERIFY(!QFile::exists(killed + QStringLiteral("-journal")));
        QVERIFY(QFile::exists(running));
    }

    // A connection lost before the close: the backup fails aloud.
    void backupWithALostConnection_data() { addEngineRows(); }
    // Runs once per engine row, in mode 1.
    void backupWithALostConnection()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_PRACTICE(p, engine, 1);
        p.addOwnRow();
        const QString shared = p.root.path() + QStringLiteral("/共有");
        QVERIFY(QDir().mkpath(shared));
        p.db().exec(QStringLiteral("UPDATE set_t SET chk1 = ?, s2 = ? WHERE key = 'sever'"), {true, shared});
        auto w = makeWindow();
        w->FormActivate();
        // Both timers are stopped so no poll can restore the connection before the close.
        w->timer1().stop();
        w->timer2().stop();
        kihon.changedInThisRun = true;
        // What a failed poll leaves behind.
        kihon.connected = false;
        // The session is disconnected too, so the backup finds no live connection.
        p.ad4.session().setConnected(false);
        // The close is still accepted; the failure shows as a single notice and no file is left in
        // AutoBackUp.
        QVERIFY(w->close());
        QCOMPARE(m_notices.size(), 1);
        QCOMPARE(m_notices.constFirst(), QStringLiteral("オートバックアップが失敗しました。"));
        QVERIFY(QDir(shared + QStringLiteral("/AutoBackUp")).entryList(QDir::Files).isEmpty());
    }

    // ---- version save ----------------------------------------------------------

    void writesVersionOnce_data()
    {
        // The text is appended after [END] of the basic definition text.
        QTest::addColumn<QString>("update");     // section 更新 as the setup left it
        QTest::addColumn<bool>("written");
        // The version is written only when the stored ver is missing or lower than 30189, the
        // value this run writes; 30189 and 40000 are left alone.
        QTest::newRow("no ver") << "\r\n\r\n[更新]\r\nインストール日付=20261201" << true;
        QTest::newRow("older ver") << "\r\n\r\n[更新]\r\nver=30100" << true;
        QTest::newRow("same ver") << "\r\n\r\n[更新]\r\nver=30189" << false;
        QTest::newRow("newer ver") << "\r\n\r\n[更新]\r\nver=40000" << false;
    }

    void writesVersionOnce()
    {
        QFETCH(QString, update);
        QFETCH(bool, written);
        // The module is claimed by kPc, so ownNumber reads this computer's row.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), ModuleOptions().claimedBy(kPc));
        DBSeti.programFolder = m.db.folder();
        basicDefinitionText = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\n[END]") + update;
        const QString file = m.db.filePath(kBasicDefinitionFileName);

        // versave is called directly on a freshly made window, without any activation.
        TAMinmenuF window(startupTexts(), WindowContext::ofRun());
        window.versave();
        QCOMPARE(QFileInfo::exists(file), written);
        // The n column of this computer's row becomes 30189 when the file is written, and stays 0
        // otherwise.
        QCOMPARE(m.rows().ownNumber(QStringLiteral("n")), written ? 30189 : 0);
        if (!written)
            return;
        bool ok = false;
        // The file is encrypted with DefinitionFileKey; after decryption ver must be 30189, and
        // the 定義 section must be kept.
        const QString text = DecryptFileToText(DefinitionFileKey(), file, &ok);
        QVERIFY(ok);
        QCOMPARE(GetSectionValue(text, QStringLiteral("更新"), QStringLiteral("ver")), QStringLiteral("30189"));
        QCOMPARE(GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("タイプ")), QStringLiteral("ローカル版"));

        // Once a run: a second activation does not write again.
        QFile::remove(file);
        // A second call on the same window writes nothing, even though the file is now missing.
        window.versave();
        QVERIFY(!QFileInfo::exists(file));
    }

    // Start-up finds the definition file in any letter case; the version
    // goes back into that file, never into a second one.
    void writesBackTheFileThatWasRead()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        // QUENLAR_ROOT points start-up at the module folder; the definition file exists only under
        // an upper-case name.
        qputenv("QUENLAR_ROOT", m.db.folder().toUtf8());
        const QString program = m.db.filePath(QStringLiteral("quenlardesk"));
        QDir().mkpath(program);
        const QString upper = program + QStringLiteral("/TREVIXKIHON.DAT");
        QVERIFY(EncryptTextToFile(QStringLiteral("[定義]\r\nタイプ=ローカル版\r\ndataph=data\r\n[END]"),
                                  DefinitionFileKey(), upper));
        // terminate false means start-up found and accepted the upper-case file.
        const StartupResult start = RunProgramStart({});
        QVERIFY(!start.terminate);

        TAMinmenuF window(startupTexts(), WindowContext::ofRun());
        window.versave();
        // The variable is unset before the checks, because a failing QCOMPARE returns at once and
        // would leave it set for later tests.
        qunsetenv("QUENLAR_ROOT");
        // The folder still holds exactly one file with the upper-case name; no lower-case copy has
        // appeared.
        QCOMPARE(QDir(program).entryList(QDir::Files), QStringList{QStringLiteral("TREVIXKIHON.DAT")});
        bool ok = false;
        const QString text = DecryptFileToText(DefinitionFileKey(), upper, &ok);
        QVERIFY(ok);
        QCOMPARE(GetSectionValue(text, QStringLiteral("更新"), QStringLiteral("ver")), QStringLiteral("30189"));
    }
};

QTEST_MAIN(TestMainWindowClose)
#include "tst_main_window_close_db.moc"
