#pragma once
// Data table 2 (TMDatehyo2F, window kind "データ表2"): the patients with
// treatments in the display period (Grid1) and the treatments of the
// patient at Grid1's cursor in that period (Grid2). With the settings row
// データ表2/定義 the window runs in claim mode: the period is a month, Space
// marks a treatment as claimed, the hoken and syojyo corrections, the
// submission date, the monthly lock, the claim list, the basic information
// and the claim forms are at hand. Without it, it is a period view with the
// four period units. The rules live in DataTable2 and DataTable2Queries.

#include "core/data/WindowContext.h"
#include "core/widgets/ListWindow.h"
#include "records/datatable2/ClaimDefinitions.h"
#include "records/datatable2/DataTable2.h"
#include "records/datatable2/DataTable2Queries.h"

#include <QList>
#include <QString>

#include <functional>

namespace quenlar {

class TMDatehyo2F : public ListDialog
{
    Q_OBJECT

public:
    explicit TMDatehyo2F(const WindowContext &context, QWidget *parent = nullptr);
    // Made outside the dispatcher: on the dispatcher's context.
    explicit TMDatehyo2F(QWidget *parent = nullptr);
    ~TMDatehyo2F() override;

    // Commands by Tag (menu items and keys); caption is the item's caption.
    void HensyuCon(int tag, const QString &caption = QString());
    // The claim definitions and claim forms (Tags 6, 7, 8 and 120).
    void claimCommand(int tag, const QString &caption);
    // Reads the settings rows again and decides the mode.
    void databaseteigiset();
    // Refreshes both grids for the display period.
    void GridDathyoji();
    // Space on grid 2 in claim mode.
    void toggleClaim();
    // The claim list of the displayed month.
    datatable2::ClaimList claimList();

    SpokenGrid *grid(int n) const { return (n == 1 || n == 2) ? m_grids[n - 1] : nullptr; }
    int rowCount(int n) const { return int(m_rows[n - 1].size()); }
    const QList<DataTable2Row> &rows(int n) const { return m_rows[n - 1]; }
    int currentGrid() const { return m_currentGrid; }
    bool claimMode() const { return m_settings.claimMode; }
    bool locked() const { return m_lock.locked; }
    int submissionDate() const { return m_lock.submissionDate; }
    int claimsCount() const { return m_claims; }
    int insuranceFilter() const { return m_insurance; }
    int displayForm() const { return m_form; }
    QAction *menuItem(const QString &name) const;
    QMenu *submenu(const QString &name) const;

protected:
    // The grids' keys; while rows are fetched only Esc, which cancels.
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    // Says the grid the operator moves to.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Refused while rows are fetched; a claim view gives back this
    // computer's definitions.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildModeMenus();
    void buildInsuranceMenu();
    void rebuildDateMenus();
    void checkMenus();
    void GridSet(const QString &grids);
    void showRows(int n);
    void fillPatients();
    void fillTreatments(int grid1Row);
    void clearGrid(int n);
    void applyWidths(int n);
    void captionhyoji();
    void gridEnter(int n);
    void speakRow(const QString &prefix);
    void saveSettings();
    // After a switch of this computer's settings (Tags 31-50, 111-112).
    void settingSwitched(const datatable2::TagCommand &command, const QString &caption);
    void claimForm(const QString &caption, bool design);
    void claimExplanation();
    void changeDefinition(const QString &caption);
    void HenClick(QAction *item);
    void correction();
    void submissionDateInput();
    void setLock(bool locked);
    // The month's lock and date as read, in the menus and the caption.
    void showLock(const datatable2::MonthLock &lock);
    void setPrintYear(bool western);
    void openClaimList();
    void basicInformation();
    void definitionSettings();
    bool adjacentDate(int tag);
    QString nameOfCurrentPatient() const;
    int syojyoColumn() const;
    int cursorId(int n) const;
    ClaimResult whileFetching(HttpCancel &cancel, const std::function<ClaimResult()> &fetch);
    bool refusedWhileFetching();

    // The shared Tags; choosing the level or scheme in force says it again.
    ListViewFields listViewFields() override;
    QList<SpokenGrid *> listGrids() override { return {m_grids[0], m_grids[1]}; }
    void checkListMenus() override { checkMenus(); }
    void applyListWidths() override;
    std::optional<int> askJumpDate(int kind, const QString &caption) override;
    void viewChosen(int view) override;
    bool sameChoiceRuns() const override { return true; }
    void listChanged(const ListChange &change) override;

    const WindowContext m_context;
    DataTable2Queries m_queries;
    SpokenGrid *m_grids[2] = {};
    GridColumns m_columns[2];
    QList<DataTable2Row> m_rows[2];
    QMenuBar *m_menuBar = nullptr;
    DataTable2Settings m_settings;
    datatable2::MonthLock m_lock;
    int m_currentGrid = 1;
    int m_form = 3;
    int m_claims = 0;
    int m_toggledOn = 0;
    int m_insurance = -1;
    QString m_insuranceCaption = QStringLiteral("全て");
    QString m_definitionName;
    bool m_refreshing = false;
    HttpCancel *m_fetching = nullptr;
};

} // namespace quenlar
