/*
 * SpokenGrid is a table view over its own SpokenGridModel and is addressed grid-style: column
 * first, row 0 is the title row, and record row r is model row r - 1. SpokenGridItem gives
 * item-like access to one model cell or title, reading empty when it has no model. When moves are
 * spoken, key presses pass through GridSpeech texts to quenlar::say, before or after the base
 * class moves the cursor. The free functions share the display settings in kihon: enlargement sets
 * font and row heights, and the colour scheme sets the palette colours. They also toggle check
 * marks in column 0, keep a list id per cell under kCellIdRole, and turn those ids back into list
 * texts.
 */
#include "core/widgets/SpokenGrid.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/speech/VoiceQueue.h"
#include "core/helpers/ParamText.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace quenlar {

namespace {

// Where a grid cell keeps its list id.
constexpr int kCellIdRole = Qt::UserRole + 17;

// The separator put between a spoken prefix and the text that follows it.
const QString kBlank = QStringLiteral(" ");

// The provider is a function-local static, so it exists on first use. Until
// setRecordKindTitleProvider is called it is empty, and recordKindTitle gives an empty string.
std::function<QString(int)> &kindTitleProvider()
{
    static std::function<QString(int)> provider;
    return provider;
}

QString recordKindTitle(int windowNumber)
{
    const auto &provider = kindTitleProvider();
    return provider ? provider(windowNumber) : QString();
}

int currentYear()
{
    // Date readings are worked out against this year from the application clock.
    return AppContext::instance().clock().today().year();
}

// Paints the hidden text over the data cells while the grid hides them.
class HiddenTextDelegate final : public QStyledItemDelegate {
public:
    explicit HiddenTextDelegate(SpokenGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // index.row() + 1 turns the model row into a grid row, where row 0 is the title row.
        if (m_grid->textHidden())
            option->text = m_grid->displayedText(index.column(), index.row() + 1);
    }

private:
    SpokenGrid *m_grid;
};

} // namespace

// ---- items ----------------------------------------------------------------

QString SpokenGridItem::text() const
{
    // A default item, such as item() returns for a cell that does not exist, reads as empty and
    // ignores every write.
    if (!m_model)
        return QString();
    return m_title ? m_model->title(m_column) : m_model->text(m_row, m_column);
}

void SpokenGridItem::setText(const QString &text)
{
    if (!m_model)
        return;
    if (m_title)
        m_model->setTitle(m_column, text);
    else
        m_model->setText(m_row, m_column, text);
}

QVariant SpokenGridItem::data(int role) const
{
    if (!m_model)
        return QVariant();
    // A title item holds only its text: other roles read as an invalid variant, and writes to them
    // are dropped.
    if (m_title)
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(text()) : QVariant();
    return m_model->value(m_row, m_column, role);
}

void SpokenGridItem::setData(int role, const QVariant &value)
{
    if (!m_model)
        return;
    if (m_title) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            setText(value.toString());
        return;
    }
    m_model->setValue(m_row, m_column, role, value);
}

Qt::CheckState SpokenGridItem::checkState() const
{
    // An unset check role reads as 0, which is Qt::Unchecked.
    return Qt::CheckState(data(Qt::CheckStateRole).toInt());
}

void SpokenGridItem::setCheckState(Qt::CheckState state)
{
    setData(Qt::CheckStateRole, int(state));
}

// ---- the grid ---------------------------------------------------------------

SpokenGrid::SpokenGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new SpokenGridModel(this))
{
    // The base class is called directly because SpokenGrid::setModel is overridden to do nothing,
    // so m_model stays the grid's only model.
    QTableView::setModel(m_model);
    // Tab and Shift+Tab leave the grid for the next control; arrows move in it.
    setTabKeyNavigation(false);
    connect(this, &QAbstractItemView::pressed, this,
            [this](const QModelIndex &i) { Q_EMIT cellPressed(i.row(), i.column()); });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { Q_EMIT cellClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { Q_EMIT cellDoubleClicked(i.row(), i.column()); });
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex &i) { Q_EMIT cellActivated(i.row(), i.column()); });
    connect(this, &QAbstractItemView::entered, this,
            [this](const QModelIndex &i) { Q_EMIT cellEntered(i.row(), i.column()); });
    // Only a change to a single cell emits cellChanged; a change covering a range emits nothing.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (topLeft == bottomRight)
                    Q_EMIT cellChanged(topLeft.row(), topLeft.column());
            });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &SpokenGrid::itemSelectionChanged);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Cells change only through code, never by typing into them.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Lets the enlargement set row heights as small as 1 pixel.
    verticalHeader()->setMinimumSectionSize(1);
    setItemDelegate(new HiddenTextDelegate(this));
}

