// Data table 2: two linked spoken grids over a display period, the claim
// flags and the commands of its menu.

#include "records/datatable2/DataTable2Window.h"
#include "records/datatable2/ClaimDefinitions.h"
#include "records/datatable2/ClaimForms.h"
#include "records/datatable2/ClaimListWindow.h"
#include "records/datatable/DataTableWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/FormRequests.h"
#include "core/data/GridRowSource.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "platform/db/DatabaseError.h"

#include <QAction>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlar {

using namespace datatable2;
using datatable::MenuTableItem;

namespace {

// The key word under which GetColumnWidths looks up the two grids' column widths.
const QString kDefinitionKey = QStringLiteral("定義設定");
const QString kLockedWords = QStringLiteral("ロックがかかっています。");
const QString kNoChecks = QStringLiteral("チェックが１件もありません。");
const QString kFetchingWords = QStringLiteral("読み込んでいます");
const QString kStillFetchingWords = QStringLiteral("まだ読み込み中です。エスケープで取り消します。");

// What a fetch that goes on is heard saying every few seconds: how much
// of the file has come.
QString fetchedWords(qint64 bytes)
{
    // Whole kilobytes rounded down: 5000 bytes is spoken as 4 キロバイト, anything under 1024 as 0.
    return QStringLiteral("読み込み中 ") + QString::number(bytes / 1024) + QStringLiteral("キロバイト");
}

// The spacing of those words; QUENLAR_PROGRESS_AFTER_MS sets it, as for
// every long command, so a test hears them at once.
int fetchedWordsGapMs()
{
    // A value that is not a number, or is negative, gives the 3000 ms default; numbers below 10
    // are raised to 10, so "0" means 10 ms.
    bool ok = false;
    const int ms = qEnvironmentVariable("QUENLAR_PROGRESS_AFTER_MS").toInt(&ok);
    return ok && ms >= 0 ? qMax(ms, 10) : 3000;
}

// The rows of a grid already read, handed to the grid in blocks.
class RowListSource final : public GridRowSource
{
public:
    // The source keeps its own list, so the window's m_rows can be replaced without touching what
    // the grid reads.
    explicit RowListSource(const QList<DataTable2Row> &rows) : m_rows(rows) {}
    int rowCount() override { return int(m_rows.size()); }
    // Requests past the end are clipped: asking for 50 rows from 90 of 100 gives 10, and asking
    // from 100 or later gives none.
    QList<QStringList> rows(int first, int count) override
    {
        QList<QStringList> cells;
        for (int r = first; r < first + count && r < m_rows.size(); ++r)
            cells << m_rows.at(r).cells;
        return cells;
    }

private:
    const QList<DataTable2Row> m_rows;
};

// Column 0 to the right, the fields by their 並び (1 left, 2 centre, else right).
class ColumnAlignmentDelegate final : public QStyledItemDelegate
{
public:
    ColumnAlignmentDelegate(QObject *parent, const GridColumns *columns)
        : QStyledItemDelegate(parent)
        , m_columns(columns)
    {
    }

protected:
    // Grid column 0 is the row number, so field i sits in grid column i + 1; column 0 and any
    // column with no field take alignment 3, i.e. right.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int column = index.column();
        const int alignment = column >= 1 && column <= m_columns->columns.size()
            ? m_columns->columns.at(column - 1).alignment
            : 3;
        option->displayAlignment = Qt::AlignVCenter
            | (alignment == 1       ? Qt::AlignLeft
                   : alignment == 2 ? Qt::AlignHCenter
                                    : Qt::AlignRight);
    }

private:
    const GridColumns *m_columns;
};

} // namespace

TMDatehyo2F::TMDatehyo2F(QWidget *parent)
    : TMDatehyo2F(FormDispatcher::instance().context(), parent)
{
}

