// The month counts of the recent-patients menu: the limits of a count, the
// duplicate check by text, the order, the one choice and what registering
// stores.

#include "records/datatable/RecentMonths.h"

#include <QtTest>

using namespace quenlar;

// Every slot builds its list with fromSettings from a ";"-joined settings text and a chosen count,
// where a chosen count of 0 means nothing is chosen.
class TestRecentMonths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the stored list, the typed text, the message add must return (empty when
    // accepted) and the list text afterwards; a refused text must leave the list unchanged.
    void addingACount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        QTest::newRow("100 is the last") << "3;6" << "100" << "" << "3;6;100";
        QTest::newRow("101 refused") << "3;6" << "101" << "月は1～100月までです。" << "3;6";
        QTest::newRow("0 refused") << "3;6" << "0" << "月は1～100月までです。" << "3;6";
        QTest::newRow("not a number") << "3" << "abc" << "月は1～100月までです。" << "3";
        QTest::newRow("duplicate") << "3;6" << "6" << "6月は重複しています" << "3;6";
        // The duplicate check compares text, so "06" is accepted beside "6", and as an equal value
        // it lands behind the existing 6.
        QTest::newRow("leading zero is another text") << "3;6" << "06" << "" << "3;6;06";
        // The order is numeric: a text sort would give "12;3;6", but 6 goes between 3 and 12.
        QTest::newRow("sorted by value") << "3;12" << "6" << "" << "3;6;12";
        // Nine entries are the limit, so even a valid, new tenth count is refused.
        QTest::newRow("tenth refused") << "1;2;3;4;5;6;7;8;9" << "10" << "登録数は９件までです。"
                                       << "1;2;3;4;5;6;7;8;9";
    }
    void addingACount()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, after);
        RecentMonthsList list = RecentMonthsList::fromSettings(stored, 0);
        QCOMPARE(list.add(typed), message);
        QCOMPARE(list.listText(), after);
    }

    // Rows are 1-based here: row 2 of "3;6;12" is 6, the chosen count, and the out parameter
    // reports the row the corrected entry ends on after re-sorting.
    void correctingKeepsTheChoiceOnItsRow()
    {
        RecentMonthsList list = RecentMonthsList::fromSettings(QStringLiteral("3;6;12"), 6);
        QCOMPARE(list.choice(), 6);
        int row = 0;
        // The same count again changes nothing.
        QCOMPARE(list.correct(2, QStringLiteral("6"), &row), QString());
        QCOMPARE(row, 2);
        QCOMPARE(list.correct(2, QStringLiteral("12"), &row), QStringLiteral("12月は重複しています"));
        // 24 replaces 6 and sorts last, so the list becomes "3;12;24" and the row moves from 2 to
        // 3, taking the choice with it.
        QCOMPARE(list.correct(2, QStringLiteral("24"), &row), QString());
        QCOMPARE(row, 3);
        QCOMPARE(list.listText(), QStringLiteral("3;12;24"));
        QCOMPARE(list.choice(), 24);
    }

    // setChosen takes 1-based rows, while entries() is indexed from 0, so at(0) is row 1.
    void oneChoiceAtMost()
    {
        RecentMonthsList list = RecentMonthsList::fromSettings(QStringLiteral("3;6;12"), 0);
        QCOMPARE(list.choice(), 0);
        list.setChosen(1, true);
        // Choosing row 3 must clear row 1, which was chosen a line earlier.
        list.setChosen(3, true);
        QCOMPARE(list.choice(), 12);
        QVERIFY(!list.entries().at(0).chosen);
        list.setChosen(3, false);
        QCOMPARE(list.choice(), 0);
    }

    // Removing the chosen 3 must reset the choice to 0, and the third remove(1), on an empty list,
    // must change nothing.
    void deletingEveryCountStoresAnEmptyList()
    {
        RecentMonthsList list = RecentMonthsList::fromSettings(QStringLiteral("3;6"), 3);
        list.remove(1);
        list.remove(1);
        list.remove(1);
        QCOMPARE(list.count(), 0);
        // An empty list stores an empty text, not a lone separator.
        QCOMPARE(list.listText(), QString());
        QCOMPARE(list.choice(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRecentMonths)
#include "tst_recent_months.moc"