void SpokenGrid::setModel(QAbstractItemModel *)
{
}

void SpokenGrid::setRowSource(std::shared_ptr<GridRowSource> source)
{
    m_model->setRowSource(std::move(source));
}

SpokenGridItem SpokenGrid::item(int row, int column) const
{
    if (!m_model->hasCell(row, column))
        return {};
    return SpokenGridItem(m_model, row, column);
}

// The text and the listed roles are copied into the model, and the item is then deleted. The grid
// takes ownership of an item it does not keep, and any other role is lost. A null item removes the
// cell.
void SpokenGrid::setItem(int row, int column, QTableWidgetItem *item)
{
    if (!item) {
        m_model->removeCell(row, column);
        return;
    }
    m_model->setText(row, column, item->text());
    static const int kept[] = {Qt::CheckStateRole, Qt::TextAlignmentRole, Qt::ToolTipRole, Qt::UserRole,
                               Qt::UserRole + 1,   Qt::UserRole + 2,      Qt::UserRole + 3};
    for (int role : kept) {
        const QVariant value = item->data(role);
        if (value.isValid())
            m_model->setValue(row, column, role, value);
    }
    delete item;
}

SpokenGridItem SpokenGrid::horizontalHeaderItem(int column) const
{
    if (!m_model->hasTitle(column))
        return {};
    return SpokenGridItem(m_model, 0, column, true);
}

void SpokenGrid::setHorizontalHeaderItem(int column, QTableWidgetItem *item)
{
    // A null item blanks the title.
    m_model->setTitle(column, item ? item->text() : QString());
    delete item;
}

void SpokenGrid::setHorizontalHeaderLabels(const QStringList &labels)
{
    // Labels beyond the current column count are ignored, whereas setTitles widens the grid to fit
    // them.
    for (int c = 0; c < columnCount() && c < labels.size(); ++c)
        m_model->setTitle(c, labels.at(c));
}

void SpokenGrid::setCurrentCell(int row, int column)
{
    // Selected as the selection mode and behaviour say, as a click would.
    setCurrentIndex(m_model->index(row, column));
}

void SpokenGrid::setCurrentCell(int row, int column, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(m_model->index(row, column), command);
}

void SpokenGrid::clear()
{
    const int columns = columnCount();
    m_model->clearCells();
    for (int c = 0; c < columns; ++c)
        m_model->setTitle(c, QString());
}

void SpokenGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // When there is no previous or current cell, its invalid index reports -1 for row and column.
    Q_EMIT currentCellChanged(current.row(), current.column(), previous.row(), previous.column());
}

// A column out of range or a negative row gives an empty string. A row past the records reads
// whatever the model gives for it.
QString SpokenGrid::cell(int column, int row) const
{
    if (column < 0 || column >= columnCount() || row < 0)
        return QString();
    if (row == 0)
        return m_model->title(column);
    return m_model->text(row - 1, column);
}

void SpokenGrid::setCell(int column, int row, const QString &text)
{
    if (column < 0 || row < 0)
        return;
    // The grid grows to fit the cell. For example, setCell(3, 5, "x") on a grid with 2 columns and
    // 3 model rows widens it to 4 columns, calls setGridRowCount(6) so that 5 model rows exist,
    // and writes model row 4.
    if (column >= columnCount())
        setGridColumnCount(column + 1);
    if (row == 0) {
        m_model->setTitle(column, text);
        return;
    }
    if (row > rowCount())
        setGridRowCount(row + 1);
    m_model->setText(row - 1, column, text);
}

void SpokenGrid::setGridRowCount(int rows)
{
    // The grid count includes the title row, so a count of 1 or less leaves no record rows.
    setRowCount(qMax(0, rows - 1));
}

void SpokenGrid::setGridColumnCount(int columns)
{
    setColumnCount(qMax(0, columns));
}

void SpokenGrid::setTitles(const QStringList &titles)
{
    if (titles.size() > columnCount())
        setGridColumnCount(titles.size());
    for (int c = 0; c < titles.size(); ++c)
        setCell(c, 0, titles.at(c));
}

int SpokenGrid::gridRow() const
{
    // With no current cell (row -1) this gives 1, the first record row.
    return qMax(1, currentRow() + 1);
}

int SpokenGrid::gridColumn() const
{
    return qMax(0, currentColumn());
}

void SpokenGrid::setGridCursor(int column, int row)
{
    // Converts the grid row to a model row; row 0 (the titles) lands on the first record row.
    setCurrentCell(qMax(0, row - 1), qMax(0, column));
}

