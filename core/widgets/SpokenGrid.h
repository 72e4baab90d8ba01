#pragma once
// The list grid of every list window, and the display and speech functions
// the windows call on it.
//
// Indexing is that of the list grids: cells are addressed (column, row);
// row 0 is the title row (shown as the header), rows 1 and on hold the
// records; column 0 holds the row number, followed by "C" when the row is
// marked. A grid without records keeps one empty row 1; the window keeps
// its own count of records (recordCount).
//
// Moves are announced before the cursor moves: keys pass the window's
// child-key handler first (installChildKeyHandler), then the grid speaks
// the cell or row it is about to reach, then it moves.
//
// The grid is a table view over a SpokenGridModel, which keeps one text
// per cell, so a list of many thousand rows costs little; a row source
// (setRowSource) gives the rows block by block as they are shown or read.
// The grid keeps the calls and signals of a table widget (item, setItem,
// setRowCount, setCurrentCell, currentCellChanged …) so windows address
// it as they would one.

#include "core/speech/GridSpeech.h"
#include "core/widgets/SpokenGridModel.h"

#include <QItemSelectionModel>
#include <QList>
#include <QTableView>
#include <QTableWidget> // the items windows hand to setItem

#include <cstddef>
#include <functional>
#include <memory>

namespace quenlar {

// One cell (or one title) of a spoken grid, used as a table widget item is:
// grid->item(r, c)->text(). Empty (false) where the table widget would give
// no item.
class SpokenGridItem {
public:
    SpokenGridItem() = default;
    SpokenGridItem(SpokenGridModel *model, int row, int column, bool title = false)
        : m_model(model), m_row(row), m_column(column), m_title(title) {}

    QString text() const;
    void setText(const QString &text);
    QVariant data(int role) const;
    void setData(int role, const QVariant &value);
    Qt::CheckState checkState() const;
    void setCheckState(Qt::CheckState state);
    int row() const { return m_row; }
    int column() const { return m_column; }

    SpokenGridItem *operator->() { return this; }
    const SpokenGridItem *operator->() const { return this; }
    explicit operator bool() const { return m_model != nullptr; }
    bool operator==(std::nullptr_t) const { return m_model == nullptr; }

private:
    SpokenGridModel *m_model = nullptr;
    int m_row = -1;
    int m_column = -1;
    bool m_title = false;
};

class SpokenGrid : public QTableView, public GridCells {
    Q_OBJECT
public:
    explicit SpokenGrid(QWidget *parent = nullptr);

    SpokenGridModel *gridModel() const { return m_model; }
    // The rows of a source, fetched as they are shown; row numbers and
    // cells come from the source (column 0 included). Titles and columns stay.
    void setRowSource(std::shared_ptr<GridRowSource> source);

    // The table widget's calls, on the model (rows and columns without the
    // title row: row 0 is the first record).
    int rowCount() const { return m_model->rowCount(); }
    int columnCount() const { return m_model->columnCount(); }
    void setRowCount(int rows) { m_model->setRows(rows); }
    void setColumnCount(int columns) { m_model->setColumns(columns); }
    SpokenGridItem item(int row, int column) const;
    // Takes the item's text, check state, alignment and user values; the item is deleted.
    void setItem(int row, int column, QTableWidgetItem *item);
    SpokenGridItem horizontalHeaderItem(int column) const;
    void setHorizontalHeaderItem(int column, QTableWidgetItem *item);
    void setHorizontalHeaderLabels(const QStringList &labels);
    // The current cell; -1 when there is none.
    int currentRow() const { return currentIndex().row(); }
    int currentColumn() const { return currentIndex().column(); }
    SpokenGridItem currentItem() const { return item(currentRow(), currentColumn()); }
    // A cell outside the grid leaves no current cell.
    void setCurrentCell(int row, int column);
    void setCurrentCell(int row, int column, QItemSelectionModel::SelectionFlags command);
    // Every cell emptied; titles, rows and columns stay.
    void clearContents() { m_model->clearCells(); }
    // Cells and titles emptied; rows and columns stay.
    void clear();

    // GridCells: (column, row) with row 0 the titles.
    QString cell(int column, int row) const override;
    int gridRowCount() const override { return rowCount() + 1; }
    int gridColumnCount() const override { return columnCount(); }

    void setCell(int column, int row, const QString &text);
    // Rows and columns counted with the title row and number column.
    void setGridRowCount(int rows);
    void setGridColumnCount(int columns);
    void setTitles(const QStringList &titles);

    // The cursor in grid indexing (row 1 is the first record).
    int gridRow() const;
    int gridColumn() const;
    void setGridCursor(int column, int row);

    // Item c is the field name of column c; decides how cells are read.
    QString columnKinds() const { return m_columnKinds; }
    void setColumnKinds(const QString &kinds) { m_columnKinds = kinds; }
    // The window's count of records.
    int recordCount() const { return m_recordCount; }
    void setRecordCount(int count) { m_recordCount = count; }

