#include "appointments/ClosedDayQueries.h"

#include "core/helpers/Dates.h"
#include "platform/db/DbSession.h"

#include <QSqlQuery>

namespace quenlar {

QList<ClosedDay> ClosedDayQueries::month(int year, int month)
{
    const int first = year * 10000 + month * 100 + 1;
    const int days = DaysInMonthOf(YmdToDate(first));
    QList<ClosedDay> list;
    for (int d = 1; d <= days; ++d)
        list << ClosedDay{first + d - 1, QString(), false};
    if (days == 0)
        return list;
    QSqlQuery query = m_session.exec(
        QStringLiteral("SELECT hizuke, str, chk FROM hizuke_t WHERE hizuke >= ? AND hizuke < ? ORDER BY hizuke"),
        {first, first + 31});
    while (query.next()) {
        const int day = query.value(0).toInt() - first;
        if (day < 0 || day >= days)
            continue;
        list[day].remark = query.value(1).toString();
        list[day].closed = toBoolTolerant(query.value(2));
    }
    return list;
}

void ClosedDayQueries::store(const QList<ClosedDay> &days)
{
    m_session.runInTransaction([&] {
        for (const ClosedDay &day : days)
            m_session.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?) "
                                          "ON CONFLICT (hizuke) DO UPDATE SET str = excluded.str, chk = excluded.chk"),
                           {day.date, day.remark, day.closed});
    });
}

void ClosedDayQueries::setClosed(const QList<int> &dates, bool closed)
{
    m_session.runInTransaction([&] {
        for (const int date : dates)
            m_session.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, chk) VALUES (?, ?) "
                                          "ON CONFLICT (hizuke) DO UPDATE SET chk = excluded.chk"),
                           {date, closed});
    });
}

QList<int> ClosedDayQueries::weekdayDates(int first, int last, int weekday)
{
    QList<int> dates;
    if (weekday < 1 || weekday > 7)
        return dates;
    for (int date = YmdFirstWeekday(first, weekday); date > 0 && date <= last; date = YmdAddDays(date, 7))
        if (date >= first)
            dates << date;
    return dates;
}

void ClosedDayQueries::bulkRange(int year, int month, int &first, int &last)
{
    if (month <= 0) {
        first = year * 10000 + 101;
        last = year * 10000 + 1231;
    } else {
        first = year * 10000 + month * 100 + 1;
        last = YmdAddMonthsLessDay(first, 1);
    }
}

} // namespace quenlar
