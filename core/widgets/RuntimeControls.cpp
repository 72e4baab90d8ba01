/*
 * Creates and frees controls at run time and builds menus whose items carry numeric tags. Controls
 * made by the AddRuntime functions go into per-kind lists of a numbered slot. They carry their tag
 * and focus number as dynamic properties and are chained in focus order among their parent's
 * run-time controls; FreeRuntimeControls hides and deletes a whole slot. List and combo box items
 * carry a TPMeisyoData record under Qt::UserRole, searched by key. The date and view menus come
 * from fixed caption lists, several of whose tag ranges are the list windows' shared Tags, and
 * backup files are listed into a grid.
 */
#include "core/widgets/RuntimeControls.h"

#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <algorithm>

namespace quenlar {

namespace {

// Dynamic property names; a control without the tag or tab order property reads as tag 0 and tab
// order -1.
const char *const kTagProperty = "tag";
const char *const kTabOrderProperty = "tabOrder";
const char *const kFreedProperty = "runtimeFreed";
const char *const kItemRecordProperty = "itemRecord";

// One set of control lists per slot, shared by every window that uses the same slot number.
RuntimeControlSlot g_slots[kRuntimeSlotCount];

template <class T> void placeInArray(QList<QPointer<T>> &array, int index, T *control)
{
    // Grows the list with null entries so index may skip positions; an entry already at index is
    // replaced, not freed.
    if (array.size() < index + 1)
        array.resize(index + 1);
    array[index] = control;
}

int levelFontHeight(int fontHeight)
{
    // 0 means the current level's font height from kihon.
    return fontHeight == 0 ? kihon.fontHeight : fontHeight;
}

void setPixelFont(QWidget *control, int height)
{
    // Zero or negative leaves the widget's font unchanged.
    if (height <= 0)
        return;
    QFont font = control->font();
    font.setPixelSize(height);
    control->setFont(font);
}

// Chains the focus order of the parent's run-time controls by their numbers.
void applyTabOrder(QWidget *parent)
{
    QList<QWidget *> ordered;
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Only direct children that have a tab order number and are not freed take part, so
        // controls awaiting deleteLater drop out of the chain at once.
        if (ControlTabOrder(child) >= 0 && !child->property(kFreedProperty).toBool())
            ordered << child;
    }
    // Stable sort: controls sharing a number keep their child order. Numbers 3, 1, 2 chain 1 to 2
    // to 3.
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget *a, QWidget *b) {
        return ControlTabOrder(a) < ControlTabOrder(b);
    });
    for (int i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered.at(i - 1), ordered.at(i));
}

// What every input creator sets.
void setUpInput(QWidget *control, QWidget *parent, const QString &name, int tabOrder, int tag, int top, int left,
                int width, int height)
{
    SetControlTag(control, tag);
    control->setObjectName(name);
    control->setProperty(kTabOrderProperty, tabOrder);
    // Height 0 takes the control's size hint; only memos pass their own height.
    control->setGeometry(left, top, width, height > 0 ? height : control->sizeHint().height());
    control->show();
    // Redone on every creation, so the chain is right whatever order the controls are added in.
    applyTabOrder(parent);
}

void setUpStyledInput(QWidget *control, QWidget *parent, const QString &name, int tabOrder, int tag,
                      int fontHeight, int top, int left, int width, int height)
{
    // Font and colours come before the geometry, so a size-hint height already reflects the chosen
    // font.
    setPixelFont(control, levelFontHeight(fontHeight));
    PaintSchemeColours(control);
    setUpInput(control, parent, name, tabOrder, tag, top, left, width, height);
}

template <class T> void freeArray(QList<QPointer<T>> &array)
{
    for (QPointer<T> &entry : array) {
        if (T *control = entry.data()) {
            // The control may be the one whose signal started this rebuild:
            // it goes out of sight and out of name lookups now, and is
            // deleted once that signal has returned.
            control->setProperty(kFreedProperty, true);
            control->hide();
            control->setObjectName(QString());
            control->deleteLater();
        }
        // The list entry is nulled even when its control was already gone.
        entry = nullptr;
    }
}

bool nameMatchesKind(const QString &filter, int kind)
{
    // An empty filter admits every kind; otherwise the kind's digit must occur in it, so "25"
    // admits kinds 2 and 5.
    return filter.isEmpty() || filter.contains(QString::number(kind));
}

QString menuItemName(const QAction *action)
{
    if (!action->objectName().isEmpty())
        return action->objectName();
    // Items without a name fall back to their submenu's object name.
    return action->menu() ? action->menu()->objectName() : QString();
}

