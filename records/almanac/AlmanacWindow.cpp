/*
 * Shows the almanac text in a spoken window. The constructor reads the stored almanac lines once
 * into m_lines. NenkanComboSet then fills the year combo and selects today's year and month,
 * NenkanDataSet takes the chosen year's day entries into m_days, and HibetuJyoho turns the shown
 * month of m_days into m_rows and the grid. The order matters because each step reads what the one
 * before left: first the combo's current text, then m_days. Changing the year reruns the last two
 * steps, and changing the month reruns only the last. Speech for focus changes (eventFilter to
 * CntrolEnter) and for keys (keyDown) is built from m_rows, not from the grid's items.
 */
#include "records/almanac/AlmanacWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"
#include "platform/TextCodec.h"
#include "platform/db/DatabaseError.h"

#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

using namespace almanacbook;

TCalenderF::TCalenderF(const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("CalenderF"), QStringLiteral("カレンダー"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("カレンダー"));
    // m_opening goes before the first control's speech only; CntrolEnter clears it after any of
    // the four controls has spoken, so later focus changes leave out the window title.
    m_opening = windowTitle();

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    auto *yearLabel = new QLabel(QStringLiteral("年"), central);
    m_combo = new QComboBox(central);
    m_combo->setObjectName(QStringLiteral("AdvComboBox1"));
    m_combo->setAccessibleName(QStringLiteral("年"));
    yearLabel->setBuddy(m_combo);
    auto *signLabel = new QLabel(QStringLiteral("干支"), central);
    m_sign = new QLineEdit(central);
    m_sign->setObjectName(QStringLiteral("Edit1"));
    m_sign->setAccessibleName(QStringLiteral("えと"));
    m_sign->setReadOnly(true);
    signLabel->setBuddy(m_sign);
    top->addWidget(yearLabel);
    top->addWidget(m_combo);
    top->addWidget(signLabel);
    top->addWidget(m_sign);
    top->addStretch();
    outer->addLayout(top);

    auto *splitter = new QSplitter(central);
    m_months = new QListWidget(splitter);
    m_months->setObjectName(QStringLiteral("ListBox1"));
    m_months->setAccessibleName(QStringLiteral("月"));
    for (int m = 1; m <= 12; ++m) {
        m_months->addItem(QString::number(m) + QStringLiteral("月"));
        m_months->item(m - 1)->setSizeHint(QSize(0, 33));
    }
    m_grid = new QTableWidget(1, int(kTitles.size()), splitter);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(QStringLiteral("こよみ"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->setHorizontalHeaderLabels(kTitles);
    // Without the cell-width menu the operator cannot drag the columns; with it, drags are stored
    // by the sectionResized handler connected below.
    if (!m_context.settings.cellWidthMenu)
        m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The days are read at the font height of the enlargement level.
    enlargeGrid(m_grid);
    splitter->addWidget(m_months);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(1, 1);
    outer->addWidget(splitter, 1);
    setCentralWidget(central);

    // Each control's events pass through eventFilter, so focus arriving on it leads to
    // CntrolEnter's speech.
    for (QWidget *w : {static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_sign),
                       static_cast<QWidget *>(m_months), static_cast<QWidget *>(m_grid)}) {
        w->setAttribute(Qt::WA_InputMethodEnabled, false);
        paintColours(w);
        w->installEventFilter(this);
    }
    setTabOrder(m_combo, m_sign);
    setTabOrder(m_sign, m_months);
    setTabOrder(m_months, m_grid);

    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QAction *copy = file->addAction(QStringLiteral("現在表示中のデータをクリップボードにコピー(&C)"));
    copy->setData(0);
    QAction *quit = file->addAction(QStringLiteral("終了(&X)"));
    quit->setData(10);
    connect(file, &QMenu::triggered, this, [this](QAction *a) { FileClick(a->data().toInt()); });

    // Widths are set before the sectionResized connection exists, so these programmatic widths are
    // never stored back.
    applyWidths();
    // NenkanDataSet reads the combo that NenkanComboSet fills, and HibetuJyoho reads the m_days
    // and m_monthShown the two leave, so this order is required.
    m_lines = splitTextLines(parameterText());
    NenkanComboSet();
    NenkanDataSet();
    HibetuJyoho();
    // Connected only after the first fill, so building the window neither rereads a year nor
    // speaks.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { AdvComboBox1Click(); });
    connect(m_months, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // A width is stored only after the first activation, under the column position plus one
        // and the current enlargement level; resizes during construction are ignored.
        if (m_context.settings.cellWidthMenu && m_activated)
            SaveColumnWidth(QStringLiteral("CalenderF"), kColumnKeys, QString::number(width),
                            m_context.settings.enlargementLevel, column + 1);
    });
    setWindowState(Qt::WindowMaximized);
}

