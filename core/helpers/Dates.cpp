/*
 * Converts between yyyymmdd integers, QDate and texts, and does date arithmetic and era formatting
 * on them. Most conversions go through YmdToDate and DateToYmd, which both accept only years 1000
 * to 9999, so every result is either eight digits or 0. The era table is one shared static list
 * that the readers, the formatters and eraIndexOf all index into. Typed text passes through
 * ToAsciiForms first; tokenize and readDate then do the general parsing, and the other readers
 * either rewrite their input into a form readDate accepts or split digit runs themselves. "Today"
 * always comes from the application context's clock.
 */
#include "core/helpers/Dates.h"

#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"

#include <QList>

namespace quenlar {

// Built once on first use and returned by reference. Its oldest-first order matters: eraIndexOf
// scans it from the end, and the readers take the first era that matches.
const QList<Era> &eras()
{
    static const QList<Era> table = {
        {QStringLiteral("明治"), QLatin1Char('M'), QDate(1868, 1, 1)},
        {QStringLiteral("大正"), QLatin1Char('T'), QDate(1912, 7, 30)},
        {QStringLiteral("昭和"), QLatin1Char('S'), QDate(1926, 12, 25)},
        {QStringLiteral("平成"), QLatin1Char('H'), QDate(1989, 1, 8)},
        {QStringLiteral("令和"), QLatin1Char('R'), QDate(2019, 5, 1)},
    };
    return table;
}

int eraIndexOf(const QDate &date)
{
    if (!date.isValid())
        return -1;
    const auto &table = eras();
    // Scanning from the newest era picks the latest one that has started. For example, 1989-01-07
    // gives 昭和 because 平成 starts a day later; any date before 1868-01-01 gives -1.
    for (int i = int(table.size()) - 1; i >= 0; --i) {
        if (date >= table.at(i).start)
            return i;
    }
    return -1;
}

int eraYearOf(const QDate &date)
{
    const int index = eraIndexOf(date);
    // The era's start year counts as year 1. For example, 2019-05-01 gives 2019 − 2019 + 1 = 1,
    // and 1989-01-07 gives 1989 − 1926 + 1 = 64.
    return index < 0 ? 0 : date.year() - eras().at(index).start.year() + 1;
}

namespace {

QDate today()
{
    return quenlar::AppContext::instance().clock().today();
}

bool isEightDigits(int value)
{
    // Only eight-digit values pass, so negative numbers, mmdd and yyyymm values are rejected, and
    // years are limited to 1000–9999.
    return value >= 10000000 && value <= 99999999;
}

// A number padded on the left to width with the pad character.
QString pad(int number, int width, QChar padChar)
{
    return QString::number(number).rightJustified(width, padChar);
}

QString padBlank2(int number) { return pad(number, 2, QLatin1Char(' ')); }
QString padZero2(int number) { return pad(number, 2, QLatin1Char('0')); }

bool isAsciiDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }
bool isReaderBlank(QChar ch) { return ch == u' ' || ch == u'\t' || ch == QChar(0x3000); }

bool allAsciiDigits(const QString &text)
{
    for (QChar ch : text) {
        if (!isAsciiDigit(ch))
            return false;
    }
    return true;
}

int ymdOf(int year, int month, int day)
{
    // Years are checked before building the QDate, so the result stays within DateToYmd's range.
    // An impossible day such as 2023-02-30 gives an invalid QDate and therefore 0.
    if (year < 1000 || year > 9999)
        return 0;
    const QDate date(year, month, day);
    return date.isValid() ? DateToYmd(date) : 0;
}

// Two-digit years fall in the hundred years around today: from 50 years ago
// to 49 years ahead.
int widenTwoDigitYear(int year)
{
    const int current = today().year();
    const int earliest = current - 50;
    // The window runs from 50 years ago to 49 years ahead. With today in 2024, earliest is 1974
    // and the base is 1900: 80 becomes 1980, 23 becomes 1923 and is pushed to 2023, and 73 becomes
    // 2073.
    int full = year + (earliest / 100) * 100;
    if (full < earliest)
        full += 100;
    return full;
}

// ---- the shared date reader ----------------------------------------------
// A text is cut into tokens: numbers (ASCII digits, or 元 for the first year
// of an era), single separator characters, and an era given by name or letter
// at the start. Blanks between tokens are skipped.
struct Token {
    enum Kind { Number, Separator } kind;
    int value = 0;
    int digits = 0;      // 0 for 元
    QChar separator;
};

struct DateTokens {
    int era = -1;        // index into eras(), -1 for a western date
    QList<Token> tokens;
};

// Returns false for a number longer than eight digits, or for 元 anywhere except as the first token
// of an era date. The era is looked for only at the start, by full name or by letter in either
// case. For example, "H05/04/01" gives era 3 and the tokens 05 / 04 / 01.
bool tokenize(const QString &text, bool allowEra, DateTokens &out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isReaderBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    if (allowEra && i < n) {
        const auto &table = eras();
        for (int e = 0; e < table.size(); ++e) {
            if (QStringView(text).mid(i).startsWith(table.at(e).name)) {
                out.era = e;
                i += table.at(e).name.size();
                break;
            }
            if (text.at(i).toUpper() == table.at(e).letter) {
                out.era = e;
                i += 1;
                break;
            }
        }
    }
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const QChar ch = text.at(i);
        Token token{};
        if (isAsciiDigit(ch)) {
            qint64 value = 0;
            int digits = 0;
            while (i < n && isAsciiDigit(text.at(i))) {
                value = value * 10 + (text.at(i).unicode() - u'0');
                // The eight-digit limit keeps the accumulated value within int, so the cast below
                // cannot overflow.
                if (++digits > 8)
                    return false;
                ++i;
            }
            token.kind = Token::Number;
            token.value = int(value);
            token.digits = digits;
        } else if (ch == QChar(0x5143)) { // 元
            if (out.era < 0 || !out.tokens.isEmpty())
                return false;
            token.kind = Token::Number;
            token.value = 1;
            token.digits = 0;
            ++i;
        } else {
            token.kind = Token::Separator;
            token.separator = ch;
            ++i;
        }
        out.tokens << token;
    }
    return true;
}

