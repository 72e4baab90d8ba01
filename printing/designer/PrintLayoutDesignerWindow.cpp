/*
 * Loads one print layout, lets an operator edit it by keys and menus while a live preview beside
 * the grid redraws, and stores it in the settings tables. The constructor builds the
 * PrintLayoutDesign model from the request's text, the stored row or the kind's template, then
 * mirrors it into Grid1 and builds the preview. Key presses reach keyDown and menu actions reach
 * command(tag); both change m_design through its edit methods. Most edits then follow the same
 * order: refill the grid or one row, call rowsChanged to enable 登録, rebuildPreview, and speak the
 * result. save and deleteLayout write to the database, and closeEvent tells the caller whether
 * anything was stored.
 */
#include "printing/designer/PrintLayoutDesignerWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "printing/compose/PrintWindow.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/SenderRows.h"
#include "printing/designer/ControlEditor.h"
#include "printing/designer/BlockEditorWindow.h"
#include "printing/designer/PrintLayoutStore.h"
#include "printing/designer/SenderEditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>


namespace quenlar {

namespace {

// An editor the designer makes itself, shown modally for one call: what it
// answers, or nothing when it closed without.
template <class Answer, class Make>
std::optional<Answer> askEditor(Make make)
{
    // The editor is made while the scope is open, and the scope ends before the modal wait;
    // call.answer then holds what the editor answered, or nothing when it closed without an
    // answer.
    FormCall call;
    QWidget *editor = nullptr;
    {
        FormCallScope scope(call);
        editor = make();
    }
    FormDispatcher::showModalAndWait(editor);
    return call.answer<Answer>();
}

// Only the first three titles are reached by the arrow keys in keyDown; the fi column is shown but
// never made current by them.
const QStringList kColumnTitles = {QStringLiteral("No"), QStringLiteral("項目"), QStringLiteral("データ"),
                                   QStringLiteral("fi")};
constexpr int kDataColumn = 2;
// nudge takes hundredths of a millimetre, so one Alt+arrow press moves 左 or 上 by 100, for example
// from 12.00 to 13.00 ミリ.
constexpr int kNudge = 100;   // one millimetre

// The engine's text is for the log; the operator is told what it means.
void tellDatabaseError(const DatabaseError &error)
{
    // The raw engine message goes only to the log; the operator hears the text
    // operatorDatabaseMessage gives for it.
    qWarning("print designer: %s", qUtf8Printable(loggableDatabaseMessage(error.message())));
    tell(operatorDatabaseMessage(error.message()));
}

// The startup record's own folder wins; the global program folder is used only when that field is
// empty.
QString programFolderOf(const DBSeti_r &startup)
{
    return startup.programFolder.isEmpty() ? quenlar::programFolder() : startup.programFolder;
}

} // namespace

TInsatSet1F::TInsatSet1F(const PrintDesignRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("InsatSet1F"), QStringLiteral("印刷設定"), parent)
    , m_context(context)
{
    m_kind = request.layout.kind;
    m_idno = request.layout.idno;
    m_jobName = request.layout.name;
    // A stored layout's own row has the title as typed.
    QString title = request.layout.name;
    // The variables list comes from the request's own text and is passed unchanged to every
    // control editor request.
    m_variables = DesignVariables(request.parameterText);
    m_handOver = request.recordData;
    // The preview starts at 100 percent, the zoom item checked when the menu is built.
    m_context.settings.printZoom = 100;
    // The block editors and a new layout's template need the job's settings,
    // else the common ones.
    m_windowSettings = request.windowSettings;
    // The settings fall back in turn: the request's own, the global CommonPrintSettings, then a
    // read from the database when connected; a database error leaves them empty.
    if (m_windowSettings.isEmpty())
        m_windowSettings = CommonPrintSettings;
    if (m_windowSettings.isEmpty() && m_context.session.connected()) {
        try {
            m_windowSettings = SettingsRows(m_context.session).commonPrintSettings();
        } catch (const DatabaseError &) {
            // Without them a new layout starts from 印刷分類 alone.
        }
    }

    // A stored layout's definition replaces the request text only when that text reads as no rows,
    // so a definition handed over in print-change mode keeps its edits.
    QString rowsText = request.parameterText;
    bool titleLocked = false;
    if (m_idno > 0 && m_context.session.isOpen()) {
        if (const auto row = SettingsRows(m_context.session).printLayout(m_idno)) {
            title = row->title;
            titleLocked = row->titleLocked;
            m_s2 = row->s2;
            // m_madeHere decides whether the layout-delete menu item is shown at all.
            m_madeHere = row->s3 == QStringLiteral("新規登録");
            if (m_kind.isEmpty())
                m_kind = row->kind;
            if (ReadDesignRows(rowsText).isEmpty())
                rowsText = row->definition;
        }
    }
    // A positive idno edits an existing layout, even when the session is closed and only the
    // request text is there; otherwise the rows come from the kind's template.
    if (m_idno > 0) {
        setWindowTitle(m_kind + QStringLiteral("の ") + title + QStringLiteral("の 印刷設定"));
        m_design = PrintLayoutDesign(ReadDesignRows(rowsText));
        m_context.settings.directPrint = LayoutPrintsDirectly(m_s2);
    } else {
        setWindowTitle(m_kind + QStringLiteral("の 新規印刷設定"));
        m_design = PrintLayoutDesign(TemplateDesignRows(m_windowSettings, m_kind));
    }
    // Row 0 always names the print kind the layout is saved under.
    if (m_design.count() == 0 || m_design.row(0).item != QStringLiteral("印刷分類")) {
        QList<DesignRow> rows = m_design.rows();
        rows.prepend(DesignRow{QStringLiteral("印刷分類"), m_kind, QStringLiteral("基本")});
        m_design = PrintLayoutDesign(rows);
    }

    // The widgets must exist before the title, menus and grid below are set.
    buildControls();
    Edit1->setText(title);
    // A locked title can be read but not typed over.
    Edit1->setReadOnly(titleLocked);
    m_deleteLayout->setText(QStringLiteral("定義 ") + title + QStringLiteral("の削除"));
    // The delete item is shown for layouts made here, and enabled only once such a layout has a
    // stored number.
    m_deleteLayout->setVisible(m_madeHere);
    m_deleteLayout->setEnabled(m_madeHere && m_idno > 0);
    m_directPrint->setChecked(m_context.settings.directPrint);
    m_viewAtPrint->setChecked(!m_context.settings.directPrint);
    fillGrid();
    // After the prepend there is at least one row, so this lands on the first row after 印刷分類, or
    // on row 0 when it is the only row.
    Grid1->setCurrentCell(qMin(1, m_design.count() - 1), kDataColumn);
    showCurrentMemo();
    // Nothing is saved until an edit calls rowsChanged, which enables 登録.
    Button2->setEnabled(false);
    // The preview is built last because it reads the finished rows and the current zoom.
    rebuildPreview();
    Grid1->setFocus();
}

TInsatSet1F::~TInsatSet1F() = default;

void TInsatSet1F::buildControls()
{
    // Panel1 on the left, taking three parts of the width, holds the preview; the right column
    // holds the title, grid, memo and buttons.
    auto *central = new QWidget(this);
    auto *outer = new QHBoxLayout(central);
    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1, 3);

