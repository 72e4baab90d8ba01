// The phone book window: one spoken grid, its menus and the mailbox poll.

#include "records/phonebook/PhoneBookWindow.h"

#include "core/data/FormRequests.h"
#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/CellActions.h"
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/listwindows/ListExports.h"
#include "core/listwindows/ListMenus.h"
#include "core/speech/GridSpeech.h"
#include "core/speech/Speech.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "platform/db/DatabaseError.h"
#include "printing/definitions/CheckedRowsPrint.h"
#include "printing/definitions/PrintParameter.h"
#include "records/datatable/DataTableCommands.h"
#include "records/datatable/DataTablePoll.h"
#include "records/phonebook/DialWindow.h"
#include "records/phonebook/PhoneBook.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quenlar {

using namespace phonebook;

namespace {

const QString kDefinitionKey = QStringLiteral("定義設定");
// Function keys by their Windows numbers.
constexpr int kF2 = VK_F1 + 1;
constexpr int kF3 = VK_F1 + 2;
constexpr int kF4 = VK_F1 + 3;
constexpr int kF5 = VK_F1 + 4;
constexpr int kF6 = VK_F1 + 5;

const QString kSection = QStringLiteral("TelF");

// Hidden text and each field column aligned by its 並び.
class PhoneBookDelegate final : public QStyledItemDelegate
{
public:
    PhoneBookDelegate(SpokenGrid *grid, const PhoneBookColumns *columns)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
        , m_columns(columns)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int column = index.column();
        if (m_grid->textHidden() && column >= 1 && m_grid->recordCount() > 0) {
            option->text = m_grid->displayedText(column, index.row() + 1);
            option->displayAlignment = Qt::AlignCenter;
            return;
        }
        int alignment = 3;
        if (column >= 1 && column <= m_columns->columns.size())
            alignment = m_columns->columns.at(column - 1).alignment;
        option->displayAlignment = Qt::AlignVCenter
            | (alignment == 1       ? Qt::AlignLeft
                   : alignment == 2 ? Qt::AlignHCenter
                                    : Qt::AlignRight);
    }

private:
    SpokenGrid *m_grid;
    const PhoneBookColumns *m_columns;
};

} // namespace

TTelF::TTelF(QWidget *parent)
    : SpokenDialog(QStringLiteral("TelF"), QStringLiteral("電話帳"), OkFlag::Keep, parent)
    , m_queries(AD4->session())
{
    StopSpeech();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildMenus();
    layout->setMenuBar(m_menuBar);
    m_grid = new SpokenGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(title().isEmpty() ? QStringLiteral("電話帳") : title());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->setItemDelegate(new PhoneBookDelegate(m_grid, &m_columns));
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { storeWidth(column, size); });

    m_poll.startWhenShared();

    GridSet();
    LoadEtcLists();
    menuItem(QStringLiteral("Tyu0"))->setEnabled(!kihon.quickExtractionActive);
    DataHyoji(0);
    setWindowTitle(Caption(title(), rowCount(), 0));
    m_grid->setFocus();
    speakRow(windowTitle());
    setWindowState(windowState() | Qt::WindowMaximized);
}

TTelF::~TTelF() = default;

QString TTelF::title() const
{
    return TeigiGdat[5].windowTitle;
}

// ---- menus ---------------------------------------------------------------------