    // A window that reads its rows its own way hands that reading over, so
    // a row said for it (after a menu or a box) sounds as the window says it.
    using RowReader = std::function<QString(int startColumn, int row)>;
    const RowReader &rowReader() const { return m_rowReader; }
    void setRowReader(RowReader reader) { m_rowReader = std::move(reader); }

    // Data cells from column 1 are painted as "*******"; speech is unaffected.
    bool textHidden() const { return m_textHidden; }
    void setTextHidden(bool hidden);
    // What the cell shows on the screen.
    QString displayedText(int column, int row) const;

    // The grid speaks its own moves (arrows, Home, End, page keys); a window
    // that announces moves itself turns this off.
    bool speaksMoves() const { return m_speaksMoves; }
    void setSpeaksMoves(bool on) { m_speaksMoves = on; }

    bool isMarked(int row) const;
    // The marked record rows in order.
    QList<int> markedRows() const;

Q_SIGNALS:
    // The table widget's signals, in its row and column numbers.
    void cellPressed(int row, int column);
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    void cellActivated(int row, int column);
    void cellEntered(int row, int column);
    // One cell's text or value changed.
    void cellChanged(int row, int column);
    void currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void itemSelectionChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // The grid's model is its own; like the table widget's, it is not replaced.
    void setModel(QAbstractItemModel *model) override;

    SpokenGridModel *m_model = nullptr;
    QString m_columnKinds;
    int m_recordCount = 0;
    RowReader m_rowReader;
    bool m_textHidden = false;
    bool m_speaksMoves = true;
};

// The modifier value of Qt modifiers for the corner moves (Shift 1, Ctrl 2, Alt 4).
int gridModifier(Qt::KeyboardModifiers modifiers);

// The title of a record kind by window number, for the status text of the
// check marks; connected to the field definitions at start.
void setRecordKindTitleProvider(std::function<QString(int windowNumber)> provider);
// Names record kinds by the loaded field definitions' window titles.
void ConnectRecordKindTitles();

// ---- display settings of kihon -------------------------------------------
// Font height and row height of kihon from the enlargement level.
void SetEnlargementLevel(int level);
// Font height of the grid, row height of every record row (the title row keeps its height).
void ApplyEnlargementToGrid(QTableView *grid);
// Font and background colour of kihon from its colour scheme; a scheme
// outside 1 to 8 leaves both unchanged.
void SetSchemeColours();
// Colours of kihon on the control; then the last announcement is spoken again.
void ApplyColourScheme(QWidget *control);
// The colours of kihon's scheme on the control, nothing said; the control
// keeps its own colours while no scheme has been set (both colours 0).
void PaintSchemeColours(QWidget *control);

// ---- speech of grid moves (each ends in one Voice call) --------------------
void SpeakGridCell(const quenlar::SpokenGrid *grid, int row, int column, const QString &columnKinds);
void SpeakRowAfterMove(const QString &prefix, const quenlar::SpokenGrid *grid, int key, const QString &columnKinds,
                       int rowCount);
void SpeakCellAfterMove(const QString &prefix, const quenlar::SpokenGrid *grid, int key,
                        const QString &columnKinds, int rowCount);
void SpeakGridRow(const QString &prefix, const quenlar::SpokenGrid *grid, int startColumn,
                  const QString &columnKinds, int rowCount, int row);
// Home and End with modifier 0 or 2 (Ctrl); both move the cursor, so a window
// that keeps the key from the grid still moves where it says.
void SpeakGridCorner(int modifier, int key, int lastColumn, quenlar::SpokenGrid *grid);
QString DateTextForSpeech(const QString &cellText, int dateReading);

// ---- check marks -----------------------------------------------------------
// Toggles the mark of the current row. Without records nothing is marked and
// " 登録なし" is spoken.
void ToggleRowCheck(quenlar::SpokenGrid *grid, int &markedCount, int windowNumber, QString &statusText,
                    int rowCount);
// Marks or unmarks every record row. Without records nothing is marked and
// " 登録なし" is spoken.
void CheckAllGridRows(quenlar::SpokenGrid *grid, int &markedCount, bool select, int rowCount);
// The grid's own check box in a cell.
bool GetGridCheckState(const quenlar::SpokenGrid *grid, int column, int row);

// ---- list-coded cells -------------------------------------------------------
// Cells of list-coded columns keep the list id besides their text, so texts
// can be put in again after a reload.
// The id a grid cell keeps besides its text (0 when none was stored).
int GridCellId(const quenlar::SpokenGrid *grid, int column, int row);
void SetGridCellId(quenlar::SpokenGrid *grid, int column, int row, int id);

// Replaces the ids of the list-coded columns by their texts. fieldList is
// the comma list of the columns' field names (item n for column n). Only
// slistn…, tanto, mlista and mlistb columns change, only cells whose kept
// id is above 0, never column 0 or the title row. A detail item (mlistb)
// is looked up under the treatment item (mlista) of its own row; a row
// without one leaves its detail cell as it is.
void ListColumnsToText(quenlar::SpokenGrid *grid, const QString &fieldList);

} // namespace quenlar
