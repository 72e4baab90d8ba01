/*
 * Checks the date helpers that work on yyyymmdd integers such as 20230401, on QDate, on Japanese
 * era text and on hhmm time strings. initTestCase installs a FakeClock through the ScopedServices
 * member kept for the whole run, so every reader that fills in a missing year and every age
 * calculation sees one fixed "today". Most checks are data-driven: a *_data slot adds named rows,
 * and its partner fetches the columns and dispatches on a string column to the function under
 * test. readersReadFormatters feeds formatter output back into the readers, so any change to a
 * format must stay readable by them.
 */
#include "core/helpers/Dates.h"
#include "support/FakeServices.h"

#include <QtTest>

using namespace quenlar;

using quenlar::test::FakeClock;

// Each private slot is one Qt Test function, run in declaration order; the m_services member lives
// as long as the test object, so the clock set in initTestCase stays in force for every slot.
class TestDates : public QObject {
    Q_OBJECT

    quenlar::ScopedServices m_services;

private Q_SLOTS:
    // Runs once before every other slot, so all rows share this clock; readers that complete "401"
    // to a full date and AgeToday both depend on it.
    void initTestCase()
    {
        // "Today" for every reader and for the ages: 2023-06-15.
        m_services.clock(std::make_unique<FakeClock>(QDate(2023, 6, 15)));
    }

    // Failure here never throws: an impossible or short yyyymmdd gives an invalid QDate, and an
    // invalid QDate converts back to 0, the value used throughout for "no date".
    void conversions()
    {
        QCOMPARE(YmdToDate(20230401), QDate(2023, 4, 1));
        QVERIFY(!YmdToDate(20230230).isValid()); // impossible date: invalid, no exception
        // Seven digits are rejected outright rather than read as year 2023, month 04, day 1.
        QVERIFY(!YmdToDate(2023041).isValid());
        QVERIFY(!YmdToDate(0).isValid());
        QCOMPARE(DateToYmd(QDate(2024, 2, 29)), 20240229);
        QCOMPARE(DateToYmd(QDate()), 0);
        QCOMPARE(YmdYear(20230401), 2023);
        QCOMPARE(YmdMonth(20230401), 4);
        QCOMPARE(YmdDay(20230401), 1);
        // The field extractors need all eight digits: 230401 gives year 0, and 401 gives day 0
        // even though some readers treat 401 as month and day.
        QCOMPARE(YmdYear(230401), 0);
        QCOMPARE(YmdDay(401), 0);
        // A leap-year February gives 29; an invalid QDate gives 0 rather than a month length.
        QCOMPARE(DaysInMonthOf(QDate(2024, 2, 10)), 29);
        QCOMPARE(DaysInMonthOf(QDate()), 0);
    }

    // Seven consecutive yyyymmdd values starting on a Sunday line up with the name string by
    // index, e.g. 20230405 expects names.at(3); adding i to the integer is only valid because all
    // seven days stay inside one month.
    void weekdayNames_data()
    {
        QTest::addColumn<int>("ymd");
        QTest::addColumn<QString>("name");
        const QString names = QStringLiteral("日月火水木金土");
        for (int i = 0; i < 7; ++i) // 2023-04-02 was a Sunday
            QTest::addRow("%d", 20230402 + i) << 20230402 + i << QString(names.at(i));
        // Invalid input yields an empty QString, never a weekday name.
        QTest::newRow("impossible") << 20230230 << QString();
        QTest::newRow("not eight digits") << 230402 << QString();
    }
    void weekdayNames()
    {
        QFETCH(int, ymd);
        QFETCH(QString, name);
        QCOMPARE(YmdWeekdayName(ymd), name);
    }