void SpokenGrid::setTextHidden(bool hidden)
{
    if (m_textHidden == hidden)
        return;
    m_textHidden = hidden;
    viewport()->update();
}

QString SpokenGrid::displayedText(int column, int row) const
{
    // Only data cells are hidden; the titles (row 0) and column 0, which holds the numbers and
    // marks, stay readable.
    if (row >= 1 && column >= 1 && m_textHidden)
        return GridSpeech::kHiddenText;
    return cell(column, row);
}

bool SpokenGrid::isMarked(int row) const
{
    return row >= 1 && GridSpeech::isMarked(cell(0, row));
}

QList<int> SpokenGrid::markedRows() const
{
    QList<int> rows;
    // isLoaded is checked first, so rows that have not been fetched are not read.
    for (int r = 1; r < gridRowCount(); ++r) {
        // A row still at its source was never marked: it is not fetched for this.
        if (m_model->isLoaded(r - 1) && isMarked(r))
            rows << r;
    }
    return rows;
}

void SpokenGrid::keyPressEvent(QKeyEvent *event)
{
    // Without spoken moves the grid behaves as a plain table view.
    if (!m_speaksMoves) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int key = windowsVirtualKey(*event);
    const int modifier = gridModifier(event->modifiers());
    bool pageMove = false;
    switch (key) {
    case KeyUp:
    case KeyDown:
        // Plain arrows are spoken before the base class moves, from the current cell together with
        // the key. Arrows with a modifier are not spoken.
        if (modifier == ModifierNone)
            SpeakRowAfterMove(QString(), this, key, m_columnKinds, m_recordCount);
        break;
    case KeyLeft:
    case KeyRight:
        if (modifier == ModifierNone)
            SpeakCellAfterMove(QString(), this, key, m_columnKinds, m_recordCount);
        break;
    case KeyHome:
    case KeyEnd:
        // Home and End, with any modifier, go to SpeakGridCorner, which may set the cursor and
        // speak before the base class handles the key as well.
        SpeakGridCorner(modifier, key, gridColumnCount() - 1, this);
        break;
    case KeyPageUp:
    case KeyPageDown:
        pageMove = modifier == ModifierNone;
        break;
    default:
        break;
    }
    // The row is taken before the move so that a page key that changes nothing can be detected.
    // For example, PageUp on row 1 stays on row 1, so the row is spoken with the top-edge prefix.
    const int rowBefore = gridRow();
    QTableView::keyPressEvent(event);
    if (pageMove) {
        // A page move lands more than one row away: the row reached is
        // spoken once the grid has moved.
        QString prefix;
        if (gridRow() == rowBefore)
            prefix = key == KeyPageUp ? GridSpeech::kTopEdge : GridSpeech::kBottomEdge;
        SpeakGridRow(prefix, this, gridColumn(), m_columnKinds, m_recordCount, gridRow());
    }
}

// Folds Qt's modifiers into the grid's bit flags; Shift with Ctrl gives ModifierShift |
// ModifierCtrl.
int gridModifier(Qt::KeyboardModifiers modifiers)
{
    int value = ModifierNone;
    if (modifiers & Qt::ShiftModifier)
        value |= ModifierShift;
    if (modifiers & Qt::ControlModifier)
        value |= ModifierCtrl;
    if (modifiers & Qt::AltModifier)
        value |= ModifierAlt;
    return value;
}

void setRecordKindTitleProvider(std::function<QString(int windowNumber)> provider)
{
    kindTitleProvider() = std::move(provider);
}

void ConnectRecordKindTitles()
{
    // Windows 1 to kDefinitionWindowCount take their definition's window title; any other number
    // gives an empty title.
    setRecordKindTitleProvider([](int window) {
        return window >= 1 && window <= kDefinitionWindowCount ? TeigiGdat[window].windowTitle : QString();
    });
}

// ---- display settings ------------------------------------------------------

void SetEnlargementLevel(int level)
{
    // Only stores the heights in kihon; ApplyEnlargementToGrid and the creators apply them to the
    // controls.
    kihon.fontHeight = GridSpeech::fontHeightForLevel(kihon.fontSizeList, level);
    kihon.rowHeight = GridSpeech::rowHeightForFont(kihon.fontHeight);
}

