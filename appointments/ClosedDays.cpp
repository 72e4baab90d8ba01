/*
 * Holds one month of closed days for the settings window. Each day keeps its edited value, the
 * value last read or stored, and a changed mark. Edits only mark days; store() sends just the
 * differing values through ClosedDayQueries. load(), cancel(), discard() and bulk() all read the
 * month again and drop pending edits.
 */
#include "appointments/ClosedDays.h"

#include "core/helpers/Dates.h"

namespace quenlar {

namespace {
// Weekday characters starting with Sunday, picked by weekday-1 in bulkText.
const QString kWeekdays = QStringLiteral("日月火水木金土");
}

void ClosedDays::load(int year, int month)
{
    m_year = year;
    m_month = month;
    m_days.clear();
    for (const ClosedDay &day : m_queries.month(year, month))
        m_days << Day{day, false, day};
    m_editing = false;
}

void ClosedDays::setRemark(int index, const QString &remark)
{
    // Out-of-range indexes are ignored and leave the editing state as it was.
    if (index < 0 || index >= m_days.size())
        return;
    m_days[index].day.remark = remark;
    m_days[index].changed = true;
    m_editing = true;
}

void ClosedDays::setClosed(int index, bool closed)
{
    if (index < 0 || index >= m_days.size())
        return;
    m_days[index].day.closed = closed;
    m_days[index].changed = true;
    m_editing = true;
}

void ClosedDays::store()
{
    QList<ClosedDayEdit> edits;
    for (const Day &day : m_days) {
        if (!day.changed)
            continue;
        ClosedDayEdit edit{day.day.date, std::nullopt, std::nullopt};
        if (day.day.remark != day.stored.remark)
            edit.remark = day.day.remark;
        if (day.day.closed != day.stored.closed)
            edit.closed = day.day.closed;
        // A day marked changed but edited back to its stored values gives an empty edit and is
        // left out.
        if (edit.remark || edit.closed)
            edits << edit;
    }
    // If the store throws, the loop below never runs, so the marks and stored copies stay for
    // another attempt.
    m_queries.store(edits);
    for (Day &day : m_days) {
        // Only changed days take over their edited values as stored; every day's mark is then
        // cleared.
        if (day.changed)
            day.stored = day.day;
        day.changed = false;
    }
    m_editing = false;
    m_changeText = QStringLiteral("変更");
}

void ClosedDays::cancel()
{
    load(m_year, m_month);
    m_changeText.clear();
}

void ClosedDays::discard()
{
    // Unlike cancel(), discard() keeps the change text, so an earlier store still reports "変更"
    // after Esc discards later edits.
    load(m_year, m_month);
}

bool ClosedDays::bulk(int weekday, bool wholeYear, bool closed)
{
    if (weekday < 1 || weekday > 7)
        return false;
    int first = 0, last = 0;
    // Month 0 makes bulkRange choose the whole year.
    ClosedDayQueries::bulkRange(m_year, wholeYear ? 0 : m_month, first, last);
    m_queries.setClosed(ClosedDayQueries::weekdayDates(first, last, weekday), closed);
    load(m_year, m_month);
    return true;
}

QString ClosedDays::bulkText(int year, int month, bool wholeYear, int weekday)
{
    QString text = QString::number(year) + QStringLiteral("年");
    if (!wholeYear)
        text += QString::number(month) + QStringLiteral("月");
    return text + QStringLiteral("の休診日(") + kWeekdays.mid(weekday - 1, 1) + QStringLiteral("曜日)を一括して");
}

QString ClosedDays::checkWord(bool on)
{
    return on ? QStringLiteral(" ﾁｪｯｸ ") : QStringLiteral(" ﾁｪｯｸ　ﾅｼ ");
}

QString ClosedDays::cellText(int index, int column) const
{
    if (index < 0 || index >= m_days.size())
        return QString();
    const ClosedDay &d = m_days.at(index).day;
    switch (column) {
    case 0: return QString::number(YmdDay(d.date)) + QStringLiteral("日");
    case 1: return YmdWeekdayName(d.date) + QStringLiteral("曜");
    case 2: return QStringLiteral("備考 ") + d.remark;
    // Any column other than 0 to 2 gives the closed mark.
    default: return QStringLiteral("休み ") + checkWord(d.closed);
    }
}

QString ClosedDays::rowText(const QString &prefix, int index, int firstColumn) const
{
    if (index < 0 || index >= m_days.size())
        return prefix;
    const ClosedDay &d = m_days.at(index).day;
    QString text = prefix;
    // A negative firstColumn starts at the day. Columns 1 to 3 add their own leading space, so a
    // row read from column 2 gives prefix + " 備考 ...".
    for (int c = qMax(0, firstColumn); c <= 3; ++c) {
        switch (c) {
        case 0: text += QString::number(YmdDay(d.date)) + QStringLiteral("日"); break;
        case 1: text += u' ' + YmdWeekdayName(d.date) + QStringLiteral("曜"); break;
        case 2: text += QStringLiteral(" 備考 ") + d.remark; break;
        case 3: text += QStringLiteral(" 休み ") + checkWord(d.closed); break;
        }
    }
    return text;
}

} // namespace quenlar