// The delegate keeps a pointer to m_columns[n - 1], which GridSet fills later, so the alignment
// follows whatever columns are in force at paint time.
TMDatehyo2F::TMDatehyo2F(const WindowContext &context, QWidget *parent)
    : ListDialog(QStringLiteral("MDatehyo2F"), QStringLiteral("データ表2"), parent)
    , m_context(context)
    , m_queries(m_context.session)
{
    setWindowTitle(QStringLiteral("データ表2"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildMenus();
    layout->setMenuBar(m_menuBar);
    for (int n = 1; n <= 2; ++n) {
        SpokenGrid *g = NewTableGrid(this, n);
        layout->addWidget(g, 1);
        m_grids[n - 1] = g;
        g->setItemDelegate(new ColumnAlignmentDelegate(g, &m_columns[n - 1]));
        // Only grid 1's cursor refills grid 2, and only for a real row change; m_refreshing keeps
        // the fill's own cursor moves from starting a second fill.
        connect(g, &SpokenGrid::currentCellChanged, this, [this, n](int row, int, int previousRow, int) {
            if (n == 1 && !m_refreshing && row != previousRow && !m_rows[0].isEmpty())
                fillTreatments(row + 1);
        });
    }

    // An out-of-range view setting falls back to 3, the monthly view.
    m_form = m_context.settings.appointmentView >= 1 && m_context.settings.appointmentView <= 4 ? m_context.settings.appointmentView : 3;
    // The order matters: the period must be set before definitions are loaded, databaseteigiset
    // may switch to claim mode and reset the view and period, and GridSet needs the definitions it
    // loads.
    LoadSingleEtcList(QStringLiteral("clist1"));
    setPeriodAround(RunToday());
    LoadEtcLists();
    LoadMlistbLists(false);
    databaseteigiset();
    GridSet(QStringLiteral("13"));
    m_currentGrid = 1;
    // -1 means no insurance-type filter.
    m_insurance = -1;
    GridDathyoji();
    m_grids[0]->setFocus();
    speakRow(windowTitle());
}

TMDatehyo2F::~TMDatehyo2F() = default;

// ---- menus ----------------------------------------------------------------------

void TMDatehyo2F::databaseteigiset()
{
    // In claim mode the view is forced to 3, the monthly view, with today's period, so the period
    // always matches one month's lock line; the insurance filter goes back to all.
    m_settings = m_queries.settings();
    m_definitionName.clear();
    if (m_settings.claimMode) {
        // The definition row's grids stand in for windows 1 and 3 while the window is open.
        TeigiDataSet(QStringLiteral("13"), QStringLiteral("key = ? AND s = ?"), QStringLiteral("memo2"),
                     {kSettingsKey, kDefinitionRow});
        m_definitionName = GetSectionValue(m_settings.definitionMemo, QStringLiteral("定義"), QStringLiteral("定義名"));
        m_form = 3;
        setPeriodAround(RunToday());
        m_insuranceCaption = QStringLiteral("全て");
        m_insurance = -1;
    }
    rebuildDateMenus();
    buildModeMenus();
    checkMenus();
}

// The letters pick the grids: '1' rebuilds grid 1 from record kind 1, '3' grid 2 from record kind
// 3, so "13" does both and "3" only the treatments grid.
void TMDatehyo2F::GridSet(const QString &grids)
{
    for (int n = 1; n <= 2; ++n) {
        if (!grids.contains(n == 1 ? u'1' : u'3'))
            continue;
        m_columns[n - 1] = n == 1 ? m_queries.patientColumns(TeigiGdat[1]) : m_queries.treatmentColumns(TeigiGdat[3]);
        SpokenGrid *g = m_grids[n - 1];
        g->setAccessibleName(TeigiGdat[n == 1 ? 1 : 3].windowTitle);
        enlargeGrid(g);
        paintColours(g);
        g->setGridColumnCount(int(m_columns[n - 1].captions.size()));
        g->setTitles(m_columns[n - 1].captions);
        g->setColumnKinds(m_columns[n - 1].columnKinds());
        clearGrid(n);
        applyWidths(n);
    }
}

// Widths are stored per field list; any width that is missing or not positive becomes 60.
void TMDatehyo2F::applyWidths(int n)
{
    const GridColumns &c = m_columns[n - 1];
    const QStringList widths = GetColumnWidths(c.fieldListText(), QStringLiteral("MainF_") + QString::number(n == 1 ? 1 : 3),
                                               kDefinitionKey, m_context.settings.enlargementLevel)
                                   .split(u',');
    for (int column = 0; column < c.captions.size(); ++column) {
        const int width = widths.value(column).toInt();
        m_grids[n - 1]->setColumnWidth(column, width > 0 ? width : 60);
    }
}

// The rows read are dropped too, so cursorId and the row checks see an empty grid until the next
// fill.
void TMDatehyo2F::clearGrid(int n)
{
    SpokenGrid *g = m_grids[n - 1];
    g->clearContents();
    g->setGridRowCount(2);
    g->setRecordCount(0);
    m_rows[n - 1].clear();
}

// In claim mode the lock, its menu items and the claim count are refreshed before the patients so
// the caption built at the end of fillPatients uses them; outside claim mode they are zeroed.
void TMDatehyo2F::GridDathyoji()
{
    if (m_settings.claimMode) {
        // Read at every refresh: another computer may have locked the month.
        m_settings.lockMemo = m_queries.lockMemo();
        m_lock = readMonthLock(m_settings.lockMemo, monthKey(DisplayPeriodFrom));
        menuItem(QStringLiteral("hizukeg"))->setText(submissionItemCaption(m_lock.submissionDate));
        CheckMenuItemByTag(submenu(QStringLiteral("rockg")), m_lock.locked ? 70 : 71);
        m_claims = m_queries.claimCount(DisplayPeriodFrom, DisplayPeriodTo);
    } else {
        m_lock = {};
        m_claims = 0;
    }
    m_toggledOn = 0;
    fillPatients();
}

// Row 0 holds the titles, so row r of the list goes to grid row r + 1 and the cursor starts on
// grid row 1.
void TMDatehyo2F::showRows(int n)
{
    SpokenGrid *g = m_grids[n - 1];
    const QList<DataTable2Row> &rows = m_rows[n - 1];
    if (n == 1 && !rows.isEmpty()) {
        // The patients come to the grid as a block, not cell by cell: each
        // cell set on its own is a signal through the view.
        g->setRowSource(std::make_shared<RowListSource>(rows));
    } else {
        // With no rows the row count stays as clearGrid left it, and only the record count says 0.
        if (!rows.isEmpty())
            g->setGridRowCount(int(rows.size()) + 1);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).cells.size(); ++c)
                g->setCell(c, r + 1, rows.at(r).cells.at(c));
    }
    g->setRecordCount(int(rows.size()));
    ApplyEnlargementToGrid(g);
    g->setGridCursor(0, 1);
}

