// The automatic backup at close, on both engines, and the pruning rule.
#include "support/DbTestFixture.h"
#include "setup/SeedTexts.h"

#include "core/shell/AutoBackup.h"
#include "core/data/InitialDatabase.h"
#include "platform/db/Backup.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <random>

using namespace quenlar;
using namespace quenlar::test;

class TestAutoBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data();
    void outcomes();
    void backupRestoresToTheSameRows_data() { addEngineRows(); }
    void backupRestoresToTheSameRows();
    void pruningKeepsTheNewestAndTouchesNothingElse();
    void pruningNeverDeletesTheNewBackup_data();
    void pruningNeverDeletesTheNewBackup();
};

// Mode 2 expects Skipped even though the run changed data and the folder exists; each other row
// turns off one condition of the successful last row, and the missing-folder row also uses mode 1.
void TestAutoBackup::outcomes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("folder");   // "" none, "missing", "ok"
    QTest::addColumn<int>("outcome");
    QTest::newRow("client never backs up") << 2 << true << "ok" << int(AutoBackupResult::Skipped);
    QTest::newRow("no change") << 0 << false << "ok" << int(AutoBackupResult::NoChange);
    QTest::newRow("folder not set") << 0 << true << "" << int(AutoBackupResult::FolderNotSet);
    QTest::newRow("folder missing") << 1 << true << "missing" << int(AutoBackupResult::FolderMissing);
    QTest::newRow("local") << 0 << true << "ok" << int(AutoBackupResult::Done);
}

void TestAutoBackup::outcomes()
{
    QFETCH(int, mode);
    QFETCH(bool, changed);
    QFETCH(QString, folder);
    QFETCH(int, outcome);
    // Always SQLite here; the outcome rules are checked once, and the engine rows are left to the
    // restore test.
    QUENLAR_OPEN_TEST_DB(db, QStringLiteral("sqlite"));
    createInitialDatabase(db.session(), defaultSeedTexts());
    AutoBackupRequest request;
    request.mode = mode;
    request.automaticBackup = true;
    request.changedInThisRun = changed;
    request.productName = QStringLiteral("quenlar");
    // A fixed clock makes the file name known: 2026-12-14 18:05 gives the stamp 2612141805, two
    // digits each of year, month, day, hour and minute.
    request.now = QDateTime(QDate(2026, 12, 14), QTime(18, 5));
    // The empty folder column leaves sharedFolder unset.
    if (folder == u"ok")
        request.sharedFolder = db.filePath(QStringLiteral("shared"));
    else if (folder == u"missing")
        request.sharedFolder = db.filePath(QStringLiteral("nowhere"));
    // The shared folder is made on every row, so the missing case works only because it points at
    // a sibling that is never created.
    QDir().mkpath(db.filePath(QStringLiteral("shared")));

    const AutoBackupResult result = runAutoBackup(db.session(), request);
    QCOMPARE(int(result.outcome), outcome);
    switch (result.outcome) {
    case AutoBackupResult::NoChange:
        QCOMPARE(result.notice, (NoticeRequest{QStringLiteral("変更がないのでバックアップなし。"), 1000}));
        break;
    case AutoBackupResult::FolderNotSet:
        QCOMPARE(result.message, QStringLiteral("バックアップ先フォルダが設定されていません"));
        break;
    case AutoBackupResult::FolderMissing:
        QCOMPARE(result.message, QStringLiteral("バックアップ先フォルダがありません"));
        break;
    case AutoBackupResult::Done:
        // The backup lands in an AutoBackUp folder under the shared folder, named by the stamp.
        QCOMPARE(result.file, db.filePath(QStringLiteral("shared/AutoBackUp/2612141805.bkp")));
        QVERIFY(QFile::exists(result.file));
        // The product name and a fixed comment are read back from the backup's header.
        QCOMPARE(backup::readBackupInfo(result.file).softwareName(), QStringLiteral("quenlar"));
        QCOMPARE(backup::readBackupInfo(result.file).comment(), QStringLiteral("オートバックアップ"));
        break;
    // Only Skipped reaches this branch, and it carries neither a notice nor a message.
    default:
        QVERIFY(!result.notice && result.message.isEmpty());
    }
}