    auto *right = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("タイトル"), central);
    Edit1 = new QLineEdit(central);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("タイトル"));
    label->setBuddy(Edit1);
    titleRow->addWidget(label);
    titleRow->addWidget(Edit1);
    right->addLayout(titleRow);

    Grid1 = new QTableWidget(central);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("印刷設定"));
    Grid1->setColumnCount(4);
    Grid1->setHorizontalHeaderLabels(kColumnTitles);
    Grid1->verticalHeader()->setVisible(false);
    // Cells are never edited in place: values change through key commands and the separate
    // m_cellEdit.
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Copy reads the first selected range, so the selection is kept to one contiguous block.
    Grid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid1->setTabKeyNavigation(false);   // Tab leaves the grid for the title and buttons
    Grid1->setDragDropMode(QAbstractItemView::NoDragDrop);
    const int widths[] = {30, 130, 70, 70};
    for (int c = 0; c < 4; ++c)
        Grid1->setColumnWidth(c, widths[c]);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    // Rows are dragged by their number column.
    Grid1->verticalHeader()->setSectionsMovable(false);
    paintColours(Grid1);
    right->addWidget(Grid1, 3);

    // As a child of the viewport, the edit is placed with the viewport coordinates that visualRect
    // gives in beginCellEdit.
    m_cellEdit = new QLineEdit(Grid1->viewport());
    m_cellEdit->setObjectName(QStringLiteral("CellEdit"));
    m_cellEdit->hide();

    Memo1 = new QPlainTextEdit(central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The memo only shows the current row's data text, so Tab never stops in it.
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setMaximumHeight(90);
    right->addWidget(Memo1);

    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("再描画"), central);
    Button2 = new QPushButton(QStringLiteral("登録:F5"), central);
    Button3 = new QPushButton(QStringLiteral("キャンセル"), central);
    // The buttons get the object names Button1 to Button3 in the order they are listed.
    int tag = 0;
    for (QPushButton *b : {Button1, Button2, Button3}) {
        b->setObjectName(QStringLiteral("Button%1").arg(++tag));
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    outer->addLayout(right, 2);
    setCentralWidget(central);
    connect(Button1, &QPushButton::clicked, this, [this] { rebuildPreview(); });
    connect(Button2, &QPushButton::clicked, this, [this] { save(); });
    connect(Button3, &QPushButton::clicked, this, [this] { close(); });
    // textEdited is sent for typing only, not for setText, so filling the title in the constructor
    // does not mark the layout changed.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { rowsChanged(); });
    // Closing the edit here only once it has lost focus, and never while m_refusing is set, keeps
    // it open while storeCellEdit's refusal message holds the focus.
    connect(m_cellEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_cellEdit->isVisible() && !m_cellEdit->hasFocus() && !m_refusing)
            endCellEdit();
    });
    // While fillGrid or fillRow resets cells, m_filling keeps the memo from being queued for every
    // cell change.
    connect(Grid1, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_filling)
            showCurrentMemo();
    });
    // These three controls are watched so that eventFilter can speak them as the focus enters.
    Grid1->installEventFilter(this);
    Edit1->installEventFilter(this);
    m_cellEdit->installEventFilter(this);

    // Menus: the Tag decides the command.
    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    // Tags: 1 and 2 choose print-time view or direct printing, 5 prints, 10 creates a control, 19
    // corrects one, 20 edits a block, 21 deletes, 30 deletes the layout, 31 copies, 32 pastes, and
    // 60 to 220 set the zoom.
    m_deleteLayout = file->addAction(QStringLiteral("定義 の削除"));
    m_deleteLayout->setObjectName(QStringLiteral("teigisakujyo"));
    connect(m_deleteLayout, &QAction::triggered, this, [this] { command(30); });
    QMenu *atPrint = file->addMenu(QStringLiteral("印刷時の設定"));
    m_viewAtPrint = atPrint->addAction(QStringLiteral("印刷時ビューを表示"));
    m_directPrint = atPrint->addAction(QStringLiteral("直接印刷"));
    // Tag 1 is the view item and tag 2 direct printing; setDirectPrint keeps exactly one of the
    // two checked.
    for (QAction *a : {m_viewAtPrint, m_directPrint}) {
        a->setCheckable(true);
        const int t = a == m_viewAtPrint ? 1 : 2;
        connect(a, &QAction::triggered, this, [this, t] { command(t); });
    }
    QAction *print = file->addAction(QStringLiteral("印刷"));
    connect(print, &QAction::triggered, this, [this] { command(5); });
    m_senderMenu = file->addMenu(QStringLiteral("差出人設定"));
    buildSenderMenu();

    QMenu *view = menuBar()->addMenu(QStringLiteral("表示"));
    QMenu *zoom = view->addMenu(QStringLiteral("ズーム"));
    // Each percentage is also the item's command tag, inside the 60 to 220 range command treats as
    // a zoom.
    for (int percent : {220, 180, 150, 120, 100, 80, 60}) {
        QAction *item = zoom->addAction(QString::number(percent));
        item->setCheckable(true);
        item->setChecked(percent == 100);
        connect(item, &QAction::triggered, this, [this, percent] { command(percent); });
        m_zoomItems << item;
    }

    QMenu *edit = menuBar()->addMenu(QStringLiteral("コントロール編集"));
    QMenu *create = edit->addMenu(QStringLiteral("コントロール作成"));
    for (const QString &type : designer::CreatableTypes()) {
        QAction *item = create->addAction(type);
        // Only types whose spoken name differs, the line types, get a caption to be read instead
        // of their Latin name.
        if (designer::SpokenType(type) != type)
            item->setProperty(kSpokenCaptionProperty, designer::SpokenType(type));
        connect(item, &QAction::triggered, this, [this, type] { command(10, type); });
    }
    QAction *correct = edit->addAction(QStringLiteral("訂正"));
    correct->setShortcut(QKeySequence(Qt::Key_F3));
    // F3 on a block row opens the block editor; on any other row it asks for a control correction,
    // which refuses non-control rows with a message.
    connect(correct, &QAction::triggered, this, [this] {
        const int r = currentRow();
        command(r >= 0 && m_design.row(r).isBlock() ? 20 : 19);
    });
    // Visible only on block rows; showCurrentMemo renames it after the current block.
    m_blockItem = edit->addAction(QStringLiteral("住所の設定"));
    connect(m_blockItem, &QAction::triggered, this, [this] { command(20); });
    QAction *del = edit->addAction(QStringLiteral("削除"));
    del->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(del, &QAction::triggered, this, [this] { command(21); });
    QAction *copy = edit->addAction(QStringLiteral("コピー"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(copy, &QAction::triggered, this, [this] { command(31); });
    m_paste = edit->addAction(QStringLiteral("貼り付け"));
    m_paste->setEnabled(false);
    connect(m_paste, &QAction::triggered, this, [this] { command(32); });
    // The grid's context menu offers the same actions, so their shortcuts and enabled states match
    // the menu bar's.
    Grid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid1->addActions({m_blockItem, correct, del, copy, m_paste});
    resize(1100, 760);
}

void TInsatSet1F::buildSenderMenu()
{
    // The menu is rebuilt after a sender is stored, so it is cleared first to avoid doubled
    // entries.
    m_senderMenu->clear();
    QAction *fresh = m_senderMenu->addAction(QStringLiteral("新規"));
    // 新規 is always the first entry, opening the sender editor with number 0.
    connect(fresh, &QAction::triggered, this, [this] { openSenderEditor(0, QStringLiteral("新規")); });
    if (!m_context.session.connected())
        return;
    try {
        SettingsRows rows(m_context.session);
        for (const PrintSettingRow &row : SenderRowList(rows)) {
            QAction *item = m_senderMenu->addAction(row.name);
            // The number and name are copied into the lambda because row only lives for this loop.
            const int idno = row.idno;
            const QString name = row.name;
            connect(item, &QAction::triggered, this, [this, idno, name] { openSenderEditor(idno, name); });
        }
    } catch (const DatabaseError &) {
        // Without the table the menu offers a new sender only.
    }
}

void TInsatSet1F::fillGrid()
{
    // The rollback restores m_filling when the function returns, even when it was already true.
    const QScopedValueRollback<bool> filling(m_filling, true);
    // The current row is kept across the refill and clamped to the new count: with five rows and
    // the cursor on index 4, a delete leaves four rows and the cursor on index 3.
    const int kept = Grid1->currentRow();
    // setRowCount trims or adds grid rows; fillRow makes the items the new rows lack.
    Grid1->setRowCount(m_design.count());
    for (int r = 0; r < m_design.count(); ++r)
        fillRow(r);
    if (kept >= 0)
        Grid1->setCurrentCell(qMin(kept, m_design.count() - 1), qMax(0, Grid1->currentColumn()));
}

void TInsatSet1F::fillRow(int r)
{
    // Called inside fillGrid, the rollback puts back the outer true rather than false.
    const QScopedValueRollback<bool> filling(m_filling, true);
    const DesignRow &row = m_design.row(r);
    // The No column counts from 1, so index 0 shows as 1.
    const QStringList cells = {QString::number(r + 1), row.item, row.data, row.fi};
    for (int c = 0; c < 4; ++c) {
        auto *item = Grid1->item(r, c);
        if (!item) {
            item = new QTableWidgetItem;
            Grid1->setItem(r, c, item);
        }
        item->setText(cells.at(c));
    }
    // A control's or block's properties are said in the row's words, by us and by a screen reader.
    Grid1->item(r, kDataColumn)->setData(Qt::AccessibleTextRole,
                                         row.isPage() ? QVariant() : QVariant(RowSpeech(r, row)));
}

int TInsatSet1F::currentRow() const
{
    // -1 when the grid has no current row, or one beyond the design's rows.
    const int r = Grid1->currentRow();
    return r >= 0 && r < m_design.count() ? r : -1;
}

bool TInsatSet1F::saveEnabled() const { return Button2->isEnabled(); }

void TInsatSet1F::rowsChanged()
{
    // m_dirty is what closeEvent checks before asking to discard; only save and deleteLayout clear
    // it.
    m_dirty = true;
    Button2->setEnabled(true);
    // The stored layout can no longer be deleted from here until save enables the item again.
    m_deleteLayout->setEnabled(false);
}

void TInsatSet1F::speak(const QString &text)
{
    // All speech goes through m_returnSpeech, which the focus handling also uses for leaving and
    // coming back.
    m_returnSpeech.say(text);
}

bool TInsatSet1F::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus events on the title, grid and cell edit are handled; every other event goes
    // straight to the base filter.
    const bool in = event->type() == QEvent::FocusIn;
    if ((watched == Grid1 || watched == Edit1 || watched == m_cellEdit) && (in || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        auto *control = static_cast<QWidget *>(watched);
        if (!in) {
            // Only losing the whole window marks the operator as away; moving between controls
            // does not.
            if (reason == Qt::ActiveWindowFocusReason)
                m_returnSpeech.away();
        } else if (reason == Qt::MenuBarFocusReason || reason == Qt::PopupFocusReason) {
            // Back from a menu: the chosen command speaks, or opens a
            // window that does; Esc is said by the menus themselves.
        } else if (reason == Qt::ActiveWindowFocusReason && m_captionSpoken) {
            // Back from another window: said once the command that opened
            // it has ended, unless it said where the operator is.
            m_returnSpeech.back(control, [this](QWidget *c) { controlEntered(c); });
        } else if (control != m_cellEdit) {
            // The value's edit says itself as it opens.
            controlEntered(control);
        }
    }
    // The event is never consumed here, so the base window still sees it.
    return SpokenMainWindow::eventFilter(watched, event);
}

void TInsatSet1F::controlEntered(QWidget *control)
{
    // The title is said with its current text; the grid says its current row; the cell edit says
    // the row's item with what is typed.
    if (control == Edit1)
        speak(QStringLiteral("タイトルの文字入力 ") + Edit1->text());
    else if (control == Grid1)
        speakEntry();
    else if (control == m_cellEdit && currentRow() >= 0)
        speak(m_design.row(currentRow()).item + QStringLiteral("の　数値入力 ") + m_cellEdit->text());
}

void TInsatSet1F::speakRow(const QString &prefix)
{
    const int r = currentRow();
    if (r < 0)
        return;
    // A control whose text the preview sets too small to read says so.
    const bool cramped = m_preview && m_preview->composer().crampedTexts().contains(m_design.row(r).item);
    speak(prefix + RowSpeech(r, m_design.row(r)) + (cramped ? QStringLiteral(" 文字が枠に収まりません") : QString()));
}

void TInsatSet1F::showCurrentMemo()
{
    const int r = currentRow();
    // Laying the memo out costs as much as painting the preview's page: it
    // is laid out after the command (its words said, its preview redrawn),
    // once for the changes a command made, and only when its text changed.
    m_memoText = r < 0 ? QString() : m_design.row(r).data;
    // Calls made during one command queue a single layOutMemo, which then reads the latest
    // m_memoText.
    if (!m_memoPending) {
        m_memoPending = true;
        QMetaObject::invokeMethod(this, &TInsatSet1F::layOutMemo, Qt::QueuedConnection);
    }
    // The block item is renamed and shown only on block rows and hidden on any other row.
    if (r >= 0 && m_design.row(r).isBlock())
        m_blockItem->setText(m_design.row(r).item + QStringLiteral("の編集"));
    m_blockItem->setVisible(r >= 0 && m_design.row(r).isBlock());
}

void TInsatSet1F::layOutMemo()
{
    // Cleared first, so a change made after this runs queues a new layout.
    m_memoPending = false;
    // Once: the editor's own setPlainText lays it out a second time to
    // reset its formats.
    if (Memo1->toPlainText() != m_memoText)
        Memo1->document()->setPlainText(m_memoText);
}

void TInsatSet1F::speakEntry()
{
    // The first words of the window name it.
    QString prefix;
    // The window title is said only on the first entry to the grid; that also lets eventFilter
    // speak on returning from another window.
    if (!m_captionSpoken) {
        m_captionSpoken = true;
        prefix = windowTitle() + u' ';
    }
    speakRow(prefix);
}

void TInsatSet1F::rebuildPreview()
{
    // A change redraws in the same preview; only a new zoom makes a new one.
    if (m_preview && m_preview->zoom() == m_zoom) {
        m_preview->recompose(m_kind, DesignRowLines(m_design.rows()), m_handOver);
        return;
    }
    // A new zoom, or no preview yet, discards the old widget and builds a fresh one.
    if (m_preview)
        delete m_preview.data();
    // The zoom is written into the context before the preview is made, since the preview is built
    // from that context.
    m_context.settings.printZoom = m_zoom;
    PrintRequest job;
    job.parameterText = DesignPreviewParameter(m_kind, m_design.rows());
    job.recordData = m_handOver;
    // The kind, number and job name let a print from the preview be named after this layout.
    job.layout = PrintJobParameter{m_kind, m_idno, m_jobName};
    m_preview = new TinsatuF(job, m_context, Panel1);
    // As a plain widget the preview sits inside Panel1 instead of opening as its own window.
    m_preview->setWindowFlags(Qt::Widget);
    // The preview is looked at, never typed into: keys stay with the grid.
    for (QWidget *child : m_preview->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    m_preview->setFocusPolicy(Qt::NoFocus);
    // Nor are its menus reached: its ファイル(&F) would take Alt+F from the designer's.
    m_preview->menuBar()->clear();
    m_preview->menuBar()->hide();
    Panel1->layout()->addWidget(m_preview);
    m_preview->show();
}

// ---- commands --------------------------------------------------------------------

void TInsatSet1F::command(int tag, const QString &type)
{
    // The current row is read once, before any command changes the grid.
    const int r = currentRow();
    switch (tag) {
    case 1:
    case 2:
        // Tag 2 turns direct printing on and tag 1 turns it off.
        setDirectPrint(tag == 2);
        return;
    case 5:
        // Printing is left to the preview; with no preview, 印刷 does nothing.
        if (m_preview)
            m_preview->command(1);
        return;
    case 10:
        openControlEditor(type, false);
        return;
    case 19:
        if (r >= 0 && m_design.row(r).isControl())
            openControlEditor(m_design.row(r).fi, true);
        else
            speak(QStringLiteral("コントロールの行ではありません"));
        return;
    case 20:
        // On a non-block row this command stays silent; F3 reaches it only for block rows.
        if (r >= 0 && m_design.row(r).isBlock())
            openBlockEditor();
        return;
    case 21: {
        // refuseDelete gives the reason as text, for example for page setting rows, and nothing is
        // deleted then.
        if (const auto refusal = m_design.refuseDelete(r)) {
            tell(*refusal);
            return;
        }
        if (!ask(QStringLiteral("削除しますか")))
            return;
        m_design.deleteRow(r);
        fillGrid();
        // The cursor goes to the row above the deleted one: deleting index 5 leaves it on index 4.
        Grid1->setCurrentCell(qMax(0, r - 1), Grid1->currentColumn());
        rowsChanged();
        rebuildPreview();
        speakRow();
        return;
    }
    case 30:
        deleteLayout();
        return;
    case 31: {
        const QList<QTableWidgetSelectionRange> ranges = Grid1->selectedRanges();
        // Without a selection only the current row is copied; with one, copy receives the first
        // range's rows.
        int first = r, last = r;
        if (!ranges.isEmpty()) {
            first = ranges.first().topRow();
            last = ranges.first().bottomRow();
        }
        // Only the current row is checked here, and a background image row is refused even though
        // it is a control.
        if (r < 0 || !m_design.row(r).isControl() || m_design.row(r).fi == QStringLiteral("背景画像")) {
            tell(QStringLiteral("コントロールしかコピーできません"));
            return;
        }
        // copy keeps the controls of the range, so selecting rows 3 to 7 with the cursor on a
        // control copies the controls among them.
        tell(m_design.copy(first, last));
        // Paste is enabled as soon as anything was copied.
        m_paste->setEnabled(m_design.canPaste());
        return;
    }
    case 32:
        if (!m_design.canPaste() || !ask(QStringLiteral("貼り付けますか")))
            return;
        {
            // The message is told after the grid and preview are redrawn, so the operator hears it
            // with the new rows in place.
            const QString said = m_design.paste();
            fillGrid();
            rowsChanged();
            rebuildPreview();
            tell(said);
        }
        return;
    default:
        break;
    }
    // Tags below 60 were all handled above; any tag outside 60 to 220 does nothing.
    if (tag >= 60 && tag <= 220) {
        // Exactly the item whose text equals the tag stays checked, and the changed zoom makes
        // rebuildPreview build a new preview.
        for (QAction *item : m_zoomItems)
            item->setChecked(item->text().toInt() == tag);
        m_zoom = tag;
        rebuildPreview();
    }
}

bool TInsatSet1F::pictureFolderEmpty()
{
    // The image folder is found under the program folder without regard to letter case; it counts
    // as empty when it holds no files.
    const QString folder = findFileNoCase(programFolderOf(m_context.startup), QStringLiteral("image"));
    return QDir(folder).entryList(QDir::Files).isEmpty();
}

void TInsatSet1F::openControlEditor(const QString &type, bool correct)
{
    // Picture types are refused before the editor opens when there is no picture to choose; the
    // message names the folder with a trailing slash.
    if (type.contains(QStringLiteral("画像")) && pictureFolderEmpty()) {
        QString folder = programFolderOf(m_context.startup);
        if (!folder.endsWith(u'/'))
            folder += u'/';
        tell(folder + QStringLiteral("imageに画像(jpg)がありません"));
        return;
    }
    const int r = currentRow();
    // A correction hands the editor the current row; a new control hands it nothing and only the
    // type.
    const DesignRow *correcting = correct && r >= 0 ? &m_design.row(r) : nullptr;
    const std::optional<ControlEditAnswer> control =
        FormDispatcher::instance().open(ControlEditorRequest(m_variables, correcting, type));
    // The answer is empty when the editor closed without one, or when ControlAnswerRow has no row
    // for its type.
    const std::optional<DesignRow> answer = control ? ControlAnswerRow(*control) : std::nullopt;
    if (!answer) {
        // Left without an answer: the operator is back on the row.
        speakRow();
        return;
    }
    // putControl replaces the corrected row or appends a new one and returns its index, which
    // becomes the current cell.
    const int at = m_design.putControl(*answer, correcting ? r : -1);
    fillGrid();
    Grid1->setCurrentCell(at, kDataColumn);
    showCurrentMemo();
    rowsChanged();
    rebuildPreview();
    speakRow();
}

void TInsatSet1F::openBlockEditor()
{
    const int r = currentRow();
    // The block editor gets the title, the block row, the handed-over record data and the window
    // settings, and answers the block's new data text.
    const std::optional<QString> data = askEditor<QString>([&] {
        return new TInsatujyuusyoSetF(Edit1->text(), m_design.row(r), m_handOver, m_windowSettings, m_context);
    });
    // Without an answer the block and grid stay as they were, and nothing is said.
    if (!data)
        return;
    m_design.setData(r, *data);
    fillGrid();
    showCurrentMemo();
    rowsChanged();
    rebuildPreview();
    speakRow();
}

void TInsatSet1F::openSenderEditor(int idno, const QString &caption)
{
    // Only a stored answer rebuilds the menu, so a new or renamed sender then appears.
    if (askEditor<WriteAnswer>([&] { return new TInsatu_sasidasiSetF(idno, caption, m_context); })
        == WriteAnswer::Stored)
        buildSenderMenu();
}

void TInsatSet1F::setDirectPrint(bool direct)
{
    m_directPrint->setChecked(direct);
    m_viewAtPrint->setChecked(!direct);
    m_context.settings.directPrint = direct;
    // A layout without a stored number, or with a closed session, keeps the choice only in the
    // context; a stored one writes it at once, without waiting for 登録.
    if (m_idno <= 0 || !m_context.session.isOpen())
        return;
    m_s2 = WithDirectPrint(m_s2, direct);
    try {
        SettingsRows(m_context.session).setPrintLayoutSettings(m_idno, m_s2);
    } catch (const DatabaseError &error) {
        // On a database error the menu items and context keep the new choice.
        tellDatabaseError(error);
    }
}

void TInsatSet1F::deleteLayout()
{
    // The same conditions that show and enable the menu item are checked again here.
    if (!m_madeHere || m_idno <= 0 || !m_context.session.isOpen())
        return;
    if (!ask(QStringLiteral("印刷定義") + Edit1->text() + QStringLiteral("を削除しますか")))
        return;
    try {
        SettingsRows(m_context.session).deletePrintLayout(m_idno);
    } catch (const DatabaseError &error) {
        tellDatabaseError(error);
        return;
    }
    // m_saved makes closeEvent answer Stored; clearing m_dirty and disabling 登録 keep it from
    // asking to discard.
    m_saved = true;
    m_dirty = false;
    Button2->setEnabled(false);
    close();
}

bool TInsatSet1F::save()
{
    // Returns false with no open session, on a refusal, a declined question, a taken title or a
    // database error; true only after a store.
    if (!m_context.session.isOpen())
        return false;
    LayoutSave layout;
    layout.kind = m_kind;
    layout.idno = m_idno;
    layout.title = Edit1->text();
    layout.definition = m_design.definitionText();
    layout.date = DateToYmd(AppContext::instance().clock().today());
    SettingsRows rows(m_context.session);
    try {
        // An empty text from RefuseLayoutSave means the layout may be stored.
        const QString refusal = RefuseLayoutSave(rows, layout);
        if (!refusal.isEmpty()) {
            tell(refusal);
            return false;
        }
        if (!ask(QStringLiteral("登録しますか")))
            return false;
        // Whether this is a first store is taken before StoreLayout can change the number.
        const bool fresh = m_idno <= 0;
        LayoutStoreResult stored = StoreLayout(rows, layout);
        if (stored.outcome == LayoutStored::Gone) {
            // Deleted on another computer meanwhile: the edits stay, stored
            // as a new layout only when the operator says so.
            if (!ask(QStringLiteral("この印刷設定は他のコンピュータで削除されました。新しい印刷設定として登録しますか")))
                return false;
            // A zero number stores the edits as a new layout.
            layout.idno = 0;
            stored = StoreLayout(rows, layout);
            // Only a layout stored anew this way counts as made here.
            if (stored.outcome == LayoutStored::Stored)
                m_madeHere = true;
        }
        // A taken title can come from the first store or from the store as a new layout.
        if (stored.outcome == LayoutStored::TitleTaken) {
            tell(QStringLiteral("同じタイトルがありますので変更してください。"));
            return false;
        }
        // The stored number is kept, so later saves and setDirectPrint act on this layout.
        m_idno = stored.idno;
        if (fresh)
            m_madeHere = true;
    } catch (const DatabaseError &error) {
        tellDatabaseError(error);
        return false;
    }
    m_saved = true;
    m_dirty = false;
    m_design.setChanged(false);
    Button2->setEnabled(false);
    m_deleteLayout->setText(QStringLiteral("定義 ") + layout.title + QStringLiteral("の削除"));
    m_deleteLayout->setVisible(m_madeHere);
    // Enabled for layouts made here, now that the layout has a number; the next edit disables it
    // again.
    m_deleteLayout->setEnabled(m_madeHere);
    setWindowTitle(m_kind + QStringLiteral("の ") + layout.title + QStringLiteral("の 印刷設定"));
    // The job is now this layout: a print from here is named after its title.
    m_jobName = layout.title;
    if (m_preview)
        m_preview->setJobLayout(PrintJobParameter{m_kind, m_idno, m_jobName});
    return true;
}

// ---- moving and editing ----------------------------------------------------------

void TInsatSet1F::goToRow(int row)
{
    // A row outside the design is ignored without speech.
    if (row < 0 || row >= m_design.count())
        return;
    Grid1->setCurrentCell(row, qMax(0, Grid1->currentColumn()));
    showCurrentMemo();
    QString edge;
    // The first row is said with the top edge word and the last with the bottom edge word, so on
    // ten rows index 9 is said as the bottom.
    if (row == 0)
        edge = words::TopEdge;
    else if (row == m_design.count() - 1)
        edge = words::BottomEdge;
    speakRow(edge);
}

void TInsatSet1F::selectRows(int first, int last)
{
    // The current cell moves to the last row first; the range across all four columns is then
    // selected.
    Grid1->clearSelection();
    Grid1->setCurrentCell(last, kDataColumn);
    Grid1->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, 3), true);
}