// The scoped rollback ends before fillTreatments(1), which takes the refresh flag itself; inside
// it, setting the row source and cursor cannot fire a second treatment fill.
void TMDatehyo2F::fillPatients()
{
    {
        QScopedValueRollback<bool> refresh(m_refreshing, true);
        clearGrid(1);
        m_rows[0] = m_queries.patients(m_columns[0], DisplayPeriodFrom, DisplayPeriodTo, m_insurance,
                                       m_context.settings.weekdayWithDates);
        showRows(1);
    }
    if (!m_rows[0].isEmpty())
        fillTreatments(1);
    else
        clearGrid(2);
    // With no patients grid 2 is disabled, since it has nothing to list.
    m_grids[1]->setEnabled(!m_rows[0].isEmpty());
    captionhyoji();
}

// An out-of-range row gives a default row with id 0, so grid 2 stays empty rather than failing.
void TMDatehyo2F::fillTreatments(int grid1Row)
{
    QScopedValueRollback<bool> refresh(m_refreshing, true);
    clearGrid(2);
    const int kkid = m_rows[0].value(grid1Row - 1).id;
    if (kkid > 0)
        m_rows[1] = m_queries.treatments(m_columns[1], kkid, DisplayPeriodFrom, DisplayPeriodTo, m_settings.claimMode,
                                         m_context.settings.weekdayWithDates);
    showRows(2);
    // The count of claims set since grid 2 was last filled restarts with each fill.
    m_toggledOn = 0;
}

QString TMDatehyo2F::nameOfCurrentPatient() const
{
    const int nameColumn = m_columns[0].nameColumn;
    // A name column of 0 means the definitions have no name field, and the caption gets an empty
    // name.
    return nameColumn > 0 && !m_rows[0].isEmpty() ? m_grids[0]->cell(nameColumn, m_grids[0]->gridRow()) : QString();
}

int TMDatehyo2F::cursorId(int n) const
{
    // Grid rows start at 1 for data, so the list index is gridRow - 1; with no row the id is 0.
    return m_rows[n - 1].value(m_grids[n - 1]->gridRow() - 1).id;
}

void TMDatehyo2F::captionhyoji()
{
    const QString period = periodText(m_form, DisplayPeriodFrom, DisplayPeriodTo);
    if (m_currentGrid == 1) {
        Grid1CaptionParts parts;
        parts.insuranceCaption = m_insuranceCaption;
        parts.definitionName = m_definitionName;
        parts.rows = rowCount(1);
        parts.claims = m_claims;
        parts.claimMode = m_settings.claimMode;
        parts.locked = m_lock.locked;
        parts.period = period;
        setWindowTitle(grid1Caption(parts));
    } else {
        setWindowTitle(grid2Caption(TeigiGdat[3].windowTitle, nameOfCurrentPatient(), rowCount(2), period));
    }
    // The four claim items need claim mode and at least one claim in the period; rockg is also
    // kept off on grid 2.
    const bool claims = m_settings.claimMode && m_claims > 0;
    for (const char *name : {"rockg", "seikyuitirang", "printg", "insatuset0g"})
        menuItem(QString::fromLatin1(name))->setEnabled(claims && (m_currentGrid == 1 || qstrcmp(name, "rockg") != 0));
    QAction *correct = menuItem(QStringLiteral("teiseig"));
    const SpokenGrid *g2 = m_grids[1];
    // On grid 1 a correction needs patients; on grid 2 it also needs the current row to be marked,
    // i.e. claimed.
    correct->setEnabled(!m_rows[0].isEmpty()
                        && (m_currentGrid == 1 || (!m_rows[1].isEmpty() && g2->isMarked(g2->gridRow()))));
    // The text after the tab is the shortcut; keyDown strips it before speaking the caption.
    correct->setText(correctionCaption(m_currentGrid) + QStringLiteral("\tF3"));
}

