// The recent-months list.

#include "records/datatable/RecentMonths.h"

#include "core/helpers/ParamText.h"

#include <algorithm>

namespace quenlar {

// Splits the settings text at ";", dropping empty pieces, and keeps each piece as typed. It marks
// the pieces whose value equals choice; a choice of 0 or less marks none.
RecentMonthsList RecentMonthsList::fromSettings(const QString &recentMonths, int choice)
{
    RecentMonthsList list;
    for (const QString &item : recentMonths.split(u';', Qt::SkipEmptyParts))
        list.m_entries << Entry{item, choice > 0 && StrToIntSafe(item) == choice};
    // One choice at most, even from a list holding a count twice.
    bool seen = false;
    // With "3;6;3" and choice 3, both "3" entries match at first; this pass leaves only the first
    // one chosen.
    for (Entry &e : list.m_entries) {
        e.chosen = e.chosen && !seen;
        seen = seen || e.chosen;
    }
    return list;
}

QString RecentMonthsList::refuseAddition() const
{
    return count() >= 9 ? QStringLiteral("登録数は９件までです。") : QString();
}

// The value must lie in 1 to 100, so "0" and "101" are refused. skipRow is the 1-based row under
// correction; 0 skips nothing, since r + 1 is never 0.
QString RecentMonthsList::check(const QString &typed, int skipRow) const
{
    const int n = StrToIntSafe(typed);
    if (n < 1 || n > 100)
        return QStringLiteral("月は1～100月までです。");
    // Texts are compared: "05" beside "5" is no duplicate.
    for (int r = 0; r < count(); ++r)
        if (r + 1 != skipRow && m_entries.at(r).text == typed)
            return typed + QStringLiteral("月は重複しています");
    return QString();
}

int RecentMonthsList::sortAndFind(const Entry *entry)
{
    // The entry is copied first because sorting moves elements, so the pointer would then point at
    // whatever landed in its slot. The 1-based row of the first entry with the kept text is
    // returned, or 0. Example: adding "6" to 3;12 gives 3;6;12 and row 2.
    const Entry kept = *entry;
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry &a, const Entry &b) { return StrToIntSafe(a.text) < StrToIntSafe(b.text); });
    for (int r = 0; r < count(); ++r)
        if (m_entries.at(r).text == kept.text)
            return r + 1;
    return 0;
}

QString RecentMonthsList::add(const QString &typed, int *row)
{
    const QString refusal = refuseAddition();
    if (!refusal.isEmpty())
        return refusal;
    const QString message = check(typed, 0);
    if (!message.isEmpty())
        return message;
    m_entries << Entry{typed, false};
    const int at = sortAndFind(&m_entries.last());
    if (row)
        *row = at;
    return QString();
}

QString RecentMonthsList::correct(int row, const QString &typed, int *newRow)
{
    if (row < 1 || row > count())
        return QString();
    if (newRow)
        *newRow = row;
    // An equal value such as "05" over "5" changes nothing: the text stays "5" and newRow is
    // already set to row.
    if (StrToIntSafe(typed) == StrToIntSafe(m_entries.at(row - 1).text))
        return QString();
    const QString message = check(typed, row);
    if (!message.isEmpty())
        return message;
    m_entries[row - 1].text = typed;
    const int at = sortAndFind(&m_entries[row - 1]);
    if (newRow)
        *newRow = at;
    return QString();
}

void RecentMonthsList::remove(int row)
{
    if (row >= 1 && row <= count())
        m_entries.removeAt(row - 1);
}

// With chosen false every row is unchosen, not only the given one; with true only that row stays
// chosen.
void RecentMonthsList::setChosen(int row, bool chosen)
{
    for (int r = 0; r < count(); ++r)
        m_entries[r].chosen = chosen && r + 1 == row;
}

// Returns the texts in their current, value-sorted order.
QString RecentMonthsList::listText() const
{
    QStringList texts;
    for (const Entry &e : m_entries)
        if (!e.text.isEmpty())
            texts << e.text;
    return texts.join(u';');
}

// Returns the value of the first chosen entry, or 0 when none is chosen.
int RecentMonthsList::choice() const
{
    for (const Entry &e : m_entries)
        if (e.chosen)
            return StrToIntSafe(e.text);
    return 0;
}

} // namespace quenlar
