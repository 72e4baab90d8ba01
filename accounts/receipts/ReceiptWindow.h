#pragma once
// The receipt window TRyosyuSetF (kind "領収書", caption "領収書印刷 "): one receipt for one
// person, with or without a stub copy, handed to the print window. The
// logic lives in Receipt.h; the window wires the controls to it.
//
// registerReceiptWindows() puts the kinds "領収書" and "予定_領収書設定"
// into the window dispatcher; the main program calls it once at start.

#include "accounts/receipts/Receipt.h"
#include "core/data/AccountRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

class QAction;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace quenlar {

class TRyosyuSetF : public SpokenDialog
{
    Q_OBJECT
public:
    TRyosyuSetF(const ReceiptRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    // Hands back "記録" when this window's treatments were numbered; ids
    // still pending die with the window.
    ~TRyosyuSetF() override;

    // Prints the receipt records of the choice; refused (with a message)
    // while the date does not read or the amount is empty; an amount of 0
    // is asked about first.
    void insatuClick(receipt::Copies copies);
    // Date form: Tag 1 era, 2 western.
    void hizukeinsatu2Click(int tag);
    // Default proviso: Tag 1 "する", 2 "しない".
    void tadasi1Click(int tag);
    // Opens the proviso list file with the editor (made empty when missing).
    void N1Click();
    // Picks a proviso from the list into the proviso at the caret.
    void CtrlF41Click();
    // Reads the date text and rewrites it in the chosen form; false (and the
    // message) when it is no date.
    bool Edit2Exit(bool speak);

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *sasidasi1 = nullptr;
    QAction *sasidasi2 = nullptr;
    QAction *hizukeinsatu1 = nullptr;
    QAction *hizukeinsatu2 = nullptr;
    QAction *N1 = nullptr;
    QAction *CtrlF41 = nullptr;
    QAction *tadasi1 = nullptr;
    QAction *tadasi2 = nullptr;
    QAction *Exit1 = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ControlEnter(QWidget *control);
    void Memo1Change();
    QString programFolder() const;
    bool eraDate() const;

    const WindowContext m_context;
    ReceiptRequest m_request;
    QString m_lastName;
    // The treatments this window's receipts are for, handed to each print
    // job until one records them.
    QList<qint64> m_pendingIds;
    bool m_recorded = false;
};

} // namespace quenlar
