/*
 * A dialog that edits the data-print text read from MEMO1 of the settings row. One tab holds, for
 * each grid, a selection grid with a check column per shown field. The other tab holds layout
 * grids showing the print order, plus the paper and layout inputs. Each check or reorder rewrites
 * m_settings and then rebuilds the layout grids from it. The grids do not speak their own moves,
 * so keyDown, moveInGrid and eventFilter say every move in this window's words. m_changed tracks
 * edits, and closing offers store(), which writes savedText and keeps the window open if that
 * fails.
 */
#include "printing/dataprint/DataPrintSettingsWindow.h"

#include "core/data/FieldDefinitions.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/TextCodec.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quenlar {

namespace {

const QString kKey = QStringLiteral("印刷設定");
const QString kRow = QStringLiteral("データプリント");
const QString kSelectHint = QStringLiteral(
    "印刷したい項目にチェックをしてください。　チェックが終わりましたらレイアウトを設定してください。");
const QString kLayoutHint = QStringLiteral("Noのところでマウスの左クリックを押しながら移動すると並びが変わります。");
const QString kExportQuestion = QStringLiteral("マイドキュメントにデータ印刷定義.txtを書き出しますか");
const QString kExportFile = QStringLiteral("データ印刷定義.txt");
const QStringList kGridNames = {QStringLiteral("患者"), QStringLiteral("主訴"), QStringLiteral("施術")};

Dialogs &dialogs() { return AppContext::instance().dialogs(); }
// The check box of a selection row, and a word in its cell the grid's speech reads.
void showCheck(SpokenGrid *grid, int row, bool checked)
{
    // The row is 1-based and the model row is row-1. Column 3 carries both the check state and a
    // word, and cellWords and rowWords rely on that word being non-empty when the row is checked.
    grid->gridModel()->setValue(row - 1, 3, Qt::CheckStateRole, int(checked ? Qt::Checked : Qt::Unchecked));
    grid->setCell(3, row, checked ? QStringLiteral("ﾁｪｯｸ") : QString());
}

// What entering a grid says: its name and the row under the cursor (the
// column name of a field is for the eye; its name is said).
QString gridWords(const SpokenGrid *grid)
{
    if (grid->rowCount() == 0)
        return grid->accessibleName() + u' ' + words::NoRecords;
    // When the cursor is at 0 or past the end, the row is clamped, so entering still reads a real
    // row.
    const int row = qBound(1, grid->gridRow(), grid->rowCount());
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (c != 1 && !grid->cell(c, row).isEmpty())
            cells << grid->cell(c, row);
    return grid->accessibleName() + u' ' + cells.join(u' ');
}

// A row as moving to it says it: the same words as entering the grid.
QString rowWords(const SpokenGrid *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (c != 1 && !grid->cell(c, row).isEmpty())
            cells << grid->cell(c, row);
    return cells.join(u' ');
}

// A cell as Left and Right say it: its column in words and its value; the
// field-name column is not reached (its names are the database's, in Latin).
QString cellWords(const SpokenGrid *grid, int column, int row)
{
    if (column == 0)
        return QStringLiteral("番号 ") + grid->cell(0, row);
    if (column == 3)
        return QStringLiteral("チェック") + (grid->cell(3, row).isEmpty() ? QStringLiteral(" ﾅｼ") : QStringLiteral(" ｱﾘ"));
    return QStringLiteral("名前 ") + grid->cell(column, row);
}

SpokenGrid *makeGrid(QWidget *parent, const QString &name, const QStringList &titles, const QList<int> &widths)
{
    auto *grid = new SpokenGrid(parent);
    grid->setObjectName(name);
    // Its moves are said by the window, without the field names.
    grid->setSpeaksMoves(false);
    grid->setTabKeyNavigation(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    // Widths are applied to as many columns as are given, so a short list leaves the rest at their
    // default widths.
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths.at(c));
    return grid;
}

} // namespace

SettingsRows Tdatainsatu_setF::settingsRows() const
{
    // The rows are those of the computer settings name from the startup record.
    return SettingsRows(m_context.session, m_context.startup.computerSettingName);
}

