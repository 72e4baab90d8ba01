/*
 * Builds the shared window of the row editors. The constructor makes the menu bar, addCommand
 * hangs commands on it that go to FileClick, and buildGrid then puts the grid under it. All
 * content comes from the virtual editor methods: fillGrid rewrites every cell from cellText and
 * box, and moveKey and the check-box signal turn keys and clicks into moves, edits and speech. The
 * m_filling flag is raised while the code itself changes cells or the cursor, so those changes are
 * not taken as the operator's clicks or moves. Grid rows are numbered from 1, the model's from 0.
 */
#include "core/admin/EditorGridWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/Speech.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/SpokenGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

namespace {
} // namespace

EditorGridWindow::EditorGridWindow(const QString &objectName, const QString &helpTopic, const WindowContext &context,
                                   QWidget *parent)
    : SpokenDialog(objectName, helpTopic, parent)
    , m_context(context)
{
    // The menu bar must exist before buildGrid, which places it in the layout; Grid1 stays null
    // until buildGrid, so fillGrid and showRows need it first.
    setWindowState(Qt::WindowMaximized);
    MainMenu1 = new QMenuBar(this);
}

QAction *EditorGridWindow::addCommand(QMenu *menu, const QString &name, const QString &caption, int tag,
                                      const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    if (!key.isEmpty())
        a->setShortcut(key);
    // The tag is captured per action, so a menu pick takes the same FileClick route as the key
    // that carries the same Tag.
    connect(a, &QAction::triggered, this, [this, tag] { FileClick(tag); });
    return a;
}

void EditorGridWindow::buildGrid(const QString &accessibleName)
{
    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(accessibleName);
    // The grid's own move speech is off because moveKey speaks each move itself.
    Grid1->setSpeaksMoves(false);
    // Cells cannot be typed into; their text comes only from fillGrid.
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setColumnCount(columnCount());
    QStringList titles;
    for (int c = 0; c < columnCount(); ++c)
        titles << columnTitle(c);
    Grid1->setHorizontalHeaderLabels(titles);
    Grid1->verticalHeader()->setVisible(false);
    if (m_context.settings.rowHeight > 0)
        Grid1->verticalHeader()->setDefaultSectionSize(m_context.settings.rowHeight);
    if (m_context.settings.fontHeight > 0) {
        QFont font = Grid1->font();
        font.setPixelSize(m_context.settings.fontHeight);
        Grid1->setFont(font);
    }
    paintColours(Grid1);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Grid1);

    // A click on a check box (or Space on it) is the same edit as the key's.
    connect(Grid1->gridModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &at, const QModelIndex &, const QList<int> &roles) {
                // Check-state changes made by fillGrid itself, and changes to any other role, are
                // not edits.
                if (m_filling || !roles.contains(Qt::CheckStateRole))
                    return;
                const bool checked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // The model row is 0-based, so model row 0 is editor row 1. Only when the editor
                // takes the click is it spoken and the grid refilled from the editor.
                if (const std::optional<bool> now = clickBox(at.row() + 1, at.column(), checked)) {
                    say(columnTitle(at.column()) + u' ' + SpokenCheckText(*now));
                    fillGrid();
                }
            });
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // During a refill or a coded cursor move this is skipped; those paths call updateCommands
        // once at their end.
        if (!m_filling)
            updateCommands();
    });
}

void EditorGridWindow::showRows()
{
    StopSpeech();
    fillGrid();
    moveCursor(0, 1);
    Grid1->setFocus();
}

QString EditorGridWindow::topEdge() const
{
    return words::TopEdge;
}

// With no rows the result is still 1, so callers always get a valid editor row number; column() is
// held within 0..lastColumn() likewise.
int EditorGridWindow::row() const { return qBound(1, Grid1->gridRow(), qMax(1, rowCount())); }
int EditorGridWindow::column() const { return qBound(0, Grid1->gridColumn(), lastColumn()); }