void TCalenderF::applyWidths()
{
    // On a database error stored stays empty and columnWidths gives every default; for example
    // "60,,0" gives 60, 60 and 160 for the first three columns, the last two from kDefaultWidths.
    QString stored;
    try {
        stored = GetColumnWidths(kColumnKeys, QStringLiteral("CalenderF"), QStringLiteral("定義設定"),
                                 m_context.settings.enlargementLevel);
    } catch (const DatabaseError &) {
        // Widths are only looks: the defaults serve.
    }
    const QList<int> widths = columnWidths(stored);
    for (int c = 0; c < widths.size(); ++c)
        m_grid->setColumnWidth(c, widths.at(c));
}

void TCalenderF::NenkanComboSet()
{
    m_years = yearEntries(m_lines);
    // Both signal blockers keep this programmatic selection from reaching AdvComboBox1Click or
    // ListBox1Click.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const YearEntry &e : m_years)
        m_combo->addItem(QString::number(e.year) + QStringLiteral("年"));
    const QDate today = AppContext::instance().clock().today();
    // entryIndexFor falls back to the first entry when today's year is missing; its -1 leaves the
    // combo with no selection when the text has no year headers.
    m_combo->setCurrentIndex(entryIndexFor(m_years, today.year()));
    const QSignalBlocker blockList(m_months);
    m_months->setCurrentRow(today.month() - 1);
    // m_monthShown is kept equal to the list row plus one, which is the value ListBox1Click
    // compares against.
    m_monthShown = today.month();
}

void TCalenderF::NenkanDataSet()
{
    const int index = m_combo->currentIndex();
    // The year comes from the item text with its last character (年) dropped, so "2025年" gives
    // 2025; an empty text has nothing chopped.
    m_yearShown = StrToIntSafe(m_combo->currentText().chopped(m_combo->currentText().isEmpty() ? 0 : 1));
    // The range check covers -1 (no selection), which gives an empty sign.
    m_sign->setText(index >= 0 && index < m_years.size() ? m_years.at(index).sign : QString());
    m_days = dayEntries(m_lines, m_yearShown);
}

void TCalenderF::HibetuJyoho()
{
    m_rows = monthRows(m_days, m_monthShown);
    // At least one row is kept so the cursor always has a cell, even in a month with no day
    // entries.
    m_grid->setRowCount(std::max<int>(1, int(m_rows.size())));
    m_grid->clearContents();
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_context.settings.rowHeight > 0)
            m_grid->setRowHeight(r, m_context.settings.rowHeight);
        for (int c = 0; c < kTitles.size(); ++c) {
            // value(c) gives an empty cell when a row is shorter than the seven titles.
            auto *item = new QTableWidgetItem(m_rows.at(r).value(c));
            item->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(r, c, item);
        }
    }
    // The cursor goes back to the first row but keeps its column; currentColumn is -1 when nothing
    // was current, hence the clamp.
    m_grid->setCurrentCell(0, std::max(0, m_grid->currentColumn()));
}

void TCalenderF::AdvComboBox1Click()
{
    const QString text = m_combo->currentText();
    const int year = StrToIntSafe(text.chopped(text.isEmpty() ? 0 : 1));
    // When the year is the one already shown, nothing is reread or spoken.
    if (year == m_yearShown)
        return;
    NenkanDataSet();
    HibetuJyoho();
    // The month stays as it was, so the new year's days are shown for m_monthShown.
    Speak(text);
}

void TCalenderF::ListBox1Click()
{
    const int month = m_months->currentRow() + 1;
    // month is 0 when the list has no current row; that case and the month already shown both
    // leave the grid unchanged.
    if (month == m_monthShown || month < 1)
        return;
    m_monthShown = month;
    HibetuJyoho();
}

void TCalenderF::FileClick(int tag)
{
    if (tag == 10) {
        close();
        return;
    }
    // Copies the month as m_rows holds it, under a title row; tags other than 0 and 10 do nothing.
    if (tag == 0) {
        QGuiApplication::clipboard()->setText(copyText(m_rows));
        Speak(QStringLiteral("カレンダーコピー"));
    }
}

QStringList TCalenderF::rowCells(int row) const
{
    // value gives an empty list for a row outside m_rows, such as -1 when the grid has no current
    // cell.
    return m_rows.value(row);
}

void TCalenderF::GridYmiage(const QString &prefix, int row, int firstColumn)
{
    Speak(rowSpeech(prefix, rowCells(row), firstColumn));
}

void TCalenderF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    m_combo->setFocus(Qt::OtherFocusReason);
}