enum class Separators { SlashOnly, Any };

bool isDateSeparator(QChar ch, Separators allowed)
{
    if (ch == u'/')
        return true;
    return allowed == Separators::Any && (ch == u'-' || ch == u'.');
}

// Reads [era] year sep month sep day [日], or month sep day of this year
// (western only). Separators are "/" ("-" and "." too when allowed) or the
// kanji 年 月 日.
int readDate(const QString &text, bool allowEra, Separators allowed)
{
    DateTokens parsed;
    if (!tokenize(text, allowEra, parsed))
        return 0;
    const QList<Token> &t = parsed.tokens;
    const QChar nen(0x5E74), tsuki(0x6708), hi(0x65E5); // 年 月 日
    auto num = [&](int k) { return k < t.size() && t.at(k).kind == Token::Number; };
    auto sep = [&](int k) { return k < t.size() && t.at(k).kind == Token::Separator ? t.at(k).separator : QChar(); };

    int year = 0, month = 0, day = 0, yearDigits = 0;
    bool haveYear = false;
    // Three numbers need either 年 and 月 with an optional trailing 日, or the same date separator
    // twice. "2023/4/1" uses 5 tokens and "2023年4月1日" uses 6. "2023/4-1" fails because its two
    // separators differ, and any extra token fails the size check.
    if (num(0) && num(2) && num(4)) {
        const QChar s1 = sep(1), s2 = sep(3);
        qsizetype used = 5;
        if (s1 == nen && s2 == tsuki) {
            if (sep(5) == hi)
                used = 6;
        } else if (!(isDateSeparator(s1, allowed) && s2 == s1)) {
            return 0;
        }
        if (t.size() != used)
            return 0;
        year = t.at(0).value;
        yearDigits = t.at(0).digits;
        month = t.at(2).value;
        day = t.at(4).value;
        haveYear = true;
    } else if (parsed.era < 0 && num(0) && num(2)) {
        const QChar s1 = sep(1);
        qsizetype used = 3;
        if (s1 == tsuki) {
            if (sep(3) == hi)
                used = 4;
        } else if (!isDateSeparator(s1, allowed)) {
            return 0;
        }
        if (t.size() != used || t.at(0).digits > 2 || t.at(2).digits > 2)
            return 0;
        month = t.at(0).value;
        day = t.at(2).value;
    } else {
        return 0;
    }

    if (parsed.era >= 0) {
        // Era years have at most two digits; 元 counts as 0 digits and value 1. For example,
        // H05/04/01 gives 1989 + 5 − 1 = 1993, so 19930401. 平成元年1月7日 gives 19890107, which is
        // before the era's start, so the result is 0.
        if (year < 1 || yearDigits > 2)
            return 0;
        const quenlar::Era &era = eras().at(parsed.era);
        const int western = era.start.year() + year - 1;
        const int ymd = ymdOf(western, month, day);
        // A date before the era began does not exist in it; a year counted on
        // past the era's end (平成32年) still names a real day.
        if (ymd == 0 || YmdToDate(ymd) < era.start)
            return 0;
        return ymd;
    }
    // For western dates, a missing year means this year, one or two digits are widened, four
    // digits are kept, and three digits are rejected.
    if (!haveYear)
        year = today().year();
    else if (yearDigits <= 2)
        year = widenTwoDigitYear(year);
    else if (yearDigits != 4)
        return 0;
    return ymdOf(year, month, day);
}

} // namespace

