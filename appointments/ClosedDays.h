#pragma once
// The closed-day settings without widgets (TYoteikyusinSetF): one month of
// days with their remarks and closed marks, the edits pending until 更新,
// the bulk commands of the closed weekday, and what the grid says.

#include "appointments/ClosedDayQueries.h"

#include <QList>
#include <QString>

namespace quenlar {

class ClosedDays
{
public:
    struct Day {
        ClosedDay day;
        bool changed = false;
        ClosedDay stored;   // as read, or as this window last stored it
    };

    explicit ClosedDays(DbSession &session) : m_queries(session) {}

    // Reads the month from the table; pending edits are dropped.
    void load(int year, int month);
    int year() const { return m_year; }
    int month() const { return m_month; }
    const QList<Day> &days() const { return m_days; }

    // Edits of the shown month (index from 0 = the 1st).
    void setRemark(int index, const QString &remark);
    void setClosed(int index, bool closed);
    bool editing() const { return m_editing; }

    // Stores the changed days in one transaction and leaves the editing
    // state; the change text becomes "変更". Of each day only the value
    // changed here is written (the remark, the mark or both), so what
    // another computer wrote to the other stays. Throws on a database error
    // (the edits and their marks stay).
    void store();
    // Reads the month again: edits are dropped, the change text is emptied.
    void cancel();
    // Esc answered Yes: the edits are discarded and the month read again.
    void discard();
    // "変更" after a store that no キャンセル followed.
    const QString &changeText() const { return m_changeText; }

    // The bulk commands: the closed weekday of the whole year (wholeYear) or
    // of the shown month set or cleared; the shown month is read again.
    // False, and nothing written, for a weekday outside 1 to 7.
    bool bulk(int weekday, bool wholeYear, bool closed);
    // "2024年3月の休診日(日曜日)を一括して" (without the month for a year).
    static QString bulkText(int year, int month, bool wholeYear, int weekday);

    // What the grid says of a row from a column (0 day, 1 weekday, 2 remark, 3 closed).
    QString rowText(const QString &prefix, int index, int firstColumn) const;
    QString cellText(int index, int column) const;
    static QString checkWord(bool on);

private:
    ClosedDayQueries m_queries;
    QList<Day> m_days;
    int m_year = 0;
    int m_month = 0;
    bool m_editing = false;
    QString m_changeText;
};

} // namespace quenlar
