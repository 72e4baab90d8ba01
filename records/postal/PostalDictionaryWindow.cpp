/*
 * Builds the dictionary window around a PostalDictionary object, which holds the rows, cursors and
 * speech, while the window only mirrors that state into three grids and an edit. A cursor move in
 * one grid, made by a key or by the mouse, goes to the logic first. Every grid to the right of it
 * is then refilled, because the rows it lists depend on that choice. The m_showing flag keeps the
 * grids' own cell-change signals from being taken as user moves while the window sets cells
 * itself. Focus changes are announced through the logic. A button asks the logic for an answer,
 * passes it back to the caller and closes the window.
 */
#include "records/postal/PostalDictionaryWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "platform/KeyCodes.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

using postal::PostalDictionary;

namespace {

constexpr int kRowHeight = 35;

// Digit keys, letter keys and numeric-keypad digit keys, as Windows virtual-key codes. WMKEYDOWN
// hands them to kanaKeyCon when neither Ctrl nor Alt is held.
bool isKanaKey(int key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9);
}

} // namespace

TYoubin1F::TYoubin1F(QWidget *parent)
    : SpokenDialog(QStringLiteral("Youbin1F"), QStringLiteral("郵便辞書"), parent)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("郵便辞書"));
    setWindowState(Qt::WindowMaximized);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);

    // The dictionary's own read-only connection, apart from the practice database.
    m_queries = std::make_unique<postal::PostalDictionaryQueries>();
    const QString file = schema::postalDatabasePath(inputFormsProgramFolder());
    // When the file cannot be opened, the queries object is dropped and PostalDictionary is built
    // with a null pointer in its place.
    if (!m_queries->open(file))
        m_queries.reset();
    m_logic = std::make_unique<PostalDictionary>(m_queries.get());

    Panel3 = new QLabel(PostalDictionary::panelCaption(), this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit1->setAccessibleName(PostalDictionary::panelCaption());
    QFont large = Edit1->font();
    large.setPixelSize(24);
    Edit1->setFont(large);
    auto makeButton = [this](const QString &caption, const QString &name, int tag) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setProperty("tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag] { ButtonClick(tag); });
        return b;
    };
    Button1 = makeButton(PostalDictionary::buttonCaption(PostalDictionary::PostcodeButton), QStringLiteral("Button1"),
                         PostalDictionary::PostcodeButton);
    Button2 = makeButton(PostalDictionary::buttonCaption(PostalDictionary::AddressButton), QStringLiteral("Button2"),
                         PostalDictionary::AddressButton);
    Button3 = makeButton(PostalDictionary::buttonCaption(PostalDictionary::PostcodeAndAddressButton),
                         QStringLiteral("Button3"), PostalDictionary::PostcodeAndAddressButton);

    // These are the first-column widths of the three grids. The district grid's second column adds
    // 300, making 420, which matches the stretch factor the lower layout gives that grid.
    const int widths[3] = {150, 250, 120};
    QTableWidget **grids[3] = {&Grid1, &Grid2, &Grid3};
    for (int i = 0; i < 3; ++i) {
        auto *g = new QTableWidget(this);
        g->setObjectName(QStringLiteral("Grid%1").arg(i + 1));
        g->setProperty("tag", i + 1);
        g->setAccessibleName(PostalDictionary::gridTitle(i + 1));
        g->setColumnCount(m_logic->columnCount(i + 1));
        g->horizontalHeader()->hide();
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(kRowHeight);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setTabKeyNavigation(false);
        g->setAttribute(Qt::WA_InputMethodEnabled, false);
        g->setColumnWidth(0, widths[i]);
        if (i == 2)
            g->setColumnWidth(1, 300);
        paintColours(g);
        *grids[i] = g;
        connect(g, &QTableWidget::currentCellChanged, this, [this, i](int row, int column) {
            // A move by the mouse or a key the window leaves to the grid.
            if (m_showing || row < 0)
                return;
            // This is taken before moveCursor updates the logic's cursor, so it still compares
            // against the old row. A change of column alone is not spoken.
            const bool moved = row != m_logic->cursorRow(i + 1);
            moveCursor(i + 1, row, column);
            if (moved)
                say(m_logic->cursorSpeech(i + 1));
        });
    }

    auto *top = new QHBoxLayout;
    top->addWidget(Panel3);
    top->addWidget(Edit1, 1);
    top->addWidget(Button1);
    top->addWidget(Button2);
    top->addWidget(Button3);
    auto *lower = new QHBoxLayout;
    lower->addWidget(Grid1, 150);
    lower->addWidget(Grid2, 250);
    lower->addWidget(Grid3, 420);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lower, 1);
    setTabOrder(Grid1, Grid2);
    setTabOrder(Grid2, Grid3);
    setTabOrder(Grid3, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    showFrom(PostalDictionary::PrefectureGrid);
    // Connected before Grid1 takes the focus, so that first focus change already says the window's
    // name along with the prefecture grid.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusEntered(now); });
    Grid1->setFocus();
}

TYoubin1F::~TYoubin1F() = default;

QTableWidget *TYoubin1F::grid(int tag) const
{
    switch (tag) {
    case 1: return Grid1;
    case 2: return Grid2;
    case 3: return Grid3;
    default: return nullptr;
    }
}