// ---- conversions ----------------------------------------------------------

QDate YmdToDate(int ymd)
{
    if (!isEightDigits(ymd))
        return QDate();
    // A month or day out of range, such as month 13, leaves the QDate invalid.
    return QDate(ymd / 10000, ymd / 100 % 100, ymd % 100); // invalid when impossible
}

int DateToYmd(const QDate &date)
{
    // Limiting the year to 1000–9999 keeps every result exactly eight digits, matching
    // isEightDigits.
    if (!date.isValid() || date.year() < 1000 || date.year() > 9999)
        return 0;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

int YmdYear(int ymd) { return isEightDigits(ymd) ? ymd / 10000 : 0; }
int YmdMonth(int ymd) { return isEightDigits(ymd) ? ymd / 100 % 100 : 0; }
int YmdDay(int ymd) { return isEightDigits(ymd) ? ymd % 100 : 0; }

QString YmdWeekdayName(int ymd)
{
    const QDate date = YmdToDate(ymd);
    if (!date.isValid())
        return QString();
    static const QString names = QStringLiteral("日月火水木金土");
    // Qt's Sunday 7 becomes index 0 (日), and Monday 1 becomes 月.
    return names.at(date.dayOfWeek() % 7); // Qt: Monday 1 .. Sunday 7
}

int DateStrToYmd(const QString &text)
{
    QString t = ToAsciiForms(text);
    // The kanji are rewritten only when 年 is present, so "2023年4月1日" reads as "2023/4/1". A text
    // like "4月1日" goes through unchanged, and readDate takes 月 itself. Eras, "-" and "." are all
    // rejected here.
    if (t.contains(QChar(0x5E74))) { // 年
        t.replace(QChar(0x5E74), QLatin1Char('/'));
        t.replace(QChar(0x6708), QLatin1Char('/')); // 月
        t.remove(QChar(0x65E5));                     // 日
    }
    return readDate(t, false, Separators::SlashOnly);
}

int ParseDateToYmd(const QString &text)
{
    return readDate(ToAsciiForms(text), true, Separators::Any);
}

int ParseDateBeforeParen(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    // When "(" is the first character, the whole text is read.
    return ParseDateToYmd(paren >= 1 ? text.left(paren) : text);
}

int DaysInMonthOf(const QDate &date)
{
    return date.isValid() ? date.daysInMonth() : 0;
}

// ---- arithmetic -----------------------------------------------------------

int YmdAddDays(int ymd, int days)
{
    const QDate date = YmdToDate(ymd);
    return date.isValid() ? DateToYmd(date.addDays(days)) : 0;
}

int YmdAddMonths(int ymd, int months)
{
    const QDate date = YmdToDate(ymd);
    return date.isValid() ? DateToYmd(date.addMonths(months)) : 0; // Qt clamps to the month end
}

int YmdAddYears(int ymd, int years)
{
    const QDate date = YmdToDate(ymd);
    return date.isValid() ? DateToYmd(date.addYears(years)) : 0; // 29 Feb becomes 28 Feb
}

int YmdAddMonthsLessDay(int ymd, int months)
{
    const QDate date = YmdToDate(ymd);
    // For example, 20230401 plus 12 months is 20240401, and one day less gives 20240331.
    return date.isValid() ? DateToYmd(date.addMonths(months).addDays(-1)) : 0;
}

int YmdAddYearsLessDay(int ymd, int years)
{
    const QDate date = YmdToDate(ymd);
    return date.isValid() ? DateToYmd(date.addYears(years).addDays(-1)) : 0;
}

int YmdFirstWeekday(int ymd, int weekday)
{
    const QDate date = YmdToDate(ymd);
    if (!date.isValid())
        return 0;
    const QDate first(date.year(), date.month(), 1);
    // An out-of-range weekday gives the 8th, one week after the 1st.
    if (weekday < 1 || weekday > 7)
        return DateToYmd(first.addDays(7));
    // Maps Qt's Monday 1 … Sunday 7 to Sunday 1 … Saturday 7. For example, 2023-04-01 is a
    // Saturday, so it maps to 7. Asking for Sunday (1) gives (1 − 7 + 7) % 7 = 1 day later, which
    // is 20230402.
    const int firstWeekday = first.dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
    return DateToYmd(first.addDays((weekday - firstWeekday + 7) % 7));
}

int YmdDaysBetween(int fromYmd, int toYmd)
{
    const QDate from = YmdToDate(fromYmd);
    const QDate to = YmdToDate(toYmd);
    if (!from.isValid() || !to.isValid())
        return 0;
    return int(from.daysTo(to));
}

int AgeToday(const QDate &birth)
{
    return birth.isValid() ? AgeOn(birth, today()) : 0;
}

int AgeOn(const QDate &birth, const QDate &day)
{
    if (!birth.isValid())
        return 0;
    int age = day.year() - birth.year();
    // One year less until the birthday is reached in the day's year. A birth on 29 Feb is not
    // counted on 28 Feb of a common year; the year turns on 1 Mar.
    if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day()))
        --age;
    return age;
}