QMenu *submenuOf(QAction *action, QWidget *owner)
{
    if (!action->menu()) {
        // A missing submenu is created owned by owner and named after the item, so later builds
        // find and refill it.
        auto *menu = new QMenu(action->text(), owner);
        menu->setObjectName(action->objectName());
        action->setMenu(menu);
    }
    return action->menu();
}

void clearMenu(QMenu *menu)
{
    for (QAction *child : menu->actions()) {
        // Every item is detached, but only items this menu owns are deleted; actions owned
        // elsewhere survive.
        menu->removeAction(child);
        // A rebuild may start from one of these items' own click.
        if (child->parent() == menu)
            child->deleteLater();
    }
}

QAction *addMenuItem(QMenu *menu, const QString &name, const QString &caption, int tag,
                     const MenuClickHandler &onClick)
{
    auto *action = new QAction(caption, menu);
    action->setObjectName(name);
    // The tag goes in the action's data, which CheckMenuItemByTag compares.
    action->setData(tag);
    if (onClick) {
        MenuClickHandler handler = onClick;
        // The handler is copied into the connection with the action as context, so the connection
        // ends when the action is deleted.
        QObject::connect(action, &QAction::triggered, action, [handler, action] { handler(action); });
    }
    menu->addAction(action);
    return action;
}

void fillMenu(QMenu *menu, int kind, int periodUnit, bool periodInput, const MenuClickHandler &onClick)
{
    clearMenu(menu);
    for (const MenuItemEntry &item : DateViewMenuItems(kind, periodUnit, periodInput))
        addMenuItem(menu, item.name, item.caption, item.tag, onClick);
}

} // namespace

// ---- run-time controls ----------------------------------------------------

RuntimeControlSlot &RuntimeControls(int slot)
{
    // An out-of-range slot falls back to slot 0 instead of failing.
    if (slot < 0 || slot >= kRuntimeSlotCount)
        slot = 0;
    return g_slots[slot];
}

void SetControlTag(QObject *control, int tag)
{
    if (control)
        control->setProperty(kTagProperty, tag);
}

int ControlTag(const QObject *control)
{
    return control ? control->property(kTagProperty).toInt() : 0;
}

int ControlTabOrder(const QObject *control)
{
    if (!control)
        return -1;
    const QVariant value = control->property(kTabOrderProperty);
    // -1 marks a control with no tab order, which applyTabOrder leaves out.
    return value.isValid() ? value.toInt() : -1;
}

QLabel *AddRuntimeLabel(int slot, QWidget *parent, int left, int top, int width, int fontHeight, int index,
                        const QString &caption)
{
    // A null parent or a negative index creates nothing and returns null; every AddRuntime
    // function starts this way.
    if (!parent || index < 0)
        return nullptr;
    auto *label = new QLabel(caption, parent);
    placeInArray(RuntimeControls(slot).labels, index, label);
    // Unlike the inputs, the label takes fontHeight as given, so 0 keeps its default font rather
    // than the level's height.
    setPixelFont(label, fontHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->adjustSize();
    label->move(left, top);
    // A width of 0 or less keeps the width adjustSize gave it.
    if (width > 0)
        label->resize(width, label->height());
    label->show();
    return label;
}

QLineEdit *AddRuntimeEdit(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                          int fontHeight, int width, int top, int left)
{
    if (!parent || index < 0)
        return nullptr;
    auto *edit = new QLineEdit(parent);
    placeInArray(RuntimeControls(slot).edits, index, edit);
    setUpStyledInput(edit, parent, name, tabOrder, tag, fontHeight, top, left, width, 0);
    return edit;
}

QComboBox *AddRuntimeComboBox(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                              int fontHeight, int width, int top, int left)
{
    if (!parent || index < 0)
        return nullptr;
    auto *box = new QComboBox(parent);
    placeInArray(RuntimeControls(slot).comboBoxes, index, box);
    setUpStyledInput(box, parent, name, tabOrder, tag, fontHeight, top, left, width, 0);
    return box;
}

QPlainTextEdit *AddRuntimeMemo(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                               int fontHeight, int height, int width, int top, int left)
{
    if (!parent || index < 0)
        return nullptr;
    auto *memo = new QPlainTextEdit(parent);
    placeInArray(RuntimeControls(slot).memos, index, memo);
    setUpStyledInput(memo, parent, name, tabOrder, tag, fontHeight, top, left, width, height);
    // Tab moves on from run-time memos; Ctrl+Tab types a tab instead.
    LetTabLeave(memo);
    return memo;
}

namespace {

class CtrlTabInsertsTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *memo = qobject_cast<QPlainTextEdit *>(watched);
        if (!memo || memo->isReadOnly() || key->key() != Qt::Key_Tab
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        memo->insertPlainText(QStringLiteral("\t"));
        // Returning true consumes the key, so only the inserted tab results.
        return true;
    }
};

} // namespace

