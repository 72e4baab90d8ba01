// The print record data of the checked rows of a list.

#include "core/widgets/SpokenGrid.h"
#include "printing/definitions/CheckedRowsPrint.h"

#include <QtTest>

using namespace quenlar;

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
        const QString expected = QStringLiteral(
            "{1}\r\n[変数]\r\nfurigana1=ヤマダ\r\npostcode1=1000001\r\nemail1=yamada@example.jp\r\ntel1=03-1111-2222\r\n{END}"
            "\r\n{2}\r\n[変数]\r\nfurigana1=タナカ\r\npostcode1=5300001\r\nemail1=\r\ntel1=06 7777\r\n{END}");
        QCOMPARE(CheckedRowsPrintData(grid, grid.markedRows(), kinds), expected);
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
        QCOMPARE(CheckedRowsPrintData(grid, grid.markedRows(), kinds, record),
                 QStringLiteral("{1}\r\n[変数]\r\nfurigana1=ヤマダ\r\npostcode1=1540015\r\nemail1=yamada@example.jp\r\n"
                                "tel1=03-1111-2222\r\njyusyo1=東京都 世田谷区\r\n{END}"
                                "\r\n{2}\r\n[変数]\r\nfurigana1=タナカ\r\npostcode1=5300001\r\nemail1=\r\ntel1=06 7777\r\n{END}"));
        QCOMPARE(asked, (QList<int>{1, 3}));
        // A grid that shows no field still prints the record's.
        QCOMPARE(CheckedRowsPrintData(grid, {1}, QString(), record),
                 QStringLiteral("{1}\r\n[変数]\r\nPOSTCODE1=1540015\r\njyusyo1=東京都 世田谷区\r\n{END}"));
    }
};

QTEST_MAIN(TestCheckedRowsPrint)
#include "tst_checked_rows_print.moc"
