// The extraction result list: one or two linked spoken grids over the hits.

#include "records/extraction/ExtractionListWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"
#include "core/data/FieldDefinitions.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/ListExports.h"
#include "core/speech/GridSpeech.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "records/extraction/ExtractionConditionsWindow.h"
#include "records/extraction/QuickExtraction.h"
#include "records/extraction/QuickExtractionWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// Passed as the third argument of every width lookup in applyWidths, next to the section and the
// field list.
const QString kDefinitionKey = QStringLiteral("定義設定");

// Returns the first definition of the window whose field name matches regardless of case, or null
// when none does, as for the number column or a field the window does not define.
const mmc *definitionOf(int window, const QString &field)
{
    for (const mmc &def : TeigiGdat[window].fields)
        if (def.fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

QString titleOf(int window, const QString &field)
{
    // An empty title falls back to the raw field name, so no header is left blank.
    const QString title = teiginamesyutoku(field, window);
    return title.isEmpty() ? field : title;
}

// The section of the width store of the list window that shows the kind.
QString widthSection(int window)
{
    // Kinds other than appointments and phone-book entries take their number, so window 2 reads
    // the section "MainF_2".
    if (window == RecordKind::Appointment)
        return QStringLiteral("YoteiF");
    if (window == RecordKind::PhoneEntry)
        return QStringLiteral("TelF");
    return QStringLiteral("MainF_") + QString::number(window);
}

// Cells aligned by their field's 並び (1 left, 2 centre, 3 right).
class AlignmentDelegate final : public QStyledItemDelegate
{
public:
    // The callback is asked for each painted cell with that cell's column.
    AlignmentDelegate(QObject *parent, std::function<int(int column)> alignment)
        : QStyledItemDelegate(parent)
        , m_alignment(std::move(alignment))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Values outside 1 to 3, such as 0 from a definition without one, align left like 1.
        const int a = m_alignment(index.column());
        option->displayAlignment = Qt::AlignVCenter
            | (a == 1 ? Qt::AlignLeft : a == 2 ? Qt::AlignHCenter : a == 3 ? Qt::AlignRight : Qt::AlignLeft);
    }

private:
    std::function<int(int)> m_alignment;
};

} // namespace

