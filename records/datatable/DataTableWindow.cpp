// The data table window: three linked spoken grids and the mailbox poll.

#include "records/datatable/DataTableWindow.h"
#include "records/datatable/CheckTableWindow.h"
#include "records/datatable/RecentMonthsWindow.h"

#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/ListGridRowSource.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "platform/db/DatabaseError.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// Sets the refresh flag for a scope and puts it back, also when a database
// error leaves the scope.
class RefreshScope
{
public:
    explicit RefreshScope(bool &flag)
        : m_flag(flag)
        , m_saved(flag)
    {
        m_flag = true;
    }
    ~RefreshScope() { m_flag = m_saved; }

private:
    bool &m_flag;
    bool m_saved;
};

// Screen updates off for a scope.
class UpdatesOff
{
public:
    explicit UpdatesOff(QWidget *widget)
        : m_widget(widget)
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesOff() { m_widget->setUpdatesEnabled(true); }

private:
    QWidget *m_widget;
};

} // namespace

TMainF::TMainF(QWidget *parent)
    : TMainF(nullptr, FormDispatcher::instance().context(), parent)
{
}

TMainF::TMainF(const DataTableRequest &request, const WindowContext &context, QWidget *parent)
    : TMainF(&request, context, parent)
{
}

TMainF::TMainF(const DataTableRequest *given, const WindowContext &context, QWidget *parent)
    : ListDialog(QStringLiteral("MainF"), QStringLiteral("データ表"), parent)
    , m_context(context)
    , m_queries(m_context.session)
{
    const DataTableRequest request = given ? *given : DataTableRequest::fromText(parameterText());
    m_request = request;
    setWindowTitle(QStringLiteral("データ表"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addGrid(1);

    // Creation: the poll runs in server and client modes only.
    m_poll.startWhenShared();
    m_currentGrid = 1;
    m_context.settings.recentMonthsChoice = 0;
    GridSet(QStringLiteral("1"));
    LoadSingleEtcList(QStringLiteral("clist1"));
    LoadEtcLists();
    LoadMlistbLists(false);

    DataHyoji(request.patientId, 0, 0, 1);
    m_captionPrefix = m_request.quickExtraction ? QStringLiteral("簡易抽出 ") : QString();
    GamenBukatu();
    m_grids[0]->setFocus();
    entryMenus();
    setWindowTitle(captionOf(1));
    GridYmiageCon(windowTitle());
    m_opened = true;
}

TMainF::~TMainF() = default;

SpokenGrid *TMainF::addGrid(int n)
{
    SpokenGrid *g = NewTableGrid(this, n);
    g->setAccessibleName(TeigiGdat[n].windowTitle.isEmpty() ? g->objectName() : TeigiGdat[n].windowTitle);
    g->setItemDelegate(new FieldAlignedDelegate(g, &m_columns[n - 1].columns));
    static_cast<QBoxLayout *>(layout())->addWidget(g, n == 1 ? 1 : 0);
    m_grids[n - 1] = g;
    connect(g, &SpokenGrid::currentCellChanged, this,
            [this, n](int row, int column, int previousRow, int previousColumn) {
                cellChanged(n, row, column, previousRow, previousColumn);
            });
    connect(g->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this, n](int column, int, int size) { storeWidth(n, column, size); });
    return g;
}

void TMainF::ensureLowerGrids() const
{
    // Making them is no change a caller can see: they hold what they would
    // have held from the start.
    if (!m_lowerGridsStarted && m_opened)
        const_cast<TMainF *>(this)->makeLowerGrids();
}

void TMainF::makeLowerGrids()
{
    m_lowerGridsStarted = true;
    // Made (after the patients, so the tab order stays) before they are filled,
    // so a fill that asks for them finds them.
    addGrid(2);
    addGrid(3);
    GridSet(QStringLiteral("23"));
    Grid1datahyoji(1, m_grids[0]->gridRow());
    GamenBukatu();
}

bool TMainF::event(QEvent *event)
{
    // The lower grids and the menus come with the window's first showing,
    // after the first row was said, and before it is on screen: a key can
    // reach a menu only once they are full (an empty menu does not open,
    // and its letter would go past it to the bar).
    if (event->type() == QEvent::Polish) {
        ensureLowerGrids();
        buildMenus();
    }
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && m_opened)
        fillMenus();
    return ListDialog::event(event);
}

SpokenGrid *TMainF::grid(int n) const
{
    ensureLowerGrids();
    return (n >= 1 && n <= 3) ? m_grids[n - 1] : nullptr;
}

