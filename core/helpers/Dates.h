#pragma once
// Dates and Japanese eras.
//
// Dates are stored as yyyymmdd integers (0 = no date) and times as hhmm
// integers. These helpers convert them to and from QDate and texts, do the
// arithmetic clamped to month ends, format them in western and era form and
// read what operators type. None of them throws; bad input gives 0, an empty
// text or an invalid QDate. Eras come from our own table (明治, 大正, 昭和,
// 平成, 令和), weekday names are fixed, and "today" is the application
// context's clock, so nothing depends on the system locale.

#include <QDate>
#include <QList>
#include <QString>

namespace quenlar {

// ---- conversions ----------------------------------------------------------
// The date of an eight-digit yyyymmdd; an invalid QDate for an impossible
// date or a value that is not eight digits long.
QDate YmdToDate(int ymd);
// yyyymmdd of a date; 0 for an invalid date or one outside years 1000-9999.
int DateToYmd(const QDate &date);
// Parts of an eight-digit value; 0 unless eight digits.
int YmdYear(int ymd);
int YmdMonth(int ymd);
int YmdDay(int ymd);
// 日 月 火 水 木 金 土 (callers append "曜"); empty unless a real eight-digit date.
QString YmdWeekdayName(int ymd);
// "2023年 4月 1日", "2023/4/1", "23/4/1", "4/1": 年 and 月 read as "/", 日 dropped.
int DateStrToYmd(const QString &text);
// The general reader: western dates ("2023/4/1", "2023-04-01",
// "2023年 4月 1日", "4/1") and era dates ("平成 5年 4月 1日", "平成元年4月1日",
// "H05/04/01", "R5/5/1"); 0 when the text is no date.
int ParseDateToYmd(const QString &text);
// ParseDateToYmd of the part before the first "(" (when "(" is not the
// first character), so "昭和50年04月01日 (1975年 48才)" reads.
int ParseDateBeforeParen(const QString &text);
// Days of the date's month (28 to 31); 0 for an invalid date.
int DaysInMonthOf(const QDate &date);

// ---- arithmetic on yyyymmdd (0 when the input is no real date) -----------
int YmdAddDays(int ymd, int days);
// A day beyond the end of the target month becomes its last day.
int YmdAddMonths(int ymd, int months);
int YmdAddYears(int ymd, int years);
// The last day of a period of n months (years) starting at ymd.
int YmdAddMonthsLessDay(int ymd, int months);
int YmdAddYearsLessDay(int ymd, int years);
// The first day of ymd's month with the weekday (1 Sunday .. 7 Saturday);
// any other weekday gives the 8th of the month.
int YmdFirstWeekday(int ymd, int weekday);
// Days from the first date to the second (negative when the second is earlier).
int YmdDaysBetween(int fromYmd, int toYmd);
// Whole years from the birth date to today; 0 for an invalid date.
int AgeToday(const QDate &birth);
// Whole years from the birth date to the day; 0 for an invalid date.
int AgeOn(const QDate &birth, const QDate &day);

// ---- formatting -----------------------------------------------------------
// Styles: "年月", "元号年月", "元号日付", "年月日", "月日", "/", "gen/";
// 0 and unknown styles give an empty text.
QString FormatYmd(int ymd, const QString &style);
// 1 "年月日", 2 "元号日付", 3 "/", 4 "gen/"; any other number an empty text.
QString FormatYmdByNo(int ymd, int styleNo);
// "昭和50年04月01日 (1975年 48才)"; empty for an invalid date. The age is
// on today, or on the day given (a list works today out once, not per row).
QString EraDateAgeText(const QDate &birth);
QString EraDateAgeText(const QDate &birth, const QDate &today);
// Birthday field: yyyymmdd → EraDateAgeText, mmdd → "04月01日", 10-31 → "15日",
// 0-9 → empty.
QString BirthdayText(int birthday);
QString BirthdayText(int birthday, const QDate &today);
// "930" → "9時30分", "905" → "9時 5分"; empty for an empty text, a text that
// is no number of at most four digits, or an impossible time.
QString HhmmToText(const QString &text);
// True for an empty text and for a number of at most four digits whose
// hours are below 24 and minutes below 60.
bool IsValidHhmm(const QString &text);

// ---- reading typed dates --------------------------------------------------
// "2023/4/1", "2023.4.1", "2023-04-01", "2023年4月1日", "20230401"; years
// from 1801; 0 when no date.
int TypedDateToYmd(const QString &text);
// Date edits: "401" is April 1st of this year; era texts; otherwise as
// TypedDateToYmd. 0 when no date.
int DateInputToYmd(const QString &text);
// Birthdays and era dates: "20230401", "H5/4/1", "h050401", "平成5年4月1日",
// "平5/4/1", "R1/5/1", a western "2023/4/1"; 0 when no date.
int EraDateToYmd(const QString &text);

struct Era {
    QString name;   // 明治 ...
    QChar letter;   // M ...
    QDate start;
};

// The era table, oldest first.
const QList<Era> &eras();
// Index into eras() of the era of the date; -1 before 明治 or for an invalid date.
int eraIndexOf(const QDate &date);
// Year of the date within its era (1 for the first year); 0 when no era.
int eraYearOf(const QDate &date);

} // namespace quenlar
