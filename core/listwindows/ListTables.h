#pragma once
// The tables the list windows are built from, without widgets: the menu
// table's rows and a function-key table's answer.

#include "core/data/ListDisplay.h"

#include <QString>

namespace quenlar {

// ---- the menu ------------------------------------------------------------------

struct TableMenuItem {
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

// A row of a menu table: an item with its Tag and key text, or a submenu.
inline TableMenuItem TableMenuRow(const char *parent, const char *name, const char *caption, int tag = 0,
                                  const char *key = "")
{
    TableMenuItem i;
    i.parent = QString::fromUtf8(parent);
    i.name = QString::fromUtf8(name);
    i.caption = QString::fromUtf8(caption);
    i.tag = tag;
    i.keyText = QString::fromUtf8(key);
    return i;
}
inline TableMenuItem TableSubmenuRow(const char *parent, const char *name, const char *caption)
{
    TableMenuItem i = TableMenuRow(parent, name, caption, 0);
    i.kind = TableMenuItem::Submenu;
    return i;
}
// The same row with a tick (a choice of a group).
inline TableMenuItem TableTickedRow(TableMenuItem i)
{
    i.checkable = true;
    return i;
}
// The same row greyed out, or left out of the menu until a command shows it.
inline TableMenuItem TableDisabledRow(TableMenuItem i)
{
    i.enabled = false;
    return i;
}
inline TableMenuItem TableHiddenRow(TableMenuItem i)
{
    i.visible = false;
    return i;
}

// What a key of a list window's function-key table does.
enum class ListKeyAction {
    None,         // the key goes on to the grid
    Command,      // run the command of tag (while its menu item is enabled)
    ToggleMark,   // Space
    LevelDown,    // Alt+PageUp
    LevelUp,      // Alt+PageDown, F6
    Help,         // F1
    Close,        // Esc
};
struct ListKeyDecision {
    ListKeyAction action = ListKeyAction::None;
    int tag = 0;
    QString item;   // the menu item whose state the key follows (Command only)
};

} // namespace quenlar