TM_TyusyutuItiranF::TM_TyusyutuItiranF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("M_TyusyutuItiranF"), QStringLiteral("抽出一覧表"), parent)
    , m_context(context)
{
    // A typed request wins; otherwise the same request is parsed from the window's parameter text.
    const ExtractionListRequest *typed = callRequest<ExtractionListRequest>();
    const RecordRequest request = typed ? typed->list : ExtractionListRequest::fromText(parameterText()).list;
    // A list named by its kind word alone reads this computer's table.
    m_workTable = typed && !typed->workTable.isEmpty() ? typed->workTable : m_context.settings.extractionWorkTable;
    // A gindex of 0 means the patient kind, and any other value is clamped into
    // Patient..PhoneEntry, so a stray 9 lists phone-book entries.
    m_kind = qBound<int>(RecordKind::Patient, request.gindex == 0 ? RecordKind::Patient : request.gindex,
                         RecordKind::PhoneEntry);
    m_command = request.command;
    m_target = request.target;
    m_preface = request.preface;
    if (m_target.isEmpty())
        m_target = TeigiGdat[m_kind].windowTitle;
    // In the chooser ("予約時") Enter answers a patient to the caller instead of opening a record,
    // and the editing and export commands are refused.
    m_chooser = m_command == u"予約時";
    // Only chief complaints and treatments can split into a patient grid and a hits grid, and only
    // while the extractionListDisplay setting is off.
    m_twoGrids = (m_kind == RecordKind::Complaint || m_kind == RecordKind::Treatment)
        && !m_context.settings.extractionListDisplay;

    // Names are lowercased to match the lowercased names knownFields returns.
    auto extractionFields = [](int window) {
        QStringList fields;
        for (const mmc &def : TeigiGdat[window].fields)
            if (def.extraction)
                fields << def.fieldName.toLower();
        return fields;
    };
    GridState &g1 = m_grids[0];
    g1.window = m_twoGrids ? RecordKind::Patient : m_kind;
    if (m_chooser) {
        // On a database error the fields stay empty and the fallback below gives the grid namae1
        // alone.
        try {
            g1.fields = ExtractionList::knownFields(
                m_context.session, g1.window,
                QuickExtractionSetup::parseFieldList(m_context.settings.appointmentListFields));
        } catch (const DatabaseError &e) {
            tellThenSay(operatorDatabaseMessage(e.message()));
        }
    } else
        g1.fields = extractionFields(g1.window);
    // A grid never has zero field columns.
    if (g1.fields.isEmpty())
        g1.fields << QStringLiteral("namae1");
    // The three patient columns lead the single grid; fill strips them with mid(3), because
    // hitsWithPatient puts the kkid, furigana1 and namae1 in front by itself.
    if (!m_twoGrids && (m_kind == RecordKind::Complaint || m_kind == RecordKind::Treatment))
        g1.fields = QStringList{QStringLiteral("kkid"), QStringLiteral("furigana1"), QStringLiteral("namae1")}
            + g1.fields;
    if (m_twoGrids) {
        m_grids[1].window = m_kind;
        m_grids[1].fields = extractionFields(m_kind);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menuBar = new QMenuBar(this);
    // Each tag goes in the action's data and in m_actions; a trigger runs command(tag), which
    // checks visibility and enabling again.
    auto addItem = [this](QMenu *menu, const QString &caption, int tag) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { command(tag); });
        m_actions.insert(tag, a);
        return a;
    };
    QMenu *file = menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    const QString title = TeigiGdat[m_kind].windowTitle;
    // The move between grids exists only with two grids.
    addItem(file, QStringLiteral("現在の患者の") + title + QStringLiteral("に移動 TAB"), 31)->setVisible(m_twoGrids);
    addItem(file, QStringLiteral("現在の患者の") + title + QStringLiteral("に移動 Shift+TAB"), 32)->setVisible(m_twoGrids);
    addItem(file, QStringLiteral("住所CSV書き出し"), 70)->setVisible(!m_chooser);
    addItem(file, QStringLiteral("書き出し先フォルダを開く"), 71)->setVisible(!m_chooser);
    addItem(file, QStringLiteral("終了(&X)"), 999);
    QMenu *data = menuBar->addMenu(QStringLiteral("データ編集(&E)"));
    addItem(data, QStringLiteral("データ訂正(&U)\tF3"), 2);
    addItem(data, QStringLiteral("データ閲覧\tEnter"), 3);
    addItem(data, QStringLiteral("全データ選択(&S)\tCtrl+A"), 21);
    addItem(data, QStringLiteral("全データ選択解除(&K)"), 22);
    addItem(data, QStringLiteral("セル内容コピー"), 9);
    // Hiding the menu leaves its actions visible, so command refuses those tags in the chooser as
    // well.
    data->menuAction()->setVisible(!m_chooser);
    layout->setMenuBar(menuBar);

    // Grid n lives in m_grids[n - 1].
    for (int n = 1; n <= (m_twoGrids ? 2 : 1); ++n) {
        auto *g = new SpokenGrid(this);
        g->setObjectName(QStringLiteral("Grid") + QString::number(n));
        g->setAccessibleName(TeigiGdat[m_grids[n - 1].window].windowTitle);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        // Tab is kept from moving between cells, so keyDown can turn it into command 31 or 32.
        g->setTabKeyNavigation(false);
        g->setAttribute(Qt::WA_InputMethodEnabled, false);
        g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        // Column 0 (the number) and columns with no definition align right.
        g->setItemDelegate(new AlignmentDelegate(g, [this, n](int column) {
            const GridState &s = m_grids[n - 1];
            const mmc *def = column >= 1 ? definitionOf(s.window, s.fields.value(column - 1)) : nullptr;
            return def ? def->alignment : 3;
        }));
        // The filter sees focus arriving on a grid and enters it through gridEnter.
        g->installEventFilter(this);
        layout->addWidget(g);
        m_grids[n - 1].grid = g;
        // applyWidths raises m_sizing around its own resizes, so only drags are stored.
        connect(g->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this, n](int column, int, int size) { storeWidth(n, column, size); });
        // The grid gets its columns and widths before fill puts rows in.
        buildGrid(n);
    }
    // The second grid follows the first grid's row; m_refreshing keeps cursor moves made by
    // putRows or the export from refilling it.
    if (m_twoGrids)
        connect(m_grids[0].grid, &SpokenGrid::currentCellChanged, this,
                [this](int row, int, int previousRow, int) {
                    if (!m_refreshing && row != previousRow)
                        fillSecond();
                });
    fill();
    m_grids[0].grid->setFocus();
}