void TMDatehyo2F::speakRow(const QString &prefix)
{
    SpokenGrid *g = m_grids[m_currentGrid - 1];
    SpeakGridRow(prefix, g, g->gridColumn(), g->columnKinds(), g->recordCount(), g->gridRow());
}

// Date moves work only from grid 1; the view menu also stays off in claim mode, where the view is
// fixed to the month.
void TMDatehyo2F::gridEnter(int n)
{
    StopSpeech();
    m_currentGrid = n;
    menuItem(QStringLiteral("hizukehen"))->setEnabled(n == 1);
    menuItem(QStringLiteral("hyojikeisikig"))->setEnabled(n == 1 && !m_settings.claimMode);
    if (m_settings.claimMode) {
        menuItem(QStringLiteral("teigig0"))->setEnabled(n == 1);
        menuItem(QStringLiteral("hokensyu0"))->setEnabled(n == 1);
    }
    captionhyoji();
    speakRow(windowTitle());
}

bool TMDatehyo2F::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus moved by the operator announces the grid, so focus set by the window itself stays
    // quiet.
    if (event->type() == QEvent::FocusIn
        && spokenwindow::operatorMovedFocus(static_cast<QFocusEvent *>(event)->reason())) {
        for (int n = 1; n <= 2; ++n)
            if (watched == m_grids[n - 1])
                gridEnter(n);
    }
    return ListDialog::eventFilter(watched, event);
}

void TMDatehyo2F::closeEvent(QCloseEvent *event)
{
    // The fetch runs inside this window's own call.
    if (refusedWhileFetching()) {
        event->ignore();
        return;
    }
    // Windows 1 and 3 get this computer's own definitions back.
    if (m_settings.claimMode)
        LoadOwnDefinitions();
    ListDialog::closeEvent(event);
}

void TMDatehyo2F::saveSettings()
{
    SaveClientSettings(m_context.startup.computerSettingName);
}

// ---- the claim flag ----------------------------------------------------------------------

int TMDatehyo2F::syojyoColumn() const
{
    // indexOf gives -1 for no syojyo field, which makes 0 here; callers treat 0 as "no column". A
    // syojyo third in the field list (index 2) is grid column 3.
    return int(m_columns[1].fieldList.indexOf(QStringLiteral("syojyo"))) + 1;
}

// Only claim mode's grid 2 with rows can claim; a lock already known is refused before any
// database work.
void TMDatehyo2F::toggleClaim()
{
    if (!m_settings.claimMode || m_currentGrid != 2 || m_rows[1].isEmpty())
        return;
    if (m_lock.locked) {
        say(kLockedWords);
        return;
    }
    SpokenGrid *g = m_grids[1];
    const int row = g->gridRow();
    if (row < 1 || row > m_rows[1].size())
        return;
    // The flag toggles the row's current mark. Claiming copies the patient's first syojyo of the
    // period into the treatment; unclaiming writes an empty syojyo.
    const bool claimed = !g->isMarked(row);
    const QString syojyo = claimed ? m_queries.firstSyojyo(cursorId(1), DisplayPeriodFrom, DisplayPeriodTo) : QString();
    // The grid shows the new state only once the database holds it.
    const auto written = m_queries.setClaim(m_rows[1].at(row - 1).id, claimed, syojyo, monthKey(DisplayPeriodFrom));
    // The lock read in the transaction is newer than m_lock, so the menus and caption are brought
    // up to date before saying it.
    if (written == DataTable2Queries::ClaimWrite::Locked) {
        // Locked on another computer since this window read the lock.
        showLock(readMonthLock(m_queries.lockMemo(), monthKey(DisplayPeriodFrom)));
        say(kLockedWords);
        return;
    }
    if (written != DataTable2Queries::ClaimWrite::Written) {
        AppContext::instance().dialogs().message(words::DeletedElsewhere, words::Confirm);
        return;
    }
    m_rows[1][row - 1].claimed = claimed;
    g->setCell(0, row, GridSpeech::markedCell(g->cell(0, row), claimed));
    const int column = syojyoColumn();
    if (column > 0 && column < g->gridColumnCount())
        g->setCell(column, row, syojyo);
    // The net number of claims made here since the last fill; together with the row's own mark it
    // decides whether the correction item stays on.
    m_toggledOn += claimed ? 1 : -1;
    // Counted again from the database rather than adjusted, so claims set elsewhere in the
    // meantime show in the caption.
    m_claims = m_queries.claimCount(DisplayPeriodFrom, DisplayPeriodTo);
    captionhyoji();
    menuItem(QStringLiteral("teiseig"))->setEnabled(m_toggledOn > 0 || g->isMarked(row));
    say(SpokenCheckText(claimed));
}

// ---- commands -----------------------------------------------------------------------------

void TMDatehyo2F::HenClick(QAction *item)
{
    // Checkable items are flipped by hand before the command runs, and the item's data holds its
    // Tag.
    if (!item || refusedWhileFetching())
        return;
    if (item->isCheckable())
        item->setChecked(!item->isChecked());
    HensyuCon(item->data().toInt(), commandCaption(item->text()));
}

