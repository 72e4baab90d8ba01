#pragma once
// The extraction windows: the simple extraction (TDKanityusyutuinputF,
// "簡易抽出") and the detailed extraction's condition input
// (TM_TyusyutuInputF, "抽出入力"); the result list is ExtractionListWindow.
// The searches and conditions live in QuickExtraction and
// ExtractionConditions; these windows wire widgets to them.

#include "core/widgets/SpokenWindow.h"
#include "records/extraction/ExtractionConditions.h"
#include "records/extraction/QuickExtraction.h"

#include <QList>
#include <QPointer>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace quenlar {

class TDKanityusyutuinputF : public SpokenDialog
{
public:
    explicit TDKanityusyutuinputF(QWidget *parent = nullptr);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormActivate() override;

private:
    void searchEdit(QLineEdit *edit);
    void searchKana();
    // origin: the edit or kana table the search came from.
    void runSearch(const QuickSearch &search, QWidget *origin);
    QString kanaCellText() const;
    // What entering the control says (empty for other controls).
    QString entrySpeech(QWidget *control) const;

    QuickExtractionSetup m_setup;
    QList<QLineEdit *> m_edits;
    QTableWidget *m_kana = nullptr;
    QPushButton *m_newPatient = nullptr;
};

class TM_TyusyutuInputF : public SpokenDialog
{
public:
    explicit TM_TyusyutuInputF(QWidget *parent = nullptr);
    ~TM_TyusyutuInputF() override;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Control {
        int window = 1;
        QString field;
        QString kind;
        QLineEdit *from = nullptr;
        QLineEdit *to = nullptr;
        QComboBox *combo = nullptr;
    };
    void buildControls();
    void runExtraction();
    int recordKind() const;
    QString labelOf(QWidget *control) const;
    void updateEditEnables();
    // 入力幅変更 on the control that had the focus last.
    void changeInputWidth();
    // "抽出なし", "未登録", then the shown detail items of the treatment item.
    static void fillDetailItems(QComboBox *details, int treatmentItem);

    QComboBox *m_kind = nullptr;
    QComboBox *m_method = nullptr;
    QWidget *m_conditions = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<Control> m_controls;
    QList<QAction *> m_editActions;
    QPointer<QWidget> m_focused;
    bool m_dropFlag = false;
};

void registerExtractionWindows();

} // namespace quenlar
