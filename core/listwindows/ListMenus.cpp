// The shared run-time menus of the list windows.
#include "core/listwindows/ListMenus.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/ListEditorRequest.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/widgets/SelectionSettingsMenu.h"

#include <QAction>
#include <QMenu>

namespace quenlar {


QString GetShownMlistaItems(DbSession &session)
{
    QStringList items;
    for (const ShownTreatmentItem &item : ShownMlistaItems(session))
        items << QString::number(item.id) + u';' + item.text;
    return items.join(u',');
}

QList<MenuItemEntry> RecentMonthsMenuItems(const QString &recentMonths)
{
    // Example: "3;6;12" gives N_0 "全て" (100), N_1 "3月" (101), N_2 "6月" (102), N_3 "12月" (103),
    // then nset "月設定" (110); an empty text gives only nset.
    QList<MenuItemEntry> items;
    if (!recentMonths.isEmpty()) {
        items << MenuItemEntry{QStringLiteral("N_0"), QStringLiteral("全て"), 100};
        const int count = CountListItems(recentMonths, QStringLiteral(";"));
        for (int i = 1; i <= count; ++i)
            items << MenuItemEntry{QStringLiteral("N_%1").arg(i),
                                  GetListItem(recentMonths, QStringLiteral(";"), i) + QStringLiteral("月"), 100 + i};
    }
    items << MenuItemEntry{QStringLiteral("nset"), QStringLiteral("月設定"), 110};
    return items;
}

QList<QuickSearchItem> QuickSearchMenuItems(int recordKind, const QString &currentSelection)
{
    static const QStringList names{QStringLiteral("idno"), QStringLiteral("furigana1"), QStringLiteral("tel1"),
                                   QStringLiteral("tel2"), QStringLiteral("tel3")};
    const auto isSelected = [&](const QString &name) {
        // An item is checked when its name occurs anywhere in the selection text, case ignored.
        return currentSelection.contains(name, Qt::CaseInsensitive);
    };
    QList<QuickSearchItem> items;
    // A kind outside the definition windows gives an empty list, without even the kana-search
    // item.
    if (recordKind < 1 || recordKind > kDefinitionWindowCount)
        return items;
    int position = 0;
    // Items follow the definitions' field order, and Tags count from 75 over the kept fields only:
    // the first kept field gets 75, the next 76.
    for (const mmc &field : TeigiGdat[recordKind].fields) {
        if (!names.contains(field.fieldName.toLower()))
            continue;
        items << QuickSearchItem{MenuItemEntry{field.fieldName, FieldTitle(field), 75 + position++},
                                 isSelected(field.fieldName)};
    }
    // Its Tag 0 sends its clicks to onTick in BuildQuickSearchMenu.
    items << QuickSearchItem{MenuItemEntry{QStringLiteral("kani"), QStringLiteral("カナ検索ボタン"), 0},
                             isSelected(QStringLiteral("kani"))};
    return items;
}

QList<MenuItemEntry> AggregationMenuItems()
{
    const QString captions = QStringLiteral("患者別,施術別,担当別");
    QList<MenuItemEntry> items;
    // Tags 30 to 32 go to S_1 to S_3, with captions taken in order from the comma list.
    for (int i = 1; i <= 3; ++i)
        items << MenuItemEntry{QStringLiteral("S_%1").arg(i), GetCommaItem(captions, i), 29 + i};
    return items;
}

void BuildRecentMonthsMenu(QMenu *menuItem, const MenuClickHandler &onClick)
{
    if (!menuItem)
        return;
    ClearMenuAndSubmenus(menuItem);
    bool first = true;
    for (const MenuItemEntry &entry : RecentMonthsMenuItems(kihon.recentMonths)) {
        QAction *item = AddMenuEntry(menuItem, entry, onClick);
        // Only the first entry is ticked: "全て" when month counts exist, else "月設定".
        if (first) {
            item->setCheckable(true);
            item->setChecked(true);
            first = false;
        }
    }
}

QStringList BuildQuickSearchMenu(QMenu *menuItem, int recordKind, const QString &currentSelection,
                                 const MenuClickHandler &onTick, const MenuClickHandler &onCommand)
{
    QStringList checked;
    if (!menuItem)
        return checked;
    ClearMenuAndSubmenus(menuItem);
    // The handlers are copied into the lambda, so they outlive this call; the Tag stored in the
    // action's data picks the handler, and an empty handler makes the click do nothing.
    const MenuClickHandler onClick = [onTick, onCommand](QAction *item) {
        const MenuClickHandler &handler = item->data().toInt() == 0 ? onTick : onCommand;
        if (handler)
            handler(item);
    };
    for (const QuickSearchItem &quick : QuickSearchMenuItems(recordKind, currentSelection)) {
        QAction *item = AddMenuEntry(menuItem, quick.entry, onClick);
        item->setCheckable(true);
        item->setChecked(quick.checked);
        // The returned names reflect the ticks as built, before any click.
        if (quick.checked)
            checked << quick.entry.name;
    }
    return checked;
}

void BuildAggregationMenu(QMenu *menuItem, const MenuClickHandler &onClick)
{
    if (!menuItem)
        return;
    ClearMenuAndSubmenus(menuItem);
    for (const MenuItemEntry &entry : AggregationMenuItems())
        AddMenuEntry(menuItem, entry, onClick);
}

QString ListEditorParameterText(const QString &itemName, int itemTag, const QString &caption)
{
    return ListEditorRequest::forMenuItem(itemName, itemTag, caption).toText();
}

bool OpenListEditor(QAction *menuItem)
{
    if (!menuItem || !AD4)
        return false;
    // The request carries the item's object name, its Tag from the action data and its caption;
    // only the answer Stored counts as success.
    return FormDispatcher::instance().open(
               ListEditorRequest::forMenuItem(menuItem->objectName(), menuItem->data().toInt(), menuItem->text()))
           == WriteAnswer::Stored;
}

} // namespace quenlar
