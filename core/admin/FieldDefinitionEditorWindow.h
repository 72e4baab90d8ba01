#pragma once
// The field-definition editor TCTeigiSetF (window kind "定義設定", handed the
// record kind's block number; caption the kind's title + " 定義設定"): the
// fields of one block of this computer's definition text in a grid, stored
// back with 登録 and reloaded into the definition table, which it answers
// as Stored. The logic lives in FieldDefinitionEditor.

#include "core/admin/EditorGridWindow.h"
#include "core/admin/FieldDefinitionEditor.h"

class QMenu;

namespace quenlar {

class TCTeigiSetF : public EditorGridOf<FieldDefinitionEditor>
{
    Q_OBJECT
public:
    TCTeigiSetF(const FieldDefinitionRequest &request, const WindowContext &context, QWidget *parent = nullptr);

    void FileClick(int tag) override;

    QAction *cellWg = nullptr;
    QMenu *hyoji = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;

    QString endSpeech(int row) const override { return m_editor.cellSpeech(row, lastColumn()); }
    std::optional<bool> box(int row, int column) const override;
    std::optional<bool> clickBox(int row, int column, bool checked) override;
    int lastColumn() const override { return m_editor.lastSelectableColumn(); }
    QString topEdge() const override;
    QString closeQuestion() const override;
    void updateCommands() override;
    void speakRow(const QString &prefix) override;

private:
    void store();
    void moveField();
};

void registerFieldDefinitionEditor();

} // namespace quenlar
