#pragma once
// The month counts of the data table's "最近の患者を表示" menu without widgets
// (TNew_kanjya_setF's side): at most nine counts of 1 to 100 months, kept as
// typed and ordered by their value, at most one of them chosen.

#include <QList>
#include <QString>

namespace quenlar {

class RecentMonthsList
{
public:
    struct Entry {
        QString text;      // the count as typed
        bool chosen = false;
    };

    // From the settings record's ";" list and choice (0: all patients).
    static RecentMonthsList fromSettings(const QString &recentMonths, int choice);

    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

    // Whether another count may be added; else the message.
    QString refuseAddition() const;
    // Adds (row 0) or corrects the row (1-based) with the typed text. The
    // refusal's message, or empty when done (or nothing was to be done).
    // row: the row now holding the text.
    QString add(const QString &typed, int *row = nullptr);
    QString correct(int row, const QString &typed, int *newRow = nullptr);
    void remove(int row);
    // Chooses the row (unchoosing the others) or unchooses it.
    void setChosen(int row, bool chosen);

    // The settings' list and choice: the counts in order, ";"-joined.
    QString listText() const;
    int choice() const;

private:
    QString check(const QString &typed, int skipRow) const;
    int sortAndFind(const Entry *entry);

    QList<Entry> m_entries;
};

} // namespace quenlar
