// The data table window's menu bar, its commands by Tag and its keys; the
// rules come from DataTableCommands.

#include "records/datatable/DataTableWindow.h"

#include "core/data/AccountRequests.h"
#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/MemoViewer.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "printing/definitions/CheckedRowsPrint.h"
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/ListExports.h"
#include "core/listwindows/ListMenus.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/StandardControlSpeech.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "printing/definitions/PrintParameter.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>

namespace quenlar {

using namespace datatable;

namespace {

// Holds the CSV import factory in a function-local static that is built on first use.
// setCsvImportFactory replaces it, and csvImport does nothing while it is empty.
TMainF::CsvImportFactory &csvImportFactory()
{
    static TMainF::CsvImportFactory factory;
    return factory;
}

// Makes a window for one call, shows it modally and tells whether it
// answered that it stored something.
bool storedIn(const std::function<QWidget *()> &make)
{
    // The call is declared outside the inner block so its answer can still be read after the modal
    // window has closed.
    FormCall call;
    QWidget *window = nullptr;
    {
        // make runs inside the FormCallScope, and the scope closes again before the modal wait
        // begins.
        FormCallScope scope(call);
        window = make();
    }
    // A factory that builds no window counts as nothing stored, and nothing is shown.
    if (!window)
        return false;
    FormDispatcher::showModalAndWait(window);
    // A missing answer counts as not stored, so the caller skips its reload.
    return call.answer<bool>().value_or(false);
}

// Same pattern as the CSV factory. monthSettings returns early while this one is empty.
TMainF::WindowFactory &recentMonthsFactory()
{
    static TMainF::WindowFactory factory;
    return factory;
}

// Groups of Tags whose items are ticked one at a time.
const QList<std::pair<int, int>> kTickGroups = {{21, 23}, {26, 28}, {33, 34}, {51, 58},
                                                {61, 68}, {111, 112}, {120, 121}};

} // namespace

// Replaces the shared factory for every later csvImport call.
void TMainF::setCsvImportFactory(CsvImportFactory factory)
{
    csvImportFactory() = std::move(factory);
}

void TMainF::setRecentMonthsFactory(WindowFactory factory)
{
    recentMonthsFactory() = std::move(factory);
}

// ---- menus ---------------------------------------------------------------------

void TMainF::buildMenus()
{
    // The bar shows its top menus; what is in them is built when a menu, a
    // key or a command first needs it, off the way to the first row.
    if (m_menuBar)
        return;
    // Only the top-level menus are built here. Each menu's aboutToShow runs fillMenus, which after
    // its first full run returns straight after ensureLowerGrids.
    m_menuBar = BuildTableMenuBarTop(this, MenuTable());
    for (QAction *top : m_menuBar->actions())
        if (QMenu *menu = top->menu())
            connect(menu, &QMenu::aboutToShow, this, [this] { fillMenus(); });
    // The bar is attached only when the window's layout is a QBoxLayout; otherwise it is built but
    // not placed.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->setMenuBar(m_menuBar);
}

// ensureLowerGrids runs on every call, but the rest runs only until m_menusFilled is set.
// buildMenus comes first because a key or command can arrive before any menu has been shown and
// before the bar exists.
void TMainF::fillMenus()
{
    ensureLowerGrids();
    if (m_menusFilled)
        return;
    buildMenus();
    // The flag is set before anything below calls menuItem or submenu, because each of those calls
    // fillMenus again and would otherwise recurse without end.
    m_menusFilled = true;
    FillTableMenuBar(m_menuBar, this, MenuTable(), [this](QAction *action) { HenClick(action); });
    menuItem(QStringLiteral("cellWg"))->setVisible(m_context.settings.cellWidthMenu);
    menuItem(QStringLiteral("memoopen"))->setVisible(false);
    // The caption is rebuilt only when grid 1 has a window title in TeigiGdat[1].
    if (QAction *yotei1g = menuItem(QStringLiteral("yotei1g")); yotei1g && !TeigiGdat[1].windowTitle.isEmpty())
        yotei1g->setText(appointmentCaption(TeigiGdat[1].windowTitle));
    // buildRuntimeMenus finds its submenus by name in the filled bar, so it must follow
    // FillTableMenuBar.
    buildRuntimeMenus();
    // The states the items would have taken while the window opened.
    checkMenus();
    // These three go through menusAtHand, which now passes because m_menusFilled is already true.
    afterRefillMenus();
    entryMenus();
}

// Returns false only while the menus are unfilled and the window has not finished opening.
// Otherwise it fills them (a no-op after the first time) and reports whether a bar exists.
bool TMainF::menusAtHand()
{
    // While the window opens the items are not there yet: fillMenus sets
    // them from the state the window ends up in.
    if (!m_menusFilled && !m_opened)
        return false;
    fillMenus();
    return m_menuBar != nullptr;
}

void TMainF::buildRuntimeMenus()
{
    // Date view items and recent-month items share this handler, so their Tags go through
    // HensyuCon like the fixed items.
    auto henClick = [this](QAction *item) { HenClick(item); };
    BuildDateViewMenus(QStringLiteral("56"), m_menuBar, false, 0, henClick);
    BuildSelectionSettingsMenu(submenu(QStringLiteral("selectset0")), [this](QAction *item) { SelectClick(item); });
    // A click ticks the item itself; the Tag command stores the ticks. The
    // item "kani" has no Tag of its own.
    BuildQuickSearchMenu(submenu(QStringLiteral("kanityusyutuSetg")), 1, m_context.settings.patientQuickSearchFields,
                         [this](QAction *item) { toggleQuickSearch(item); }, henClick);
    // Both lists are emptied before the print menus are rebuilt, so they hold only this build's
    // entries. AtenaClick indexes m_addressItems by the clicked item's data.
    m_receiptItems.clear();
    m_addressItems.clear();
    BuildPrintSettingsMenu(submenu(QStringLiteral("file0")), m_receiptItems, [this](QAction *item) { insatuClick(item); });
    BuildPrintSettingsMenu(submenu(QStringLiteral("atena0")), m_addressItems, [this](QAction *item) { AtenaClick(item); });
    BuildRecentMonthsMenu(submenu(QStringLiteral("new_kanjyag")), henClick);
}

// Calls fillMenus first so lookups work before any menu has been opened. A name that is not found
// returns null and is not cached, so a later call searches the bar again.
QAction *TMainF::menuItem(const QString &name)
{
    fillMenus();
    // Every refill of a grid sets items: each is looked for once, not
    // through the whole bar each time.
    if (QAction *known = m_menuItems.value(name))
        return known;
    QAction *found = TableMenuAction(m_menuBar, name);
    if (found)
        m_menuItems.insert(name, found);
    return found;
}

// Cached like menuItem. Returns null when there is no bar or no child QMenu has that object name.
QMenu *TMainF::submenu(const QString &name)
{
    fillMenus();
    if (QMenu *known = m_submenus.value(name))
        return known;
    QMenu *found = m_menuBar ? m_menuBar->findChild<QMenu *>(name) : nullptr;
    if (found)
        m_submenus.insert(name, found);
    return found;
}

void TMainF::checkMenus()
{
    if (!menusAtHand())
        return;
    // Each setting picks one Tag in its group. For example, activeFilter 2 gives 22, colourScheme
    // 3 gives 63, splitScreen true gives 33 and blankCellReading false gives 112.
    const QList<int> ticked = {m_context.settings.activeFilter + 20,
                               m_context.settings.dateReading + 25,
                               m_context.settings.splitScreen ? 33 : 34,
                               m_context.settings.enlargementLevel + 50,
                               m_context.settings.colourScheme + 60,
                               m_context.settings.blankCellReading ? 111 : 112,
                               m_context.settings.quickExtractionListKind ? 120 : 121};
    // Walks every action under the bar. Holders of submenus and items without data carry no Tag
    // and are skipped.
    for (QAction *action : m_menuBar->findChildren<QAction *>()) {
        if (action->menu() || !action->data().isValid())
            continue;
        const int tag = action->data().toInt();
        // An item in a tick group becomes checkable and is ticked only when its Tag is the one
        // picked above. Items outside every group keep their state.
        for (const auto &[low, high] : kTickGroups) {
            if (tag >= low && tag <= high) {
                action->setCheckable(true);
                action->setChecked(ticked.contains(tag));
            }
        }
    }
    // The item is hidden while quickExtractionListKind is set.
    if (QAction *item = menuItem(QStringLiteral("chkhenkog")))
        item->setVisible(!m_context.settings.quickExtractionListKind);
}

// TeigiGdat is read from index 1, so entry n holds grid n's title.
QStringList TMainF::kindTitles() const
{
    return {TeigiGdat[1].windowTitle, TeigiGdat[2].windowTitle, TeigiGdat[3].windowTitle};
}

// A snapshot of the three grids for the rule functions, with grid n at index n-1. ensureLowerGrids
// comes first because grids 2 and 3 are read.
datatable::GridsView TMainF::view() const
{
    ensureLowerGrids();
    GridsView v;
    v.currentGrid = m_currentGrid;
    for (int n = 1; n <= 3; ++n) {
        v.rowCounts[n - 1] = int(m_keys[n - 1].size());
        v.cursor[n - 1] = cursorKey(n);
        v.copyField[n - 1] = m_columns[n - 1].copyField;
    }
    return v;
}

void TMainF::entryMenus()
{
    if (!menusAtHand())
        return;
    // Every decision is made by entryMenuState from the snapshot, the mark count, the request's
    // quick-extraction flag and the grid titles; the rest of this method only applies it.
    const EntryMenuState s = entryMenuState(view(), m_markCount, m_request.quickExtraction, kindTitles());
    submenu(QStringLiteral("searthen0"))->setTitle(s.editMenuTitle);
    QAction *add2g = menuItem(QStringLiteral("add2g"));
    add2g->setVisible(s.add2Visible);
    if (!s.add2Caption.isEmpty())
        add2g->setText(s.add2Caption + QStringLiteral("\tCtrl+F2"));
    for (const char *name : {"teiseig", "enterg", "searthen5", "cellCopyg"})
        menuItem(QString::fromLatin1(name))->setEnabled(s.correctEnabled);
    // Always disabled here; markMenus enables it from the mark count.
    menuItem(QStringLiteral("searthen6"))->setEnabled(false);
    menuItem(QStringLiteral("atena0"))->setEnabled(s.addressEnabled);
    menuItem(QStringLiteral("dataprintg"))->setEnabled(s.dataPrintEnabled);
    for (const char *name : {"kadoug", "kanityusyutuSetg", "chkhenkog"})
        menuItem(QString::fromLatin1(name))->setEnabled(s.grid1Only);
    menuItem(QStringLiteral("Tyu0"))->setEnabled(s.extractionEnabled);
    menuItem(QStringLiteral("new_kanjyag"))->setEnabled(s.extractionEnabled);
    menuItem(QStringLiteral("yotei1g"))->setEnabled(s.appointmentEnabled);
    menuItem(QStringLiteral("meisairyosyug"))->setEnabled(s.itemisedEnabled);
    if (!s.nextCaption.isEmpty())
        menuItem(QStringLiteral("dataidog"))->setText(s.nextCaption);
    if (!s.previousCaption.isEmpty())
        menuItem(QStringLiteral("SiftTab1"))->setText(s.previousCaption);
    // Ends by bringing the memo item into line with the current grid's cursor column.
    updateMemoItem(m_currentGrid, m_grids[m_currentGrid - 1]->gridColumn());
}

void TMainF::markMenus()
{
    // Run after each change of marks: toggleMark, markAll, selectGrid1Row and a printed receipt.
    if (!menusAtHand())
        return;
    const MarkMenuState s = markMenuState(m_currentGrid, m_markCount, rowCount(m_currentGrid), TeigiGdat[3].windowTitle);
    menuItem(QStringLiteral("atena0"))->setEnabled(s.addressEnabled);
    menuItem(QStringLiteral("dataprintg"))->setEnabled(s.dataPrintEnabled);
    menuItem(QStringLiteral("searthen5"))->setEnabled(s.markAllEnabled);
    menuItem(QStringLiteral("searthen6"))->setEnabled(s.unmarkAllEnabled);
    // The set4 item and the set4 submenu get the same caption. insatuClick later reads the submenu
    // title to choose treatment mode.
    menuItem(QStringLiteral("set4"))->setText(s.receiptCaption);
    submenu(QStringLiteral("set4"))->setTitle(s.receiptCaption);
    menuItem(QStringLiteral("meisairyosyug"))->setEnabled(s.itemisedEnabled);
}

void TMainF::afterRefillMenus()
{
    if (!menusAtHand())
        return;
    // The two appointment items need at least one patient key in grid 1. teiseig needs a key in
    // the current grid.
    const bool patients = !m_keys[0].isEmpty();
    menuItem(QStringLiteral("yotei1g"))->setEnabled(patients);
    menuItem(QStringLiteral("yotei2g"))->setEnabled(patients);
    menuItem(QStringLiteral("teiseig"))->setEnabled(!m_keys[m_currentGrid - 1].isEmpty());
}

void TMainF::updateMemoItem(int n, int column)
{
    if (!menusAtHand())
        return;
    QAction *memo = menuItem(QStringLiteral("memoopen"));
    // Only the current grid drives the item; calls for other grids are ignored.
    if (!memo || n != m_currentGrid)
        return;
    const mmc field = m_columns[n - 1].columnField(column);
    // Visible only for a real column (above 0) whose field has control code M, and only when the
    // grid has rows. showCellMemo uses this visibility as its gate.
    const bool visible = column > 0 && field.controlCode == u"M" && !m_keys[n - 1].isEmpty();
    memo->setVisible(visible);
    // The caption starts with the column's header cell in row 0.
    if (visible)
        memo->setText(m_grids[n - 1]->cell(column, 0) + QStringLiteral("のメモ表示\tCtrl+F4"));
}

// ---- commands ------------------------------------------------------------------

void TMainF::HenClick(QAction *item)
{
    ensureLowerGrids();
    if (!item)
        return;
    // A ticked item shows the setting; the command ticks it, not the click.
    if (item->isCheckable())
        item->setChecked(!item->isChecked());
    // The Tag is kept in the item's data; data that is not an integer gives Tag 0.
    HensyuCon(item->data().toInt());
}

void TMainF::saveSettings()
{
    // Settings are stored under the computer setting name from the startup record.
    SaveClientSettings(m_context.startup.computerSettingName);
}

void TMainF::openForm(const QString &kind, const QString &text)
{
    // Does nothing while AD4 is null.
    if (AD4)
        AD4->EtcFormOpen(kind, text);
}

void TMainF::HensyuCon(int tag)
{
    ensureLowerGrids();
    // Speech is stopped first so the coming announcement does not overlap what was being read.
    StopSpeech();
    // Tags handled by the shared list handlers are taken first and never reach the command table
    // below.
    if (runListTag(tag))
        return;
    const TagCommand command = commandOfTag(tag);
    if (command.command == Command::Close) {
        close();
        return;
    }
    QString announcement;
    bool speak = true;
    // switchSetting is given the settings to change. When it reports a setting switch,
    // settingSwitched persists it and builds the announcement instead of running a command.
    if (switchSetting(command, m_context.settings))
        announcement = settingSwitched(command);
    else
        speak = runCommand(command, announcement);
    // runCommand returning false silences this. For example, moveGrid has moved the focus, or a
    // refused fiscal year was already spoken. The announcement comes before the title, as in a
    // cell copy.
    if (speak && isVisible())
        GridYmiageCon(announcement + windowTitle());
}

QString TMainF::settingSwitched(const TagCommand &command)
{
    // Order matters: the ticks are redrawn, the split screen is laid out again, settings are
    // saved, and for the active filter grid 1 is reloaded at the cursor patient before the
    // announcement reads the new title.
    checkMenus();
    if (command.command == Command::SplitScreen)
        GamenBukatu();
    saveSettings();
    if (command.command == Command::ActiveFilter) {
        DataHyoji(cursorKey(1).patientId, 0, 0, 1);
        setWindowTitle(patientsCaption());
    }
    return switchAnnouncement(command, windowTitle());
}

bool TMainF::runCommand(const TagCommand &command, QString &announcement)
{
    // The result tells HensyuCon whether to speak. It is true for every case except Record,
    // MoveGrid and ColumnWidth, which pass on their own results.
    switch (command.command) {
    case Command::Record:
        return recordCommand(command.tag);
    case Command::MarkAll:
        markAll(command.on);
        break;
    case Command::Memo:
        showCellMemo();
        break;
    case Command::CellCopy:
        copyCell();
        announcement = QStringLiteral("セルコピー");
        break;
    case Command::QuickExtraction:
        simpleExtraction();
        break;
    case Command::Calendar:
    case Command::Definitions:
    case Command::CheckTable:
        openSettingsWindow(command);
        break;
    case Command::AppointmentBook:
        appointmentBook(command.tag);
        break;
    case Command::MoveGrid:
        // Entering the grid speaks it.
        return !moveGrid(command.tag);
    case Command::AddressExport:
        ExportAddressCsv(QStringLiteral("カルテ"), QStringLiteral("user_t"), addressExportPatients());
        break;
    case Command::CsvImport:
        csvImport();
        break;
    case Command::ItemisedReceipt:
        itemisedReceipt();
        break;
    case Command::QuickSearchField:
        quickSearchField(command.tag);
        break;
    case Command::RecentMonths:
        recentMonths(command.tag);
        break;
    case Command::MonthSettings:
        monthSettings();
        break;
    case Command::DataPrint:
        dataPrint();
        break;
    case Command::ColumnWidth:
        // The width key is the grid number appended to MainF_, for example MainF_2 for grid 2.
        return AskColumnWidth(menuItem(QStringLiteral("cellWg")), m_grids[m_currentGrid - 1],
                              QStringLiteral("MainF_") + QString::number(m_currentGrid),
                              m_columns[m_currentGrid - 1].fieldListText(), m_sizing);
    default:
        break;
    }
    return true;
}

QString TMainF::patientsCaption() const
{
    // For example, a title X with 12 rows in grid 1 gives "X 12件".
    return TeigiGdat[1].windowTitle + u' ' + QString::number(rowCount(1)) + QStringLiteral("件");
}

void TMainF::showCellMemo()
{
    // Acts only when updateMemoItem has shown the item, that is, on a memo column of a grid with
    // rows.
    if (!menuItem(QStringLiteral("memoopen"))->isVisible())
        return;
    SpokenGrid *g = m_grids[m_currentGrid - 1];
    // Passes the cursor cell's text together with its column header from row 0.
    AD4->setumeimemoopen(g->cell(g->gridColumn(), g->gridRow()), g->cell(g->gridColumn(), 0));
}

void TMainF::copyCell()
{
    SpokenGrid *g = m_grids[m_currentGrid - 1];
    // Copies the text of the cursor cell of the current grid as shown.
    QGuiApplication::clipboard()->setText(g->cell(g->gridColumn(), g->gridRow()));
}

// The calendar, the field definitions and the check-change table.
void TMainF::openSettingsWindow(const TagCommand &command)
{
    // The calendar opens through AD4 with the kind and text that formRequest derives. The other
    // two windows reload only when they answer Stored: new definitions rebuild the current grid,
    // while the check table reloads the whole table from the first patient and retitles it.
    if (command.command == Command::Calendar) {
        const FormRequest request = formRequest(command.tag, view());
        openForm(request.kind, request.text);
    } else if (command.command == Command::Definitions) {
        if (FormDispatcher::instance().open(FieldDefinitionRequest{m_currentGrid}) == WriteAnswer::Stored)
            definitionsChanged();
    } else if (FormDispatcher::instance().open(CheckTableRequest{m_currentGrid}) == WriteAnswer::Stored) {
        DataHyoji(0, 0, 0, 1);
        setWindowTitle(patientsCaption());
    }
}

bool TMainF::moveGrid(int tag)
{
    // Returns false when the target is already the current grid or is disabled. HensyuCon then
    // speaks the title itself.
    const int target = nextGrid(tag, view());
    if (target == m_currentGrid || !m_grids[target - 1]->isEnabled())
        return false;
    m_grids[target - 1]->setFocus(Qt::TabFocusReason);
    return true;
}

void TMainF::quickSearchField(int tag)
{
    // Only the first item with the Tag is flipped and stored; when no item matches, nothing
    // changes.
    for (QAction *item : submenu(QStringLiteral("kanityusyutuSetg"))->actions()) {
        if (item->data().toInt() == tag) {
            item->setCheckable(true);
            item->setChecked(!item->isChecked());
            toggleQuickSearch(item);
            return;
        }
    }
}

// The marked patients, or every listed patient when none is marked.
QList<int> TMainF::addressExportPatients() const
{
    // With nothing marked, every key of grid 1 is passed with an empty mark list.
    const QList<int> marked = m_grids[0]->markedRows();
    if (marked.isEmpty())
        return datatable::addressExportIds(m_keys[0].all(), marked);
    // Marked rows were shown, so their keys are at hand.
    QList<DataTableRowKey> rows;
    // The list is indexed by row, so rows[row - 1] holds that row's key and unmarked slots stay
    // default. For example, marks {2, 5} give five entries with only the 2nd and 5th filled. Marks
    // outside the grid are skipped.
    for (const int row : marked) {
        if (row < 1 || row > m_keys[0].size())
            continue;
        // The list only grows, so a mark lower than one already seen fits in the existing size.
        if (rows.size() < row)
            rows.resize(row);
        rows[row - 1] = m_keys[0].at(row - 1);
    }
    return datatable::addressExportIds(rows, marked);
}

// Gives the id for the cursor to land on should the cursor row go: the next row, or the row before
// when the cursor is on the last row. With 5 rows, cursor row 2 reads at(2), which is row 3, and
// cursor row 5 reads at(3), which is row 4.
int TMainF::neighbourId(int n) const
{
    const DataTableKeys &keys = m_keys[n - 1];
    const int row = m_grids[n - 1]->gridRow();
    // Returns 0 with fewer than two rows or with the cursor outside the keys.
    if (row < 1 || row > keys.size() || keys.size() < 2)
        return 0;
    const DataTableRowKey k = keys.at(row < keys.size() ? row : row - 2);
    // Grid 1 gives the patient id, grid 2 the complaint id and grid 3 the treatment id.
    return n == 1 ? k.patientId : n == 2 ? k.complaintId : k.treatmentId;
}

bool TMainF::recordCommand(int tag)
{
    const GridsView v = view();
    const int n = m_currentGrid;
    // A refused command still returns true, so the title is spoken.
    if (!recordCommandAllowed(tag, v))
        return true;
    const RecordTarget target = recordTarget(tag, v);
    // A refused fiscal year was said already.
    if (target.fiscalCheck && !AD4->nendojikokuchk(target.hizuke, false))
        return false;
    const QList<ContactField> contacts =
        tag == 4 ? ContactFieldList(m_context.session, 1, target.kkid) : QList<ContactField>();
    // Where the cursor goes should the record be deleted in the form.
    const int afterDeletion = neighbourId(n);
    // The poll timer is stopped while the form is open and started again afterwards only when
    // AD4's mode is positive.
    m_poll.timer().stop();
    const std::optional<RecordRequest::Answer> answer =
        FormDispatcher::instance().open(recordFormRequest(tag, n, target, contacts, v.copyField[n - 1]));
    if (AD4->mode() > 0)
        m_poll.timer().start();
    // No answer means nothing was written, so nothing is reloaded.
    if (!answer)
        return true;
    // An opener (the simple extraction) puts its cursor on what was written.
    answerCaller(answer->deleted ? 0 : answer->id);
    // After a deletion the cursor goes to the neighbour found before the form opened; otherwise it
    // goes to the written record.
    const int selectId = answer->deleted ? afterDeletion : answer->id;
    {
        // m_refreshing stays true during the reload and goes back to its earlier value when the
        // block ends.
        QScopedValueRollback<bool> refresh(m_refreshing, true);
        // Lower grids need their parent ids: grid 2 needs kkid, and grid 3 needs both kkid and
        // krid.
        if (n == 1)
            DataHyoji(selectId, 0, 0, 1);
        else if (n == 2)
            DataHyoji(selectId, target.kkid, 0, 2);
        else
            DataHyoji(selectId, target.kkid, target.krid, 3);
        // Once the complaints grid is empty, grid 3 has no parent row and is cleared.
        if (n == 2 && m_keys[1].isEmpty())
            clearGrid(3);
    }
    updateEnables();
    setWindowTitle(captionOf(n));
    return true;
}

void TMainF::markAll(bool select)
{
    SpokenGrid *g = m_grids[m_currentGrid - 1];
    // m_markCount is handed to CheckAllGridRows and then used for the title and the menus.
    CheckAllGridRows(g, m_markCount, select, rowCount(m_currentGrid));
    setWindowTitle(GridSpeech::statusText(TeigiGdat[m_currentGrid].windowTitle, rowCount(m_currentGrid), m_markCount));
    markMenus();
}

void TMainF::toggleMark()
{
    const int n = m_currentGrid;
    SpokenGrid *g = m_grids[n - 1];
    // An empty grid has nothing to mark.
    if (rowCount(n) == 0)
        return;
    const GridColumns &c = m_columns[n - 1];
    // In grid 3 with a receipt column, a positive number in the column at index captions.size() -
    // 1 of the cursor row blocks the toggle and is voiced instead.
    if (n == 3 && c.receiptColumn && StrToIntSafe(g->cell(int(c.captions.size()) - 1, g->gridRow())) > 0) {
        AD4->Voice(QStringLiteral("領収書ﾅﾝﾊﾞｰあり"));
        return;
    }
    QString status;
    ToggleRowCheck(g, m_markCount, n, status, rowCount(n));
    // For grids 2 and 3 the status starts with the name from grid 1's cursor row and
    // m_captionPrefix. With no name column the name is empty.
    if (n >= 2) {
        const int nameColumn = m_columns[0].nameColumn;
        const QString name = nameColumn > 0 ? m_grids[0]->cell(nameColumn, m_grids[0]->gridRow()) : QString();
        status = name + QStringLiteral("様 ") + m_captionPrefix + status;
    }
    setWindowTitle(status);
    markMenus();
}

void TMainF::simpleExtraction()
{
    const std::optional<int> found = FormDispatcher::instance().open(QuickExtractionRequest{.gindex = RecordKind::Patient});
    // The list-kind setting decides what the answer means: a record to reload grid 1 around, or a
    // patient to find among the keys already loaded.
    if (m_context.settings.quickExtractionListKind) {
        // The search led to a data table of its own: what was written there.
        if (found)
            DataHyoji(*found, 0, 0, 1);
    } else if (found) {
        const int patient = *found;
        // A patient id of 0 or less, or a result of 0 after adding 1, counts as not found and is
        // told rather than selected.
        const int row = patient > 0 ? m_keys[0].indexOf(1, patient) + 1 : 0;
        if (row > 0)
            selectGrid1Row(row);
        else
            tell(QStringLiteral("該当の患者がありません"));
    }
    // The timer is restarted under the same condition as in recordCommand.
    if (AD4->mode() > 0)
        m_poll.timer().start();
}

void TMainF::selectGrid1Row(int row)
{
    {
        QScopedValueRollback<bool> refresh(m_refreshing, true);
        // The cursor moves inside the m_refreshing block. Grid1datahyoji then loads the row's
        // lower grids and markMenus follows the new row.
        m_grids[0]->setGridCursor(m_grids[0]->gridColumn(), row);
    }
    Grid1datahyoji(1, row);
    markMenus();
}

void TMainF::definitionsChanged()
{
    const int n = m_currentGrid;
    // GridSet empties the grid: its rows come back with the record that was at the cursor.
    const DataTableRowKey key = cursorKey(n);
    // Checked before GridSet. A grid that was empty stays empty and is not reloaded.
    const bool hadRows = rowCount(n) > 0;
    GridSet(QString::number(n));
    if (hadRows) {
        // Each grid is reloaded with the parent ids from the saved cursor key.
        if (n == 1)
            DataHyoji(key.patientId, 0, 0, 1);
        else if (n == 2)
            DataHyoji(key.complaintId, key.patientId, 0, 2);
        else
            DataHyoji(key.treatmentId, key.patientId, key.complaintId, 3);
    }
    // The columns may have changed, so the entry items and the memo item are set again.
    entryMenus();
}

void TMainF::appointmentBook(int tag)
{
    // The patient is captured before the book opens, because its contact fields are read back for
    // that patient.
    const int patient = cursorKey(1).patientId;
    AppointmentBookRequest request = appointmentBookRequest(tag, view());
    request.quickExtraction = m_request.quickExtraction;
    // Stops unless the book answers true and grid 1 has rows.
    if (!openRequest(request).value_or(false) || rowCount(1) == 0)
        return;
    // The patient's contact fields may have changed in the book.
    const int row = m_grids[0]->gridRow();
    for (const ContactField &field : ContactFieldList(m_context.session, 1, patient)) {
        // Field list positions start at 0 and grid columns at 1. A field not in the list gives
        // column 0 and fails the range check.
        const int column = int(m_columns[0].fieldList.indexOf(field.first)) + 1;
        if (column >= 1 && column <= m_columns[0].columns.size())
            m_grids[0]->setCell(column, row, field.second);
    }
}

void TMainF::itemisedReceipt()
{
    QList<ReceiptPatient> patients;
    const GridColumns &c = m_columns[0];
    // Only marked rows of grid 1 inside the key range are used. The name and honorific cells are
    // read only when their columns are configured (above 0).
    for (int row : m_grids[0]->markedRows()) {
        if (row < 1 || row > m_keys[0].size())
            continue;
        patients << ReceiptPatient{m_keys[0].at(row - 1).patientId,
                                   c.nameColumn > 0 ? m_grids[0]->cell(c.nameColumn, row) : QString(),
                                   c.honorificColumn > 0 ? m_grids[0]->cell(c.honorificColumn, row) : QString()};
    }
    openRequest(PeriodRequest{.receipt = true, .patientList = itemisedReceiptText(patients, c.honorificColumn)});
}

void TMainF::csvImport()
{
    // The chooser starts from special folder 5. A cancel or an empty path ends the import.
    QString file = GetSpecialFolder(5);
    if (!AppContext::instance().fileChooser().chooseOpenFile(QStringLiteral("CSVデータの取り込み"),
                                                             QStringLiteral("Csv files (*.csv *.CSV)"), file)
        || file.isEmpty())
        return;
    if (!csvImportFactory())
        return;
    // The grid is captured so the factory call inside storedIn sees the grid the import was
    // started from.
    const int grid = m_currentGrid;
    // Records came in: the grids show them.
    if (storedIn([&] { return csvImportFactory()(file, grid); })) {
        DataHyoji(0, 0, 0, 1);
        setWindowTitle(patientsCaption());
    }
}

void TMainF::recentMonths(int tag)
{
    // The choice is derived from the Tag and the stored month list. The item is ticked and saved,
    // then grid 1 is reloaded with no cursor id.
    m_context.settings.recentMonthsChoice = recentMonthsChoice(tag, m_context.settings.recentMonths);
    CheckMenuItemByTag(submenu(QStringLiteral("new_kanjyag")), tag);
    saveSettings();
    DataHyoji(0, 0, 0, 1);
}

void TMainF::monthSettings()
{
    // Runs only when a factory exists and its window stored new settings.
    if (!recentMonthsFactory() || !storedIn([this] { return recentMonthsFactory()(m_context); }))
        return;
    QMenu *months = submenu(QStringLiteral("new_kanjyag"));
    // The month list may have changed, so the submenu is rebuilt before anything is ticked.
    BuildRecentMonthsMenu(months, [this](QAction *item) { HenClick(item); });
    // Keeps Tag 100 unless an item tagged 101 to 109 has text equal to the positive stored choice,
    // in which case the last such item wins. For example, choice 6 with an item "6" tagged 104
    // ticks 104.
    int tag = 100;
    for (QAction *item : months->actions())
        if (item->data().toInt() > 100 && item->data().toInt() < 110
            && StrToIntSafe(item->text()) == m_context.settings.recentMonthsChoice && m_context.settings.recentMonthsChoice > 0)
            tag = item->data().toInt();
    CheckMenuItemByTag(months, tag);
    // The reload keeps the cursor on grid 1's current patient.
    DataHyoji(cursorKey(1).patientId, 0, 0, 1);
}

QString TMainF::cursorCell(int n, const QString &field) const
{
    const GridColumns &c = m_columns[n - 1];
    // The field name is matched case-insensitively and the first match wins. Columns are numbered
    // from 1. An empty grid or an unknown field gives an empty string.
    for (int column = 1; column <= c.columns.size(); ++column) {
        if (c.columns.at(column - 1).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return rowCount(n) > 0 ? m_grids[n - 1]->cell(column, m_grids[n - 1]->gridRow()) : QString();
    }
    return QString();
}

QString TMainF::dataprintdataset()
{
    ensureLowerGrids();
    // The layout text comes from the settings rows. dataPrintText fills it with cursor cells of
    // any grid through the callback.
    const QString layout =
        SettingsRows::current().textOf(QStringLiteral("印刷設定"), QStringLiteral("データプリント"), QStringLiteral("memo1"));
    return dataPrintText(layout, m_currentGrid, [this](int g, const QString &f) { return cursorCell(g, f); },
                         kindTitles());
}

void TMainF::dataPrint()
{
    // Exactly one marked row in the current grid is required; otherwise the user is told and
    // nothing prints.
    if (m_grids[m_currentGrid - 1]->markedRows().size() != 1) {
        tell(QStringLiteral("チェックは１つだけにしてください。"));
        return;
    }
    const QString text = dataprintdataset();
    // An empty text means no layout is set up, and the user is told.
    if (text.isEmpty()) {
        const QString message = QStringLiteral("データプリントの印刷設定がありません。");
        tell(message);
        return;
    }
    openRequest(PrintRequest{{.parameterText = text}});
}

void TMainF::toggleQuickSearch(QAction *item)
{
    QMenu *menu = submenu(QStringLiteral("kanityusyutuSetg"));
    if (!item || !menu)
        return;
    // The stored list is rebuilt from every checked item in the submenu, not only the clicked one.
    // For example, checked items a and b store "a;b".
    QStringList names;
    for (QAction *each : menu->actions())
        if (each->isChecked())
            names << each->objectName();
    m_context.settings.patientQuickSearchFields = names.join(u';');
    saveSettings();
}

// ---- the shared Tags ------------------------------------------------------------

QList<SpokenGrid *> TMainF::listGrids()
{
    // Grids 2 and 3 may not exist yet, so they are ensured before all three are handed out.
    ensureLowerGrids();
    return {m_grids[0], m_grids[1], m_grids[2]};
}

void TMainF::applyListWidths()
{
    // The stored widths are read once and applied to each of the three grids.
    const QString widths = StoredListColumnWidths();
    for (int n = 1; n <= 3; ++n)
        applyWidths(n, widths);
}

void TMainF::listChanged(const ListChange &change)
{
    QString announcement;
    // Kinds without a case of their own leave the announcement empty, so only the title is spoken.
    switch (change.kind) {
    case ListChange::DateReading:
        announcement = dateReadingAnnouncement(m_context.settings.dateReading);
        break;
    case ListChange::Enlargement:
        announcement = enlargementAnnouncement(m_context.settings.enlargementLevel);
        // A key's step is said at once, without the row.
        if (change.byKey) {
            StopSpeech();
            AD4->Voice(announcement);
            return;
        }
        break;
    case ListChange::Colours:
        announcement = colourAnnouncement(m_context.settings.colourScheme);
        break;
    default:
        break;
    }
    // Nothing is spoken while the window is hidden.
    if (isVisible())
        GridYmiageCon(announcement + windowTitle());
}

// ---- print items and lists --------------------------------------------------------

void TMainF::insatuClick(QAction *item)
{
    ensureLowerGrids();
    if (!item)
        return;
    StopSpeech();
    const QString caption = item->text();
    int idno = 0;
    QString memo;
    // idno and memo are filled by the call from the caption of the clicked item.
    AD4->Setjyohosyutoku(QStringLiteral("印刷設定"), QStringLiteral("領収設定"), caption, idno, memo);
    const PrintJobParameter layout{QStringLiteral("領収設定"), idno, caption};
    const QString name = m_queries.patientName(cursorKey(1).patientId);
    const QString treatmentTitle = TeigiGdat[3].windowTitle;
    // Treatment mode holds only when grid 3 has a title and the set4 title, set by markMenus,
    // contains it. Only in that mode are treatment ids collected.
    const bool treatmentMode = !treatmentTitle.isEmpty() && submenu(QStringLiteral("set4"))->title().contains(treatmentTitle);
    QList<qint64> ids;
    QList<QStringList> cells;
    // Marks are always read from grid 3, whatever grid is current. Every column from 0 is copied
    // for each marked row.
    SpokenGrid *g = m_grids[2];
    for (int row : g->markedRows()) {
        if (row < 1 || row > m_keys[2].size())
            continue;
        if (treatmentMode)
            ids << m_keys[2].at(row - 1).treatmentId;
        QStringList rowCells;
        for (int c = 0; c < g->gridColumnCount(); ++c)
            rowCells << g->cell(c, row);
        cells << rowCells;
    }
    // Nothing marked (in any grid, or the marks gone since the menu was
    // drawn): no receipt of 0 yen.
    if (cells.isEmpty()) {
        tell(QStringLiteral("チェックした") + treatmentTitle + QStringLiteral("がありません。"));
        return;
    }
    // On success, grid 3 is reloaded for the cursor patient and complaint, and the mark count is
    // recounted from the current grid.
    if (openRequest(receiptRequest(layout, name, receiptSum(m_columns[2], cells), ids)).value_or(false)) {
        DataHyoji(0, cursorKey(2).patientId, cursorKey(2).complaintId, 3);
        // The treatments are read again without their marks.
        m_markCount = int(m_grids[m_currentGrid - 1]->markedRows().size());
        setWindowTitle(captionOf(m_currentGrid));
        markMenus();
    }
}

void TMainF::AtenaClick(QAction *item)
{
    ensureLowerGrids();
    if (!item)
        return;
    StopSpeech();
    const PrintJobParameter layout =
        PrintJobParameter::fromText(GetListItem(m_addressItems, QStringLiteral(";"), item->data().toInt()));
    // The keys are copied into the callback, so it reads grid 1's rows as they stood at the click.
    // The session is taken by reference.
    const DataTableKeys keys = m_keys[0];
    DbSession &session = m_context.session;
    PrintCheckedRows(layout, m_grids[0], m_columns[0].columnKinds(), [keys, &session](int row) -> QList<ContactField> {
        // Rows outside the keys, or without a positive patient id, print without contact fields.
        if (row < 1 || row > keys.size() || keys.at(row - 1).patientId <= 0)
            return {};
        return ContactFieldList(session, 1, keys.at(row - 1).patientId);
    });
}

void TMainF::SelectClick(QAction *item)
{
    ensureLowerGrids();
    StopSpeech();
    // The lists are reloaded only when the editor reports a change; the title is spoken either
    // way.
    if (OpenListEditor(item))
        Selectkosin();
    GridYmiageCon(windowTitle());
}

void TMainF::Selectkosin()
{
    ensureLowerGrids();
    reloadLists();
}

// ---- keys ------------------------------------------------------------------------

bool TMainF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    ensureLowerGrids();
    Q_UNUSED(receiver);
    // The event is turned into a Windows virtual key code, which keyDecision works on, along with
    // the grid modifier and the current grid.
    const int key = windowsVirtualKey(*event);
    const KeyDecision d = keyDecision(key, gridModifier(event->modifiers()), m_currentGrid);
    // m_refreshing stays true for all of the key's handling and is restored when keyDown returns.
    QScopedValueRollback<bool> refresh(m_refreshing, true);
    ListKeyHandlers handlers = WindowListKeys(this, helpTopic(), [this] { GridYmiageCon(windowTitle()); });
    handlers.toggleMark = [this] { toggleMark(); };
    handlers.stepLevel = [this](int step) { stepEnlargement(step); };
    handlers.command = [this](int tag) { HensyuCon(tag); };
    // Nothing to do: say so rather than nothing.
    handlers.unavailable = [](QAction *item) {
        // The caption before the tab is spoken, without the shortcut, followed by the disabled
        // word.
        AD4->Voice(spokenCaption(item->text().section(u'\t', 0, 0)) + menuwords::Disabled);
    };
    // A key follows its item: the items must be there.
    if (d.action == ListKeyAction::Command)
        fillMenus();
    // RunListKey finds the key's item in the bar and calls the matching handler.
    return RunListKey(d, m_menuBar, handlers);
}

} // namespace quenlar
