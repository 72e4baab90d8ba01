// The phone book window: one spoken grid, its menus and the mailbox poll.

#include "records/phonebook/PhoneBookWindow.h"

#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"
#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/CellActions.h"
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/listwindows/ListExports.h"
#include "core/listwindows/ListMenus.h"
#include "core/listwindows/ListWindowSetup.h"
#include "core/speech/GridSpeech.h"
#include "core/speech/OperatorTalk.h"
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
#include <QVBoxLayout>

namespace quenlar {

using namespace phonebook;

namespace {

// Column widths are stored under this section, keyed further by the read field list, so widths
// change when the definitions change the fields.
const QString kSection = QStringLiteral("TelF");

} // namespace

TTelF::TTelF(const PhoneBookRequest &request, const WindowContext &context, QWidget *parent)
    : ListDialog(QStringLiteral("TelF"), QStringLiteral("電話帳"), parent)
    , m_context(context)
    , m_queries(m_context.session)
    , m_request(request)
{
    StopSpeech();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildMenus();
    layout->setMenuBar(m_menuBar);
    m_grid = NewTableGrid(this, 1);
    m_grid->setAccessibleName(title().isEmpty() ? QStringLiteral("電話帳") : title());
    // The delegate keeps a pointer to m_columns.columns, so it sees the columns that GridSet
    // replaces later.
    m_grid->setItemDelegate(new FieldAlignedDelegate(m_grid, &m_columns.columns));
    layout->addWidget(m_grid);
    // A width the operator drags is stored at once.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { storeWidth(column, size); });

    m_poll.startWhenShared();

    // The columns must exist before the fill, and the selection lists are loaded first so that
    // list-coded cells can be formatted from them.
    GridSet();
    LoadEtcLists();
    // A window that already shows a quick extraction cannot start another one.
    menuItem(QStringLiteral("Tyu0"))->setEnabled(!m_request.quickExtraction);
    DataHyoji(0);
    // DataHyoji has just reset the marks, so the caption shows 0 marks.
    setWindowTitle(Caption(title(), rowCount(), 0));
    m_grid->setFocus();
    speakRow(windowTitle());
    setWindowState(windowState() | Qt::WindowMaximized);
}

TTelF::~TTelF() = default;

// Read from the record kind 5 definitions on each call, so a stored definition change shows up.
QString TTelF::title() const
{
    return TeigiGdat[5].windowTitle;
}

// ---- menus ---------------------------------------------------------------------

void TTelF::buildMenus()
{
    // Every table item reports to HenClick, which passes the item's data on as its tag.
    m_menuBar = BuildTableMenuBar(this, MenuTable(title()), [this](QAction *item) { HenClick(item); });
    menuItem(QStringLiteral("cellWg"))->setVisible(m_context.settings.cellWidthMenu);
    auto henClick = [this](QAction *item) { HenClick(item); };
    BuildDateViewMenus(QStringLiteral("56"), m_menuBar, false, 0, henClick);
    BuildQuickSearchMenu(
        submenu(QStringLiteral("kanityusyutuSetg")), 5, m_context.settings.phoneQuickSearchFields,
        [this](QAction *item) { toggleQuickSearch(item); }, henClick);
    // The print items are filled afresh; insatuClick looks up an entry by the clicked item's data.
    m_printItems.clear();
    BuildPrintSettingsMenu(submenu(QStringLiteral("atena0")), m_printItems, [this](QAction *item) { insatuClick(item); });
    // The enlargement items carry tags 50 + level and the colour items 60 + scheme.
    CheckMenuItemByTag(submenu(QStringLiteral("show1")), m_context.settings.enlargementLevel + 50);
    CheckMenuItemByTag(submenu(QStringLiteral("show2")), m_context.settings.colourScheme + 60);
}

QAction *TTelF::menuItem(const QString &name) const
{
    return TableMenuAction(m_menuBar, name);
}

QMenu *TTelF::submenu(const QString &name) const
{
    return m_menuBar->findChild<QMenu *>(name);
}

void TTelF::markMenus()
{
    // Printing and clearing the marks need at least one mark. Select-all needs an unmarked row: 10
    // rows with 10 marks turn it off.
    menuItem(QStringLiteral("atena0"))->setEnabled(m_markCount > 0);
    menuItem(QStringLiteral("searthen6"))->setEnabled(m_markCount > 0);
    menuItem(QStringLiteral("searthen5"))->setEnabled(rowCount() > m_markCount);
}

// ---- the grid ------------------------------------------------------------------

void TTelF::GridSet()
{
    // The columns are re-read from the definitions, the grid and keys are emptied, and the widths
    // are reapplied for the new field list. N3 shows only when some field carries the copy flag.
    m_columns = m_queries.columns(TeigiGdat[5]);
    SetListGridColumns(m_grid, m_columns.titles, m_columns.columnKinds());
    clearGrid();
    applyWidths();
    menuItem(QStringLiteral("N3"))->setVisible(m_columns.copyField);
}

void TTelF::applyWidths()
{
    ApplyStoredColumnWidths(m_grid, kSection, m_columns.selectList.join(u','), m_sizing);
}

void TTelF::storeWidth(int column, int width)
{
    StoreColumnWidth(kSection, m_columns.selectList.join(u','), column, width, m_sizing);
}

void TTelF::clearGrid()
{
    ClearListGrid(m_grid);
    m_keys.clear();
}

void TTelF::DataHyoji(int selectId)
{
    {
        // Drawing is held off while the rows are replaced and is turned back on before the cursor
        // moves.
        m_grid->setUpdatesEnabled(false);
        clearGrid();
        const PhoneBookQuery query =
            m_queries.list(m_columns, m_request.quickExtraction ? m_request.extractionTable : QString());
        m_keys = m_queries.keys(query);
        // A row source is set only when there is at least one entry.
        if (!m_keys.isEmpty())
            m_grid->setRowSource(m_queries.rowSource(m_columns, query, m_context.settings.weekdayWithDates));
        m_grid->setRecordCount(rowCount());
        // Text is hidden only when the setting is off and there are rows to hide.
        m_grid->setTextHidden(!m_context.settings.textShown && !m_keys.isEmpty());
        ApplyEnlargementToGrid(m_grid);
        m_grid->setUpdatesEnabled(true);
    }
    QList<int> telids;
    telids.reserve(m_keys.size());
    for (const PhoneBookKey &key : m_keys)
        telids << key.telid;
    m_grid->setGridCursor(0, CursorRowAfterRefill(telids, selectId));
    // The fill starts without marks, so the mark-dependent menus are set afresh.
    m_markCount = 0;
    markMenus();
    menuItem(QStringLiteral("teiseig"))->setEnabled(!m_keys.isEmpty());
}

int TTelF::cursorTelid() const
{
    const int row = m_grid->gridRow();
    // Grid rows are 1-based and match m_keys at row - 1. Any other row, or an empty list, gives 0,
    // which recordCommand treats as no entry.
    return row >= 1 && row <= m_keys.size() ? m_keys.at(row - 1).telid : 0;
}

void TTelF::speakRow(const QString &prefix)
{
    SpeakGridRow(prefix, m_grid, m_grid->gridColumn(), m_grid->columnKinds(), m_grid->recordCount(), m_grid->gridRow());
}

// ---- keys ----------------------------------------------------------------------

bool TTelF::kanaKeyPreview(QKeyEvent *event)
{
    KanaKeyHandlers handlers;
    handlers.modifiers = Qt::ShiftModifier | Qt::ControlModifier;
    handlers.close = [this] { close(); };
    // A kana page key steps through the reading groups on the furigana column and then says the
    // row.
    handlers.page = [this](int key, Qt::KeyboardModifiers) {
        StepKanaGroup(m_grid, key, 0, m_columns.furiganaColumn);
        speakRow(windowTitle());
        return true;
    };
    // A menu shortcut (Ctrl+A) goes on to its menu item.
    handlers.passes = [](int key, Qt::KeyboardModifiers modifiers) {
        return modifiers == Qt::ControlModifier && key == 'A';
    };
    // When furiganaColumn is 0, the reading is not shown as a column.
    return PreviewKanaKey(event, m_grid, m_columns.furiganaColumn, handlers);
}

bool TTelF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // The grid's kana keys move to the rows of that reading before any list key.
    if (receiver == m_grid && kanaKeyPreview(event))
        return true;
    ListKeyHandlers handlers = WindowListKeys(this, helpTopic(), [this] { speakRow(windowTitle()); });
    handlers.toggleMark = [this] { toggleMark(); };
    handlers.stepLevel = [this](int step) { stepEnlargement(step); };
    handlers.command = [this](int tag) { HensyuCon(tag); };
    // The Windows key number and the grid's modifier mask go through the same table that
    // keyDecision defines.
    return RunListKey(keyDecision(windowsVirtualKey(*event), gridModifier(event->modifiers())), m_menuBar, handlers);
}

