// The print record data of the checked rows of a list.

#include "core/widgets/SpokenGrid.h"
#include "printing/definitions/CheckedRowsPrint.h"
#include "printing/definitions/PrintRecordData.h"

#include <QtTest>

using namespace quenlar;

namespace {

// The records a print reader finds, each as its field=value pairs.
QStringList records(const QString &data)
{
    QStringList found;
    for (const PrintRecord &record : ParsePrintRecordData(data).records) {
        QStringList pairs;
        for (const auto &[field, value] : record.variables)
            pairs << field + u'=' + value;
        found << pairs.join(u'|');
    }
    return found;
}

} // namespace

class TestCheckedRowsPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printData()
    {
        // Three persons; rows 1 and 3 marked ("C" after the number).
        SpokenGrid grid;
        grid.setGridColumnCount(5);
        grid.setGridRowCount(4);
        const QStringList rows[] = {
            {QStringLiteral("1C"), QStringLiteral("ヤマダ"), QStringLiteral("〒100-0001"),
             QStringLiteral("yamada@example.jp"), QStringLiteral("03-1111-2222")},
            {QStringLiteral("2"), QStringLiteral("スズキ"), QString(), QStringLiteral("a@b.jp"), QString()},
            {QStringLiteral("3C"), QStringLiteral("タナカ"), QStringLiteral("５３０-0001"), QString(),
             QStringLiteral("06\n7777")},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c)
                grid.setCell(c, r + 1, rows[r].at(c));
        const QString kinds = QStringLiteral("furigana1,postcode1,email1,tel1");

        QCOMPARE(grid.markedRows(), (QList<int>{1, 3}));
        // Postcodes keep their digits only; a line break becomes a blank.
        QCOMPARE(records(CheckedRowsPrintData(grid, grid.markedRows(), kinds)),
                 (QStringList{QStringLiteral("furigana1=ヤマダ|postcode1=1000001|email1=yamada@example.jp|tel1=03-1111-2222"),
                              QStringLiteral("furigana1=タナカ|postcode1=5300001|email1=|tel1=06 7777")}));
        QCOMPARE(CheckedRowsPrintData(grid, {}, kinds), QString());
        QCOMPARE(CheckedRowsPrintData(grid, grid.markedRows(), QString()), QString());

        // The record's own fields take the place of a shown column of that
        // name and add those not shown; only rows asked for are read.
        QList<int> asked;
        const auto record = [&asked](int row) -> QList<QPair<QString, QString>> {
            asked << row;
            if (row == 3)
                return {};
            return {{QStringLiteral("POSTCODE1"), QStringLiteral("１５４-0015")},
                    {QStringLiteral("jyusyo1"), QStringLiteral("東京都\r\n世田谷区")}};
        };
        QCOMPARE(records(CheckedRowsPrintData(grid, grid.markedRows(), kinds, record)),
                 (QStringList{QStringLiteral("furigana1=ヤマダ|postcode1=1540015|email1=yamada@example.jp|"
                                             "tel1=03-1111-2222|jyusyo1=東京都 世田谷区"),
                              QStringLiteral("furigana1=タナカ|postcode1=5300001|email1=|tel1=06 7777")}));
        QCOMPARE(asked, (QList<int>{1, 3}));
        // A grid that shows no field still prints the record's.
        QCOMPARE(records(CheckedRowsPrintData(grid, {1}, QString(), record)),
                 QStringList{QStringLiteral("POSTCODE1=1540015|jyusyo1=東京都 世田谷区")});
        // A marked row that gives nothing (its record deleted meanwhile)
        // leaves no gap: the rows after it are read and printed.
        grid.setCell(0, 2, QStringLiteral("2C"));
        QCOMPARE(records(CheckedRowsPrintData(grid, grid.markedRows(), QString(), [](int row) -> QList<QPair<QString, QString>> {
                     if (row == 1)
                         return {};
                     return {{QStringLiteral("namae1"), QString::number(row)}};
                 })),
                 (QStringList{QStringLiteral("namae1=2"), QStringLiteral("namae1=3")}));
    }
};

QTEST_MAIN(TestCheckedRowsPrint)
#include "tst_checked_rows_print.moc"