// Null for grid 2 when there is one grid, and for any n other than 1 or 2.
SpokenGrid *TM_TyusyutuItiranF::grid(int n) const
{
    return (n == 1 || (n == 2 && m_twoGrids)) ? m_grids[n - 1].grid : nullptr;
}

QString TM_TyusyutuItiranF::fieldListText(int n) const
{
    // Keys the stored widths to this exact column list; fields {namae1, tel1} give
    // "No,namae1,tel1".
    return QStringLiteral("No,") + m_grids[n - 1].fields.join(u',');
}

void TM_TyusyutuItiranF::buildGrid(int n)
{
    GridState &s = m_grids[n - 1];
    SpokenGrid *g = s.grid;
    // In one grid of chief complaints or treatments the first three columns are the patient's.
    const int patientColumns =
        (n == 1 && !m_twoGrids && (m_kind == RecordKind::Complaint || m_kind == RecordKind::Treatment)) ? 3 : 0;
    QStringList titles{QStringLiteral("No")};
    for (int i = 0; i < s.fields.size(); ++i)
        titles << titleOf(i < patientColumns ? 1 : s.window, s.fields.at(i));
    // The operator can drag widths only when the cellWidthMenu setting is on.
    g->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                                 : QHeaderView::Fixed);
    enlargeGrid(g);
    paintColours(g);
    g->setGridColumnCount(int(titles.size()));
    g->setTitles(titles);
    // Item c names column c (column 0, the number, is read as it stands).
    g->setColumnKinds(s.fields.join(u','));
    applyWidths(n);
}

void TM_TyusyutuItiranF::applyWidths(int n)
{
    QStringList widths;
    try {
        // On a database error the list stays empty and every column gets the default.
        widths = GetColumnWidths(fieldListText(n), widthSection(m_grids[n - 1].window), kDefinitionKey,
                                 m_context.settings.enlargementLevel)
                     .split(u',');
    } catch (const DatabaseError &) {
        // The default widths serve.
    }
    m_sizing = true;
    SpokenGrid *g = m_grids[n - 1].grid;
    for (int column = 0; column < g->gridColumnCount(); ++column) {
        // Missing or non-positive widths take 60, so "120,,0" gives 120, 60, 60.
        const int width = widths.value(column).toInt();
        g->setColumnWidth(column, width > 0 ? width : 60);
    }
    m_sizing = false;
}

void TM_TyusyutuItiranF::storeWidth(int n, int column, int width)
{
    // Only a width the operator dragged is kept.
    if (m_sizing || !m_context.settings.cellWidthMenu)
        return;
    try {
        // The header's column is passed as column + 1.
        SaveColumnWidth(widthSection(m_grids[n - 1].window), fieldListText(n), QString::number(width),
                        m_context.settings.enlargementLevel, column + 1);
    } catch (const DatabaseError &e) {
        tellThenSay(operatorDatabaseMessage(e.message()));
    }
}