void TTelF::toggleMark()
{
    // An empty list has nothing to mark.
    if (rowCount() == 0)
        return;
    QString status;
    // ToggleRowCheck updates m_markCount and fills status, which becomes the caption.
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
    SaveClientSettings(m_context.startup.computerSettingName);
}

void TTelF::HensyuCon(int tag)
{
    StopSpeech();
    // A tag shared by every list window is handled there and goes no further.
    if (runListTag(tag))
        return;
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
        // Only stored definitions rebuild the columns, and the refill puts the cursor on the first
        // row.
        if (FormDispatcher::instance().open(FieldDefinitionRequest{5}) == WriteAnswer::Stored) {
            GridSet();
            DataHyoji(0);
        }
        break;
    case 19:
        simpleExtraction();
        break;
    case 71: {
        QList<int> ids;
        // Marked rows give their entries' telids, for example marks on rows 2 and 5 give the
        // telids at key positions 1 and 4. With no marks, every listed entry is exported.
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
        // Tags 75 to 80 toggle the quick-search item that carries the same tag.
        for (QAction *item : submenu(QStringLiteral("kanityusyutuSetg"))->actions())
            if (item->data().toInt() == tag)
                toggleQuickSearch(item);
        break;
    // The window closes, so nothing is said afterwards.
    case 99:
        close();
        return;
    case 200:
        // Whether the row is said afterwards depends on AskColumnWidth's result.
        speak = AskColumnWidth(menuItem(QStringLiteral("cellWg")), m_grid, kSection, m_columns.selectList.join(u','),
                               m_sizing);
        break;
    default:
        break;
    }
    // The row and any announcement are said only while the window is visible.
    if (speak && isVisible())
        speakRow(windowTitle() + u' ' + announcement);
}