void TTelF::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    QHash<QString, QMenu *> menus;
    for (const MenuEntry &entry : MenuTable(title())) {
        QMenu *parent = menus.value(entry.parent);
        if (entry.kind == MenuEntry::Submenu) {
            QMenu *menu = parent ? parent->addMenu(entry.caption) : m_menuBar->addMenu(entry.caption);
            menu->setObjectName(entry.name);
            menu->menuAction()->setObjectName(entry.name);
            menu->menuAction()->setEnabled(entry.enabled);
            menu->menuAction()->setVisible(entry.visible);
            menus.insert(entry.name, menu);
            continue;
        }
        if (!parent)
            continue;
        QAction *action =
            parent->addAction(entry.keyText.isEmpty() ? entry.caption : entry.caption + u'\t' + entry.keyText);
        action->setObjectName(entry.name);
        action->setData(entry.tag);
        action->setEnabled(entry.enabled);
        action->setVisible(entry.visible);
        connect(action, &QAction::triggered, this, [this, action] { HenClick(action); });
    }
    menuItem(QStringLiteral("cellWg"))->setVisible(kihon.cellWidthMenu);
    auto henClick = [this](QAction *item) { HenClick(item); };
    BuildDateViewMenus(QStringLiteral("56"), m_menuBar, false, 0, henClick);
    BuildQuickSearchMenu(submenu(QStringLiteral("kanityusyutuSetg")), 5, kihon.phoneQuickSearchFields,
                         [this](QAction *item) {
                             if (item->data().toInt() == 0)
                                 toggleQuickSearch(item);
                             else
                                 HenClick(item);
                         });
    m_printItems.clear();
    BuildPrintSettingsMenu(submenu(QStringLiteral("atena0")), m_printItems, [this](QAction *item) { insatuClick(item); });
    CheckMenuItemByTag(submenu(QStringLiteral("show1")), kihon.enlargementLevel + 50);
    CheckMenuItemByTag(submenu(QStringLiteral("show2")), kihon.colourScheme + 60);
}

QAction *TTelF::menuItem(const QString &name) const
{
    for (QAction *action : m_menuBar->findChildren<QAction *>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

QMenu *TTelF::submenu(const QString &name) const
{
    return m_menuBar->findChild<QMenu *>(name);
}

void TTelF::markMenus()
{
    menuItem(QStringLiteral("atena0"))->setEnabled(m_markCount > 0);
    menuItem(QStringLiteral("searthen6"))->setEnabled(m_markCount > 0);
    menuItem(QStringLiteral("searthen5"))->setEnabled(rowCount() > m_markCount);
}

// ---- the grid ------------------------------------------------------------------

void TTelF::GridSet()
{
    m_columns = m_queries.columns(TeigiGdat[5]);
    m_grid->horizontalHeader()->setSectionResizeMode(kihon.cellWidthMenu ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
    enlargeGrid(m_grid);
    paintColours(m_grid);
    m_grid->setGridColumnCount(int(m_columns.titles.size()));
    m_grid->setTitles(m_columns.titles);
    m_grid->setColumnKinds(m_columns.columnKinds());
    clearGrid();
    applyWidths();
    menuItem(QStringLiteral("N3"))->setVisible(m_columns.copyField);
}

void TTelF::applyWidths()
{
    const QStringList widths =
        GetColumnWidths(m_columns.selectList.join(u','), kSection, kDefinitionKey, kihon.enlargementLevel).split(u',');
    QScopedValueRollback<bool> sizing(m_sizing, true);
    for (int column = 0; column < m_columns.titles.size(); ++column) {
        const int width = widths.value(column).toInt();
        m_grid->setColumnWidth(column, width > 0 ? width : 60);
    }
}

void TTelF::storeWidth(int column, int width)
{
    if (m_sizing || !kihon.cellWidthMenu)
        return;
    SaveColumnWidth(kSection, m_columns.selectList.join(u','), QString::number(width), kihon.enlargementLevel,
                    column + 1);
}

void TTelF::clearGrid()
{
    m_grid->setRowSource(nullptr);
    m_grid->clearContents();
    m_grid->setGridRowCount(2);
    m_grid->setRecordCount(0);
    m_grid->setTextHidden(false);
    m_keys.clear();
}

void TTelF::DataHyoji(int selectId)
{
    {
        m_grid->setUpdatesEnabled(false);
        clearGrid();
        const PhoneBookQuery query =
            m_queries.list(m_columns, kihon.quickExtractionActive ? kihon.extractionWorkTable : QString());
        m_keys = m_queries.keys(query);
        if (!m_keys.isEmpty())
            m_grid->setRowSource(m_queries.rowSource(m_columns, query, kihon.weekdayWithDates));
        m_grid->setRecordCount(rowCount());
        m_grid->setTextHidden(!kihon.textShown && !m_keys.isEmpty());
        ApplyEnlargementToGrid(m_grid);
        m_grid->setUpdatesEnabled(true);
    }
    QList<int> telids;
    telids.reserve(m_keys.size());
    for (const PhoneBookKey &key : m_keys)
        telids << key.telid;
    m_grid->setGridCursor(0, CursorRowAfterRefill(telids, selectId));
    m_markCount = 0;
    markMenus();
    menuItem(QStringLiteral("teiseig"))->setEnabled(!m_keys.isEmpty());
}

int TTelF::cursorTelid() const
{
    const int row = m_grid->gridRow();
    return row >= 1 && row <= m_keys.size() ? m_keys.at(row - 1).telid : 0;
}

void TTelF::speakRow(const QString &prefix)
{
    SpeakGridRow(prefix, m_grid, m_grid->gridColumn(), m_grid->columnKinds(), m_grid->recordCount(), m_grid->gridRow());
}

// ---- keys ----------------------------------------------------------------------

bool TTelF::kanaKeyPreview(QKeyEvent *event)
{
    const int furigana = m_columns.furiganaColumn;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (furigana < 1 || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier && modifiers != Qt::ControlModifier))
        return false;
    const int key = windowsVirtualKey(*event);
    if (key == VK_ESCAPE) {
        close();
        return true;
    }
    if (key == VK_PRIOR || key == VK_NEXT) {
        StepKanaGroup(m_grid, key, 0, furigana);
        speakRow(windowTitle());
        return true;
    }
    const bool searchKey = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 96 && key <= 105)
        || (key >= VK_OEM_1 && key <= VK_OEM_2) || key == VK_OEM_6 || key == VK_OEM_7 || key == VK_OEM_102;
    // A menu shortcut (Ctrl+A) goes on to its menu item.
    if (!searchKey || (modifiers == Qt::ControlModifier && key == 'A'))
        return false;
    const QString prefix = QStringLiteral("ﾌﾘｶﾞﾅ検索 ");
    if (JumpToKanaRow(m_grid, furigana, key))
        speakRow(prefix);
    else
        AD4->Voice(prefix + QStringLiteral("で該当なし"));
    return true;
}

bool TTelF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_grid && kanaKeyPreview(static_cast<QKeyEvent *>(event)))
        return true;
    return SpokenDialog::eventFilter(watched, event);
}

