#pragma once
// The print control editor TInsatuControlF1 (window kind "印刷コントロール"):
// one labelled input per property of one control, 決定 answers the control
// to the designer, キャンセル leaves it as it was. The inputs are run-time
// controls of slot 0; the rules live in ControlEditor.

#include "printing/designer/ControlEditor.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include <QList>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quenlar {

class TInsatuControlF1 : public SpokenDialog
{
    Q_OBJECT
public:
    // sources: where the fonts and pictures come from (the machine's when empty).
    TInsatuControlF1(const ControlEditRequest &request, const WindowContext &context, QWidget *parent = nullptr,
                     const ControlEditor::Sources &sources = {});

    void Button1Click(int tag);

    const ControlEditor &editor() const { return m_editor; }
    QWidget *input(int field) const { return m_inputs.value(field); }
    QPushButton *Button1 = nullptr;   // 決定
    QPushButton *Button2 = nullptr;   // キャンセル

protected:
    // Says a property the operator moves to; checks the one left, or the
    // millimetres of the one where Enter is pressed.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Asks before changes are thrown away; frees the property inputs.
    void closeEvent(QCloseEvent *event) override;
    // Says what is edited, then the first property.
    void FormActivate() override;

private:
    void controlAdd();
    void ControlEnter(QWidget *control);
    QString entryWords(QWidget *control) const;
    void editLeave(int field);
    int fieldOf(const QObject *control) const;

    const WindowContext m_context;
    ControlEditor m_editor;
    QList<QPointer<QWidget>> m_inputs;   // by field
    QString m_textOnEntry;
};

void registerControlEditor();

} // namespace quenlar