void EditorGridWindow::fillGrid()
{
    // The rollback restores the previous flag even on early exit, so nested use inside moveCursor
    // stays raised.
    const QScopedValueRollback<bool> filling(m_filling, true);
    // Refilling the cells must not move the operator's cursor.
    const int keptRow = Grid1->gridRow();
    const int keptColumn = Grid1->gridColumn();
    Grid1->clearContents();
    Grid1->setRowCount(rowCount());
    for (int r = 1; r <= rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            Grid1->setCell(c, r, cellText(r, c));
            if (const std::optional<bool> checked = box(r, c))
                Grid1->gridModel()->setValue(r - 1, c, Qt::CheckStateRole, int(*checked ? Qt::Checked : Qt::Unchecked));
        }
    }
    Grid1->setRecordCount(rowCount());
    // A kept row is put back, clamped to the new count: the cursor on row 5 with 3 rows left lands
    // on row 3. Below 1 means no data row was current, and the cursor is left where clearing put
    // it.
    if (keptRow >= 1)
        Grid1->setGridCursor(qMax(0, keptColumn), qMin(keptRow, qMax(1, rowCount())));
    updateCommands();
}

void EditorGridWindow::moveCursor(int column, int row)
{
    {
        // The inner scope lowers the flag before updateCommands, which the cursor signal would
        // otherwise have called once more.
        const QScopedValueRollback<bool> filling(m_filling, true);
        Grid1->setGridCursor(qBound(0, column, lastColumn()), qBound(1, row, qMax(1, rowCount())));
    }
    updateCommands();
}

bool EditorGridWindow::moveKey(QKeyEvent *event)
{
    const int rows = rowCount();
    // An empty grid leaves every key to the caller's default handling.
    if (rows == 0)
        return false;
    const int r = row();
    const int c = column();
    const int last = lastMoveColumn();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        if (r <= 1) {
            speakRow(topEdge());
        } else {
            moveCursor(c, r - 1);
            speakRow(QString());
        }
        return true;
    case Qt::Key_Down:
        if (r >= rows) {
            speakRow(words::BottomEdge);
        } else {
            moveCursor(c, r + 1);
            speakRow(QString());
        }
        return true;
    case Qt::Key_Left:
        if (c <= 0) {
            say(words::LeftEdge + cellSpeech(r, 0));
        } else {
            moveCursor(c - 1, r);
            say(cellSpeech(r, c - 1));
        }
        return true;
    case Qt::Key_Right:
        if (c >= last) {
            say(words::RightEdge + cellSpeech(r, c));
        } else {
            moveCursor(c + 1, r);
            say(cellSpeech(r, c + 1));
        }
        return true;
    case Qt::Key_Home:
        if (ctrl) {
            moveCursor(0, 1);
            say(words::LeftEdge + cellText(1, 0));
        } else {
            moveCursor(0, r);
            // The column title is said before the cell except on row 1.
            say(words::LeftEdge + (r == 1 ? QString() : columnTitle(0) + u' ') + cellText(r, 0));
        }
        return true;
    case Qt::Key_End: {
        // Ctrl+End goes to the last row, End stays on this row; both go to lastMoveColumn, not
        // below 0.
        const int target = ctrl ? rows : r;
        moveCursor(qMax(0, last), target);
        say(words::RightEdge + endSpeech(target));
        return true;
    }
    default:
        return false;
    }
}

void EditorGridWindow::closeAnswered()
{
    // The flag makes closeEvent skip the question once; closeEvent clears it again.
    m_closingAsked = true;
    close();
}

void EditorGridWindow::closeEvent(QCloseEvent *event)
{
    // The question comes only with unregistered edits; a refusal keeps the window open and speaks
    // the current row again.
    if (changed() && !m_closingAsked && !spokenwindow::discardAgreed(closeQuestion())) {
        event->ignore();
        speakRow(QString());
        return;
    }
    m_closingAsked = false;
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