bool TTelF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    const int key = windowsVirtualKey(*event);
    const int modifier = gridModifier(event->modifiers());
    auto command = [this](const char *item, int tag) {
        QAction *action = menuItem(QString::fromUtf8(item));
        if (action && action->isEnabled() && action->isVisible())
            HensyuCon(tag);
        return true;
    };
    switch (key) {
    case VK_ESCAPE:
        close();
        return true;
    case VK_SPACE:
        if (modifier == 0) {
            toggleMark();
            return true;
        }
        return false;
    case VK_PRIOR:
    case VK_NEXT:
        if (modifier & 4) {
            QString announcement;
            levelChanged(datatable::steppedLevel(kihon.enlargementLevel, key == VK_NEXT ? 1 : -1), announcement);
            StopSpeech();
            AD4->Voice(announcement);
            return true;
        }
        return false;
    case VK_F1:
        if (modifier != 0)
            return false;
        ShowTopicHelp(helpTopic());
        speakRow(windowTitle());
        return true;
    case kF2:
        return modifier == 2 ? command("N3", 4) : modifier == 0 ? command("Addg", 1) : false;
    case kF3:
        return modifier == 1 ? command("cellWg", 200) : modifier == 0 ? command("teiseig", 2) : false;
    case kF4:
        return modifier == 2 ? command("autodialg", 7) : false;
    case kF5:
        if (modifier != 0)
            return false;
        return menuItem(QStringLiteral("Tyu0"))->isEnabled() ? command("tyusyutu1", 19) : true;
    case kF6:
        if (modifier == 0) {
            QString announcement;
            levelChanged(datatable::steppedLevel(kihon.enlargementLevel, 1), announcement);
            StopSpeech();
            AD4->Voice(announcement);
            return true;
        }
        return false;
    case 'A':
        return modifier == 2 ? command("searthen5", 5) : false;
    default:
        return false;
    }
}