Tdatainsatu_setF::Tdatainsatu_setF(const DataPrintSettingsRequest &request, const WindowContext &context,
                                   QWidget *parent)
    : SpokenDialog(QStringLiteral("datainsatu_setF"), QStringLiteral("データ印刷設定表"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("データプリント印刷設定"));
    resize(1000, 700);
    // The window count is clamped to the grid count, so 0 gives 1 grid and 5 gives 3.
    m_windowCount = qBound(1, request.windowCount, dataprint::kGridCount);
    // Without a connection m_settings stays empty: every box starts unchecked and the layout tab
    // is refused.
    if (m_context.session.connected())
        m_settings = DataPrintSettings(settingsRows().textOf(kKey, kRow, QStringLiteral("memo1")));
    for (int n = 1; n <= m_windowCount; ++n) {
        QList<DataPrintField> fields;
        // TeigiGdat is indexed from 1. Only shown fields with a column name are offered, with the
        // column lowercased. Checks below compare columns exactly, so a stored block line must use
        // the same spelling to be found.
        for (const mmc &f : TeigiGdat[n].fields)
            if (f.shown && !f.fieldName.isEmpty())
                fields << DataPrintField{f.fieldName.toLower(), FieldTitle(f)};
        // m_fields[n-1] matches grid n row for row, and checkedBlocks depends on that.
        m_fields << fields;
    }

    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    auto addFile = [&](const QString &name, const QString &caption, int tag) {
        QAction *a = file->addAction(caption);
        a->setObjectName(name);
        a->setData(tag);
        // Tag 1 exports the text, and tag 99 closes the window.
        connect(a, &QAction::triggered, this, [this, tag] { FileClick(tag); });
    };
    addFile(QStringLiteral("kakidasig"), QStringLiteral("印刷定義ファイル書き出し(&P)"), 1);
    addFile(QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 99);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    Label1 = new QLabel(kSelectHint, this);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    // buildGrids must come first, because it creates paperBox, layoutEdits and the grids that the
    // two fills write into.
    buildGrids();
    fillLayoutInputs();
    fillLayoutGrids();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { showTab(index); });
    // The window starts as unchanged after the setup.
    m_changed = false;
}

