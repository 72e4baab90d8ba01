#pragma once
// The appointment receipts window TYotei_ryosyuSetF (kind
// "予定_領収書設定", caption "領収書設定"): one receipt per appointment the
// book checked, with a common fiscal year, amount and issuer name, built at
// run time in window slot 2. The defaults are stored on the '印刷設定' row
// "予約領収書" before each print or layout call that follows a change.

#include "accounts/receipts/Receipt.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quenlar {

class SpokenGrid;

class TYotei_ryosyuSetF : public SpokenDialog
{
    Q_OBJECT
public:
    TYotei_ryosyuSetF(const AppointmentReceiptRequest &request, const WindowContext &context,
                      QWidget *parent = nullptr);

    // Tag 1 決定 (print), 2 キャンセル, 3 印刷設定 (the layout designer).
    // A print is refused while the year or the amount is empty; an amount
    // of 0 is asked about first.
    void Button1Click(int tag);
    // The range check of an edit whose text changed since it was entered;
    // false (message, text back) when refused.
    bool Editchk(QLineEdit *edit);
    // The yen choice changed: the 金額 column follows.
    void comboclick();
    // Stores the defaults of the four controls; throws on a database error.
    void kiteitisave();

    bool changed() const { return m_changed; }
    // The number of receipt rows.
    int rowCount() const { return int(m_rows.size()); }

    QLineEdit *yearEdit = nullptr;      // Tag 0 年度規定値
    QLineEdit *amountEdit = nullptr;    // Tag 1 金額規定値
    QComboBox *yenBox = nullptr;        // Tag 2 \を金額の前
    QLineEdit *issuerEdit = nullptr;    // Tag 3 経営企画室長名
    SpokenGrid *Grid1 = nullptr;        // Tag 4
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void controlAdd();
    // The year and the amount a print needs; false (said why) when refused.
    bool readyToPrint();
    void ControlEnter(QWidget *control);
    void Gridkigakuhyoji();
    receipt::AppointmentDefaults currentDefaults() const;

    const WindowContext m_context;
    QList<receipt::AppointmentReceipt> m_rows;
    receipt::AppointmentDefaults m_defaults;
    QString m_textOnEnter;
    bool m_named = false;
    bool m_changed = false;
};

} // namespace quenlar