void TTelF::toggleMark()
{
    if (rowCount() == 0)
        return;
    QString status;
    ToggleRowCheck(m_grid, m_markCount, 5, status, rowCount());
    setWindowTitle(status);
    markMenus();
}

// ---- commands ------------------------------------------------------------------

void TTelF::HenClick(QAction *item)
{
    if (item)
        HensyuCon(item->data().toInt());
}

void TTelF::saveSettings()
{
    SaveClientSettings(DBSeti.computerSettingName);
}

void TTelF::HensyuCon(int tag)
{
    StopSpeech();
    QString announcement;
    bool speak = true;
    switch (tag) {
    case 1: case 2: case 3: case 4:
        recordCommand(tag);
        break;
    case 5: case 6:
        CheckAllGridRows(m_grid, m_markCount, tag == 5, rowCount());
        setWindowTitle(Caption(title(), rowCount(), m_markCount));
        markMenus();
        break;
    case 7:
        OpenDialerForCell(m_grid, m_grid->columnKinds());
        break;
    case 8:
        OpenMailForCell(m_grid, m_grid->columnKinds());
        break;
    case 9:
        QGuiApplication::clipboard()->setText(m_grid->cell(m_grid->gridColumn(), m_grid->gridRow()));
        announcement = QStringLiteral("セルコピー");
        break;
    case 10:
        kihon.okFlag = false;
        AD4->EtcFormOpen(QStringLiteral("定義設定"), QStringLiteral("5"));
        if (kihon.okFlag) {
            kihon.okFlag = false;
            GridSet();
            DataHyoji(0);
        }
        break;
    case 19:
        simpleExtraction();
        break;
    case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
        if (tag - 50 != kihon.enlargementLevel)
            levelChanged(tag - 50, announcement);
        break;
    case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68:
        if (tag - 60 == kihon.colourScheme)
            break;
        kihon.colourScheme = tag - 60;
        CheckMenuItemByTag(submenu(QStringLiteral("show2")), tag);
        SetSchemeColours();
        announcement = GridSpeech::schemeCaption(tag - 60) + QStringLiteral("に変更");
        PaintSchemeColours(m_grid);
        saveSettings();
        break;
    case 71: {
        QList<int> ids;
        for (int row : m_grid->markedRows())
            if (row >= 1 && row <= m_keys.size())
                ids << m_keys.at(row - 1).telid;
        if (ids.isEmpty())
            for (const PhoneBookKey &key : m_keys)
                ids << key.telid;
        ExportAddressCsv(QStringLiteral("電話帳"), QStringLiteral("tel_t"), ids);
        break;
    }
    case 75: case 76: case 77: case 78: case 79: case 80:
        for (QAction *item : submenu(QStringLiteral("kanityusyutuSetg"))->actions())
            if (item->data().toInt() == tag)
                toggleQuickSearch(item);
        break;
    case 99:
        close();
        return;
    case 200:
        speak = cellWidth();
        break;
    default:
        break;
    }
    if (speak && isVisible())
        speakRow(windowTitle() + u' ' + announcement);
}

void TTelF::recordCommand(int tag)
{
    const int idno = tag == 1 ? 0 : cursorTelid();
    if (tag != 1 && tag != 4 && idno == 0) {
        AD4->Voice(QStringLiteral("登録なし"));
        return;
    }
    kihon.handOverNumber = 5;
    kihon.okFlag = false;
    // The input form's own notices must not refill the list under it.
    m_poll.timer().stop();
    AD4->EtcFormOpen(QStringLiteral("入力フォーム"), RecordFormText(tag, idno, m_columns.copyField));
    if (kihon.okFlag) {
        kihon.okFlag = false;
        kihon.quickExtractionListFlag = true;
        DataHyoji(tag == 2 || tag == 3 ? idno : kihon.lastAddedId);
        setWindowTitle(Caption(title(), rowCount(), 0));
    }
    if (AD4->mode() > 0)
        m_poll.timer().start();
}