void Tdatainsatu_setF::buildGrids()
{
    auto *selectPage = new QWidget;
    auto *selectRow = new QHBoxLayout(selectPage);
    auto *layoutPage = new QWidget;
    auto *layoutRow = new QHBoxLayout(layoutPage);
    auto *layoutColumn = new QVBoxLayout;
    layoutRow->addLayout(layoutColumn);
    for (int n = 1; n <= m_windowCount; ++n) {
        // An empty window title falls back to the built-in grid name for that position.
        const QString title = TeigiGdat[n].windowTitle.isEmpty() ? kGridNames.value(n - 1) : TeigiGdat[n].windowTitle;
        SpokenGrid *select = makeGrid(selectPage, QStringLiteral("SelectGrid%1").arg(n),
                                      {QStringLiteral("No"), QStringLiteral("ﾌｨｰﾙﾄﾞ"), QStringLiteral("名前"),
                                       QStringLiteral("chk")},
                                      {40, 100, 140, 50});
        select->setAccessibleName(title + QStringLiteral(" 印刷項目"));
        // Back from a menu the row is read in this window's own words, not
        // by the column titles ("chk" is for the eye).
        select->setRowReader([select](int, int row) { return rowWords(select, row); });
        const QList<DataPrintField> &fields = m_fields.at(n - 1);
        const QList<DataPrintField> chosen = m_settings.block(n);
        select->setRowCount(int(fields.size()));
        for (int r = 0; r < fields.size(); ++r) {
            select->setCell(0, r + 1, QString::number(r + 1));
            select->setCell(1, r + 1, fields.at(r).field);
            select->setCell(2, r + 1, fields.at(r).name);
            bool checked = false;
            for (const DataPrintField &c : chosen)
                checked = checked || c.field == fields.at(r).field;
            showCheck(select, r + 1, checked);
        }
        select->setRecordCount(int(fields.size()));
        // cellClicked reports a 0-based row, and toggleCheck takes a 1-based one.
        connect(select, &SpokenGrid::cellClicked, this, [this, n](int row, int column) {
            if (column == 3)
                toggleCheck(n, row + 1);
        });
        // The filter makes focus entering the grid speak gridWords.
        select->installEventFilter(this);
        selectRow->addWidget(select);
        selectionGrids << select;

        SpokenGrid *grid = makeGrid(layoutPage, QStringLiteral("LayoutGrid%1").arg(n),
                                    {QStringLiteral("No"), QStringLiteral("ﾌｨｰﾙﾄﾞ"), QStringLiteral("名前")},
                                    {40, 100, 140});
        grid->setAccessibleName(title + QStringLiteral(" 印刷順"));
        grid->setRowReader([grid](int, int row) { return rowWords(grid, row); });
        grid->setFixedWidth(400);
        grid->installEventFilter(this);
        layoutColumn->addWidget(grid);
        layoutGrids << grid;
    }

    auto *inputs = new QFormLayout;
    layoutRow->addLayout(inputs, 1);
    paperBox = new QComboBox(layoutPage);
    paperBox->setObjectName(QStringLiteral("paperBox"));
    paperBox->addItems({QStringLiteral("A4"), QStringLiteral("B5")});
    paperBox->setAccessibleName(dataprint::Paper);
    // activated fires only on the operator's choice, so the setCurrentIndex in fillLayoutInputs
    // marks nothing as changed.
    connect(paperBox, &QComboBox::activated, this, [this] { m_changed = true; });
    inputs->addRow(dataprint::Paper, paperBox);
    for (const QString &key : dataprint::layoutKeys()) {
        auto *edit = new QLineEdit(layoutPage);
        edit->setObjectName(QStringLiteral("Edit_") + key);
        edit->setAccessibleName(key);
        // Input methods are on only for the title. The lengths are numbers.
        edit->setAttribute(Qt::WA_InputMethodEnabled, key == dataprint::Title);
        edit->installEventFilter(this);
        // textEdited is not emitted by setText, so filling the inputs leaves m_changed as it was.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_changed = true; });
        inputs->addRow(key, edit);
        layoutEdits.insert(key, edit);
    }
    paperBox->installEventFilter(this);
    PageControl1->addTab(selectPage, QStringLiteral("印刷項目設定"));
    PageControl1->addTab(layoutPage, QStringLiteral("レイアウト設定"));
}

void Tdatainsatu_setF::fillLayoutInputs()
{
    const int paper = paperBox->findText(m_settings.paper());
    // A stored paper that is not in the box falls back to the first item.
    paperBox->setCurrentIndex(paper < 0 ? 0 : paper);
    for (auto it = layoutEdits.cbegin(); it != layoutEdits.cend(); ++it)
        it.value()->setText(m_settings.layoutValue(it.key()));
}

void Tdatainsatu_setF::fillLayoutGrids()
{
    // Each layout grid is rebuilt from m_settings, not from the checks, so it shows what the text
    // holds now.
    for (int n = 1; n <= layoutGrids.size(); ++n) {
        SpokenGrid *grid = layoutGrids.at(n - 1);
        const QList<DataPrintField> rows = m_settings.block(n);
        grid->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            grid->setCell(0, r + 1, QString::number(r + 1));
            grid->setCell(1, r + 1, rows.at(r).field);
            grid->setCell(2, r + 1, rows.at(r).name);
        }
        grid->setRecordCount(int(rows.size()));
    }
}

void Tdatainsatu_setF::FormActivate()
{
    // Only the first activation places the cursor and speaks. Later activations are silent.
    if (m_activated)
        return;
    m_activated = true;
    if (selectionGrids.isEmpty()) {
        say(windowTitle());
        return;
    }
    // The cursor starts on the name column of row 1.
    selectionGrids.first()->setGridCursor(2, 1);
    selectionGrids.first()->setFocus(Qt::OtherFocusReason);
    say(windowTitle() + u' ' + gridWords(selectionGrids.first()));
}

DataPrintBlocks Tdatainsatu_setF::checkedBlocks() const
{
    DataPrintBlocks blocks;
    for (int n = 1; n <= selectionGrids.size(); ++n) {
        QList<DataPrintField> rows;
        SpokenGrid *grid = selectionGrids.at(n - 1);
        // Rows follow the selection grid, that is, field-definition order, not click order. After
        // setChecked, any order made with Ctrl+Up/Down is replaced by this one.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (isChecked(n, r + 1))
                rows << m_fields.at(n - 1).at(r);
        blocks << rows;
    }
    return blocks;
}

