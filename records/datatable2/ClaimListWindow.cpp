// The claim list and the basic-information form of data table 2.

#include "records/datatable2/ClaimListWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace quenlar {

using namespace datatable2;

// ---- the claim list ------------------------------------------------------------------

TMdatahyo2_itiranF::TMdatahyo2_itiranF(const ClaimList &list, const QString &caption, QWidget *parent)
    : SpokenDialog(QStringLiteral("Mdatahyo2_itiranF"), QStringLiteral("データ表2"), parent)
    , m_list(list)
{
    // Any speech already under way is stopped, so the title and first row spoken at the end of the
    // constructor are heard from their start.
    StopSpeech();
    // An empty caption falls back to the list's own caption; the title is also the prefix of the
    // first spoken row.
    setWindowTitle(caption.isEmpty() ? m_list.caption : caption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new SpokenGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_grid->verticalHeader()->hide();
    m_grid->setSpeaksMoves(false);
    layout->addWidget(m_grid);

    // Grid column 0 holds the row number and grid column c shows m_list.columns[c - 1], so every
    // later lookup of a column's settings subtracts one.
    const int columns = m_list.columnCount();
    m_grid->setGridColumnCount(columns);
    QStringList titles{QStringLiteral("No")};
    for (const ClaimColumn &c : m_list.columns)
        titles << c.title;
    m_grid->setTitles(titles);
    m_grid->setColumnKinds(m_list.fieldList());
    m_grid->setColumnWidth(0, 70);
    for (int c = 1; c < columns; ++c)
        m_grid->setColumnWidth(c, m_list.columns.at(c - 1).width > 0 ? m_list.columns.at(c - 1).width : 60);
    // One grid row more than the list has; the list's rows go into grid rows 1 onward.
    m_grid->setGridRowCount(m_list.rowCount() + 1);
    // The number column and day columns are centred, count columns right-aligned, and the rest
    // left-aligned. The alignment is written to model row r - 1 for grid row r, the same shift the
    // total row's span uses below.
    auto align = [this](int column, int row) {
        Qt::Alignment a = Qt::AlignLeft;
        if (column == 0 || (column >= 1 && m_list.columns.at(column - 1).dayColumn()))
            a = Qt::AlignHCenter;
        else if (m_list.columns.at(column - 1).countColumn())
            a = Qt::AlignRight;
        m_grid->gridModel()->setValue(row - 1, column, Qt::TextAlignmentRole, int(a | Qt::AlignVCenter));
    };
    // Stops before the list's last row, which is the total row filled in below.
    for (int r = 1; r < m_list.rowCount(); ++r) {
        const QStringList cells = m_list.rowCells(r);
        for (int c = 0; c < columns; ++c) {
            // value() yields an empty text for any cell rowCells did not supply.
            m_grid->setCell(c, r, cells.value(c));
            align(c, r);
        }
    }
    const int total = m_list.rowCount();
    m_grid->setCell(0, total, m_list.totalLabel);
    // The total text spans from column 1 to the last column so the amount is not cut into cells;
    // with only the number column there is nothing to span.
    if (columns > 1) {
        m_grid->setCell(1, total, m_list.totalText);
        m_grid->setSpan(total - 1, 1, 1, columns - 1);
    }
    m_grid->setRecordCount(total);
    enlargeGrid(m_grid);
    // Starts on the number column of the first patient row, which the last line speaks with the
    // title in front.
    m_grid->setGridCursor(0, 1);
    resize(900, 500);
    speakRow(windowTitle(), 1);
}

void TMdatahyo2_itiranF::speakRow(const QString &prefix, int row)
{
    // The row is spoken from the cursor's column onward, so after moving right the cells to the
    // left are not repeated.
    say(claimRowText(m_list, prefix, row, m_grid->gridColumn()));
}

void TMdatahyo2_itiranF::moveTo(int column, int row, const QString &edge)
{
    m_grid->setGridCursor(column, row);
    say(edge + claimCellText(m_list, row, column));
}

bool TMdatahyo2_itiranF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    const int key = windowsVirtualKey(*event);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int row = m_grid->gridRow();
    const int column = m_grid->gridColumn();
    // last is the total row and lastColumn the highest grid column.
    const int last = m_list.rowCount();
    const int lastColumn = m_list.columnCount() - 1;
    // Alt with a letter opens a menu elsewhere; this window has none, which
    // is said rather than nothing.
    if ((event->modifiers() & Qt::AltModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        say(QStringLiteral("この画面にはメニューはありません"));
        return true;
    }
    switch (key) {
    case VK_ESCAPE:
        close();
        return true;
    case VK_F1:
        ShowTopicHelp(helpTopic());
        speakRow(windowTitle(), row);
        return true;
    case VK_UP:
    case VK_DOWN: {
        const bool up = key == VK_UP;
        // Up on the first row, or Down on the total row, keeps the cursor where it is and says the
        // row again with the edge word before it.
        const bool edge = up ? row <= 1 : row >= last;
        const int target = edge ? row : row + (up ? -1 : 1);
        m_grid->setGridCursor(column, target);
        speakRow(edge ? (up ? words::TopEdgeSpaced : words::BottomEdge) : QString(), target);
        return true;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        // The total row is one spanned cell, so Left and Right only repeat the total.
        if (m_list.isTotalRow(row)) {
            say(claimCellText(m_list, row, 0));
            return true;
        }
        const bool left = key == VK_LEFT;
        // The move is clamped to the grid, so Left on column 0 stays on column 0 and says the
        // left-edge word.
        const int target = qBound(0, column + (left ? -1 : 1), lastColumn);
        const QString edge = left ? (column <= 0 ? words::LeftEdge : QString())
                                  : (column >= lastColumn - 1 ? words::RightEdge : QString());
        moveTo(target, row, edge);
        return true;
    }
    case VK_HOME: {
        // Ctrl+Home goes to the first row, Home alone keeps the row; both go to the number column,
        // and "No " is said before the number except on row 1 or with Ctrl.
        const int target = ctrl ? 1 : row;
        m_grid->setGridCursor(0, target);
        say(words::LeftEdge + (target == 1 || ctrl ? QString() : QStringLiteral("No ")) + m_grid->cell(0, target));
        return true;
    }
    case VK_END: {
        const int target = ctrl ? last : row;
        // End lands on the column before lastColumn, never below 0; with lastColumn 7 that is
        // column 6. Ctrl+End also moves to the total row.
        const int endColumn = qMax(0, lastColumn - 1);
        m_grid->setGridCursor(endColumn, target);
        say(words::RightEdge + claimCellText(m_list, target, endColumn));
        return true;
    }
    default:
        // Any other key is left unhandled here.
        return false;
    }
}

// ---- basic information ---------------------------------------------------------------

TMdatahyo2_kihonF::TMdatahyo2_kihonF(const QList<BasicField> &fields, const QString &stored, const QString &caption,
                                     QWidget *parent)
    : SpokenDialog(QStringLiteral("Mdatahyo2_kihonF"), QStringLiteral("データ表2"), parent)
    , m_fields(fields)
{
    StopSpeech();
    setWindowTitle(caption.isEmpty() ? QStringLiteral("基本情報") : caption);
    // One 14-point font serves every label, edit box and button.
    QFont font = this->font();
    font.setPointSize(14);
    // Each field gets a row 38 pixels below the previous one, starting 20 pixels down; the buttons
    // go under the last row.
    int top = 20;
    // Numeric fields accept only ASCII digits, and the pattern also allows an empty box.
    static const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (int i = 0; i < m_fields.size(); ++i) {
        const BasicField &f = m_fields.at(i);
        auto *label = new QLabel(f.name, this);
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(10, top, 150, 28);
        auto *edit = new QLineEdit(this);
        // Object names and the "tag" property count from 1 in field order.
        edit->setObjectName(QStringLiteral("edit") + QString::number(i + 1));
        edit->setFont(font);
        edit->setProperty("tag", i + 1);
        edit->setAccessibleName(f.name);
        // A field width of zero or below gets 200 pixels.
        edit->setGeometry(165, top, f.width > 0 ? f.width : 200, 28);
        edit->setAttribute(Qt::WA_InputMethodEnabled, f.imeOn);
        if (f.numeric)
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
        // The stored value is the line of the [基本] section named after the field.
        edit->setText(GetSectionValue(stored, QStringLiteral("基本"), f.name));
        paintColours(edit);
        edit->installEventFilter(this);
        // textEdited fires on typing but not on the setText above, so loaded values leave 登録
        // disabled; its enabled state is what closeEvent reads as unsaved changes.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_register->setEnabled(true); });
        m_edits << edit;
        top += 38;
    }
    m_register = new QPushButton(QStringLiteral("登録"), this);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    for (QPushButton *b : {m_register, m_cancel})
        b->setFont(font);
    m_register->setGeometry(70, top + 10, 160, 50);
    m_cancel->setGeometry(260, top + 10, 160, 50);
    m_register->setEnabled(false);
    connect(m_register, &QPushButton::clicked, this, [this] {
        if (ask(QStringLiteral("登録しますか")))
            registerValues();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    // The width is always 585, the larger of the two; the height follows the number of fields.
    resize(qMax(480, 165 + 420), top + 80);
}

void TMdatahyo2_kihonF::registerValues()
{
    // Values are gathered in field order, so basicSectionText pairs them with m_fields index by
    // index.
    QStringList values;
    for (QLineEdit *edit : m_edits)
        values << edit->text();
    Q_EMIT registered(basicSectionText(m_fields, values));
    // Disabled before closing so that closeEvent does not ask about discarding values that have
    // just been registered.
    m_register->setEnabled(false);
    close();
}

bool TMdatahyo2_kihonF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // indexOf gives -1 for anything that is not one of the edit boxes, and nothing is said for
        // those.
        const int i = int(m_edits.indexOf(qobject_cast<QLineEdit *>(watched)));
        if (i >= 0) {
            StopSpeech();
            say(m_fields.at(i).name + QStringLiteral("の文字入力 ") + m_edits.at(i)->text());
        }
    }
    // Every event also reaches the base filter; none is consumed here.
    return SpokenDialog::eventFilter(watched, event);
}

void TMdatahyo2_kihonF::closeEvent(QCloseEvent *event)
{
    // Typed values are not lost without the operator's word.
    if (m_register->isEnabled()
        && !ask(QStringLiteral("変更を破棄しますか"))) {
        // Ignoring the event keeps the window open with the typed values.
        event->ignore();
        return;
    }
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
