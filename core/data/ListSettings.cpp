/*
 * The list windows' shared settings logic. It gives the print menu rows of a kind. For the display
 * period, GetPeriodRange makes a whole day, week, month or year around a date, and
 * StepDisplayPeriod moves the shared DisplayPeriodFrom/To by a step and realigns it through
 * GetPeriodRange. Column widths per level are kept as section lines of comma items in a MEMO2
 * text. The width code splits into pure text editing (ColumnWidthsFromText, SetColumnWidthInText)
 * and reading or writing that text through SettingsRows, for the run while AD4 exists or for a
 * given window context.
 */
#include "core/data/ListSettings.h"

#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/data/WindowContext.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"

namespace quenlar {

namespace {

// Eight levels of 60: the line a field gets when it has none yet, its item count matching
// kWidthLevels.
const QString kDefaultStoredWidths = QStringLiteral("60,60,60,60,60,60,60,60");
constexpr int kWidthLevels = 8;

} // namespace

// ---- print settings -------------------------------------------------------

QList<PrintMenuEntry> PrintSettingRows(const QString &kind)
{
    QList<PrintMenuEntry> rows;
    // No kind names no rows: a layout found by its title alone (S empty)
    // belongs to no menu.
    if (!AD4 || kind.isEmpty())
        return rows;
    for (const PrintSettingRow &row : SettingsRows::current().printSettings(kind)) {
        PrintMenuEntry entry;
        entry.kind = kind;
        entry.idno = row.idno;
        entry.title = row.name;
        rows << entry;
    }
    return rows;
}

QString PrintMenuEntryText(const PrintMenuEntry &entry)
{
    return PrintJobParameter{entry.kind, entry.idno, entry.title}.toText();
}

// ---- display period -------------------------------------------------------

void GetPeriodRange(int unit, int date, int startWeekday, int &to, int &from, int startMonth)
{
    // Both start at 0 so every early return reports no period.
    from = 0;
    to = 0;
    // A day needs no calendar check: the date comes back as both ends.
    if (unit == 1) {
        from = date;
        to = date;
        return;
    }
    const QDate day = YmdToDate(date);
    if (!day.isValid() || unit < 2 || unit > 4)
        return;
    QDate first;
    QDate last;
    switch (unit) {
    case 2: {
        // Qt counts 1 Monday to 7 Sunday; % 7 + 1 turns that into 1 Sunday to 7 Saturday, e.g. a
        // Wednesday (Qt 3) becomes 4.
        const int weekday = day.dayOfWeek() % 7 + 1; // 1 Sunday .. 7 Saturday
        // The double modulo keeps back within 0..6 when weekday is below startWeekday. Weekday 2
        // with start 4 gives ((-2 % 7) + 7) % 7 = 5 days back. Weekday 4 with start 1 gives 3, so
        // the week runs from the Sunday before.
        const int back = ((weekday - startWeekday) % 7 + 7) % 7;
        first = day.addDays(-back);
        last = first.addDays(6);
        break;
    }
    case 3:
        first = QDate(day.year(), day.month(), 1);
        last = first.addMonths(1).addDays(-1);
        break;
    case 4: {
        // An out-of-range start month counts as January. Example: start month 4 and a date in
        // February of year Y give April 1 of Y-1 to March 31 of Y.
        const int month = (startMonth >= 1 && startMonth <= 12) ? startMonth : 1;
        // The year that contains the date: before the start month it began
        // in the previous calendar year.
        const int year = day.month() >= month ? day.year() : day.year() - 1;
        first = QDate(year, month, 1);
        last = first.addMonths(12).addDays(-1);
        break;
    }
    }
    from = DateToYmd(first);
    to = DateToYmd(last);
}

void StepDisplayPeriod(int key, bool big, int unit, int startWeekday, int startMonth, QString &spokenText)
{
    // Only key 34 moves forward; every other key moves back.
    const bool forward = key == 34;
    const int sign = forward ? 1 : -1;
    const QString direction = forward ? QStringLiteral("後へ ") : QStringLiteral("前へ ");
    QString step;
    int newFrom = 0;
    int newTo = 0;
    switch (unit) {
    case 1:
        step = big ? QStringLiteral("1週") : QStringLiteral("1日");
        newFrom = YmdAddDays(DisplayPeriodFrom, sign * (big ? 7 : 1));
        newTo = newFrom;
        break;
    case 2:
        step = big ? QStringLiteral("4週") : QStringLiteral("1週");
        newFrom = YmdAddDays(DisplayPeriodFrom, sign * (big ? 28 : 7));
        newTo = YmdAddDays(newFrom, 6);
        break;
    case 3:
        step = big ? QStringLiteral("1年") : QStringLiteral("１ヶ月");
        newFrom = YmdAddMonths(DisplayPeriodFrom, sign * (big ? 12 : 1));
        newTo = YmdAddMonthsLessDay(newFrom, 1);
        break;
    case 4:
        step = QStringLiteral("１年");
        newFrom = YmdAddYears(DisplayPeriodFrom, sign);
        newTo = YmdAddYearsLessDay(newFrom, 1);
        break;
    default:
        break;
    }
    DisplayPeriodFrom = newFrom;
    DisplayPeriodTo = newTo;
    // Realigning makes the stepped start whole again, on the month's first or the start weekday.
    // date is passed by value, so DisplayPeriodFrom can be both the input and an output.
    if (unit >= 1 && unit <= 4)
        GetPeriodRange(unit, DisplayPeriodFrom, startWeekday, DisplayPeriodTo, DisplayPeriodFrom, startMonth);
    // Step first, then direction: "1週" + "後へ " gives "1週後へ ".
    spokenText = step + direction;
}

QString FormatPeriodText(int unit, int from, int to)
{
    const auto day = [](int ymd) { return FormatYmd(ymd, QStringLiteral("年月日")); };
    const auto weekday = [](int ymd) { return YmdWeekdayName(ymd) + QStringLiteral("曜"); };
    switch (unit) {
    case 1:
        return day(from) + u' ' + weekday(from) + QStringLiteral("  ");
    case 2:
        // Week number within from's month: day 15 gives (15 - 1) / 7 + 1 = 3, so "3週目".
        return QString::number((YmdDay(from) - 1) / 7 + 1) + QStringLiteral("週目 ") + day(from) + u' '
               + weekday(from) + QStringLiteral(" ～ ") + day(to) + u' ' + weekday(to) + u' ';
    case 3:
        return FormatYmd(from, QStringLiteral("年月")) + QStringLiteral("度 ");
    default:
        return day(from) + u' ' + weekday(from) + QStringLiteral(" ～ ") + day(to) + u' ' + weekday(to) + u' ';
    }
}

// ---- column widths --------------------------------------------------------

QString ColumnWidthsFromText(const QString &widthText, const QString &fieldList, const QString &section,
                             int level)
{
    QStringList items;
    const int count = CountCommaItems(fieldList);
    // Fields are numbered from 1, as GetCommaItem counts them.
    for (int i = 1; i <= count; ++i) {
        const QString field = GetCommaItem(fieldList, i);
        // A field with no line falls back to a single "60" item, not to kDefaultStoredWidths.
        const QString widths = GetSectionValue(widthText, section, field, QStringLiteral("60"));
        items << GetCommaItem(widths, level);
    }
    // Positions are kept: item n is the width of column n.
    return items.join(u',');
}

bool SetColumnWidthInText(QString &widthText, const QString &section, const QString &fieldList,
                          const QString &width, int level, int column)
{
    const QString field = GetCommaItem(fieldList, column);
    // Checked before the text is touched, so a false result leaves widthText as it was.
    if (field.isEmpty() || level < 1 || level > kWidthLevels)
        return false;
    QString widths = GetSectionValue(widthText, section, field, kDefaultStoredWidths);
    // A shortened line gets the default for the levels it lacks.
    while (CountCommaItems(widths) < kWidthLevels)
        widths += QStringLiteral(",60");
    QString value = width;
    // Commas are stripped so the width stays one item and cannot shift the levels after it.
    value.remove(u',');
    widths = SetListItem(widths, QStringLiteral(","), StripLineBreaks(value), level);
    SetSectionValue(widthText, section, field, widths);
    return true;
}

namespace {

QString storedWidths(const WindowContext &context, const QString &key)
{
    const QString &computer = context.startup.computerSettingName;
    return SettingsRows(context.session, computer).textOf(key, computer, QStringLiteral("memo2"));
}

void saveWidth(const WindowContext &context, const QString &section, const QString &fieldList, const QString &width,
               int level, int column)
{
    // A column without a field name returns before any settings row is read.
    if (GetCommaItem(fieldList, column).isEmpty())
        return;
    const QString &computer = context.startup.computerSettingName;
    SettingsRows rows(context.session, computer);
    // This computer's own MEMO2 is edited and written back whole, so other sections and fields are
    // kept.
    QString text = rows.ownText(QStringLiteral("memo2"));
    if (!SetColumnWidthInText(text, section, fieldList, width, level, column))
        return;
    rows.upsert(settingkey::Definition, computer, {QStringLiteral("memo2")}, {text});
}

} // namespace

QString GetColumnWidths(const QString &fieldList, const QString &section, const QString &key, int level)
{
    return ColumnWidthsFromText(StoredColumnWidthsText(key), fieldList, section, level);
}

QString StoredColumnWidthsText(const QString &key)
{
    // Without a data module the text is empty, and every field then takes the fallback of
    // ColumnWidthsFromText.
    return AD4 ? storedWidths(WindowContext::ofRun(), key) : QString();
}

void SaveColumnWidth(const QString &section, const QString &fieldList, const QString &width, int level,
                     int column)
{
    // Without a data module nothing is stored.
    if (AD4)
        saveWidth(WindowContext::ofRun(), section, fieldList, width, level, column);
}

QString GetColumnWidths(const WindowContext &context, const QString &fieldList, const QString &section,
                        const QString &key, int level)
{
    return ColumnWidthsFromText(storedWidths(context, key), fieldList, section, level);
}

void SaveColumnWidth(const WindowContext &context, const QString &section, const QString &fieldList,
                     const QString &width, int level, int column)
{
    saveWidth(context, section, fieldList, width, level, column);
}

} // namespace quenlar