    // The op column chooses the function; n is a count of days, months or years, a weekday number,
    // or for "between" a second yyyymmdd.
    void arithmetic_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("ymd");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("expected");
        QTest::newRow("days forward over year") << "days" << 20231231 << 1 << 20240101;
        QTest::newRow("days back over leap day") << "days" << 20240301 << -1 << 20240229;
        // Month steps clamp the day to the target month's length: 20230331 plus one month has no
        // April 31, so it becomes 20230430.
        QTest::newRow("months clamps 31 to 30") << "months" << 20230331 << 1 << 20230430;
        QTest::newRow("months clamps to February") << "months" << 20230131 << 1 << 20230228;
        QTest::newRow("months back over year") << "months" << 20230331 << -4 << 20221130;
        QTest::newRow("years from leap day") << "years" << 20240229 << 1 << 20250228;
        // The "LessDay" forms step and then go back one day: 20230401 plus one month is 20230501,
        // minus one day 20230430.
        QTest::newRow("months less day") << "monthsLessDay" << 20230401 << 1 << 20230430;
        // The clamp happens before the day is taken off: 20230131 plus one month clamps to
        // 20230228, then minus one day gives 20230227.
        QTest::newRow("months less day from 31st") << "monthsLessDay" << 20230131 << 1 << 20230227;
        QTest::newRow("years less day") << "yearsLessDay" << 20230401 << 1 << 20240331;
        // Weekdays are numbered 1 for Sunday through 7 for Saturday; in April 2023 the 1st is a
        // Saturday, so 2 finds Monday the 3rd.
        QTest::newRow("first Monday") << "firstWeekday" << 20230415 << 2 << 20230403;
        QTest::newRow("first Saturday is the 1st") << "firstWeekday" << 20230415 << 7 << 20230401;
        QTest::newRow("first Sunday") << "firstWeekday" << 20230415 << 1 << 20230402;
        // A weekday outside 1..7, whether 0 or 8, gives the 8th of the month instead of failing.
        QTest::newRow("weekday 0 gives the 8th") << "firstWeekday" << 20230415 << 0 << 20230408;
        QTest::newRow("weekday 8 gives the 8th") << "firstWeekday" << 20230415 << 8 << 20230408;
        // Counts from the first date to the second, so 2023 gives 365 days and a backward span
        // over leap February gives −29.
        QTest::newRow("days between") << "between" << 20230101 << 20240101 << 365;
        QTest::newRow("days between backwards") << "between" << 20240301 << 20240201 << -29;
        // Invalid or zero input yields 0 rather than a shifted date.
        QTest::newRow("impossible input") << "months" << 20230230 << 1 << 0;
        QTest::newRow("no date") << "days" << 0 << 1 << 0;
    }
    void arithmetic()
    {
        QFETCH(QString, op);
        QFETCH(int, ymd);
        QFETCH(int, n);
        QFETCH(int, expected);
        // Starts at −1, which no row expects, so a misspelt op string fails the compare instead of
        // passing.
        int result = -1;
        if (op == "days") result = YmdAddDays(ymd, n);
        else if (op == "months") result = YmdAddMonths(ymd, n);
        else if (op == "years") result = YmdAddYears(ymd, n);
        else if (op == "monthsLessDay") result = YmdAddMonthsLessDay(ymd, n);
        else if (op == "yearsLessDay") result = YmdAddYearsLessDay(ymd, n);
        else if (op == "firstWeekday") result = YmdFirstWeekday(ymd, n);
        else if (op == "between") result = YmdDaysBetween(ymd, n);
        QCOMPARE(result, expected);
    }

    // The style string chooses the layout; an unknown style, a date before the first era, an
    // impossible date or 0 all give an empty string.
    void formatYmd_data()
    {
        QTest::addColumn<int>("ymd");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("expected");
        // Kanji styles pad a one-digit month or day with a blank to width two, so April becomes "
        // 4月"; the "/" style does not pad.
        QTest::newRow("年月") << 20230401 << "年月" << "2023年 4月";
        // 年月 also takes a six-digit yyyymm, and 月日 a four-digit mmdd, besides full yyyymmdd
        // values.
        QTest::newRow("年月 of yyyymm") << 202311 << "年月" << "2023年11月";
        QTest::newRow("年月日") << 20231105 << "年月日" << "2023年11月 5日";
        QTest::newRow("月日") << 20230401 << "月日" << " 4月 1日";
        QTest::newRow("月日 of mmdd") << 401 << "月日" << " 4月 1日";
        QTest::newRow("slash") << 20231105 << "/" << "2023/11/5";
        // Era year is western year minus the era's first year plus one: 平成 begins in 1989, so 1993
        // − 1989 + 1 = 5.
        QTest::newRow("元号日付") << 19930401 << "元号日付" << "平成 5年 4月 1日";
        QTest::newRow("元号年月") << 19930401 << "元号年月" << "平成 5年 4月";
        // gen/ writes the era as one Latin letter and zero-pads year, month and day to two digits
        // each.
        QTest::newRow("gen/") << 19930401 << "gen/" << "H05/04/01";
        // Era boundaries.
        QTest::newRow("明治 last day") << 19120729 << "元号日付" << "明治45年 7月29日";
        QTest::newRow("大正 first day") << 19120730 << "gen/" << "T01/07/30";
        QTest::newRow("大正 last day") << 19261224 << "元号日付" << "大正15年12月24日";
        QTest::newRow("昭和 first day") << 19261225 << "gen/" << "S01/12/25";
        // Eras change on a day, not at New Year: 19890107 is still 昭和64 and the next day is 平成
        // year 1, so one western year carries two eras.
        QTest::newRow("昭和64") << 19890107 << "元号日付" << "昭和64年 1月 7日";
        // The first year of an era is written as the number 1 here, not as 元年.
        QTest::newRow("平成元年") << 19890108 << "元号日付" << "平成 1年 1月 8日";
        QTest::newRow("平成31") << 20190430 << "gen/" << "H31/04/30";
        QTest::newRow("令和元年") << 20190501 << "gen/" << "R01/05/01";
        QTest::newRow("令和 today") << 20230401 << "元号年月" << "令和 5年 4月";
        QTest::newRow("明治 first day") << 18680101 << "gen/" << "M01/01/01";
        // 18680101 is the earliest date here given an era; one day earlier has none, so the text
        // is empty.
        QTest::newRow("before 明治") << 18671231 << "元号日付" << "";
        QTest::newRow("impossible era date") << 20230230 << "gen/" << "";
        QTest::newRow("zero") << 0 << "年月日" << "";
        QTest::newRow("zero era") << 0 << "元号日付" << "";
        QTest::newRow("unknown style") << 20230401 << "ymd" << "";
    }
    void formatYmd()
    {
        QFETCH(int, ymd);
        QFETCH(QString, style);
        QFETCH(QString, expected);
        QCOMPARE(FormatYmd(ymd, style), expected);
    }

    // The number picks a style, 1 western kanji, 2 era kanji, 3 slashes, 4 era letter; 0 and 5
    // give an empty string.
    void formatByNo()
    {
        QCOMPARE(FormatYmdByNo(19930401, 1), QStringLiteral("1993年 4月 1日"));
        QCOMPARE(FormatYmdByNo(19930401, 2), QStringLiteral("平成 5年 4月 1日"));
        QCOMPARE(FormatYmdByNo(19930401, 3), QStringLiteral("1993/4/1"));
        QCOMPARE(FormatYmdByNo(19930401, 4), QStringLiteral("H05/04/01"));
        QCOMPARE(FormatYmdByNo(19930401, 5), QString());
        QCOMPARE(FormatYmdByNo(19930401, 0), QString());
    }

    // Age counts completed years: born 1993-06-16 against today 2023-06-15, the birthday is one
    // day away, so 30 − 1 = 29.
    void agesAndBirthdays()
    {
        // Today is 2023-06-15.
        QCOMPARE(AgeToday(QDate(1993, 6, 16)), 29); // one day short of the birthday
        QCOMPARE(AgeToday(QDate(1993, 6, 15)), 30);
        QCOMPARE(AgeToday(QDate(1993, 7, 1)), 29);
        QCOMPARE(AgeToday(QDate()), 0);
        // 1975 − 1926 + 1 = 50 for 昭和; month and day are zero-padded here, and the age part adds
        // the western year and the age after April 1 has passed.
        QCOMPARE(EraDateAgeText(QDate(1975, 4, 1)), QStringLiteral("昭和50年04月01日 (1975年 48才)"));
        QCOMPARE(BirthdayText(19750401), QStringLiteral("昭和50年04月01日 (1975年 48才)"));
        // The era year is neither padded nor written as 元 in this text: 令和1年, unlike the
        // blank-padded formatter styles.
        QCOMPARE(BirthdayText(20190501), QStringLiteral("令和1年05月01日 (2019年 4才)"));
        // Short values are read by length: four digits as mmdd, two as a day alone, one digit or
        // zero as nothing.
        QCOMPARE(BirthdayText(1231), QStringLiteral("12月31日"));
        QCOMPARE(BirthdayText(401), QStringLiteral("04月01日"));
        QCOMPARE(BirthdayText(15), QStringLiteral("15日"));
        QCOMPARE(BirthdayText(5), QString());
        QCOMPARE(BirthdayText(0), QString());
        // On a day given, as a list reckons its rows: the birthday itself and the day before.
        QCOMPARE(BirthdayText(19750401, QDate(2025, 3, 31)), QStringLiteral("昭和50年04月01日 (1975年 49才)"));
        QCOMPARE(BirthdayText(19750401, QDate(2025, 4, 1)), QStringLiteral("昭和50年04月01日 (1975年 50才)"));
        // With an invalid date and no year in the value there is no age part, so the text matches
        // the one-argument form.
        QCOMPARE(BirthdayText(1231, QDate()), QStringLiteral("12月31日"));
    }

    // Times are digits without a separator: the last two are minutes and the rest hours, with
    // hours 0..23 and minutes 0..59; an invalid time renders as empty text.
    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asText");
        QTest::addColumn<bool>("valid");
        QTest::newRow("930") << "930" << "9時30分" << true;
        // Minutes are blank-padded to two characters while hours are not: 905 becomes 9時 5分.
        QTest::newRow("905 blank-padded minutes") << "905" << "9時 5分" << true;
        // A single digit is read as minutes with hours 0.
        QTest::newRow("0") << "0" << "0時 0分" << true;
        QTest::newRow("2359") << "2359" << "23時59分" << true;
        QTest::newRow("2400") << "2400" << "" << false;
        QTest::newRow("960") << "960" << "" << false;
        // More than four digits is invalid even when they could be read as hours, minutes and
        // seconds.
        QTest::newRow("five digits") << "10235" << "" << false;
        QTest::newRow("six digits") << "102359" << "" << false;
        QTest::newRow("123456") << "123456" << "" << false;
        // An empty entry counts as valid, since nothing was typed, yet renders as empty text.
        QTest::newRow("empty") << "" << "" << true;
        // Typed through the input method: full-width digits read as ASCII.
        QTest::newRow("full-width ０９３０") << "０９３０" << "9時30分" << true;
        QTest::newRow("full-width ２４００") << "２４００" << "" << false;
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, asText);
        QFETCH(bool, valid);
        QCOMPARE(HhmmToText(text), asText);
        QCOMPARE(IsValidHhmm(text), valid);
    }

    // Each reader accepts its own set of forms; all return 0 for anything they refuse, and the
    // reader column selects which one runs.
    void readers_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // TypedDateToYmd
        QTest::newRow("typed slash") << "typed" << "2023/4/1" << 20230401;
        QTest::newRow("typed dots") << "typed" << "2023.4.1" << 20230401;
        QTest::newRow("typed dashes") << "typed" << "2023-04-01" << 20230401;
        QTest::newRow("typed kanji") << "typed" << "2023年4月1日" << 20230401;
        QTest::newRow("typed kanji blanks") << "typed" << "2023年 4月 1日" << 20230401;
        QTest::newRow("typed eight digits") << "typed" << "20230401" << 20230401;
        // TypedDateToYmd needs a year, unlike DateInputToYmd and DateStrToYmd, which complete
        // month and day with the clock's year.
        QTest::newRow("typed month day only") << "typed" << "4/1" << 0;
        QTest::newRow("typed 2023/2/29") << "typed" << "2023/2/29" << 0;
        QTest::newRow("typed leap day") << "typed" << "2024/2/29" << 20240229;
        // The year must be above 1800 and at most four digits.
        QTest::newRow("typed 1800") << "typed" << "1800/1/1" << 0;
        QTest::newRow("typed 1801") << "typed" << "1801/1/1" << 18010101;
        QTest::newRow("typed five-digit year") << "typed" << "12345/1/1" << 0;
        // Blanks after the kanji separators are allowed, but a blank inside a number rejects the
        // text.
        QTest::newRow("typed blank inside") << "typed" << "20 23/4/1" << 0;
        QTest::newRow("typed no day") << "typed" << "2023/4/" << 0;
        QTest::newRow("typed year only") << "typed" << "2023/4" << 0;
        QTest::newRow("typed seven digits") << "typed" << "2023041" << 0;
        QTest::newRow("typed empty") << "typed" << "" << 0;
        // DateInputToYmd (this year is 2023)
        QTest::newRow("input 401") << "input" << "401" << 20230401;
        QTest::newRow("input 1231") << "input" << "1231" << 20231231;
        QTest::newRow("input 0230") << "input" << "0230" << 0;
        // 199 reads as month 1, day 99, and 100 as day 0, so both fail; 0230 and 1232 fail for the
        // same reason.
        QTest::newRow("input 199") << "input" << "199" << 0;
        QTest::newRow("input 1232") << "input" << "1232" << 0;
        QTest::newRow("input 100") << "input" << "100" << 0;
        QTest::newRow("input empty") << "input" << "" << 0;
        // Longer text is read in the other forms too: eight digits, slashes, and era kanji
        // including 元年.
        QTest::newRow("input eight digits") << "input" << "20230401" << 20230401;
        QTest::newRow("input slash") << "input" << "2023/4/1" << 20230401;
        QTest::newRow("input era") << "input" << "平成5年4月1日" << 19930401;
        QTest::newRow("input era 令和元年") << "input" << "令和元年5月1日" << 20190501;
        // EraDateToYmd
        QTest::newRow("era H5/4/1") << "era" << "H5/4/1" << 19930401;
        QTest::newRow("era h050401") << "era" << "h050401" << 19930401;
        QTest::newRow("era kanji") << "era" << "平成5年4月1日" << 19930401;
        QTest::newRow("era 平5/4/1") << "era" << "平5/4/1" << 19930401;
        // Dots are not accepted after an era letter, though TypedDateToYmd reads dots in western
        // dates.
        QTest::newRow("era H5.4.1") << "era" << "H5.4.1" << 0;
        QTest::newRow("era R1/5/1") << "era" << "R1/5/1" << 20190501;
        QTest::newRow("era r010501") << "era" << "r010501" << 20190501;
        QTest::newRow("era 令5/4/1") << "era" << "令5/4/1" << 20230401;
        QTest::newRow("era R05/04/01") << "era" << "R05/04/01" << 20230401;
        QTest::newRow("era S64/1/7") << "era" << "S64/1/7" << 19890107;
        QTest::newRow("era 平成元年1月8日") << "era" << "平成元年1月8日" << 19890108;
        // 19890107 is still 昭和, so year 1 of 平成 on that day is refused rather than converted.
        QTest::newRow("era H1/1/7 before 平成") << "era" << "H1/1/7" << 0;
        QTest::newRow("era R1/4/30 before 令和") << "era" << "R1/4/30" << 0;
        QTest::newRow("era eight digits") << "era" << "19930401" << 19930401;
        QTest::newRow("era impossible eight digits") << "era" << "20230230" << 0;
        QTest::newRow("era western") << "era" << "1993/4/1" << 19930401;
        // Text after a complete date, such as the age part, is ignored; text before it, like a
        // parenthesis, makes the read fail.
        QTest::newRow("era with age") << "era" << "昭和50年04月01日 (1975年 48才)" << 19750401;
        QTest::newRow("era paren first") << "era" << "(H5/4/1)" << 0;
        QTest::newRow("era empty") << "era" << "" << 0;
        // DateStrToYmd
        QTest::newRow("str slash") << "str" << "2023/4/1" << 20230401;
        QTest::newRow("str 年月日 display") << "str" << "2023年 4月 1日" << 20230401;
        // A month and day alone take today's year.
        QTest::newRow("str month day") << "str" << "4/1" << 20230401;
        // A two-digit year is placed in a century: 23 becomes 2023 while 80 becomes 1980.
        QTest::newRow("str two-digit year") << "str" << "23/4/1" << 20230401;
        QTest::newRow("str two-digit year last century") << "str" << "80/4/1" << 19800401;
        // This reader does not take dashes or trailing characters, and impossible dates return 0.
        QTest::newRow("str dashes") << "str" << "2023-04-01" << 0;
        QTest::newRow("str impossible") << "str" << "2023/2/30" << 0;
        QTest::newRow("str trailing text") << "str" << "2023/4/1x" << 0;
        QTest::newRow("str empty") << "str" << "" << 0;
        // ParseDateToYmd
        QTest::newRow("parse era blanks") << "parse" << "平成 5年 4月 1日" << 19930401;
        // 元年 counts as year 1, and blanks after the kanji are skipped.
        QTest::newRow("parse 元年") << "parse" << "平成元年1月8日" << 19890108;
        QTest::newRow("parse 令和元年") << "parse" << "令和元年 5月 1日" << 20190501;
        QTest::newRow("parse 昭和64") << "parse" << "昭和64年1月7日" << 19890107;
        QTest::newRow("parse 昭和 start") << "parse" << "昭和元年12月25日" << 19261225;
        QTest::newRow("parse before 昭和") << "parse" << "昭和元年12月24日" << 0;
        // A year past an era's end is still converted by counting from the era's start: 1989 + 32
        // − 1 = 2020; only dates before the era's first day are refused.
        QTest::newRow("parse 平成 counted on") << "parse" << "平成32年1月1日" << 20200101;
        QTest::newRow("parse letter") << "parse" << "H05/04/01" << 19930401;
        QTest::newRow("parse R letter") << "parse" << "R05/04/01" << 20230401;
        QTest::newRow("parse western kanji") << "parse" << "2023年 4月 1日" << 20230401;
        QTest::newRow("parse western slash") << "parse" << "2023/4/1" << 20230401;
        QTest::newRow("parse western iso") << "parse" << "2023-04-01" << 20230401;
        // 元年 with no era name, or an era year of 0, gives 0.
        QTest::newRow("parse 元 western") << "parse" << "元年4月1日" << 0;
        QTest::newRow("parse era zero year") << "parse" << "平成0年4月1日" << 0;
        QTest::newRow("parse no date") << "parse" << "あした" << 0;
        // ParseDateBeforeParen
        QTest::newRow("paren cut") << "paren" << "2023/4/1(土)" << 20230401;
        QTest::newRow("paren first") << "paren" << "(2023/4/1)" << 0;
        QTest::newRow("paren none") << "paren" << "2023/4/1" << 20230401;
        QTest::newRow("paren empty") << "paren" << "" << 0;
        // Typed through the input method: full-width digits and signs read as ASCII.
        QTest::newRow("full-width input 令和") << "input" << "令和７年６月１５日" << 20250615;
        QTest::newRow("full-width input ４０１") << "input" << "４０１" << 20230401;
        QTest::newRow("full-width input ２０２３／４／１") << "input" << "２０２３／４／１" << 20230401;
        QTest::newRow("full-width typed") << "typed" << "２０２３年４月１日" << 20230401;
        QTest::newRow("full-width era letter") << "era" << "Ｈ５／４／１" << 19930401;
        QTest::newRow("full-width era digits") << "era" << "平成０５０４０１" << 19930401;
        QTest::newRow("full-width str") << "str" << "２０２３年４月１日" << 20230401;
        QTest::newRow("full-width parse") << "parse" << "令和５年４月１日" << 20230401;
    }
    void readers()
    {
        QFETCH(QString, reader);
        QFETCH(QString, text);
        QFETCH(int, expected);
        // Same −1 guard as in arithmetic, so an unknown reader name fails.
        int result = -1;
        if (reader == "typed") result = TypedDateToYmd(text);
        else if (reader == "input") result = DateInputToYmd(text);
        else if (reader == "era") result = EraDateToYmd(text);
        else if (reader == "str") result = DateStrToYmd(text);
        else if (reader == "parse") result = ParseDateToYmd(text);
        else if (reader == "paren") result = ParseDateBeforeParen(text);
        QCOMPARE(result, expected);
    }

    // What the formatters write, the readers read back.
    void readersReadFormatters_data()
    {
        QTest::addColumn<int>("ymd");
        // The list holds each era's first and last days used in formatYmd_data plus ordinary
        // dates, so round trips cross every era boundary.
        for (int ymd : {18680101, 19120729, 19120730, 19261224, 19261225, 19890107, 19890108, 19930401,
                        20190430, 20190501, 20231105})
            QTest::addRow("%d", ymd) << ymd;
    }
    // Every formatter output must parse back to the same yyyymmdd: era year 1 is written as 1 in
    // kanji styles and 01 in gen/, and the readers must take both.
    void readersReadFormatters()
    {
        QFETCH(int, ymd);
        QCOMPARE(ParseDateToYmd(FormatYmd(ymd, "元号日付")), ymd);
        QCOMPARE(EraDateToYmd(FormatYmd(ymd, "元号日付")), ymd);
        QCOMPARE(EraDateToYmd(FormatYmd(ymd, "gen/")), ymd);
        QCOMPARE(ParseDateToYmd(FormatYmd(ymd, "gen/")), ymd);
        QCOMPARE(DateStrToYmd(FormatYmd(ymd, "年月日")), ymd);
        QCOMPARE(DateStrToYmd(FormatYmd(ymd, "/")), ymd);
        QCOMPARE(TypedDateToYmd(FormatYmd(ymd, "年月日")), ymd);
        QCOMPARE(DateInputToYmd(FormatYmd(ymd, "元号日付")), ymd);
        // EraDateAgeText ends with the age in parentheses; EraDateToYmd ignores it and
        // ParseDateBeforeParen cuts it off.
        QCOMPARE(EraDateToYmd(EraDateAgeText(YmdToDate(ymd))), ymd);
        QCOMPARE(ParseDateBeforeParen(EraDateAgeText(YmdToDate(ymd))), ymd);
    }

    // A nested ScopedServices gives its own FakeClock; the returned pointer lets the test move
    // "today" mid-test, and the results show the readers and ages ask the clock at each call.
    void todayComesFromTheClock()
    {
        quenlar::ScopedServices inner;
        auto *clock = inner.clock(std::make_unique<FakeClock>(QDate(2031, 1, 10)));
        // The missing year is taken from the inner clock, 2031, not the one set in initTestCase.
        QCOMPARE(DateInputToYmd("401"), 20310401);
        QCOMPARE(DateStrToYmd("4/1"), 20310401);
        clock->setToday(QDate(2040, 1, 1));
        // By 2040-01-01 the birthday on January 2 has not come, so 2040 − 2000 − 1 = 39.
        QCOMPARE(AgeToday(QDate(2000, 1, 2)), 39);
    }
};

// Creates the application object, runs every private slot and returns the failure count; the moc
// include follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDates)
#include "tst_dates.moc"
