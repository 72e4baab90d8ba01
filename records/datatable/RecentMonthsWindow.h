#pragma once
// The recent-months dialog (TNew_kanjya_setF, caption "最近の患者表示の月設定"),
// made by the data table for its command "月設定": the month counts of the
// menu 最近の患者を表示 and the one chosen, saved only by 登録. The rules
// are RecentMonthsList's; the dialog shows them and speaks every move.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "records/datatable/RecentMonths.h"

class QAction;
class QMenuBar;
class QTableWidget;

namespace quenlar {

class TNew_kanjya_setF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TNew_kanjya_setF(const WindowContext &context, QWidget *parent = nullptr);

    void henclick(int tag);
    // Speaks a row: the prefix, then its check state and its count.
    void Ymiage(const QString &prefix, int row);
    const RecentMonthsList &months() const { return m_months; }
    QTableWidget *grid() const { return m_grid; }
    QAction *menuItem(int tag) const;
    bool unsaved() const;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fill(int cursorRow);
    void askCount(int tag);
    void setUnsaved(bool on);
    int cursorRow() const;

    const WindowContext m_context;
    RecentMonthsList m_months;
    QTableWidget *m_grid = nullptr;
    QMenuBar *m_menuBar = nullptr;
    bool m_saved = false;
};

} // namespace quenlar