void TM_TyusyutuItiranF::putRows(int n, const ExtractionListing &rows, const QVariant &keepId,
                                 const QList<ExtractionListRow> &cells)
{
    GridState &s = m_grids[n - 1];
    SpokenGrid *g = s.grid;
    // The outer state is saved and restored, so a nested call (fill inside openRecord, fillSecond
    // inside the export) does not end the caller's guard early.
    const bool refreshing = m_refreshing;
    m_refreshing = true;
    s.rows = rows;
    s.marked = 0;
    // The old source is detached before the contents are cleared.
    g->setRowSource(nullptr);
    g->clearContents();
    // Row 0 holds the titles; one more row stays even when there are no hits.
    g->setGridRowCount(2);
    // A lazy listing brings its own source; the second grid's few rows are written cell by cell,
    // numbered from 1 in column 0.
    if (rows.source) {
        g->setRowSource(rows.source);
    } else if (!cells.isEmpty()) {
        g->setGridRowCount(int(cells.size()) + 1);
        for (int r = 0; r < cells.size(); ++r) {
            g->setCell(0, r + 1, QString::number(r + 1));
            const QStringList &row = cells.at(r).cells;
            for (int c = 0; c < row.size(); ++c)
                g->setCell(c + 1, r + 1, row.at(c));
        }
    }
    int cursor = 1;
    // keepId puts the cursor back on that record at its new place; a key found at index 4 lands on
    // row 5, and an absent key leaves row 1.
    if (keepId.isValid()) {
        const int at = rows.indexOf(keepId.toInt());
        if (at >= 0)
            cursor = int(at) + 1;
    }
    // The record count comes from the listing, not the grid's row count, which is at least 2.
    g->setRecordCount(rows.size());
    ApplyEnlargementToGrid(g);
    // Column 1 unless the grid has only the number column.
    g->setGridCursor(qMin(1, g->gridColumnCount() - 1), cursor);
    m_refreshing = refreshing;
}

void TM_TyusyutuItiranF::fill(const QVariant &keepId)
{
    try {
        // A fresh ExtractionList on each fill, so its index flags start unset; on a database error
        // the first grid keeps its old rows and fillSecond still runs.
        ExtractionList list(m_context.session, m_workTable);
        const GridState &s = m_grids[0];
        ExtractionListing rows;
        if (m_twoGrids)
            rows = list.patientsWithHits(m_kind, s.fields);
        else if (m_kind == RecordKind::Complaint || m_kind == RecordKind::Treatment)
            // The patient's columns come first: its id, reading and name.
            rows = list.hitsWithPatient(m_kind, s.fields.mid(3));
        else
            rows = list.hits(m_kind, s.fields);
        putRows(1, rows, keepId);
    } catch (const DatabaseError &e) {
        tellThenSay(operatorDatabaseMessage(e.message()));
    }
    fillSecond();
    updateCaption();
    updateEnables();
}

void TM_TyusyutuItiranF::fillSecond(const QVariant &keepId)
{
    if (!m_twoGrids)
        return;
    // A cursor outside 1..rowCount(1) empties the second grid.
    const int row = m_grids[0].grid->gridRow();
    QList<ExtractionListRow> cells;
    ExtractionListing rows;
    if (row >= 1 && row <= rowCount(1)) {
        try {
            ExtractionList list(m_context.session, m_workTable);
            // The first grid lists patients keyed by user_t.kkid, so its key is the patient passed
            // in.
            cells = list.hitsOfPatient(m_kind, m_grids[1].fields, m_grids[0].rows.keyAt(row - 1));
        } catch (const DatabaseError &e) {
            tellThenSay(operatorDatabaseMessage(e.message()));
            // After a database error the second grid keeps its old rows.
            return;
        }
        for (const ExtractionListRow &r : cells) {
            // The keys and patients are kept so indexOf and kkidAt work for this grid like for a
            // lazy one.
            rows.ids << r.id.toInt();
            rows.kkids << r.kkid.toInt();
        }
    }
    putRows(2, rows, keepId, cells);
    updateEnables();
}

void TM_TyusyutuItiranF::updateCaption()
{
    // The count is that of the grid the operator is in.
    setWindowTitle(ExtractionListCaption(m_target, rowCount(m_current)));
}