// ---- formatting -----------------------------------------------------------

QString FormatYmd(int ymd, const QString &style)
{
    if (ymd == 0)
        return QString();
    const QString nen = QStringLiteral("年"), tsuki = QStringLiteral("月"), hi = QStringLiteral("日");

    if (style == QStringLiteral("年月")) {
        // The first six digits, so yyyymm values format too.
        if (ymd < 0)
            return QString();
        // For example, both 202304 and 20230401 give "2023年 4月".
        const QString digits = QString::number(ymd).left(6);
        return QString::number(digits.left(4).toInt()) + nen + padBlank2(digits.mid(4, 2).toInt()) + tsuki;
    }
    if (style == QStringLiteral("年月日") || style == QStringLiteral("月日")) {
        // Padded to eight digits, so mmdd values format with "月日".
        if (ymd < 0)
            return QString();
        // For example, 401 is padded to "00000401" and gives " 4月 1日".
        const QString digits = QString::number(ymd).rightJustified(8, QLatin1Char('0'));
        const QString monthDay = padBlank2(digits.mid(4, 2).toInt()) + tsuki + padBlank2(digits.mid(6, 2).toInt()) + hi;
        if (style == QStringLiteral("月日"))
            return monthDay;
        return QString::number(digits.left(4).toInt()) + nen + monthDay;
    }

    const QDate date = YmdToDate(ymd);
    if (!date.isValid())
        return QString();
    if (style == QStringLiteral("/"))
        return QString::number(date.year()) + u'/' + QString::number(date.month()) + u'/'
            + QString::number(date.day());

    // The era styles need a date on or after 明治's start; anything earlier gives an empty text.
    const int era = quenlar::eraIndexOf(date);
    if (era < 0)
        return QString();
    const int eraYear = quenlar::eraYearOf(date);
    const QString eraName = eras().at(era).name;
    if (style == QStringLiteral("元号年月"))
        return eraName + padBlank2(eraYear) + nen + padBlank2(date.month()) + tsuki;
    if (style == QStringLiteral("元号日付"))
        return eraName + padBlank2(eraYear) + nen + padBlank2(date.month()) + tsuki + padBlank2(date.day()) + hi;
    // For example, 19930401 gives "H05/04/01", which ParseDateToYmd reads back.
    if (style == QStringLiteral("gen/"))
        return eras().at(era).letter + padZero2(eraYear) + QLatin1Char('/') + padZero2(date.month()) +
               QLatin1Char('/') + padZero2(date.day());
    return QString();
}

QString FormatYmdByNo(int ymd, int styleNo)
{
    switch (styleNo) {
    case 1: return FormatYmd(ymd, QStringLiteral("年月日"));
    case 2: return FormatYmd(ymd, QStringLiteral("元号日付"));
    case 3: return FormatYmd(ymd, QStringLiteral("/"));
    case 4: return FormatYmd(ymd, QStringLiteral("gen/"));
    default: return QString();
    }
}

