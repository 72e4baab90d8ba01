#pragma once
// The almanac window (TCalenderF, window kind "カレンダー"): a year, its
// sign, the months and one row per day with 雑節, 六曜, 旧暦, 干支 and 選日.
// The text it shows comes from the dispatcher (the stored almanac text).

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include "records/almanac/Almanac.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace quenlar {

class TCalenderF : public SpokenMainWindow
{
public:
    explicit TCalenderF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);

    void NenkanComboSet();
    void NenkanDataSet();
    void HibetuJyoho();
    void AdvComboBox1Click();
    void ListBox1Click();
    void FileClick(int tag);

    QComboBox *yearCombo() const { return m_combo; }
    QLineEdit *signEdit() const { return m_sign; }
    QListWidget *monthList() const { return m_months; }
    QTableWidget *grid() const { return m_grid; }
    int yearShown() const { return m_yearShown; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormActivate() override;

private:
    const WindowContext m_context;

    void CntrolEnter(QWidget *control);
    void GridYmiage(const QString &prefix, int row, int firstColumn);
    QStringList rowCells(int row) const;
    void applyWidths();

    QStringList m_lines;
    QList<almanacbook::YearEntry> m_years;
    QList<almanacbook::DayEntry> m_days;
    QList<QStringList> m_rows;
    int m_yearShown = 0;
    int m_monthShown = 0;
    QString m_opening;
    QComboBox *m_combo = nullptr;
    QLineEdit *m_sign = nullptr;
    QListWidget *m_months = nullptr;
    QTableWidget *m_grid = nullptr;
};

} // namespace quenlar
