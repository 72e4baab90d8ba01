// The current cell's mail and dialler.

#include "core/data/ComputerSettings.h"
#include "core/listwindows/CellActions.h"
#include "core/widgets/SpokenGrid.h"
#include "support/FakeServices.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Kinds of grid columns 1 to 4 in order, so column 3 (メール) is email1; column 0 ("No") has no kind,
// which is why the cursor tests below aim at column 3 for mail.
const QString kKinds = QStringLiteral("furigana1,postcode1,email1,tel1");

// Three persons; rows 1 and 3 marked.
void fill(SpokenGrid &grid)
{
    // Four rows: row 0 holds the titles and rows 1 to 3 the three persons.
    grid.setGridColumnCount(5);
    grid.setGridRowCount(4);
    grid.setTitles({QStringLiteral("No"), QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("〒"), QStringLiteral("メール"),
                    QStringLiteral("電話")});
    const QStringList rows[] = {
        {QStringLiteral("1C"), QStringLiteral("ヤマダ"), QStringLiteral("〒100-0001"), QStringLiteral("yamada@example.jp"),
         QStringLiteral("03-1111-2222")},
        {QStringLiteral("2"), QStringLiteral("スズキ"), QString(), QStringLiteral("a@b.jp?cc=x@y.jp"), QString()},
        {QStringLiteral("3C"), QStringLiteral("タナカ"), QStringLiteral("５３０-0001"), QString(),
         QStringLiteral("06\n7777")},
    };
    // Array entry r goes to grid row r + 1, keeping row 0 free for titles; the trailing "C" in
    // column 0 of rows 1 and 3 is what marks them.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            grid.setCell(c, r + 1, rows[r].at(c));
}

} // namespace

class TestCellActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mailUrl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        QTest::newRow("address") << "email1" << "yamada@example.jp" << "mailto:yamada@example.jp";
        // A non-mail column is not refused: it opens a blank message, so the URL is a bare mailto
        // with an empty subject.
        QTest::newRow("other column opens empty message") << "tel1" << "03" << "mailto:?subject=";
        // Each refusal yields an empty URL, whose fully encoded form is the empty string; a '?' or
        // '&' could add headers to the message, so the whole address is rejected.
        QTest::newRow("question mark refused") << "email1" << "a@b.jp?cc=c@d.jp" << "";
        QTest::newRow("ampersand refused") << "email1" << "a@b.jp&x" << "";
        QTest::newRow("line break refused") << "email1" << "a@b.jp\r\nBcc: c@d.jp" << "";
        // The line-break check holds for other mail kinds too, not only email1, and a single LF is
        // enough to refuse.
        QTest::newRow("lone LF refused") << "email2" << "a@b.jp\nx" << "";
    }
    void mailUrl()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        QCOMPARE(MailUrlForCell(kind, cell).toString(QUrl::FullyEncoded), expected);
    }

    void mailGoesThroughShellOpen()
    {
        ScopedServices services;
        FakeLauncher *launcher = services.launcher(std::make_unique<FakeLauncher>());
        SpokenGrid grid;
        fill(grid);
        // Column 3, row 1: the first person's plain address, which opens.
        grid.setGridCursor(3, 1);
        QVERIFY(OpenMailForCell(&grid, kKinds));
        // Row 2's address carries "?cc=", so OpenMailForCell returns false and nothing is
        // launched.
        grid.setGridCursor(3, 2);
        QVERIFY(!OpenMailForCell(&grid, kKinds));
        // One call in all: only the accepted cell reaches the launcher, as an Open of the mailto
        // URL.
        QCOMPARE(launcher->calls.size(), 1);
        QCOMPARE(launcher->calls.at(0).kind, FakeLauncher::Call::Open);
        QCOMPARE(launcher->calls.at(0).program, QStringLiteral("mailto:yamada@example.jp"));
    }

    void dialerNumber()
    {
        QCOMPARE(DialerNumberForCell(QStringLiteral("tel2"), QStringLiteral("03-1111")), QStringLiteral("03-1111"));
        // A column whose kind is not a phone kind yields an empty number, not the cell text.
        QCOMPARE(DialerNumberForCell(QStringLiteral("namae1"), QStringLiteral("山田")), QString());
    }
};

QTEST_MAIN(TestCellActions)
#include "tst_cell_actions.moc"
