#pragma once
// The detailed extraction's condition window TM_TyusyutuInputF (window kind
// and caption "抽出入力"):
// a from/to pair or a list per field of the chosen record kind, and the
// method, run into the extraction list. The conditions live in
// ExtractionConditions; this window wires widgets to them.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "records/extraction/ExtractionConditions.h"

#include <QList>
#include <QPointer>

class QAction;
class QComboBox;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace quenlar {

class TM_TyusyutuInputF : public SpokenDialog
{
public:
    explicit TM_TyusyutuInputF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);
    ~TM_TyusyutuInputF() override;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const WindowContext m_context;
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

} // namespace quenlar
