/*
 * Reads the help text file into plain contents and runs the help viewer over them.
 * HelpContents::parse turns the file into big headings, each with its body, and small-heading
 * entries that point at the big heading opened before them; HelpAnnouncements turns a grid
 * position into the words to speak without touching any widget. TAHelpF builds the grid and the
 * text pane, then loads the file (HelpDataSet), fills the grid (HelpHyoji) and restores stored
 * column widths, in that order, before jumping to the topic's heading. Keys reach WMKEYDOWN, focus
 * changes and header clicks reach eventFilter, and ShowTopicHelp opens the viewer modally only
 * when the file exists.
 */
#include "core/dialogs/HelpViewer.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/SettingsRows.h"

#include "core/data/DataModule.h"
#include "core/speech/Speech.h"
#include "core/data/ComputerSettings.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/helpers/ParamText.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/db/DatabaseError.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace quenlar {

namespace {

// parse compares these marks with a line's first character only; a line with any other first
// character is a body line of the mode then in force.
const QChar kBigMark(0x25A0);    // ■
const QChar kSmallMark(0x25C6);  // ◆
const QChar kRemarkMark(0x25CF); // ●

const QString &kTopEdge = words::TopEdge;
const QString &kBottomEdge = words::BottomEdge;
const QString &kLeftEdge = words::LeftEdge;
const QString &kRightEdge = words::RightEdge;

// Blanks and control characters (below 33) at both ends go; a full-width blank stays.
QString trimControls(const QString &text)
{
    // Example: "\t ab \r" has six characters; start skips the tab and blank to reach 2, end drops
    // the CR and blank to reach 4, giving "ab". A full-width blank (U+3000) is above 32 and so is
    // kept.
    int start = 0;
    int end = int(text.size());
    while (start < end && text.at(start).unicode() < 33)
        ++start;
    while (end > start && text.at(end - 1).unicode() < 33)
        --end;
    return text.mid(start, end - start);
}

void appendLine(QString &body, const QString &line)
{
    // The first line of a body goes in bare, so a body never starts with a CR LF.
    if (body.isEmpty())
        body = line;
    else
        body += QStringLiteral("\r\n") + line;
}

QString entryTitle(const HelpContents &contents, int row)
{
    // A row outside the entries gives empty text, which covers the single empty row the grid keeps
    // when the file has no small headings.
    return row >= 0 && row < contents.entries.size() ? contents.entries.at(row).title : QString();
}

} // namespace

HelpContents HelpContents::parse(const QString &fileText)
{
    HelpContents contents;
    if (fileText.isEmpty())
        return contents;
    enum class Mode { None, Big, Small } mode = Mode::None;
    const QStringList lines = SplitLines(fileText);
    // Starting at 1 skips the title line; empty lines are skipped too, so blank lines never reach
    // a body.
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        const QChar first = line.at(0);
        if (first == kBigMark) {
            // A body slot is added with each title, so bigTitles and bigBodies always share their
            // length and index.
            contents.bigTitles << trimControls(line.mid(1));
            contents.bigBodies << QString();
            mode = Mode::Big;
        } else if (first == kSmallMark) {
            HelpSet entry;
            // Unlike the big title, the small title is kept untrimmed.
            entry.title = line.mid(1);
            // Example: after two big headings the entry gets 1; before any it gets -1, for which
            // bigTitle and bigBody answer empty text.
            entry.bigIndex = qint32(contents.bigTitles.size()) - 1;
            contents.entries << entry;
            mode = Mode::Small;
        } else if (first == kRemarkMark) {
            // A remark leaves the mode as it is, so the body lines after it still join the same
            // heading.
            continue;
        } else if (mode == Mode::Big) {
            appendLine(contents.bigBodies.last(), line);
        } else if (mode == Mode::Small) {
            appendLine(contents.entries.last().body, line);
        }
    }
    return contents;
}

QString HelpContents::bigTitle(int bigIndex) const
{
    return bigIndex >= 0 && bigIndex < bigTitles.size() ? bigTitles.at(bigIndex) : QString();
}

