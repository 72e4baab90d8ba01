#pragma once
// The data table (TMainF, window kind "データ表", caption "データ表", then the
// current grid's): the patients (Grid1), the
// chief complaints of the patient at Grid1's cursor (Grid2) and the
// treatments of the chief complaint at Grid2's cursor (Grid3), each built
// from the field definitions and filled by DataTableQueries. Entering a
// grid and every move is spoken; Timer2 reads this computer's mailbox every
// 5000 ms in server and client modes and refreshes what a notice concerns.
// The menu bar carries every command by its Tag (HensyuCon); the rules of
// the commands live in DataTableCommands, the window applies them.

#include "core/data/MailboxPoll.h"
#include "core/data/WindowContext.h"
#include "core/listwindows/ListWindowSetup.h"
#include "core/widgets/ListWindow.h"
#include "records/datatable/DataTableCommands.h"
#include "records/datatable/DataTableQueries.h"
#include "records/datatable/DataTablePoll.h"

#include <functional>

#include <QAction>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace quenlar {

class TMainF : public ListDialog
{
    Q_OBJECT

public:
    TMainF(const DataTableRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    // Made outside a call: the request comes as the handed-over text, the
    // context is the dispatcher's.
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
    void Timer2Timer() { m_poll.tick(); }

    // The grids and what they hold; the lower two are made and filled
    // first when they are not yet.
    SpokenGrid *grid(int n) const;
    int currentGrid() const { return m_currentGrid; }
    int rowCount(int n) const
    {
        ensureLowerGrids();
        return int(m_keys[n - 1].size());
    }
    const DataTableKeys &rowKeys(int n) const
    {
        ensureLowerGrids();
        return m_keys[n - 1];
    }
    const GridColumns &gridColumns(int n) const
    {
        ensureLowerGrids();
        return m_columns[n - 1];
    }
    // The key of the cursor row of grid n (all zero for an empty grid).
    DataTableRowKey cursorKey(int n) const;
    QTimer &timer2() { return m_poll.timer(); }
    int markCount() const { return m_markCount; }

    // Commands by Tag: menu clicks and keys alike.
    void HensyuCon(int tag);
    void HenClick(QAction *item);
    void insatuClick(QAction *item);
    void AtenaClick(QAction *item);
    void SelectClick(QAction *item);
    void Selectkosin();
    // The print window's text of the data print (empty without a layout).
    QString dataprintdataset();

    QMenuBar *mainMenu()
    {
        buildMenus();
        return m_menuBar;
    }
    // The menu item (or submenu's item) of that object name; the menus are
    // built first when they are not yet.
    QAction *menuItem(const QString &name);
    QMenu *submenu(const QString &name);
    datatable::GridsView view() const;

    // Windows the data table makes itself rather than through the dispatcher,
    // on its own context; each answers true through its call when it stored
    // something.
    using WindowFactory = std::function<QWidget *(const WindowContext &)>;
    // The import of a CSV file into a grid's records (1-3).
    using CsvImportFactory = std::function<QWidget *(const QString &fileName, int grid)>;
    static void setCsvImportFactory(CsvImportFactory factory);
    static void setRecentMonthsFactory(WindowFactory factory);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Kana search and kana-group paging in the patient grid; true when handled.
    bool kanaKeyPreview(QKeyEvent *event);
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TMainF(const DataTableRequest *given, const WindowContext &context, QWidget *parent);
    SpokenGrid *addGrid(int n);
    // The chief complaints and treatments are made and filled once the
    // window is open (after its first row was said), as it is first shown
    // or used; nothing while it opens.
    void ensureLowerGrids() const;
    void makeLowerGrids();
    bool lowerGridsMade() const { return m_grids[2] != nullptr; }
    void fillGrid(int n, int selectId, int patientId, int complaintId);
    void clearGrid(int n);
    void setCursorRow(int n, int row);
    void updateEnables();
    // The stored widths of grid n, from the text read once for the grids.
    void applyWidths(int n, const QString &stored);
    void storeWidth(int n, int column, int width);
    void cellChanged(int n, int row, int column, int previousRow, int previousColumn);
    void reloadLists();
    QString captionOf(int n) const;

    // The menu bar with its top menus (once); fillMenus adds their items.
    void buildMenus();
    void fillMenus();
    // Whether the menu items can be set now (built on demand once the window is open).
    bool menusAtHand();
    void buildRuntimeMenus();
    void checkMenus();
    void entryMenus();
    void markMenus();
    void afterRefillMenus();
    void updateMemoItem(int n, int column);
    void openForm(const QString &kind, const QString &text);
    // The commands by Tag: a settings switch, or any other; whether the
    // caption is said afterwards.
    QString settingSwitched(const datatable::TagCommand &command);
    bool runCommand(const datatable::TagCommand &command, QString &announcement);
    bool recordCommand(int tag);
    void showCellMemo();
    void copyCell();
    void openSettingsWindow(const datatable::TagCommand &command);
    // Whether the cursor went to the grid.
    bool moveGrid(int tag);
    void quickSearchField(int tag);
    QString patientsCaption() const;
    void simpleExtraction();
    void definitionsChanged();
    void appointmentBook(int tag);
    void toggleMark();
    void markAll(bool select);
    void itemisedReceipt();
    void csvImport();
    void recentMonths(int tag);
    void monthSettings();
    void dataPrint();
    void toggleQuickSearch(QAction *item);
    void saveSettings();
    void selectGrid1Row(int row);
    int neighbourId(int n) const;
    QList<int> addressExportPatients() const;
    QString cursorCell(int n, const QString &field) const;
    QStringList kindTitles() const;

    // The shared Tags: enlargement, colours and date reading (no periods here).
    QList<SpokenGrid *> listGrids() override;
    void checkListMenus() override { checkMenus(); }
    void applyListWidths() override;
    void listChanged(const ListChange &change) override;

    const WindowContext m_context;
    DataTableQueries m_queries;
    SpokenGrid *m_grids[3] = {};
    GridColumns m_columns[3];
    DataTableKeys m_keys[3];
    int m_currentGrid = 1;
    int m_markCount = 0;
    bool m_refreshing = false;
    bool m_sizing = false;
    void noticeRead(const QString &notice);
    QString m_captionPrefix;
    DataTableRequest m_request;   // what it was opened for (a quick extraction's table)
    MailboxPoll m_poll{[this](const QString &notice) { noticeRead(notice); }, this};
    QMenuBar *m_menuBar = nullptr;
    // Items and submenus found by name; a pointer that went with its item
    // (a list rebuilt) is looked for again.
    QHash<QString, QPointer<QAction>> m_menuItems;
    QHash<QString, QPointer<QMenu>> m_submenus;
    bool m_menusFilled = false;
    bool m_opened = false;   // the constructor has run
    bool m_lowerGridsStarted = false;
    QString m_receiptItems;   // print item lists of the receipts and the addresses
    QString m_addressItems;
};

} // namespace quenlar