bool TInsatSet1F::moveCurrentRow(int step)
{
    const int from = currentRow();
    const int to = from + step;
    // moveRow refuses moves to or from row 0 and past the end; a missing current row is refused
    // silently.
    if (!m_design.moveRow(from, to)) {
        if (from < 0)
            return false;
        // Moving index 1 up to 0 is said as 1行目; any other refusal here is moving the last row
        // down.
        speak(from <= 0 || to <= 0 ? QStringLiteral("1行目は動かせません")
                                   : words::BottomEdge + QStringLiteral("これより下へは動かせません"));
        return false;
    }
    fillGrid();
    Grid1->setCurrentCell(to, qMax(0, Grid1->currentColumn()));
    showCurrentMemo();
    rowsChanged();
    rebuildPreview();
    // The new place is said counting from 1: moving index 3 down says 5行目へ移動.
    speak(QString::number(to + 1) + QStringLiteral("行目へ移動 ") + RowSpeech(to, m_design.row(to)));
    return true;
}

bool TInsatSet1F::nudgeCurrent(int dx, int dy)
{
    const int r = currentRow();
    // A row that cannot be nudged is refused with 動かせません.
    if (!m_design.nudge(r, dx, dy)) {
        speak(QStringLiteral("動かせません"));
        return false;
    }
    // Only the moved row changed: the other rows' words are not made again
    // at every step of a move.
    fillRow(r);
    showCurrentMemo();
    rowsChanged();
    rebuildPreview();
    // Only the control's name and new position are said, not its whole row.
    speak(m_design.row(r).item + u' ' + PositionSpeech(m_design.row(r)));
    return true;
}