QString HelpContents::bigBody(int bigIndex) const
{
    return bigIndex >= 0 && bigIndex < bigBodies.size() ? bigBodies.at(bigIndex) : QString();
}

int HelpContents::bigIndexOfRow(int row) const
{
    return row >= 0 && row < entries.size() ? entries.at(row).bigIndex : -1;
}

int HelpContents::findBigHeading(const QString &topic) const
{
    if (topic.isEmpty())
        return -1;
    // An exact title wins over an earlier one that only contains the topic: with headings A, B
    // where A contains B's title, the topic B gives 1, not 0.
    const int exact = int(bigTitles.indexOf(topic));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < bigTitles.size(); ++i) {
        if (bigTitles.at(i).contains(topic))
            return i;
    }
    return -1;
}

int HelpContents::firstRowOfBigHeading(int bigIndex) const
{
    // Entries keep file order, so the first match is the top row of that heading's merged cell.
    for (int row = 0; row < entries.size(); ++row) {
        if (entries.at(row).bigIndex == bigIndex)
            return row;
    }
    return -1;
}

// kColumnWords is split on the comma in leftRight: item 0 names column 0 and item 1 names column
// 1.
const QString HelpAnnouncements::kBigWord = QStringLiteral("大目次　");
const QString HelpAnnouncements::kSmallWord = QStringLiteral("小目次　");
const QString HelpAnnouncements::kColumnWords = QStringLiteral("大目次 ,小目次 ");

QString HelpAnnouncements::gridEntered(const HelpContents &contents, int row, int column)
{
    if (row < 0 || row >= contents.entries.size())
        return QString();
    // Entering column 1 says the small title; any other column says the big heading's body, not
    // its title.
    if (column == 1)
        return kSmallWord + entryTitle(contents, row);
    return kBigWord + contents.bigBody(contents.bigIndexOfRow(row));
}

QString HelpAnnouncements::rowChanged(const HelpContents &contents, int oldRow, int newRow, int column)
{
    if (newRow < 0 || newRow >= contents.entries.size())
        return QString();
    const int newBig = contents.bigIndexOfRow(newRow);
    if (column == 1) {
        // Staying under the same big heading says only the new small title; otherwise the big
        // title comes first. Example: row 2 to row 3 under heading 0 says row 3's title; row 3 to
        // row 4 under heading 1 says kBigWord, heading 1's title, a blank, then row 4's title.
        if (contents.bigIndexOfRow(oldRow) == newBig && oldRow >= 0 && oldRow < contents.entries.size())
            return entryTitle(contents, newRow);
        return kBigWord + contents.bigTitle(newBig) + u' ' + entryTitle(contents, newRow);
    }
    return kBigWord + contents.bigTitle(newBig);
}

QString HelpAnnouncements::upDownAtEdge(const HelpContents &contents, int row, int column, bool up)
{
    if (row < 0 || row >= contents.entries.size())
        return QString();
    const QString edge = up ? kTopEdge : kBottomEdge;
    if (column == 1)
        return edge + kSmallWord + entryTitle(contents, row);
    return edge + kBigWord + contents.bigTitle(contents.bigIndexOfRow(row));
}

QString HelpAnnouncements::leftRight(const HelpContents &contents, int row, int column, bool left)
{
    if (row < 0 || row >= contents.entries.size())
        return QString();
    // The target column is held to 0..1; stepping past an end adds the edge word. Example: Left in
    // column 0 gives target -1, set to 0, said as kLeftEdge, column 0's word and the big title.
    int target = left ? column - 1 : column + 1;
    QString edge;
    if (target < 0) {
        target = 0;
        edge = kLeftEdge;
    } else if (target > 1) {
        target = 1;
        edge = kRightEdge;
    }
    const QString word = kColumnWords.split(u',').value(target);
    const QString cell = target == 0 ? contents.bigTitle(contents.bigIndexOfRow(row)) : entryTitle(contents, row);
    return edge + word + cell;
}