void ApplyEnlargementToGrid(QTableView *grid)
{
    if (!grid)
        return;
    if (kihon.fontHeight > 0) {
        // The title row keeps its own font, and so its height: only the
        // record rows are enlarged.
        QHeaderView *titles = grid->horizontalHeader();
        // A font set on the grid would otherwise spread to its header. Setting the header's
        // current font on it explicitly stops that spread. This is done only when the header has
        // no font of its own yet.
        if (!titles->testAttribute(Qt::WA_SetFont)) {
            QFont titleFont = titles->font();
            if (titleFont.pixelSize() > 0)
                titleFont.setPixelSize(titleFont.pixelSize());
            else
                titleFont.setPointSizeF(titleFont.pointSizeF());
            titles->setFont(titleFont);
        }
        QFont font = grid->font();
        font.setPixelSize(kihon.fontHeight);
        grid->setFont(font);
    }
    // Setting the default size also resizes every row sized on its own, even
    // when the default stays: no pass over the rows, which a long list would pay.
    if (kihon.rowHeight > 0)
        grid->verticalHeader()->setDefaultSectionSize(kihon.rowHeight);
}

void SetSchemeColours()
{
    QRgb font = 0, background = 0;
    // For a scheme that GridSpeech does not know, the stored colours stay as they were.
    if (!GridSpeech::schemeColours(kihon.colourScheme, font, background))
        return;
    kihon.fontColour = int(font);
    kihon.backgroundColour = int(background);
}

void PaintSchemeColours(QWidget *control)
{
    // When both stored colours are 0 no scheme is applied, and the control keeps its palette.
    if (!control || (kihon.fontColour == 0 && kihon.backgroundColour == 0))
        return;
    const QColor font{QRgb(kihon.fontColour)};
    const QColor background{QRgb(kihon.backgroundColour)};
    QPalette palette = control->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, font);
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, background);
    control->setPalette(palette);
    // Without autofill the Window background colour would not be painted on plain widgets.
    control->setAutoFillBackground(true);
}

void ApplyColourScheme(QWidget *control)
{
    PaintSchemeColours(control);
    // The repaint may have cut the last announcement short: say it again.
    quenlar::VoiceQueue::current().rearm();
}

// ---- speech of grid moves ---------------------------------------------------

void SpeakGridCell(const SpokenGrid *grid, int row, int column, const QString &columnKinds)
{
    if (!grid)
        return;
    quenlar::say(GridSpeech::cellText(*grid, column, row, columnKinds, kihon.dateReading, quenlar::currentYear()));
}

void SpeakRowAfterMove(const QString &prefix, const SpokenGrid *grid, int key, const QString &columnKinds,
                       int rowCount)
{
    if (!grid)
        return;
    quenlar::say(GridSpeech::rowMoveText(prefix, *grid, grid->gridRow(), grid->gridColumn(), key, columnKinds,
                                           rowCount, kihon.blankCellReading, kihon.dateReading,
                                           quenlar::currentYear()));
}

void SpeakCellAfterMove(const QString &prefix, const SpokenGrid *grid, int key, const QString &columnKinds,
                        int rowCount)
{
    if (!grid)
        return;
    quenlar::say(GridSpeech::cellMoveText(prefix, *grid, grid->gridRow(), grid->gridColumn(), key, columnKinds,
                                            rowCount, kihon.dateReading, quenlar::currentYear()));
}

void SpeakGridRow(const QString &prefix, const SpokenGrid *grid, int startColumn, const QString &columnKinds,
                  int rowCount, int row)
{
    if (!grid)
        return;
    // The prefix is always followed by a blank, so the blank is said even when the prefix is
    // empty.
    quenlar::say(prefix + quenlar::kBlank
                   + GridSpeech::rowText(*grid, startColumn, columnKinds, rowCount, row, kihon.blankCellReading,
                                         kihon.dateReading, quenlar::currentYear()));
}

void SpeakGridCorner(int modifier, int key, int lastColumn, SpokenGrid *grid)
{
    if (!grid)
        return;
    const quenlar::CornerMove move = GridSpeech::cornerMove(*grid, grid->gridRow(), modifier, key, lastColumn);
    // A row or column of -1 in the move means that coordinate is not moved; when both are -1 the
    // cursor stays where it is.
    if (move.row >= 0 || move.column >= 0)
        grid->setGridCursor(move.column >= 0 ? move.column : grid->gridColumn(),
                            move.row >= 0 ? move.row : grid->gridRow());
    if (move.speaks)
        quenlar::say(move.text);
}

QString DateTextForSpeech(const QString &cellText, int dateReading)
{
    return GridSpeech::dateText(cellText, dateReading, quenlar::currentYear());
}

// ---- check marks ------------------------------------------------------------