void LetTabLeave(QPlainTextEdit *memo)
{
    // The property marks a memo already set up, so a second call installs no second filter.
    if (!memo || memo->property("quenlarTabLeaves").toBool())
        return;
    memo->setProperty("quenlarTabLeaves", true);
    memo->setTabChangesFocus(true);
    // The filter is a child of the memo and is deleted with it.
    memo->installEventFilter(new CtrlTabInsertsTab(memo));
}

QCheckBox *AddRuntimeCheckBox(int slot, int &index, QWidget *parent, const QString &name, int tabOrder, int tag,
                              int width, int top, int left)
{
    if (!parent || index < 0)
        return nullptr;
    auto *box = new QCheckBox(parent);
    placeInArray(RuntimeControls(slot).checkBoxes, index, box);
    setUpInput(box, parent, name, tabOrder, tag, top, left, width, 0);
    return box;
}

QListWidget *AddRuntimeListBox(int slot, int &index, QWidget *parent, int left, const QString &name, int tabOrder,
                               int tag, int fontHeight, int width, int top)
{
    if (!parent || index < 0)
        return nullptr;
    auto *box = new QListWidget(parent);
    placeInArray(RuntimeControls(slot).listBoxes, index, box);
    setUpStyledInput(box, parent, name, tabOrder, tag, fontHeight, top, left, width, 0);
    return box;
}

quenlar::SpokenGrid *AddRuntimeGrid(int &index, QWidget *parent, int slot, const QString &name, int tabOrder,
                                    int tag, int fontHeight, int width, int top, int left)
{
    if (!parent || index < 0)
        return nullptr;
    auto *grid = new quenlar::SpokenGrid(parent);
    placeInArray(RuntimeControls(slot).grids, index, grid);
    // Grids take the focus by Tab and by click before setup chains them in tab order.
    grid->setFocusPolicy(Qt::StrongFocus);
    setUpStyledInput(grid, parent, name, tabOrder, tag, fontHeight, top, left, width, 0);
    return grid;
}

void FreeRuntimeControls(int slot, bool disposeItemRecords)
{
    RuntimeControlSlot &controls = RuntimeControls(slot);
    // Records are cleared from combo box items only, and before the boxes go to deleteLater.
    if (disposeItemRecords) {
        for (const QPointer<QComboBox> &box : controls.comboBoxes)
            FreeItemRecords(box.data());
    }
    freeArray(controls.labels);
    freeArray(controls.edits);
    freeArray(controls.comboBoxes);
    freeArray(controls.memos);
    freeArray(controls.checkBoxes);
    freeArray(controls.listBoxes);
    freeArray(controls.grids);
}

// ---- item records ---------------------------------------------------------

void SetItemRecord(QComboBox *box, int item, const TPMeisyoData &record)
{
    // An item index out of range is ignored.
    if (box && item >= 0 && item < box->count())
        box->setItemData(item, QVariant::fromValue(record), Qt::UserRole);
}

void SetItemRecord(QListWidget *box, int item, const TPMeisyoData &record)
{
    if (box && item >= 0 && item < box->count())
        box->item(item)->setData(Qt::UserRole, QVariant::fromValue(record));
}

TPMeisyoData ItemRecord(const QComboBox *box, int item)
{
    // A null box or an index out of range gives an empty record.
    if (!box || item < 0 || item >= box->count())
        return {};
    return box->itemData(item, Qt::UserRole).value<TPMeisyoData>();
}

TPMeisyoData ItemRecord(const QListWidget *box, int item)
{
    if (!box || item < 0 || item >= box->count())
        return {};
    return box->item(item)->data(Qt::UserRole).value<TPMeisyoData>();
}

void FreeItemRecords(QComboBox *box)
{
    if (!box)
        return;
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, QVariant(), Qt::UserRole);
}

void FreeItemRecords(QListWidget *box)
{
    if (!box)
        return;
    for (int i = 0; i < box->count(); ++i)
        box->item(i)->setData(Qt::UserRole, QVariant());
}

