// The pieces the table windows share.
#include "core/listwindows/TableWindows.h"

#include "core/widgets/SpokenGrid.h"

#include <QAction>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

namespace quenlar {

// Entries are read in table order, so a submenu must come before its items: an item's parent is
// looked up only among submenus already made. An item whose parent is empty or unknown is dropped,
// while such a submenu goes on the menu bar. With two submenus of one name, the later one takes
// the name for the entries after it.
QMenuBar *BuildTableMenuBar(QWidget *owner, const QList<MenuTableItem> &table,
                            const std::function<void(QAction *)> &onItem)
{
    auto *menuBar = new QMenuBar(owner);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    QHash<QString, QMenu *> menus;
    for (const MenuTableItem &entry : table) {
        QMenu *parent = menus.value(entry.parent);
        if (entry.kind == MenuTableItem::Submenu) {
            QMenu *menu = parent ? parent->addMenu(entry.caption) : menuBar->addMenu(entry.caption);
            menu->setObjectName(entry.name);
            // The submenu's action carries the name, enabled state and visibility, since that
            // action is what its parent menu or the bar shows.
            menu->menuAction()->setObjectName(entry.name);
            menu->menuAction()->setEnabled(entry.enabled);
            menu->menuAction()->setVisible(entry.visible);
            menus.insert(entry.name, menu);
            continue;
        }
        if (!parent)
            continue;
        // Qt shows text after a tab as the menu's shortcut column; no shortcut is bound here.
        QAction *action = parent->addAction(entry.keyText.isEmpty() ? entry.caption
                                                                    : entry.caption + u'\t' + entry.keyText);
        action->setObjectName(entry.name);
        action->setData(entry.tag);
        action->setCheckable(entry.checkable);
        action->setEnabled(entry.enabled);
        action->setVisible(entry.visible);
        // The owner is the connection's context, so the slot goes with the owner; the action is
        // captured to tell onItem which item was chosen.
        QObject::connect(action, &QAction::triggered, owner, [onItem, action] { onItem(action); });
    }
    return menuBar;
}

SpokenGrid *NewTableGrid(QWidget *owner, int n)
{
    auto *g = new SpokenGrid(owner);
    g->setObjectName(QStringLiteral("Grid") + QString::number(n));
    g->setProperty("tag", n);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setTabKeyNavigation(false);
    // Typed keys arrive as keys, never through the input method.
    g->setAttribute(Qt::WA_InputMethodEnabled, false);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The owner's event filter sees the grid's events, keys included, before the grid does.
    g->installEventFilter(owner);
    return g;
}

// A step past either end wraps to the other end rather than by remainder: 8 step 1 gives 9, then
// 1; 1 step -1 gives 0, then 8; 7 step 3 gives 10, then 1.
int steppedLevel(int level, int step)
{
    int next = level + step;
    if (next < 1)
        next = 8;
    if (next > 8)
        next = 1;
    return next;
}

} // namespace quenlar
