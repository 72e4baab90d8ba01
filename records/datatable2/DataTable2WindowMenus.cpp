// Data table 2: its menus, built from the claim definitions and the
// insurance kinds, and their check marks.

#include "records/datatable2/DataTable2Window.h"
#include "records/datatable2/ClaimDefinitions.h"
#include "records/datatable/DataTableWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quenlar {

using namespace datatable2;
using datatable::MenuTableItem;

// Builds the menu bar from MenuTable and sends each item it makes to HenClick; menuItem, submenu
// and the builders below use m_menuBar without a null check, so this must run first.
void TMDatehyo2F::buildMenus()
{
    m_menuBar = BuildTableMenuBar(this, MenuTable(), [this](QAction *action) { HenClick(action); });
}

QAction *TMDatehyo2F::menuItem(const QString &name) const
{
    // A submenu of that name wins and its own action is returned, so a whole submenu can be hidden
    // or renamed by name; otherwise the first action of that name under the menu bar, or null if
    // there is none.
    if (QMenu *menu = submenu(name))
        return menu->menuAction();
    const QList<QAction *> actions = m_menuBar->findChildren<QAction *>(name);
    return actions.isEmpty() ? nullptr : actions.first();
}

QMenu *TMDatehyo2F::submenu(const QString &name) const
{
    return m_menuBar->findChild<QMenu *>(name);
}

void TMDatehyo2F::rebuildDateMenus()
{
    // Passes m_form so the date view menus are rebuilt to match the display form currently chosen.
    BuildDateViewMenus(QString(), m_menuBar, false, m_form, [this](QAction *item) { HenClick(item); });
}

void TMDatehyo2F::buildModeMenus()
{
    // Each item is named prefix plus its 1-based position and carries the Tag as data; for
    // example, the second short name in printg becomes pa_2 with Tag 6, and choosing it calls
    // claimCommand(6, caption).
    auto addItems = [this](QMenu *menu, const QString &prefix, int tag, const QStringList &captions) {
        // Clearing first lets this run again after a mode switch without doubling the items.
        menu->clear();
        for (int i = 0; i < captions.size(); ++i) {
            QAction *item = menu->addAction(captions.at(i));
            item->setObjectName(prefix + QString::number(i + 1));
            item->setData(tag);
            connect(item, &QAction::triggered, this, [this, item] { claimCommand(item->data().toInt(), item->text()); });
        }
    };
    // The short names are the 省略名 value of the 定義 section, split on commas with empty pieces
    // dropped, so "A,,B" gives two items; outside claim mode both print menus are left empty.
    const QStringList shorts = m_settings.claimMode
        ? GetSectionValue(m_settings.definitionMemo, QStringLiteral("定義"), QStringLiteral("省略名")).split(u',', Qt::SkipEmptyParts)
        : QStringList();
    addItems(submenu(QStringLiteral("printg")), QStringLiteral("pa_"), 6, shorts);
    addItems(submenu(QStringLiteral("insatuset0g")), QStringLiteral("ps_"), 7, shorts);
    // Loading and deleting definitions: in claim mode the one item 削除,
    // else the definitions the practice may load.
    addItems(submenu(QStringLiteral("teigig0")), QStringLiteral("td_"), 8,
             m_settings.claimMode ? QStringList{claimtext::DeleteItem} : ClaimDefinitions::definitionNames());
    // helpg is used without a check, so the menu table must always contain it.
    menuItem(QStringLiteral("helpg"))->setText(m_definitionName + QStringLiteral("説明"));
    // Names the mode shows become visible and the names it hides become invisible; names not found
    // in the menus are skipped.
    const ModeVisibility v = modeVisibility(m_settings.claimMode);
    for (const QString &name : v.shown)
        if (QAction *item = menuItem(name))
            item->setVisible(true);
    for (const QString &name : v.hidden)
        if (QAction *item = menuItem(name))
            item->setVisible(false);
    // With nothing to load the menu still says why and how, rather than
    // leaving ファイル with 終了 alone.
    if (!m_settings.claimMode && submenu(QStringLiteral("teigig0"))->isEmpty()) {
        QAction *none = submenu(QStringLiteral("teigig0"))->addAction(ClaimDefinitions::noneCaption());
        none->setObjectName(QStringLiteral("td_none"));
        connect(none, &QAction::triggered, this, [] {
            AppContext::instance().dialogs().message(ClaimDefinitions::noneMessage(), words::Confirm);
        });
    }
    menuItem(QStringLiteral("teigig0"))->setVisible(!submenu(QStringLiteral("teigig0"))->isEmpty());
    if (m_settings.claimMode)
        buildInsuranceMenu();
}

