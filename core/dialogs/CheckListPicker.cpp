/*
 * CheckListModel holds the check list's rows and their ticks, and TChkListSelectF shows them in a
 * grid beside a list box of the ticked entries. The model loads the entries once, sorted by
 * reading. The window copies each row into grid cells and joins each run of rows with the same
 * initial into one spanned cell of column 0. After every change it rebuilds the list box from the
 * model. Keys arrive through keyDown and are routed by the widget that got them, and every move
 * and toggle is spoken here because the grid's own move speech is off.
 */
#include "core/dialogs/CheckListPicker.h"

#include "core/helpers/SpokenWords.h"

#include "core/speech/Speech.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/widgets/SpokenGrid.h"
#include "core/speech/VoiceQueue.h"
#include "core/helpers/TextHelpers.h"
#include "platform/KeyCodes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace quenlar {

namespace {

const QString &kTopEdge = words::TopEdge;
const QString &kBottomEdge = words::BottomEdge;
const QString &kLeftEdge = words::LeftEdge;
const QString &kRightEdge = words::RightEdge;
const QString kTickMark = QStringLiteral("●");
// Columns 3 to 5 (reading, id, key) are hidden, so left and right moves stop at column 2, the
// name.
constexpr int kLastVisibleColumn = 2;

} // namespace

// Returns the first character of the reading. It takes two UTF-16 units when the reading starts
// with a high surrogate and a second unit follows, so a character outside the basic plane is not
// split. An empty reading gives an empty initial, and a lone high surrogate gives that one unit.
QString CheckListModel::initialOf(const QString &reading)
{
    if (reading.isEmpty())
        return QString();
    // A whole character, also outside the basic plane.
    return reading.at(0).isHighSurrogate() && reading.size() > 1 ? reading.left(2) : reading.left(1);
}

// Replaces all rows. An entry is ticked when its id is among tickedIds; ticked ids with no entry
// are dropped. The sort is stable, so equal readings keep their incoming order. Because rows are
// ordered by their whole reading, rows with one initial end up next to each other, which the run
// lookups and the grid spans rely on.
void CheckListModel::build(const QList<EtcEntry> &entries, const QList<int> &tickedIds)
{
    m_rows.clear();
    for (const EtcEntry &e : entries) {
        CheckRow row;
        row.reading = e.furi;
        row.initial = initialOf(e.furi);
        row.name = e.str;
        row.id = e.id;
        row.key = e.key;
        row.ticked = tickedIds.contains(e.id);
        m_rows << row;
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const CheckRow &a, const CheckRow &b) { return a.reading < b.reading; });
}

// Walks the rows in grid order, so list box row i and m_ticked[i] follow the ticked rows from top
// to bottom.
QList<InputType1> CheckListModel::tickedEntries() const
{
    QList<InputType1> list;
    for (const CheckRow &row : m_rows) {
        if (row.ticked)
            list << InputType1{row.id, row.name, row.reading};
    }
    return list;
}

// Walks the rows in grid order, so the ids come back sorted by reading, not in the order the
// request gave them.
QList<int> CheckListModel::answer() const
{
    QList<int> ids;
    for (const CheckRow &row : m_rows) {
        if (row.ticked)
            ids << row.id;
    }
    return ids;
}

void CheckListModel::toggle(int row)
{
    // A row outside 0 to rowCount-1 changes nothing.
    if (row >= 0 && row < m_rows.size())
        m_rows[row].ticked = !m_rows[row].ticked;
}

bool CheckListModel::untick(int id)
{
    // Stops at the first ticked row with the id, so if two rows share an id, one call removes only
    // one tick.
    for (CheckRow &row : m_rows) {
        if (row.id == id && row.ticked) {
            row.ticked = false;
            return true;
        }
    }
    return false;
}

// Walks up while the row above has the same initial; a row outside the model comes back unchanged.
// With initials A, B, B, B, C, runFirst(3) is 1 and runLast(1) is 3.
int CheckListModel::runFirst(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return row;
    while (row > 0 && m_rows.at(row - 1).initial == m_rows.at(row).initial)
        --row;
    return row;
}

int CheckListModel::runLast(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return row;
    while (row + 1 < m_rows.size() && m_rows.at(row + 1).initial == m_rows.at(row).initial)
        ++row;
    return row;
}

