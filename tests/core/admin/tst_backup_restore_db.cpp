// The backup and restore windows and their logic, on both engines: which old
// backups go, which names are refused, a round trip between the engines with
// identical rows, and bad files that must leave the data as it was.

#include "support/SilentServers.h"
#include "support/TableDump.h"
#include "support/WindowFixture.h"

#include "core/admin/BackupRestore.h"
#include "core/admin/BackupWindows.h"
#include "core/data/ComputerSettings.h"
#include "core/data/InitialDatabase.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "platform/db/Schema.h"
#include "setup/SeedTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// The product name handed to every BackupRestore here and written into each backup; the bad-file
// case builds a backup under a different name to get the refusal that names that other product.
const QString kProduct = QStringLiteral("quenlar カルテ");

// A restore made through the windows writes its notice into the mailboxes.
QStringList dumpAll(DbSession &s)
{
    // Leaving the mailboxes out keeps a dump taken before a restore equal to one taken after it,
    // even though the restore has written its notice into them.
    return dumpLastingTables(s, Mailboxes::LeftOut);
}

// A practice of two computers, with gaps in the keys and the largest
// patient key gone.
void fillPractice(DbSession &s)
{
    // The seed rows come first, so the practice below is added on top of what an initial database
    // already holds.
    createInitialDatabase(s, defaultSeedTexts());
    // All inserts and deletes run in one transaction.
    s.runInTransaction([&] {
        // Two computer rows under the definition key; PC2 is the other computer whose mailbox a
        // restore made as PC1 must reach.
        for (const QString &computer : {QStringLiteral("PC1"), QStringLiteral("PC2")})
            s.exec(QStringLiteral("INSERT INTO set_t (key, s) VALUES ('定義設定', ?)"), {computer});
        // Five patients whose values test how rows survive a round trip: a name holding a quote
        // mark, a memo with a CR LF break, a flag true only for even rows, and a null snum1 for
        // the third.
        for (int i = 1; i <= 5; ++i)
            s.exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1, kadouchk, memo1, snum1) VALUES (?, ?, ?, ?, ?)"),
                   {QStringLiteral("ヤマダ"), QStringLiteral("山田'%1").arg(i), i % 2 == 0,
                    QStringLiteral("一行目\r\n二行目"), i == 3 ? QVariant() : QVariant(i * 10)});
        // A treatment that points at patient 2, who is deleted next, so the dump also carries a
        // row whose patient is gone.
        s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1, num1) VALUES (2, 20240105, 930, 3000)"));
        // After this, kkid 1, 3 and 4 remain. The gap at 2 and the missing 5 mean the next key
        // must come from the largest key still in use, 4 + 1 = 5, not from a row count (3) or the
        // largest key ever given.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid IN (2, 5)"));
    });
}

// Inserts a row with only a name and returns the kkid the engine gave it. The row stays, so each
// database is asked only once, at the end of a test.
qint64 nextPatientKey(DbSession &s)
{
    return s.insertRow(QStringLiteral("user_t"), {QStringLiteral("namae1")}, {QStringLiteral("新")},
                       QStringLiteral("kkid"));
}