DataPrintBlocks Tdatainsatu_setF::layoutBlocks() const
{
    DataPrintBlocks blocks;
    for (SpokenGrid *grid : layoutGrids) {
        QList<DataPrintField> rows;
        for (int r = 1; r <= grid->rowCount(); ++r)
            rows << DataPrintField{grid->cell(1, r), grid->cell(2, r)};
        blocks << rows;
    }
    return blocks;
}

bool Tdatainsatu_setF::isChecked(int n, int row) const
{
    if (n < 1 || n > selectionGrids.size())
        return false;
    // The model's check state decides here, not the word in the cell.
    return selectionGrids.at(n - 1)->gridModel()->value(row - 1, 3, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void Tdatainsatu_setF::toggleCheck(int n, int row)
{
    if (n < 1 || n > selectionGrids.size())
        return;
    SpokenGrid *grid = selectionGrids.at(n - 1);
    if (row < 1 || row > grid->rowCount())
        return;
    const bool checked = !isChecked(n, row);
    // The new state must be in the grid before checkedBlocks reads it. Then the text and the
    // layout grids follow the grid.
    showCheck(grid, row, checked);
    m_changed = true;
    m_settings.setChecked(checkedBlocks());
    fillLayoutGrids();
    StopSpeech();
    say(grid->cell(2, row) + SpokenCheckText(checked));
}

void Tdatainsatu_setF::moveLayoutRow(int n, int row, int step)
{
    if (n < 1 || n > layoutGrids.size())
        return;
    SpokenGrid *grid = layoutGrids.at(n - 1);
    // The rows come from the grid cells, so what moves is exactly what the operator sees.
    QList<DataPrintField> rows = layoutBlocks().at(n - 1);
    const int to = row + step;
    // With fewer than two rows, or a cursor or target outside 1..size, nothing moves and the
    // reason is spoken.
    if (rows.size() < 2 || row < 1 || row > rows.size() || to < 1 || to > rows.size()) {
        // Nothing moves: said why.
        StopSpeech();
        if (rows.size() < 2)
            say(QStringLiteral("並べ替える項目がありません"));
        else if (to < 1)
            say(words::TopEdge + QStringLiteral("これより上へは動かせません"));
        else
            say(words::BottomEdge + QStringLiteral("これより下へは動かせません"));
        return;
    }
    // Example: with three rows, row 2 and step -1 call move(1, 0). The second field becomes the
    // first, and the cursor follows to row 1.
    rows.move(row - 1, to - 1);
    m_settings.setBlock(n, rows);
    m_changed = true;
    fillLayoutGrids();
    // The cursor keeps its column, raised to at least 1.
    grid->setGridCursor(grid->gridColumn() < 1 ? 1 : grid->gridColumn(), to);
    StopSpeech();
    say(QString::number(to) + QStringLiteral("番目 ") + rows.at(to - 1).name);
}

void Tdatainsatu_setF::showTab(int index)
{
    // With no checked field the layout tab is refused. The signal blocker keeps the switch back to
    // page 0 from calling showTab again.
    if (index == 1 && m_settings.isEmpty()) {
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentIndex(0);
        sayThenTell(dataprint::NoChecks);
        return;
    }
    if (index == 1)
        fillLayoutGrids();
    Label1->setText(index == 1 ? kLayoutHint : kSelectHint);
    // The operator lands on the first grid of the page.
    const QList<SpokenGrid *> &grids = index == 1 ? layoutGrids : selectionGrids;
    StopSpeech();
    if (grids.isEmpty()) {
        say(PageControl1->tabText(index));
        return;
    }
    grids.first()->setFocus(Qt::OtherFocusReason);
    say(PageControl1->tabText(index) + u' ' + gridWords(grids.first()));
}

QString Tdatainsatu_setF::keyOf(const QLineEdit *edit) const
{
    for (auto it = layoutEdits.cbegin(); it != layoutEdits.cend(); ++it)
        if (it.value() == edit)
            return it.key();
    return QString();
}

// Returns false only for a length that is no number. In that case the text shown on entry is
// restored and the operator hears which key is wrong. A valid length is rewritten in normalised
// form, such as "5" to "5.00", and counts as a change only when the text differs.
bool Tdatainsatu_setF::leaveLength(QLineEdit *edit)
{
    const QString key = keyOf(edit);
    if (!dataprint::isLengthKey(key))
        return true;
    const std::optional<QString> length = dataprint::normaliseLength(edit->text());
    if (!length) {
        edit->setText(m_textOnEntry);
        sayThenTell(key + dataprint::NotANumber);
        return false;
    }
    if (*length != edit->text()) {
        edit->setText(*length);
        m_changed = true;
    }
    return true;
}

bool Tdatainsatu_setF::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Only focus moves that operatorMovedFocus accepts are spoken or checked. The window's own
        // setFocus calls pass OtherFocusReason.
        const bool operatorMove = spokenwindow::operatorMovedFocus(static_cast<QFocusEvent *>(event)->reason());
        if (edit && operatorMove && event->type() == QEvent::FocusIn) {
            // The entry text is what leaveLength restores when a non-number is left behind.
            m_textOnEntry = edit->text();
            StopSpeech();
            say(edit->accessibleName() + QStringLiteral("の入力 ") + edit->text());
        } else if (edit && operatorMove) {
            // On leaving, the value is checked. A bad value is reverted, but focus still moves on.
            leaveLength(edit);
        } else if (auto *grid = qobject_cast<SpokenGrid *>(watched);
                   grid && operatorMove && event->type() == QEvent::FocusIn) {
            StopSpeech();
            say(gridWords(grid));
        } else if (watched == paperBox && operatorMove && event->type() == QEvent::FocusIn) {
            StopSpeech();
            say(dataprint::Paper + QStringLiteral("の選択 ") + paperBox->currentText());
        }
    }
    // The event always goes on to SpokenDialog; this filter never consumes it.
    return SpokenDialog::eventFilter(watched, event);
}