void TInsatSet1F::spaceOnValue(bool forward)
{
    const int r = currentRow();
    if (r < 0)
        return;
    // Space that changes nothing says why.
    if (r == 0) {
        speak(QStringLiteral("1行目は変更できません"));
        return;
    }
    // A choice row steps to its next value, or the previous one for Shift+Space, and says the new
    // value's words.
    if (const auto said = m_design.stepChoice(r, forward)) {
        fillGrid();
        rowsChanged();
        rebuildPreview();
        speak(*said);
        return;
    }
    // Rows without choices open the number edit when typed, or are pointed to F3.
    if (m_design.isTypedValue(r))
        beginCellEdit();
    else
        speak(m_design.row(r).item + QStringLiteral(" F3で訂正"));
}

void TInsatSet1F::beginCellEdit()
{
    const int r = currentRow();
    // The edit is laid over the data cell, whose rectangle is in viewport coordinates like its
    // parent's.
    const QRect cell = Grid1->visualRect(Grid1->model()->index(r, kDataColumn));
    m_cellEdit->setGeometry(cell);
    m_cellEdit->setText(m_design.row(r).data);
    m_cellEdit->show();
    m_cellEdit->setFocus();
    // Selecting the text lets the first digit typed replace the old value.
    m_cellEdit->selectAll();
    speak(m_design.row(r).item + QStringLiteral("の　数値入力 ") + m_design.row(r).data);
}

