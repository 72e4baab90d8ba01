#pragma once
// Run-time controls, the shared menus of the list windows and the list of
// backups.
//
// Windows that build inputs per field keep them in the arrays of their
// window slot (0 server settings, simple extraction, print controls and the
// data-print grids; 1 the record input form; 2 the detailed extraction and
// the appointment-receipt settings), so windows open at the same time never
// free each other's controls. The arrays hold guarded pointers: a control
// freed with its window reads as null.
//
// Menu items are QActions whose data() is the Tag; a record attached to a
// menu item lives in its property "itemRecord", one attached to a combo-box
// or list-box item in the item's Qt::UserRole.
//
// The menu items and Tags are plain functions, so they are tested without
// widgets; the display period, the print settings and the column widths
// live without widgets in core/data/ListSettings.h.

#include "core/data/ListSettings.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/WidgetClasses.h"
#include "core/helpers/TextHelpers.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar {

// ---- run-time controls ----------------------------------------------------

constexpr int kRuntimeSlotCount = 3;

struct RuntimeControlSlot {
    QList<QPointer<QLabel>> labels;
    QList<QPointer<QLineEdit>> edits;
    QList<QPointer<QComboBox>> comboBoxes;
    QList<QPointer<QPlainTextEdit>> memos;
    QList<QPointer<QCheckBox>> checkBoxes;
    QList<QPointer<QListWidget>> listBoxes;
    QList<QPointer<quenlar::SpokenGrid>> grids;
};

// The arrays of a slot (0 to 2); a slot outside that range gives slot 0.
RuntimeControlSlot &RuntimeControls(int slot);

// The Tag of a control (its property "tag"; 0 when unset).
void SetControlTag(QObject *control, int tag);
int ControlTag(const QObject *control);
// The tab-order number the creators give (property "tabOrder"; -1 when unset).
int ControlTabOrder(const QObject *control);

// Creators: each sets the array's length to index + 1 (when shorter),
// creates the control as a child of parent and sets what its arguments
// name. A font height of 0 takes the font height of the current enlargement
// level; edits, combo boxes, memos, list boxes and grids take the colours of
// the current colour scheme. The tab order follows the numbers the caller
// gives among the run-time controls of the same parent. Each gives the
// control it made (nullptr without a parent or with a negative index).
QLabel *AddRuntimeLabel(int slot, QWidget *parent, int left, int top, int width, int fontHeight, int index,
                        const QString &caption);
QLineEdit *AddRuntimeEdit(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                          int fontHeight, int width, int top, int left);
QComboBox *AddRuntimeComboBox(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                              int fontHeight, int width, int top, int left);
// Tab and Shift+Tab leave the memo as they leave every control; Ctrl+Tab
// puts a tab into the text where one is wanted. AddRuntimeMemo does this.
void LetTabLeave(QPlainTextEdit *memo);
QPlainTextEdit *AddRuntimeMemo(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                               int fontHeight, int height, int width, int top, int left);
QCheckBox *AddRuntimeCheckBox(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                              int width, int top, int left);
// List boxes belong to a slot like every other kind.
QListWidget *AddRuntimeListBox(int slot, int &index, QWidget *parent, int left, const QString &name, int tabOrder,
                               int tag, int fontHeight, int width, int top);
quenlar::SpokenGrid *AddRuntimeGrid(int &index, QWidget *parent, int slot, const QString &name, int tabOrder, int tag,
                             int fontHeight, int width, int top, int left);

// Frees every control of the slot and empties its entries (the arrays keep
// their length). A control is hidden and loses its name at once and is
// deleted when control returns to the event loop, so a rebuild started from
// a run-time control's own signal is safe. With disposeItemRecords the
// records of the combo boxes' items are dropped first.
void FreeRuntimeControls(int slot, bool disposeItemRecords);

// ---- item records ---------------------------------------------------------

void SetItemRecord(QComboBox *box, int item, const TPMeisyoData &record);
void SetItemRecord(QListWidget *box, int item, const TPMeisyoData &record);
// The record of an item; an empty record (id 0, empty texts) when none.
TPMeisyoData ItemRecord(const QComboBox *box, int item);
TPMeisyoData ItemRecord(const QListWidget *box, int item);
void FreeItemRecords(QComboBox *box);
void FreeItemRecords(QListWidget *box);

// The position of the next item whose key equals key, searching from the
// item after selected, wrapping, and stopping before selected (selected
// -1: every item from the first). -1 when no other item has the key.
int NextItemIndexByKey(const QStringList &keys, int selected, const QString &key);
// Selects that item; false (selection unchanged) when there is none.
bool SelectItemByKey(QComboBox *box, const QString &key);
bool SelectItemByKey(QListWidget *box, const QString &key);

// ---- menus ----------------------------------------------------------------

using MenuClickHandler = std::function<void(QAction *)>;

struct MenuItemEntry {
    QString name;
    QString caption;
    int tag = 0;
};

// Items of one kind of the shared list-window menus: 1 date jumps (by
// period unit), 2 view, 3 start weekday, 4 start month, 5 enlargement,
// 6 colour scheme. Names "A_1" …, Tags as the windows decode them.
QList<MenuItemEntry> DateViewMenuItems(int kind, int periodUnit, bool periodInput);
// The kind the submenu of that name takes under the filter (0: left alone).
// topLevel: a top-level item of the main menu; otherwise a child of "show0".
int DateViewMenuKind(const QString &name, const QString &filter, bool topLevel);
// Fills the shared submenus found by name in the main menu.
void BuildDateViewMenus(const QString &filter, QMenuBar *mainMenu, bool periodInput, int periodUnit,
                        const MenuClickHandler &onClick);

// Fills every child submenu of menuItem whose name contains "set" with the
// rows of its print kind (item n of the kinds list, n from the child's
// name). Tags count from 1 over all groups; each item appends its entry to
// entryList, so with a list emptied first the Tag is the entry's position.
void BuildPrintSettingsMenu(QMenu *menuItem, QString &entryList, const MenuClickHandler &onClick);

// Checks the child items whose Tag equals value and unchecks the others.
int CheckMenuItemByTag(QMenu *menuItem, int value);
// 2 for true, 1 for false.
int BoolToImeMode(bool flag);
// Records attached to menu items (property "itemRecord").
void SetMenuItemRecord(QAction *action, const TPMeisyoData &record);
TPMeisyoData MenuItemRecord(const QAction *action);
// Drops the records of the items of every child submenu of menuItem.
void FreeMenuItemRecords(QMenu *menuItem);

// ---- backups --------------------------------------------------------------

// Lists the ".bkp" files of a folder in the grid (column 0 the file's time
// as yymmddhhnn, column 1 the name), sorted by time with the cursor on the
// last row; gives their number.
int ListBackupFiles(QTableWidget *grid, const QString &folder);
int ListBackupFiles(quenlar::SpokenGrid *grid, const QString &folder);

} // namespace quenlar
