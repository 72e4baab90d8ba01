// The postal-code dictionary window and its logic on a small dictionary:
// the three linked grids, what entering and moving say, the kana jump, the
// buttons' answers, and the empty grids before the first move (their title
// alone is said, no row is read, a button hands nothing back).

#include "support/WindowFixture.h"

#include "core/data/StartupRecord.h"
#include "platform/KeyCodes.h"
#include "records/postal/PostalDictionary.h"
#include "records/postal/PostalDictionaryBuilder.h"
#include "records/postal/PostalDictionaryWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::postal;
using namespace quenlar::test;

namespace {

// 青森県 (2) has three municipalities, listed by reading; 東京都 (26) one
// with a catch-all code and a code given short; 北海道 (40) one whose
// districts have no reading.
PostalRows smallDictionary()
{
    PostalRows rows;
    rows.municipalities = {
        {2, 2201, QStringLiteral("ｱｵﾓﾘｼ"), QStringLiteral("青森市")},
        {2, 2202, QStringLiteral("ﾋﾛｻｷｼ"), QStringLiteral("弘前市")},
        {2, 2203, QStringLiteral("ﾊﾁﾉﾍｼ"), QStringLiteral("八戸市")},
        {26, 13101, QStringLiteral("ﾁﾖﾀﾞｸ"), QStringLiteral("千代田区")},
        {40, 1101, QStringLiteral("ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ"), QStringLiteral("札幌市中央区")},
    };
    rows.districts = {
        {2, 2201, QStringLiteral("ﾂﾂﾐﾏﾁ"), QStringLiteral("0300812"), QStringLiteral("堤町")},
        {2, 2201, QString(), QStringLiteral("0300000"), QString()},
        {2, 2201, QStringLiteral("ｱｻﾋﾁｮｳ"), QStringLiteral("0300001"), QStringLiteral("旭町")},
        {2, 2202, QStringLiteral("ﾓﾄﾃﾞﾗﾏﾁ"), QStringLiteral("0368001"), QStringLiteral("元寺町")},
        {26, 13101, QStringLiteral("ﾁﾖﾀﾞ"), QStringLiteral("1000001"), QStringLiteral("千代田")},
        {26, 13101, QString(), QStringLiteral("123"), QStringLiteral("皇居外苑")},
        // As the shipped dictionary has them: no district reading.
        {40, 1101, QString(), QStringLiteral("0600000"), QString()},
        {40, 1101, QString(), QStringLiteral("0600042"), QStringLiteral("大通西")},
        {40, 1101, QString(), QStringLiteral("0640941"), QStringLiteral("旭ケ丘")},
        {40, 1101, QString(), QStringLiteral("0600001"), QStringLiteral("ひばりが丘")},
        {40, 1101, QString(), QStringLiteral("0600002"), QStringLiteral("アイノ里")},
        {40, 1101, QString(), QStringLiteral("0600003"), QStringLiteral("ガーデン通")},
    };
    return rows;
}

QStringList column(const QList<GridRow> &rows, int c)
{
    QStringList out;
    for (const GridRow &r : rows)
        out << r.cells.at(c);
    return out;
}

} // namespace

class TestPostalDictionaryWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_programFolder;
    std::unique_ptr<WindowFixture> m_fixture;
    PostalDictionaryQueries m_queries;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(writeDictionary(m_programFolder.filePath(QStringLiteral("youbindic/youbin.db")), smallDictionary(),
                                 QStringLiteral("test"), &error),
                 qPrintable(error));
        QVERIFY(m_queries.open(m_programFolder.filePath(QStringLiteral("youbindic/youbin.db"))));
    }
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>();
        DBSeti.programFolder = m_programFolder.path();
    }
    void cleanup() { m_fixture.reset(); }

    void gridsFollowEachOther()
    {
        PostalDictionary d(&m_queries);
        QCOMPARE(d.rows(1).size(), 47);
        QCOMPARE(d.rows(1).at(0).cells, QStringList{QStringLiteral("愛知県")});
        QCOMPARE(d.rows(1).at(25).number, 26);
        QCOMPARE(prefectureName(40), QStringLiteral("北海道"));
        QCOMPARE(d.cursorRow(1), 0);
        QVERIFY(d.rows(2).isEmpty());
        QVERIFY(d.rows(3).isEmpty());

        d.selectCell(1, 1); // 青森県
        QCOMPARE(column(d.rows(2), 0),
                 (QStringList{QStringLiteral("青森市"), QStringLiteral("八戸市"), QStringLiteral("弘前市")}));
        // Districts of the first municipality by reading; one without a reading first.
        QCOMPARE(column(d.rows(3), 0), (QStringList{QStringLiteral("030-0000"), QStringLiteral("030-0001"),
                                                    QStringLiteral("030-0812")}));
        QCOMPARE(d.editText(), QStringLiteral("030-0000  "));
        d.selectCell(3, 1);
        QCOMPARE(d.editText(), QStringLiteral("030-0001  旭町"));
        d.selectCell(2, 1); // 八戸市 has no district
        QVERIFY(d.rows(3).isEmpty());
        QCOMPARE(d.editText(), QString());
        d.selectCell(2, 2);
        QCOMPARE(column(d.rows(3), 1), QStringList{QStringLiteral("元寺町")});
        // Left and Right stay in the row and keep the grids to the right.
        d.selectCell(1, 1, 0);
        QCOMPARE(d.cursorRow(2), 2);

        d.selectCell(1, 25); // 東京都
        QCOMPARE(column(d.rows(3), 0), (QStringList{QStringLiteral("000-0123"), QStringLiteral("100-0001")}));
    }

    void speechOfMoves()
    {
        PostalDictionary d(&m_queries);
        QCOMPARE(d.enterGrid(1), QStringLiteral("県別  ｱｲﾁｹﾝ"));
        QCOMPARE(d.GridUpDown(1, VK_UP).speech, QStringLiteral("ｳｴﾊｼ  ｱｲﾁｹﾝ"));
        QCOMPARE(d.GridUpDown(1, VK_UP).row, 0);
        QCOMPARE(d.GridUpDown(1, VK_DOWN).speech, QStringLiteral(" ｱｵﾓﾘｹﾝ"));
        QCOMPARE(d.GridLeftRigth(1, VK_LEFT).speech, QStringLiteral("ﾋﾀﾞﾘﾊｼ  ｱｲﾁｹﾝ"));
        QCOMPARE(d.GridLeftRigth(1, VK_RIGHT).speech, QStringLiteral("ﾐｷﾞﾊｼ  ｱｲﾁｹﾝ"));
        d.selectCell(1, 46);
        QCOMPARE(d.GridUpDown(1, VK_DOWN).speech, QStringLiteral("ｼﾀﾊｼ  ﾜｶﾔﾏｹﾝ"));

        d.selectCell(1, 1);
        d.selectCell(2, 1);
        QCOMPARE(d.GridUpDown(2, VK_UP).speech, QStringLiteral(" 青森市 ｱｵﾓﾘｼ"));
        d.selectCell(2, 0);
        QCOMPARE(d.enterGrid(3), QStringLiteral("地区別 030-0000 "));
        QCOMPARE(d.focus(), 3);
        QCOMPARE(d.GridUpDown(3, VK_DOWN).speech, QStringLiteral(" 030-0001 ｱｻﾋﾁｮｳ"));
        QCOMPARE(d.GridLeftRigth(3, VK_RIGHT).column, 1);
        QCOMPARE(d.GridLeftRigth(3, VK_RIGHT).speech, QStringLiteral("地区 "));
        d.selectCell(3, 0, 1);
        QCOMPARE(d.GridLeftRigth(3, VK_RIGHT).speech, QStringLiteral("ﾐｷﾞﾊｼ 地区 "));
        // A district without a reading is read by its name.
        d.selectCell(1, 25);
        QCOMPARE(d.GridUpDown(3, VK_UP).speech, QStringLiteral("ｳｴﾊｼ  000-0123 皇居外苑"));
        QCOMPARE(d.enterEdit(), QStringLiteral("郵便番号と住所 000-0123  皇居外苑"));
        QCOMPARE(d.focus(), 4);
    }

    void kanaJumpWraps()
    {
        PostalDictionary d(&m_queries);
        const int a = '3'; // ｱ on the JIS kana keyboard
        d.selectCell(1, 1); // 青森県
        auto found = d.kanaKeyCon(1, a);
        QVERIFY(found);
        QCOMPARE(found->row, 2);
        QCOMPARE(found->speech, QStringLiteral("ｱｷﾀｹﾝ"));
        d.selectCell(1, found->row);
        QCOMPARE(d.kanaKeyCon(1, a)->row, 0);
        // ｶﾞ begins with ｶ: 香川県 is the next after 愛知県.
        d.selectCell(1, 0);
        QCOMPARE(d.kanaKeyCon(1, 'T')->speech, QStringLiteral("ｶｶﾞﾜｹﾝ"));
        // From the last row the search starts at the top.
        d.selectCell(1, 46);
        QCOMPARE(d.kanaKeyCon(1, a)->row, 0);
        QVERIFY(!d.kanaKeyCon(1, VK_F1 + 1));
    }

    // Districts without a reading are found by the kana their name begins
    // with (hiragana and katakana alike, a voiced one by its plain key) and
    // say their name; a key that finds nothing says so, on every grid.
    void kanaJumpWithoutReadings()
    {
        PostalDictionary d(&m_queries);
        d.selectCell(1, prefectureNumber(QStringLiteral("北海道")) - 1);
        QCOMPARE(column(d.rows(3), 1),
                 (QStringList{QString(), QStringLiteral("ひばりが丘"), QStringLiteral("アイノ里"),
                              QStringLiteral("ガーデン通"), QStringLiteral("大通西"), QStringLiteral("旭ケ丘")}));
        const auto a = d.kanaKeyCon(3, '3'); // ｱ
        QVERIFY(a);
        QCOMPARE(a->row, 2);
        QCOMPARE(a->speech, QStringLiteral("アイノ里"));
        d.selectCell(3, a->row);
        QCOMPARE(d.kanaKeyCon(3, 'V')->row, 1); // ﾋ, wrapping
        QCOMPARE(d.kanaKeyCon(3, 'T')->row, 3); // ｶ finds ｶﾞ
        // 大通西 begins with a kanji: nothing to match.
        for (int grid : {1, 3}) {
            const auto none = d.kanaKeyCon(grid, grid == 1 ? '1' : '6'); // ﾇ, ｵ
            QVERIFY(none);
            QCOMPARE(none->row, -1);
            QCOMPARE(none->speech, QStringLiteral("該当なし"));
        }
        // Entering and Up, Down say the name where there is no reading.
        d.selectCell(3, 1);
        QCOMPARE(d.enterGrid(3), QStringLiteral("地区別 060-0001 ひばりが丘"));
        QCOMPARE(d.GridUpDown(3, VK_DOWN).speech, QStringLiteral(" 060-0002 アイノ里"));
        QCOMPARE(d.GridUpDown(3, VK_UP).speech, QStringLiteral(" 060-0000 "));

        // The window says it too, and moves only on a match.
        auto w = openWindow<TYoubin1F>();
        QVERIFY(w);
        w->grid(1)->setCurrentCell(prefectureNumber(QStringLiteral("北海道")) - 1, 0);
        QTableWidget *g3 = w->grid(3);
        g3->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), g3);
        m_fixture->said();
        QTest::keyClick(g3, Qt::Key_6);
        QCOMPARE(m_fixture->said(), QStringList{QStringLiteral("該当なし")});
        QCOMPARE(g3->currentRow(), 0);
        QTest::keyClick(g3, Qt::Key_3);
        QCOMPARE(m_fixture->said(), QStringList{QStringLiteral("アイノ里")});
        QCOMPARE(g3->currentRow(), 2);
        QCOMPARE(w->edit()->text(), QStringLiteral("060-0002  アイノ里"));
    }

    // Before the first move of the prefecture cursor the grids to its right
    // are empty: they say their title alone and read no row.
    void emptyGridsReadNoRow()
    {
        PostalDictionary d(&m_queries);
        for (int grid : {2, 3}) {
            const QString title = PostalDictionary::gridTitle(grid);
            QCOMPARE(d.enterGrid(grid), title);
            for (int key : {VK_UP, VK_DOWN}) {
                QCOMPARE(d.GridUpDown(grid, key).speech, title);
                QCOMPARE(d.GridUpDown(grid, key).row, -1);
            }
            QCOMPARE(d.GridLeftRigth(grid, VK_LEFT).speech, title);
            QCOMPARE(d.kanaKeyCon(grid, '3')->speech, title);
            QCOMPARE(d.cursorSpeech(grid), title);
            d.selectCell(grid, 0);
        }
        for (int button : {5, 6, 7})
            QVERIFY(!d.answer(button));
        PostalDictionary withoutDictionary(nullptr);
        withoutDictionary.selectCell(1, 25);
        QVERIFY(withoutDictionary.rows(2).isEmpty());
    }

    void answers()
    {
        PostalDictionary d(&m_queries);
        d.selectCell(1, 25);
        d.selectCell(3, 1);
        using Answer = PostalRequest::Answer;
        QCOMPARE(*d.answer(5), (Answer{QStringLiteral("100-0001"), QString()}));
        QCOMPARE(*d.answer(6), (Answer{QString(), QStringLiteral("千代田")}));
        QCOMPARE(*d.answer(7), (Answer{QStringLiteral("100-0001"), QStringLiteral("東京都千代田区千代田")}));
    }

    void windowWalkAndAnswer()
    {
        FormCall call(PostalRequest{});
        auto w = openWindowFor<TYoubin1F>(call);
        QVERIFY(w);
        QTableWidget *g1 = w->grid(1);
        QTRY_COMPARE(QApplication::focusWidget(), g1);
        QCOMPARE(g1->rowCount(), 47);
        QCOMPARE(w->grid(2)->rowCount(), 1); // one empty row
        // Opened, the window says its name before the grid it starts in.
        QString opened;
        QTRY_VERIFY2((opened += m_fixture->said().join(u'|')).contains(QStringLiteral("郵便辞書　")), qPrintable(opened));
        QTest::keyClick(g1, Qt::Key_Down);
        QCOMPARE(g1->currentRow(), 1);
        QCOMPARE(m_fixture->said(), QStringList{QStringLiteral(" ｱｵﾓﾘｹﾝ")});
        QCOMPARE(w->grid(2)->item(0, 0)->text(), QStringLiteral("青森市"));
        QCOMPARE(w->grid(3)->rowCount(), 3);
        QCOMPARE(w->edit()->text(), QStringLiteral("030-0000  "));

        QTest::keyClick(g1, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w->grid(2));
        QCOMPARE(m_fixture->said().last(), QStringLiteral("市・郡別  ｱｵﾓﾘｼ"));
        QTest::keyClick(w->grid(2), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w->grid(3));
        QTest::keyClick(w->grid(3), Qt::Key_PageDown); // a move the grid makes itself is read too
        QCOMPARE(w->logic().cursorRow(3), 2);
        QCOMPARE(m_fixture->said().last(), QStringLiteral("030-0812 ﾂﾂﾐﾏﾁ"));
        QCOMPARE(w->edit()->text(), QStringLiteral("030-0812  堤町"));
        // Tab on to the buttons: each says itself, none is silent.
        QTest::keyClick(w->grid(3), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w->edit());
        for (const QString &caption : {QStringLiteral("郵便番号のみ"), QStringLiteral("住所のみ"),
                                      QStringLiteral("郵便番号と住所")}) {
            m_fixture->said();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(qobject_cast<QPushButton *>(QApplication::focusWidget())->text(), caption);
            QStringList heard;
            QTRY_VERIFY((heard += m_fixture->said()).contains(caption + QStringLiteral(" ボタン")));
        }
        w->button(7)->click();
        QCOMPARE(call.answer<PostalRequest::Answer>(),
                 std::optional(PostalRequest::Answer{QStringLiteral("030-0812"), QStringLiteral("青森県青森市堤町")}));
        QVERIFY(!w->isVisible());
    }

    void buttonWithoutDistrictAndEsc()
    {
        FormCall call(PostalRequest{});
        auto w = openWindowFor<TYoubin1F>(call);
        QVERIFY(w);
        m_fixture->said();
        for (int button : {5, 6, 7}) {
            w->button(button)->click();
            QVERIFY(!call.answered());
            QVERIFY(w->isVisible());
            QCOMPARE(m_fixture->said().last(), QStringLiteral(" 登録なし"));
        }
        QTest::keyClick(w->grid(1), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QVERIFY(!call.answered());
    }
};

QTEST_MAIN(TestPostalDictionaryWindow)
#include "tst_dictionary_window.moc"
