/*
 * Builds the widgets of a list window from its tables and routes its keys. The menu bar comes from
 * a TableMenuItem table in two passes: top-level submenus first, then items and nested submenus
 * added under menus found by object name, so a row's parent must be a top menu or come earlier in
 * the table. Grids are created and set up here, and their column widths are read from and stored
 * to the settings; a sizing flag keeps resizes made by code from being saved. Keys go through
 * PreviewKanaKey for the kana search and through RunListKey for the function-key table's decision,
 * which runs a menu command only while its item could be chosen from the menus.
 */
#include "core/listwindows/ListWindowSetup.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/dialogs/HelpViewer.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenWindow.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/KeyCodes.h"

#include <QAction>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>

namespace quenlar {

QMenuBar *BuildTableMenuBar(QWidget *owner, const QList<TableMenuItem> &table,
                            const std::function<void(QAction *)> &onItem)
{
    QMenuBar *menuBar = BuildTableMenuBarTop(owner, table);
    FillTableMenuBar(menuBar, owner, table, onItem);
    return menuBar;
}

QMenuBar *BuildTableMenuBarTop(QWidget *owner, const QList<TableMenuItem> &table)
{
    auto *menuBar = new QMenuBar(owner);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    for (const TableMenuItem &entry : table) {
        // Only parentless submenu rows become top menus; a parentless item row is skipped here and
        // by FillTableMenuBar, so it never appears.
        if (entry.kind != TableMenuItem::Submenu || !entry.parent.isEmpty())
            continue;
        QMenu *menu = menuBar->addMenu(entry.caption);
        menu->setObjectName(entry.name);
        // The name goes on both the menu and its action, so TableMenuAction, which searches the
        // actions under the bar, finds a submenu as well as an item.
        menu->menuAction()->setObjectName(entry.name);
        menu->menuAction()->setEnabled(entry.enabled);
        menu->menuAction()->setVisible(entry.visible);
    }
    return menuBar;
}

void FillTableMenuBar(QMenuBar *menuBar, QWidget *owner, const QList<TableMenuItem> &table,
                      const std::function<void(QAction *)> &onItem)
{
    QHash<QString, QMenu *> menus;
    // At first only the top menus are known; nested submenus join the map as they are made, so a
    // row whose parent comes later in the table is dropped at the check below.
    for (QAction *top : menuBar->actions())
        if (QMenu *menu = top->menu())
            menus.insert(menu->objectName(), menu);
    for (const TableMenuItem &entry : table) {
        if (entry.parent.isEmpty())
            continue;
        QMenu *parent = menus.value(entry.parent);
        if (!parent)
            continue;
        if (entry.kind == TableMenuItem::Submenu) {
            QMenu *menu = parent->addMenu(entry.caption);
            menu->setObjectName(entry.name);
            menu->menuAction()->setObjectName(entry.name);
            menu->menuAction()->setEnabled(entry.enabled);
            menu->menuAction()->setVisible(entry.visible);
            menus.insert(entry.name, menu);
            continue;
        }
        // The key text after the tab is shown at the right of the item; it sets no shortcut.
        QAction *action = parent->addAction(entry.keyText.isEmpty() ? entry.caption
                                                                    : entry.caption + u'\t' + entry.keyText);
        action->setObjectName(entry.name);
        action->setData(entry.tag);
        action->setCheckable(entry.checkable);
        action->setEnabled(entry.enabled);
        action->setVisible(entry.visible);
        // The owner is the connection's context, so the connection ends when the owner is
        // destroyed.
        QObject::connect(action, &QAction::triggered, owner, [onItem, action] { onItem(action); });
    }
}

QAction *TableMenuAction(const QMenuBar *menuBar, const QString &name)
{
    if (!menuBar)
        return nullptr;
    for (QAction *action : menuBar->findChildren<QAction *>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

SpokenGrid *NewTableGrid(QWidget *owner, int n)
{
    auto *g = new SpokenGrid(owner);
    // n gives the object name "Grid<n>" and the "tag" property.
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
    // The owner's event filter sees the grid's events before the grid does.
    g->installEventFilter(owner);
    return g;
}

void SetListGridColumns(SpokenGrid *grid, const QStringList &titles, const QString &columnKinds)
{
    QHeaderView *header = grid->horizontalHeader();
    // A grid not yet on screen sizes its title row once, when it is shown,
    // rather than again for every column set here.
    const bool sizeWhenShown = !grid->isVisible() && !header->isHidden();
    if (sizeWhenShown)
        header->hide();
    // Columns can be dragged only when kihon.cellWidthMenu is set, the same switch that
    // StoreColumnWidth requires.
    header->setSectionResizeMode(kihon.cellWidthMenu ? QHeaderView::Interactive : QHeaderView::Fixed);
    spokenwindow::enlargeGrid(grid);
    spokenwindow::paintColours(grid);
    grid->setGridColumnCount(int(titles.size()));
    grid->setTitles(titles);
    grid->setColumnKinds(columnKinds);
    if (sizeWhenShown)
        header->show();
}

void ClearListGrid(SpokenGrid *grid)
{
    grid->setRowSource(nullptr);
    grid->clearContents();
    // Two rows remain: the title row 0 and one empty row, with a record count of 0.
    grid->setGridRowCount(2);
    grid->setRecordCount(0);
    grid->setTextHidden(false);
}

namespace {
const QString kDefinitionKey = QStringLiteral("定義設定");
}

void ApplyStoredColumnWidths(SpokenGrid *grid, const QString &section, const QString &fields, bool &sizing)
{
    ApplyStoredColumnWidths(grid, section, fields, sizing, StoredListColumnWidths());
}

QString StoredListColumnWidths()
{
    return StoredColumnWidthsText(kDefinitionKey);
}

void ApplyStoredColumnWidths(SpokenGrid *grid, const QString &section, const QString &fields, bool &sizing,
                             const QString &stored)
{
    // A missing, zero or negative width becomes 60; example: "40,120,,0" gives 40, 120, 60 and 60,
    // and 60 for any further column.
    const QStringList widths = ColumnWidthsFromText(stored, fields, section, kihon.enlargementLevel).split(u',');
    // sizing stays true during the loop and returns to its old value afterwards, so
    // StoreColumnWidth, which returns at once while sizing is true, does not save these widths
    // back.
    QScopedValueRollback<bool> sizingNow(sizing, true);
    for (int column = 0; column < grid->gridColumnCount(); ++column) {
        const int width = widths.value(column).toInt();
        grid->setColumnWidth(column, width > 0 ? width : 60);
    }
}

void StoreColumnWidth(const QString &section, const QString &fields, int column, int width, bool sizing)
{
    // Only a width the operator set with the mouse is stored.
    if (sizing || !kihon.cellWidthMenu)
        return;
    // The 0-based grid column is passed as column + 1.
    SaveColumnWidth(section, fields, QString::number(width), kihon.enlargementLevel, column + 1);
}

bool AskColumnWidth(const QAction *item, SpokenGrid *grid, const QString &section, const QString &fields, bool &sizing)
{
    if (!item || !item->isVisible())
        return false;
    const int column = grid->gridColumn();
    int width = grid->columnWidth(column);
    // The prompt is titled by the column's title cell in row 0; a cancelled input still returns
    // true with nothing changed.
    if (!controlWidthinput(grid->cell(column, 0), QString::number(width), width))
        return true;
    {
        QScopedValueRollback<bool> sizingNow(sizing, true);
        grid->setColumnWidth(column, width);
    }
    // This saves whether or not kihon.cellWidthMenu is set, unlike StoreColumnWidth.
    SaveColumnWidth(section, fields, QString::number(width), kihon.enlargementLevel, column + 1);
    return true;
}

// m_fields is only pointed to, so the field list must outlive the delegate.
FieldAlignedDelegate::FieldAlignedDelegate(SpokenGrid *grid, const QList<mmc> *fields)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
    , m_fields(fields)
{
}

void FieldAlignedDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int column = index.column();
    if (m_grid->textHidden() && column >= 1 && m_grid->recordCount() > 0) {
        // Model row r is grid row r + 1, grid row 0 being the titles.
        option->text = m_grid->displayedText(column, index.row() + 1);
        option->displayAlignment = Qt::AlignCenter;
        return;
    }
    // Column c takes the alignment of field c - 1: 1 left, 2 centre, anything else right; column 0
    // and columns past the field list stay right-aligned.
    int alignment = 3;
    if (column >= 1 && column <= m_fields->size())
        alignment = m_fields->at(column - 1).alignment;
    option->displayAlignment = Qt::AlignVCenter
        | (alignment == 1       ? Qt::AlignLeft
               : alignment == 2 ? Qt::AlignHCenter
                                : Qt::AlignRight);
}

bool IsKanaSearchKey(int key)
{
    // Digits, letters, 96 to 105 (the numeric-keypad digits) and the OEM punctuation keys are
    // taken as kana keys.
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 96 && key <= 105)
        || (key >= VK_OEM_1 && key <= VK_OEM_2) || key == VK_OEM_6 || key == VK_OEM_7 || key == VK_OEM_102;
}

void SearchByKanaKey(SpokenGrid *grid, int column, int key)
{
    const QString prefix = QStringLiteral("ﾌﾘｶﾞﾅ検索 ");
    if (JumpToKanaRow(grid, column, key))
        SpeakGridRow(prefix, grid, grid->gridColumn(), grid->columnKinds(), grid->recordCount(), grid->gridRow());
    else
        AD4->Voice(prefix + QStringLiteral("で該当なし"));
}

bool PreviewKanaKey(QKeyEvent *event, SpokenGrid *grid, int furiganaColumn, const KanaKeyHandlers &handlers)
{
    // The keypad flag is removed first, so a keypad key counts as unmodified. A key is alone with
    // no modifier, or with exactly one modifier that handlers.modifiers allows: Shift alone passes
    // when it is listed, while Shift with Ctrl never does.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool alone = modifiers == Qt::NoModifier
        || (qPopulationCount(quint32(modifiers.toInt())) == 1 && handlers.modifiers.testAnyFlags(modifiers));
    if (furiganaColumn < 1 || !alone)
        return false;
    const int key = windowsVirtualKey(*event);
    if (key == VK_ESCAPE) {
        handlers.close();
        return true;
    }
    if (key == VK_PRIOR || key == VK_NEXT)
        return handlers.page(key, modifiers);
    // passes lets a window keep a kana key for its own use.
    if (!IsKanaSearchKey(key) || (handlers.passes && handlers.passes(key, modifiers)))
        return false;
    SearchByKanaKey(grid, furiganaColumn, key);
    return true;
}

namespace {
// Whether the operator could choose the item from the menus: the item and
// every menu above it enabled and shown.
bool usableFromMenus(const QAction *item, int depth = 0)
{
    // The depth limit ends the climb on a cycle of menus.
    if (!item || !item->isEnabled() || !item->isVisible() || depth > 16)
        return false;
    for (QObject *owner : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner)) {
            if (!menu->isEnabled())
                return false;
            // Each menu holding the item must be enabled, and that menu's own action must be
            // usable in turn, so a greyed menu further up blocks the item.
            if (QAction *above = menu->menuAction(); above && above != item && !usableFromMenus(above, depth + 1))
                return false;
        }
    }
    return true;
}
} // namespace

