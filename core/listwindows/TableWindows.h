#pragma once
// What the table windows share (data table, data table 2, the CSV preview
// sheet): a menu bar made from a menu table, their read-only grid and the
// step of the enlargement level.

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

namespace quenlar {

class SpokenGrid;

// One entry of a window's fixed menu.
struct MenuTableItem {
    enum Kind { Item, Submenu };
    QString parent;     // object name of the menu the item sits in ("" for the menu bar)
    QString name;       // object name
    QString caption;
    int tag = 0;        // the command (0 for a submenu)
    Kind kind = Item;
    QString keyText;    // shown after a tab
    bool checkable = false;
    bool enabled = true;
    bool visible = true;
};

// A menu bar ("MainMenu1") made from a menu table: submenus and items by
// object name, each item's Tag as its data; a chosen item goes to onItem.
QMenuBar *BuildTableMenuBar(QWidget *owner, const QList<MenuTableItem> &table,
                            const std::function<void(QAction *)> &onItem);

// Grid n of a table window: read-only, a row at a time, its keys filtered
// by owner and typed keys never through the input method; Tab leaves it.
SpokenGrid *NewTableGrid(QWidget *owner, int n);

// A level moved by step, wrapping within 1 to 8.
int steppedLevel(int level, int step);

} // namespace quenlar