QString HelpFilePath()
{
    // A non-empty program folder in DBSeti is used before programFolder().
    const QString folder = DBSeti.programFolder.isEmpty() ? programFolder() : DBSeti.programFolder;
    return findFileNoCase(folder, kihon.helpFileBaseName + QStringLiteral(".txt"));
}

namespace {

// What the text pane says besides its lines.
const QString kEmptyLine = QStringLiteral("空白行");
const QString kLineStart = QStringLiteral("行頭");
const QString kLineEnd = QStringLiteral("行末");
const QString kDocumentStart = QStringLiteral("先頭 ");
const QString kDocumentEnd = QStringLiteral("最後 ");

// Announcements go through the delayed speech: a burst says only the last.

} // namespace

TAHelpF::TAHelpF(const QString &topic, QWidget *parent)
    : SpokenDialog(QStringLiteral("AHelpF"), QString(), parent)
{
    setWindowTitle(QStringLiteral("ヘルプ"));
    setWindowState(Qt::WindowMaximized);
    m_widthFieldList = QStringLiteral("daimokuji,syomokuji");

    Grid1 = new quenlar::SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setSpeaksMoves(false); // the viewer says its own words
    Grid1->setColumnCount(2);
    Grid1->setHorizontalHeaderLabels({QStringLiteral("大目次"), QStringLiteral("小目次")});
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid1->verticalHeader()->setDefaultSectionSize(21);
    Grid1->setWordWrap(true);
    QFont gridFont(QStringLiteral("Tahoma"));
    gridFont.setPixelSize(12);
    Grid1->setFont(gridFont);
    Grid1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Grid1->setColumnWidth(0, 120);
    Grid1->setColumnWidth(1, 120);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    QFont memoFont;
    memoFont.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAexGothic"),
                          QStringLiteral("Noto Sans CJK JP")});
    memoFont.setPixelSize(21);
    Memo1->setFont(memoFont);
    Memo1->setAttribute(Qt::WA_InputMethodEnabled, false);

    paintColours(Grid1);
    paintColours(Memo1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->addWidget(Grid1);
    Splitter1->addWidget(Memo1);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({264, 600});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    HelpDataSet();
    HelpHyoji();
    restoreColumnWidths();

    const int topicBig = m_contents.findBigHeading(topic);
    if (topicBig >= 0) {
        m_startBig = topicBig;
        const int row = m_contents.firstRowOfBigHeading(topicBig);
        if (row >= 0) {
            // Blocked so the jump to the topic row sends no cell change; m_startBig then chooses
            // the text FormActivate shows.
            QSignalBlocker block(Grid1);
            Grid1->setCurrentCell(row, 0);
        }
    }

    connect(Grid1, &SpokenGrid::currentCellChanged, this,
            [this](int row, int column, int oldRow, int oldColumn) {
                // Only a row change within one column is announced here, and it forgets the row
                // remembered for Right; column changes are announced by GridLeftRigth. Grid1Click
                // runs on every change, so the pane always follows the cursor.
                if (oldRow >= 0 && row != oldRow && column == oldColumn) {
                    m_rowLeftFromColumn1 = -1;
                    Grid1RowChanging(oldRow, row);
                }
                Grid1Click();
            });
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int) { m_sizedColumn = column; });
    // The header's viewport gets the filter because it receives the mouse release that ends a
    // resize.
    Grid1->horizontalHeader()->viewport()->installEventFilter(this);
    Grid1->installEventFilter(this);
    Memo1->installEventFilter(this);
    Grid1->setFocus();
}