bool Tdatainsatu_setF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // The close and help keys are handled before any of the window's own keys.
    if (closeAndHelpKeys(event))
        return true;
    const int key = event->key();
    // Ctrl+Tab turns the page wherever the focus is (a grid would keep the key).
    if (key == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        PageControl1->setCurrentIndex(PageControl1->currentIndex() == 0 ? 1 : 0);
        return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(receiver); edit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Enter checks the value without leaving the input. On success the entry text becomes this
        // value, so a later bad entry reverts to it.
        if (leaveLength(edit)) {
            m_textOnEntry = edit->text();
            StopSpeech();
            say(edit->accessibleName() + u' ' + edit->text());
        }
        return true;
    }
    // Only unmodified keys move the cursor. Ctrl+Up and Ctrl+Down fall through to the reordering
    // below.
    if (auto *grid = qobject_cast<SpokenGrid *>(receiver); grid && event->modifiers() == Qt::NoModifier
                                                            && moveInGrid(grid, key))
        return true;
    for (int n = 1; n <= selectionGrids.size(); ++n) {
        // Space toggles the check on the row under the cursor in a selection grid.
        if (receiver == selectionGrids.at(n - 1) && key == Qt::Key_Space) {
            toggleCheck(n, selectionGrids.at(n - 1)->gridRow());
            return true;
        }
        if (n <= layoutGrids.size() && receiver == layoutGrids.at(n - 1)
            && event->modifiers() == Qt::ControlModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            moveLayoutRow(n, layoutGrids.at(n - 1)->gridRow(), key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    // Keys not handled here go on to the default handling.
    return false;
}

bool Tdatainsatu_setF::moveInGrid(SpokenGrid *grid, int key)
{
    const int rows = grid->rowCount();
    // The row is clamped to at least 1, even in an empty grid, which then only says NoRecords.
    const int row = qBound(1, grid->gridRow(), qMax(1, rows));
    const int last = grid->columnCount() - 1;
    // A cursor on the field column is treated as being on the name column, so column 1 is never a
    // starting point.
    int column = grid->gridColumn() == 1 ? 2 : qBound(0, grid->gridColumn(), last);
    QString edge;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (rows == 0) {
            say(grid->accessibleName() + u' ' + words::NoRecords);
            return true;
        }
        const bool up = key == Qt::Key_Up;
        int to = row + (up ? -1 : 1);
        if (to < 1 || to > rows) {
            // At the top or bottom the cursor stays put, and the row is spoken after the edge
            // word.
            to = row;
            edge = up ? words::TopEdge : words::BottomEdge;
        }
        grid->setGridCursor(column, to);
        say(edge + rowWords(grid, to));
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (rows == 0) {
            say(grid->accessibleName() + u' ' + words::NoRecords);
            return true;
        }
        int to = column;
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            // Home and End always jump to the first or last column and always say the edge word.
            to = key == Qt::Key_Home ? 0 : last;
            edge = key == Qt::Key_Home ? words::LeftEdge : words::RightEdge;
        } else {
            const int step = key == Qt::Key_Left ? -1 : 1;
            to = column + step;
            // Column 1 is stepped over: Left from 2 gives 0, and Right from 0 gives 2. On a layout
            // grid, Right from 2 goes past the last column and says the right edge.
            if (to == 1)
                to += step;
            if (to < 0 || to > last) {
                to = column;
                edge = step < 0 ? words::LeftEdge : words::RightEdge;
            }
        }
        grid->setGridCursor(to, row);
        say(edge + cellWords(grid, to, row));
        return true;
    }
    default:
        return false;
    }
}

