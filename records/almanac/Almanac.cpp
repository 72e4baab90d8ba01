/*
 * Reads almanac text into year and day entries and turns the days into grid rows, speech, copy
 * text and column widths. The text is made of "[year]" header lines, each followed by one sign
 * line and then "MMDD=items" day lines. yearEntries and entryIndexFor choose a year, dayEntries
 * parses that year's days, and monthRows filters them to one month. ensureStoredYears keeps the
 * server's stored text covering the years around the current one.
 */
#include "records/almanac/Almanac.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/AlmanacText.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"

namespace quenlar::almanacbook {

namespace {

// Blanks and control characters off both ends (never the full-width blank).
QString trimControls(const QString &text)
{
    // Characters up to 0x20 count as blanks; the full-width blank U+3000 lies above that and is
    // kept.
    qsizetype a = 0, b = text.size();
    while (a < b && text.at(a).unicode() <= 0x20)
        ++a;
    while (b > a && text.at(b - 1).unicode() <= 0x20)
        --b;
    return text.mid(a, b - a);
}

QString afterEquals(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // A line without '=' is returned whole.
    return eq < 0 ? line : line.mid(eq + 1);
}

int headerYear(const QString &line)
{
    const qsizetype close = line.indexOf(u']');
    // The year is the text between '[' and ']'; "[2024]" gives mid(1, 4), "2024". With no ']' the
    // whole rest of the line after '[' is read.
    return StrToIntSafe(line.mid(1, close < 0 ? -1 : close - 1));
}

} // namespace

QList<YearEntry> yearEntries(const QStringList &lines)
{
    QList<YearEntry> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(u'['))
            continue;
        YearEntry entry;
        entry.year = headerYear(lines.at(i));
        // A header on the last line, or followed by another header, has no sign.
        if (i + 1 < lines.size() && !lines.at(i + 1).startsWith(u'[')) {
            const QString next = lines.at(i + 1);
            // A sign line without '=' gives an empty sign rather than the whole line.
            entry.sign = next.contains(u'=') ? trimControls(afterEquals(next)) : QString();
        }
        entries << entry;
    }
    return entries;
}

int entryIndexFor(const QList<YearEntry> &entries, int year)
{
    if (entries.isEmpty())
        return -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).year == year)
            return int(i);
    // A year that is not found falls back to the first entry; -1 comes only when there are no
    // entries.
    return 0;
}

QList<DayEntry> dayEntries(const QStringList &lines, int year)
{
    QList<DayEntry> days;
    const qsizetype header = lines.indexOf(QStringLiteral("[%1]").arg(year));
    if (header < 0)
        return days;
    // header + 2 skips the header and its sign line; the days run until an empty line or the next
    // header.
    for (qsizetype i = header + 2; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty() || line.startsWith(u'['))
            break;
        DayEntry d;
        // "0315=..." in 2024 gives month 3, day 15 and date 20240315.
        d.month = StrToIntSafe(line.mid(0, 2));
        d.day = StrToIntSafe(line.mid(2, 2));
        d.date = StrToIntSafe(QString::number(year) + line.mid(0, 4));
        const QString items = trimControls(afterEquals(line));
        d.zassetsu = GetCommaItem(items, 1);
        d.rokuyou = GetCommaItem(items, 2);
        // Comma items 3 and 4 are joined as month and day, e.g. "2" and "6" give "2月6日".
        d.kyureki = GetCommaItem(items, 3) + QStringLiteral("月") + GetCommaItem(items, 4) + QStringLiteral("日");
        d.eto = GetCommaItem(items, 5);
        d.senjitsu = GetCommaItem(items, 6);
        days << d;
    }
    return days;
}

QList<QStringList> monthRows(const QList<DayEntry> &days, int month)
{
    QList<QStringList> rows;
    for (const DayEntry &d : days) {
        // Stops at the first later month, so the days are expected in month order.
        if (d.month > month)
            break;
        if (d.month != month)
            continue;
        rows << QStringList{QString::number(d.day), YmdWeekdayName(d.date), d.zassetsu, d.rokuyou, d.kyureki, d.eto,
                            d.senjitsu};
    }
    return rows;
}

QString spokenTitle(const QString &title)
{
    if (title == u"干支")
        return QStringLiteral("えと");
    if (title == u"選日")
        return QStringLiteral("せんじつ");
    return title;
}

QString rowSpeech(const QString &prefix, const QStringList &cells, int firstColumn)
{
    QString text;
    // A negative first column starts at 0. Columns 0 and 1 are said value first, e.g. "15" then
    // the title; later columns title first, then the value.
    for (int c = std::max(0, firstColumn); c < kTitles.size(); ++c) {
        const QString cell = cells.value(c);
        if (c < 2)
            text += u' ' + cell + kTitles.at(c);
        else
            text += u' ' + spokenTitle(kTitles.at(c)) + u' ' + cell;
    }
    return prefix + text;
}

QString cellSpeech(const QString &edge, const QStringList &cells, int column)
{
    // A column outside the titles speaks only the edge text.
    if (column < 0 || column >= kTitles.size())
        return edge;
    if (column < 2)
        return edge + cells.value(column) + kTitles.at(column);
    return edge + spokenTitle(kTitles.at(column)) + u' ' + cells.value(column);
}

QString copyText(const QList<QStringList> &rows)
{
    QStringList lines;
    // The title row comes first. Cells are joined by single spaces, and while the line is still
    // empty each cell replaces it, so leading empty cells add no spaces.
    for (const QStringList &cells : QList<QStringList>{kTitles} + rows) {
        QString line;
        for (const QString &cell : cells)
            line = line.isEmpty() ? cell : line + u' ' + cell;
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

QList<int> columnWidths(const QString &widthList)
{
    QList<int> widths;
    for (int c = 0; c < kTitles.size(); ++c) {
        // Item c + 1 of the comma list is column c's width; a missing, zero or negative width
        // takes the default.
        const int w = StrToIntSafe(GetCommaItem(widthList, c + 1));
        widths << (w > 0 ? w : kDefaultWidths.at(c));
    }
    return widths;
}

QString ensureStoredYears(SettingsRows &rows, int thisYear)
{
    const QString stored = rows.firstText(settingkey::Server, QStringLiteral("memo3"));
    const QString wanted =
        almanac::withYears(stored, thisYear - almanac::kYearsBefore, thisYear + almanac::kYearsAfter);
    // Nothing is written when the stored text already covers the wanted range of years.
    if (wanted == stored)
        return stored;
    // Added to the text as stored now: years another computer added meanwhile stay.
    return rows
        .changeFirstText(settingkey::Server, QStringLiteral("memo3"),
                         [thisYear](const QString &current) {
                             return almanac::withYears(current, thisYear - almanac::kYearsBefore,
                                                       thisYear + almanac::kYearsAfter);
                         })
        .value_or(stored);
}

} // namespace quenlar::almanacbook
