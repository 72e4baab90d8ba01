#pragma once
// TInsatSet1F, the print-layout designer (kind "印刷設定"): the rows of one
// print definition in a grid on the right, the live preview (the print
// window in check mode) on the left. The rows and their edits live in
// PrintLayoutDesign, the saving in PrintLayoutStore; this window wires keys,
// menus and the editors it opens (the control editor through the
// dispatcher, the block and sender editors directly).

#include "core/data/PrintRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/ReturnSpeech.h"
#include "core/widgets/SpokenWindow.h"
#include "printing/designer/PrintLayoutDesign.h"

#include <QPointer>

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace quenlar {

class TinsatuF;

class TInsatSet1F : public SpokenMainWindow
{
public:
    TInsatSet1F(const PrintDesignRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    ~TInsatSet1F() override;

    // Menu Tags: 1/2 direct-print setting, 5 print, 10 create (with the
    // type), 19 correct, 20 block editor, 21 delete row, 30 delete layout,
    // 31 copy, 32 paste, 60..220 zoom.
    void command(int tag, const QString &type = QString());
    // "登録:F5"; true when the layout was stored.
    bool save();
    // "再描画".
    void rebuildPreview();
    // Moves the grid cursor to a row (from 0) and says it.
    void goToRow(int row);
    // Moves the current row up or down among the rows below row 0.
    bool moveCurrentRow(int step);
    // Moves the current control by hundredths of a millimetre.
    bool nudgeCurrent(int dx, int dy);
    // Space or Shift+Space on the current row's value.
    void spaceOnValue(bool forward);
    // Stores the in-place edit's text (Enter).
    void storeCellEdit();
    void selectRows(int first, int last);

    const PrintLayoutDesign &design() const { return m_design; }
    int idno() const { return m_idno; }
    int currentRow() const;
    bool saveEnabled() const;
    bool saved() const { return m_saved; }
    TinsatuF *preview() const { return m_preview; }
    QLineEdit *titleEdit() const { return Edit1; }
    QLineEdit *cellEdit() const { return m_cellEdit; }
    QAction *deleteLayoutItem() const { return m_deleteLayout; }
    QMenu *senderMenu() const { return m_senderMenu; }

protected:
    // The cell editor's Enter and Esc, then the layout grid's commands.
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    // Says the grid or input the operator comes back to, the caption once.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Asks before unstored edits are left; answers whether a layout was
    // stored.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildSenderMenu();
    void fillGrid();
    void fillRow(int r);
    void rowsChanged();
    void speak(const QString &text);
    void speakRow(const QString &prefix = QString());
    void speakEntry();
    // What the title edit or the grid says when the focus reaches it.
    void controlEntered(QWidget *control);
    void openControlEditor(const QString &type, bool correct);
    void openBlockEditor();
    void openSenderEditor(int idno, const QString &caption);
    void setDirectPrint(bool direct);
    void deleteLayout();
    void showCurrentMemo();
    void layOutMemo();
    void beginCellEdit();
    void endCellEdit();
    bool pictureFolderEmpty();

    PrintLayoutDesign m_design;
    const WindowContext m_context;
    QString m_kind;
    int m_idno = 0;
    QString m_variables;
    QString m_handOver;
    QString m_windowSettings;   // templates and block layouts
    QString m_jobName;   // the title a print from here is named after
    QString m_s2;
    bool m_madeHere = false;   // s3 "新規登録"
    bool m_saved = false;
    bool m_dirty = false;
    bool m_filling = false;
    bool m_refusing = false;   // a refused value's message has the focus
    bool m_captionSpoken = false;
    ReturnSpeech m_returnSpeech{this};
    int m_zoom = 100;
    QString m_memoText;         // what the memo is to show
    bool m_memoPending = false; // laid out once the command is done

    QTableWidget *Grid1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *m_cellEdit = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;   // 再描画
    QPushButton *Button2 = nullptr;   // 登録:F5
    QPushButton *Button3 = nullptr;   // キャンセル
    QWidget *Panel1 = nullptr;
    QPointer<TinsatuF> m_preview;
    QAction *m_deleteLayout = nullptr;
    QAction *m_viewAtPrint = nullptr;
    QAction *m_directPrint = nullptr;
    QAction *m_blockItem = nullptr;
    QAction *m_paste = nullptr;
    QMenu *m_senderMenu = nullptr;
    QList<QAction *> m_zoomItems;
};

// Puts the kinds "印刷設定" into the window dispatcher.
void registerPrintLayoutDesigner();

} // namespace quenlar
