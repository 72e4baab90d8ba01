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
#include "core/widgets/SpokenWindow.h"

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace quenlar {

class SpokenGrid;

class TSyukeiViewF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TSyukeiViewF(const TotalsRequest &request = {}, QWidget *parent = nullptr);
    ~TSyukeiViewF() override;

    // A menu command (see totals::menuCommand) with the item's caption.
    void hensyu(int command, const QString &caption);
    void HizukeJunpCon(int kind);
    void HizukeCaphionHyoji(const QString &text);
    void KakuDaiHenkoCon(int tag, QString &changeText);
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
    void setPeriodAround(int date);
    void GridSet();
    void DataHyoji();
    void applyColumnWidths();
    void saveSettings();
    void stepLevel(int delta);
    void exportCsv();
    QString sectionName() const;
    bool isTotalsRow(int row) const;

    int m_kind = 1;
    int m_sortOrder = 1;
    int m_detailKind = 1;
    TotalsResult m_result;
    QString m_fieldList;
    bool m_settingWidths = false;
};

} // namespace quenlar
