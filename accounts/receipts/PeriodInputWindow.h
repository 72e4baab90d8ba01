#pragma once
// The period dialog TMeisai_Kikan_hizukeinputF (kind "明細付領収書期間入力",
// caption "明細付領収書日付設定" or "集計日付設定").
// Receipt mode (the data table's itemised-receipt command): start, end and
// print date, then the list window of the marked patients. Totals mode (the
// totals window): start and end date, answered as a PeriodAnswer; nothing
// when cancelled.

#include "core/data/AccountRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace quenlar {

class TMeisai_Kikan_hizukeinputF : public SpokenDialog
{
    Q_OBJECT
public:
    TMeisai_Kikan_hizukeinputF(const PeriodRequest &request, const WindowContext &context, QWidget *parent = nullptr);

    bool receiptMode() const { return m_dateCount == 3; }
    // Button and menu Tags: 4 決定, 5 キャンセル.
    void Button1Click(int tag);
    // Enter in date edit n (1 to 3): check and take the typed date.
    void hizukecon(int n);
    // Menu items by Tag: 1 決定, 99 終了, 2/3 date form, 4/5 detail form, 26-28 date reading.
    void henclick(int tag);

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *N4 = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *edit(int n) const;
    QString label(int n) const;
    void buildMenu();
    void checkTagged(QMenu *menu, int tag);
    void updateDecide();
    void Edit1Enter(int n);
    void Edit2Exit(int n);
    QString lead();
    void dateTaken(QLineEdit *e, int n);
    void decide();

    const WindowContext m_context;
    int m_dateCount = 2;
    QString m_patientList;
    bool m_checking = false;
    bool m_answered = false;
    bool m_named = false;
    QString m_taken;
    QMenu *m_dateForm = nullptr;
    QMenu *m_detailForm = nullptr;
    QMenu *m_dateReading = nullptr;
};

} // namespace quenlar