void ToggleRowCheck(SpokenGrid *grid, int &markedCount, int windowNumber, QString &statusText, int rowCount)
{
    if (!grid)
        return;
    // A count below 1 means the list is empty, so its only row is no record.
    if (rowCount >= 1) {
        const int row = grid->gridRow();
        const QString number = grid->cell(0, row);
        if (GridSpeech::isMarked(number)) {
            --markedCount;
            quenlar::say(QStringLiteral("ﾁｪｯｸﾅｼ"));
            grid->setCell(0, row, GridSpeech::markedCell(number, false));
        } else {
            ++markedCount;
            quenlar::say(QStringLiteral("ﾁｪｯｸ"));
            grid->setCell(0, row, GridSpeech::markedCell(number, true));
        }
    } else {
        // The empty row of an empty list is no record: nothing to mark.
        quenlar::say(quenlar::kBlank + GridSpeech::kNoRecords);
    }
    // The status text is rebuilt in both cases, from the kind's title, the row count and the count
    // of marks.
    statusText = GridSpeech::statusText(quenlar::recordKindTitle(windowNumber), rowCount, markedCount);
}

void CheckAllGridRows(SpokenGrid *grid, int &markedCount, bool select, int rowCount)
{
    if (!grid)
        return;
    if (rowCount < 1) {
        quenlar::say(quenlar::kBlank + GridSpeech::kNoRecords);
        return;
    }
    // Every record row of the grid is rewritten, and the count becomes the number of record rows.
    // For example, a grid count of 11 (the title row plus 10 rows) gives 10.
    for (int r = 1; r < grid->gridRowCount(); ++r)
        grid->setCell(0, r, GridSpeech::markedCell(grid->cell(0, r), select));
    markedCount = select ? grid->gridRowCount() - 1 : 0;
    quenlar::say(select ? QStringLiteral("全て選択") : QStringLiteral("全て選択の解除"));
}

bool GetGridCheckState(const SpokenGrid *grid, int column, int row)
{
    if (!grid || row < 1)
        return false;
    // The grid row is converted to a model row; a cell that does not exist reads as unchecked.
    const SpokenGridItem it = grid->item(row - 1, column);
    return it && it.checkState() == Qt::Checked;
}

int GridCellId(const quenlar::SpokenGrid *grid, int column, int row)
{
    if (!grid || row < 1)
        return 0;
    const auto item = grid->item(row - 1, column);
    // A cell without an id, or a missing cell, gives 0.
    return item ? item->data(kCellIdRole).toInt() : 0;
}

void SetGridCellId(quenlar::SpokenGrid *grid, int column, int row, int id)
{
    if (!grid || row < 1 || column < 0)
        return;
    // A missing cell is created by writing back its own (empty) text, so that the id has a cell to
    // live on.
    if (!grid->item(row - 1, column))
        grid->setCell(column, row, grid->cell(column, row));
    if (auto item = grid->item(row - 1, column))
        item->setData(kCellIdRole, id);
}

void ListColumnsToText(quenlar::SpokenGrid *grid, const QString &fieldList)
{
    if (!grid)
        return;
    const int lastRow = grid->gridRowCount() - 1;
    const int lastColumn = grid->gridColumnCount() - 1;
    // Only these fields store list ids in their cells, and only their cells are rewritten.
    const auto isIdColumn = [](const QString &field) {
        return field.contains(QStringLiteral("slistn")) || field == u"tanto" || field == u"mlista"
            || field == u"mlistb";
    };
    for (int row = 1; row <= lastRow; ++row) {
        // The row's own treatment item, wherever its column stands.
        int treatmentItem = 0;
        // The first mlista column with an id gives this row's treatment item. Columns are numbered
        // from 1 in fieldList, as in the grid; column 0 is never read.
        for (int column = 1; column <= lastColumn && treatmentItem <= 0; ++column)
            if (GetCommaItem(fieldList, column) == u"mlista")
                treatmentItem = GridCellId(grid, column, row);
        for (int column = 1; column <= lastColumn; ++column) {
            const QString field = GetCommaItem(fieldList, column);
            if (!isIdColumn(field))
                continue;
            const int id = GridCellId(grid, column, row);
            if (id <= 0)
                continue;
            // A treatment detail is named only within its treatment item, so without one the cell
            // keeps its text.
            if (field == u"mlistb") {
                if (treatmentItem <= 0)
                    continue;
                QString text = grid->cell(column, row);
                GetMlistbText(treatmentItem, id, text);
                grid->setCell(column, row, text);
            } else {
                grid->setCell(column, row, GetEtcListText(field, id));
            }
        }
    }
}

} // namespace quenlar
