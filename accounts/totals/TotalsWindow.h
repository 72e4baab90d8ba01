#pragma once
// The totals window TSyukeiViewF (kind "集計", caption the view and the
// period): the treatment amounts of the
// display period per patient, per treatment item or per staff member in one
// spoken grid with a totals row, read aloud and written to CSV.
//
// Opened with a TotalsRequest: kind 1 per patient, 2 per item, 3 per
// staff member (anything else: per patient).

#include "accounts/totals/Totals.h"
#include "core/data/AccountRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/ListWindow.h"

#include <QString>

namespace quenlar {

class TSyukeiViewF : public ListDialog
{
    Q_OBJECT
public:
    TSyukeiViewF(const TotalsRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    ~TSyukeiViewF() override;

    // A menu command (see totals::menuCommand) with the item's caption.
    void hensyu(int command, const QString &caption);
    void HizukeCaphionHyoji(const QString &text);
    void UpDown(int key);
    void LeftRigth(int key);
    void Ymiage(const QString &prefix, int row, int startColumn);

    SpokenGrid *Grid1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *hizukehen = nullptr;
    QMenu *syubetu0 = nullptr;
    QMenu *hyojikeisikig = nullptr;
    QMenu *kijunyoubig = nullptr;
    QMenu *SyukeiTukiHen = nullptr;
    QMenu *syukeisyug = nullptr;
    QMenu *sort0 = nullptr;
    QAction *csvg = nullptr;

    int totalsKind() const { return m_kind; }
    int sortOrder() const { return m_sortOrder; }
    int detailKind() const { return m_detailKind; }
    const TotalsResult &result() const { return m_result; }
    int dataRows() const { return int(m_result.rows.size()); }
    // The command of a menu item as its click gives it.
    static int commandOf(const QAction *item);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    void buildMenus();
    void rebuildDateMenu();
    void checkMenus();
    void showKindMenus();
    void GridSet();
    void DataHyoji();
    void applyColumnWidths();
    void saveSettings();
    void exportCsv();
    QString sectionName() const;
    bool isTotalsRow(int row) const;

    // The shared Tags.
    ListViewFields listViewFields() override;
    QList<SpokenGrid *> listGrids() override { return {Grid1}; }
    void checkListMenus() override { checkMenus(); }
    void applyListWidths() override { applyColumnWidths(); }
    std::optional<int> askJumpDate(int kind, const QString &caption) override;
    void viewChosen(int view) override;
    void listChanged(const ListChange &change) override;

    const WindowContext m_context;
    int m_kind = 1;
    int m_sortOrder = 1;
    int m_detailKind = 1;
    TotalsResult m_result;
    QString m_fieldList;
    bool m_settingWidths = false;
};

} // namespace quenlar