int NextItemIndexByKey(const QStringList &keys, int selected, const QString &key)
{
    const int count = int(keys.size());
    if (count == 0)
        return -1;
    // With no valid selection the first match from the top is taken.
    if (selected < 0 || selected >= count) {
        for (int i = 0; i < count; ++i) {
            if (keys.at(i) == key)
                return i;
        }
        return -1;
    }
    // Otherwise the search starts after the selection, wraps, and never tests the selected item
    // itself. With keys a, b, a and key a, selection 0 gives 2 and selection 2 gives 0; when only
    // the selected item matches, the result is -1.
    for (int step = 1; step < count; ++step) {
        const int i = (selected + step) % count;
        if (keys.at(i) == key)
            return i;
    }
    return -1;
}

bool SelectItemByKey(QComboBox *box, const QString &key)
{
    if (!box)
        return false;
    QStringList keys;
    for (int i = 0; i < box->count(); ++i)
        keys << ItemRecord(box, i).key;
    const int found = NextItemIndexByKey(keys, box->currentIndex(), key);
    // No match leaves the current item as it was.
    if (found < 0)
        return false;
    box->setCurrentIndex(found);
    return true;
}

bool SelectItemByKey(QListWidget *box, const QString &key)
{
    if (!box)
        return false;
    QStringList keys;
    for (int i = 0; i < box->count(); ++i)
        keys << ItemRecord(box, i).key;
    const int found = NextItemIndexByKey(keys, box->currentRow(), key);
    if (found < 0)
        return false;
    box->setCurrentRow(found);
    return true;
}

// ---- menus ----------------------------------------------------------------

QList<MenuItemEntry> DateViewMenuItems(int kind, int periodUnit, bool periodInput)
{
    QString list;
    // Kind 1 is the date menu, 2 the view, 3 and 4 list weekdays and months, 5 the enlargement and
    // 6 the colour scheme; any other kind gives no items.
    switch (kind) {
    case 1: {
        switch (periodUnit) {
        case 1:
            // Kind 1 entries are caption;number pairs and the number plus 11 is the tag, so
            // 日付ジャンプ;1 gets Tag 12.
            list = QStringLiteral("何日前後(&P) マイナスで前　プラスで後に移動;0,日付ジャンプ(&J)   Ctrl+J;1,"
                                  "本日に戻る(&H)   Ctrl+Shift+Home;2,１日前へ(&E)   PageUp;3,"
                                  "１日後へ(&L)  PageDown;4,１週間前へ(&U)   Ctrl+PageUp;5,"
                                  "１週間後へ(&D)   Ctrl+PageDown;6");
            break;
        case 2:
            list = QStringLiteral("日付ジャンプ(&J)   Ctrl+J;1,本週に戻る(&H)   Ctrl+Shift+Home;2,"
                                  "１週前へ(&E)   PageUp;3,１週後へ(&L)  PageDown;4,"
                                  "４週間前へ(&U)   Ctrl+PageUp;5,４週間後へ(&D)   Ctrl+PageDown;6");
            break;
        case 3:
            list = QStringLiteral("日付ジャンプ(&J)   Ctrl+J;1,本月に戻る(&H)   Ctrl+Shift+Home;2,"
                                  "１ヶ月前へ(&E)   PageUp;3,１ヶ月後へ(&L)  PageDown;4,"
                                  "１年前へ(&U)   Ctrl+PageUp;5,１年後へ(&D)   Ctrl+PageDown;6");
            break;
        case 4:
            list = QStringLiteral("日付ジャンプ(&J)   Ctrl+J;1,本年に戻る(&H)   Ctrl+Shift+Home;2,"
                                  "１年前へ(&E)   PageUp;3,１年後へ(&L)  PageDown;4");
            break;
        default:
            // Only units 1 to 4 have a date menu.
            return {};
        }
        if (!periodInput) {
            static const QString units = QStringLiteral("日週月年");
            // periodUnit is 1 to 4 here, so it picks 日, 週, 月 or 年 for the two data-registration
            // items, tags 18 and 19.
            const QChar unit = units.at(periodUnit - 1);
            list += QStringLiteral(",前のデータ登録%1へ(&B)   Ctrl+上矢印キー;7,次のデータ登録%1へ(&T)   Ctrl+下矢印キー;8")
                        .arg(unit);
        }
        break;
    }
    case 2:
        list = QStringLiteral("日間表示(&D),週間表示(&W),月間表示(&M),年間表示(&Y)");
        // The period-input item gets tag 25.
        if (periodInput)
            list += QStringLiteral(",期間設定入力");
        break;
    case 3:
        list = QStringLiteral("日曜日(&S),月曜日(&M),火曜日(&T),水曜日(&W),木曜日(&S),金曜日(&F)");
        break;
    case 4:
        list = QStringLiteral("１月,２月,３月,４月,５月,６月,７月,８月,９月,１０月,１１月,１２月");
        break;
    case 5:
        list = QStringLiteral("(0)標準");
        for (int n = 1; n <= 7; ++n)
            list += QStringLiteral(",(%1)拡大%1").arg(n);
        break;
    case 6:
        list = QStringLiteral("白黒,白黒反転,黒黄,黒黄反転,黒緑,黒緑反転,青黄,青黄反転");
        break;
    default:
        return {};
    }

    static const QString prefixes = QStringLiteral("ABCDEF");
    QList<MenuItemEntry> items;
    const QStringList entries = list.split(u',');
    for (int i = 1; i <= entries.size(); ++i) {
        const QString &entry = entries.at(i - 1);
        MenuItemEntry item;
        // A name is the kind's letter and the item number: the third enlargement item is E_3,
        // captioned (2)拡大2, with tag 53.
        item.name = QString(prefixes.at(kind - 1)) + u'_' + QString::number(i);
        if (kind == 1) {
            // The last semicolon splits caption from number, so a caption may itself hold
            // semicolons.
            const int semicolon = int(entry.lastIndexOf(u';'));
            item.caption = entry.left(semicolon);
            item.tag = StrToIntSafe(entry.mid(semicolon + 1)) + 11;
        } else {
            item.caption = entry;
            // Months take 39 to 50; other kinds take 10 times the kind plus the item number: views
            // 21 to 24, weekdays 31 to 36, colours 61 to 68.
            item.tag = kind == 4 ? i + 38 : 10 * kind + i;
        }
        items << item;
    }
    return items;
}

