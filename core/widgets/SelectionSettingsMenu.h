#pragma once
// The 選択設定 menu of the main window, the data table and the record input
// form: for each record kind the list fields of its definitions, and under
// the treatment details the shown treatment items. Also the two small menu
// helpers the run-time menus of the list windows build with.

#include "core/widgets/RuntimeControls.h"

#include <QStringList>

class QAction;
class QMenu;

namespace quenlar {

// Removes every item and sub-menu under menu.
void ClearMenuAndSubmenus(QMenu *menu);
// Adds an item named, captioned and tagged as entry; a click calls onClick.
QAction *AddMenuEntry(QMenu *menu, const MenuItemEntry &entry, const MenuClickHandler &onClick);

void BuildSelectionSettingsMenu(QMenu *menuItem, const MenuClickHandler &onClick);
// The 選択設定 menu of one record form: only the lists of the given fields
// of that record kind (1 to 5), straight under the menu.
void BuildFormSelectionSettingsMenu(QMenu *menuItem, int kind, const QStringList &fieldNames,
                                    const MenuClickHandler &onClick);

} // namespace quenlar
