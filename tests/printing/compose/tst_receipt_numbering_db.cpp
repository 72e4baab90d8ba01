/*
 * Checks receipt numbering against a real database on each engine. It covers how id lists and
 * receipt kinds are read, one shared number per call across connections, waiting on another
 * connection's write lock, and numbers that keep rising after a backup is restored. The database
 * tests look at the ryosyu column through receiptOf to see which number each treatment holds.
 */
#include "printing/compose/ReceiptNumbering.h"
#include "setup/SeedTexts.h"

#include "core/admin/BackupRestore.h"
#include "core/data/ComputerSettings.h"
#include "core/data/InitialDatabase.h"
#include "support/DbTestFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace quenlar;

namespace {

// Adds a treatment row for patient 1 and returns its new sejyutuid. Its ryosyu reads 0 until a
// number is given.
qint64 addTreatment(DbSession &s)
{
    return s.insertReturning(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline) VALUES (?, ?)"), {1, 20250615},
                             QStringLiteral("sejyutuid"));
}

qint64 receiptOf(DbSession &s, qint64 id)
{
    return s.scalar(QStringLiteral("SELECT ryosyu FROM sejyutu_t WHERE sejyutuid = ?"), {id}).toLongLong();
}

} // namespace

class TestReceiptNumbering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idsAndKinds()
    {
        // The space in ' 7' is trimmed. x, -1, 2.5 and '1;2' are dropped, and the second 3 is left
        // out, so the ids stay in first-seen order.
        QCOMPARE(ReceiptIds(QStringLiteral("3,5,x,3,-1, 7,2.5,8,1;2")), QList<qint64>({3, 5, 7, 8}));
        QVERIFY(ReceiptIds(QString()).isEmpty());
        QVERIFY(IsReceiptKind(QStringLiteral("領収設定")));
        QVERIFY(IsReceiptKind(QStringLiteral("明細付領収設定")));
        QVERIFY(!IsReceiptKind(QStringLiteral("タックシール")));
        QVERIFY(!IsReceiptKind(QStringLiteral("帳票1")));
    }

    void oneNumberForAllIdsAcrossTwoConnections_data() { test::addEngineRows(); }
    void oneNumberForAllIdsAcrossTwoConnections()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        createInitialDatabase(db.session(), defaultSeedTexts());
        DbSession other;
        QString error;
        QVERIFY2(other.open(db.params(), &error), qPrintable(error));

        DbSession &a = db.session();
        const qint64 t1 = addTreatment(a), t2 = addTreatment(a), t3 = addTreatment(a), t4 = addTreatment(a);
        // An empty id list takes no number and answers 0. Both ids of one call share 1, and the
        // next call, from the other connection, gets 2, so the counter lives in the database and
        // not in the session.
        QCOMPARE(GiveReceiptNumber(a, {}), qint64(0));
        QCOMPARE(GiveReceiptNumber(a, {t1, t2}), qint64(1));
        QCOMPARE(GiveReceiptNumber(other, {t3}), qint64(2));
        QCOMPARE(receiptOf(other, t1), qint64(1));
        QCOMPARE(receiptOf(a, t2), qint64(1));
        QCOMPARE(receiptOf(a, t3), qint64(2));
        QCOMPARE(receiptOf(a, t4), qint64(0));

        // While one computer holds the write lock with a number taken, the
        // other waits and then takes the next number, never the same one.
        std::atomic<qint64> taken{-1};
        QString threadError;
        QThread *thread = nullptr;
        // An open transaction holds the table lock with number 3 already written to t4. The
        // thread's GiveReceiptNumber must block until the commit.
        a.begin();
        a.lockTableForWrite(QStringLiteral("sejyutu_t"));
        const qint64 mine = a.nextNumber(QStringLiteral("sejyutu_t"), QStringLiteral("ryosyu"));
        a.exec(QStringLiteral("UPDATE sejyutu_t SET ryosyu = ? WHERE sejyutuid = ?"), {mine, t4});
        const DbParams params = db.params();
        thread = QThread::create([&taken, &threadError, params, t1] {
            DbSession third;
            QString e;
            if (!third.open(params, &e)) {
                threadError = e;
                return;
            }
            try {
                taken = GiveReceiptNumber(third, {t1});
            } catch (const DatabaseError &err) {
                threadError = err.message();
            }
            third.close();
        });
        thread->start();
        // After 300 ms the thread must still be blocked, so taken keeps its -1 sentinel.
        QThread::msleep(300);
        QCOMPARE(taken.load(), qint64(-1)); // still waiting for the lock
        a.commit();
        QVERIFY(thread->wait(20000));
        delete thread;
        QVERIFY2(threadError.isEmpty(), qPrintable(threadError));
        // The waiting call sees the committed 3 and takes 4, and t1, numbered 1 before, gets 4 in
        // its place.
        QCOMPARE(mine, qint64(3));
        QCOMPARE(taken.load(), qint64(4));
        QCOMPARE(receiptOf(a, t1), qint64(4));
        other.close();
    }

    // Receipts printed after a backup keep their numbers when the backup is
    // restored over the database: numbering goes on past them, and past
    // them again when an older backup is restored once more.
    void numbersGoOnPastARestore_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("byRows");
        for (const QString &engine : test::engineNames())
            QTest::addRow("%s", qPrintable(engine)) << engine << false;
        // A column only the backup has: SQLite copies rows, not pages.
        QTest::addRow("sqlite, row by row") << QStringLiteral("sqlite") << true;
    }
    void numbersGoOnPastARestore()
    {
        QFETCH(QString, engine);
        QFETCH(bool, byRows);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        createInitialDatabase(s, defaultSeedTexts());
        const QString folder = db.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        BackupRestore work(s, kihon, QStringLiteral("PC1"), engine == u"postgres" ? 1 : 0, QStringLiteral("quenlar"));

        const qint64 t1 = addTreatment(s), t2 = addTreatment(s);
        QCOMPARE(GiveReceiptNumber(s, {t1}), qint64(1));
        QCOMPARE(GiveReceiptNumber(s, {t2}), qint64(2));
        // The bikou column exists only while the backup is made, so at restore the backup's table
        // differs from the live one.
        if (byRows)
            s.exec(QStringLiteral("ALTER TABLE sejyutu_t ADD COLUMN bikou TEXT"));
        const BackupOutcome made = work.backup(folder, QStringLiteral("医院"), QString(), 5,
                                               QDateTime(QDate(2026, 12, 14), QTime(18, 5)));
        QVERIFY2(made.ok, qPrintable(made.error));
        const QString file = QFileInfo(made.file).fileName();
        if (byRows)
            s.exec(QStringLiteral("ALTER TABLE sejyutu_t DROP COLUMN bikou"));

        const qint64 t3 = addTreatment(s);
        // After the backup, t3 gets 3 and t1 is renumbered to 4. The backup holds neither.
        QCOMPARE(GiveReceiptNumber(s, {t3}), qint64(3));
        QCOMPARE(GiveReceiptNumber(s, {t1}), qint64(4));

        const RestoreOutcome restored = work.restore(folder, file);
        QVERIFY2(restored.ok, qPrintable(restored.error));
        // The restore brings back t1's 1 and drops t3, yet the next number is 5, past the 4 given
        // after the backup.
        QCOMPARE(receiptOf(s, t1), qint64(1));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t")).toInt(), 2);
        QCOMPARE(GiveReceiptNumber(s, {t2}), qint64(5));

        const RestoreOutcome again = work.restore(folder, file);
        QVERIFY2(again.ok, qPrintable(again.error));
        // Restoring the same backup again returns t2 to 2, and the next number is 6, past the 5
        // given since.
        QCOMPARE(GiveReceiptNumber(s, {t1, t2}), qint64(6));
        QCOMPARE(receiptOf(s, t2), qint64(6));
    }
};

QTEST_GUILESS_MAIN(TestReceiptNumbering)
#include "tst_receipt_numbering_db.moc"