void TAHelpF::restoreColumnWidths()
{
    // Without a connected database the widths set above stay.
    if (!AD4 || !AD4->connected())
        return;
    QString widths;
    QString stored;
    try {
        widths = GetColumnWidths(m_widthFieldList, QStringLiteral("AHelpF"), QStringLiteral("定義設定"),
                                 kihon.enlargementLevel);
        stored = SettingsRows::current().ownText(QStringLiteral("memo2"));
    } catch (const quenlar::DatabaseError &) {
        return; // the viewer opens with its own widths
    }
    // Only widths the operator has stored count: the shared default of 60
    // would make the contents too narrow to read.
    for (int column = 0; column < 2; ++column) {
        // GetCommaItem counts from 1, so column 0 reads item 1 of both lists.
        const QString item = GetCommaItem(widths, column + 1);
        const QString field = GetCommaItem(m_widthFieldList, column + 1);
        if (item.isEmpty() || GetSectionValue(stored, QStringLiteral("AHelpF"), field).isEmpty())
            continue;
        int width = StrToIntSafe(item);
        if (width <= 0)
            width = 60;
        // Not wider than the contents pane (264 pixels before it is laid out).
        width = qMin(width, qMax(264, Grid1->width()) - 20);
        Grid1->setColumnWidth(column, width);
    }
}

void TAHelpF::HelpDataSet()
{
    const QString path = quenlar::HelpFilePath();
    QString text;
    // A missing file leaves the text empty, parse returns empty contents and the grid shows one
    // empty row.
    if (QFileInfo(path).isFile())
        text = quenlar::readSystemTextFile(path);
    m_contents = HelpContents::parse(text);
}

void TAHelpF::HelpHyoji()
{
    // Blocked so clearing, filling and the final setCurrentCell(0, 0) neither speak nor refresh
    // the pane.
    QSignalBlocker block(Grid1);
    Grid1->clearSpans();
    Grid1->clearContents();
    // Without small headings the grid keeps one empty row.
    Grid1->setRowCount(qMax(1, entryCount()));
    for (int row = 0; row < entryCount(); ++row) {
        const HelpSet &entry = m_contents.entries.at(row);
        Grid1->setItem(row, 0, new QTableWidgetItem(m_contents.bigTitle(entry.bigIndex)));
        Grid1->setItem(row, 1, new QTableWidgetItem(entry.title));
    }
    // Each run of equal big titles becomes one cell.
    int start = 0;
    while (start < entryCount()) {
        // bigRunOf compares titles, not indices, so neighbouring big headings with equal titles
        // merge into one cell, as do entries before any big heading (all with empty titles).
        const auto [first, last] = bigRunOf(start);
        if (last > first)
            Grid1->setSpan(first, 0, last - first + 1, 1);
        start = last + 1;
    }
    Grid1->setCurrentCell(0, 0);
}

std::pair<int, int> TAHelpF::bigRunOf(int row) const
{
    // A row outside the entries is its own run of one.
    if (row < 0 || row >= entryCount())
        return {row, row};
    const auto titleAt = [this](int r) { return m_contents.bigTitle(m_contents.entries.at(r).bigIndex); };
    const QString title = titleAt(row);
    int first = row;
    while (first > 0 && titleAt(first - 1) == title)
        --first;
    int last = row;
    while (last + 1 < entryCount() && titleAt(last + 1) == title)
        ++last;
    return {first, last};
}

void TAHelpF::FormActivate()
{
    // The start heading's body is shown only here; until m_activated is set Grid1Enter says
    // nothing, so the focus given in the constructor stays silent.
    Memo1->setPlainText(m_contents.bigBody(m_startBig));
    m_activated = true;
}

void TAHelpF::Grid1Enter()
{
    if (!m_activated)
        return;
    const QString text = HelpAnnouncements::gridEntered(m_contents, Grid1->currentRow(), Grid1->currentColumn());
    if (!text.isEmpty())
        say(text);
}

void TAHelpF::Grid1Click()
{
    const int row = Grid1->currentRow();
    if (row < 0 || row >= entryCount())
        return;
    // Column 1 shows the small heading's body, column 0 the big heading's.
    if (Grid1->currentColumn() == 1)
        Memo1->setPlainText(m_contents.entries.at(row).body);
    else
        Memo1->setPlainText(m_contents.bigBody(m_contents.bigIndexOfRow(row)));
}

void TAHelpF::Grid1RowChanging(int oldRow, int newRow)
{
    const QString text = HelpAnnouncements::rowChanged(m_contents, oldRow, newRow, Grid1->currentColumn());
    if (!text.isEmpty())
        say(text);
}

