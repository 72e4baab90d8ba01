#pragma once
// The run-time menus the list windows share (recent months, quick-search
// fields, totals) and the list editor they open; the selection-list settings
// menu is SelectionSettingsMenu, which the main window builds as well.
//
// Each builder first removes what is under the given menu, then adds the
// items; the item lists themselves come from plain functions, so they are
// tested without widgets.

#include "core/data/SelectionListQueries.h"
#include "core/widgets/RuntimeControls.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace quenlar {

// The treatment items marked shown (ShownMlistaItems) as "id;text" items
// joined by ",".
QString GetShownMlistaItems(DbSession &session);

// Items of the recent-months menu for the ";"-separated month counts.
QList<MenuItemEntry> RecentMonthsMenuItems(const QString &recentMonths);
// Items of the quick-search menu: the idno, furigana1 and tel fields of the
// definitions of that record kind (1 patients, 5 phone book), then
// "カナ検索ボタン" (name "kani"); checked tells which names occur in the
// current selection.
struct QuickSearchItem {
    MenuItemEntry entry;
    bool checked = false;
};
QList<QuickSearchItem> QuickSearchMenuItems(int recordKind, const QString &currentSelection);
// Items of the totals menu.
QList<MenuItemEntry> AggregationMenuItems();

void BuildRecentMonthsMenu(QMenu *menuItem, const MenuClickHandler &onClick);
// Gives the names of the ticked items; each window keeps its own selection.
// A click on an item without a Tag goes to onTick (the window ticks it);
// one with a Tag, to its command.
QStringList BuildQuickSearchMenu(QMenu *menuItem, int recordKind, const QString &currentSelection,
                                 const MenuClickHandler &onTick, const MenuClickHandler &onCommand);
void BuildAggregationMenu(QMenu *menuItem, const MenuClickHandler &onClick);

// The list editor's parameter text for a selection-settings item of that
// name, Tag and caption.
QString ListEditorParameterText(const QString &itemName, int itemTag, const QString &caption);
// Opens the list editor for the item; true when the editor registered.
bool OpenListEditor(QAction *menuItem);

} // namespace quenlar
