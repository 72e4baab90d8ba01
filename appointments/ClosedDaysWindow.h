#pragma once
// The closed-day settings window TYoteikyusinSetF (kind "休診日設定",
// caption "休診日設定 (" and the closed weekday):
// a year box, a month list and the grid of the month's days with remark
// and closed mark. The logic lives in ClosedDays.

#include "appointments/ClosedDays.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include <memory>

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;

namespace quenlar {

class SpokenGrid;

class TYoteikyusinSetF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TYoteikyusinSetF(const WindowContext &context, QWidget *parent = nullptr);
    ~TYoteikyusinSetF() override;

    void FileClick(int tag);
    void youbiClick(int tag);
    void kyusinSet(int tag);
    void HizukeDataHyoji();
    void ComboBox1Click();
    void ListBox1Click();
    void Grid1CheckBoxClick(int row);

    QComboBox *ComboBox1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    SpokenGrid *Grid1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *N6 = nullptr;
    QAction *kousing = nullptr;
    QAction *cancekg = nullptr;
    QMenu *N1 = nullptr;
    QMenu *kyusinyobi0 = nullptr;

    ClosedDays &logic() { return *m_days; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGrid();
    void setEditing(bool editing);
    void updateCaption();
    void speakRow(const QString &prefix);
    void GridYmiage(const QString &prefix, int row, int firstColumn);

    const WindowContext m_context;
    std::unique_ptr<ClosedDays> m_days;
    bool m_filling = false;
};

} // namespace quenlar
