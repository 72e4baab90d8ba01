/*
 * Reads and writes hizuke_t, the table of closed days by date, inside DbSession transactions, and
 * computes the date lists that the bulk commands write. Dates are yyyymmdd integers throughout, so
 * the first day of a month is year*10000 + month*100 + 1; for example 2024, 3 gives 20240301.
 */
#include "appointments/ClosedDayQueries.h"

#include "core/data/DataModule.h"
#include "core/helpers/Dates.h"
#include "platform/db/DatabaseError.h"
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
    // When days is 0 the list is empty and no query runs.
    if (days == 0)
        return list;
    QSqlQuery query = m_session.exec(
        QStringLiteral("SELECT hizuke, str, chk FROM hizuke_t WHERE hizuke >= ? AND hizuke < ? ORDER BY hizuke"),
        {first, first + 31});
    while (query.next()) {
        // The list index is the date minus the first date; for example 20240305 - 20240301 gives
        // index 4.
        const int day = query.value(0).toInt() - first;
        if (day < 0 || day >= days)
            continue;
        list[day].remark = query.value(1).toString();
        list[day].closed = toBoolTolerant(query.value(2));
    }
    return list;
}

void ClosedDayQueries::store(const QList<ClosedDayEdit> &edits)
{
    m_session.runInTransaction([&] {
        for (const ClosedDayEdit &edit : edits) {
            // Only the values the edit carries are listed, so the upsert leaves the other column
            // of an existing row as it was.
            QStringList columns{QStringLiteral("hizuke")};
            QVariantList values{edit.date};
            if (edit.remark) {
                columns << QStringLiteral("str");
                values << *edit.remark;
            }
            if (edit.closed) {
                columns << QStringLiteral("chk");
                values << *edit.closed;
            }
            if (columns.size() == 1)
                continue;
            QStringList assignments;
            for (int i = 1; i < columns.size(); ++i)
                assignments << columns.at(i) + QStringLiteral(" = excluded.") + columns.at(i);
            const QStringList marks(columns.size(), QStringLiteral("?"));
            if (changedRows(m_session,
                            QStringLiteral("INSERT INTO hizuke_t (") + columns.join(QStringLiteral(", "))
                                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                                + QStringLiteral(") ON CONFLICT (hizuke) DO UPDATE SET ")
                                + assignments.join(QStringLiteral(", ")),
                            values)
                == 0)
                throw DatabaseError(FormatYmd(edit.date, QStringLiteral("年月日"))
                                    + QStringLiteral("の設定を登録できませんでした。"));
        }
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
    // Steps a week at a time from the helper's start date up to last, and stops on a non-positive
    // date. Only dates from first on are kept.
    for (int date = YmdFirstWeekday(first, weekday); date > 0 && date <= last; date = YmdAddDays(date, 7))
        if (date >= first)
            dates << date;
    return dates;
}

void ClosedDayQueries::bulkRange(int year, int month, int &first, int &last)
{
    if (month <= 0) {
        // Whole year; for example 2024 gives 20240101 to 20241231.
        first = year * 10000 + 101;
        last = year * 10000 + 1231;
    } else {
        first = year * 10000 + month * 100 + 1;
        last = YmdAddMonthsLessDay(first, 1);
    }
}

} // namespace quenlar