void TM_TyusyutuItiranF::updateEnables()
{
    const GridState &s = m_grids[m_current - 1];
    const bool hasRows = s.rows.size() > 0;
    m_actions.value(2)->setEnabled(hasRows);
    m_actions.value(3)->setEnabled(hasRows);
    m_actions.value(9)->setEnabled(hasRows);
    // Select-all stays enabled only while some row is unchecked.
    m_actions.value(21)->setEnabled(hasRows && s.marked < rowCount(m_current));
    m_actions.value(22)->setEnabled(s.marked > 0);
    // The export writes the checked rows of the first grid.
    m_actions.value(70)->setEnabled(m_grids[0].marked > 0);
    m_actions.value(31)->setEnabled(m_twoGrids);
    m_actions.value(32)->setEnabled(m_twoGrids);
}

void TM_TyusyutuItiranF::speakRow(const QString &prefix)
{
    SpokenGrid *g = m_grids[m_current - 1].grid;
    SpeakGridRow(prefix, g, g->gridColumn(), g->columnKinds(), g->recordCount(), g->gridRow());
}

void TM_TyusyutuItiranF::FormActivate()
{
    // The window is announced once, with the preface in front only that first time.
    if (m_activated)
        return;
    m_activated = true;
    speakRow(m_preface.isEmpty() ? windowTitle() : m_preface + u' ' + windowTitle());
    m_preface.clear();
}

void TM_TyusyutuItiranF::gridEnter(int n)
{
    // Speech of the old grid is cut before the new one is announced.
    StopSpeech();
    m_current = n;
    // Check marks belong to one grid at a time.
    GridState &other = m_grids[n == 1 ? 1 : 0];
    // Unchecks every marked row of the other grid through its number cell and zeroes its count, so
    // select-all, deselect-all and the export act on the entered grid alone.
    if (other.grid) {
        for (int r : other.grid->markedRows())
            other.grid->setCell(0, r, GridSpeech::markedCell(other.grid->cell(0, r), false));
        other.marked = 0;
    }
    // The Tab items name the direction the next press takes.
    if (m_twoGrids) {
        const QString title = TeigiGdat[m_kind].windowTitle;
        const QString caption = n == 1 ? QStringLiteral("現在の患者の") + title + QStringLiteral("に移動")
                                       : QStringLiteral("現在の患者に戻る");
        m_actions.value(31)->setText(caption + QStringLiteral(" TAB"));
        m_actions.value(32)->setText(caption + QStringLiteral(" Shift+TAB"));
    }
    updateCaption();
    updateEnables();
    speakRow(windowTitle());
}

bool TM_TyusyutuItiranF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // The window coming back after a box or a menu is no new entry.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (spokenwindow::operatorMovedFocus(reason))
            for (int n = 1; n <= 2; ++n)
                if (watched == m_grids[n - 1].grid && m_grids[n - 1].grid && n != m_current)
                    gridEnter(n);
    }
    return SpokenDialog::eventFilter(watched, event);
}

