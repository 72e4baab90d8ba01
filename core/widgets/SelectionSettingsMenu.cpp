/*
 * Builds the selection-settings menus. For record kinds 1 to 5 it lists the list fields of that
 * kind's TeigiGdat definition, either as one submenu per kind or, for a single form, straight
 * under the given menu. The mlistb field becomes a submenu of the shown treatment items from AD4's
 * session. Each build clears the menu and drops its old submenus first. It then adds items through
 * AddMenuEntry, which stores the Tag in the action's data and passes the clicked action to the
 * caller's handler.
 */
#include "core/widgets/SelectionSettingsMenu.h"

#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionListQueries.h"
#include "core/widgets/StandardControlSpeech.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace quenlar {

// Submenus are collected before clear(), because clear() removes only the actions and the submenu
// objects would stay on as children of menu. They are detached and deleted later, so a rebuild
// started from one of their own items does not delete the menu that is still handling the click.
void ClearMenuAndSubmenus(QMenu *menu)
{
    const QList<QMenu *> children = menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    menu->clear();
    for (QMenu *child : children) {
        child->setParent(nullptr);
        child->deleteLater();
    }
}

QAction *AddMenuEntry(QMenu *menu, const MenuItemEntry &entry, const MenuClickHandler &onClick)
{
    QAction *item = menu->addAction(entry.caption);
    item->setObjectName(entry.name);
    item->setData(entry.tag);
    // Without a handler the item is still added, but a click does nothing. The item itself is the
    // connection's context, so the connection ends when the item is deleted.
    if (onClick)
        QObject::connect(item, &QAction::triggered, item, [item, onClick] { onClick(item); });
    return item;
}

namespace {
// The items of one record kind's list fields (those accepted), details of
// the treatment items under the mlistb field.
void addListItems(QMenu *menu, const Gdat &definition, const std::function<bool(const QString &)> &accept,
                  const MenuClickHandler &onClick)
{
    for (const selectteigitype &field : definition.listFields) {
        if (!accept(field.fieldName))
            continue;
        // The field's own name is shown for the practice's administrator;
        // the item is said by its display name alone.
        const QString caption = field.displayName + u'(' + field.fieldName + u')';
        // Every field except mlistb becomes a plain item named by its field name, with Tag 0.
        if (field.fieldName.compare(QStringLiteral("mlistb"), Qt::CaseInsensitive) != 0) {
            AddMenuEntry(menu, MenuItemEntry{field.fieldName, caption, 0}, onClick)
                ->setProperty(kSpokenCaptionProperty, field.displayName);
            continue;
        }
        QMenu *details = menu->addMenu(caption);
        details->menuAction()->setProperty(kSpokenCaptionProperty, field.displayName);
        details->setObjectName(field.fieldName);
        // Without AD4 the details submenu is still added, but it stays empty.
        if (!AD4)
            continue;
        // Treatment items are named mlistb1, mlistb2, … in the order shown, and each is tagged
        // with its id.
        int i = 0;
        for (const ShownTreatmentItem &item : ShownMlistaItems(AD4->session()))
            AddMenuEntry(details, MenuItemEntry{QStringLiteral("mlistb%1").arg(++i), item.text, item.id}, onClick);
    }
}
} // namespace

void BuildSelectionSettingsMenu(QMenu *menuItem, const MenuClickHandler &onClick)
{
    if (!menuItem)
        return;
    ClearMenuAndSubmenus(menuItem);
    // Submenus are named sentaku1 to sentaku5 and titled with the kind's window title; every list
    // field is accepted.
    for (int kind = 1; kind <= 5; ++kind) {
        const Gdat &definition = TeigiGdat[kind];
        QMenu *kindMenu = menuItem->addMenu(definition.windowTitle);
        kindMenu->setObjectName(QStringLiteral("sentaku%1").arg(kind));
        addListItems(kindMenu, definition, [](const QString &) { return true; }, onClick);
    }
}

void BuildFormSelectionSettingsMenu(QMenu *menuItem, int kind, const QStringList &fieldNames,
                                    const MenuClickHandler &onClick)
{
    // For a kind outside 1 to 5 the menu is left untouched, not even cleared.
    if (!menuItem || kind < 1 || kind > 5)
        return;
    ClearMenuAndSubmenus(menuItem);
    // Field names are matched without regard to case, so "MListB" in fieldNames accepts the mlistb
    // field.
    addListItems(menuItem, TeigiGdat[kind],
                 [&fieldNames](const QString &name) { return fieldNames.contains(name, Qt::CaseInsensitive); }, onClick);
}

} // namespace quenlar