// The fetch waits with the event loop turning: meanwhile the window's
// commands and keys are refused, Esc cancels the fetch, and how much has
// come is said every few seconds (a large definition over a slow line
// takes up to the fetch's time limit).
ClaimResult TMDatehyo2F::whileFetching(HttpCancel &cancel, const std::function<ClaimResult()> &fetch)
{
    // m_fetching set here makes every command and key refuse to run until the guard clears it.
    m_fetching = &cancel;
    qint64 received = 0;
    cancel.onProgress = [&received](qint64 bytes, qint64) { received = bytes; };
    QTimer going;
    going.setInterval(fetchedWordsGapMs());
    connect(&going, &QTimer::timeout, this, [&] { say(fetchedWords(received)); });
    // The guard is declared after the timer and the byte count, so it runs first: the timer stops
    // and onProgress drops its reference to received before either goes away, on any return.
    const auto done = qScopeGuard([&] {
        going.stop();
        cancel.onProgress = nullptr;
        m_fetching = nullptr;
    });
    say(kFetchingWords);
    going.start();
    return fetch();
}

// Says the still-fetching words each time it refuses, and is false when no fetch is running.
bool TMDatehyo2F::refusedWhileFetching()
{
    if (m_fetching)
        say(kStillFetchingWords);
    return m_fetching;
}

void TMDatehyo2F::claimCommand(int tag, const QString &caption)
{
    if (refusedWhileFetching())
        return;
    StopSpeech();
    const TagCommand command = commandOfTag(tag);
    // Tags that map to other commands do nothing here.
    if (command.command == Command::ClaimForm)
        claimForm(caption, command.on);
    else if (command.command == Command::ClaimExplanation)
        claimExplanation();
    else if (command.command == Command::ClaimDefinition)
        changeDefinition(caption);
}

// The claim form of the shown month: printed, or opened in the designer.
void TMDatehyo2F::claimForm(const QString &caption, bool design)
{
    // A job that cannot be prepared is only reported; nothing is opened.
    const ClaimFormJob job = ClaimForms(m_context.session).prepare(caption, DisplayPeriodFrom, design);
    if (!job.ok) {
        AppContext::instance().dialogs().message(job.message, words::Confirm);
        return;
    }
    OpenClaimForm(job);
}

void TMDatehyo2F::claimExplanation()
{
    HttpCancel cancel;
    ClaimDefinitions definitions = ClaimDefinitions::current(m_context.session, m_context.startup, &cancel);
    // The explanation is fetched under whileFetching so Esc can cancel it and progress is spoken;
    // on success it opens as a memo named after the definition.
    const ClaimResult result = whileFetching(cancel, [&] { return definitions.explanation(m_definitionName); });
    if (result.ok)
        openMemo(result.message, m_definitionName + QStringLiteral("説明"));
    else
        AppContext::instance().dialogs().message(result.message, words::Confirm);
}

// Loads the definition of that name, or removes the one in force (the item 削除).
void TMDatehyo2F::changeDefinition(const QString &caption)
{
    Dialogs &dialogs = AppContext::instance().dialogs();
    // The 削除 item removes the definition in force; any other caption names the definition to load.
    const bool removing = caption == claimtext::DeleteItem;
    const QString question = removing ? ClaimDefinitions::removeQuestion() : ClaimDefinitions::loadQuestion(caption);
    if (dialogs.question(question, words::Confirm) != DialogAnswer::Yes) {
        speakRow(QString());
        return;
    }
    HttpCancel cancel;
    ClaimDefinitions definitions = ClaimDefinitions::current(m_context.session, m_context.startup, &cancel);
    const bool wasClaimMode = m_settings.claimMode;
    // Only loading goes through whileFetching; removal runs directly with no progress or Esc.
    const ClaimResult result = removing ? definitions.remove()
                                        : whileFetching(cancel, [&] { return definitions.load(caption); });
    dialogs.message(result.message, words::Confirm);
    if (!result.ok)
        return;
    // The window's grids and menus follow the definition now in force;
    // leaving claim mode gives windows 1 and 3 this computer's own back.
    if (wasClaimMode)
        LoadOwnDefinitions();
    databaseteigiset();
    GridSet(QStringLiteral("13"));
    GridDathyoji();
    speakRow(windowTitle());
}