QPushButton *TYoubin1F::button(int tag) const
{
    switch (tag) {
    case PostalDictionary::PostcodeButton: return Button1;
    case PostalDictionary::AddressButton: return Button2;
    case PostalDictionary::PostcodeAndAddressButton: return Button3;
    default: return nullptr;
    }
}

void TYoubin1F::showGrid(int tag)
{
    QTableWidget *g = grid(tag);
    const QList<postal::GridRow> &rows = m_logic->rows(tag);
    // An empty list still shows its one empty row; the logic reads none.
    g->setRowCount(qMax<int>(1, rows.size()));
    // clearContents drops the old items but keeps the row count just set. The current cell is then
    // put wherever the logic's cursor is.
    g->clearContents();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).cells.size(); ++c)
            g->setItem(r, c, new QTableWidgetItem(rows.at(r).cells.at(c)));
    g->setCurrentCell(m_logic->cursorRow(tag), m_logic->cursorColumn(tag));
}

void TYoubin1F::showFrom(int tag)
{
    // While m_showing is set, the currentCellChanged handler ignores the cell changes that the
    // refill causes. Each grid from tag to the district grid is refilled in order, left to right.
    m_showing = true;
    for (int t = tag; t <= PostalDictionary::DistrictGrid; ++t)
        showGrid(t);
    m_showing = false;
    Edit1->setText(m_logic->editText());
    Grid3GetAlignment();
}

void TYoubin1F::moveCursor(int tag, int row, int column)
{
    m_logic->selectCell(tag, row, column);
    m_showing = true;
    // The grid takes the logic's cursor, not the requested cell, so the grid and the logic agree
    // even if selectCell settles on a different cell.
    grid(tag)->setCurrentCell(m_logic->cursorRow(tag), m_logic->cursorColumn(tag));
    m_showing = false;
    // A choice in the prefecture or municipality grid changes what the grids to its right list, so
    // those grids are refilled. A move in the district grid only changes the edit's text.
    if (tag < PostalDictionary::DistrictGrid)
        showFrom(tag + 1);
    else
        Edit1->setText(m_logic->editText());
}

void TYoubin1F::Grid3GetAlignment()
{
    // The postcodes stand centred while the district grid has the focus.
    const Qt::Alignment alignment =
        (m_logic->focus() == PostalDictionary::DistrictGrid ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    for (int r = 0; r < Grid3->rowCount(); ++r)
        if (QTableWidgetItem *item = Grid3->item(r, 0))
            item->setTextAlignment(alignment);
}

void TYoubin1F::focusEntered(QWidget *now)
{
    // The handler is connected to the whole application, so focus changes in any other window are
    // ignored here.
    if (!now || now->window() != this)
        return;
    // The first control entered is said after the window's name.
    const auto named = [this](const QString &words) {
        if (m_named)
            return words;
        m_named = true;
        return windowTitle() + QStringLiteral("　") + words;
    };
    // Entering a grid lets any current speech run on, whereas entering the edit or a button stops
    // speech first.
    for (int tag = 1; tag <= 3; ++tag) {
        if (now == grid(tag)) {
            say(named(m_logic->enterGrid(tag)));
            Grid3GetAlignment();
            return;
        }
    }
    if (now == Edit1) {
        StopSpeech();
        say(named(m_logic->enterEdit()));
    } else if (auto *b = qobject_cast<QPushButton *>(now); b && button(b->property("tag").toInt())) {
        StopSpeech();
        say(named(m_logic->enterButton(b->property("tag").toInt())));
    } else {
        // Any other widget changes nothing, not even the district grid's alignment.
        return;
    }
    Grid3GetAlignment();
}

void TYoubin1F::ButtonClick(int tag)
{
    // The logic builds the answer for the button's tag. Nothing comes back when there is no
    // district to hand over.
    const std::optional<PostalRequest::Answer> answer = m_logic->answer(tag);
    if (!answer) {
        // No district to hand back: the caller's form stays as it is.
        say(PostalDictionary::nothingToAnswer());
        return;
    }
    answerCaller(*answer);
    close();
}

bool TYoubin1F::WMKEYDOWN(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    // Close and help keys are checked before the grid keys, whatever control has the focus.
    if (closeAndHelpKeys(event))
        return true;
    const int tag = m_logic->focus();
    // When the logic's focus is outside the three grids, the key is left to the focused control.
    if (tag < PostalDictionary::PrefectureGrid || tag > PostalDictionary::DistrictGrid)
        return false;
    // The key is turned into a Windows virtual-key code, so one set of codes covers the arrow
    // keys, the letters and the keypad.
    const int key = windowsVirtualKey(*event);
    std::optional<PostalDictionary::Move> move;
    if (key == VK_UP || key == VK_DOWN)
        move = m_logic->GridUpDown(tag, key);
    else if (key == VK_LEFT || key == VK_RIGHT)
        move = m_logic->GridLeftRigth(tag, key);
    else if (isKanaKey(key) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        move = m_logic->kanaKeyCon(tag, key);
    else
        return false;
    // The window moves the cursor itself, after the announcement.
    if (move) {
        say(move->speech);
        // A negative row means the move is speech only, and the cursor stays where it is.
        if (move->row >= 0)
            moveCursor(tag, move->row, move->column);
    }
    // A grid key is reported as handled even when the logic gives no move.
    return true;
}

bool TYoubin1F::keyDown(QWidget *receiver, QKeyEvent *event)
{
    return WMKEYDOWN(receiver, event);
}

} // namespace quenlar
