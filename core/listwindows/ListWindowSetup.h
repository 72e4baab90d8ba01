#pragma once
// What the kana-sorted list windows (the data table, the phone book) build
// alike: the menu bar from a menu table, a read-only list grid with its
// cells aligned by each field's 並び, the typed reading search, and the
// answer of a function-key table carried out on the window's menu.

#include "core/data/FieldDefinitions.h"
#include "core/listwindows/ListTables.h"

#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QAction;
class QKeyEvent;
class QMenuBar;
class QWidget;

namespace quenlar {

class SpokenGrid;

// ---- the menu ------------------------------------------------------------------

// A menu bar ("MainMenu1") made from a menu table: submenus and items by
// object name, each item's Tag as its data; a chosen item goes to onItem.
QMenuBar *BuildTableMenuBar(QWidget *owner, const QList<TableMenuItem> &table,
                            const std::function<void(QAction *)> &onItem);

// The same in two steps, so a window can fill its menus when first needed:
// the bar with its top menus (empty), then the rest of the table into them.
QMenuBar *BuildTableMenuBarTop(QWidget *owner, const QList<TableMenuItem> &table);
void FillTableMenuBar(QMenuBar *menuBar, QWidget *owner, const QList<TableMenuItem> &table,
                      const std::function<void(QAction *)> &onItem);

// The item or submenu of a menu bar by object name; null when none.
QAction *TableMenuAction(const QMenuBar *menuBar, const QString &name);

// ---- the grid ------------------------------------------------------------------

// Grid n of a list window ("Grid<n>"): read-only, a row at a time, its keys
// filtered by owner and typed keys never through the input method; Tab
// leaves it.
SpokenGrid *NewTableGrid(QWidget *owner, int n);

// Sets a list grid to its columns: titles (the number column's first) and
// the fields' column kinds, enlarged and coloured as set, the widths
// fixed unless the cell-width menu is on.
void SetListGridColumns(SpokenGrid *grid, const QStringList &titles, const QString &columnKinds);
// Empties a list grid: no row source, the title row and one blank row, no
// records, text shown.
void ClearListGrid(SpokenGrid *grid);

// Column widths of a grid kept per field list under section (the settings
// of the definition window). sizing is set while the widths are applied, so
// the grid's resize signal stores nothing; a width the operator sets is
// stored only while the cell-width menu is on.
void ApplyStoredColumnWidths(SpokenGrid *grid, const QString &section, const QString &fields, bool &sizing);
// The same from the stored widths read once for several grids (StoredListColumnWidths).
void ApplyStoredColumnWidths(SpokenGrid *grid, const QString &section, const QString &fields, bool &sizing,
                             const QString &stored);
QString StoredListColumnWidths();
void StoreColumnWidth(const QString &section, const QString &fields, int column, int width, bool sizing);
// The cell-width command, there while the menu shows its item (a setting of
// the computer): asks the width of the current column, sets and stores it.
// False when the item is hidden.
bool AskColumnWidth(const QAction *item, SpokenGrid *grid, const QString &section, const QString &fields, bool &sizing);

// Hidden text centred, and each field column aligned by its 並び (left,
// centre, right; the number column right). fields: element c-1 for grid
// column c, read at paint time so it follows a changed definition.
class FieldAlignedDelegate final : public QStyledItemDelegate
{
public:
    FieldAlignedDelegate(SpokenGrid *grid, const QList<mmc> *fields);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    SpokenGrid *m_grid;
    const QList<mmc> *m_fields;
};

// ---- keys ----------------------------------------------------------------------

// The keys a reading search takes (Windows key numbers): digits, letters,
// the keypad's digits and the kana punctuation keys.
bool IsKanaSearchKey(int key);
// Moves the cursor to the next row whose reading in column starts with the
// key's kana and says the row, or says that none does.
void SearchByKanaKey(SpokenGrid *grid, int column, int key);

// The window's side of the keys a kana-sorted grid takes before it moves.
struct KanaKeyHandlers {
    // The modifiers a key is taken with, each alone (none always).
    Qt::KeyboardModifiers modifiers;
    std::function<void()> close;
    // Page Up or Page Down (Windows key number); false lets the key on.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> page;
    // A reading key that goes on to a menu shortcut instead; none when empty.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> passes;
};
// A key ahead of a kana-sorted grid: Esc closes the window, Page Up and
// Page Down page, a reading key searches the furigana column of grid.
// True when the key was taken; nothing without a furigana column.
bool PreviewKanaKey(QKeyEvent *event, SpokenGrid *grid, int furiganaColumn, const KanaKeyHandlers &handlers);

// The window's side of a key's answer.
struct ListKeyHandlers {
    std::function<void()> close;
    std::function<void()> help;
    std::function<void()> toggleMark;
    std::function<void(int step)> stepLevel;   // -1 down, 1 up
    std::function<void(int tag)> command;
    // A command whose menu item is disabled or hidden; nothing when empty.
    std::function<void(QAction *item)> unavailable;
};
// The handlers of Esc and F1 alike in every list window: Esc closes it, F1
// shows the help topic and then sayAgain tells the operator where they are.
ListKeyHandlers WindowListKeys(QWidget *window, const QString &helpTopic, const std::function<void()> &sayAgain);
// Carries out a key's answer: a command runs only while its item on
// menuBar is enabled and shown. False when the key goes on to the grid.
bool RunListKey(const ListKeyDecision &decision, const QMenuBar *menuBar, const ListKeyHandlers &handlers);

} // namespace quenlar