void TMainF::GridSet(const QString &grids)
{
    ensureLowerGrids();
    const QString widths = StoredListColumnWidths();
    for (int n = 1; n <= 3; ++n) {
        if (!grids.contains(QString::number(n)) || !m_grids[n - 1])
            continue;
        SpokenGrid *g = m_grids[n - 1];
        m_columns[n - 1] = m_queries.columns(n, TeigiGdat[n], m_context.settings.receiptNumberShown);
        SetListGridColumns(g, m_columns[n - 1].captions, m_columns[n - 1].columnKinds());
        clearGrid(n);
        applyWidths(n, widths);
    }
}

void TMainF::applyWidths(int n, const QString &stored)
{
    ApplyStoredColumnWidths(m_grids[n - 1], QStringLiteral("MainF_") + QString::number(n),
                            m_columns[n - 1].fieldListText(), m_sizing, stored);
}

void TMainF::storeWidth(int n, int column, int width)
{
    StoreColumnWidth(QStringLiteral("MainF_") + QString::number(n), m_columns[n - 1].fieldListText(), column, width,
                     m_sizing);
}

void TMainF::clearGrid(int n)
{
    if (!m_grids[n - 1]) {
        m_keys[n - 1].clear();
        return;
    }
    ClearListGrid(m_grids[n - 1]);
    m_keys[n - 1].clear();
}

void TMainF::fillGrid(int n, int selectId, int patientId, int complaintId)
{
    if (m_context.settings.recentMonths.isEmpty())
        m_context.settings.recentMonthsChoice = 0;
    SpokenGrid *g = m_grids[n - 1];
    const GridColumns &c = m_columns[n - 1];
    RefreshScope refresh(m_refreshing);
    {
        UpdatesOff updatesOff(g);
        if (n == 1) {
            clearGrid(n);
            PatientFilter filter;
            filter.activeFilter = m_context.settings.activeFilter;
            if (m_context.settings.recentMonthsChoice > 0)
                filter.recentSince = YmdAddMonths(m_context.settings.today, -m_context.settings.recentMonthsChoice);
            filter.quickExtraction = m_request.quickExtraction;
            filter.workTable = m_request.extractionTable;
            const GridQuery query = m_queries.patients(c, filter);
            // The patients come block by block as they are shown or read.
            const auto patients = m_queries.rowSource(c, query, m_context.settings.weekdayWithDates);
            m_keys[0] = DataTableKeys(patients);
            if (!m_keys[0].isEmpty())
                g->setRowSource(patients);
        } else {
            const GridQuery query = n == 2 ? m_queries.complaints(c, patientId) : m_queries.treatments(c, complaintId);
            // A grid whose rows cannot be read is left empty, not showing
            // the rows of the patient before.
            auto clearOnFailure = qScopeGuard([this, n] { clearGrid(n); });
            const QList<DataTableRow> rows = m_queries.rows(c, query, m_context.settings.weekdayWithDates);
            clearOnFailure.dismiss();
            // Read whole, the rows replace the grid's in one step, not cell by
            // cell; a grid left without rows is cleared.
            m_keys[n - 1].clear();
            QList<QStringList> cells;
            cells.reserve(rows.size());
            for (const DataTableRow &row : rows) {
                m_keys[n - 1] << row.key;
                cells << row.cells;
            }
            if (cells.isEmpty())
                clearGrid(n);
            else
                g->setRowSource(std::make_shared<ListGridRowSource>(std::move(cells)));
        }
        g->setRecordCount(int(m_keys[n - 1].size()));
        g->setTextHidden(!m_context.settings.textShown && !m_keys[n - 1].isEmpty());
        ApplyEnlargementToGrid(g);
    }
    const int count = int(m_keys[n - 1].size());

    const int selected = selectId > 0 ? m_keys[n - 1].indexOf(n, selectId) + 1 : 0;
    // Without a selection the cursor rests on the first row.
    setCursorRow(n, selected > 0 ? selected : 1);
    if (n == 1 && count == 0) {
        clearGrid(2);
        clearGrid(3);
    }
    updateEnables();
}

void TMainF::setCursorRow(int n, int row)
{
    RefreshScope refresh(m_refreshing);
    m_grids[n - 1]->setGridCursor(0, row);
}

void TMainF::updateEnables()
{
    if (!lowerGridsMade())
        return;
    m_grids[1]->setEnabled(!m_keys[0].isEmpty());
    m_grids[2]->setEnabled(!m_keys[1].isEmpty());
    afterRefillMenus();
}

DataTableRowKey TMainF::cursorKey(int n) const
{
    ensureLowerGrids();
    const DataTableKeys &keys = m_keys[n - 1];
    const int row = m_grids[n - 1]->gridRow();
    if (row < 1 || row > keys.size())
        return {};
    return keys.at(row - 1);
}

