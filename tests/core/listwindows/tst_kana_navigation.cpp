// Kana navigation of kana-sorted list grids: key jumps with wrap, group
// paging, reading normalisation and the 50-sound table.

#include "core/listwindows/KanaText.h"
#include "core/speech/GridSpeech.h"
#include "platform/KeyCodes.h"

#include <QStringList>
#include <QtTest>

using namespace quenlar;

namespace {

// Column 1 holds the readings; row 0 the titles.
class Cells : public GridCells {
public:
    // Grid fake for the kana searches: the readings list becomes data rows 1 onward.
    explicit Cells(const QStringList &readings) : m_readings(readings) {}
    QString cell(int column, int row) const override
    {
        if (row == 0)
            return column == 1 ? QStringLiteral("ﾌﾘｶﾞﾅ") : QString();
        // Data row r reads readings[r - 1] in column 1, and value() gives an empty string past the
        // end; other columns show the row number.
        return column == 1 ? m_readings.value(row - 1) : QString::number(row);
    }
    // One row more than there are readings, for the title row.
    int gridRowCount() const override { return int(m_readings.size()) + 1; }
    int gridColumnCount() const override { return 2; }

private:
    QStringList m_readings;
};

const int kKeyKa = 84;  // "T" carries ｶ
const int kKeyA = 51;   // "3" carries ｱ

} // namespace

class TestKanaNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jump_data()
    {
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        const QStringList sorted{QStringLiteral("アオキ"), QStringLiteral("カトウ"), QStringLiteral("ガモウ"),
                                 QStringLiteral("サトウ"), QStringLiteral("  カワイ")};
        // Columns are readings, current row, key and expected row, with 0 meaning no move; the
        // search starts after the current row, so from row 1 the ｶ key reaches row 2.
        QTest::newRow("next ka") << sorted << 1 << kKeyKa << 2;
        // From row 2, row 3 (ガモウ) matches the ｶ key because ガ is the voiced partner of カ.
        QTest::newRow("voiced partner matches") << sorted << 2 << kKeyKa << 3;
        // From row 3, row 4 (サ) is passed over, and row 5 matches once its leading blanks are
        // trimmed.
        QTest::newRow("leading blanks trimmed") << sorted << 3 << kKeyKa << 5;
        // From row 5 the search wraps to row 1, skips アオキ and stops at row 2.
        QTest::newRow("wraps to first data row") << sorted << 5 << kKeyKa << 2;
        QTest::newRow("last row starts over at once") << sorted << 5 << kKeyA << 1;
        QTest::newRow("no match stays") << sorted << 1 << 77 /* ﾓ */ << 0;
        QTest::newRow("key without kana") << sorted << 1 << int(VK_F1) << 0;
        QTest::newRow("half-width readings") << QStringList{QStringLiteral("ｱｵｷ"), QStringLiteral("ｶﾞﾓｳ")} << 1
                                             << kKeyKa << 2;
        // From row 2 the search runs to the end, wraps through row 1 and comes back to row 2
        // itself, returning 2 rather than 0.
        QTest::newRow("current row itself found after wrap")
            << QStringList{QStringLiteral("アオキ"), QStringLiteral("カトウ")} << 2 << kKeyKa << 2;
    }
    void jump()
    {
        QFETCH(QStringList, readings);
        QFETCH(int, current);
        QFETCH(int, key);
        QFETCH(int, expected);
        QCOMPARE(FindKanaRow(Cells(readings), 1, current, key), expected);
    }

    void groupCodes()
    {
        // In mode 1 the tens digit is the kana row: ア gives 11, ガ gives 21 like カ, and コ gives 25.
        QCOMPARE(KanaGroupCode(QStringLiteral("アオキ"), 1), 11);
        QCOMPARE(KanaGroupCode(QStringLiteral("ガモウ"), 1), 21);
        QCOMPARE(KanaGroupCode(QStringLiteral("コバヤシ"), 1), 25);
        QCOMPARE(KanaGroupCode(QStringLiteral("ヨシダ"), 1), 83);
        // Mode 2 gives the row number alone: ワ is row 10, and ボ is row 6 with ハ.
        QCOMPARE(KanaGroupCode(QStringLiteral("ワタナベ"), 2), 10);
        QCOMPARE(KanaGroupCode(QStringLiteral("ボ"), 2), 6);
        // An empty reading, or one starting with ン, belongs to no group and gives 0.
        QCOMPARE(KanaGroupCode(QString(), 1), 0);
        QCOMPARE(KanaGroupCode(QStringLiteral("ンジャメナ"), 1), 0);
    }

    void step_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        // 1 アオキ, 2 キムラ, 3 ガモウ, 4 コバヤシ, 5 サトウ, 6 シマ
        QTest::newRow("mode 2 down leaves the ka row") << 2 << int(VK_NEXT) << 2 << 5;
        // Paging up from row 4 goes to the previous row's group, which here is row 1 alone.
        QTest::newRow("mode 2 up reaches the row above") << 4 << int(VK_PRIOR) << 2 << 1;
        // In mode 1 each kana is a group of its own, so paging down from キ stops at the next row,
        // ガモウ.
        QTest::newRow("mode 1 down: each kana its own group") << 2 << int(VK_NEXT) << 1 << 3;
        QTest::newRow("mode 1 up") << 2 << int(VK_PRIOR) << 1 << 1;
        QTest::newRow("first row up stays") << 1 << int(VK_PRIOR) << 2 << 0;
        QTest::newRow("last row down stays") << 6 << int(VK_NEXT) << 2 << 0;
        // Rows 5 and 6 are both the sa row and nothing follows, so paging down from row 5 finds no
        // group.
        QTest::newRow("last group down stays") << 5 << int(VK_NEXT) << 2 << 0;
    }
    void step()
    {
        QFETCH(int, current);
        QFETCH(int, key);
        QFETCH(int, mode);
        QFETCH(int, expected);
        const Cells cells({QStringLiteral("アオキ"), QStringLiteral("キムラ"), QStringLiteral("ガモウ"),
                           QStringLiteral("コバヤシ"), QStringLiteral("サトウ"), QStringLiteral("シマ")});
        // The last argument is the reading column.
        QCOMPARE(FindKanaGroupRow(cells, current, key, mode, 1), expected);
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Hiragana becomes katakana, half-width kana become full width, '-' becomes ー and an ASCII
        // blank becomes a full-width blank; the digit is dropped.
        QTest::newRow("mixed") << QStringLiteral("やまだ-ﾀﾛｳ 1") << QStringLiteral("ヤマダータロウ　");
        QTest::newRow("full-width blank kept") << QStringLiteral("すずき　はなこ") << QStringLiteral("スズキ　ハナコ");
        QTest::newRow("half-width voiced") << QStringLiteral("ｶﾞｯｺｳﾊﾟﾝ") << QStringLiteral("ガッコウパン");
        // With no kana left, the result is an empty string.
        QTest::newRow("kanji and latin dropped") << QStringLiteral("山田abc") << QString();
        QTest::newRow("small kana and long mark") << QStringLiteral("じゅーす") << QStringLiteral("ジュース");
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(NormalizeKanaText(text), expected);
    }

    void table()
    {
        // Arguments are kana row, then position within that row; row 11 and position 0 are out of
        // range and give an empty string.
        QCOMPARE(GetTableKana(8, 2), QStringLiteral("ヤ"));
        QCOMPARE(GetTableKana(8, 5), QStringLiteral("ヨ"));
        QCOMPARE(GetTableKana(1, 1), QStringLiteral("ア"));
        QCOMPARE(GetTableKana(10, 3), QStringLiteral("ワ"));
        QCOMPARE(GetTableKana(11, 1), QString());
        QCOMPARE(GetTableKana(1, 0), QString());
        // GetVoicedKana is empty when there is no voiced form, whereas VoicedPartner returns the
        // kana unchanged.
        QCOMPARE(GetVoicedKana(QStringLiteral("ア")), QString());
        QCOMPARE(GetVoicedKana(QStringLiteral("ハ")), QStringLiteral("バ"));
        QCOMPARE(GetVoicedKana(QStringLiteral("ト")), QStringLiteral("ド"));
        QCOMPARE(VoicedPartner(QStringLiteral("ナ")), QStringLiteral("ナ"));
        QCOMPARE(KanaOfKey(kKeyKa), QStringLiteral("カ"));
    }
};

QTEST_GUILESS_MAIN(TestKanaNavigation)
#include "tst_kana_navigation.moc"