void TMDatehyo2F::HensyuCon(int tag, const QString &caption)
{
    if (refusedWhileFetching())
        return;
    StopSpeech();
    const TagCommand command = commandOfTag(tag);
    // Commands the mode does not allow are dropped without a word.
    if (!commandAllowed(command.command, m_settings.claimMode))
        return;
    // Switches are applied to the settings before any other dispatch, so they never reach the
    // switch below.
    if (switchSetting(command, m_context.settings)) {
        settingSwitched(command, caption);
        return;
    }
    switch (command.command) {
    case Command::Correction:
        correction();
        return;
    case Command::BasicInformation:
        basicInformation();
        return;
    case Command::SubmissionDate:
        submissionDateInput();
        return;
    case Command::ClaimList:
        openClaimList();
        return;
    case Command::DefinitionSettings:
        definitionSettings();
        return;
    case Command::AdjacentDate:
        if (adjacentDate(tag))
            speakRow(windowTitle() + u' ' + caption);
        return;
    case Command::Lock:
        setLock(command.on);
        return;
    case Command::Close:
        close();
        return;
    case Command::PrintYear:
        setPrintYear(command.on);
        return;
    case Command::ClaimForm:
    case Command::ClaimDefinition:
    case Command::ClaimExplanation:
        claimCommand(tag, caption);
        return;
    // Everything else, including None and the period and date Tags, goes to the list window's
    // shared handling.
    default:
        runListTag(tag, caption);
        return;
    }
}

void TMDatehyo2F::settingSwitched(const TagCommand &command, const QString &caption)
{
    checkMenus();
    saveSettings();
    if (command.command == Command::BlankReading) {
        say(datatable::blankReadingAnnouncement(command.on));
        return;
    }
    // A new first weekday or month moves the period's start.
    setPeriodAround(DisplayPeriodFrom);
    GridDathyoji();
    speakRow(windowTitle() + u' ' + caption);
}

// ---- the shared Tags ------------------------------------------------------------------

ListViewFields TMDatehyo2F::listViewFields()
{
    // Pointers, so the shared list code changes the view form and the week and year starts
    // directly.
    return {&m_form, &m_context.settings.startWeekday, &m_context.settings.startMonth};
}

void TMDatehyo2F::applyListWidths()
{
    for (int n = 1; n <= 2; ++n)
        applyWidths(n);
}

std::optional<int> TMDatehyo2F::askJumpDate(int kind, const QString &caption)
{
    InputParams request;
    request.formCaption = caption;
    request.labelCaption = caption;
    // Kind 1 asks for a number of days from the period's first day, e.g. -7 from 20240410 jumps to
    // 7 days earlier; other kinds ask for a date.
    request.type = kind == 1 ? QStringLiteral("数値") : QStringLiteral("日付");
    request.max = 10000;
    request.min = -10000;
    request.keypress = QStringLiteral("0123456789-");
    const std::optional<QString> typed = FormDispatcher::instance().open(request);
    if (!typed)
        return std::nullopt;
    // Typed full-width characters are turned into ASCII before the number is read; a result of 0
    // or less gives no jump.
    const QString answer = ToAsciiForms(*typed);
    const int date = kind == 1 ? YmdAddDays(DisplayPeriodFrom, StrToIntSafe(answer)) : StrToIntSafe(answer);
    return date > 0 ? std::optional<int>(date) : std::nullopt;
}

void TMDatehyo2F::viewChosen(int view)
{
    m_context.settings.appointmentView = view;
    rebuildDateMenus();
}

void TMDatehyo2F::listChanged(const ListChange &change)
{
    switch (change.kind) {
    case ListChange::Unchanged:
        return;
    case ListChange::Period:
        // The grids are refilled before speaking, so the caption spoken is the new period's.
        GridDathyoji();
        // A step says where it went, a jump the item chosen.
        speakRow(windowTitle() + u' ' + (change.tag >= 14 ? change.text : change.caption));
        return;
    case ListChange::View:
        GridDathyoji();
        speakRow(windowTitle() + u' ' + change.caption + QStringLiteral("に変更"));
        return;
    case ListChange::DateReading:
        say(dateReadingAnnouncement(m_context.settings.dateReading));
        return;
    case ListChange::Enlargement:
        say(enlargementAnnouncement(m_context.settings.enlargementLevel) + QStringLiteral("に変更"));
        return;
    case ListChange::Colours:
        say(colourAnnouncement(m_context.settings.colourScheme));
        return;
    }
}

// Tag 19 goes forward past the period's end, any other tag back before its start; with no date
// there the period stays and the end is announced.
bool TMDatehyo2F::adjacentDate(int tag)
{
    const int date = m_queries.adjacentDate(tag == 19, DisplayPeriodFrom, DisplayPeriodTo);
    if (date <= 0) {
        say(QStringLiteral("これより先はありません"));
        return false;
    }
    setPeriodAround(date);
    GridDathyoji();
    return true;
}