// The computers' own rows by name, every column but the mailbox.
QStringList computerRows(DbSession &s)
{
    // One text line per computer row, ordered by name. idno and the mailbox column s1 are left
    // out, so a row that moved to another key or received a notice still compares equal; the key
    // checks are done separately.
    QStringList out;
    // chk is written as T or F, so rows read from either engine compare as the same text.
    QSqlQuery q = s.exec(QStringLiteral("SELECT s, s2, s3, chk, n, n1, memo1, memo2, memo3 FROM set_t "
                                        "WHERE key = '定義設定' ORDER BY s"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           toBoolTolerant(q.value(3)) ? QStringLiteral("T") : QStringLiteral("F"),
                           q.value(4).toString(), q.value(5).toString(), q.value(6).toString(),
                           q.value(7).toString(), q.value(8).toString()}
                   .join(u'|');
    // An empty list when no computer rows exist.
    return out;
}

// Creates the file, or empties an existing one, and sets its access and modification times to
// minutesAgo minutes before now. For example, 50 gives now − 3000 s. A negative value sets a time
// in the future.
void touch(const QString &path, int minutesAgo)
{
    // WriteOnly truncates, so every file made here is empty; the pruning tests go by time alone.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // time_t arithmetic in seconds: minutesAgo = -1 puts the file one minute ahead of now.
    const time_t when = time(nullptr) - minutesAgo * 60;
    utimbuf times{when, when};
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

QStringList filesIn(const QString &folder)
{
    // Plain files and folders, without . and .., sorted by name, so each expected list is written
    // in name order whatever order the files were made in.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Each slot gets a fresh WindowFixture whose clock is 2026-12-14 18:05, which is why the backups
// the windows make carry the stamp 2612141805 (yyMMddhhmm).
class TestBackupRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fixed moment the windows see as now.
    void init() { m_fixture = std::make_unique<WindowFixture>(QDateTime(QDate(2026, 12, 14), QTime(18, 5))); }
    // Drops the fixture, so no fake dialog, speech or chooser state carries over to the next slot.
    void cleanup() { m_fixture.reset(); }

    // Files as "name:minutes ago"; the oldest by their time go first.
    void pruning_data()
    {
        // Each entry is name:minutes ago; a name ending in / is made as a folder.
        QTest::addColumn<QStringList>("files");
        // The keep count as stored, before any reading of 0 or of more than ten.
        QTest::addColumn<int>("kept");
        // A bare file name, or empty when no file has just been written.
        QTest::addColumn<QString>("justWritten");
        // What filesIn must report afterwards, in name order.
        QTest::addColumn<QStringList>("left");
        // a.bkp is the oldest at 50 minutes and e.bkp the newest at 10.
        const QStringList five{"a.bkp:50", "b.bkp:40", "c.bkp:30", "d.bkp:20", "e.bkp:10"};
        // Six backups with five kept: only a.bkp, the oldest at 50 minutes, goes.
        QTest::newRow("five kept, a sixth written: the oldest goes")
            << (five + QStringList{"new.bkp:0"}) << 5 << "new.bkp"
            << QStringList{"b.bkp", "c.bkp", "d.bkp", "e.bkp", "new.bkp"};
        // Exactly at the limit, nothing is removed.
        QTest::newRow("five kept, five present: nothing goes") << five << 5 << "" << QStringList{"a.bkp", "b.bkp", "c.bkp", "d.bkp", "e.bkp"};
        // A keep count of 0 keeps three, so the two oldest (a, b) go and c, d, e stay.
        QTest::newRow("never set reads as three") << five << 0 << "" << QStringList{"c.bkp", "d.bkp", "e.bkp"};
        // Eleven files f00 to f10, f00 the oldest at 110 minutes; lastTen is f01 to f10.
        QStringList eleven, lastTen;
        for (int i = 0; i < 11; ++i) {
            // For i = 3 this gives "f03.bkp:80": two digits padded with zero, 110 − 30 minutes.
            eleven << QStringLiteral("f%1.bkp:%2").arg(i, 2, 10, QLatin1Char('0')).arg(110 - 10 * i);
            if (i > 0)
                lastTen << QStringLiteral("f%1.bkp").arg(i, 2, 10, QLatin1Char('0'));
        }
        // A stored 12 is read as ten, so only f00 goes.
        QTest::newRow("more than ten reads as ten") << eleven << 12 << "" << lastTen;
        // z.bkp sorts last by name but is the oldest at 90 minutes, so it goes and a, b, m stay.
        QTest::newRow("time, not name, says which is old")
            << QStringList{"z.bkp:90", "a.bkp:10", "m.bkp:50", "b.bkp:5"} << 3 << "" << QStringList{"a.bkp", "b.bkp", "m.bkp"};
        // old.bkp is the oldest but was just written, so it stays and still counts toward the
        // three. Only b and c, the newest others, fit beside it, and a goes.
        QTest::newRow("the file just written stays, however old its time")
            << QStringList{"old.bkp:500", "a.bkp:30", "b.bkp:20", "c.bkp:10"} << 3 << "old.bkp"
            << QStringList{"b.bkp", "c.bkp", "old.bkp"};
        // Only the four .bkp files count toward the three kept, so a.bkp goes. The text file, the
        // temporary file and the folder stay even though their times are older.
        QTest::newRow("other files, temporary files and folders are never touched")
            << QStringList{"a.bkp:50", "b.bkp:40", "c.bkp:30", "d.bkp:20", "memo.txt:90", "x.bkp.tmp-host-1-1:99",
                           "AutoBackUp/:99"}
            << 3 << "" << QStringList{"AutoBackUp", "b.bkp", "c.bkp", "d.bkp", "memo.txt", "x.bkp.tmp-host-1-1"};
    }
    // Builds the listed files in a temporary folder, prunes, and compares what is left. The folder
    // is removed when the slot ends.
    void pruning()
    {
        QFETCH(QStringList, files);
        QFETCH(int, kept);
        QFETCH(QString, justWritten);
        QFETCH(QStringList, left);
        // A fresh temporary folder per row, so rows never see each other's files.
        QTemporaryDir dir;
        for (const QString &file : files) {
            // The part before the first colon is the name; the part after it is the age in
            // minutes.
            const QString name = file.section(u':', 0, 0);
            // A trailing slash marks a folder, made without the slash.
            if (name.endsWith(u'/'))
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            else
                touch(dir.filePath(name), file.section(u':', 1).toInt());
        }
        // The file just written is passed as a full path inside the folder, or as a null string
        // when there is none.
        backupwork::pruneBackups(dir.path(), kept, justWritten.isEmpty() ? QString() : dir.filePath(justWritten));
        // Compared with the listing, so an extra or missing entry of any kind fails.
        QCOMPARE(filesIn(dir.path()), left);
    }

    // Whatever the name holds, nothing is written outside the folder or
    // under a name the rule refuses; the stored name stays as it was.
    void refusedNames_data()
    {
        // Each row is one name that the rule must refuse.
        QTest::addColumn<QString>("name");
        // Path separators, dots, an absolute path, shell-like prefixes, a comma, an at sign and a
        // line break; the name of each row is the raw text.
        for (const char *name : {"a/b", "..\\x", "..", "a@b", "~root", "$HOME", "a,b", "/etc/passwd", "行\n改"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    // A refused name must fail on storing and on backing up, leave the stored name alone, and
    // write nothing anywhere under the parent folder.
    void refusedNames()
    {
        QFETCH(QString, name);
        // A SQLite database whose own folder holds the up/backups tree below.
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("sqlite"));
        createInitialDatabase(db.session(), defaultSeedTexts());
        // The backups go one level under up, so a name that climbed a level would show up beside
        // backups.
        const QString folder = db.filePath(QStringLiteral("up/backups"));
        QVERIFY(QDir().mkpath(folder));
        // Mode 0 and no computer name; only the name rules are exercised here.
        BackupRestore work(db.session(), kihon, QString(), 0, kProduct);
        // A valid name stored first, so a failed store shows as this name being kept.
        work.storeName(QStringLiteral("医院"));

        // The character check itself must find something in every row's name.
        QVERIFY(backupwork::refusedCharacterIn(name).has_value());
        // storeName returns false for a refused name.
        QVERIFY(!work.storeName(name));
        // The stored name must still be the valid one from before.
        QCOMPARE(work.loadSettings().name, QStringLiteral("医院"));
        // Backing up with the refused name must fail before anything is written.
        const BackupOutcome outcome = work.backup(folder, name, QString(), 5, QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        // The outcome reports failure.
        QVERIFY(!outcome.ok);
        // The message carries the refusal text; on failure it is printed.
        QVERIFY2(outcome.message.contains(QStringLiteral("使えません")), qPrintable(outcome.message));
        // No file in the backups folder.
        QCOMPARE(filesIn(folder), QStringList());
        // Only the backups folder under up, so nothing escaped one level.
        QCOMPARE(filesIn(db.filePath(QStringLiteral("up"))), QStringList{QStringLiteral("backups")});
    }

    void pathStaysInTheFolder_data()
    {
        // The name as given, relative to the folder.
        QTest::addColumn<QString>("fileName");
        // Whether a path inside the folder must come back.
        QTest::addColumn<bool>("inside");
        // A name followed by the yyMMddhhmm stamp.
        QTest::newRow("a plain name") << "医院2601020304.bkp" << true;
        // No name part, only the stamp.
        QTest::newRow("no name, only the stamp") << "2601020304.bkp" << true;
        // Names that leave the folder, name a sub-folder, or are empty get no path.
        QTest::newRow("up a folder") << "../x.bkp" << false;
        QTest::newRow("two dots alone") << ".." << false;
        QTest::newRow("absolute") << "/tmp/x.bkp" << false;
        QTest::newRow("a sub-folder") << "a/x.bkp" << false;
        QTest::newRow("a backslash") << "a\\x.bkp" << false;
        // An empty name is refused like the others.
        QTest::newRow("empty") << "" << false;
    }
    // When a path comes back, it is the folder text with the name appended as given.
    void pathStaysInTheFolder()
    {
        // The file name of the row.
        QFETCH(QString, fileName);
        // The expected answer for it.
        QFETCH(bool, inside);
        // The folder is given with its trailing slash, so the expected path is a plain
        // concatenation.
        const std::optional<QString> path = backupwork::pathInFolder(QStringLiteral("/srv/backups/"), fileName);
        // A path only for names that stay inside.
        QCOMPARE(path.has_value(), inside);
        // An inside name must come back unchanged after the folder.
        if (inside)
            QCOMPARE(*path, QStringLiteral("/srv/backups/") + fileName);
    }

    // The arrow key, the row before and after, the row count, and the single line spoken.
    void fileListSpeech_data()
    {
        // The key as an int.
        QTest::addColumn<int>("key");
        // The row before the key.
        QTest::addColumn<int>("row");
        // How many files the list holds.
        QTest::addColumn<int>("count");
        // The row after the key.
        QTest::addColumn<int>("rowAfter");
        // The exact line spoken.
        QTest::addColumn<QString>("spoken");
        // Stamps run 2601020304, 2601020314, 2601020324 for rows 0 to 2, spoken as date and time
        // followed by the name. Reaching the first row puts an edge word in front.
        QTest::newRow("up to the first") << int(Qt::Key_Up) << 1 << 3 << 0 << "ｳｴﾊｼ 26年01月02日03時04分 a0.bkp";
        // At the first row Up stays there and speaks the same line as arriving there.
        QTest::newRow("up at the first stays") << int(Qt::Key_Up) << 0 << 3 << 0 << "ｳｴﾊｼ 26年01月02日03時04分 a0.bkp";
        // A middle row is spoken without any edge word.
        QTest::newRow("down in the middle") << int(Qt::Key_Down) << 0 << 3 << 1 << "26年01月02日03時14分 a1.bkp";
        // Reaching the last row puts a different edge word in front.
        QTest::newRow("down to the last") << int(Qt::Key_Down) << 1 << 3 << 2 << "ｼﾀﾊｼ 26年01月02日03時24分 a2.bkp";
        // Left and Right keep the row and speak only the date or only the name, after their own
        // edge word.
        QTest::newRow("left says the date") << int(Qt::Key_Left) << 1 << 3 << 1 << "ﾋﾀﾞﾘﾊｼ 26年01月02日03時14分";
        QTest::newRow("right says the name") << int(Qt::Key_Right) << 1 << 3 << 1 << "ﾐｷﾞﾊｼ a1.bkp";
        // With no files, Down still returns a move at row 0 and speaks the edge word and the
        // no-files text.
        QTest::newRow("an empty list") << int(Qt::Key_Down) << 0 << 0 << 0 << "ｼﾀﾊｼ バックファイルなし";
    }
    // Builds a list state of count files and checks one arrow key's move.
    void fileListSpeech()
    {
        // The key as an int.
        QFETCH(int, key);
        // The row before the key.
        QFETCH(int, row);
        // How many files to build.
        QFETCH(int, count);
        // The row after the key.
        QFETCH(int, rowAfter);
        // The exact line spoken.
        QFETCH(QString, spoken);
        // A fresh state per row.
        backupwork::FileListState state;
        // stamps and names are parallel lists of the same length.
        for (int i = 0; i < count; ++i) {
            // The minutes are 4 + 10·i padded to two digits, so row 1 gets 14.
            state.stamps << QStringLiteral("26010203%1").arg(4 + 10 * i, 2, 10, QLatin1Char('0'));
            state.names << QStringLiteral("a%1.bkp").arg(i);
        }
        // The row that the key moves from.
        state.row = row;
        // Every key used here must give a move.
        const std::optional<backupwork::FileListMove> move = backupwork::fileListArrow(key, state);
        // A move was returned.
        QVERIFY(move);
        // The row after the move.
        QCOMPARE(move->row, rowAfter);
        // The line spoken.
        QCOMPARE(move->spoken, spoken);
    }

    // SQLite → PostgreSQL → SQLite: the same rows each time, keys go on
    // after the largest, and the other computers are told.
    void roundTripBetweenEngines()
    {
        // The starting SQLite practice.
        QUENLAR_OPEN_TEST_DB(local, QStringLiteral("sqlite"));
        // The server the backup is restored onto.
        QUENLAR_OPEN_TEST_DB(server, QStringLiteral("postgres"));
        // A second, empty SQLite database for the way back.
        QUENLAR_OPEN_TEST_DB(back, QStringLiteral("sqlite"));
        fillPractice(local.session());
        // The reference dump that every later copy must match.
        const QStringList rows = dumpAll(local.session());
        // The shared folder that both backups are written into.
        const QString folder = local.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        // The moment passed into the backup, which fixes the file's stamp.
        const QDateTime when(QDate(2026, 12, 14), QTime(18, 5));

        // Mode 0 for a SQLite practice, working as computer PC1.
        BackupRestore fromLocal(local.session(), kihon, QStringLiteral("PC1"), 0, kProduct);
        // A name, a two-line comment and five backups kept.
        const BackupOutcome made = fromLocal.backup(folder, QStringLiteral("医院"), QStringLiteral("月末\r\n二行目"), 5, when);
        // On failure the error is printed.
        QVERIFY2(made.ok, qPrintable(made.error));
        // The file name is the name followed by yyMMddhhmm of the moment given: 医院 + 2612141805 +
        // .bkp.
        QCOMPARE(made.file, QDir(folder).filePath(QStringLiteral("医院2612141805.bkp")));
        // The success message names the folder and the file, separated by CR LF.
        QCOMPARE(made.message, folder + QStringLiteral("フォルダに\r\n医院2612141805.bkpファイルにしてバックアップしました。"));
        // The file is readable and writable by its owner only.
        QCOMPARE(fileMode(made.file), 0600);
        // Reading the file's header back gives the product and the comment, with its CR LF kept.
        const std::optional<BackupInfo> info = fromLocal.info(folder, QStringLiteral("医院2612141805.bkp"));
        // The header could be read.
        QVERIFY(info);
        // The product written is the one given.
        QCOMPARE(info->softwareName(), kProduct);
        // The comment written is the one given.
        QCOMPARE(info->comment(), QStringLiteral("月末\r\n二行目"));

        // Onto the server, which held another practice.
        createInitialDatabase(server.session(), defaultSeedTexts());
        // A patient the server held before; the equal dump below proves the restore removed it.
        server.session().exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES ('消える')"));
        // Mode 1 for the PostgreSQL server.
        BackupRestore onServer(server.session(), kihon, QStringLiteral("PC1"), 1, kProduct);
        // Restores the local file onto the server.
        const RestoreOutcome restored = onServer.restore(folder, QStringLiteral("医院2612141805.bkp"));
        // The restore succeeded.
        QVERIFY2(restored.ok, qPrintable(restored.error));
        // The completion message.
        QCOMPARE(restored.message, QStringLiteral("復元が完了しました。"));
        // The server now holds exactly the local practice.
        QCOMPARE(dumpAll(server.session()), rows);
        // Read as PC1, the computer that ran the restore.
        SettingsRows serverRows(server.session(), QStringLiteral("PC1"));
        // The other computer's mailbox (s1 of PC2's row) receives the restore notice.
        QCOMPARE(serverRows.textOf(QStringLiteral("定義設定"), QStringLiteral("PC2"), QStringLiteral("s1")),
                 QStringLiteral("復元処理"));
        // The restoring computer's own mailbox stays empty.
        QCOMPARE(serverRows.ownText(QStringLiteral("s1")), QString());

        // And back to a local practice, from the server's backup.
        const BackupOutcome fromServer = onServer.backup(folder, QString(), QString(), 5, when.addSecs(60));
        // The server's backup succeeded.
        QVERIFY2(fromServer.ok, qPrintable(fromServer.error));
        // Only the stamp, a minute after the first backup.
        QCOMPARE(QFileInfo(fromServer.file).fileName(), QStringLiteral("2612141806.bkp"));
        // A fresh SQLite practice that the server's file is restored onto.
        createInitialDatabase(back.session(), defaultSeedTexts());
        // Mode 0 again, as PC1.
        BackupRestore onLocal(back.session(), kihon, QStringLiteral("PC1"), 0, kProduct);
        // Restores the server's backup.
        const RestoreOutcome again = onLocal.restore(folder, QStringLiteral("2612141806.bkp"));
        // The restore succeeded.
        QVERIFY2(again.ok, qPrintable(again.error));
        // Two restores later, the rows are still the reference dump.
        QCOMPARE(dumpAll(back.session()), rows);

        // The largest patient key in use is 4: both engines go on at 5.
        QCOMPARE(nextPatientKey(server.session()), qint64(5));
        // The SQLite copy goes on at 5 as well.
        QCOMPARE(nextPatientKey(back.session()), qint64(5));
    }

    // A server that stalls while the backup runs: the backup is given up
    // within about the answer deadline, with no file left, and the stall
    // is said; Esc amid the stall reaches no server, so the stall is said
    // then too.
    void stalledServerIsSaidByTheBackup_data()
    {
        // Whether the cancel check says yes once the stall has begun.
        QTest::addColumn<bool>("esc");
        // The stall alone.
        QTest::newRow("stall") << false;
        // Esc pressed amid the stall.
        QTest::newRow("Esc amid the stall") << true;
    }
    // The session talks to the server through a proxy that can hold its answers, with a 300 ms
    // answer deadline.
    void stalledServerIsSaidByTheBackup()
    {
        // The data row's Esc flag.
        QFETCH(bool, esc);
        // A PostgreSQL server holding the practice.
        QUENLAR_OPEN_TEST_DB(server, QStringLiteral("postgres"));
        fillPractice(server.session());
        // The proxy forwards to the real server and listens on its own local port.
        StallingProxy proxy(server.params().host, server.params().port);
        // The server's parameters, pointed at the proxy below.
        DbParams params = server.params();
        params.host = QStringLiteral("127.0.0.1");
        params.port = proxy.port();
        // How long the session waits for any answer before giving up on the link.
        params.answerDeadlineMs = 300;
        // A session of its own, not the fixture's, so its link can be lost without harm.
        DbSession s;
        // Connects through the proxy.
        QVERIFY(s.open(params));
        // Where the backup would be written.
        const QString folder = server.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        // Invalid until the first progress report.
        QElapsedTimer sinceStall;
        // The first progress report starts the clock and holds the server's answers for 3000 ms.
        const BackupOutcome made = BackupRestore(s, kihon, QStringLiteral("PC1"), 1, kProduct)
                                       .backup(folder, QStringLiteral("医院"), QString(), 5, QDateTime::currentDateTime(),
                                               [&](int) {
                                                   if (!sinceStall.isValid()) {
                                                       sinceStall.start();
                                                       proxy.stall(3000);
                                                   }
                                               },
                                               [&] { return esc && sinceStall.isValid(); });
        // The progress callback ran at least once.
        QVERIFY(sinceStall.isValid());
        // Giving up must come within the 300 ms deadline plus 1000 ms of slack, well before the
        // 3000 ms stall would end.
        QVERIFY2(sinceStall.elapsed() < 300 + 1000, qPrintable(QString::number(sinceStall.elapsed())));
        // The backup failed.
        QVERIFY(!made.ok);
        // In both rows the message is the backup failure followed by the no-answer text; Esc does
        // not change it.
        QCOMPARE(made.message, backupwork::kBackupFailed + kServerNoAnswer);
        // The session marks its link as lost.
        QVERIFY(s.linkLost());
        // No file, not even a partial one, is left in the folder.
        QCOMPARE(filesIn(folder), QStringList());
    }

    // A local practice's backup ('LOCAL-PC') restored onto a database whose
    // computers are others ('SERVER-PC' on the same template row, 'CLIENT-PC'
    // on the key of one of the backup's print layouts): their rows stay as
    // they were, on their keys where the backup leaves them free; the
    // patients are the backup's; no key is given twice.
    void restoreKeepsTheComputerRowsItRestoresInto_data()
    {
        // The engine the backup is made on.
        QTest::addColumn<QString>("from");
        // The engine it is restored onto.
        QTest::addColumn<QString>("to");
        // Whether the backup carries a column the target lacks.
        QTest::addColumn<bool>("byRows");
        // Every pair of engines.
        for (const QString &from : engineNames())
            for (const QString &to : engineNames()) {
                // The plain case for this pair.
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to << false;
                // A column only the backup has: SQLite copies rows, not pages.
                if (to == u"sqlite")
                    QTest::addRow("%s to %s, row by row", qPrintable(from), qPrintable(to)) << from << to << true;
            }
    }
    // Builds a local practice whose keys collide with the target's computer rows, restores it, and
    // checks where every computer row and key ends up.
    void restoreKeepsTheComputerRowsItRestoresInto()
    {
        // The source engine.
        QFETCH(QString, from);
        // The target engine.
        QFETCH(QString, to);
        // Whether the backup has the extra column.
        QFETCH(bool, byRows);
        // The practice to back up.
        QUENLAR_OPEN_TEST_DB(local, from);
        // The database to restore onto.
        QUENLAR_OPEN_TEST_DB(server, to);
        // The source session.
        DbSession &l = local.session();
        // The target session.
        DbSession &t = server.session();
        // The key of the computer rows.
        const QString definition = QStringLiteral("定義設定");

        // Local side: LOCAL-PC takes the definition template row, and a print layout is added.
        createInitialDatabase(l, defaultSeedTexts());
        // LOCAL-PC claims the template row.
        SettingsRows(l, QStringLiteral("LOCAL-PC")).claimDefinitionTemplate(QStringLiteral("[LOCAL定義]"),
                                                                          QStringLiteral("[LOCAL幅]"));
        // The print layout's key, compared below with a key on the target.
        const int layout = SettingsRows(l).addPrintLayout(QStringLiteral("宛名"), QStringLiteral("封筒"), 20260101,
                                                          QStringLiteral("[印刷定義]"));
        // The three patients the backup carries.
        for (const char *name : {"山田", "佐藤", "鈴木"})
            l.exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES (?)"), {QString::fromUtf8(name)});
        // The extra column, so a restore onto SQLite must copy rows, not the file.
        if (byRows)
            l.exec(QStringLiteral("ALTER TABLE user_t ADD COLUMN syokugyo TEXT"));

        // Target side: SERVER-PC on the template row and CLIENT-PC on a row of its own.
        createInitialDatabase(t, defaultSeedTexts());
        SettingsRows(t, QStringLiteral("SERVER-PC")).claimDefinitionTemplate(QStringLiteral("[SERVER定義]"),
                                                                           QStringLiteral("[SERVER幅]"));
        // CLIENT-PC's own row.
        SettingsRows(t).claimComputerRow(QStringLiteral("CLIENT-PC"), QStringLiteral("[CLIENT定義]"),
                                         QStringLiteral("[CLIENT幅]"));
        // n1 becomes 1 for SERVER-PC and 2 for CLIENT-PC.
        int order = 0;
        // Every field of both rows gets a distinct value, so any overwrite by the restore would
        // show in computerRows.
        for (const QString &pc : {QStringLiteral("SERVER-PC"), QStringLiteral("CLIENT-PC")})
            t.exec(QStringLiteral("UPDATE set_t SET s1 = ?, s2 = ?, s3 = ?, n = ?, n1 = ?, memo3 = ? "
                                  "WHERE key = ? AND s = ?"),
                   {QStringLiteral("年度時刻設定"), pc + QStringLiteral("の名"), QStringLiteral("pass"), 120, ++order,
                    QStringLiteral("[設定]\r\n") + pc, definition, pc});
        // Ten patients, so the server has given kkid 1 to 10.
        t.runInTransaction([&] {
            // All ten in one transaction.
            for (int i = 0; i < 10; ++i)
                t.exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES ('消える')"));
        });
        // SERVER-PC's key on the target.
        const int serverIdno = SettingsRows(t, QStringLiteral("SERVER-PC")).ownIdno();
        // CLIENT-PC's key on the target.
        const int clientIdno = SettingsRows(t, QStringLiteral("CLIENT-PC")).ownIdno();
        // Precondition: LOCAL-PC in the backup and SERVER-PC on the target share one idno.
        QCOMPARE(SettingsRows(l, QStringLiteral("LOCAL-PC")).ownIdno(), serverIdno);
        // Precondition: the backup's print layout sits on CLIENT-PC's key, so both must be given a
        // place.
        QCOMPARE(layout, clientIdno);
        // The target's two computer rows before the restore.
        const QStringList kept = computerRows(t);
        // SERVER-PC and CLIENT-PC.
        QCOMPARE(kept.size(), 2);

        // The shared folder.
        const QString folder = local.filePath(QStringLiteral("shared"));
        // Created if missing.
        QVERIFY(QDir().mkpath(folder));
        // The backup is made as LOCAL-PC, in mode 0.
        const BackupOutcome made = BackupRestore(l, kihon, QStringLiteral("LOCAL-PC"), 0, kProduct)
                                       .backup(folder, QStringLiteral("医院"), QString(), 5,
                                    QDateTime(QDate(2026, 12, 14), QTime(18, 5)));
        // The backup succeeded.
        QVERIFY2(made.ok, qPrintable(made.error));
        // Mode 1 for a PostgreSQL target, 0 for SQLite.
        const int mode = to == u"postgres" ? 1 : 0;
        // The restore runs as SERVER-PC.
        const RestoreOutcome restored = BackupRestore(t, kihon, QStringLiteral("SERVER-PC"), mode, kProduct)
                                            .restore(folder, QFileInfo(made.file).fileName());
        // The restore succeeded.
        QVERIFY2(restored.ok, qPrintable(restored.error));

        // The activation finds this computer's row, on its own key, with
        // everything it held; the other computer's row is as it was.
        SettingsRows own(t, QStringLiteral("SERVER-PC"));
        // SERVER-PC still has its row.
        QVERIFY(own.hasOwnRow());
        // The row is not marked as stopped.
        QVERIFY(!own.ownRowStopped());
        // On the same key as before.
        QCOMPARE(own.ownIdno(), serverIdno);
        // The field written before the restore is still there.
        QCOMPARE(own.ownText(QStringLiteral("s1")), QStringLiteral("年度時刻設定"));
        // The target's computer rows after the restore.
        QStringList after = computerRows(t);
        // Three rows: the target's two and the backup's LOCAL-PC.
        QCOMPARE(after.size(), 3);
        // LOCAL-PC, which the server does not have, comes with the backup.
        QCOMPARE(after.takeAt(1), computerRows(l).constFirst());
        // The other two rows match what the target had, field for field.
        QCOMPARE(after, kept);
        // The backup's layout keeps its key; the computers that met a
        // restored key went on after the largest.
        const std::optional<PrintLayoutRow> restoredLayout = SettingsRows(t).printLayout(layout);
        // The layout exists.
        QVERIFY(restoredLayout);
        // With its title.
        QCOMPARE(restoredLayout->title, QStringLiteral("封筒"));
        // CLIENT-PC's key now.
        const int clientNow = SettingsRows(t, QStringLiteral("CLIENT-PC")).ownIdno();
        // LOCAL-PC's key now.
        const int localNow = SettingsRows(t, QStringLiteral("LOCAL-PC")).ownIdno();
        // CLIENT-PC left the layout's key and went past it.
        QVERIFY(clientNow > layout);
        // LOCAL-PC too, on a key of its own.
        QVERIFY(localNow > layout && localNow != clientNow);
        // This insert adds a row, and the next settings key is one past the larger of the two
        // moved keys.
        QCOMPARE(t.insertRow(QStringLiteral("set_t"), {QStringLiteral("key")}, {QStringLiteral("新")}, QStringLiteral("idno")),
                 qint64(qMax(clientNow, localNow) + 1));

        // The patients are the backup's; their keys go on after the ten the
        // server had given.
        QStringList names;
        // The target's patients in key order.
        QSqlQuery q = t.exec(QStringLiteral("SELECT namae1 FROM user_t ORDER BY kkid"));
        // Collected by name.
        while (q.next())
            names << q.value(0).toString();
        // The names are the backup's three; the ten the server held are gone.
        QCOMPARE(names, (QStringList{QStringLiteral("山田"), QStringLiteral("佐藤"), QStringLiteral("鈴木")}));
        // The extra column is there only in the row-by-row case.
        QCOMPARE(t.columns(QStringLiteral("user_t")).contains(QStringLiteral("syokugyo")), byRows);
        // The backup's patients hold keys 1 to 3, yet the next key is 11: the target's sequence is
        // not set back below the 10 it had given.
        QCOMPARE(nextPatientKey(t), qint64(11));
    }

    // A local practice's backup restored onto a server computer of the same
    // name, set up after it: the fresh installation's field definitions and
    // widths give way to the practice's own; the rest of the server's row,
    // and a computer whose definitions were changed, stay as they are.
    void restoreOntoAFreshComputerKeepsThePracticesDefinitions_data()
    {
        // The engine the backup is made on.
        QTest::addColumn<QString>("from");
        // The engine it is restored onto.
        QTest::addColumn<QString>("to");
        // Every pair of engines.
        for (const QString &from : engineNames())
            for (const QString &to : engineNames())
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
    // The same computer name, DEBIAN, on both sides: with practice definitions in the backup and
    // fresh ones on the target. CLIENT-PC differs on both sides.
    void restoreOntoAFreshComputerKeepsThePracticesDefinitions()
    {
        // The source engine.
        QFETCH(QString, from);
        // The target engine.
        QFETCH(QString, to);
        // The practice to back up.
        QUENLAR_OPEN_TEST_DB(local, from);
        // The database to restore onto.
        QUENLAR_OPEN_TEST_DB(server, to);
        // The source session.
        DbSession &l = local.session();
        // The target session.
        DbSession &t = server.session();
        // The fresh installation's texts, used on both sides.
        const SeedTexts fresh = defaultSeedTexts();
        // The local practice starts from them.
        createInitialDatabase(l, fresh);
        // The practice's own definitions and widths on the local side.
        SettingsRows(l, QStringLiteral("DEBIAN")).claimDefinitionTemplate(QStringLiteral("[医院の定義]"),
                                                                        QStringLiteral("[医院の幅]"));
        // CLIENT-PC has older definitions locally.
        SettingsRows(l).claimComputerRow(QStringLiteral("CLIENT-PC"), QStringLiteral("[古い定義]"),
                                         QStringLiteral("[古い幅]"));
        // The target starts from the same fresh texts.
        createInitialDatabase(t, fresh);
        // The target's DEBIAN row holds the fresh installation's texts unchanged.
        SettingsRows(t, QStringLiteral("DEBIAN")).claimDefinitionTemplate(fresh.definitionText, fresh.widthText);
        // CLIENT-PC has changed definitions on the target.
        SettingsRows(t).claimComputerRow(QStringLiteral("CLIENT-PC"), QStringLiteral("[受付の定義]"),
                                         QStringLiteral("[受付の幅]"));
        // A server-only value in s3 that the restore must leave alone.
        t.exec(QStringLiteral("UPDATE set_t SET s3 = ? WHERE key = ? AND s = ?"),
               {QStringLiteral("server pass"), QStringLiteral("定義設定"), QStringLiteral("DEBIAN")});

        // The shared folder.
        const QString folder = local.filePath(QStringLiteral("shared"));
        // Created if missing.
        QVERIFY(QDir().mkpath(folder));
        // The backup is made as DEBIAN, in mode 0.
        const BackupOutcome made = BackupRestore(l, kihon, QStringLiteral("DEBIAN"), 0, kProduct)
                                       .backup(folder, QStringLiteral("医院"), QString(), 5,
                                               QDateTime(QDate(2026, 12, 14), QTime(18, 5)));
        // The backup succeeded.
        QVERIFY2(made.ok, qPrintable(made.error));
        // The restore runs as DEBIAN, in the target's mode.
        const RestoreOutcome restored = BackupRestore(t, kihon, QStringLiteral("DEBIAN"), to == u"postgres" ? 1 : 0, kProduct)
                                            .restore(folder, QFileInfo(made.file).fileName());
        // The restore succeeded.
        QVERIFY2(restored.ok, qPrintable(restored.error));

        // The target's DEBIAN row after the restore.
        SettingsRows own(t, QStringLiteral("DEBIAN"));
        // memo1 and memo2 now hold the practice's definitions and widths.
        QCOMPARE(own.ownText(QStringLiteral("memo1")), QStringLiteral("[医院の定義]"));
        QCOMPARE(own.ownText(QStringLiteral("memo2")), QStringLiteral("[医院の幅]"));
        // s3 keeps the server's value.
        QCOMPARE(own.ownText(QStringLiteral("s3")), QStringLiteral("server pass"));
        // The target's CLIENT-PC row after the restore.
        SettingsRows client(t, QStringLiteral("CLIENT-PC"));
        // CLIENT-PC's changed definitions and widths are kept, not replaced by the backup's older
        // ones.
        QCOMPARE(client.ownText(QStringLiteral("memo1")), QStringLiteral("[受付の定義]"));
        QCOMPARE(client.ownText(QStringLiteral("memo2")), QStringLiteral("[受付の幅]"));
    }

    // A file that is no backup of this practice leaves the data as it was.
    void badFilesLeaveTheDataUnchanged_data()
    {
        // The engine the restore runs on.
        QTest::addColumn<QString>("engine");
        // What is done to the file.
        QTest::addColumn<QString>("kind");
        // The message expected.
        QTest::addColumn<QString>("message");
        // Every engine.
        for (const QString &engine : engineNames()) {
            for (const char *kind : {"truncated", "archive", "altered row", "no backup"})
                QTest::addRow("%s %s", qPrintable(engine), kind) << engine << kind << "復元が失敗しました";
            // Another product's file is refused with a message of its own.
            QTest::addRow("%s other product", qPrintable(engine))
                << engine << "other product" << "バックファイルが違います。(よその製品)";
        }
    }
    // Each damaged or foreign file must fail the restore, leave the dump unchanged and tell no
    // other computer.
    void badFilesLeaveTheDataUnchanged()
    {
        // The engine of this row.
        QFETCH(QString, engine);
        // The damage for this row.
        QFETCH(QString, kind);
        // The message expected.
        QFETCH(QString, message);
        // The practice that must stay unchanged.
        QUENLAR_OPEN_TEST_DB(db, engine);
        // A separate SQLite practice that the bad file is made from.
        QUENLAR_OPEN_TEST_DB(other, QStringLiteral("sqlite"));
        // The practice to protect.
        fillPractice(db.session());
        // The shared folder.
        const QString folder = db.filePath(QStringLiteral("shared"));
        // Created if missing.
        QVERIFY(QDir().mkpath(folder));
        // Mode 0 for SQLite, 1 for PostgreSQL.
        const int mode = engine == u"sqlite" ? 0 : 1;
        // Working as PC1 on the practice.
        BackupRestore work(db.session(), kihon, QStringLiteral("PC1"), mode, kProduct);
        // The moment the backup is stamped with.
        const QDateTime when(QDate(2026, 12, 14), QTime(18, 5));
        // The bad file's name.
        const QString name = QStringLiteral("bad2612141805.bkp");
        // Its full path.
        const QString path = QDir(folder).filePath(name);

        // A good backup of another practice, made into what the case needs.
        other.session().exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        // The other practice starts from the seed rows.
        createInitialDatabase(other.session(), defaultSeedTexts());
        // Its one patient, whose name is found in the file below.
        other.session().exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES ('よそ')"));
        // Only the other-product case writes a different product name.
        const QString product = kind == u"other product" ? QStringLiteral("よその製品") : kProduct;
        // A good backup of the other practice, at the path restored below.
        backup::createBackup(other.session(), path, product, QString(), when);
        // The file that each kind changes.
        QFile file(path);
        if (kind == u"truncated") {
            // Half the bytes are cut off.
            QVERIFY(file.resize(file.size() / 2));
        } else if (kind == u"archive") {
            // Replaced by a ZIP local-file signature and 4096 filler bytes.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Written over the backup.
            file.write(QByteArray("PK\x03\x04", 4) + QByteArray(4096, 'x'));
            // Closed before the restore reads it.
            file.close();
        } else if (kind == u"altered row") {
            // The whole file is read into memory.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            // Finds the patient name's UTF-8 bytes.
            const qsizetype at = bytes.indexOf(QStringLiteral("よそ").toUtf8());
            // The name must be found, and not at the very start.
            QVERIFY(at > 0);
            // The name's first character takes three bytes, so this flips the low bit of its last
            // byte. The file keeps its length and only that row's content changes.
            bytes[at + 2] = bytes[at + 2] ^ 1;
            // Rewritten from the start.
            file.seek(0);
            // The same length as before.
            file.write(bytes);
            // Closed before the restore.
            file.close();
        } else if (kind == u"no backup") {
            // The backup is replaced by a copy of the raw database file.
            QFile::remove(path);
            // The copy must succeed.
            QVERIFY(QFile::copy(other.params().sqlitePath, path));
        }

        // The practice before the restore.
        const QStringList before = dumpAll(db.session());
        // Restores the bad file.
        const RestoreOutcome outcome = work.restore(folder, name);
        // The restore failed.
        QVERIFY(!outcome.ok);
        // With the message of the row.
        QCOMPARE(outcome.message, message);
        // The data is exactly as before.
        QCOMPARE(dumpAll(db.session()), before);
        // Nobody is told of a restore that did not happen.
        QCOMPARE(SettingsRows(db.session(), QStringLiteral("PC1"))
                     .textOf(QStringLiteral("定義設定"), QStringLiteral("PC2"), QStringLiteral("s1")),
                 QString());
    }

    // The two windows by their own controls: a backup with the typed name
    // and comment, a patient deleted, and the backup restored.
    void windowsBackUpAndRestore_data() { addEngineRows(); }
    // Runs both windows through their own controls against a module claimed by PC1, in the mode
    // that fits the engine.
    void windowsBackUpAndRestore()
    {
        // The engine of this row.
        QFETCH(QString, engine);
        // A module claimed by PC1 in the engine's mode.
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).inMode(engine == u"sqlite" ? 0 : 1));
        // The product name and mode the windows read.
        DBSeti.productName = kProduct;
        DBSeti.mode = engine == u"sqlite" ? 0 : 1;
        // The module's session.
        DbSession &s = m.db.session();
        // The patient deleted later and brought back by the restore.
        const qint64 kkid = s.insertRow(QStringLiteral("user_t"), {QStringLiteral("namae1")}, {QStringLiteral("山田")},
                                        QStringLiteral("kkid"));
        // The shared folder.
        const QString folder = m.db.filePath(QStringLiteral("shared"));
        // Created if missing.
        QVERIFY(QDir().mkpath(folder));
        // The folder chooser answers with the shared folder.
        auto *chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        // The folder it answers with.
        chooser->folderAnswer = folder;
        // The fake dialogs that record every box shown.
        FakeDialogs &dialogs = *m_fixture->dialogs;
        // Every question is answered Yes.
        dialogs.defaultAnswer = DialogAnswer::Yes;

        {
            // Opens the backup window.
            auto window = openWindow<TBackupF>();
            // The window opened.
            QVERIFY(window);
            // No folder yet: said which folder and where it is set, and 実行 waits for one.
            QCOMPARE(dialogs.shown.constFirst().text,
                     QStringLiteral("バックアップ先フォルダが設定されていません。"
                                    "ファイルメニューのバックアップ先フォルダ設定で選んでください。"));
            // The table list says each table the arrows reach.
            auto *tables = window->findChild<QListWidget *>();
            // More than one table, so Down has somewhere to go.
            QVERIFY(tables && tables->count() > 1);
            // Focus on the table list.
            tables->setFocus(Qt::TabFocusReason);
            // Starts at the first table.
            tables->setCurrentRow(0);
            // Shown by their names, said by what they hold.
            QCOMPARE(tables->item(1)->text(), QStringLiteral("karte_t"));
            // Down speaks what that table holds.
            QCOMPARE(m_fixture->press(Qt::Key_Down), QStringList{QStringLiteral("主訴")});
            // Up speaks the first table again.
            QCOMPARE(m_fixture->press(Qt::Key_Up), QStringList{QStringLiteral("患者")});
            // Buttons are said as buttons; the name's question says what it updates.
            QCOMPARE(m_fixture->press(Qt::Key_Backtab, Qt::ShiftModifier), QStringList{QStringLiteral("キャンセル ボタン")});
            // Run waits for a folder.
            QVERIFY(!window->runButton()->isEnabled());
            // After this menu item, run is enabled and the chooser's folder is stored in s2 of the
            // sever row.
            window->menuClick(50);
            // Run is now enabled.
            QVERIFY(window->runButton()->isEnabled());
            // The folder is stored.
            QCOMPARE(SettingsRows(s).firstText(QStringLiteral("sever"), QStringLiteral("s2")), folder);
            // The argument is stored as the sever row's n1.
            window->menuClick(4);
            // n1 holds 4.
            QCOMPARE(SettingsRows(s).firstText(QStringLiteral("sever"), QStringLiteral("n1")).toInt(), 4);
            // This item turns on chk1 and is announced.
            window->menuClick(1);
            // chk1 is true.
            QVERIFY(toBoolTolerant(SettingsRows(s).firstText(QStringLiteral("sever"), QStringLiteral("chk1"))));
            // The spoken announcement.
            QVERIFY(m_fixture->said().contains(QStringLiteral("終了時に自動でバックアップをするに設定")));

            // Typed refused characters never reach the name; a paste holding
            // one is taken back.
            QLineEdit *name = window->nameField();
            // Focus on the name field.
            name->setFocus();
            // Typed slash and dot are dropped as typed.
            QTest::keyClicks(name, QStringLiteral("a/b.c"));
            // Only the allowed letters remain.
            QCOMPARE(name->text(), QStringLiteral("abc"));
            // Selects all so the paste replaces it.
            name->selectAll();
            // The paste goes in whole.
            name->insert(QStringLiteral("../../x"));
            // textEdited is emitted by hand with the pasted text, so the window's edit handler
            // sees it and takes the paste back.
            Q_EMIT name->textEdited(name->text());
            // The text is back to the allowed letters.
            QCOMPARE(name->text(), QStringLiteral("abc"));
            // The comment the restore window shows later.
            window->commentField()->setPlainText(QStringLiteral("処置前"));
            // Esc while it works gives the backup up: said, and no file.
            QCoreApplication::postEvent(qApp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            // The first run, cancelled by the queued Esc.
            window->run();
            // The cancel box.
            QCOMPARE(dialogs.shown.last().text, QStringLiteral("バックアップを中止しました。"));
            // No file was written.
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
            // The second run asks whether to update the stored name, then writes abc2612141805.bkp
            // with the fixture's clock.
            window->run();
            // The name question was shown.
            QVERIFY(std::any_of(dialogs.shown.cbegin(), dialogs.shown.cend(), [](const auto &box) {
                return box.text == QStringLiteral("バックアップの名前を更新しますか");
            }));
            // The success box names the folder and the file.
            QCOMPARE(dialogs.shown.last().text,
                     folder + QStringLiteral("フォルダに\r\nabc2612141805.bkpファイルにしてバックアップしました。"));
            // The typed name is now stored in s of the sever row.
            QCOMPARE(SettingsRows(s).firstText(QStringLiteral("sever"), QStringLiteral("s")), QStringLiteral("abc"));
            // The new file appears in the grid's last row.
            QCOMPARE(window->fileGrid()->item(window->fileGrid()->rowCount() - 1, 1)->text(),
                     QStringLiteral("abc2612141805.bkp"));
            // Closes the window.
            window->close();
        }
        // The backup is on disk after the window closed.
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("abc2612141805.bkp"))));

        // The patient is deleted so the restore must bring it back.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {kkid});
        // An empty file, newer than the backup.
        touch(QDir(folder).filePath(QStringLiteral("zz2612141806.bkp")), -1);
        {
            // Opens the restore window.
            auto window = openWindow<TBRestoreF>();
            // The window opened.
            QVERIFY(window);
            // Its title.
            QCOMPARE(window->windowTitle(), QStringLiteral("バックアップ先から復元する。"));
            // Nothing is read until the cursor reaches a row.
            QVERIFY(!window->runButton()->isEnabled());
            // Up puts the cursor on a row, which reads that file and enables run.
            QTest::keyClick(window->fileGrid(), Qt::Key_Up);
            // Run is enabled.
            QVERIFY(window->runButton()->isEnabled());
            // A damaged file in the list says so when the cursor reaches it.
            QCOMPARE(window->fileGrid()->item(1, 1)->text(), QStringLiteral("zz2612141806.bkp"));
            // Focus on the grid.
            window->fileGrid()->setFocus();
            // Down to the empty file.
            const QStringList damaged = m_fixture->press(Qt::Key_Down);
            // Exactly one line is spoken.
            QCOMPARE(damaged.size(), 1);
            // The line ends with the damaged-file text.
            QVERIFY2(damaged.first().endsWith(QStringLiteral("　バックアップファイルではないか、壊れています。")),
                     qPrintable(damaged.first()));
            // Run is disabled on the damaged row.
            QVERIFY(!window->runButton()->isEnabled());
            // Up back to the good backup, without the damaged text again.
            QVERIFY(!m_fixture->press(Qt::Key_Up).join(u' ').contains(QStringLiteral("壊れて")));
            // The good file's header shows the product.
            QCOMPARE(window->softwareName(), kProduct);
            // And the comment typed in the backup window.
            QCOMPARE(window->commentText(), QStringLiteral("処置前"));
            // Esc is queued before run.
            QCoreApplication::postEvent(qApp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            // The first restore, cancelled.
            window->run();
            // The cancel box.
            QCOMPARE(dialogs.shown.last().text, QStringLiteral("復元を中止しました。"));
            // The patient is still missing after the cancelled restore.
            QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kkid = ?"), {kkid}).toInt(), 0);
            // The second restore goes through.
            window->run();
            // The completion box.
            QCOMPARE(dialogs.shown.last().text, QStringLiteral("復元が完了しました。"));
        }
        // The deleted patient is back.
        QCOMPARE(s.scalar(QStringLiteral("SELECT namae1 FROM user_t WHERE kkid = ?"), {kkid}).toString(),
                 QStringLiteral("山田"));
    }

    // Opened by the dispatcher, the backup window works on the context it
    // is handed: its settings come from that session and go back to it and
    // to that context's computer settings, not to the run's.
    void backupWindowWorksOnItsContext()
    {
        // The run's own module, claimed by PC1.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), ModuleOptions().claimedBy(QStringLiteral("PC1")));
        // The database the dispatcher is handed.
        QUENLAR_OPEN_TEST_DB(other, QStringLiteral("sqlite"));
        // Started from the seed rows.
        createInitialDatabase(other.session(), defaultSeedTexts());
        // A folder stored only in that database.
        const QString folder = other.filePath(QStringLiteral("elsewhere"));
        // Created if missing.
        QVERIFY(QDir().mkpath(folder));
        // A throwaway settings object, so storing the folder changes only the other database, not
        // the run's kihon.
        TKihon scratch;
        // Stored as PC2.
        BackupRestore(other.session(), scratch, QStringLiteral("PC2"), 0, kProduct).storeFolder(folder);

        // Registers the backup windows with the dispatcher.
        registerBackupWindows();
        // The context the window must work on.
        GivenContext given(other.session());
        // The dispatcher that opens the window.
        auto &dispatcher = FormDispatcher::instance();
        // The settings object that must receive the window's values.
        TKihon &settings = given.settings = TKihon{};
        // The computer name of that context.
        given.startup.computerSettingName = QStringLiteral("PC2");
        // The product name of that context.
        given.startup.productName = kProduct;
        // Set when the handler finds the stored folder on screen.
        bool folderShown = false;
        // Runs when the dispatcher shows the window; it checks for the folder, sets the keep count
        // to 6 and closes.
        whenShown<QDialog>(this, [&](QDialog *shown) {
            // The dialog must be the backup window.
            auto *window = dynamic_cast<TBackupF *>(shown);
            // It is.
            QVERIFY(window);
            // Every plain text box in the window.
            const QList<QPlainTextEdit *> texts = window->findChildren<QPlainTextEdit *>();
            // The folder must appear in one of them, read from the handed session.
            folderShown = std::any_of(texts.cbegin(), texts.cend(),
                                      [&](const QPlainTextEdit *text) { return text->toPlainText() == folder; });
            // As in the window test, the argument becomes the keep count.
            window->menuClick(6);
            // Closes the window.
            window->close();
        });
        // Opens the window through the dispatcher.
        dispatcher.EtcFormOpen(QStringLiteral("バックアップ"), QString());

        // The folder from the handed session was shown.
        QVERIFY(folderShown);
        // No box came up, so the folder was found.
        QVERIFY(m_fixture->dialogs->shown.isEmpty());
        // The handed context's settings received the folder.
        QCOMPARE(settings.sharedFolder, folder);
        // And the keep count of 6.
        QCOMPARE(settings.backupsKept, 6);
        // The run's own settings are untouched.
        QVERIFY(kihon.sharedFolder.isEmpty());
        // The handed database stores n1 = 6.
        QCOMPARE(SettingsRows(other.session()).firstText(QStringLiteral("sever"), QStringLiteral("n1")).toInt(), 6);
        // The run's database does not.
        QVERIFY(SettingsRows(m.db.session()).firstText(QStringLiteral("sever"), QStringLiteral("n1")).toInt() != 6);
    }

    // Another computer's open transaction (PostgreSQL: idle after a read;
    // SQLite: a write transaction): the restore says it waits, gives up at
    // the lock timeout with nothing changed, and goes
    // through once that transaction has ended. The server ends the idle
    // transaction after a while, so a restore that waits without limit
    // fails the case instead of hanging it.
    void restoreGivesWayToAnotherComputer_data() { addEngineRows(); }
    // Another session holds a transaction open while the restore window runs, first failing and
    // then succeeding after that transaction ends.
    void restoreGivesWayToAnotherComputer()
    {
        // The engine of this row.
        QFETCH(QString, engine);
        // Whether the engine is PostgreSQL.
        const bool postgres = engine == u"postgres";
        // Mode 1 for PostgreSQL, 0 for SQLite.
        const int mode = postgres ? 1 : 0;
        // A module claimed by PC1 in that mode.
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).inMode(mode));
        // The product name and mode the windows read.
        DBSeti.productName = kProduct;
        DBSeti.mode = mode;
        // The module's parameters with a 300 ms lock wait.
        DbParams shortWait = m.db.params();
        shortWait.lockTimeoutMs = 300;
        // The session the restore window uses.
        DbSession &s = AD4->session();
        // Reopened with the short lock wait.
        QVERIFY(s.open(shortWait));
        // The patient the restore must bring back.
        const qint64 kkid = s.insertRow(QStringLiteral("user_t"), {QStringLiteral("namae1")}, {QStringLiteral("山田")},
                                        QStringLiteral("kkid"));
        // The shared folder.
        const QString folder = m.db.filePath(QStringLiteral("shared"));
        // Created if missing.
        QVERIFY(QDir().mkpath(folder));
        // Working as PC1 in the engine's mode.
        BackupRestore work(s, kihon, QStringLiteral("PC1"), mode, kProduct);
        // The folder the window lists.
        work.storeFolder(folder);
        // The backup to restore, with three kept.
        const BackupOutcome made = work.backup(folder, QStringLiteral("abc"), QString(), 3,
                                               QDateTime(QDate(2026, 12, 14), QTime(18, 5)));
        // The backup succeeded.
        QVERIFY2(made.ok, qPrintable(made.error));
        // The patient is deleted after the backup.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {kkid});
        // The state a failed restore must leave.
        const QStringList before = dumpAll(s);

        // A second session, as another computer.
        DbSession other;
        // Opened with the module's parameters, without the short wait.
        QVERIFY(other.open(m.db.params()));
        // PostgreSQL ends an idle transaction after 8 s.
        if (postgres)
            other.exec(QStringLiteral("SET idle_in_transaction_session_timeout = '8s'"));
        // Opens the other computer's transaction.
        other.begin();
        // A read inside it.
        other.scalar(QStringLiteral("SELECT COUNT(*) FROM user_t"));

        // The fake dialogs.
        FakeDialogs &dialogs = *m_fixture->dialogs;
        // Every question is answered Yes.
        dialogs.defaultAnswer = DialogAnswer::Yes;
        // Opens the restore window.
        auto window = openWindow<TBRestoreF>();
        // The window opened.
        QVERIFY(window);
        // Up selects the backup and enables run.
        QTest::keyClick(window->fileGrid(), Qt::Key_Up);
        // Run is enabled.
        QVERIFY(window->runButton()->isEnabled());
        // Collects the speech so far.
        m_fixture->said();
        // Times the restore.
        QElapsedTimer clock;
        // Starts the clock.
        clock.start();
        // The first restore, blocked by the open transaction.
        window->run();
        // Under 5000 ms, below the server's 8 s limit: the restore gave up on its own lock wait
        // and did not outlast the other transaction.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The box says another computer is in use.
        QCOMPARE(dialogs.shown.last().text, QStringLiteral("他のコンピュータが使用中です"));
        // The waiting notice was spoken.
        QVERIFY(m_fixture->said().contains(QStringLiteral("他のコンピュータの作業が終わるのを待っています。")));
        // Nothing changed.
        QCOMPARE(dumpAll(s), before);

        // Ends the other transaction, so the next run finds the tables free.
        other.rollback();
        // The second restore.
        window->run();
        // The completion box.
        QCOMPARE(dialogs.shown.last().text, QStringLiteral("復元が完了しました。"));
        // The deleted patient is back.
        QCOMPARE(s.scalar(QStringLiteral("SELECT namae1 FROM user_t WHERE kkid = ?"), {kkid}).toString(),
                 QStringLiteral("山田"));
    }

private:
    // Created in init and reset in cleanup, so each slot gets its own fixture.
    std::unique_ptr<WindowFixture> m_fixture;
};

// Runs every slot of the class.
QTEST_MAIN(TestBackupRestore)
#include "tst_backup_restore_db.moc"
