#pragma once
// The almanac window's logic without widgets: the year entries and day
// entries read from the almanac text, the rows of a month, what the window
// speaks and copies, and keeping the stored text ('sever' MEMO3) supplied
// with the years a practice needs.

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

class SettingsRows;

namespace almanacbook {

inline const QStringList kTitles = {QStringLiteral("日"), QStringLiteral("曜"), QStringLiteral("雑節"),
                                    QStringLiteral("六曜"), QStringLiteral("旧暦"), QStringLiteral("干支"),
                                    QStringLiteral("選日")};
inline const QString kColumnKeys = QStringLiteral("hi,yo,za,ro,ky,et,se");
// Widths used when the stored width of a column is missing or 0.
inline const QList<int> kDefaultWidths = {60, 60, 160, 80, 110, 80, 200};

struct YearEntry {
    int year = 0;
    QString sign;
};

struct DayEntry {
    int date = 0; // yyyymmdd
    int month = 0;
    int day = 0;
    QString zassetsu, rokuyou, kyureki, eto, senjitsu;
};

// The year entries, one per line starting with "[", in text order; a
// header with no line after it has an empty sign.
QList<YearEntry> yearEntries(const QStringList &lines);
// The index of the entry of the year, else 0 (the first); -1 when none.
int entryIndexFor(const QList<YearEntry> &entries, int year);
// The day lines of the section "[year]" (exact), in text order.
QList<DayEntry> dayEntries(const QStringList &lines, int year);
// The grid rows (seven cells each) of a month, up to the first entry of a later month.
QList<QStringList> monthRows(const QList<DayEntry> &days, int month);

// 干支 is said "えと", 選日 "せんじつ".
QString spokenTitle(const QString &title);
// One row read from the first column: " 15日 月曜 雑節  六曜 先勝 …".
QString rowSpeech(const QString &prefix, const QStringList &cells, int firstColumn);
// One cell reached by Left/Right: edge word, then the cell with its title.
QString cellSpeech(const QString &edge, const QStringList &cells, int column);
// Title row then each row, cells joined by one blank (an empty leading cell
// adds none), rows joined by CR LF.
QString copyText(const QList<QStringList> &rows);
// Column widths from a width list ("60,60,…"): a missing, empty or 0 item
// takes the default width of its column.
QList<int> columnWidths(const QString &widthList);

// The stored almanac text with the years this year −10..+30 it lacks
// written in; the row is updated only when it still holds the text read,
// so two computers adding years at once do not overwrite each other.
QString ensureStoredYears(SettingsRows &rows, int thisYear);

} // namespace almanacbook
} // namespace quenlar
