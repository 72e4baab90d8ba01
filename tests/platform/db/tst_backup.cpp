// Backups between every pair of engines: identical rows after a round trip,
// key numbering past the largest key, the file's information and mode, and
// bad files that must leave the data as it was.

#include "support/DbTestFixture.h"
#include "support/TableDump.h"
#include "setup/SeedTexts.h"

#include "core/data/InitialDatabase.h"
#include "bench/support/PracticeGenerator.h"
#include "platform/db/Backup.h"
#include "platform/db/BackupFile.h"
#include "platform/db/Schema.h"
#include "support/SilentServers.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <QSysInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Every backup made here carries this name as its product, and every restore passes it as the name
// it expects. The "other product" case writes a different name, so that the restore refuses the
// file by that mismatch alone.
const QString kProduct = QStringLiteral("quenlar カルテ");

// A small practice with the values that go wrong most easily.
void fillPractice(DbSession &s)
{
    // The schema and seed rows come first, so that the practice rows below land in real tables
    // with their defaults and keys.
    createInitialDatabase(s, defaultSeedTexts());
    // All the practice rows, the update and the deletions are written in one transaction. The work
    // table further down is made after it.
    s.runInTransaction([&] {
        // Six patients whose texts hold quotes, an SQL comment, CR LF, a tab, double quotes,
        // backslashes, the text \N and a semicolon. These are the characters a text copy such as
        // PostgreSQL's COPY must escape. Even i sets kadouchk, odd i clears it. birthday1 runs
        // 19800102 to 19800107, and snum1 is i * 10 except NULL for i == 3.
        for (int i = 1; i <= 6; ++i)
            s.exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1, birthday1, kadouchk, memo1, snum1) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("ヤマダ"), QStringLiteral("山田'%1; --").arg(i), 19800101 + i, i % 2 == 0,
                    QStringLiteral("一行目\r\n二行目\t\"引用\" \\ \\N \\t ;"), i == 3 ? QVariant() : QVariant(i * 10)});
        // Treatment rows that refer to kkid 2, whose patient row is deleted at the end of the
        // transaction. The round trip must carry them exactly as they are.
        s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1, num1, seikyuchk) VALUES (2, 20240105, 930, 3000, TRUE)"));
        // A negative amount, which has to survive every engine's copy.
        s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, num1) VALUES (2, 20240106, -500)"));
        // An updated row: a server then holds it after rows of larger keys.
        s.exec(QStringLiteral("UPDATE user_t SET memo2 = '\\' WHERE kkid = 1"));
        // A calendar row whose flag is set directly as TRUE in the SQL.
        s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (20240101, '元日', TRUE)"));
        // A log row with a key given by hand (9999) rather than taken from the numbering.
        s.exec(QStringLiteral("INSERT INTO log_t (id, namae, hizuke, gikoku, s3) VALUES (9999, '管理者', 20240102, 93015, 'x')"));
        // Gaps, and the largest patient key gone: the next key must still
        // come after every key the practice has used in the restored data.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid IN (2, 6)"));
    });
    // A work table of an extraction is no lasting data.
    for (const QString &sql : schema::createWorkTableAsStatements(schema::extractionTableName(3),
                                                                 QStringLiteral("SELECT kkid FROM user_t")))
        s.exec(sql);
}