void Tdatainsatu_setF::FileClick(int tag)
{
    if (tag == 99) {
        close();
        return;
    }
    // Any tag other than 1 or 99 does nothing. The export also needs a Yes.
    if (tag != 1 || dialogs().question(kExportQuestion, words::Confirm) != DialogAnswer::Yes)
        return;
    const QString path = QDir(GetSpecialFolder(5)).filePath(kExportFile);
    // The export writes the text held now, not the inputs. After a check toggle that text holds
    // only the blocks until it is stored.
    if (!writeSystemTextFile(path, m_settings.text())) {
        sayThenTell(QStringLiteral("書き出しできませんでした。"));
        return;
    }
    sayThenTell(QStringLiteral("書き出し完了"));
}

bool Tdatainsatu_setF::store()
{
    QMap<QString, QString> values;
    for (auto it = layoutEdits.cbegin(); it != layoutEdits.cend(); ++it)
        values.insert(it.key(), it.value()->text());
    QString badKey;
    const std::optional<QString> text =
        DataPrintSettings::savedText(paperBox->currentText(), values, layoutBlocks(), &badKey);
    if (!text) {
        // On a bad length the layout tab is opened and the offending input takes the focus.
        PageControl1->setCurrentIndex(1);
        if (QLineEdit *edit = layoutEdits.value(badKey))
            edit->setFocus(Qt::OtherFocusReason);
        sayThenTell(badKey + dataprint::NotANumber);
        return false;
    }
    try {
        // Storing upserts only memo1 of the settings row.
        settingsRows().upsert(kKey, kRow, {QStringLiteral("memo1")}, {*text});
    } catch (const DatabaseError &error) {
        // The engine's text is for the log; the operator hears what it means.
        qWarning("data-print settings: %s", qUtf8Printable(loggableDatabaseMessage(error.message())));
        sayThenTell(operatorDatabaseMessage(error.message()));
        return false;
    }
    // The held text becomes the stored form, so a later export writes what was saved.
    m_settings = DataPrintSettings(*text);
    m_changed = false;
    return true;
}

void Tdatainsatu_setF::closeEvent(QCloseEvent *event)
{
    // The question is asked only after a change. With No the window closes and the edits are lost.
    // With Yes and a failed store, the close is cancelled.
    if (m_changed && dialogs().question(QStringLiteral("変更を登録しますか"), words::Confirm) == DialogAnswer::Yes
        && !store()) {
        event->ignore();
        return;
    }
    SpokenDialog::closeEvent(event);
}

void registerDataPrintSettingsWindow()
{
    // Each DataPrintSettingsRequest handed to the dispatcher opens a new window of this kind.
    FormDispatcher::instance().registerRequest<DataPrintSettingsRequest>(
        [](const DataPrintSettingsRequest &request, const WindowContext &context) {
            return new Tdatainsatu_setF(request, context);
        });
}

} // namespace quenlar
