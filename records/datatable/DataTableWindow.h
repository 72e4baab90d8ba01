#pragma once
// The data table (TMainF, window kind "データ表"): the patients (Grid1), the
// chief complaints of the patient at Grid1's cursor (Grid2) and the
// treatments of the chief complaint at Grid2's cursor (Grid3), each built
// from the field definitions and filled by DataTableQueries. Entering a
// grid and every move is spoken; Timer2 reads this computer's mailbox every
// 5000 ms in server and client modes and refreshes what a notice concerns.
// The commands, menus and keys of the window are added by its command unit.

#include "core/widgets/SpokenWindow.h"
#include "records/datatable/DataTableQueries.h"
#include "records/datatable/DataTablePoll.h"

#include <QList>
#include <QString>
#include <QTimer>

class QKeyEvent;

namespace quenlar {

class SpokenGrid;

class TMainF : public SpokenDialog
{
    Q_OBJECT

public:
    explicit TMainF(QWidget *parent = nullptr);
    ~TMainF() override;

    // Builds the columns of each grid whose digit occurs in the text.
    void GridSet(const QString &grids);
    // Refills one grid, places its cursor on the row of selectId (the first
    // row when none) and lets the grids below follow; whether the current
    // grid has data rows.
    bool DataHyoji(int selectId, int patientId, int complaintId, int grid);
    // Refreshes the grids below a row: level 1 from Grid1's row, 2 from Grid2's.
    void Grid1datahyoji(int level, int row);
    void GridEnter(int grid);
    void GamenBukatu();
    void CellClickYomiage(int row, int column);
    void GridYmiageCon(const QString &prefix);
    void Timer2Timer();

    SpokenGrid *grid(int n) const;
    int currentGrid() const { return m_currentGrid; }
    int rowCount(int n) const { return int(m_keys[n - 1].size()); }
    const QList<DataTableRowKey> &rowKeys(int n) const { return m_keys[n - 1]; }
    const GridColumns &gridColumns(int n) const { return m_columns[n - 1]; }
    // The key of the cursor row of grid n (all zero for an empty grid).
    DataTableRowKey cursorKey(int n) const;
    QTimer &timer2() { return m_timer2; }
    int markCount() const { return m_markCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Kana search and kana-group paging in the patient grid; true when handled.
    bool kanaKeyPreview(QKeyEvent *event);
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillGrid(int n, int selectId, int patientId, int complaintId);
    void clearGrid(int n);
    void setCursorRow(int n, int row);
    void updateEnables();
    void applyWidths(int n);
    void storeWidth(int n, int column, int width);
    void cellChanged(int n, int row, int column, int previousRow, int previousColumn);
    void reloadLists();
    QString captionOf(int n) const;
    QString columnKinds(int n) const;

    DataTableQueries m_queries;
    SpokenGrid *m_grids[3] = {};
    GridColumns m_columns[3];
    QList<DataTableRowKey> m_keys[3];
    int m_currentGrid = 1;
    int m_markCount = 0;
    bool m_refreshing = false;
    bool m_sizing = false;
    bool m_disconnectShown = false;
    QString m_captionPrefix;
    QTimer m_timer2;
};

// Registers the data table with the dispatcher.
void registerDataTableWindow();

} // namespace quenlar
