// What the progress window of a backup says as the figure grows.
#include "core/widgets/BackupProgress.h"

#include <QtTest>

using namespace quenlar;

// Feeds BackupAnnouncer a series of figures with their elapsed times and compares the texts it
// returns.
class TestBackupProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows give each percent with the second it arrives; in the second row 12 at 3 s, 35 at 6 s
    // and 55 at 13 s are said, 20, 50 and 70 are not, and 100 is never said.
    void announcesSparingly_data()
    {
        QTest::addColumn<QList<int>>("percents");
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("a short backup says nothing more")
            << QList<int>{10, 40, 80, 100} << QList<int>{0, 1, 2, 2} << QStringList{};
        QTest::newRow("a long one every three seconds")
            << QList<int>{5, 12, 20, 35, 50, 55, 70} << QList<int>{1, 3, 5, 6, 8, 13, 14}
            << QStringList{"12パーセント", "35パーセント", "55パーセント"};
        // Never ten seconds without a figure while it moves.
        QTest::newRow("a slow one every eight seconds")
            << QList<int>{3, 9, 15, 19, 26, 27} << QList<int>{4, 8, 12, 16, 20, 30}
            << QStringList{"9パーセント", "19パーセント", "27パーセント"};
        QTest::newRow("never the end, the notice says it")
            << QList<int>{50, 100} << QList<int>{10, 20} << QStringList{"50パーセント"};
    }
    void announcesSparingly()
    {
        QFETCH(QList<int>, percents);
        QFETCH(QList<int>, seconds);
        QFETCH(QStringList, spoken);
        BackupAnnouncer announcer;
        QStringList said;
        // progress takes milliseconds, hence seconds times 1000; only the texts it returns are
        // collected, in order.
        for (qsizetype i = 0; i < percents.size(); ++i)
            if (const auto text = announcer.progress(percents.at(i), seconds.at(i) * 1000))
                said << *text;
        QCOMPARE(said, spoken);
    }
};

QTEST_MAIN(TestBackupProgress)
#include "tst_backup_progress.moc"
