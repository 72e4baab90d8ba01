/*
 * Runs a spoken dialog that edits the settings of one print block. readInput gathers the row's
 * item and data, the item's layout from the window settings, and the sender names into a
 * BlockSettings model. The constructor then lays out one label and widget per model input, and one
 * table per column grid of the model. Edits go back through setNumber, setGridCell and stepAlign,
 * and the widgets are refilled from the model while m_filling is set, so handlers ignore those
 * programmatic changes. Most steps are spoken through VoiceQueue. confirm reads the inputs, hands
 * m_settings->answer() to the caller and closes the dialog.
 */
#include "printing/designer/BlockEditorWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/SenderRows.h"
#include "printing/designer/EditorButtons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// Sender names are offered only with a connected session. The layout is the window settings' block
// for the row's item.
BlockEditorInput readInput(DbSession &session, const QString &title, const DesignRow &row, const QString &handOver,
                           const QString &windowSettings)
{
    BlockEditorInput in;
    in.title = title;
    in.item = row.item;
    in.data = row.data;
    in.layout = GetSectionBlock(windowSettings, in.item, QStringLiteral("[]"));
    in.handOver = handOver;
    if (session.connected()) {
        try {
            SettingsRows rows(session);
            for (const PrintSettingRow &row : SenderRowList(rows))
                in.senders << row.name;
        } catch (const DatabaseError &) {
            // No sender rows to offer: only "しない".
        }
    }
    return in;
}

// An empty name, a missing connection or a database error all give an empty text. showSender then
// receives "" instead of the dialog failing.
QString senderMemo(DbSession &session, const QString &name)
{
    if (name.isEmpty() || !session.connected())
        return QString();
    try {
        SettingsRows rows(session);
        return SenderMemoByName(rows, name);
    } catch (const DatabaseError &) {
        return QString();
    }
}

} // namespace

