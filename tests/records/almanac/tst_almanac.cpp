// What the almanac window reads from the almanac text and says, without
// widgets: year entries and their signs, a day line's cells, the spoken
// row, the copied text and the column widths.

#include "records/almanac/Almanac.h"

#include "core/helpers/Dates.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::almanacbook;

namespace {

// Two year sections: the second names its sign under a different key from the first, and its day
// lines carry padding spaces and a tab. The empty line ends that section, so the 0502 line after
// it is never read.
const QStringList kText = {QStringLiteral("[2023]"), QStringLiteral("えと=癸卯"), QStringLiteral("0415=,先負,2,25,戊申,"),
                           QStringLiteral("[2024]"), QStringLiteral("干支=甲辰"),
                           QStringLiteral("0331=彼岸明,仏滅,2,22,甲子,"),
                           QStringLiteral("0415= ,先勝,3,7,己巳, \t"), QStringLiteral("0416=,友引,3,8,庚午,一粒万倍日"),
                           QStringLiteral("0501=八十八夜,赤口,3,23,丙戌,"), QString(), QStringLiteral("0502=,,,,,")};

} // namespace

// Runs without widgets and calls only the almanac functions, feeding them kText or small literal
// lists.
class TestAlmanac : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void yearsAndSigns()
    {
        const QList<YearEntry> years = yearEntries(kText);
        QCOMPARE(years.size(), 2);
        QCOMPARE(years.at(0).year, 2023);
        QCOMPARE(years.at(1).sign, QStringLiteral("甲辰"));
        // entryIndexFor gives the position of the year's section in the list, here 1 for the
        // second section.
        QCOMPARE(entryIndexFor(years, 2024), 1);
        // No section for the year: the first one.
        QCOMPARE(entryIndexFor(years, 2030), 0);
        // An empty list has no section to fall back to, so the answer is -1.
        QCOMPARE(entryIndexFor({}, 2030), -1);
        // A header on the last line, or straight before another, has no sign.
        const QList<YearEntry> bare = yearEntries({QStringLiteral("[2025]"), QStringLiteral("[2026]")});
        QCOMPARE(bare.size(), 2);
        QVERIFY(bare.at(0).sign.isEmpty());
        QVERIFY(bare.at(1).sign.isEmpty());
    }

    void monthRowsAndTheirSpeech()
    {
        const QList<DayEntry> days = dayEntries(kText, 2024);
        // The section ends at the empty line.
        QCOMPARE(days.size(), 4);
        const QList<QStringList> april = monthRows(days, 4);
        // Only 0415 and 0416 fall in month 4 among the four entries.
        QCOMPARE(april.size(), 2);
        const QString weekday = YmdWeekdayName(20240415);
        // Cells holding only spaces or a tab come back empty, the lunar month and day are joined
        // as "3月7日", and the row always has seven cells.
        QCOMPARE(april.at(0), (QStringList{QStringLiteral("15"), weekday, QString(), QStringLiteral("先勝"),
                                           QStringLiteral("3月7日"), QStringLiteral("己巳"), QString()}));
        // Every cell from column 0 is said after its label; an empty cell leaves its label
        // followed by nothing, hence the double spaces.
        QCOMPARE(rowSpeech(QString(), april.at(0), 0),
                 QStringLiteral(" 15日 ") + weekday + QStringLiteral("曜 雑節  六曜 先勝 旧暦 3月7日 えと 己巳 せんじつ "));
        // Starting at column 5, only the last two cells are said, after the given prefix.
        QCOMPARE(rowSpeech(QStringLiteral("ｼﾀﾊｼ "), april.at(1), 5),
                 QStringLiteral("ｼﾀﾊｼ  えと 庚午 せんじつ 一粒万倍日"));
        QCOMPARE(cellSpeech(QStringLiteral("ﾋﾀﾞﾘﾊｼ "), april.at(0), 0), QStringLiteral("ﾋﾀﾞﾘﾊｼ 15日"));
        // Column 6 of the first row is empty, so only its label is said.
        QCOMPARE(cellSpeech(QString(), april.at(0), 6), QStringLiteral("せんじつ "));
        QVERIFY(monthRows(days, 6).isEmpty());
        QVERIFY(dayEntries(kText, 2022).isEmpty());
    }

    void copyGivesTitleRowThenDays()
    {
        const QList<QStringList> april = monthRows(dayEntries(kText, 2024), 4);
        // copyText joins the lines with CR LF and adds no break at the end, so the split gives
        // exactly the title row plus the two days.
        const QStringList lines = copyText(april).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("日 曜 雑節 六曜 旧暦 干支 選日"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("15 ")));
        QVERIFY(lines.at(2).endsWith(QStringLiteral(" 一粒万倍日")));
    }

    void widthsFallBackToDefaults()
    {
        // Empty, 0 and non-numeric entries fall back to the default, and so does a column past the
        // five given (index 6).
        const QList<int> widths = columnWidths(QStringLiteral("70,,0,abc,90"));
        QCOMPARE(widths.at(0), 70);
        QCOMPARE(widths.at(1), kDefaultWidths.at(1));
        QCOMPARE(widths.at(2), kDefaultWidths.at(2));
        QCOMPARE(widths.at(3), kDefaultWidths.at(3));
        QCOMPARE(widths.at(4), 90);
        QCOMPARE(widths.at(6), kDefaultWidths.at(6));
    }
};

QTEST_GUILESS_MAIN(TestAlmanac)
#include "tst_almanac.moc"