// Searches from below the row to the end first, then wraps to the top and goes up to the row
// itself, so the current row is found only when no other row has the key. With the key on rows 2
// and 5, from row 5 it gives 2 and from row 2 it gives 5; an empty key gives -1.
int CheckListModel::nextByKey(int row, const QString &key) const
{
    if (key.isEmpty())
        return -1;
    for (int r = row + 1; r < m_rows.size(); ++r) {
        if (m_rows.at(r).key == key)
            return r;
    }
    for (int r = 0; r < m_rows.size() && r <= row; ++r) {
        if (m_rows.at(r).key == key)
            return r;
    }
    return -1;
}

QString CheckListModel::rowText(const QString &prefix, int row, int column) const
{
    // A row outside the model gives the prefix joined straight to the no-records word with no
    // blank; otherwise a prefix is joined with one blank only when it is not empty.
    if (row < 0 || row >= m_rows.size())
        return prefix + GridSpeech::kNoRecords;
    const CheckRow &r = m_rows.at(row);
    const QString body = column == 0 ? r.initial : SpokenCheckText(r.ticked) + QStringLiteral(" ") + r.reading;
    return prefix.isEmpty() ? body : prefix + QStringLiteral(" ") + body;
}

// Unlike rowText, this speaks the name rather than the reading and takes no prefix.
QString CheckListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return GridSpeech::kNoRecords;
    const CheckRow &r = m_rows.at(row);
    return column == 0 ? r.initial : SpokenCheckText(r.ticked) + QStringLiteral(" ") + r.name;
}

using namespace quenlar;

TChkListSelectF::TChkListSelectF(const CheckListRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("ChkListSelectF"), QStringLiteral("チェックリスト"), parent)
    , m_caption(request.caption)
{
    setWindowTitle(m_caption);
    setWindowState(Qt::WindowMaximized);

    auto *menuBar = new QMenuBar(this);
    QMenu *fileMenu = menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    listhazusug = fileMenu->addAction(QStringLiteral("リストからはずす"));
    listhazusug->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(listhazusug, &QAction::triggered, this, &TChkListSelectF::listhazusugClick);
    QAction *exitItem = fileMenu->addAction(QStringLiteral("終了(&X)"));
    connect(exitItem, &QAction::triggered, this, &QWidget::close);

    QFont font = this->font();
    font.setPointSize(16);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFont(font);
    paintColours(ListBox1);
    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setSpeaksMoves(false); // this window says its own words
    Grid1->setFont(font);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setColumnKinds(QStringLiteral("f,chk,namae,furigana,id,key"));
    paintColours(Grid1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    // Stretch factors 1 and 3 give the grid three quarters of the width.
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Grid1, 3);

    // Both fillGrid and rebuildList read the model, so it is built first; rebuildList also needs
    // listhazusug, made above, because it enables the action only while the list box has rows.
    m_model.build(LoadEtcEntries(context.session, QStringLiteral("clist1"), EtcEntryOrder::Reading), request.tickedIds);
    fillGrid();
    rebuildList();

    // Turns the grid's input method off again after every cell move, so a letter key reaches the
    // search in gridKey as a key press rather than as composed text.
    connect(Grid1, &SpokenGrid::currentCellChanged, this, [this] { Grid1->setAttribute(Qt::WA_InputMethodEnabled, false); });
    // Both filters act only on focus-in, to speak; keys reach this window through keyDown.
    Grid1->installEventFilter(this);
    ListBox1->installEventFilter(this);
    Grid1->setFocus();
}

