#pragma once
// The list window base: the list windows (totals, appointment book,
// operation log, the data tables, the phone book) share the commands of
// their date, view and display menus by Tag. The base keeps them in one
// table from Tag to handler and does their common part (the period, kihon's
// settings and their storing, the ticks, the grids); the window gives what
// differs: where its view settings live, its grids, how it asks a jump date,
// and how it refills and says what changed.
//
//   11-13  date jumps: days from the period's start, a date, today
//   14-17  period steps: back, forward; by one, by the larger step
//   21-24  view: day, week, month, year
//   26-28  date reading
//   51-58  enlargement level (Tag - 50)
//   61-68  colour scheme (Tag - 60)
//
// A window that handles one of these Tags its own way does so before it
// hands the Tag to runListTag.

#include "core/data/ListDisplay.h"
#include "core/data/ListSettings.h"
#include "core/widgets/SpokenWindow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;

namespace quenlar {

class SpokenGrid;

// Where a window keeps its view unit (1 day .. 4 year), start weekday
// (1 Sunday .. 7 Saturday) and start month.
struct ListViewFields {
    int *view = nullptr;
    int *startWeekday = nullptr;
    int *startMonth = nullptr;
};

// What a shared command did, for the window to refill and say.
struct ListChange {
    enum Kind {
        Unchanged,     // the choice in force chosen again, or a jump given up
        Period,        // a jump or a step moved the display period
        View,          // a new view unit, the period now around today
        DateReading,
        Enlargement,
        Colours,
    };
    Kind kind = Unchanged;
    int tag = 0;
    QString caption;       // of the chosen menu item, when there was one
    QString text;          // a step's spoken text ('1日後へ ')
    bool byKey = false;    // an enlargement step by key, not a menu choice
};

// The window's side of the shared Tags.
class ListTagSide
{
public:
    virtual ~ListTagSide() = default;

    // The window's view settings; none for a window without periods.
    virtual ListViewFields listViewFields() { return {}; }
    // The grids that take the enlargement and the colours.
    virtual QList<SpokenGrid *> listGrids() = 0;
    // Ticks the window's menus after the settings.
    virtual void checkListMenus() = 0;
    // The column widths of the enlargement level now in force.
    virtual void applyListWidths() {}
    // Where a jump of kind 1 (days from the period's start) or 2 (a date)
    // goes; none when the operator gives up.
    virtual std::optional<int> askJumpDate(int kind, const QString &caption);
    // A new view unit is set: the window keeps it where it keeps more than
    // kihon, and builds its date menu for it.
    virtual void viewChosen(int view) { Q_UNUSED(view); }
    // Whether choosing the level or scheme in force runs again.
    virtual bool sameChoiceRuns() const { return false; }
    // Stores kihon's settings of this computer.
    virtual void saveListSettings();
    // Refills what the change concerns and says it.
    virtual void listChanged(const ListChange &change) = 0;
};

namespace listwindow {

using Handler = std::function<void(ListTagSide &side, int tag, const QString &caption)>;
// The shared Tags and their handlers.
const QHash<int, Handler> &sharedTags();
// Runs a shared Tag; false when the Tag is none of them.
bool runSharedTag(ListTagSide &side, int tag, const QString &caption);
// The date jump of kind 1 to 3 (Tags 11 to 13).
void HizukeJunpCon(ListTagSide &side, int kind, const QString &caption = QString());
// The enlargement level of the Tag (51 to 58); byKey when a key stepped to it.
void KakuDaiHenkoCon(ListTagSide &side, int tag, const QString &caption = QString(), bool byKey = false);
// The enlargement one level up (1) or down (-1), round the eight levels.
void stepEnlargement(ListTagSide &side, int step);

// The period of the window's view unit around date into the display
// period; false, the period left as it was, when date is no real date or
// the window has no view.
bool setPeriodAround(const ListViewFields &fields, int date);

} // namespace listwindow

template <class Base>
class ListWindow : public SpokenWindow<Base>, protected ListTagSide
{
public:
    using SpokenWindow<Base>::SpokenWindow;

protected:
    // Runs a shared Tag on this window; false when the Tag is the window's own.
    bool runListTag(int tag, const QString &caption = QString())
    {
        return listwindow::runSharedTag(*this, tag, caption);
    }
    void stepEnlargement(int step) { listwindow::stepEnlargement(*this, step); }
    // The period of the window's view unit around date; false when date is no real date.
    bool setPeriodAround(int date) { return listwindow::setPeriodAround(listViewFields(), date); }
};

using ListDialog = ListWindow<QDialog>;
using ListMainWindow = ListWindow<QMainWindow>;

} // namespace quenlar