void TMDatehyo2F::correction()
{
    // The menu item's state carries the rules set in captionhyoji and toggleClaim, so the F3 key
    // obeys them too.
    if (!menuItem(QStringLiteral("teiseig"))->isEnabled() || m_rows[0].isEmpty())
        return;
    const bool patient = m_currentGrid == 1;
    const int kkid = cursorId(1);
    InputParams request;
    request.formCaption = patient ? QStringLiteral("保険番号") : QStringLiteral("病名・症状");
    request.labelCaption = request.formCaption;
    request.type = QStringLiteral("文字");
    // IME on only for the syojyo text; the hoken number is typed without it.
    request.ime = !patient;
    // Prefilled with the patient's hoken, or the first syojyo of the period, on grid 2.
    request.text = patient ? m_queries.hoken(kkid) : m_queries.firstSyojyo(kkid, DisplayPeriodFrom, DisplayPeriodTo);
    const std::optional<QString> typed = FormDispatcher::instance().open(request);
    if (!typed)
        return;
    const QString answer = StripLineBreaks(*typed);
    // Grid 1 edits the current patient's hoken; grid 2 writes the syojyo to every marked row, not
    // only the cursor row.
    if (patient) {
        const WriteAnswer written = m_queries.setHoken(kkid, answer);
        const int column = int(m_columns[0].fieldList.indexOf(QStringLiteral("hoken"))) + 1;
        // The grid cell is changed only once the database holds the value, and only when the field
        // is among the columns.
        if (written != WriteAnswer::Stored)
            AppContext::instance().dialogs().message(words::DeletedElsewhere, words::Confirm);
        else if (column > 0 && column < m_grids[0]->gridColumnCount())
            m_grids[0]->setCell(column, m_grids[0]->gridRow(), answer);
    } else {
        SpokenGrid *g = m_grids[1];
        QList<int> ids;
        const QList<int> marked = g->markedRows();
        for (int row : marked)
            ids << m_rows[1].value(row - 1).id;
        // One missing treatment stores none of them, and then no cell is changed.
        if (m_queries.setSyojyo(ids, answer) != WriteAnswer::Stored) {
            AppContext::instance().dialogs().message(words::DeletedElsewhere, words::Confirm);
            speakRow(windowTitle());
            return;
        }
        const int column = syojyoColumn();
        if (column > 0 && column < g->gridColumnCount())
            for (int row : marked)
                g->setCell(column, row, answer);
    }
    speakRow(windowTitle());
}

void TMDatehyo2F::submissionDateInput()
{
    InputParams request;
    request.formCaption = QStringLiteral("日付");
    request.labelCaption = request.formCaption;
    request.type = QStringLiteral("日付");
    // Prefilled with this month's submission date in "/" form.
    request.text = FormatYmd(m_lock.submissionDate, QStringLiteral("/"));
    const std::optional<QString> typed = FormDispatcher::instance().open(request);
    if (!typed)
        return;
    const int date = StrToIntSafe(ToAsciiForms(*typed));
    // Only this month's date changes: the lock and the other months stay as stored now.
    m_settings.lockMemo =
        m_queries.changeMonthLock(monthKey(DisplayPeriodFrom), [date](MonthLock &lock) { lock.submissionDate = date; });
    // The stored memo that comes back is read again, so the menu shows the month as stored,
    // including a lock set elsewhere.
    showLock(readMonthLock(m_settings.lockMemo, monthKey(DisplayPeriodFrom)));
    speakRow(windowTitle());
}

void TMDatehyo2F::showLock(const MonthLock &lock)
{
    // Keeps m_lock, the submission-date item, the lock check marks and the caption in step with
    // one another.
    m_lock = lock;
    menuItem(QStringLiteral("hizukeg"))->setText(submissionItemCaption(m_lock.submissionDate));
    CheckMenuItemByTag(submenu(QStringLiteral("rockg")), m_lock.locked ? 70 : 71);
    captionhyoji();
}

void TMDatehyo2F::setLock(bool locked)
{
    // Only the locked flag of this month's line changes; its submission date and other months stay
    // as stored.
    m_settings.lockMemo =
        m_queries.changeMonthLock(monthKey(DisplayPeriodFrom), [locked](MonthLock &lock) { lock.locked = locked; });
    showLock(readMonthLock(m_settings.lockMemo, monthKey(DisplayPeriodFrom)));
    say(windowTitle());
}

void TMDatehyo2F::setPrintYear(bool western)
{
    // Over the memo as stored now: the basic information may have changed since the opening.
    m_settings.basicMemo =
        m_queries.changeBasicMemo([western](const QString &stored) { return withWesternYears(stored, western); });
    // checkMenus runs after m_settings.basicMemo is replaced, so the print-year check marks follow
    // the stored value.
    checkMenus();
    say(western ? QStringLiteral("西暦年に設定") : QStringLiteral("元号年に設定"));
}