// Rebuilds every cell from the model with the grid's signals blocked, so neither the new cells nor
// the closing setCurrentCell fire currentCellChanged. The columns are initial, tick mark and name,
// then the hidden reading, id and key.
void TChkListSelectF::fillGrid()
{
    QSignalBlocker block(Grid1);
    Grid1->clearSpans();
    Grid1->setColumnCount(6);
    Grid1->setHorizontalHeaderLabels({QStringLiteral("頭"), QStringLiteral("ﾁｪｯｸ"), QStringLiteral("名称"),
                                      QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("ID"), QStringLiteral("ｷｰ")});
    Grid1->setRowCount(m_model.rowCount());
    Grid1->verticalHeader()->setDefaultSectionSize(35);
    for (int r = 0; r < m_model.rowCount(); ++r) {
        const CheckRow &row = m_model.rows().at(r);
        const QStringList cells = {row.initial, row.ticked ? QStringLiteral("●") : QString(), row.name, row.reading,
                                   QString::number(row.id), row.key};
        for (int c = 0; c < cells.size(); ++c)
            Grid1->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    Grid1->setColumnWidth(0, 50);
    Grid1->setColumnWidth(1, 50);
    Grid1->setColumnWidth(2, 350);
    for (int c = 3; c < 6; ++c)
        Grid1->setColumnHidden(c, true);
    // Spans column 0 over each run of equal initials. runLast(r) is never below r, so r always
    // moves on. Initials A, A, B give one span over rows 0 and 1 and leave row 2 alone.
    for (int r = 0; r < m_model.rowCount();) {
        const int last = m_model.runLast(r);
        if (last > r)
            Grid1->setSpan(r, 0, last - r + 1, 1);
        r = last + 1;
    }
    // Starts on the name column of the first row. An empty list leaves no current cell, and
    // dataRow then gives -1.
    if (m_model.rowCount() > 0)
        Grid1->setCurrentCell(0, 2);
}

// Refreshes m_ticked and the list box together, so list row i always stands for m_ticked[i];
// listKey and listhazusugClick index one by the other. After each rebuild the list box selection
// goes back to its first row.
void TChkListSelectF::rebuildList()
{
    m_ticked = m_model.tickedEntries();
    ListBox1->clear();
    for (const InputType1 &entry : m_ticked)
        ListBox1->addItem(entry.name);
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    listhazusug->setEnabled(ListBox1->count() > 0);
}

// The current row when it lies inside the model, else -1; gridKey gives up on -1.
int TChkListSelectF::dataRow() const
{
    const int row = Grid1->currentRow();
    return row >= 0 && row < m_model.rowCount() ? row : -1;
}

// Every word this window speaks goes to the run's current voice queue.
void TChkListSelectF::speak(const QString &text)
{
    VoiceQueue::current().Voice(text);
}

// Takes the id of the list box's current row, unticks the first ticked grid row with that id,
// blanks its tick cell and rebuilds the list. When the last entry goes, the no-records word is
// spoken; the answer itself is sent only on Enter.
void TChkListSelectF::listhazusugClick()
{
    const int index = ListBox1->currentRow();
    if (index < 0 || index >= m_ticked.size())
        return;
    const int id = m_ticked.at(index).id;
    for (int r = 0; r < m_model.rowCount(); ++r) {
        if (m_model.rows().at(r).id == id && m_model.rows().at(r).ticked) {
            m_model.untick(id);
            if (auto item = Grid1->item(r, 1))
                item->setText(QString());
            break;
        }
    }
    rebuildList();
    if (ListBox1->count() == 0)
        speak(GridSpeech::kNoRecords);
}

// Returns false, leaving the key to others, when the grid has no current row or the key is neither
// a handled move, Space nor a search character.
bool TChkListSelectF::gridKey(QKeyEvent *event)
{
    const int key = windowsVirtualKey(*event);
    const int row = dataRow();
    const int column = Grid1->currentColumn();
    if (row < 0)
        return false;
    switch (key) {
    case VK_SPACE: {
        // Space on the spanned initial column ticks nothing but is still consumed.
        if (column == 0)
            return true;
        m_model.toggle(row);
        const CheckRow &r = m_model.rows().at(row);
        Grid1->item(row, 1)->setText(r.ticked ? QStringLiteral("●") : QString());
        const QString text = SpokenCheckText(r.ticked) + QStringLiteral(" ") + r.reading;
        speak(text);
        // The spoken words also go to the title bar.
        setWindowTitle(text);
        rebuildList();
        return true;
    }
    case VK_UP:
    case VK_DOWN: {
        const bool up = key == VK_UP;
        // In column 0 a move jumps a whole run of one initial, so first and last bound the current
        // run; in the other columns both are the row itself.
        const int first = column == 0 ? m_model.runFirst(row) : row;
        const int last = column == 0 ? m_model.runLast(row) : row;
        if (up ? first == 0 : last == m_model.rowCount() - 1) {
            // At the top or bottom the cursor stays where it is, and the edge word comes before
            // the row's words.
            speak(m_model.rowText(up ? QStringLiteral("ｳｴﾊｼ") : QStringLiteral("ｼﾀﾊｼ"), row, column));
            return true;
        }
        // Up in column 0 lands on the first row of the previous run, where its spanned cell
        // begins; down lands on the row after the run. With initials A, A, B, B, B, up from row 3
        // gives runFirst(1) = 0, down from row 0 gives 2, and down from row 4 is already the
        // bottom edge.
        const int target = up ? (column == 0 ? m_model.runFirst(first - 1) : first - 1) : last + 1;
        Grid1->setCurrentCell(target, column);
        speak(m_model.rowText(QString(), target, column));
        return true;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const bool left = key == VK_LEFT;
        // At the left or right limit the edge word is spoken joined straight to the current cell's
        // words, with no blank.
        if (left ? column <= 0 : column >= kLastVisibleColumn) {
            speak((left ? kLeftEdge : kRightEdge) + m_model.cellText(row, column));
            return true;
        }
        const int target = column + (left ? -1 : 1);
        // Moving into column 0 puts the cursor on the run's first row, where the spanned cell is
        // anchored. The words are the same as for the current row because the whole run shares the
        // initial.
        Grid1->setCurrentCell(target == 0 ? m_model.runFirst(row) : row, target);
        speak(m_model.cellText(row, target));
        return true;
    }
    default:
        break;
    }
    // Any other key is tried as a search character against each row's key column.
    const QChar ch = searchKeyChar(*event);
    if (ch.isNull())
        return false;
    const int found = m_model.nextByKey(row, QString(ch));
    if (found >= 0) {
        // The search lands on the name column when it starts from column 0. A key with no match is
        // still consumed, and nothing is spoken.
        Grid1->setCurrentCell(found, column == 0 ? 2 : column);
        speak(QString(ch) + QStringLiteral(" ") + m_model.rowText(QString(), found, Grid1->currentColumn()));
    }
    return true;
}

// Takes only arrow keys: left acts as up and right as down, one row per press, clamped to the
// list. At either end the row stays, and the top or bottom edge word goes before its reading.
bool TChkListSelectF::listKey(QKeyEvent *event)
{
    const int key = windowsVirtualKey(*event);
    if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT)
        return false;
    if (ListBox1->count() == 0) {
        speak(GridSpeech::kNoRecords);
        return true;
    }
    const bool up = key == VK_UP || key == VK_LEFT;
    const int row = ListBox1->currentRow();
    const int target = qBound(0, row + (up ? -1 : 1), ListBox1->count() - 1);
    QString prefix;
    if (target == row)
        prefix = up ? kTopEdge : kBottomEdge;
    ListBox1->setCurrentRow(target);
    speak(prefix + m_ticked.at(target).reading);
    return true;
}