// m_settings is built from m_context.session in the initialiser list, so m_context must be
// declared before m_settings or the session would be used before it is initialised.
TInsatujyuusyoSetF::TInsatujyuusyoSetF(const QString &title, const DesignRow &row, const QString &handOver,
                                       const QString &windowSettings, const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("InsatujyuusyoSetF"), QStringLiteral("印刷設定"), parent)
    , m_context(context)
    , m_settings(std::make_unique<BlockSettings>(readInput(m_context.session, title, row, handOver, windowSettings)))
{
    setWindowTitle(m_settings->caption());
    auto *layout = new QVBoxLayout(this);
    QHBoxLayout *line = nullptr;
    // Starting at -1 makes the first input open a line. Consecutive inputs with the same layoutRow
    // share one horizontal line, so rows 0,0,1 give two lines. A row number that repeats later
    // opens a new line.
    int lineRow = -1;
    const QList<BlockInput> &inputs = m_settings->inputs();
    for (int i = 0; i < inputs.size(); ++i) {
        const BlockInput &in = inputs.at(i);
        if (in.layoutRow != lineRow || !line) {
            if (line)
                line->addStretch();
            line = new QHBoxLayout;
            layout->addLayout(line);
            lineRow = in.layoutRow;
        }
        auto *label = new QLabel(in.name, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget *widget = nullptr;
        if (in.kind == BlockInput::Kind::Choice) {
            auto *combo = new QComboBox(this);
            combo->addItems(in.choices);
            combo->setCurrentText(in.value);
            // The index i relies on m_inputs and the model's inputs staying parallel, with one
            // widget appended per input in the same order.
            connect(combo, &QComboBox::activated, this, [this, i, combo] {
                if (m_filling)
                    return;
                m_settings->inputs()[i].value = combo->currentText();
                const QString &name = m_settings->inputs().at(i).name;
                if (name == QStringLiteral("文字方向")) {
                    // A new text direction changes the font list. The font combo is refilled under
                    // m_filling, and m_inputs.value returns null for a missing index, which skips
                    // the refill.
                    m_settings->refillFonts();
                    const int font = m_settings->indexOf(QStringLiteral("フォント名"));
                    if (auto *fonts = qobject_cast<QComboBox *>(m_inputs.value(font))) {
                        const QScopedValueRollback<bool> filling(m_filling, true);
                        fonts->clear();
                        fonts->addItems(m_settings->inputs().at(font).choices);
                        fonts->setCurrentText(m_settings->inputs().at(font).value);
                    }
                } else if (name == QStringLiteral("印刷")) {
                    showSenderTexts();
                }
                changed();
            });
            widget = combo;
        } else {
            auto *edit = new QLineEdit(in.value, this);
            // Address texts are filled from the chosen sender by showSenderTexts, so they are
            // read-only. Names beginning with 郵便 or 電話 get the narrower box.
            if (in.kind == BlockInput::Kind::AddressText) {
                edit->setReadOnly(true);
                const bool narrow = in.name.startsWith(QStringLiteral("郵便")) || in.name.startsWith(QStringLiteral("電話"));
                edit->setFixedWidth(narrow ? 100 : 200);
            } else {
                edit->setFixedWidth(50);
                // The validator lets through only digits and dots, so a text such as "1..2" can
                // still reach setNumber.
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
                connect(edit, &QLineEdit::textEdited, this, [this] { changed(); });
                connect(edit, &QLineEdit::editingFinished, this, [this, i, edit] {
                    if (!m_settings->setNumber(i, edit->text()))
                        tell(QStringLiteral("'") + edit->text() + QStringLiteral("' は数値ではありません"));
                    // Whether setNumber accepted the text or not, the edit shows the model's
                    // value, so a refused text reverts to the stored one.
                    edit->setText(m_settings->inputs().at(i).value);
                });
            }
            widget = edit;
        }
        widget->setAccessibleName(in.name);
        label->setBuddy(widget);
        line->addWidget(label);
        line->addWidget(widget);
        m_inputs << widget;
    }
    if (line)
        line->addStretch();

    for (int g = 0; g < m_settings->grids().size(); ++g) {
        const ColumnGrid &grid = m_settings->grids().at(g);
        layout->addWidget(new QLabel(grid.caption, this));
        auto *table = new QTableWidget(this);
        table->setAccessibleName(grid.caption);
        // NoEditTriggers keeps typing and double clicks from opening a cell, so editing starts
        // only from spaceOnGrid's editItem.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Arrows move inside the grid; Tab leaves it.
        table->setTabKeyNavigation(false);
        table->setMinimumWidth(1049);
        table->setMaximumHeight(120);
        m_grids << table;
        layout->addWidget(table);
        fillGrid(g);
        // Row 1 is the width row and also holds the セル高 height. Only a refusal there is spoken. A
        // refused name or alignment is silently undone by the refill.
        connect(table, &QTableWidget::itemChanged, this, [this, g](QTableWidgetItem *item) {
            if (m_filling)
                return;
            // Refilling the grid replaces the item: what it held is taken first.
            const QString typed = item->text();
            const int row = item->row();
            const int column = item->column();
            const bool stored = m_settings->setGridCell(g, row, column, typed);
            // The refill runs whether or not the value was stored, so the grid always shows what
            // the model holds.
            fillGrid(g);
            if (stored) {
                changed();
            } else if (row == 1) {
                // A width or height that is no number goes back, and says so.
                const QString refusal = QStringLiteral("'") + typed + QStringLiteral("' は数値ではありません");
                VoiceQueue::current().Voice(refusal);
                tell(refusal);
                // Back into the cell's edit once the old edit has closed,
                // so the operator types the value again.
                QTimer::singleShot(0, this, [this, g, row, column] {
                    QTableWidget *t = m_grids.value(g);
                    if (!t || !t->isVisible())
                        return;
                    t->setFocus();
                    t->setCurrentCell(row, column);
                    spaceOnGrid(g, true);
                });
            }
        });
        // Each move inside a grid is spoken, except while fillGrid is rebuilding the items.
        connect(table, &QTableWidget::currentCellChanged, this, [this, g](int row, int column) {
            if (m_filling || row < 0 || column < 0)
                return;
            VoiceQueue::current().Voice(cellWords(g, row, column));
        });
    }

    QHBoxLayout *buttons = AddEditorButtons(this, Button1, Button2, QStringLiteral("決定:F5"));
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { confirm(); });
    connect(Button2, &QPushButton::clicked, this, [this] { close(); });
    // focusChanged is application-wide. speakFocus ignores widgets of other windows.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { speakFocus(now); });

    StopSpeech();
    showSenderTexts();
    // The confirm button is disabled last, so nothing done while building the dialog counts as an
    // unsaved change.
    Button1->setEnabled(false);
}

TInsatujyuusyoSetF::~TInsatujyuusyoSetF() = default;

bool TInsatujyuusyoSetF::confirmEnabled() const { return Button1->isEnabled(); }

// Refills run with m_filling set, so only the operator's own edits enable confirm.
void TInsatujyuusyoSetF::changed()
{
    if (!m_filling)
        Button1->setEnabled(true);
}