// 全て with id -1 always comes first; the checked entries of the list follow, each named sa_ plus
// its 1-based place in the whole list, so unchecked entries leave gaps such as sa_1, sa_3.
void TMDatehyo2F::buildInsuranceMenu()
{
    QMenu *menu = submenu(QStringLiteral("hokensyu0"));
    menu->clear();
    auto add = [this, menu](const QString &name, const QString &caption, int id) {
        QAction *item = menu->addAction(caption);
        item->setObjectName(name);
        item->setData(id);
        item->setCheckable(true);
        item->setChecked(id == m_insurance);
        connect(item, &QAction::triggered, this, [this, item] {
            // On a choice it stops speech, stores the caption and id, moves the check mark by that
            // id, refills grid 1 under the new filter and then speaks the row with the title.
            StopSpeech();
            m_insuranceCaption = item->text();
            m_insurance = item->data().toInt();
            CheckMenuItemByTag(submenu(QStringLiteral("hokensyu0")), m_insurance);
            fillPatients();
            speakRow(windowTitle());
        });
    };
    add(QStringLiteral("sa_0"), QStringLiteral("全て"), -1);
    const int list = FindEtcList(QStringLiteral("slistn6"));
    // FindEtcList is 1-based here, so a value below 1 means no list; the menu then holds only 全て
    // and the operator is told to set the insurance kinds.
    if (list < 1) {
        tell(QStringLiteral("選択設定で保険種別を設定してください。"));
        return;
    }
    const QList<SSmmc> &entries = EtcListCache().at(list - 1).entries;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).chk)
            add(QStringLiteral("sa_") + QString::number(i + 1), entries.at(i).str, entries.at(i).id);
}

void TMDatehyo2F::checkMenus()
{
    // Each radio submenu is checked by Tag, which is the setting plus an offset; for example,
    // dateReading 2 checks Tag 27 and enlargement level 3 checks Tag 53.
    CheckMenuItemByTag(submenu(QStringLiteral("Kan5")), m_context.settings.dateReading + 25);
    CheckMenuItemByTag(submenu(QStringLiteral("kuhakucellyomi0")), m_context.settings.blankCellReading ? 111 : 112);
    CheckMenuItemByTag(submenu(QStringLiteral("show1")), m_context.settings.enlargementLevel + 50);
    CheckMenuItemByTag(submenu(QStringLiteral("show2")), m_context.settings.colourScheme + 60);
    CheckMenuItemByTag(submenu(QStringLiteral("kijunyoubig")), m_context.settings.startWeekday + 30);
    CheckMenuItemByTag(submenu(QStringLiteral("SyukeiTukiHen")), m_context.settings.startMonth + 38);
    CheckMenuItemByTag(submenu(QStringLiteral("neng0")), westernYears(m_settings.basicMemo) ? 113 : 114);
    // The display form is checked only in the period view, as Tag m_form + 20, so the default form
    // 3 checks Tag 23.
    if (!m_settings.claimMode)
        CheckMenuItemByTag(submenu(QStringLiteral("hyojikeisikig")), m_form + 20);
}

// ---- definitions and grids -----------------------------------------------------------

} // namespace quenlar