// The id of a process that has ended.
qint64 goneProcessId()
{
    // fork gives a child that exits at once. The parent reaps it with waitpid, so the returned id
    // belongs to no running process and is not left as a zombie.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Runs a restore and turns its outcome into a string: empty on success, the DatabaseError's
// message on failure. alteredByteIsRefused uses this to check both outcomes with one QCOMPARE or a
// prefix test.
QString restoreFailure(DbSession &session, const QString &path)
{
    try {
        backup::restoreBackup(session, path, kProduct);
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Each test opens its databases with QUENLAR_OPEN_TEST_DB. Most data functions add one row for
// every ordered pair of engineNames(), the same engine on both sides included. With two engines
// that gives four rows per test.
class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per source and target engine.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const QString &from : engineNames())
            for (const QString &to : engineNames())
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
    // Backs up the practice from one engine and restores it over a different practice on another.
    // It then checks the file's information, that the rows are identical, and that the key
    // numbering goes on correctly.
    void roundTrip()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QUENLAR_OPEN_TEST_DB(source, from);
        QUENLAR_OPEN_TEST_DB(target, to);
        fillPractice(source.session());
        // The dump of the lasting tables before the backup is what the restored target must equal.
        // One string per entry, with fields joined by '|'.
        const QStringList before = dumpLastingTables(source.session());

        // The backup is written into the source's folder, which is also where leftover temporary
        // files would show up.
        const QString path = source.filePath(QStringLiteral("practice2401011230.bkp"));
        const QDateTime made(QDate(2024, 1, 1), QTime(12, 30, 0));
        // A comment longer than a page: backup_info's row spills over pages
        // of its own, which the digest must leave out.
        const QString comment = QStringLiteral("一行目\r\n二行目") + QString(2000, u'長');
        // The creation time is passed in explicitly, so that createdAt can be compared exactly
        // below.
        backup::createBackup(source.session(), path, kProduct, comment, made);
        // Owner read and write only, since the file holds patient data.
        QCOMPARE(fileMode(path), 0600);
        // The backup is written under a temporary name first. None of those files may remain once
        // createBackup returns.
        QCOMPARE(QDir(source.folder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());

        // The information table is read straight from the file without restoring it.
        const BackupInfo info = backup::readBackupInfo(path);
        QCOMPARE(info.product, kProduct);
        // With no separate software name stored, softwareName() gives the product back.
        QCOMPARE(info.softwareName(), kProduct);
        QCOMPARE(info.comment(), comment);
        QCOMPARE(info.createdAt, made);
        // Above what the files of one digest stream carried, so a program of
        // that time says the file is newer rather than altered.
        QCOMPARE(info.schemaVersion, kBackupFileVersion);
        QVERIFY(info.schemaVersion > 1);
        // One entry per lasting table, and none for the extraction's work table that fillPractice
        // made.
        QCOMPARE(info.tables.size(), schema::lastingTables().size());
        QVERIFY(!info.tables.contains(schema::extractionTableName(3)));

        // The target holds another practice that the restore replaces.
        createInitialDatabase(target.session(), defaultSeedTexts());
        // Rows the target holds before the restore. The restore must wipe them out, and their keys
        // must not be given out again.
        target.session().exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES ('消える')"));
        target.session().exec(QStringLiteral("INSERT INTO tel_t (namae1) VALUES ('消える')"));
        // A failure shows the restore's own message instead of an uncaught exception.
        try {
            backup::restoreBackup(target.session(), path, kProduct);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        const QStringList after = dumpLastingTables(target.session());
        // Entries are compared field by field first, so that a mismatch reports the first
        // differing field instead of two long lines. The whole-entry compare then catches a
        // difference in the number of fields.
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            const QStringList a = after.at(i).split(u'|'), b = before.at(i).split(u'|');
            for (int j = 0; j < qMin(a.size(), b.size()); ++j)
                QCOMPARE(a.at(j), b.at(j));
            QCOMPARE(after.at(i), before.at(i));
        }

        // The work table is not lasting data. It was neither in the file nor created by the
        // restore.
        QVERIFY(!target.session().hasTable(schema::extractionTableName(3)));
        // Keys continue after the largest restored key, and after every
        // key the target had given (its phone-book row took telid 1).
        DbSession &t = target.session();
        // insertRow returns the key given to the new row, which shows where each table's numbering
        // stands after the restore.
        QCOMPARE(t.insertRow(QStringLiteral("user_t"), {QStringLiteral("namae1")}, {QStringLiteral("新")},
                             QStringLiteral("kkid")),
                 qint64(6));
        // The key after the seed rows and one row per starting layout, with nothing of the
        // target's own numbering in between.
        QCOMPARE(t.insertRow(QStringLiteral("set_t"), {QStringLiteral("key")}, {QStringLiteral("新")},
                             QStringLiteral("idno")),
                 qint64(8 + defaultSeedTexts().layouts.size())); // after the seed rows and starting layouts
        // The backup has no phone-book rows. The target had given telid 1 before the restore
        // replaced its data, so the next key is 2, not 1.
        QCOMPARE(t.insertRow(QStringLiteral("tel_t"), {QStringLiteral("namae1")}, {QStringLiteral("新")},
                             QStringLiteral("telid")),
                 qint64(2));
    }

    // A generated practice travels from SQLite to PostgreSQL and back to SQLite. Both hops must
    // leave the lasting tables equal to the original dump.
    void generatedPracticeCrossesEngines()
    {
        QUENLAR_OPEN_TEST_DB(lite, QStringLiteral("sqlite"));
        QUENLAR_OPEN_TEST_DB(pg, QStringLiteral("postgres"));
        QUENLAR_OPEN_TEST_DB(back, QStringLiteral("sqlite"));
        // A small fraction of the full practice size keeps the run short while still filling every
        // table.
        PracticeGenerator(PracticeSize().scaled(0.003)).fill(lite.session());
        const QStringList before = dumpLastingTables(lite.session());
        const QString first = lite.filePath(QStringLiteral("local.bkp"));
        const QString second = lite.filePath(QStringLiteral("server.bkp"));
        try {
            backup::createBackup(lite.session(), first, kProduct, QString());
            backup::restoreBackup(pg.session(), first, kProduct);
            // The middle step is checked too, so that a difference can be placed on the first or
            // the second hop.
            QCOMPARE(dumpLastingTables(pg.session()), before);
            backup::createBackup(pg.session(), second, kProduct, QString());
            backup::restoreBackup(back.session(), second, kProduct);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(dumpLastingTables(back.session()), before);
    }

    // A backup and a restore tell how far they are on every path (the page
    // copy, SQLite's row copy, COPY into PostgreSQL, and a server's tables
    // copied over two connections): from 0, only rising, 100 at the end.
    void restoreTellsHowFarItIs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const QString &from : engineNames())
            for (const QString &to : engineNames())
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
    // Collects every percentage the backup and the restore report, for each pair of engines.
    void restoreTellsHowFarItIs()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QUENLAR_OPEN_TEST_DB(source, from);
        QUENLAR_OPEN_TEST_DB(target, to);
        PracticeGenerator(PracticeSize().scaled(0.003)).fill(source.session());
        const QString path = source.filePath(QStringLiteral("figures.bkp"));
        QList<int> made;
        QList<int> restored;
        try {
            // The timestamp is passed only so that the progress callback, the next parameter, can
            // be given.
            backup::createBackup(source.session(), path, kProduct, QString(), QDateTime::currentDateTime(),
                                 [&](int percent) { made << percent; });
            backup::restoreBackup(target.session(), path, kProduct, [&](int percent) { restored << percent; });
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // The same rules hold for both lists: at least two figures, starting at 0 and ending at
        // 100.
        for (const QList<int> &figures : {made, restored}) {
            QVERIFY(figures.size() >= 2);
            QCOMPARE(figures.constFirst(), 0);
            QCOMPARE(figures.constLast(), 100);
            // Each figure must be strictly greater than the one before, so a repeated percentage
            // fails as well as a falling one. The failing figure is printed.
            for (qsizetype i = 1; i < figures.size(); ++i)
                QVERIFY2(figures.at(i) > figures.at(i - 1), qPrintable(QString::number(figures.at(i))));
        }
        // Reporting progress must not change what is copied.
        QCOMPARE(dumpLastingTables(target.session()), dumpLastingTables(source.session()));
    }

    // Given up at any of the moments it looks (rows, indexes, the digest,
    // up to its last look), a backup leaves no file, not even a temporary
    // one, and a restore leaves the data as it was.
    void stopLeavesNothingHalfMade_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const QString &from : engineNames())
            for (const QString &to : engineNames())
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
    // First counts how many times a full backup and a full restore ask whether to stop. It then
    // stops them at a spread of those asks and checks that nothing half made remains.
    void stopLeavesNothingHalfMade()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QUENLAR_OPEN_TEST_DB(source, from);
        QUENLAR_OPEN_TEST_DB(target, to);
        PracticeGenerator(PracticeSize().scaled(0.003)).fill(source.session());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("whole.bkp"));
        int backupAsks = 0;
        // A callback that never says stop only counts the asks, and gives the whole backup that
        // the restores below use.
        backup::createBackup(source.session(), path, kProduct, QString(), QDateTime::currentDateTime(), {}, [&] {
            ++backupAsks;
            return false;
        });
        QVERIFY2(backupAsks >= 3, qPrintable(QString::number(backupAsks)));
        // The looks while the server works come with time; a run with fewer
        // of them than stopAt is never told to stop, and completes.
        int cancelled = 0;
        // About five stop points spread over the asks. For example, backupAsks = 12 gives a step
        // of 2, so runs stop at asks 1, 3, 5, 7, 9 and 11.
        for (int stopAt = 1; stopAt <= backupAsks; stopAt += qMax(1, backupAsks / 5)) {
            const QString stopped = folder.filePath(QStringLiteral("stopped.bkp"));
            int asks = 0;
            try {
                backup::createBackup(source.session(), stopped, kProduct, QString(), QDateTime::currentDateTime(), {},
                                     [&] { return ++asks >= stopAt; });
                // A run that completed must never have reached stopAt. Its file is removed so the
                // folder check below stays the same for each run.
                QVERIFY2(asks < stopAt, "a stop that was heard must not leave a backup");
                QVERIFY(QFile::remove(stopped));
            } catch (const backup::Cancelled &) {
                ++cancelled;
                // A cancelled run stops on the very ask that said stop, with no further ask after
                // it.
                QCOMPARE(asks, stopAt);
            }
            // After either outcome, only the full backup is in the folder, with no temporary or
            // journal file.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("whole.bkp")});
            // A cancelled backup leaves no transaction open on the source session.
            QCOMPARE(source.session().transactionDepth(), 0);
        }
        // At least two runs must really have been cancelled, or the test would prove nothing about
        // cancelling.
        QVERIFY(cancelled >= 2);

        int restoreAsks = 0;
        // The cancel callback is the last argument. The arguments in between are left empty.
        backup::restoreBackup(target.session(), path, kProduct, {}, {}, nullptr, [&] {
            ++restoreAsks;
            return false;
        });
        QVERIFY2(restoreAsks >= 3, qPrintable(QString::number(restoreAsks)));
        // Deletes the even treatment rows so that the target differs from the backup, then returns
        // the dump. A completed restore brings those rows back, so the dump must be taken again
        // after each completed run. After a cancelled run the DELETE finds nothing more to delete.
        const auto changeTarget = [&] {
            target.session().exec(QStringLiteral("DELETE FROM sejyutu_t WHERE sejyutuid % 2 = 0"));
            return dumpLastingTables(target.session());
        };
        QStringList before = changeTarget();
        cancelled = 0;
        for (int stopAt = 1; stopAt <= restoreAsks; stopAt += qMax(1, restoreAsks / 5)) {
            int asks = 0;
            try {
                backup::restoreBackup(target.session(), path, kProduct, {}, {}, nullptr,
                                      [&] { return ++asks >= stopAt; });
                QVERIFY2(asks < stopAt, "a stop that was heard must leave the data as it was");
                // A completed restore replaced the data, so the target is changed again and a new
                // reference dump is taken.
                before = changeTarget();
            } catch (const backup::Cancelled &) {
                ++cancelled;
                QCOMPARE(target.session().transactionDepth(), 0);
                // A cancelled restore leaves exactly the data it started from.
                QCOMPARE(dumpLastingTables(target.session()), before);
            }
        }
        QVERIFY(cancelled >= 2);
    }

    // Seven kinds of bad file for each engine.
    void badFilesLeaveTheDataUnchanged_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("kind");
        for (const QString &engine : engineNames())
            for (const char *kind : {"missing", "garbage", "foreign sqlite", "truncated", "other product", "empty",
                                     "newer version"})
                QTest::addRow("%s: %s", qPrintable(engine), kind) << engine << QString::fromLatin1(kind);
    }
    // Each bad file is made in place of a backup, then a restore from it must fail with a message
    // and change nothing.
    void badFilesLeaveTheDataUnchanged()
    {
        QFETCH(QString, engine);
        QFETCH(QString, kind);
        QUENLAR_OPEN_TEST_DB(db, engine);
        fillPractice(db.session());
        const QStringList before = dumpLastingTables(db.session());
        const QString path = db.filePath(QStringLiteral("bad.bkp"));

        // "garbage" is the readable start of an SQLite header followed by 5000 filler bytes.
        // "empty" is opened for writing and closed again, so it holds zero bytes.
        if (kind == u"garbage" || kind == u"empty") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == u"garbage")
                f.write(QByteArray("SQLite format 3") + QByteArray(5000, '\x5a'));
            f.close();
        } else if (kind == u"foreign sqlite") {
            // A valid SQLite file with a user_t table but none of a backup's own tables.
            DbSession other;
            DbParams p;
            p.sqlitePath = path;
            QVERIFY(other.open(p));
            other.exec(QStringLiteral("CREATE TABLE user_t (kkid INTEGER, namae1 TEXT)"));
            other.exec(QStringLiteral("INSERT INTO user_t VALUES (1, 'x')"));
        } else if (kind == u"truncated" || kind == u"other product" || kind == u"newer version") {
            // The real backups for the last three kinds come from a separate SQLite practice.
            TestDatabase helper(QStringLiteral("sqlite"));
            QVERIFY(helper.ok());
            fillPractice(helper.session());
            // The helper's patients are removed, so a restore that wrongly went through would
            // visibly empty user_t in the compared dump.
            helper.session().exec(QStringLiteral("DELETE FROM user_t"));
            backup::createBackup(helper.session(), path,
                                 kind == u"other product" ? QStringLiteral("他社ソフト") : kProduct, QString());
            if (kind == u"truncated") {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                // Cut to half its size. For example, a file of 40960 bytes keeps 20480.
                QVERIFY(f.resize(f.size() / 2));
            } else if (kind == u"newer version") {
                DbParams p;
                p.sqlitePath = path;
                p.scratchFile = true;
                DbSession file;
                QVERIFY(file.open(p));
                // One version above what this program writes, so the file claims to come from a
                // newer program.
                file.exec(QStringLiteral("UPDATE backup_info SET schema_version = ?"), {kBackupFileVersion + 1});
            }
        }

        QString message;
        QList<int> figures;
        try {
            backup::restoreBackup(db.session(), path, kProduct, [&](int percent) { figures << percent; });
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        QVERIFY2(!message.isEmpty(), "the restore must say that it failed");
        // Figures may have been reported before the failure, but never the 100 that marks the end.
        QVERIFY(!figures.contains(100)); // a failure is never told as done
        if (kind == u"other product") {
            QCOMPARE(message, QStringLiteral("バックファイルが違います。(他社ソフト)"));
            // Its information can still be read.
            QCOMPARE(backup::readBackupInfo(path).softwareName(), QStringLiteral("他社ソフト"));
        }
        if (kind == u"newer version")
            QCOMPARE(message, QStringLiteral("新しい版で作られたバックアップは復元できません。"));
        // The session's data and transaction depth are as they were before the failed restore.
        QCOMPARE(dumpLastingTables(db.session()), before);
        QCOMPARE(db.session().transactionDepth(), 0);
    }

    // A changed text in a row, and a changed index entry, which reads as
    // valid data but points a lookup at the wrong row; in a file whose
    // digest hashes the pages in pieces, and in one made before the
    // pieces, whose digest hashes them in one stream.
    void alteredByteIsRefused_data()
    {
        // Every engine pair, each with two places to alter and two digest forms, gives sixteen
        // rows with two engines.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("whole");
        for (const QString &from : engineNames())
            for (const QString &to : engineNames())
                for (const char *place : {"row", "index"})
                    for (const bool whole : {false, true})
                        QTest::addRow("%s to %s: %s%s", qPrintable(from), qPrintable(to), place,
                                      whole ? ", one stream" : "")
                            << from << to << QString::fromLatin1(place) << whole;
    }
    // Makes a backup, checks that the untouched file restores, then changes one byte in a row's
    // text or in an index leaf. The restore must refuse the file and leave the target unchanged.
    void alteredByteIsRefused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, place);
        QFETCH(bool, whole);
        QUENLAR_OPEN_TEST_DB(source, from);
        QUENLAR_OPEN_TEST_DB(target, to);
        fillPractice(source.session());
        // Both sides hold the same practice. The name update marks the target's current data so
        // that an unwanted restore would show in the dump.
        fillPractice(target.session());
        target.session().exec(QStringLiteral("UPDATE user_t SET namae1 = '今のデータ'"));
        const QStringList before = dumpLastingTables(target.session());
        const QString path = source.filePath(QStringLiteral("altered.bkp"));
        backup::createBackup(source.session(), path, kProduct, QString());
        const BackupInfo made = backup::readBackupInfo(path);
        // A piecewise digest starts with the pieces mark and is two characters longer than the 64
        // of the one-stream digest checked below.
        QVERIFY2(made.digest.startsWith(backup::kPiecesMark) && made.digest.size() == 66, qPrintable(made.digest));
        {
            DbParams p;
            p.sqlitePath = path;
            p.readOnly = true;
            DbSession file;
            QVERIFY(file.open(p));
            // The file spans several pieces, so their order and bounds count.
            QVERIFY(file.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() > 64);
        }
        // Turns the file into one that looks older. Its one-stream digest is computed from a copy
        // of the information with schema version 1, then that digest and version 1 are written
        // into backup_info.
        if (whole) {
            QString digest;
            {
                DbParams p;
                p.sqlitePath = path;
                p.readOnly = true;
                DbSession file;
                QVERIFY(file.open(p));
                BackupInfo before = made;
                before.schemaVersion = 1; // a file made before the pieces
                digest = backup::fileDigest(file, path, before, backup::DigestForm::Whole);
            }
            QCOMPARE(digest.size(), 64);
            DbParams p;
            p.sqlitePath = path;
            p.scratchFile = true;
            DbSession file;
            QVERIFY(file.open(p));
            // This rewrite changes backup_info's own pages. The file still restores because the
            // digest leaves those pages out.
            file.exec(QStringLiteral("UPDATE backup_info SET digest = ?, schema_version = 1"), {digest});
        }
        // The untouched file must restore, so that the later refusal can only come from the
        // altered byte.
        QCOMPARE(restoreFailure(target.session(), path), QString()); // the untouched file restores

        // The successful restore gave the target the source's names. Marking them again brings the
        // target back to the state in before, so the last compare shows the refused restore
        // changed nothing.
        target.session().exec(QStringLiteral("UPDATE user_t SET namae1 = '今のデータ'"));
        qint64 indexPage = 0;
        if (place == u"index") {
            DbSession file;
            DbParams p;
            p.sqlitePath = path;
            p.readOnly = true;
            QVERIFY(file.open(p));
            // dbstat lists the pages of the index user_t_furigana1. The first page it returns is
            // the one whose last byte is altered below.
            indexPage = file.scalar(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'user_t_furigana1'")).toLongLong();
            QVERIFY(indexPage > 1);
            // The offset arithmetic below assumes 4096-byte pages.
            QCOMPARE(file.scalar(QStringLiteral("PRAGMA page_size")).toLongLong(), 4096);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (place == u"row") {
            const QByteArray name = QStringLiteral("山田'3; --").toUtf8();
            const qsizetype at = bytes.indexOf(name);
            QVERIFY(at >= 0);
            // The text of patient 3 gets another digit of the same byte length, so the page
            // structure stays valid and only the digest can notice.
            bytes[at + name.indexOf('3')] = '7'; // still a valid page, another text
        } else {
            // The last byte of the leaf is the row number of its first entry.
            bytes[indexPage * 4096 - 1] = char(bytes.at(indexPage * 4096 - 1) ^ 0x01);
        }
        // The whole buffer is written back over the file at offset 0, so its size does not change.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        const QString message = restoreFailure(target.session(), path);
        // Refused as a failed restore, whatever the detail that follows.
        QVERIFY2(message.startsWith(QStringLiteral("復元が失敗しました")), qPrintable(message));
        QCOMPARE(dumpLastingTables(target.session()), before);
    }

    void columnAddedByThePracticeIsKept_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const QString &from : engineNames())
            for (const QString &to : engineNames())
                QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
    // Columns the practice added to user_t must be created on a target whose schema lacks them,
    // and keep their values.
    void columnAddedByThePracticeIsKept()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QUENLAR_OPEN_TEST_DB(source, from);
        QUENLAR_OPEN_TEST_DB(target, to);
        fillPractice(source.session());
        source.session().exec(QStringLiteral("ALTER TABLE user_t ADD COLUMN syokugyo TEXT"));
        source.session().exec(QStringLiteral("ALTER TABLE user_t ADD COLUMN kaisu INTEGER"));
        source.session().exec(QStringLiteral("UPDATE user_t SET syokugyo = ?, kaisu = 12 WHERE kkid = 3"),
                              {QStringLiteral("大工")});
        createInitialDatabase(target.session(), defaultSeedTexts());
        const QString path = source.filePath(QStringLiteral("added.bkp"));
        try {
            backup::createBackup(source.session(), path, kProduct, QString());
            backup::restoreBackup(target.session(), path, kProduct);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        const auto row = target.session().firstRow(QStringLiteral("SELECT syokugyo, kaisu FROM user_t WHERE kkid = 3"));
        QVERIFY(row);
        QCOMPARE(row->value(0).toString(), QStringLiteral("大工"));
        QCOMPARE(row->value(1).toLongLong(), 12);
        // fillPractice leaves patients 1, 3, 4 and 5, and only patient 3 got kaisu, so three rows
        // have it NULL.
        QCOMPARE(target.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kaisu IS NULL")).toInt(), 3);
    }

    // Leftover temporary files of killed backups are removed by the next backup, but only those
    // whose process is known to be gone.
    void temporaryFilesOfKilledBackupsAreRemoved()
    {
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("sqlite"));
        fillPractice(db.session());
        QString host = QSysInfo::machineHostName();
        // The host name is reduced to ASCII letters and digits, '.' and '_', with every other
        // character becoming '_'. For example, "my-pc" becomes "my_pc".
        for (QChar &ch : host)
            if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != u'.' && ch != u'_')
                ch = u'_';
        const qint64 gone = goneProcessId();
        const qint64 alive = QCoreApplication::applicationPid();
        // Stale: the form without a host and a dead process id, this host with a dead process id,
        // and that file's journal.
        const QStringList stale = {QStringLiteral("2401011230.bkp.tmp-%1-1").arg(gone),
                                   QStringLiteral("2401011230.bkp.tmp-%1-%2-2").arg(host).arg(gone),
                                   QStringLiteral("2401011230.bkp.tmp-%1-%2-2-journal").arg(host).arg(gone)};
        // Kept: this host with a live process, another host whose process cannot be checked from
        // here, and a file that is not a backup's temporary file.
        const QStringList kept = {QStringLiteral("2401011230.bkp.tmp-%1-%2-3").arg(host).arg(alive),
                                  QStringLiteral("2401011230.bkp.tmp-otherpc-%1-4").arg(gone),
                                  QStringLiteral("notes.tmp-%1-1").arg(gone)};
        // Each file gets some content, so a removal cannot pass as an empty file being skipped.
        for (const QString &name : stale + kept) {
            QFile file(db.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("patient data");
        }
        backup::createBackup(db.session(), db.filePath(QStringLiteral("2401011300.bkp")), kProduct, QString());
        for (const QString &name : stale)
            QVERIFY2(!QFile::exists(db.filePath(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(db.filePath(name)), qPrintable(name));
    }

    // A server that stalls while a backup or a restore runs: the work is
    // given up within about the answer deadline instead of waiting out the
    // stall, says the server does not answer, and leaves nothing half made
    // (no backup file, the data as it was).
    void stallGivesLongWorkUp_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    // Runs a backup or a restore through a proxy that stalls. The work must end with the no-answer
    // message within the answer deadline plus a margin, and leave nothing behind.
    void stallGivesLongWorkUp()
    {
        QFETCH(bool, restore);
        QUENLAR_OPEN_TEST_DB(pg, QStringLiteral("postgres"));
        fillPractice(pg.session());
        const QString made = pg.filePath(QStringLiteral("made.bkp"));
        // The backup that the restore case uses is made directly, before any proxy is involved.
        backup::createBackup(pg.session(), made, kProduct, QString());
        // Emptying the calendar after the backup makes a restore that wrongly went through visible
        // in the dump.
        pg.session().exec(QStringLiteral("DELETE FROM hizuke_t"));
        const QStringList before = dumpLastingTables(pg.session());

        // The session below talks to the server only through this proxy, so a stall cuts off that
        // session alone while pg.session() still reaches the server for the checks.
        StallingProxy proxy(pg.params().host, pg.params().port);
        DbParams params = pg.params();
        params.host = QStringLiteral("127.0.0.1");
        params.port = proxy.port();
        params.answerDeadlineMs = 300;
        DbSession s;
        QVERIFY(s.open(params));
        std::atomic<bool> stalled{false};
        QElapsedTimer sinceStall;
        // The first figure below 100 starts the clock and stalls the proxy for 5000 ms. exchange
        // makes sure this happens only once, even if figures come from more than one thread.
        const backup::BackupProgress progress = [&](int percent) {
            if (percent < 100 && !stalled.exchange(true)) {
                sinceStall.start();
                proxy.stall(5000);
            }
        };
        const QString path = pg.filePath(QStringLiteral("stalled.bkp"));
        QString message;
        try {
            if (restore)
                backup::restoreBackup(s, made, kProduct, progress);
            else
                backup::createBackup(s, path, kProduct, QString(), QDateTime::currentDateTime(), progress);
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        QVERIFY(stalled);
        const qint64 givenUpAfter = sinceStall.elapsed();
        QVERIFY2(message.endsWith(kServerNoAnswer), qPrintable(message));
        // The 300 ms deadline plus up to one second of margin, well below the 5000 ms stall.
        QVERIFY2(givenUpAfter < 300 + 1000, qPrintable(QString::number(givenUpAfter)));
        // The session knows its link is gone after the deadline passed.
        QVERIFY(s.linkLost());
        // No backup file, nor a temporary file of it, remains.
        QCOMPARE(QDir(pg.folder()).entryList({QStringLiteral("stalled.bkp*")}, QDir::Files), QStringList());
        QCOMPARE(dumpLastingTables(pg.session()), before);
    }

    void oldLocalDatabaseBecomesStrictAndRestoresOnAServer_data()
    {
        QTest::addColumn<QString>("to");
        for (const QString &to : engineNames())
            QTest::newRow(qPrintable(to)) << to;
    }
    // An SQLite database made as an older version made it, with wrongly typed values. It becomes
    // strict, and a backup of it restores on either engine.
    void oldLocalDatabaseBecomesStrictAndRestoresOnAServer()
    {
        QFETCH(QString, to);
        QUENLAR_OPEN_TEST_DB(old, QStringLiteral("sqlite"));
        QUENLAR_OPEN_TEST_DB(target, to);
        DbSession &s = old.session();
        // Tables as an older version made them: no STRICT, flags BOOLEAN.
        for (const TableDef &table : schema::lastingTables())
            for (QString sql : schema::createStatements(table, DbEngine::SQLite)) {
                sql.remove(QStringLiteral(" STRICT"));
                // Flag columns are written as BOOLEAN with a FALSE default, as the older tables
                // had them.
                sql.replace(QStringLiteral(" INTEGER NOT NULL DEFAULT 0 CHECK"), QStringLiteral(" BOOLEAN NOT NULL DEFAULT FALSE CHECK"));
                s.exec(sql);
            }
        s.exec(QStringLiteral("ALTER TABLE user_t ADD COLUMN kaisu INTEGER"));
        // Patient 1 holds four values of the wrong kind: birthday1 '', slistn1 'abc', snum1 '' and
        // kaisu 'x'.
        s.exec(QStringLiteral("INSERT INTO user_t (kkid, namae1, birthday1, slistn1, snum1, kadouchk, kaisu) "
                              "VALUES (1, '山田', '', 'abc', '', 1, 'x')"));
        s.exec(QStringLiteral("INSERT INTO user_t (kkid, namae1, birthday1, snum1, kaisu) VALUES (9, '佐藤', 19800101, 5, 7)"));
        // Patient 9 is the largest key and is deleted, so the numbering after the migration must
        // still go past it.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = 9"));
        s.exec(QStringLiteral("INSERT INTO user_t (kkid, namae1, birthday1) VALUES (4, '鈴木', 19900101)"));
        // An old table takes a wrong value without a word; STRICT refuses it.
        s.exec(QStringLiteral("UPDATE user_t SET num1 = '' WHERE kkid = 4"));

        // Rebuilds every lasting table as STRICT and empties the values that do not fit.
        const schema::StrictMigration migration = schema::migrateToStrict(s);
        QCOMPARE(migration.tablesRebuilt, int(schema::lastingTables().size()));
        QCOMPARE(migration.valuesEmptied, 5); // birthday1 '', slistn1 'abc', snum1 '', kaisu 'x', num1 ''
        // Running it again finds nothing left to rebuild.
        QCOMPARE(schema::migrateToStrict(s).tablesRebuilt, 0);
        const auto row = s.firstRow(QStringLiteral("SELECT birthday1, slistn1, snum1, kadouchk, kaisu, namae1 FROM user_t WHERE kkid = 1"));
        QVERIFY(row);
        // In these expectations birthday1 and slistn1 read 0 while snum1 and kaisu read NULL. The
        // flag and the name are kept.
        QCOMPARE(row->value(0).toLongLong(), 0);
        QCOMPARE(row->value(1).toLongLong(), 0);
        QVERIFY(row->value(2).isNull());
        QCOMPARE(row->value(3).toLongLong(), 1);
        QVERIFY(row->value(4).isNull());
        QCOMPARE(row->value(5).toString(), QStringLiteral("山田"));
        // The strict table now refuses the same kind of value the old one took.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.exec(QStringLiteral("UPDATE user_t SET num1 = '' WHERE kkid = 1")));
        QVERIFY(s.hasTable(QStringLiteral("user_t")));
        QVERIFY(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'user_t_furigana1'")).toInt() == 1);
        // The deleted largest key is not given again.
        QCOMPARE(s.insertRow(QStringLiteral("user_t"), {QStringLiteral("namae1")}, {QStringLiteral("新")}, QStringLiteral("kkid")),
                 qint64(10));

        const QString path = old.filePath(QStringLiteral("old.bkp"));
        try {
            backup::createBackup(s, path, kProduct, QString());
            backup::restoreBackup(target.session(), path, kProduct);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // Patients 1, 4 and the new 10 make three rows.
        QCOMPARE(target.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt(), 3);
        QVERIFY(target.session().scalar(QStringLiteral("SELECT kaisu FROM user_t WHERE kkid = 1")).isNull());
    }

    void wrongKindOfValueIsRefusedOnBothEngines_data()
    {
        QTest::addColumn<QString>("engine");
        for (const QString &engine : engineNames())
            QTest::newRow(qPrintable(engine)) << engine;
    }
    // Each engine refuses '' and 'abc' in the numeric, date and flag columns, which makes eight
    // inserts that must each throw.
    void wrongKindOfValueIsRefusedOnBothEngines()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        createInitialDatabase(db.session(), defaultSeedTexts());
        for (const char *column : {"num1", "birthday1", "snum1", "kadouchk"})
            for (const QVariant &value : {QVariant(QStringLiteral("")), QVariant(QStringLiteral("abc"))})
                QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                         db.session().exec(QStringLiteral("INSERT INTO user_t (%1) VALUES (?)").arg(QLatin1String(column)),
                                                           {value}));
    }

    // A live database with the backup's own tables and indexes takes the
    // file's pages whole; one with a table of its own (a work table) keeps
    // that table beside them. Both end with the same data, in WAL,
    // without backup_info, and with keys after the 300 the live database
    // had given (more than the backup's largest key). A backup made while
    // an extraction's work table exists holds no page of it, not even a
    // free one, so it too restores by its pages, with the planner's
    // statistics of the backup's tables alone.
    void localRestoreByPagesOrRows_data()
    {
        QTest::addColumn<bool>("workTableAtBackup");
        QTest::addColumn<bool>("workTable");
        QTest::newRow("same tables") << false << false;
        QTest::newRow("a work table the backup lacks") << false << true;
        QTest::newRow("a work table when backing up") << true << false;
    }
    // SQLite to SQLite. The restore takes the file's pages when the tables match, and keeps a work
    // table of the target's own beside them. The end data, WAL mode, key numbering and page count
    // are then checked.
    void localRestoreByPagesOrRows()
    {
        QFETCH(bool, workTableAtBackup);
        QFETCH(bool, workTable);
        QUENLAR_OPEN_TEST_DB(source, QStringLiteral("sqlite"));
        QUENLAR_OPEN_TEST_DB(target, QStringLiteral("sqlite"));
        fillPractice(source.session());
        if (workTableAtBackup) {
            // Large enough to take pages of its own, with an index.
            const QString atBackup = schema::extractionTableName(3);
            // The work table is joined with user_t. For example, 4 rows times 4 patients adds 16
            // rows of kkid + 10 * n.
            source.session().exec(QStringLiteral("INSERT INTO ") + atBackup
                                  + QStringLiteral(" SELECT t.kkid + 10 * n.kkid FROM ") + atBackup
                                  + QStringLiteral(" t, user_t n"));
            source.session().exec(QStringLiteral("CREATE INDEX ") + atBackup + QStringLiteral("_kkid ON ") + atBackup
                                  + QStringLiteral(" (kkid)"));
            // Fills sqlite_stat1, whose rows for the work table must not reach the backup.
            source.session().analyze();
        } else {
            // Without a work table at backup time, the source has exactly the backup's tables.
            source.session().exec(QStringLiteral("DROP TABLE ") + schema::extractionTableName(3));
        }
        const QStringList before = dumpLastingTables(source.session());
        const QString path = source.filePath(QStringLiteral("pages.bkp"));
        backup::createBackup(source.session(), path, kProduct, QStringLiteral("コメント"));
        {
            DbSession file;
            DbParams params;
            params.sqlitePath = path;
            params.readOnly = true;
            QVERIFY(file.open(params));
            // No free pages, so none of the work table's old pages could have been carried along
            // as free ones.
            QCOMPARE(file.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong(), 0);
            QVERIFY(!file.hasTable(schema::extractionTableName(3)));
            if (workTableAtBackup) {
                const QString stats = QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'user_t'");
                QVERIFY(file.scalar(stats).toInt() > 0);
                QCOMPARE(file.scalar(stats), source.session().scalar(stats));
                QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = ?"),
                                     {schema::extractionTableName(3)}).toInt(), 0);
            }
        }

        DbSession &t = target.session();
        createInitialDatabase(t, defaultSeedTexts());
        // 300 patients with 200-character memos make the target larger than the backup, and bring
        // its numbering up to 300.
        t.runInTransaction([&] {
            for (int i = 0; i < 300; ++i)
                t.exec(QStringLiteral("INSERT INTO user_t (namae1, memo1) VALUES (?, ?)"),
                       {QStringLiteral("消える%1").arg(i), QString(200, u'x')});
        });
        const QString work = schema::extractionTableName(5);
        if (workTable) {
            for (const QString &sql : schema::createWorkTableAsStatements(work, QStringLiteral("SELECT kkid FROM user_t")))
                t.exec(sql);
            t.exec(QStringLiteral("CREATE INDEX ") + work + QStringLiteral("_kkid ON ") + work + QStringLiteral(" (kkid)"));
        }
        // A copy of a file that a killed restore left goes with this one.
        QFile stale(target.filePath(QStringLiteral("data.db.bkp.tmp-%1-1").arg(goneProcessId())));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        try {
            backup::restoreBackup(t, path, kProduct);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(dumpLastingTables(t), before);
        QCOMPARE(QDir(target.folder()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
        QVERIFY(!t.hasTable(QStringLiteral("backup_info")));
        QCOMPARE(t.hasTable(work), workTable);
        if (workTable)
        {
            QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + work).toInt(), 300);
            QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?"),
                              {work}).toInt(), 1);
        }
        QCOMPARE(t.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // The WAL file is empty after the restore.
        QCOMPARE(QFileInfo(target.filePath(QStringLiteral("data.db-wal"))).size(), 0);
        // The pages of the file replaced the live ones (the 300 rows'
        // pages are gone); a work table was set aside and came back.
        const qint64 pages = t.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        if (!workTable) {
            // With no work table, the live database is exactly as many pages as the backup file.
            QCOMPARE(pages * 4096, QFileInfo(path).size());
        } else {
            const qint64 workPages = t.scalar(QStringLiteral("SELECT COUNT(*) FROM dbstat WHERE name IN "
                                                             "(SELECT name FROM sqlite_schema WHERE tbl_name = ?)"),
                                              {work}).toLongLong();
            QVERIFY(workPages > 0);
            // With a work table, the database may be at most the file's pages plus the work
            // table's pages.
            QVERIFY2(pages * 4096 <= QFileInfo(path).size() + workPages * 4096, qPrintable(QString::number(pages)));
        }
        // The key goes past the 300 the target had given, even though the backup's largest key is
        // smaller.
        QCOMPARE(t.insertRow(QStringLiteral("user_t"), {QStringLiteral("namae1")}, {QStringLiteral("新")},
                             QStringLiteral("kkid")),
                 qint64(301));
        // The pages that were swapped in form a database that passes SQLite's quick check.
        QCOMPARE(t.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }

    // A server backup copies the largest table over its own connection and
    // the others over a second one; a login allowed a single connection
    // gets a whole backup over that one.
    void serverLoginWithOneConnectionStillBacksUpEverything()
    {
        QUENLAR_OPEN_TEST_DB(pg, QStringLiteral("postgres"));
        QUENLAR_OPEN_TEST_DB(back, QStringLiteral("sqlite"));
        PracticeGenerator(PracticeSize().scaled(0.003)).fill(pg.session());
        const QStringList before = dumpLastingTables(pg.session());
        // The process id in the role's name keeps runs at the same time from clashing.
        const QString role = QStringLiteral("quenlar_one_connection_%1").arg(QCoreApplication::applicationPid());
        DbSession &admin = pg.session();
        admin.exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
        admin.exec(QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN CONNECTION LIMIT 1"));
        admin.exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ") + role);
        // The role is dropped through a bare query even when a check fails, so the cleanup itself
        // cannot throw.
        const auto dropRole = qScopeGuard([&] {
            QSqlQuery q(admin.database());
            q.exec(QStringLiteral("DROP OWNED BY ") + role);
            q.exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
        });
        const QString path = pg.filePath(QStringLiteral("one.bkp"));
        {
            DbParams params = pg.params();
            params.user = role;
            DbSession one;
            QString error;
            QVERIFY2(one.open(params, &error), qPrintable(error));
            try {
                backup::createBackup(one, path, kProduct, QString());
            } catch (const DatabaseError &e) {
                QFAIL(qPrintable(e.message()));
            }
        }
        try {
            backup::restoreBackup(back.session(), path, kProduct);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // Nothing was lost by copying over a single connection.
        QCOMPARE(dumpLastingTables(back.session()), before);
        QCOMPARE(QDir(pg.folder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());
    }

    // A backup over an existing file of the same name replaces it completely and resets its mode.
    // A path in a folder that does not exist throws.
    void backupReplacesAnOlderFileOfTheSameName()
    {
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("sqlite"));
        fillPractice(db.session());
        const QString path = db.filePath(QStringLiteral("same.bkp"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        backup::createBackup(db.session(), path, kProduct, QString());
        // The old three-byte file could not be read this way, so readable information shows it was
        // replaced.
        QCOMPARE(backup::readBackupInfo(path).description, kProduct);
        QCOMPARE(fileMode(path), 0600);
        // The folder "no" does not exist, so the backup cannot write its temporary file and must
        // fail with a DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, backup::createBackup(db.session(), db.filePath(QStringLiteral("no/such/x.bkp")),
                                                                     kProduct, QString()));
    }
};

// Runs every private slot of TestBackup, each once per row of its data function.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
