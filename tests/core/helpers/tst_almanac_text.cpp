// The almanac computation against days known from published almanacs: the
// lunar date (new year, leap months), 六曜, the day's and the year's signs,
// the equinoxes and seasonal days, selected days, and the text written for
// a practice (whole years, missing years added without touching others).

#include "core/helpers/AlmanacText.h"

#include <QtTest>

using namespace quenlar;

namespace {

// Scans the whole year's day list for the date; a date that is not found returns a default Day, so
// the comparisons fail instead of crashing.
almanac::Day dayOf(const QDate &date)
{
    for (const almanac::Day &d : almanac::yearDays(date.year()))
        if (d.date == date)
            return d;
    return {};
}

// Formats a day as month/day with 閏 in front for a leap month, e.g. leap month 2, day 1 gives
// "閏2/1".
QString lunar(const almanac::Day &d)
{
    return (d.leapMonth ? QStringLiteral("閏") : QString()) + QString::number(d.lunarMonth) + u'/'
           + QString::number(d.lunarDay);
}

} // namespace

class TestAlmanacText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row checks the lunar date, 六曜 and day sign from yearDays, and the sign again from
    // dayEto, so both paths must agree.
    void knownDays_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("lunarDate");
        QTest::addColumn<QString>("rokuyou");
        QTest::addColumn<QString>("eto");
        // This row and the next bracket a lunar new year: 21 January 2023 is 12/30 and the next
        // day is 1/1.
        QTest::newRow("new year 2023") << QDate(2023, 1, 22) << "1/1" << "先勝" << "庚辰";
        QTest::newRow("eve of it") << QDate(2023, 1, 21) << "12/30" << "大安" << "己卯";
        QTest::newRow("leap 2nd 2023") << QDate(2023, 3, 22) << "閏2/1" << "友引" << "己卯";
        // The month after a leap 2nd month is a plain 3, without the leap flag.
        QTest::newRow("3rd after leap") << QDate(2023, 4, 20) << "3/1" << "先負" << "戊申";
        QTest::newRow("leap 4th 2020") << QDate(2020, 5, 23) << "閏4/1" << "仏滅" << "丙寅";
        QTest::newRow("1 Jan 2024") << QDate(2024, 1, 1) << "11/20" << "赤口" << "甲子";
        QTest::newRow("1 Jan 2000") << QDate(2000, 1, 1) << "11/25" << "大安" << "戊午";
        QTest::newRow("leap 11th 2033") << QDate(2033, 12, 22) << "閏11/1" << "大安" << "丁未";
    }
    void knownDays()
    {
        QFETCH(QDate, date);
        QFETCH(QString, lunarDate);
        QFETCH(QString, rokuyou);
        QFETCH(QString, eto);
        const almanac::Day d = dayOf(date);
        QCOMPARE(lunar(d), lunarDate);
        QCOMPARE(d.rokuyou, rokuyou);
        QCOMPARE(d.dayEto, eto);
        QCOMPARE(almanac::dayEto(date), eto);
    }

    void equinoxes_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("spring");
        QTest::addColumn<int>("autumn");
        QTest::newRow("2020") << 2020 << 20 << 22;
        QTest::newRow("2023") << 2023 << 21 << 23;
        QTest::newRow("2024") << 2024 << 20 << 22;
        QTest::newRow("2025") << 2025 << 20 << 23;
        QTest::newRow("2030") << 2030 << 20 << 23;
    }
    void equinoxes()
    {
        QFETCH(int, year);
        QFETCH(int, spring);
        QFETCH(int, autumn);
        // seasonal can hold several names joined by ・, so the field is split and matched on whole
        // names. Each list must end up with exactly one date.
        QList<QDate> springs, autumns;
        for (const almanac::Day &d : almanac::yearDays(year)) {
            if (d.seasonal.split(u'・').contains(QStringLiteral("春分")))
                springs << d.date;
            if (d.seasonal.split(u'・').contains(QStringLiteral("秋分")))
                autumns << d.date;
        }
        QCOMPARE(springs, QList<QDate>{QDate(year, 3, spring)});
        QCOMPARE(autumns, QList<QDate>{QDate(year, 9, autumn)});
        // Spring 彼岸 is the week around the equinox.
        QVERIFY(dayOf(QDate(year, 3, spring - 3)).seasonal.contains(QStringLiteral("彼岸入")));
        QVERIFY(dayOf(QDate(year, 3, spring + 3)).seasonal.contains(QStringLiteral("彼岸明")));
    }

    void seasonalAndSelectedDays()
    {
        // 節分 falls on the 2nd in 2025, the first time in decades.
        QCOMPARE(dayOf(QDate(2025, 2, 2)).seasonal, QStringLiteral("節分"));
        QVERIFY(dayOf(QDate(2025, 2, 3)).seasonal.contains(QStringLiteral("立春")));
        QCOMPARE(dayOf(QDate(2024, 2, 3)).seasonal, QStringLiteral("節分"));
        QVERIFY(dayOf(QDate(2024, 6, 21)).seasonal.contains(QStringLiteral("夏至")));
        QVERIFY(dayOf(QDate(2024, 5, 1)).seasonal.contains(QStringLiteral("八十八夜")));
        // 1 Jan 2024: 甲子 in winter is 天赦日, and a 一粒万倍日 too.
        const QStringList selected = dayOf(QDate(2024, 1, 1)).selected.split(u'・');
        QVERIFY(selected.contains(QStringLiteral("天赦日")));
        QVERIFY(selected.contains(QStringLiteral("一粒万倍日")));
        // Each solar term falls exactly once a year.
        int terms = 0;
        for (const almanac::Day &d : almanac::yearDays(2026))
            for (const QString &name : d.seasonal.split(u'・'))
                if (QStringLiteral("立春雨水啓蟄春分清明穀雨立夏小満芒種夏至小暑大暑立秋処暑白露秋分寒露霜降立冬小雪大雪冬至小寒大寒")
                        .contains(name)
                    && name.size() == 2)
                    ++terms;
        QCOMPARE(terms, 24);
    }

    void yearSigns()
    {
        // Years 1900 and 2100 are the two ends of the supported range.
        QCOMPARE(almanac::yearEto(2024), QStringLiteral("甲辰"));
        QCOMPARE(almanac::yearEto(2023), QStringLiteral("癸卯"));
        QCOMPARE(almanac::yearEto(1900), QStringLiteral("庚子"));
        QCOMPARE(almanac::yearEto(2100), QStringLiteral("庚申"));
    }

    void sectionsCoverTheRange()
    {
        // Leap and common years, both ends of the range; outside it nothing.
        for (int year : {1900, 2000, 2023, 2100}) {
            // A section has a header line, an えと line, then one line per day; for 2000, a leap
            // year, that is 2 + 366 = 368 lines.
            const QStringList lines = almanac::yearSection(year).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QCOMPARE(lines.first(), QStringLiteral("[%1]").arg(year));
            QCOMPARE(lines.at(1), QStringLiteral("えと=") + almanac::yearEto(year));
            QCOMPARE(lines.size(), 2 + QDate(year, 1, 1).daysInYear());
            QVERIFY(lines.at(2).startsWith(QStringLiteral("0101=")));
            QVERIFY(lines.last().startsWith(QStringLiteral("1231=")));
            // Each day line has six comma-separated fields; the 0322 line for 2023 shows 友引, 閏2, 1
            // and 己卯 in the middle four, matching the knownDays row for that date.
            for (const QString &line : lines.mid(2))
                QCOMPARE(line.count(u','), 5);
        }
        // Years outside 1900–2100 give an empty section, so a span from 2098 to 2105 yields only
        // 2098 to 2100.
        QVERIFY(almanac::yearSection(1899).isEmpty());
        QVERIFY(almanac::yearSection(2101).isEmpty());
        QCOMPARE(almanac::yearsIn(almanac::almanacText(2098, 2105)), (QList<int>{2098, 2099, 2100}));
        QVERIFY(almanac::yearSection(2023).contains(QStringLiteral("\r\n0322=,友引,閏2,1,己卯,")));
    }

    void missingYearsAreAdded()
    {
        // A practice's own 2024 section, with its own sign text, must survive unchanged while 2023
        // is added before it and 2025 after it.
        const QString own = QStringLiteral("[2024]\r\nえと=うちの干支\r\n0101=,,,,,\r\n");
        const QString text = almanac::withYears(own, 2023, 2025);
        QCOMPARE(almanac::yearsIn(text), (QList<int>{2023, 2024, 2025}));
        QVERIFY(text.contains(own));
        QVERIFY(text.startsWith(QStringLiteral("[2023]\r\n")));
        // Nothing missing: the very same text.
        QCOMPARE(almanac::withYears(text, 2023, 2025), text);
        // Empty input gives exactly the generated section for the single year 2100 that lies
        // within the range.
        QCOMPARE(almanac::withYears(QString(), 2100, 2102), almanac::yearSection(2100));
    }
};

QTEST_GUILESS_MAIN(TestAlmanacText)
#include "tst_almanac_text.moc"