bool TMainF::DataHyoji(int selectId, int patientId, int complaintId, int n)
{
    ensureLowerGrids();
    fillGrid(n, selectId, patientId, complaintId);
    // The grids below follow the new cursor row, even when it did not move.
    if (n == 1 && lowerGridsMade())
        Grid1datahyoji(1, m_grids[0]->gridRow());
    else if (n == 2 && !m_keys[1].isEmpty())
        Grid1datahyoji(2, m_grids[1]->gridRow());
    return !m_keys[m_currentGrid - 1].isEmpty();
}

void TMainF::Grid1datahyoji(int level, int row)
{
    if (!lowerGridsMade()) {
        ensureLowerGrids();
        return;
    }
    {
        RefreshScope refresh(m_refreshing);
        if (level == 1) {
            const int p = (row >= 1 && row <= m_keys[0].size()) ? m_keys[0].at(row - 1).patientId : 0;
            fillGrid(2, 0, p, 0);
            if (!m_keys[1].isEmpty()) {
                // The newest chief complaint and its newest treatment.
                const int last = int(m_keys[1].size());
                setCursorRow(2, last);
                fillGrid(3, 0, p, m_keys[1].at(last - 1).complaintId);
                if (!m_keys[2].isEmpty())
                    setCursorRow(3, int(m_keys[2].size()));
            } else {
                clearGrid(3);
            }
        } else if (level == 2 && !m_keys[1].isEmpty() && row >= 1 && row <= m_keys[1].size()) {
            const DataTableRowKey key = m_keys[1].at(row - 1);
            fillGrid(3, 0, key.patientId, key.complaintId);
            if (!m_keys[2].isEmpty())
                setCursorRow(3, int(m_keys[2].size()));
        }
    }
    updateEnables();
}

void TMainF::cellChanged(int n, int row, int column, int previousRow, int previousColumn)
{
    if (n == 3 && !m_refreshing && row == previousRow && column != previousColumn)
        updateMemoItem(3, column);
    if (m_refreshing || n == 3)
        return;
    const int gridRow = row + 1;
    if (row != previousRow) {
        if (gridRow >= 1 && gridRow <= m_keys[n - 1].size())
            Grid1datahyoji(n, gridRow);
        if (n == 1)
            markMenus();
        return;
    }
    if (column != previousColumn) {
        CellClickYomiage(gridRow, column);
        updateMemoItem(n, column);
    }
}

void TMainF::CellClickYomiage(int row, int column)
{
    SpokenGrid *g = m_grids[m_currentGrid - 1];
    SpeakGridCell(g, row, column, g->columnKinds());
}

void TMainF::GridYmiageCon(const QString &prefix)
{
    SpokenGrid *g = m_grids[m_currentGrid - 1];
    SpeakGridRow(prefix, g, g->gridColumn(), g->columnKinds(), g->recordCount(), g->gridRow());
}

QString TMainF::captionOf(int n) const
{
    QString caption;
    if (n >= 2) {
        const int nameColumn = m_columns[0].nameColumn;
        if (nameColumn > 0 && !m_keys[0].isEmpty())
            caption = m_grids[0]->cell(nameColumn, m_grids[0]->gridRow()) + QStringLiteral("様");
    }
    return caption + u' ' + m_captionPrefix + TeigiGdat[n].windowTitle + u' ' + QString::number(m_keys[n - 1].size())
        + QStringLiteral("件");
}

void TMainF::GridEnter(int n)
{
    ensureLowerGrids();
    StopSpeech();
    m_currentGrid = n;
    GamenBukatu();
    m_captionPrefix = m_request.quickExtraction ? QStringLiteral("簡易抽出 ") : QString();
    // Marks belong to one grid at a time.
    auto unmark = [](SpokenGrid *g) {
        for (int r : g->markedRows())
            g->setCell(0, r, GridSpeech::markedCell(g->cell(0, r), false));
    };
    if (n == 1)
        unmark(m_grids[2]);
    else if (n == 3)
        unmark(m_grids[0]);
    // The count follows the marks the entered grid still carries.
    m_markCount = int(m_grids[n - 1]->markedRows().size());
    entryMenus();
    setWindowTitle(captionOf(n));
    GridYmiageCon(windowTitle());
}

void TMainF::GamenBukatu()
{
    ensureLowerGrids();
    const int third = height() / 3;
    for (int n = 1; n <= 3; ++n) {
        SpokenGrid *g = m_grids[n - 1];
        if (!g)
            continue;
        if (m_context.settings.splitScreen) {
            g->setVisible(true);
            if (n == 1) {
                g->setMinimumHeight(0);
                g->setMaximumHeight(QWIDGETSIZE_MAX);
            } else {
                g->setFixedHeight(third);
            }
        } else {
            // Only the current grid is shown, over the whole window.
            g->setMinimumHeight(0);
            g->setMaximumHeight(n == m_currentGrid ? QWIDGETSIZE_MAX : 0);
        }
    }
}

