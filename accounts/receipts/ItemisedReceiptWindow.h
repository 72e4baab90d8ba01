#pragma once
// The itemised-receipt list TmeisairyosyuViewF (kind "明細付領収書", caption
// "患者別 明細一覧表 " and the period): the
// patients of the run on the left, the chosen patient's treatment records
// of the period with their total, the proviso and the print date; prints
// the receipts of every patient of the run on the A4 or B5 layout of
// "明細付領収設定". The parameter text is the run of ItemisedReceipt.h.
//
// registerReceiptWindows() (accounts/receipts/ReceiptForms.h) puts this
// window and the period dialog into the window dispatcher.

#include "accounts/receipts/ItemisedReceipt.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;

namespace quenlar {

class SpokenGrid;

class TmeisairyosyuViewF : public SpokenDialog
{
    Q_OBJECT
public:
    TmeisairyosyuViewF(const ItemisedRun &run, const WindowContext &context, QWidget *parent = nullptr);

    // Shows patient n (from 1).
    void MesaiHyoji(int n);
    // Fills the proviso box from the word list, current first.
    void comboset(const QString &current);
    // Tag 5 A4, Tag 6 B5.
    void insatuclick(int tag);
    // Tags 1 to 4 print-date format, 10 proviso list, 99 close.
    void FileClick(int tag);
    // Takes the typed print date; false (and a message) when it is no date.
    bool insatubiSet();

    const QList<ItemisedReceipt> &receipts() const { return m_receipts; }
    int dateFormat() const { return m_dateFormat; }
    int printDate() const { return m_printDate; }

    QListWidget *ListBox1 = nullptr;
    SpokenGrid *Grid1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QMenuBar *MainMenu1 = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void GridSet();
    void InsatuDataSet();
    void GridYmiage(const QString &prefix, int row, int startColumn);
    QStringList rowCells(int row) const;
    QStringList titles() const;
    bool gridKey(QKeyEvent *event);
    int currentPatient() const;

    const WindowContext m_context;
    QList<ItemisedReceipt> m_receipts;
    int m_from = 0;
    int m_to = 0;
    int m_printDate = 0;     // the print date as yyyymmdd (Edit2's Tag)
    int m_dateFormat = 1;    // 1 to 4, FormatYmdByNo
    bool m_checking = false;
    bool m_named = false;   // the window's name said before the first control
};

} // namespace quenlar
