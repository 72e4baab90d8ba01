#include "core/helpers/AlmanacText.h"

#include <QMap>
#include <QMutex>
#include <QStringList>

#include <unicode/ucal.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace quenlar::almanac {

namespace {

const std::array<const char16_t *, 10> kStems = {u"甲", u"乙", u"丙", u"丁", u"戊",
                                                 u"己", u"庚", u"辛", u"壬", u"癸"};
const std::array<const char16_t *, 12> kBranches = {u"子", u"丑", u"寅", u"卯", u"辰", u"巳",
                                                    u"午", u"未", u"申", u"酉", u"戌", u"亥"};
// By (lunar month + lunar day) mod 6.
const std::array<const char16_t *, 6> kRokuyou = {u"大安", u"赤口", u"先勝", u"友引", u"先負", u"仏滅"};
// By the sun's longitude / 15 degrees, from the vernal equinox.
const std::array<const char16_t *, 24> kSolarTerms = {
    u"春分", u"清明", u"穀雨", u"立夏", u"小満", u"芒種", u"夏至", u"小暑", u"大暑", u"立秋", u"処暑", u"白露",
    u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至", u"小寒", u"大寒", u"立春", u"雨水", u"啓蟄"};

constexpr double kPi = 3.14159265358979323846;
constexpr double kJstHours = 9.0;

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

int sexagenaryIndex(const QDate &date)
{
    // 1 Jan 2024 (JD 2460311) was 甲子, index 0.
    return int(((date.toJulianDay() + 49) % 60 + 60) % 60);
}

QString sexagenaryName(int index)
{
    return str(kStems[index % 10]) + str(kBranches[index % 12]);
}

double normDeg(double deg)
{
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360.0 : deg;
}

// Terrestrial minus universal time in seconds (polynomial fits of the
// observed values; the sun moves 1 degree a day, so coarse is fine).
double deltaTSeconds(double year)
{
    double t;
    if (year < 1920) {
        t = year - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * t * t * t * t;
    }
    if (year < 1941) {
        t = year - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (year < 1961) {
        t = year - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (year < 1986) {
        t = year - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (year < 2005) {
        t = year - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * t * t * t * t
               + 0.00002373599 * t * t * t * t * t;
    }
    if (year < 2050) {
        t = year - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    const double u = (year - 1820) / 100.0;
    return -20 + 32 * u * u - 0.5628 * (2150 - year);
}

// Apparent ecliptic longitude of the sun in degrees at a Julian day (UT).
double sunLongitude(double jdUt)
{
    const double year = 2000.0 + (jdUt - 2451545.0) / 365.25;
    const double jd = jdUt + deltaTSeconds(year) / 86400.0;
    const double t = (jd - 2451545.0) / 36525.0;
    const double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
    const double m = (357.52911 + 35999.05029 * t - 0.0001537 * t * t) * kPi / 180.0;
    const double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(m)
                     + (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
    const double omega = (125.04 - 1934.136 * t) * kPi / 180.0;
    return normDeg(l0 + c - 0.00569 - 0.00478 * std::sin(omega));
}

// The sun's longitude at the Japanese midnight that starts the date.
double longitudeAtStart(const QDate &date)
{
    // Julian days start at noon; JST midnight is 9 hours before UT midnight.
    return sunLongitude(double(date.toJulianDay()) - 0.5 - kJstHours / 24.0);
}

// True when the sun reaches the longitude during the date (JST).
bool crosses(double startLon, double endLon, double target)
{
    const double span = normDeg(endLon - startLon);
    return normDeg(target - startLon) < span || (normDeg(target - startLon) == 0.0 && span > 0);
}

struct CalendarCloser {
    void operator()(UCalendar *c) const { ucal_close(c); }
};

// ICU's lunisolar calendar at UTC+9 (days are asked for at UTC noon, so the
// calendar's own zone never moves a date).
class LunarCalendar
{
public:
    LunarCalendar()
    {
        UErrorCode status = U_ZERO_ERROR;
        const UChar utc[] = {u'U', u'T', u'C', 0};
        m_cal.reset(ucal_open(utc, -1, "ja@calendar=dangi", UCAL_DEFAULT, &status));
        if (U_FAILURE(status))
            m_cal.reset();
    }

    struct Date {
        int month = 0;
        bool leap = false;
        int day = 0;
    };

    std::optional<Date> at(const QDate &date)
    {
        if (!m_cal)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const double days = double(date.toJulianDay() - 2440588); // 1970-01-01
        ucal_setMillis(m_cal.get(), (days * 86400.0 + 43200.0) * 1000.0, &status);
        Date d;
        d.month = ucal_get(m_cal.get(), UCAL_MONTH, &status) + 1;
        d.leap = ucal_get(m_cal.get(), UCAL_IS_LEAP_MONTH, &status) != 0;
        d.day = ucal_get(m_cal.get(), UCAL_DATE, &status);
        if (U_FAILURE(status))
            return std::nullopt;
        return d;
    }

private:
    std::unique_ptr<UCalendar, CalendarCloser> m_cal;
};

// Selected-day tables by the solar month (0 = the month from 立春, 寅).
const std::array<std::array<int, 2>, 12> kIchiryuBranches = {{{1, 6}, {9, 2}, {0, 3}, {3, 4}, {5, 6}, {9, 6},
                                                              {0, 7}, {3, 8}, {9, 6}, {9, 10}, {11, 0}, {3, 0}}};
const std::array<int, 3> kSanrinbouBranches = {11, 2, 6};
// 天赦日 by season (spring from 立春): 戊寅, 甲午, 戊申, 甲子.
const std::array<int, 4> kTenshaIndex = {14, 30, 44, 0};
// 不成就日: the first lunar day by month mod 6 (1 and 7: 3rd, 11th, …).
const std::array<int, 6> kFujoujuFirst = {6, 3, 2, 1, 4, 5}; // index month % 6

bool isFujouju(int lunarMonth, int lunarDay)
{
    const int first = kFujoujuFirst[lunarMonth % 6];
    return lunarDay >= first && (lunarDay - first) % 8 == 0;
}

QString joined(const QStringList &parts)
{
    return parts.join(u'・');
}

QList<Day> computeYear(int year)
{
    QList<Day> days;
    if (year < kFirstYear || year > kLastYear)
        return days;
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);

    // Solar terms of the year and the days before and after it that the
    // seasonal days count from (the equinoxes, 立春).
    QMap<qint64, QStringList> seasonal;
    std::optional<QDate> risshun, shunbun, shuubun;
    QList<double> startLon;
    const QDate from = first.addDays(-1);
    const QDate to = last.addDays(1);
    for (QDate d = from; d <= to; d = d.addDays(1))
        startLon << longitudeAtStart(d);
    for (QDate d = from; d < to; d = d.addDays(1)) {
        const qint64 i = from.daysTo(d);
        const double a = startLon.at(i), b = startLon.at(i + 1);
        for (int k = 0; k < 24; ++k)
            if (crosses(a, b, k * 15.0)) {
                seasonal[d.toJulianDay()] << str(kSolarTerms[k]);
                if (d.year() == year) {
                    if (k == 21)
                        risshun = d;
                    if (k == 0)
                        shunbun = d;
                    if (k == 12)
                        shuubun = d;
                }
            }
        // 土用 begins as the sun reaches 27, 117, 207 and 297 degrees;
        // 入梅 at 80, 半夏生 at 100.
        for (double lon : {27.0, 117.0, 207.0, 297.0})
            if (crosses(a, b, lon))
                seasonal[d.toJulianDay()] << QStringLiteral("土用入");
        if (crosses(a, b, 80.0))
            seasonal[d.toJulianDay()] << QStringLiteral("入梅");
        if (crosses(a, b, 100.0))
            seasonal[d.toJulianDay()] << QStringLiteral("半夏生");
    }
    auto add = [&](const QDate &d, const QString &name) {
        if (d.isValid() && d.year() == year)
            seasonal[d.toJulianDay()] << name;
    };
    auto shanichi = [](const QDate &equinox) {
        // The 戊 day nearest the equinox (the earlier one when it is 癸).
        const int ahead = ((4 - sexagenaryIndex(equinox) % 10) % 10 + 10) % 10;
        return ahead <= 4 ? equinox.addDays(ahead) : equinox.addDays(ahead - 10);
    };
    if (risshun) {
        add(risshun->addDays(-1), QStringLiteral("節分"));
        add(risshun->addDays(87), QStringLiteral("八十八夜"));
        add(risshun->addDays(209), QStringLiteral("二百十日"));
        add(risshun->addDays(219), QStringLiteral("二百二十日"));
    }
    for (const std::optional<QDate> &equinox : {shunbun, shuubun}) {
        if (!equinox)
            continue;
        add(equinox->addDays(-3), QStringLiteral("彼岸入"));
        add(equinox->addDays(3), QStringLiteral("彼岸明"));
        add(shanichi(*equinox), QStringLiteral("社日"));
    }

    LunarCalendar lunar;
    LunarCalendar::Date moon;
    bool known = false;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        // ICU is asked at the start and near each month's end only.
        if (known && moon.day < 29) {
            ++moon.day;
        } else if (const auto asked = lunar.at(d)) {
            moon = *asked;
            known = true;
        }
        const qint64 i = from.daysTo(d);
        const double endLon = startLon.at(i + 1);
        const int solarMonth = int(normDeg(endLon - 315.0) / 30.0); // 0 = 寅, from 立春
        const int eto = sexagenaryIndex(d);
        const int branch = eto % 12;

        Day day;
        day.date = d;
        day.seasonal = joined(seasonal.value(d.toJulianDay()));
        day.lunarMonth = moon.month;
        day.leapMonth = moon.leap;
        day.lunarDay = moon.day;
        day.rokuyou = known ? str(kRokuyou[(moon.month + moon.day) % 6]) : QString();
        day.dayEto = sexagenaryName(eto);
        QStringList selected;
        if (eto == kTenshaIndex[solarMonth / 3])
            selected << QStringLiteral("天赦日");
        const auto &ichiryu = kIchiryuBranches[solarMonth];
        if (branch == ichiryu[0] || branch == ichiryu[1])
            selected << QStringLiteral("一粒万倍日");
        if (known && isFujouju(moon.month, moon.day))
            selected << QStringLiteral("不成就日");
        if (branch == kSanrinbouBranches[solarMonth % 3])
            selected << QStringLiteral("三隣亡");
        // 八専: the twelve days from 壬子 to 癸亥; its first and last are named.
        if (eto == 48)
            selected << QStringLiteral("八専始");
        if (eto == 59)
            selected << QStringLiteral("八専終");
        day.selected = joined(selected);
        days << day;
    }
    return days;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString dayEto(const QDate &date)
{
    return date.isValid() ? sexagenaryName(sexagenaryIndex(date)) : QString();
}

QString yearEto(int year)
{
    return sexagenaryName(((year - 4) % 60 + 60) % 60);
}

QList<Day> yearDays(int year)
{
    return computeYear(year);
}

QString yearSection(int year)
{
    // Years are computed once per run; a practice asks for the same 41.
    static QMutex mutex;
    static QMap<int, QString> cache;
    if (year < kFirstYear || year > kLastYear)
        return QString();
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(year);
        if (it != cache.constEnd())
            return *it;
    }
    QString text = QStringLiteral("[%1]\r\n").arg(year) + QStringLiteral("えと=") + yearEto(year)
                   + QStringLiteral("\r\n");
    for (const Day &day : computeYear(year)) {
        const QString month = (day.leapMonth ? QStringLiteral("閏") : QString()) + QString::number(day.lunarMonth);
        text += twoDigits(day.date.month()) + twoDigits(day.date.day()) + u'=' + day.seasonal + u',' + day.rokuyou
                + u',' + month + u',' + QString::number(day.lunarDay) + u',' + day.dayEto + u',' + day.selected
                + QStringLiteral("\r\n");
    }
    QMutexLocker lock(&mutex);
    cache.insert(year, text);
    return text;
}

QString almanacText(int fromYear, int toYear)
{
    QString text;
    for (int y = std::max(fromYear, kFirstYear); y <= std::min(toYear, kLastYear); ++y)
        text += yearSection(y);
    return text;
}

namespace {

// A header is exactly "[" + four digits + "]".
std::optional<int> headerYear(const QString &line)
{
    if (line.size() != 6 || !line.startsWith(u'[') || !line.endsWith(u']'))
        return std::nullopt;
    bool ok = false;
    const int year = line.mid(1, 4).toInt(&ok);
    return ok ? std::optional<int>(year) : std::nullopt;
}

QStringList textLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QList<int> yearsIn(const QString &text)
{
    QList<int> years;
    for (const QString &line : textLines(text))
        if (const auto y = headerYear(line))
            years << *y;
    return years;
}

QString withYears(const QString &text, int fromYear, int toYear)
{
    const QList<int> present = yearsIn(text);
    QList<int> missing;
    for (int y = std::max(fromYear, kFirstYear); y <= std::min(toYear, kLastYear); ++y)
        if (!present.contains(y))
            missing << y;
    if (missing.isEmpty())
        return text;

    // Sections by year; lines before the first header stay in front, and a
    // section that is not exactly "[yyyy]" goes with the one before it.
    QString preamble;
    QMultiMap<int, QString> sections;
    int current = -1;
    QString body;
    auto flush = [&] {
        if (current < 0)
            preamble = body;
        else
            sections.insert(current, body);
        body.clear();
    };
    for (const QString &line : textLines(text)) {
        if (const auto y = headerYear(line)) {
            flush();
            current = *y;
        }
        body += line + QStringLiteral("\r\n");
    }
    flush();
    for (int y : missing)
        sections.insert(y, yearSection(y));
    QString out = preamble;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        out += it.value();
    return out;
}

} // namespace quenlar::almanac