// The model is given the chosen sender's text, then the read-only address edits are set from the
// values the model spread it into. setText does not emit textEdited, and m_filling covers any
// other handlers.
void TInsatujyuusyoSetF::showSenderTexts()
{
    m_settings->showSender(senderMemo(m_context.session, m_settings->chosenSender()));
    const QScopedValueRollback<bool> filling(m_filling, true);
    for (int i = 0; i < m_inputs.size(); ++i)
        if (m_settings->inputs().at(i).kind == BlockInput::Kind::AddressText)
            if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.at(i)))
                edit->setText(m_settings->inputs().at(i).value);
}

// The table gets one column per grid column plus a last column for セル高. Row 0 holds the name, row
// 1 the width and row 2 the alignment. With 3 columns the headers are 1, 2, 3 and セル高, and the
// height shows only in row 1 of column 3. Setting the items inside m_filling keeps itemChanged
// from storing them back.
void TInsatujyuusyoSetF::fillGrid(int index)
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    const ColumnGrid &grid = m_settings->grids().at(index);
    QTableWidget *t = m_grids.at(index);
    const QStringList rows = grid.rowNames();
    t->setRowCount(rows.size());
    t->setColumnCount(grid.columns.size() + 1);
    t->setVerticalHeaderLabels(rows);
    QStringList titles;
    for (int c = 0; c < grid.columns.size(); ++c)
        titles << QString::number(c + 1);
    titles << QStringLiteral("セル高");
    t->setHorizontalHeaderLabels(titles);
    for (int c = 0; c <= grid.columns.size(); ++c) {
        for (int r = 0; r < rows.size(); ++r) {
            QString text;
            if (c < grid.columns.size()) {
                const ColumnGridColumn &col = grid.columns.at(c);
                text = r == 0 ? col.name : r == 1 ? col.width : col.align;
            } else if (r == 1) {
                text = grid.height;
            }
            auto *item = new QTableWidgetItem(text);
            // The セル高 column's first and third rows are fixed.
            if (c == grid.columns.size() && r != 1)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            t->setItem(r, c, item);
        }
    }
}

// Column 0 is spoken as "1列目", followed by the row's header and the cell text. The last column is
// spoken as セル高.
QString TInsatujyuusyoSetF::cellWords(int index, int row, int column) const
{
    QTableWidget *t = m_grids.at(index);
    const QString name = t->verticalHeaderItem(row) ? t->verticalHeaderItem(row)->text() : QString();
    // The last column holds the heading height, not a column of the table.
    const bool height = column == m_settings->grids().at(index).columns.size();
    return (height ? QStringLiteral("セル高") : QString::number(column + 1) + QStringLiteral("列目")) + u' ' + name + u' '
        + (t->item(row, column) ? t->item(row, column)->text() : QString());
}

// An arrow at the grid's edge moves nothing: the edge and the cell stayed on are said.
bool TInsatujyuusyoSetF::arrowAtEdge(int index, int key)
{
    QTableWidget *t = m_grids.at(index);
    // currentRow and currentColumn are -1 when no cell is current, so qMax treats that case as the
    // first cell.
    const int r = qMax(0, t->currentRow());
    const int c = qMax(0, t->currentColumn());
    QString edge;
    if (key == Qt::Key_Up && r == 0)
        edge = words::TopEdge;
    else if (key == Qt::Key_Down && r >= t->rowCount() - 1)
        edge = words::BottomEdge;
    else if (key == Qt::Key_Left && c == 0)
        edge = words::LeftEdge;
    else if (key == Qt::Key_Right && c >= t->columnCount() - 1)
        edge = words::RightEdge;
    if (edge.isEmpty())
        return false;
    VoiceQueue::current().Voice(edge + cellWords(index, r, c));
    // Returning true lets keyDown consume the arrow. Otherwise the table moves the current cell
    // itself.
    return true;
}

// Space on the alignment row steps the column's alignment instead of editing it: forward normally,
// backward with Shift, as keyDown passes it. The refill replaces every item, so the current cell
// is set again before the change is spoken.
void TInsatujyuusyoSetF::spaceOnGrid(int index, bool forward)
{
    QTableWidget *t = m_grids.value(index);
    if (!t)
        return;
    const int r = qMax(0, t->currentRow());
    const int c = qMax(0, t->currentColumn());
    const ColumnGrid &grid = m_settings->grids().at(index);
    if (grid.alignRow && r == 2 && c < grid.columns.size()) {
        const QString align = m_settings->stepAlign(index, c, forward);
        fillGrid(index);
        t->setCurrentCell(r, c);
        changed();
        VoiceQueue::current().Voice(grid.columns.at(c).name + QStringLiteral("を") + align + QStringLiteral("に変更"));
        return;
    }
    // The fixed セル高 cells are not editable, so Space on them does nothing.
    if (QTableWidgetItem *item = t->item(r, c); item && (item->flags() & Qt::ItemIsEditable)) {
        VoiceQueue::current().Voice(grid.rowNames().value(r) + u' ' + QString::number(c + 1)
                                    + QStringLiteral("番目の文字入力 ") + item->text());
        t->editItem(item);
    }
}

