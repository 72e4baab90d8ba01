#pragma once
// The almanac computation: for each day of a year 1900–2100 the seasonal
// days and solar terms, the six-day cycle, the lunar date, the sexagenary
// sign of the day and the selected-day names, and the text the almanac
// window reads (year sections "[yyyy]", a sign line, "MMDD=" day lines).
//
// The lunar date is ICU's lunisolar calendar reckoned at UTC+9 (its Korean
// variant, which since 1912 keeps the same meridian as Japan; before 1912 it
// reckons at UTC+8, which can move a month start by a day now and then).
// Solar terms come from the apparent longitude of the sun (low-precision
// solar theory, good to a quarter of an hour), taken at Japanese midnights.

#include <QDate>
#include <QList>
#include <QString>

namespace quenlar::almanac {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;

struct Day {
    QDate date;
    QString seasonal;   // solar term and seasonal days, joined by "・"
    QString rokuyou;    // 先勝, 友引, 先負, 仏滅, 大安, 赤口
    int lunarMonth = 0; // 1–12
    bool leapMonth = false;
    int lunarDay = 0;   // 1–30
    QString dayEto;     // sexagenary sign of the day (甲子 …)
    QString selected;   // selected-day names, joined by "・"
};

// The days of a year (empty outside 1900–2100).
QList<Day> yearDays(int year);
// The sexagenary sign of a year (2024: 甲辰).
QString yearEto(int year);
// The sexagenary sign of a day.
QString dayEto(const QDate &date);

// One year's section: "[yyyy]", "えと=" + sign, one line per day; lines
// ended by CR LF. Empty outside 1900–2100.
QString yearSection(int year);
// The sections of the years from..to (clamped to 1900–2100), in order.
QString almanacText(int fromYear, int toYear);
// The years the text has a section for (lines "[yyyy]").
QList<int> yearsIn(const QString &text);
// The text with a section added for each year of from..to it lacks
// (clamped to 1900–2100); every section ordered by year, the existing
// ones kept as they are. Returns the text unchanged when none is missing.
QString withYears(const QString &text, int fromYear, int toYear);

// The span a practice keeps: this year −10 to +30.
constexpr int kYearsBefore = 10;
constexpr int kYearsAfter = 30;

} // namespace quenlar::almanac
