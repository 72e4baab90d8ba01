// The totals builders on both engines: columns, titles, sort orders with
// ties, detail kinds, list texts, the period's bounds, NULL amounts and the
// totals row; and the texts the totals window derives without widgets.
#include "TotalsPractice.h"

#include "accounts/totals/Totals.h"
#include "core/data/DataModule.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const ModuleOptions kOptions = ModuleOptions().lastingTablesOnly().withFreshCaches();

QStringList column(const TotalsResult &r, int c)
{
    QStringList cells;
    for (const QStringList &row : r.rows)
        cells << row.value(c);
    return cells;
}

// 合計 of every row and of the totals row is the sum of its amount columns.
void verifyRowSums(const TotalsResult &r, int firstAmount)
{
    const int kei = int(r.fields.size()) - 1;
    QList<QStringList> all = r.rows;
    all << r.totalsRow;
    for (const QStringList &row : all) {
        qint64 sum = 0;
        for (int c = firstAmount; c < kei; ++c)
            sum += row.value(c).toLongLong();
        QCOMPARE(row.value(kei).toLongLong(), sum);
    }
}

} // namespace

class TestTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void patientTotals_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("sortOrder");
        QTest::addColumn<QStringList>("names");
        for (const QString &engine : engineNames()) {
            // Equal totals (2600) and equal visits (1) fall back on the reading.
            QTest::addRow("%s reading", qPrintable(engine))
                << engine << 1 << QStringList{"青木,一郎", "伊藤|花子", "上田"};
            QTest::addRow("%s total", qPrintable(engine))
                << engine << 2 << QStringList{"伊藤|花子", "青木,一郎", "上田"};
            QTest::addRow("%s visits", qPrintable(engine))
                << engine << 3 << QStringList{"上田", "青木,一郎", "伊藤|花子"};
        }
    }
    void patientTotals()
    {
        QFETCH(QString, engine);
        QFETCH(int, sortOrder);
        QFETCH(QStringList, names);
        QUENLAR_OPEN_MODULE(m, engine, kOptions);
        TotalsPractice practice(m.db.session());

        const TotalsResult r = BuildPatientTotals(AD4->session(), 20240601, 20240630, sortOrder);
        QCOMPARE(r.fields, (QStringList{"kkid", "furigana1", "namae1", "raiin", "num1", "num2", "num3", "snum1", "kei"}));
        QCOMPARE(r.titles, (QStringList{"ID", "フリガナ", "氏名", "来院", "施術料", "物販", "その他金額", "割引", "合計"}));
        QCOMPARE(column(r, 2), names);
        const int ueda = int(names.indexOf(QStringLiteral("上田")));
        QCOMPARE(r.rows.at(ueda),
                 (QStringList{QString::number(practice.ueda), "ｳｴﾀﾞ", "上田", "2", "2500", "0", "0", "100", "2600"}));
        // The first and last day count; the days around them do not. NULL adds nothing.
        QCOMPARE(r.totalsRow,
                 (QStringList{"患者別合計", "患者別合計", "患者別合計", "4", "8000", "0", "0", "200", "8200"}));
        QCOMPARE(r.labelColumns, 3);
        verifyRowSums(r, 4);
    }

    void itemAndStaffTotals_data() { addEngineRows(); }
    void itemAndStaffTotals()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, kOptions);
        TotalsPractice practice(m.db.session());

        const TotalsResult items = BuildItemTotals(AD4->session(), 20240601, 20240630, 1);
        QCOMPARE(items.fields, (QStringList{"mlista", "num1", "num2", "num3", "snum1", "kei"}));
        QCOMPARE(items.titles.first(), QStringLiteral("施術項目"));
        QCOMPARE(items.rows, (QList<QStringList>{{"鍼灸", "5000", "0", "0", "200", "5200"},
                                                 {"整体,骨盤", "3000", "0", "0", "0", "3000"}}));
        QCOMPARE(items.totalsRow, (QStringList{"施術項目", "8000", "0", "0", "200", "8200"}));
        verifyRowSums(items, 1);

        // With details: one row per pair; a detail id without an entry, and id 0, read "登録なし".
        const TotalsResult details = BuildItemTotals(AD4->session(), 20240601, 20240630, 2);
        QCOMPARE(details.fields.mid(0, 2), (QStringList{"mlista", "mlistb"}));
        QCOMPARE(details.rows, (QList<QStringList>{{"鍼灸", "鍼（全身）", "3500", "0", "0", "100", "3600"},
                                                   {"鍼灸", "登録なし", "1500", "0", "0", "100", "1600"},
                                                   {"整体,骨盤", "登録なし", "3000", "0", "0", "0", "3000"}}));
        QCOMPARE(details.totalsRow, (QStringList{"施術項目", "明細", "8000", "0", "0", "200", "8200"}));
        QCOMPARE(details.labelColumns, 2);

        const TotalsResult staff = BuildStaffTotals(AD4->session(), 20240601, 20240630);
        QCOMPARE(staff.titles.first(), QStringLiteral("担当"));
        QCOMPARE(staff.rows, (QList<QStringList>{{"山田|太郎", "5500", "0", "0", "100", "5600"},
                                                 {"佐藤", "2500", "0", "0", "100", "2600"}}));
        QCOMPARE(staff.totalsRow, (QStringList{"担当合計", "8000", "0", "0", "200", "8200"}));

        // A one-day period counts that day's records alone.
        const TotalsResult oneDay = BuildStaffTotals(AD4->session(), 20240630, 20240630);
        QCOMPARE(oneDay.rows, (QList<QStringList>{{"佐藤", "1500", "0", "0", "100", "1600"}}));
    }

    void emptyResults_data() { addEngineRows(); }
    // Watched by the engine (as when the window listens to its progress),
    // every totals is the one read plainly: the same rows in the same order.
    void watchedIsTheSame_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("option"); // sort order or detail kind
        for (const QString &engine : engineNames()) {
            for (int order = 1; order <= 3; ++order)
                QTest::addRow("%s patients %d", qPrintable(engine), order) << engine << 1 << order;
            QTest::addRow("%s items", qPrintable(engine)) << engine << 2 << 1;
            QTest::addRow("%s items with details", qPrintable(engine)) << engine << 2 << 2;
            QTest::addRow("%s staff", qPrintable(engine)) << engine << 3 << 0;
        }
    }
    void watchedIsTheSame()
    {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(int, option);
        QUENLAR_OPEN_MODULE(m, engine, kOptions);
        TotalsPractice practice(m.db.session());
        const TotalsResult whole = BuildTotals(AD4->session(), kind, 20240501, 20240731, option, option);
        QList<qint64> reports;
        const TotalsResult watched = BuildTotals(AD4->session(), kind, 20240501, 20240731, option, option,
                                                  [&](qint64 done, qint64 total) { reports << done << total; });
        QVERIFY(!whole.rows.isEmpty());
        QCOMPARE(watched.rows, whole.rows);
        QCOMPARE(watched.totalsRow, whole.totalsRow);
        // The end is reported whole.
        QVERIFY(reports.size() >= 2);
        QCOMPARE(reports.last(), reports.at(reports.size() - 2));
        // A step that gives up leaves no result behind.
        QVERIFY_THROWS_EXCEPTION(
            WorkCancelled,
            BuildTotals(AD4->session(), kind, 20240501, 20240731, option, option,
                        [](qint64, qint64) { throw WorkCancelled(); }));
    }

    void emptyResults()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, kOptions);
        TotalsPractice practice(m.db.session());

        // A period without records: titles, no rows, zero totals.
        for (int kind = 1; kind <= 3; ++kind) {
            const TotalsResult r = BuildTotals(AD4->session(), kind, 20230101, 20230131, 1, 2);
            QVERIFY(!r.isEmpty());
            QCOMPARE(r.titles.size(), r.fields.size());
            QVERIFY(r.rows.isEmpty());
            QCOMPARE(r.totalsRow.last(), QStringLiteral("0"));
            QCOMPARE(totals::csvLines(r).size(), 1);
        }

        // No amount field shown: every builder gives an empty result, no statement fails.
        for (mmc &field : TeigiGdat[3].fields)
            if (field.fieldName.contains(QLatin1String("num")))
                field.shown = false;
        for (int kind = 1; kind <= 3; ++kind)
            for (int variant = 1; variant <= 2; ++variant)
                QVERIFY(BuildTotals(AD4->session(), kind, 20240601, 20240630, variant, variant).isEmpty());
    }

    void windowTexts()
    {
        QCOMPARE(totals::caption(1, 3, 20240601, 20240630),
                 QStringLiteral("患者別一覧表 月間 期間 2024年 6月 1日～2024年 6月30日"));
        QCOMPARE(totals::caption(3, 1, 20240610, 20240610), QStringLiteral("担当別一覧表 日間 期間 2024年 6月10日"));

        const QList<std::pair<QString, QString>> names = {
            {"/home/a/totals", "/home/a/totals.csv"},
            {"/home/a/totals.txt", "/home/a/totals.txt"},
            {"/home/a.b/totals", "/home/a.b/totals.csv"},
            {"/home/a/totals.", "/home/a/totals."},
        };
        for (const auto &[chosen, written] : names)
            QCOMPARE(totals::csvFileName(chosen), written);

    }
};

QTEST_MAIN(TestTotals)
#include "tst_totals_db.moc"