int DateViewMenuKind(const QString &name, const QString &filter, bool topLevel)
{
    // The top-level date menu must be named hizukehen, and only an empty filter or exactly "1"
    // admits it.
    if (topLevel)
        return name == u"hizukehen" && (filter.isEmpty() || filter == u"1") ? 1 : 0;
    static const QList<std::pair<QString, int>> children = {
        {QStringLiteral("hyojikeisikig"), 2}, {QStringLiteral("kijunyoubig"), 3},
        {QStringLiteral("SyukeiTukiHen"), 4}, {QStringLiteral("show1"), 5},
        {QStringLiteral("show2"), 6},
    };
    // Submenus of show0 are matched by exact name, then checked against the filter's digits.
    for (const auto &[childName, kind] : children) {
        if (name == childName)
            return nameMatchesKind(filter, kind) ? kind : 0;
    }
    return 0;
}

void BuildDateViewMenus(const QString &filter, QMenuBar *mainMenu, bool periodInput, int periodUnit,
                        const MenuClickHandler &onClick)
{
    if (!mainMenu)
        return;
    for (QAction *top : mainMenu->actions()) {
        const QString name = menuItemName(top);
        // A top-level date menu is rebuilt directly; show0 is searched one level down for the
        // other kinds.
        if (const int kind = DateViewMenuKind(name, filter, true)) {
            fillMenu(submenuOf(top, mainMenu), kind, periodUnit, periodInput, onClick);
            continue;
        }
        if (name != u"show0" || !top->menu())
            continue;
        QMenu *show0 = top->menu();
        for (QAction *child : show0->actions()) {
            if (const int kind = DateViewMenuKind(menuItemName(child), filter, false))
                fillMenu(submenuOf(child, show0), kind, periodUnit, periodInput, onClick);
        }
    }
}