ClaimList TMDatehyo2F::claimList()
{
    ClaimList list;
    list.caption = QStringLiteral("助成金請求一覧表");
    list.columns = parseClaimColumns(GetSectionValue(m_settings.definitionMemo, QStringLiteral("定義"),
                                                     QStringLiteral("一覧項目")));
    list.patients = m_queries.claimPatients(DisplayPeriodFrom, DisplayPeriodTo);
    ClaimTotal total;
    total.from = DisplayPeriodFrom;
    total.submissionDate = m_lock.submissionDate;
    total.western = westernYears(m_settings.basicMemo);
    // The fee is read from the basic memo stored now, not the copy read at opening, so a fee
    // changed elsewhere is used.
    total.fee = basicNumber(m_queries.settings().basicMemo, QStringLiteral("施術費"));
    // The total counts the days of every patient's list, i.e. every claimed treatment.
    list.totalText = claimTotalText(total, claimTotalCount(list.patients));
    return list;
}

void TMDatehyo2F::openClaimList()
{
    // Counted from the database again, since m_claims may be older than another computer's
    // changes.
    if (m_queries.claimCount(DisplayPeriodFrom, DisplayPeriodTo) == 0) {
        say(kNoChecks);
        return;
    }
    FormDispatcher::showModalAndWait(new TMdatahyo2_itiranF(claimList(), QStringLiteral("助成金請求一覧表")));
    speakRow(windowTitle());
}

void TMDatehyo2F::basicInformation()
{
    const QList<BasicField> fields = parseBasicFields(
        GetSectionValue(m_settings.definitionMemo, QStringLiteral("基本"), QStringLiteral("設定")));
    // The dialog starts from the memo stored now, not from the copy held in m_settings.
    const QString stored = m_queries.settings().basicMemo;
    auto *form = new TMdatahyo2_kihonF(fields, stored, QStringLiteral("基本情報"));
    QString section;
    connect(form, &TMdatahyo2_kihonF::registered, this, [&section](const QString &text) { section = text; });
    FormDispatcher::showModalAndWait(form);
    // section stays empty unless the dialog sent registered, so closing without registering writes
    // nothing.
    if (!section.isEmpty()) {
        m_settings.basicMemo =
            m_queries.changeBasicMemo([&section](const QString &stored) { return withBasicSection(stored, section); });
    }
    speakRow(windowTitle());
}

void TMDatehyo2F::definitionSettings()
{
    // Grid 1 edits window 1's fields, grid 2 window 3's; only that grid is rebuilt after a stored
    // change.
    const int window = m_currentGrid == 1 ? 1 : 3;
    if (FormDispatcher::instance().open(FieldDefinitionRequest{window}) != WriteAnswer::Stored)
        return;
    GridSet(QString::number(window));
    GridDathyoji();
    speakRow(windowTitle());
}

// ---- keys --------------------------------------------------------------------------------

bool TMDatehyo2F::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    if (event->type() != QEvent::KeyPress)
        return false;
    // While fetching, every key press is swallowed: Esc cancels, and other keys repeat the warning
    // except on auto-repeat.
    if (m_fetching) {
        if (windowsVirtualKey(*event) == VK_ESCAPE)
            m_fetching->cancel();
        else if (!event->isAutoRepeat())
            refusedWhileFetching();
        return true;
    }
    const KeyDecision d = keyDecision(windowsVirtualKey(*event), gridModifier(event->modifiers()));
    switch (d.action) {
    case KeyAction::None:
        return false;
    case KeyAction::Close:
        close();
        return true;
    case KeyAction::Help:
        ShowTopicHelp(helpTopic());
        speakRow(windowTitle());
        return true;
    // Space is consumed only in claim mode; otherwise it goes on to the grid.
    case KeyAction::Claim:
        if (m_settings.claimMode && m_currentGrid == 2)
            toggleClaim();
        return m_settings.claimMode;
    case KeyAction::ViewCycle: {
        // In claim mode the view is fixed to the month, so Ctrl+F1 is swallowed without effect.
        if (m_settings.claimMode)
            return true;
        m_form = nextViewForm(m_form);
        m_context.settings.appointmentView = m_form;
        saveSettings();
        rebuildDateMenus();
        checkMenus();
        // A new view restarts around today and is saved as this computer's view.
        setPeriodAround(RunToday());
        GridDathyoji();
        StopSpeech();
        say(viewFormWord(m_form) + windowTitle());
        return true;
    }
    case KeyAction::LevelDown:
    case KeyAction::LevelUp:
        stepEnlargement(d.action == KeyAction::LevelUp ? 1 : -1);
        return true;
    case KeyAction::TodayQuiet:
        setPeriodAround(RunToday());
        GridDathyoji();
        return true;
    case KeyAction::AdjacentQuiet:
        adjacentDate(d.tag);
        return true;
    case KeyAction::Command: {
        QAction *item = d.item.isEmpty() ? nullptr : menuItem(d.item);
        // A key bound to a disabled or hidden menu item speaks the item's caption with the
        // disabled word instead of running; keys with no item run their Tag directly.
        if (item && !(item->isEnabled() && item->isVisible())) {
            say(spokenCaption(item->text().section(u'\t', 0, 0)) + menuwords::Disabled);
            return true;
        }
        HensyuCon(d.tag);
        return true;
    }
    }
    return false;
}

} // namespace quenlar
