/*
 * Runs the menu Tags the list windows share. A table built once maps each Tag range to a handler,
 * and runSharedTag looks the Tag up and calls its handler. Each handler changes kihon or the
 * window's view fields and calls back into the ListTagSide for what the window owns: ticks, grids,
 * storing and jump dates. It ends by passing a ListChange to listChanged, so the window refills
 * and speaks.
 */
#include "core/widgets/ListWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/widgets/SpokenGrid.h"

namespace quenlar {

std::optional<int> ListTagSide::askJumpDate(int kind, const QString &caption)
{
    // There is no jump date by default, so a window that does not override this leaves jumps of
    // kind 1 and 2 Unchanged.
    Q_UNUSED(kind);
    Q_UNUSED(caption);
    return std::nullopt;
}

void ListTagSide::saveListSettings()
{
    SaveClientSettings(DBSeti.computerSettingName);
}

namespace listwindow {

namespace {

void tell(ListTagSide &side, ListChange::Kind kind, int tag, const QString &caption, const QString &text = QString(),
          bool byKey = false)
{
    side.listChanged(ListChange{kind, tag, caption, text, byKey});
}

void dateJump(ListTagSide &side, int tag, const QString &caption)
{
    // Tags 11 to 13 are jump kinds 1 to 3.
    HizukeJunpCon(side, tag - 10, caption);
}

void periodStep(ListTagSide &side, int tag, const QString &caption)
{
    const ListViewFields f = side.listViewFields();
    // Tags 14 and 16 step back and 15 and 17 forward; 16 and 17 take the larger step, so Tag 17
    // gives key 34 with the larger step.
    QString text;
    // 33 and 34 are the Page Up and Page Down keys the step is told by.
    StepDisplayPeriod(tag == 14 || tag == 16 ? 33 : 34, tag >= 16, *f.view, *f.startWeekday, *f.startMonth, text);
    tell(side, ListChange::Period, tag, caption, text);
}

void chooseView(ListTagSide &side, int tag, const QString &caption)
{
    const ListViewFields f = side.listViewFields();
    const int view = tag - 20;
    // Choosing the view in force changes and stores nothing.
    if (view == *f.view) {
        tell(side, ListChange::Unchanged, tag, caption);
        return;
    }
    *f.view = view;
    // The window takes the new view before the settings are saved and the period is recentred on
    // today.
    side.viewChosen(view);
    side.saveListSettings();
    setPeriodAround(f, RunToday());
    side.checkListMenus();
    tell(side, ListChange::View, tag, caption);
}

void chooseDateReading(ListTagSide &side, int tag, const QString &caption)
{
    // Tags 26 to 28 set reading 1 to 3; unlike view, level and colours, choosing the reading in
    // force runs again.
    kihon.dateReading = tag - 25;
    side.checkListMenus();
    side.saveListSettings();
    tell(side, ListChange::DateReading, tag, caption);
}

void chooseLevel(ListTagSide &side, int tag, const QString &caption)
{
    // Tags 51 to 58 are levels 1 to 8.
    if (tag - 50 == kihon.enlargementLevel && !side.sameChoiceRuns()) {
        tell(side, ListChange::Unchanged, tag, caption);
        return;
    }
    KakuDaiHenkoCon(side, tag, caption);
}

void chooseColours(ListTagSide &side, int tag, const QString &caption)
{
    if (tag - 60 == kihon.colourScheme && !side.sameChoiceRuns()) {
        tell(side, ListChange::Unchanged, tag, caption);
        return;
    }
    kihon.colourScheme = tag - 60;
    SetSchemeColours();
    for (SpokenGrid *grid : side.listGrids())
        PaintSchemeColours(grid);
    side.checkListMenus();
    side.saveListSettings();
    tell(side, ListChange::Colours, tag, caption);
}

QHash<int, Handler> buildTable()
{
    QHash<int, Handler> table;
    auto add = [&table](int first, int last, const Handler &handler) {
        for (int tag = first; tag <= last; ++tag)
            table.insert(tag, handler);
    };
    // Ranges are inclusive; Tags outside them, such as 18 or 25, are left to the window.
    add(11, 13, dateJump);
    add(14, 17, periodStep);
    add(21, 24, chooseView);
    add(26, 28, chooseDateReading);
    add(51, 58, chooseLevel);
    add(61, 68, chooseColours);
    return table;
}

} // namespace

const QHash<int, Handler> &sharedTags()
{
    // Built on first use and kept for the program's life.
    static const QHash<int, Handler> table = buildTable();
    return table;
}

bool runSharedTag(ListTagSide &side, int tag, const QString &caption)
{
    const auto handler = sharedTags().constFind(tag);
    if (handler == sharedTags().constEnd())
        return false;
    // The period Tags need the window's view settings; a window without them has none of their items.
    if (tag >= 11 && tag <= 24 && !side.listViewFields().view)
        return false;
    (*handler)(side, tag, caption);
    return true;
}

void HizukeJunpCon(ListTagSide &side, int kind, const QString &caption)
{
    const int tag = kind + 10;
    const std::optional<int> date = kind == 3 ? std::optional<int>(RunToday()) : side.askJumpDate(kind, caption);
    if (!date || !setPeriodAround(side.listViewFields(), *date)) {
        tell(side, ListChange::Unchanged, tag, caption);
        return;
    }
    tell(side, ListChange::Period, tag, caption);
}

void KakuDaiHenkoCon(ListTagSide &side, int tag, const QString &caption, bool byKey)
{
    // The level is clamped to 1..8 and the reported Tag is rebuilt from it: Tag 60 gives level 8
    // and reports 58.
    const int level = qBound(1, tag - 50, 8);
    kihon.enlargementLevel = level;
    SetEnlargementLevel(level);
    for (SpokenGrid *grid : side.listGrids())
        ApplyEnlargementToGrid(grid);
    side.applyListWidths();
    side.checkListMenus();
    side.saveListSettings();
    tell(side, ListChange::Enlargement, level + 50, caption, QString(), byKey);
}

void stepEnlargement(ListTagSide &side, int step)
{
    KakuDaiHenkoCon(side, 50 + steppedLevel(kihon.enlargementLevel, step), QString(), true);
}

bool setPeriodAround(const ListViewFields &fields, int date)
{
    return fields.view && SetDisplayPeriodAround(*fields.view, date, *fields.startWeekday, *fields.startMonth);
}

} // namespace listwindow

} // namespace quenlar