QString EraDateAgeText(const QDate &birth)
{
    return EraDateAgeText(birth, today());
}

QString EraDateAgeText(const QDate &birth, const QDate &today)
{
    const int era = quenlar::eraIndexOf(birth);
    if (era < 0)
        return QString();
    // The era year here is unpadded, while the month and day are zero-padded. For example,
    // 1975-04-01 gives 昭和 year 1975 − 1926 + 1 = 50.
    return eras().at(era).name + QString::number(quenlar::eraYearOf(birth)) + QStringLiteral("年") +
           padZero2(birth.month()) + QStringLiteral("月") + padZero2(birth.day()) + QStringLiteral("日") +
           QStringLiteral(" (") + QString::number(birth.year()) + QStringLiteral("年 ") +
           QString::number(AgeOn(birth, today)) + QStringLiteral("才)");
}

QString BirthdayText(int birthday)
{
    // The clock is read only for a full date.
    return isEightDigits(birthday) ? EraDateAgeText(YmdToDate(birthday)) : BirthdayText(birthday, QDate());
}

QString BirthdayText(int birthday, const QDate &today)
{
    if (isEightDigits(birthday))
        return EraDateAgeText(YmdToDate(birthday), today);
    if (birthday < 10)
        return QString();
    // Values from 32 upward are read as mmdd: 401 is padded to "00000401" and gives "04月01日".
    // Values from 10 to 31 are days.
    if (birthday >= 32) {
        const QString digits = QString::number(birthday).rightJustified(8, QLatin1Char('0'));
        return digits.mid(4, 2) + QStringLiteral("月") + digits.mid(6, 2) + QStringLiteral("日");
    }
    return QString::number(birthday) + QStringLiteral("日");
}

namespace {

// Hours and minutes of an hhmm text: the number of the text, at most four
// digits; false for a longer or negative number.
bool splitHhmm(const QString &text, int *hours, int *minutes)
{
    // For example, "930" gives 9 hours and 30 minutes, and "5" gives 0 hours and 5 minutes.
    const int number = StrToIntSafe(text);
    if (number < 0 || number > 9999)
        return false;
    *hours = number / 100;
    *minutes = number % 100;
    return true;
}

} // namespace

QString HhmmToText(const QString &text)
{
    if (text.isEmpty())
        return QString();
    int hours = 0, minutes = 0;
    if (!splitHhmm(text, &hours, &minutes) || hours >= 24 || minutes >= 60)
        return QString();
    return QString::number(hours) + QStringLiteral("時") + padBlank2(minutes) + QStringLiteral("分");
}

bool IsValidHhmm(const QString &text)
{
    // An empty text counts as valid, though HhmmToText gives an empty text for it.
    if (text.isEmpty())
        return true;
    int hours = 0, minutes = 0;
    return splitHhmm(text, &hours, &minutes) && hours < 24 && minutes < 60;
}

// ---- reading typed dates --------------------------------------------------

int TypedDateToYmd(const QString &typed)
{
    // Digits and blanks build up a run. Each other character ends the run and stores it as the
    // year, then the month, then the day; at the third separator reading stops and the rest is
    // ignored. For example, in "2023年4月1日" the 日 ends the day run, while in "2023/4/1" the
    // trailing run "1" is taken as the day after the loop.
    const QString text = ToAsciiForms(typed);
    // A run is the number of digits (and blanks) between separators.
    auto runNumber = [](const QString &run, bool *ok) -> int {
        // Only leading blanks are stripped, so a trailing or inner blank fails allAsciiDigits and
        // the text gives 0.
        qsizetype i = 0;
        while (i < run.size() && run.at(i) == u' ')
            ++i;
        const QString digits = run.mid(i);
        *ok = !digits.isEmpty() && allAsciiDigits(digits);
        return *ok ? digits.toInt() : 0;
    };

    QString run;
    int separators = 0;
    int year = 0, month = 0, day = 0;
    bool ok = true;
    for (QChar ch : text) {
        if (isAsciiDigit(ch) || ch == u' ') {
            run += ch;
            continue;
        }
        // A run of more than four characters between separators rejects the text; only the
        // separator-free form may be longer.
        if (run.size() > 4)
            return 0;
        const int value = runNumber(run, &ok);
        if (!ok)
            return 0;
        ++separators;
        if (separators == 1) {
            year = value;
        } else if (separators == 2) {
            month = value;
        } else {
            day = value;
            run.clear();
            break;
        }
        run.clear();
    }
    // Without separators, exactly eight digits are split as yyyymmdd.
    if (separators == 0) {
        if (run.size() != 8 || !allAsciiDigits(run))
            return 0;
        year = run.left(4).toInt();
        month = run.mid(4, 2).toInt();
        day = run.mid(6, 2).toInt();
    } else if (separators == 2) {
        // The day is the run after the month's separator.
        day = runNumber(run, &ok);
        if (!ok)
            return 0;
    } else if (separators < 2) {
        return 0;
    }
    // Years before 1801 are rejected; the day is checked by ymdOf.
    if (year < 1801 || month < 1 || month > 12)
        return 0;
    return ymdOf(year, month, day);
}