// Combo texts are copied into the model, and number edits go through setNumber, whose refusal
// leaves the old value. Address texts are not read back because the model fills them.
void TInsatujyuusyoSetF::readInputs()
{
    for (int i = 0; i < m_inputs.size(); ++i) {
        BlockInput &in = m_settings->inputs()[i];
        if (auto *combo = qobject_cast<QComboBox *>(m_inputs.at(i)))
            in.value = combo->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.at(i)); edit && in.kind == BlockInput::Kind::Number)
            m_settings->setNumber(i, edit->text());
    }
}

void TInsatujyuusyoSetF::confirm()
{
    readInputs();
    // The answer is handed over before the window closes.
    answerCaller(m_settings->answer());
    // Disabled with the focus, the button would hand it on (and be said) as the window closes.
    Button1->clearFocus();
    // Disabling the button also tells closeEvent that nothing is left unsaved, so closing asks no
    // question.
    Button1->setEnabled(false);
    close();
}

void TInsatujyuusyoSetF::speakFocus(QWidget *now)
{
    if (!now || now->window() != this)
        return;
    QString text;
    if (auto *combo = qobject_cast<QComboBox *>(now))
        text = combo->accessibleName() + QStringLiteral("の選択 ") + combo->currentText();
    else if (auto *edit = qobject_cast<QLineEdit *>(now); edit && m_inputs.contains(edit))
        text = edit->accessibleName() + QStringLiteral("の数値入力 ") + edit->text();
    else if (auto *table = qobject_cast<QTableWidget *>(now)) {
        const int r = qMax(0, table->currentRow());
        const int c = qMax(0, table->currentColumn());
        text = QStringLiteral("明細") + (table->verticalHeaderItem(r) ? table->verticalHeaderItem(r)->text() : QString())
            + u' ' + (table->item(r, c) ? table->item(r, c)->text() : QString());
    }
    if (text.isEmpty())
        return;
    // The window title is spoken only before the first focused widget of this dialog.
    if (!m_spokeCaption) {
        m_spokeCaption = true;
        text = windowTitle() + u' ' + text;
    }
    StopSpeech();
    VoiceQueue::current().Voice(text);
}

// Returning true means the key was handled here. F5 is consumed even while confirm is disabled.
bool TInsatujyuusyoSetF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_F5) {
        if (Button1->isEnabled())
            confirm();
        return true;
    }
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    for (int g = 0; g < m_grids.size(); ++g) {
        if (receiver == m_grids.at(g) && key == Qt::Key_Space) {
            spaceOnGrid(g, !(event->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (receiver == m_grids.at(g) && arrow && plain && arrowAtEdge(g, key))
            return true;
    }
    // Up and Down do nothing in a one-line input: it is said again, as a
    // screen reader reads the line the cursor stays on.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && plain && m_inputs.contains(receiver)) {
        if (auto *edit = qobject_cast<QLineEdit *>(receiver)) {
            StopSpeech();
            VoiceQueue::current().Voice(edit->accessibleName() + QStringLiteral("の数値入力 ") + edit->text());
            return true;
        }
    }
    // Enter steps through the inputs in order. After the last input it goes to the first grid, or
    // wraps to the first input when there is no grid.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const int at = m_inputs.indexOf(receiver);
        if (at >= 0) {
            if (at + 1 < m_inputs.size())
                m_inputs.at(at + 1)->setFocus();
            else if (!m_grids.isEmpty())
                m_grids.first()->setFocus();
            else
                m_inputs.first()->setFocus();
            return true;
        }
    }
    return closeAndHelpKeys(event);
}

void TInsatujyuusyoSetF::closeEvent(QCloseEvent *event)
{
    // An enabled confirm button means unsaved edits. If the operator does not agree to discard
    // them, the close is refused and the dialog stays open.
    if (Button1->isEnabled() && !spokenwindow::discardAgreed(QStringLiteral("編集中の設定を登録せずに印刷設定に戻りますか"))) {
        event->ignore();
        return;
    }
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