void TAHelpF::Memo1Enter()
{
    // Speech in progress is stopped so the pane's whole text is read from its start.
    StopSpeech();
    say(Memo1->toPlainText());
}

QString TAHelpF::memoLineAtCursor() const
{
    // The line as shown: a long paragraph wraps into several.
    const QTextCursor cursor = Memo1->textCursor();
    const QTextBlock block = cursor.block();
    QString text = block.text();
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 1) {
        // lineForTextPosition takes a position within the block, hence the block's start is
        // subtracted.
        const QTextLine line = layout->lineForTextPosition(cursor.position() - block.position());
        if (line.isValid())
            text = text.mid(line.textStart(), line.textLength());
    }
    return text.isEmpty() ? kEmptyLine : text;
}

void TAHelpF::Memo1CursorMoved(int key, bool ctrl, int positionBefore)
{
    // This runs after the pane has handled the key, so an unchanged position means the cursor hit
    // an edge. Example: Up on the first line leaves the position as it was and says TopEdge plus
    // that line.
    const bool moved = Memo1->textCursor().position() != positionBefore;
    QString text;
    switch (key) {
    case quenlar::VK_HOME:
        text = ctrl ? kDocumentStart + memoLineAtCursor() : kLineStart;
        break;
    case quenlar::VK_END:
        text = ctrl ? kDocumentEnd + memoLineAtCursor() : kLineEnd;
        break;
    case quenlar::VK_UP:
    case quenlar::VK_PRIOR:
        text = (moved ? QString() : words::TopEdge) + memoLineAtCursor();
        break;
    // WMKEYDOWN brings only Down and Page Down here besides the keys above.
    default:
        text = (moved ? QString() : words::BottomEdge) + memoLineAtCursor();
        break;
    }
    StopSpeech();
    say(text);
}

void TAHelpF::GridUpDown(int key)
{
    const int row = Grid1->currentRow();
    const int column = Grid1->currentColumn();
    if (row < 0 || row >= entryCount())
        return;
    const bool up = key == quenlar::VK_UP;
    // Column 0 moves over merged cells: its edges are those of the first and last run.
    const auto [first, last] = column == 0 ? bigRunOf(row) : std::pair<int, int>{row, row};
    const bool atEdge = up ? first == 0 : last == entryCount() - 1;
    if (atEdge)
        say(HelpAnnouncements::upDownAtEdge(m_contents, row, column, up));
}

void TAHelpF::GridLeftRigth(int key)
{
    const int column = Grid1->currentColumn();
    const bool left = key == quenlar::VK_LEFT;
    int row = Grid1->currentRow();
    // Right out of the merged cell returns to the row Left left from, but only while that row is
    // still inside the same run.
    if (column == 0 && !left && m_rowLeftFromColumn1 >= 0) {
        const auto [first, last] = bigRunOf(row);
        if (m_rowLeftFromColumn1 >= first && m_rowLeftFromColumn1 <= last)
            row = m_rowLeftFromColumn1;
    }
    const QString text = HelpAnnouncements::leftRight(m_contents, row, column, left);
    if (!text.isEmpty())
        say(text);

    // The viewer makes the move itself: the grid's own move out of a merged
    // cell may land on another row than the one just announced.
    const int target = qBound(0, column + (left ? -1 : 1), 1);
    // At an edge the target equals the column: the edge words were said and nothing moves.
    if (target == column || row < 0)
        return;
    // Going to column 0 remembers the row and lands on the run's top row, the cell that holds the
    // span.
    if (target == 0 && row < entryCount()) {
        m_rowLeftFromColumn1 = row;
        row = bigRunOf(row).first;
    }
    // The column differs from the old one, so the cell-change handler refreshes the pane without a
    // row announcement and keeps the remembered row.
    Grid1->setCurrentCell(row, target);
}