void TInsatSet1F::storeCellEdit()
{
    const int r = currentRow();
    if (r < 0)
        return;
    // setTypedValue leaves the cell unchanged when the text is no number.
    if (!m_design.setTypedValue(r, m_cellEdit->text())) {
        // The message takes the focus; the edit stays open and gets it back,
        // so the operator corrects what was typed.
        {
            const QScopedValueRollback<bool> refusing(m_refusing, true);
            tell(QStringLiteral("'") + m_cellEdit->text() + QStringLiteral("' は数値ではありません"));
        }
        m_cellEdit->setFocus();
        m_cellEdit->selectAll();
        speak(m_design.row(r).item + QStringLiteral("の　数値入力 ") + m_cellEdit->text());
        return;
    }
    // The edit is closed before the grid is refilled and the row is said.
    endCellEdit();
    fillGrid();
    rowsChanged();
    rebuildPreview();
    speakRow();
}

void TInsatSet1F::endCellEdit()
{
    m_cellEdit->hide();
    // Setting the focus on the grid lets eventFilter's focus-in handling say the row, which is all
    // Esc leaves to be said.
    Grid1->setFocus();
}

bool TInsatSet1F::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const int key = event->key();
    // Only Shift, Ctrl and Alt count, so an arrow key carrying the keypad flag still equals a
    // plain arrow in the comparisons below.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (receiver == m_cellEdit) {
        // Enter stores the value; Esc closes the edit without storing it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            storeCellEdit();
            return true;
        }
        if (key == Qt::Key_Escape) {
            endCellEdit();
            return true;
        }
        const int r = currentRow();
        const QString text = event->text();
        // A count takes digits only: a typed "." or "-" is swallowed, while Backspace and keys
        // with no text still reach the edit.
        if (r >= 0 && designer::IsCountKey(m_design.row(r).item) && !text.isEmpty() && key != Qt::Key_Backspace
            && !QStringLiteral("0123456789").contains(text))
            return true;
        return false;
    }
    if (key == Qt::Key_F5) {
        // F5 always takes the key, but saves only while 登録 is enabled.
        if (Button2->isEnabled())
            save();
        return true;
    }
    if (key == Qt::Key_F1) {
        closeAndHelpKeys(event);
        // After the help keys are handled, the window title and current row are said.
        speakRow(windowTitle() + u' ');
        return true;
    }
    // In the title edit only Esc goes on, to closeAndHelpKeys below; all other keys are its own
    // typing.
    if (receiver == Edit1 && key != Qt::Key_Escape)
        return false;
    if (receiver != Grid1 && receiver != Grid1->viewport())
        return closeAndHelpKeys(event);

    const int r = currentRow();
    const int c = qMax(0, Grid1->currentColumn());
    switch (key) {
    // Ctrl moves the row, Alt nudges 上 by a millimetre (Up subtracts 100), and other keys move the
    // cursor or say the edge.
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key == Qt::Key_Up ? -1 : 1;
        if (mods == Qt::ControlModifier)
            moveCurrentRow(step);
        else if (mods == Qt::AltModifier)
            nudgeCurrent(0, step * kNudge);
        else if (r + step < 0 || r + step >= m_design.count())
            speakRow(step < 0 ? words::TopEdge : words::BottomEdge);
        else
            goToRow(r + step);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = key == Qt::Key_Left ? -1 : 1;
        if (mods == Qt::AltModifier) {
            nudgeCurrent(step * kNudge, 0);
            return true;
        }
        // Only columns 0 to 2 are reached, so Right on データ says the right edge with that cell's
        // text.
        const int to = c + step;
        if (to < 0 || to > kDataColumn) {
            speak((step < 0 ? words::LeftEdge : words::RightEdge) + kColumnTitles.at(c) + u' '
                  + Grid1->item(r, c)->text());
            return true;
        }
        Grid1->setCurrentCell(r, to);
        speak(kColumnTitles.at(to) + u' ' + Grid1->item(r, to)->text());
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = key == Qt::Key_Home;
        // Ctrl is tested as a bit, so Ctrl+Shift+Home also goes to the first row; Home goes to the
        // No column and End to データ.
        const int row = mods & Qt::ControlModifier ? (home ? 0 : m_design.count() - 1) : r;
        const int column = home ? 0 : kDataColumn;
        Grid1->setCurrentCell(row, column);
        showCurrentMemo();
        // A row is said in its words, never as its raw property text.
        if (mods & Qt::ControlModifier)
            speakRow(home ? words::TopEdge : words::BottomEdge);
        else if (!home && !m_design.row(row).isPage())
            speakRow(words::RightEdge);
        else
            speak((home ? words::LeftEdge : words::RightEdge) + kColumnTitles.at(column) + u' '
                  + Grid1->item(row, column)->text());
        return true;
    }
    // Shift+Space steps a choice backward; outside the data column Space only says where to
    // change.
    case Qt::Key_Space:
        if (c == kDataColumn)
            spaceOnValue(!(mods & Qt::ShiftModifier));
        else
            speak(QStringLiteral("データの列で変更します"));
        return true;
    default:
        break;
    }
    // Every key not handled above goes to closeAndHelpKeys.
    return closeAndHelpKeys(event);
}

void TInsatSet1F::closeEvent(QCloseEvent *event)
{
    // The discard question comes only while 登録 is enabled and there are unsaved edits; saying no
    // keeps the window open.
    if (Button2->isEnabled() && m_dirty
        && !ask(QStringLiteral("編集中の設定を登録せずにメインメニューに戻りますか"), QStringLiteral("破棄確認"))) {
        event->ignore();
        return;
    }
    // The menu offers the layouts again when one was stored or deleted.
    answerCaller(m_saved ? WriteAnswer::Stored : WriteAnswer::Cancelled);
    SpokenMainWindow::closeEvent(event);
}

void registerPrintLayoutDesigner()
{
    // Each design request makes a new designer window from the request and the caller's context.
    FormDispatcher::instance().registerRequest<PrintDesignRequest>(
        [](const PrintDesignRequest &request, const WindowContext &context) {
            return new TInsatSet1F(request, context);
        });
}

} // namespace quenlar