void TM_TyusyutuItiranF::command(int tag)
{
    // An unknown tag has no action and goes on to the switch, where default ignores it.
    QAction *a = m_actions.value(tag);
    if (a && (!a->isEnabled() || !a->isVisible()))
        return;
    // Keys such as F3 reach command directly, so the chooser is guarded here as well as by the
    // hidden menu.
    if (m_chooser && (tag == 2 || tag == 3 || tag == 9 || tag == 21 || tag == 22 || tag == 70 || tag == 71))
        return;
    GridState &s = m_grids[m_current - 1];
    switch (tag) {
    case 2: openRecord(QStringLiteral("訂正")); break;
    case 3: openRecord(QStringLiteral("閲覧")); break;
    case 9: {
        const QString text = s.grid->cell(s.grid->gridColumn(), s.grid->gridRow());
        QApplication::clipboard()->setText(text);
        AD4->Voice(QStringLiteral("セルコピー ") + text);
        return;
    }
    case 21:
    case 22:
        // CheckAllGridRows updates s.marked along with the rows.
        CheckAllGridRows(s.grid, s.marked, tag == 21, rowCount(m_current));
        updateEnables();
        return;
    case 31:
    case 32:
        if (m_twoGrids) {
            const int target = m_current == 1 ? 2 : 1;
            // The focus reason is what operatorMovedFocus judges in eventFilter.
            m_grids[target - 1].grid->setFocus(tag == 31 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // The focus may arrive late (or never, while the window is not
            // active): the grid is entered here.
            if (m_current != target)
                gridEnter(target);
        }
        return;
    case 70: exportCsv(); break;
    case 71:
        // The folder opened is the one exportCsv offers to save in.
        AppContext::instance().launcher().openUrl(QUrl::fromLocalFile(GetSpecialFolder(5)));
        break;
    case 999:
        // The caller is told to close its condition window as well.
        answerCaller(ExtractionListRequest::Answer{.closeConditions = true});
        close();
        return;
    default: return;
    }
    // After opening a record or exporting, the row at the cursor is spoken again.
    if (isVisible())
        speakRow(QString());
}

void TM_TyusyutuItiranF::openRecord(const QString &command)
{
    const GridState &s = m_grids[m_current - 1];
    const int row = s.grid->gridRow();
    // Row 0 is the titles, so rows 1..size map to listing indexes 0..size-1.
    if (row < 1 || row > s.rows.size())
        return;
    const int id = s.rows.keyAt(row - 1);
    const QVariant kkid = s.rows.kkidAt(row - 1);
    // The record's own key and its kind; the patient too where it has one.
    RecordRequest request{.command = command, .gindex = s.window, .idno = id};
    // Kinds 2 to 4 also pass their patient, when the row has one.
    if (s.window >= 2 && s.window <= 4 && kkid.isValid())
        request.kkid = kkid.toInt();
    // When the form does not open, nothing is refreshed.
    if (!FormDispatcher::instance().open(request))
        return;
    try {
        // A deleted record loses its mark, and a kept one has its date and time copied again,
        // before the list is read anew.
        ExtractionList(m_context.session, m_workTable).refreshHit(s.window, id);
    } catch (const DatabaseError &e) {
        tellThenSay(operatorDatabaseMessage(e.message()));
    }
    // In the first grid the whole list is refilled; in the second only that grid and the caption
    // are, keeping the cursor on the record.
    if (m_current == 1) {
        fill(id);
    } else {
        fillSecond(id);
        updateCaption();
    }
}

void TM_TyusyutuItiranF::answerPatient()
{
    const GridState &s = m_grids[0];
    const int row = s.grid->gridRow();
    if (row < 1 || row > s.rows.size())
        return;
    // In the chooser the first grid's row answers its patient.
    answerCaller(ExtractionListRequest::Answer{.patientId = s.rows.kkidAt(row - 1).toInt()});
    close();
}

ExtractionCsvGrid TM_TyusyutuItiranF::csvGrid(int n, bool markedOnly) const
{
    const GridState &s = m_grids[n - 1];
    ExtractionCsvGrid out;
    // Column 0 ("No") is always written unquoted.
    out.titles << s.grid->cell(0, 0);
    out.numeric << true;
    for (int c = 1; c < s.grid->gridColumnCount(); ++c) {
        out.titles << s.grid->cell(c, 0);
        const QString field = s.fields.value(c - 1);
        // The kkid column is defined by the patient window; a column counts as numeric when it is
        // the kkid or its definition's controlCode is "N".
        const mmc *def = definitionOf(field == u"kkid" ? 1 : s.window, field);
        out.numeric << (field == u"kkid" || (def && def->controlCode == u"N"));
    }
    QList<int> rows;
    if (markedOnly) {
        // Only rows that were shown can be marked: the rest stay unread.
        rows = s.grid->markedRows();
    } else {
        // Rows 1..size as shown; unmarked export reads every row of the listing.
        for (int r = 1; r <= s.rows.size(); ++r)
            rows << r;
    }
    for (int r : rows) {
        // Each row is numbered by its grid row, so the file shows the numbers the operator saw.
        QStringList cells{QString::number(r)};
        for (int c = 1; c < s.grid->gridColumnCount(); ++c)
            cells << s.grid->cell(c, r);
        out.rows << cells;
    }
    return out;
}

void TM_TyusyutuItiranF::exportCsv()
{
    // Nothing is exported without checked rows in the first grid.
    if (m_grids[0].marked <= 0)
        return;
    QString name = GetSpecialFolder(5);
    // The dialog starts in the export folder; a cancel or an empty name ends it.
    if (!AppContext::instance().fileChooser().chooseSaveFile(QStringLiteral("住所CSV書き出し"),
                                                             QStringLiteral("Csv files (*.csv *.CSV)"), name)
        || name.isEmpty())
        return;
    exportCsvTo(name);
}

bool TM_TyusyutuItiranF::exportCsvTo(const QString &fileName)
{
    // A name without an extension gets ".csv" before the overwrite check.
    const QString name = ExtractionCsvFileName(fileName);
    if (QFile::exists(name) && !ask(QStringLiteral("ファイル ") + name + QStringLiteral("\r\n上書きしますか")))
        return false;
    if (!ask(QStringLiteral("CSVファイル ") + name + QStringLiteral("を書き出しますか")))
        return false;
    QStringList lines;
    // Only checked rows of the first grid are written.
    const ExtractionCsvGrid patients = csvGrid(1, true);
    if (!m_twoGrids) {
        lines = ExtractionCsvLines(patients);
    } else {
        // One block per checked patient, its hits read for it; the grids are
        // put back on the patient at the cursor afterwards.
        lines << patients.titles.join(u',');
        const int cursor = m_grids[0].grid->gridRow();
        // The marked rows come in the same order as csvGrid's rows, so patients.rows.at(i) belongs
        // to marked.at(i).
        const QList<int> marked = m_grids[0].grid->markedRows();
        // The guard keeps the cursor moves from refilling grid 2 by signal; each patient's hits
        // are read by the explicit fillSecond.
        m_refreshing = true;
        for (int i = 0; i < marked.size(); ++i) {
            m_grids[0].grid->setGridCursor(m_grids[0].grid->gridColumn(), marked.at(i));
            fillSecond();
            // An empty line separates the patients' blocks.
            lines << QString();
            lines += ExtractionCsvBlock(patients.titles, patients.rows.at(i), csvGrid(2, false));
        }
        // The cursor returns to where the operator left it and the second grid shows that patient
        // again.
        m_grids[0].grid->setGridCursor(m_grids[0].grid->gridColumn(), cursor);
        m_refreshing = false;
        fillSecond();
    }
    if (!WriteCsvFile(name, lines)) {
        tellThenSay(QStringLiteral("書き出しができませんでした"));
        return false;
    }
    tellThenSay(QStringLiteral("書出し完了"));
    return true;
}

bool TM_TyusyutuItiranF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    if (event->type() != QEvent::KeyPress)
        return false;
    // The keypad flag is dropped, so only the other modifiers are compared.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter answers the patient in the chooser and views the record otherwise.
        if (m_chooser)
            answerPatient();
        else
            command(3);
        return true;
    case Qt::Key_F3:
        command(2);
        return true;
    case Qt::Key_Tab:
        command(31);
        return true;
    case Qt::Key_Backtab:
        command(32);
        return true;
    case Qt::Key_Space: {
        // The chooser swallows Space without checking a row.
        if (m_chooser)
            return true;
        GridState &s = m_grids[m_current - 1];
        QString status;
        // ToggleRowCheck updates s.marked with the row's mark.
        ToggleRowCheck(s.grid, s.marked, s.window, status, rowCount(m_current));
        updateEnables();
        return true;
    }
    case Qt::Key_A:
        // Only Ctrl alone with A selects all; other combinations fall through.
        if (modifiers == Qt::ControlModifier) {
            command(21);
            return true;
        }
        break;
    default: break;
    }
    // Keys not handled here go on to the closing and help keys.
    return closeAndHelpKeys(event);
}

} // namespace quenlar