void BuildPrintSettingsMenu(QMenu *menuItem, QString &entryList, const MenuClickHandler &onClick)
{
    if (!menuItem)
        return;
    // The print kinds' names, as a comma list read from the common print settings.
    const QString kinds = GetSectionValue(CommonPrintSettings, QStringLiteral("印刷種別"), QStringLiteral("名前"));
    int counter = 0;
    int k = 0;
    // k counts every item, whether named set or not, so the letter follows the item's position:
    // the third item gets C.
    for (QAction *child : menuItem->actions()) {
        ++k;
        const QString name = menuItemName(child);
        if (!name.contains(QStringLiteral("set")))
            continue;
        QMenu *group = submenuOf(child, menuItem);
        clearMenu(group);
        // The number in the item's name picks the print kind from the list.
        const QString kind = GetCommaItem(kinds, StrToIntSafe(name));
        const QString letter = GetCommaItem(QStringLiteral("A,B,C,D,E"), k);
        const QList<PrintMenuEntry> rows = PrintSettingRows(kind);
        for (int i = 0; i < rows.size(); ++i) {
            // counter runs across all groups, so tags are unique in the whole menu: groups of 3
            // and 2 rows get 1 to 3 and 4 to 5.
            ++counter;
            addMenuItem(group, letter + u'_' + QString::number(i + 1), rows.at(i).title, counter, onClick);
            // entryList is appended to, not reset, so the caller's text stays in front.
            entryList = JoinListItems({entryList, PrintMenuEntryText(rows.at(i))}, QStringLiteral(";"));
        }
    }
}

int CheckMenuItemByTag(QMenu *menuItem, int value)
{
    if (!menuItem)
        return value;
    for (QAction *child : menuItem->actions()) {
        if (child->isSeparator())
            continue;
        // Items with no data never match; every item whose data equals value is checked.
        const bool match = child->data().isValid() && child->data().toInt() == value;
        if (match)
            child->setCheckable(true);
        // Non-matching items are unchecked only if already checkable, so plain actions stay plain.
        if (child->isCheckable())
            child->setChecked(match);
    }
    return value;
}

int BoolToImeMode(bool flag)
{
    return flag ? 2 : 1;
}

void SetMenuItemRecord(QAction *action, const TPMeisyoData &record)
{
    if (action)
        action->setProperty(kItemRecordProperty, QVariant::fromValue(record));
}

TPMeisyoData MenuItemRecord(const QAction *action)
{
    return action ? action->property(kItemRecordProperty).value<TPMeisyoData>() : TPMeisyoData{};
}

void FreeMenuItemRecords(QMenu *menuItem)
{
    if (!menuItem)
        return;
    for (QAction *child : menuItem->actions()) {
        // Only the items of submenus lose their records; top-level items are left as they are.
        if (!child->menu())
            continue;
        for (QAction *grandChild : child->menu()->actions())
            grandChild->setProperty(kItemRecordProperty, QVariant());
    }
}

// ---- backups --------------------------------------------------------------

namespace {

template <typename Grid>
int listBackupFiles(Grid *grid, const QString &folder)
{
    struct Backup {
        QString time;
        QString name;
    };
    QList<Backup> backups;
    for (const QString &name : ListFolderNames(folder)) {
        // Any name containing .bkp in any case counts, and only regular files are kept.
        if (!name.contains(QStringLiteral(".bkp"), Qt::CaseInsensitive))
            continue;
        const QFileInfo info(QDir(folder).filePath(name));
        if (!info.isFile())
            continue;
        // The modification time as yyMMddHHmm is both the sort key and the text shown in the first
        // column.
        backups << Backup{info.lastModified().toString(QStringLiteral("yyMMddHHmm")), name};
    }
    // Stable ascending sort: oldest first, with files of the same minute in listing order.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Backup &a, const Backup &b) { return a.time < b.time; });

    // With no grid, only the count is returned.
    if (!grid)
        return int(backups.size());
    if (grid->columnCount() < 2)
        grid->setColumnCount(2);
    grid->setColumnWidth(0, 110);
    grid->setColumnWidth(1, 350);
    grid->clearContents();
    // At least one row remains, so an empty folder still shows one blank row.
    grid->setRowCount(std::max<int>(1, int(backups.size())));
    grid->setItem(0, 0, new QTableWidgetItem(QString()));
    for (int row = 0; row < backups.size(); ++row) {
        grid->setItem(row, 0, new QTableWidgetItem(backups.at(row).time));
        grid->setItem(row, 1, new QTableWidgetItem(backups.at(row).name));
        grid->setRowHeight(row, 35);
    }
    // The current cell moves to the last row, the newest backup, keeping the current column when
    // there is one.
    grid->setCurrentCell(grid->rowCount() - 1, std::max(0, grid->currentColumn()));
    return int(backups.size());
}

} // namespace

// The same listing for a plain table and for a SpokenGrid.
int ListBackupFiles(QTableWidget *grid, const QString &folder)
{
    return listBackupFiles(grid, folder);
}

int ListBackupFiles(quenlar::SpokenGrid *grid, const QString &folder)
{
    return listBackupFiles(grid, folder);
}

} // namespace quenlar