void TTelF::recordCommand(int tag)
{
    const int idno = tag == 1 ? 0 : cursorTelid();
    // Correcting or viewing needs an entry under the cursor; an addition does not, and neither
    // does tag 4.
    if (tag != 1 && tag != 4 && idno == 0) {
        AD4->Voice(QStringLiteral("登録なし"));
        return;
    }
    // The input form's own notices must not refill the list under it.
    m_poll.timer().stop();
    const std::optional<RecordRequest::Answer> answer =
        FormDispatcher::instance().open(RecordFormRequest(tag, idno, m_columns.copyField));
    if (answer) {
        // An opener (the simple extraction) puts its cursor on what was written.
        answerCaller(answer->deleted ? 0 : answer->id);
        // After a correction or a view the cursor returns to the same entry; otherwise it goes to
        // the id in the answer, such as a new entry.
        DataHyoji(tag == 2 || tag == 3 ? idno : answer->id);
        setWindowTitle(Caption(title(), rowCount(), 0));
    }
    // The poll restarts only when the speech mode is above zero.
    if (AD4->mode() > 0)
        m_poll.timer().start();
}

void TTelF::simpleExtraction()
{
    if (const std::optional<int> found = FormDispatcher::instance().open(QuickExtractionRequest{.gindex = RecordKind::PhoneEntry})) {
        // The cursor lands on the entry the extraction returned.
        DataHyoji(*found);
        setWindowTitle(Caption(title(), rowCount(), 0));
    }
}

// ---- the shared Tags ------------------------------------------------------------

void TTelF::checkListMenus()
{
    CheckMenuItemByTag(submenu(QStringLiteral("show1")), m_context.settings.enlargementLevel + 50);
    CheckMenuItemByTag(submenu(QStringLiteral("show2")), m_context.settings.colourScheme + 60);
}

void TTelF::listChanged(const ListChange &change)
{
    QString announcement;
    if (change.kind == ListChange::Enlargement) {
        announcement = enlargementAnnouncement(m_context.settings.enlargementLevel) + QStringLiteral("に変更");
        // A key's step is said at once, without the row.
        if (change.byKey) {
            StopSpeech();
            AD4->Voice(announcement);
            return;
        }
    } else if (change.kind == ListChange::Colours) {
        announcement = colourAnnouncement(m_context.settings.colourScheme);
    }
    if (isVisible())
        speakRow(windowTitle() + u' ' + announcement);
}

void TTelF::toggleQuickSearch(QAction *item)
{
    QMenu *menu = submenu(QStringLiteral("kanityusyutuSetg"));
    if (!item || !menu)
        return;
    // An item becomes checkable on its first toggle. The names of all checked items, joined by
    // ";", are stored and saved.
    item->setCheckable(true);
    item->setChecked(!item->isChecked());
    QStringList names;
    for (QAction *a : menu->actions())
        if (a->isChecked())
            names << a->objectName();
    m_context.settings.phoneQuickSearchFields = names.join(u';');
    saveSettings();
}

void TTelF::insatuClick(QAction *item)
{
    if (!item)
        return;
    StopSpeech();
    const PrintJobParameter layout =
        PrintJobParameter::fromText(GetListItem(m_printItems, QStringLiteral(";"), item->data().toInt()));
    // The lambda copies the keys and the context, so rows map to the entries as they were when the
    // print began. Rows outside that list, or a null AD4, give no fields.
    const QList<PhoneBookKey> keys = m_keys;
    PrintCheckedRows(layout, m_grid, m_grid->columnKinds(), [keys, context = m_context](int row) -> QList<ContactField> {
        if (!AD4 || row < 1 || row > keys.size())
            return {};
        return ContactFieldList(context.session, 5, keys.at(row - 1).telid);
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
        // The poll is held while the restore message is shown.
        m_poll.holdWhile([] { tell(kRestoreMessage); });
        break;
    case NoticeAction::None:
        break;
    }
    const QString text = NoticeAnnouncement(action);
    // The announcement is said only when notice speech is turned on.
    if (!text.isEmpty() && m_context.settings.noticeSpeech) {
        StopSpeech();
        AD4->Voice(text);
    }
}

void TTelF::closeEvent(QCloseEvent *event)
{
    // Stopping the timer keeps a notice from refilling the list after the window closes.
    m_poll.timer().stop();
    ListDialog::closeEvent(event);
}

} // namespace quenlar