void TestAutoBackup::backupRestoresToTheSameRows()
{
    // Engine rows come from addEngineRows; mode 0 is used for sqlite and 1 for the other engine.
    QFETCH(QString, engine);
    QUENLAR_OPEN_TEST_DB(db, engine);
    createInitialDatabase(db.session(), defaultSeedTexts());
    db.session().exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) VALUES (?, ?)"),
                      {QStringLiteral("山田 太郎"), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ")});
    AutoBackupRequest request;
    request.mode = engine == u"sqlite" ? 0 : 1;
    request.automaticBackup = true;
    request.changedInThisRun = true;
    // The fixture's own folder already exists, so the folder checks pass.
    request.sharedFolder = db.folder();
    request.productName = QStringLiteral("quenlar");
    QList<int> figures;
    // Collects every figure the backup reports, in the order reported.
    request.progress = [&](int percent) { figures << percent; };
    const AutoBackupResult result = runAutoBackup(db.session(), request);
    QCOMPARE(int(result.outcome), int(AutoBackupResult::Done));
    // Told at the start, only as it grows, and at the end.
    QVERIFY(figures.size() >= 2);
    QCOMPARE(figures.constFirst(), 0);
    QCOMPARE(figures.constLast(), 100);
    for (qsizetype i = 1; i < figures.size(); ++i)
        QVERIFY2(figures.at(i) > figures.at(i - 1), qPrintable(QString::number(figures.at(i))));

    // Emptying the table before restoring means the name read back can only come from the backup
    // file.
    db.session().exec(QStringLiteral("DELETE FROM user_t"));
    backup::restoreBackup(db.session(), result.file, QStringLiteral("quenlar"));
    QCOMPARE(db.session().scalar(QStringLiteral("SELECT namae1 FROM user_t")).toString(), QStringLiteral("山田 太郎"));
}

// Seven backups kept to five: the two with the smallest stamps, 2612010900 and 2612020900, are the
// ones deleted.
void TestAutoBackup::pruningKeepsTheNewestAndTouchesNothingElse()
{
    QTemporaryDir dir;
    QStringList names{"2612010900.bkp", "2612020900.bkp", "2612030900.bkp", "2612040900.bkp",
                      "2612050900.bkp", "2612060900.bkp", "2612070900.bkp"};
    // The fixed seed keeps each run the same while still breaking the match between creation time
    // and name.
    std::shuffle(names.begin(), names.end(), std::mt19937(7)); // creation order is not name order
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(dir.filePath(QStringLiteral("2611300900.bkp"))); // a folder with a backup's name
    QFile other(dir.filePath(QStringLiteral("メモ.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    const QStringList deleted = pruneAutoBackups(dir.path(), 5);
    QCOMPARE(deleted, (QStringList{"2612010900.bkp", "2612020900.bkp"}));
    // Seven backups plus the note make eight files; two deleted leave six, and the Files filter
    // keeps the folder out of the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 6);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("2611300900.bkp"))).isDir());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("メモ.txt"))));
}

// The fresh backup counts toward the kept number although its stamp sorts first; with three stamps
// ahead plus the fresh one, keeping 3 deletes only 9912310900.
void TestAutoBackup::pruningNeverDeletesTheNewBackup_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QStringList>("deleted");
    const QStringList ahead{"9912310900.bkp", "9912311000.bkp", "9912311100.bkp"};
    QTest::newRow("three from a clock ahead") << ahead << 3 << QStringList{"9912310900.bkp"};
    const QStringList seven{"2612010900.bkp", "2612020900.bkp", "2612030900.bkp", "2612040900.bkp",
                            "2612050900.bkp", "2612060900.bkp", "2612070900.bkp"};
    // Seven plus the fresh one make eight; kept read as 3 leaves the fresh one and the two newest,
    // so the five oldest go.
    QTest::newRow("negative kept reads as 3") << seven << -1 << seven.mid(0, 5);
    QTest::newRow("zero kept reads as 3") << seven << 0 << seven.mid(0, 5);
    // Eleven plus the fresh one make twelve; kept is held at 10, so the two oldest go.
    QTest::newRow("more than 10 reads as 10") << seven + QStringList{"2612080900.bkp", "2612090900.bkp", "2612100900.bkp",
                                                                     "2612110900.bkp"}
                                              << 50 << QStringList{"2612010900.bkp", "2612020900.bkp"};
}

void TestAutoBackup::pruningNeverDeletesTheNewBackup()
{
    QFETCH(QStringList, present);
    QFETCH(int, kept);
    QFETCH(QStringList, deleted);
    QTemporaryDir dir;
    for (const QString &name : present) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Its stamp sorts before every other name, so a prune by name order alone would take it first.
    const QString fresh = dir.filePath(QStringLiteral("2601151200.bkp")); // written just now
    QFile file(fresh);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The third argument names the file to spare; the deleted names come back in ascending order.
    QCOMPARE(pruneAutoBackups(dir.path(), kept, fresh), deleted);
    QVERIFY(QFile::exists(fresh));
}

QTEST_MAIN(TestAutoBackup)
#include "tst_auto_backup_db.moc"