bool TCalenderF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus regained by switching windows or closing a popup is not announced again; only
        // moves inside the window are announced.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            CntrolEnter(qobject_cast<QWidget *>(watched));
    }
    return SpokenMainWindow::eventFilter(watched, event);
}

void TCalenderF::CntrolEnter(QWidget *control)
{
    QString text;
    if (control == m_combo) {
        text = m_opening + QStringLiteral(" 年の　選択 ") + m_combo->currentText();
    } else if (control == m_sign) {
        text = QStringLiteral("えと ") + m_sign->text();
        m_sign->deselect();
    } else if (control == m_months) {
        text = QStringLiteral("月の　選択 ") + (m_months->currentItem() ? m_months->currentItem()->text() : QString());
    } else if (control == m_grid) {
        const QString month = m_months->currentItem() ? m_months->currentItem()->text() : QString();
        // Reads the cursor's row from its first column after the month name, as in "3月の こよみ"
        // followed by the cells.
        text = rowSpeech(month + QStringLiteral("の こよみ"), rowCells(std::max(0, m_grid->currentRow())), 0);
    } else {
        return;
    }
    m_opening.clear();
    Speak(text);
}

// Home, End and F1 are handled on every control and speak from the grid's current row; the arrows
// are handled only on the grid and without Ctrl. Returning true swallows the key, while false lets
// the grid move its cursor after the speech.
bool TCalenderF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int row = std::max(0, m_grid->currentRow());
    const int column = std::max(0, m_grid->currentColumn());
    const int last = int(kTitles.size()) - 1;
    // lastRow is 0 for an empty month, so Ctrl+End and Down stay on row 0.
    const int lastRow = std::max(0, int(m_rows.size()) - 1);
    const bool onGrid = receiver == m_grid || m_grid->isAncestorOf(receiver);

    switch (event->key()) {
    case Qt::Key_Home:
        // Shift+Home and Shift+End are swallowed without speech.
        if (shift)
            return true;
        // Ctrl+Home speaks the first row's first cell; a plain Home adds the column title before
        // the cell on every row but row 0.
        if (ctrl)
            Speak(QStringLiteral("ﾋﾀﾞﾘﾊｼ ") + rowCells(0).value(0));
        else if (row == 0)
            Speak(QStringLiteral("ﾋﾀﾞﾘﾊｼ ") + rowCells(row).value(0));
        else
            Speak(QStringLiteral("ﾋﾀﾞﾘﾊｼ ") + kTitles.at(0) + u' ' + rowCells(row).value(0));
        // The cursor moves only when the grid has the key; from another control, Home and End only
        // speak.
        if (onGrid)
            m_grid->setCurrentCell(ctrl ? 0 : row, 0);
        return true;
    case Qt::Key_End:
        if (shift)
            return true;
        Speak(QStringLiteral("ﾐｷﾞﾊｼ ") + kTitles.at(last) + u' ' + rowCells(ctrl ? lastRow : row).value(last));
        if (onGrid)
            m_grid->setCurrentCell(ctrl ? lastRow : row, last);
        return true;
    case Qt::Key_F1:
        // closeAndHelpKeys handles F1 first, then the whole current row is read from its first
        // column.
        closeAndHelpKeys(event);
        GridYmiage(QString(), row, 0);
        return true;
    default:
        break;
    }
    if (onGrid && !ctrl) {
        switch (event->key()) {
        case Qt::Key_Up:
            // Speaks the row the grid is about to reach, from the cursor's column, and returns
            // false so the grid makes the move; at the top or bottom the edge word comes first and
            // the same row is read again.
            GridYmiage(row == 0 ? QStringLiteral("ｳｴﾊｼ ") : QString(), std::max(0, row - 1), column);
            return false;
        case Qt::Key_Down:
            GridYmiage(row >= lastRow ? QStringLiteral("ｼﾀﾊｼ ") : QString(), std::min(lastRow, row + 1), column);
            return false;
        case Qt::Key_Left:
            // Only the target cell is said, with its title; at column 0 or the last column the
            // edge word comes first and the cell under the cursor is repeated.
            Speak(cellSpeech(column == 0 ? QStringLiteral("ﾋﾀﾞﾘﾊｼ ") : QString(), rowCells(row),
                             std::max(0, column - 1)));
            return false;
        case Qt::Key_Right:
            Speak(cellSpeech(column == last ? QStringLiteral("ﾐｷﾞﾊｼ ") : QString(), rowCells(row),
                             std::min(last, column + 1)));
            return false;
        default:
            break;
        }
    }
    return closeAndHelpKeys(event);
}

} // namespace quenlar