void TTelF::simpleExtraction()
{
    kihon.quickExtractionListFlag = false;
    AD4->EtcFormOpen(QStringLiteral("簡易抽出"), RecordRequest{.gindex = 5}.toText());
    if (kihon.quickExtractionListFlag) {
        DataHyoji(kihon.lastAddedId);
        setWindowTitle(Caption(title(), rowCount(), 0));
    }
}

void TTelF::levelChanged(int level, QString &announcement)
{
    kihon.enlargementLevel = level;
    CheckMenuItemByTag(submenu(QStringLiteral("show1")), level + 50);
    SetEnlargementLevel(level);
    ApplyEnlargementToGrid(m_grid);
    applyWidths();
    announcement = datatable::enlargementAnnouncement(level) + QStringLiteral("に変更");
    saveSettings();
}

bool TTelF::cellWidth()
{
    QAction *item = menuItem(QStringLiteral("cellWg"));
    if (!item || !item->isVisible())
        return false;
    const int column = m_grid->gridColumn();
    int width = m_grid->columnWidth(column);
    if (controlWidthinput(m_grid->cell(column, 0), QString::number(width), width)) {
        {
            QScopedValueRollback<bool> sizing(m_sizing, true);
            m_grid->setColumnWidth(column, width);
        }
        SaveColumnWidth(kSection, m_columns.selectList.join(u','), QString::number(width), kihon.enlargementLevel,
                        column + 1);
    }
    return true;
}

void TTelF::toggleQuickSearch(QAction *item)
{
    QMenu *menu = submenu(QStringLiteral("kanityusyutuSetg"));
    if (!item || !menu)
        return;
    item->setCheckable(true);
    item->setChecked(!item->isChecked());
    QStringList names;
    for (QAction *a : menu->actions())
        if (a->isChecked())
            names << a->objectName();
    kihon.phoneQuickSearchFields = names.join(u';');
    saveSettings();
}

void TTelF::insatuClick(QAction *item)
{
    if (!item)
        return;
    StopSpeech();
    PrintWindowSettings = CommonPrintSettings;
    kihon.printParameter = GetListItem(m_printItems, QStringLiteral(";"), item->data().toInt());
    const QList<PhoneBookKey> keys = m_keys;
    PrintCheckedRows(m_grid, m_grid->columnKinds(), [keys](int row) -> QList<ContactField> {
        if (!AD4 || row < 1 || row > keys.size())
            return {};
        return ContactFieldList(AD4->session(), 5, keys.at(row - 1).telid);
    });
}

// ---- the mailbox ---------------------------------------------------------------

void TTelF::noticeRead(const QString &notice)
{
    const NoticeAction action = DecideNotice(notice);
    switch (action) {
    case NoticeAction::ReloadLists: {
        LoadEtcLists();
        // The list-coded cells are formatted again from the new lists.
        DataHyoji(cursorTelid());
        break;
    }
    case NoticeAction::Refill:
        DataHyoji(cursorTelid());
        break;
    case NoticeAction::Restore:
        m_poll.holdWhile([] { AppContext::instance().dialogs().message(kRestoreMessage, QStringLiteral("確認")); });
        break;
    case NoticeAction::None:
        break;
    }
    const QString text = NoticeAnnouncement(action);
    if (!text.isEmpty() && kihon.noticeSpeech) {
        StopSpeech();
        AD4->Voice(text);
    }
}

void TTelF::closeEvent(QCloseEvent *event)
{
    m_poll.timer().stop();
    kihon.quickExtractionActive = false;
    SpokenDialog::closeEvent(event);
}

void registerPhoneBookWindows()
{
    FormDispatcher::instance().registerForm(QStringLiteral("電話帳"), [] { return new TTelF; });
    registerDialWindow();
}

} // namespace quenlar