// The base window's key hook, forwarded unchanged to WMKEYDOWN.
bool TChkListSelectF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    return WMKEYDOWN(receiver, event);
}

// Enter answers and closes from any widget of the window, once the close and help keys have had
// their turn. Other keys go to gridKey or listKey by the widget that got them, its children
// included; a key neither one takes returns false.
bool TChkListSelectF::WMKEYDOWN(QWidget *receiver, QKeyEvent *event)
{
    if (closeAndHelpKeys(event))
        return true;
    const int key = windowsVirtualKey(*event);
    if (key == VK_RETURN) {
        // No ids is an answer: every tick was removed on purpose.
        answerCaller(m_model.answer());
        close();
        return true;
    }
    if (receiver == Grid1 || Grid1->isAncestorOf(receiver))
        return gridKey(event);
    if (receiver == ListBox1 || ListBox1->isAncestorOf(receiver))
        return listKey(event);
    return false;
}

// On focus-in the grid speaks the caption and a selection word before the current row. The list
// box speaks its heading with the current reading, or with a none word when it is empty. The event
// always goes on to the base filter.
bool TChkListSelectF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == Grid1) {
            speak(m_model.rowText(m_caption + QStringLiteral("の　選択"), dataRow(), Grid1->currentColumn()));
        } else if (watched == ListBox1) {
            const int row = ListBox1->currentRow();
            speak(row >= 0 && row < m_ticked.size() ? QStringLiteral("ﾁｪｯｸ済み リスト ") + m_ticked.at(row).reading
                                                    : QStringLiteral("ﾁｪｯｸ済み リスト 登録ﾅｼ"));
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace quenlar
