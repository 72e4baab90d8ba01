#pragma once
// The closed days of the practice (table hizuke_t: one row per date with a
// remark and a closed mark), for the closed-day settings (TYoteikyusinSetF)
// and the appointment book. Rows are written by upsert on the unique date
// with bound values, so a remark may hold any character.

#include <QList>
#include <QString>

#include <optional>

namespace quenlar {

class DbSession;

struct ClosedDay {
    int date = 0;
    QString remark;
    bool closed = false;
};

// What a store writes of one day: the values given, nothing else of the
// row (what another computer wrote to the other value stays).
struct ClosedDayEdit {
    int date = 0;
    std::optional<QString> remark;
    std::optional<bool> closed;
};

class ClosedDayQueries
{
public:
    explicit ClosedDayQueries(DbSession &session) : m_session(session) {}

    // Every day of the month in order, with the stored remark and mark.
    QList<ClosedDay> month(int year, int month);
    // Stores the edits (a day without a row gets one), all in one
    // transaction; a failure, or a day whose write stored nothing, rolls
    // back and throws "ロールバックしました:".
    void store(const QList<ClosedDayEdit> &edits);
    // Sets or clears the closed mark of every date of the list, keeping the
    // remarks; one transaction.
    void setClosed(const QList<int> &dates, bool closed);

    // The dates with that weekday (1 Sunday .. 7 Saturday) from first to
    // last, both included.
    static QList<int> weekdayDates(int first, int last, int weekday);
    // The range of a bulk command: a month (month 1-12) or the whole year (month 0).
    static void bulkRange(int year, int month, int &first, int &last);

private:
    DbSession &m_session;
};

} // namespace quenlar