int DateInputToYmd(const QString &typed)
{
    const QString text = ToAsciiForms(typed);
    // Texts of five or more digits go on to TypedDateToYmd, which accepts only eight. Up to four
    // digits are read as mmdd: "401" gives April 1 of this year, while an empty text gives 0
    // because it is below 101.
    if (allAsciiDigits(text)) {
        if (text.size() >= 5)
            return TypedDateToYmd(text);
        const int number = text.isEmpty() ? 0 : text.toInt();
        if (number < 101 || number > 1231)
            return 0;
        // Month and day of this year; "0230" and "199" are no dates.
        return ymdOf(today().year(), number / 100, number % 100);
    }
    // Only an era's full name sends the text to the era-aware reader; every other text is read as
    // a western date.
    for (const quenlar::Era &era : eras()) {
        if (text.contains(era.name))
            return ParseDateToYmd(text);
    }
    return TypedDateToYmd(text);
}

int EraDateToYmd(const QString &typed)
{
    const QString text = ToAsciiForms(typed);
    if (text.size() == 8 && allAsciiDigits(text)) {
        const int ymd = text.toInt();
        // Eight digits are checked as a date directly, without going through the readers.
        return YmdToDate(ymd).isValid() ? ymd : 0;
    }
    const qsizetype paren = text.indexOf(QLatin1Char('('));
    const QString part = paren < 0 ? text : text.left(paren);
    if (part.isEmpty())
        return DateStrToYmd(part);

    // The first character names the era: its letter in either case, or the
    // era name's first kanji.
    const QChar first = part.at(0);
    int eraIndex = -1;
    const auto &table = eras();
    for (int e = 0; e < table.size(); ++e) {
        // The first character must be an era letter in either case or the first kanji of an era
        // name. If it is neither, the text is read as a western date.
        if (first.toUpper() == table.at(e).letter || first == table.at(e).name.at(0)) {
            eraIndex = e;
            break;
        }
    }
    if (eraIndex < 0)
        return DateStrToYmd(part);

    const QString &eraName = table.at(eraIndex).name;
    // The rest is rewritten as "n年n月n日" so that the era reader accepts it. For example, "平5/4/1"
    // leaves "5/4/1", which becomes "5年4月1日".
    QString rest = part.startsWith(eraName) ? part.mid(eraName.size()) : part.mid(1);
    if (rest.contains(QStringLiteral("年"))) {
        // taken as it is
    } else if (rest.contains(QLatin1Char('/'))) {
        const qsizetype firstSlash = rest.indexOf(QLatin1Char('/'));
        rest.replace(firstSlash, 1, QStringLiteral("年"));
        const qsizetype secondSlash = rest.indexOf(QLatin1Char('/'));
        if (secondSlash >= 0)
            rest.replace(secondSlash, 1, QStringLiteral("月"));
        rest += QStringLiteral("日");
    } else {
        const int number = StrToIntSafe(rest);
        if (number < 0)
            return 0;
        // A bare number is padded to six digits and split as yymmdd. For example, "h050401" leaves
        // 50401, which becomes "05年04月01日", and then "平成05年04月01日" reads as 19930401.
        const QString digits = QString::number(number).rightJustified(6, QLatin1Char('0'));
        rest = digits.left(2) + QStringLiteral("年") + digits.mid(2, 2) + QStringLiteral("月") + digits.mid(4) +
               QStringLiteral("日");
    }
    return ParseDateBeforeParen(eraName + rest);
}

} // namespace quenlar