ListKeyHandlers WindowListKeys(QWidget *window, const QString &helpTopic, const std::function<void()> &sayAgain)
{
    ListKeyHandlers handlers;
    // The handlers hold the window pointer, so they must not be called after the window is gone.
    handlers.close = [window] { window->close(); };
    handlers.help = [helpTopic, sayAgain] {
        ShowTopicHelp(helpTopic);
        sayAgain();
    };
    return handlers;
}

bool RunListKey(const ListKeyDecision &decision, const QMenuBar *menuBar, const ListKeyHandlers &handlers)
{
    switch (decision.action) {
    case ListKeyAction::None:
        return false;
    case ListKeyAction::Close:
        handlers.close();
        return true;
    case ListKeyAction::Help:
        handlers.help();
        return true;
    case ListKeyAction::ToggleMark:
        handlers.toggleMark();
        return true;
    case ListKeyAction::LevelDown:
    case ListKeyAction::LevelUp:
        // LevelUp steps by +1, LevelDown by -1.
        handlers.stepLevel(decision.action == ListKeyAction::LevelUp ? 1 : -1);
        return true;
    case ListKeyAction::Command: {
        QAction *item = TableMenuAction(menuBar, decision.item);
        // A key acts only when its menu item would.
        if (usableFromMenus(item))
            handlers.command(decision.tag);
        else if (item && handlers.unavailable)
            handlers.unavailable(item);
        // A Command key is taken even when its item is not usable, so it never reaches the grid.
        return true;
    }
    }
    return false;
}

} // namespace quenlar