void TAHelpF::Grid1EndColumnSize(int column)
{
    if (column < 0 || column > 1)
        return;
    try {
        // Only a width the operator has sized is saved; column is passed from 1, matching
        // GetCommaItem in restoreColumnWidths.
        SaveColumnWidth(QStringLiteral("AHelpF"), m_widthFieldList, QString::number(Grid1->columnWidth(column)),
                        kihon.enlargementLevel, column + 1);
    } catch (const quenlar::DatabaseError &) {
        // Not connected: the width is simply not kept.
    }
}

bool TAHelpF::WMKEYDOWN(QWidget *receiver, QKeyEvent *event)
{
    // The receiver may be a child such as the grid's viewport, so ancestry counts as well as
    // identity.
    const bool inGrid = receiver == Grid1 || Grid1->isAncestorOf(receiver);
    const bool inMemo = receiver == Memo1 || Memo1->isAncestorOf(receiver);
    switch (quenlar::windowsVirtualKey(*event)) {
    case quenlar::VK_RETURN:
        // Return moves from the grid to the pane; elsewhere the key goes on.
        if (!inGrid)
            return false;
        Memo1->setFocus();
        return true;
    case quenlar::VK_ESCAPE:
        // Escape goes back from the pane to the grid, and closes the window from anywhere else.
        if (inMemo)
            Grid1->setFocus();
        else
            close();
        return true;
    case quenlar::VK_LEFT:
    case quenlar::VK_RIGHT:
        if (!inGrid)
            return false;
        GridLeftRigth(quenlar::windowsVirtualKey(*event));
        return true; // moved by GridLeftRigth
    case quenlar::VK_UP:
    case quenlar::VK_DOWN:
        // Up and Down in the grid only speak the edge; the fall-through returns false so the grid
        // makes the move itself.
        if (inGrid)
            GridUpDown(quenlar::windowsVirtualKey(*event));
        [[fallthrough]];
    case quenlar::VK_PRIOR:
    case quenlar::VK_NEXT:
    case quenlar::VK_HOME:
    case quenlar::VK_END:
        if (inMemo) {
            // Read once the pane has moved its cursor.
            const int key = quenlar::windowsVirtualKey(*event);
            const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
            const int before = Memo1->textCursor().position();
            QPointer<TAHelpF> self(this);
            QTimer::singleShot(0, this, [self, key, ctrl, before] {
                if (self)
                    self->Memo1CursorMoved(key, ctrl, before);
            });
        }
        return false;
    default:
        return false;
    }
}

bool TAHelpF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    return WMKEYDOWN(receiver, event);
}

bool TAHelpF::eventFilter(QObject *watched, QEvent *event)
{
    // Focus reaching the grid or the pane is what speaks on entering them.
    if (event->type() == QEvent::FocusIn) {
        if (watched == Grid1)
            Grid1Enter();
        else if (watched == Memo1)
            Memo1Enter();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == Grid1->horizontalHeader()->viewport()
               && m_sizedColumn >= 0) {
        // The operator has finished sizing a column.
        const int column = m_sizedColumn;
        m_sizedColumn = -1;
        Grid1EndColumnSize(column);
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// Windows kept above the others would hide the message.
void normalizeTopmostWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Changing window flags hides a shown widget in Qt, so each changed window is shown again.
        if (window->isVisible() && (window->windowFlags() & Qt::WindowStaysOnTopHint)) {
            window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            window->show();
        }
    }
}

} // namespace

void ShowTopicHelp()
{
    // An empty topic finds no heading, so the viewer opens at big heading 0.
    ShowTopicHelp(QString());
}

void ShowTopicHelp(const QString &topic)
{
    // Checked before building the viewer: without the file a message is shown instead and no
    // window opens.
    if (!QFileInfo(quenlar::HelpFilePath()).isFile()) {
        normalizeTopmostWindows();
        quenlar::AppContext::instance().dialogs().message(
            QStringLiteral("ヘルプファイル(") + kihon.helpFileBaseName + QStringLiteral(")がありません"),
            words::Confirm);
        return;
    }
    // showModalAndWait frees the window on close and returns only once it is gone.
    quenlar::FormDispatcher::showModalAndWait(new TAHelpF(topic));
}

} // namespace quenlar