void TMainF::resizeEvent(QResizeEvent *event)
{
    ListDialog::resizeEvent(event);
    GamenBukatu();
}

bool TMainF::kanaKeyPreview(QKeyEvent *event)
{
    KanaKeyHandlers handlers;
    handlers.modifiers = Qt::ControlModifier;
    handlers.close = [this] { close(); };
    // Ctrl pages by the larger kana groups; only the patients page.
    handlers.page = [this](int key, Qt::KeyboardModifiers modifiers) {
        if (m_currentGrid != 1)
            return false;
        StepKanaGroup(m_grids[0], key, modifiers == Qt::ControlModifier ? 2 : 0, m_columns[0].furiganaColumn);
        GridYmiageCon(QString());
        return true;
    };
    return PreviewKanaKey(event, m_grids[0], m_columns[0].furiganaColumn, handlers);
}

bool TMainF::eventFilter(QObject *watched, QEvent *event)
{
    ensureLowerGrids();
    if (event->type() == QEvent::KeyPress && watched == m_grids[0]
        && kanaKeyPreview(static_cast<QKeyEvent *>(event)))
        return true;
    // A grid entered by the operator; the window coming back after a box or
    // menu is no new entry.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (!spokenwindow::operatorMovedFocus(reason))
            return ListDialog::eventFilter(watched, event);
        for (int n = 1; n <= 3; ++n)
            if (watched == m_grids[n - 1])
                GridEnter(n);
    }
    return ListDialog::eventFilter(watched, event);
}

void TMainF::closeEvent(QCloseEvent *event)
{
    m_poll.timer().stop();
    ListDialog::closeEvent(event);
}

void TMainF::reloadLists()
{
    ensureLowerGrids();
    LoadSingleEtcList(QStringLiteral("clist1"));
    LoadEtcLists();
    LoadMlistbLists(false);
    // The cells are formatted again from the new lists; the cursors stay.
    const DataTableRowKey k1 = cursorKey(1), k2 = cursorKey(2), k3 = cursorKey(3);
    {
        RefreshScope refresh(m_refreshing);
        fillGrid(1, k1.patientId, 0, 0);
        if (!m_keys[0].isEmpty()) {
            fillGrid(2, k2.complaintId, cursorKey(1).patientId, 0);
            if (!m_keys[1].isEmpty())
                fillGrid(3, k3.treatmentId, cursorKey(2).patientId, cursorKey(2).complaintId);
        }
    }
    updateEnables();
}

void TMainF::noticeRead(const QString &notice)
{
    ensureLowerGrids();
    StopSpeech();
    PollGridState state;
    state.mode = AD4->mode();
    state.patientId = cursorKey(1).patientId;
    state.complaintId = cursorKey(2).complaintId;
    state.treatmentId = cursorKey(3).treatmentId;
    const PollDecision d = decidePollNotice(notice, state);
    switch (d.action) {
    case PollAction::ReloadFiscalLock:
        AD4->nendojikokuset();
        break;
    case PollAction::ReloadLists:
        reloadLists();
        break;
    case PollAction::RefillPatients:
        DataHyoji(d.selectId, 0, 0, 1);
        break;
    case PollAction::RefillComplaints:
        DataHyoji(d.selectId, d.patientId, 0, 2);
        if (m_keys[1].isEmpty())
            clearGrid(3);
        updateEnables();
        break;
    case PollAction::RefillTreatments:
        DataHyoji(d.selectId, d.patientId, d.complaintId, 3);
        break;
    case PollAction::RestoreNotice:
        m_poll.holdWhile([] {
            tellRestoreOnce([] { tell(kRestoreMessage); });
        });
        // The data were replaced: rows shown may be gone.
        reloadLists();
        break;
    case PollAction::None:
        break;
    }
    // A refill by another computer's change: the caption counts the rows
    // the grid now holds (one showing marks keeps its words until the next move).
    if (d.action != PollAction::None && d.action != PollAction::ReloadFiscalLock && m_markCount == 0)
        setWindowTitle(captionOf(m_currentGrid));
    const QString text = pollAnnouncement(notice, d, !m_keys[m_currentGrid - 1].isEmpty());
    if (!text.isEmpty() && m_context.settings.noticeSpeech)
        AD4->Voice(text);
    afterRefillMenus();
    markMenus();
}

} // namespace quenlar
