#pragma once
// The list editor TCetcselectF (window kind "分類設定", caption the 選択設定
// item's): one selection list in a grid, edited row by row and stored in one
// registration, whose outcome it answers. The logic lives in
// SelectionListEditor, the SQL in SelectionListEditorQueries.

#include "core/admin/EditorGridWindow.h"
#include "core/admin/SelectionListEditor.h"

namespace quenlar {

class TCetcselectF : public EditorGridOf<SelectionListEditor>
{
    Q_OBJECT
public:
    TCetcselectF(const ListEditorRequest &request, const WindowContext &context, QWidget *parent = nullptr);

    void FileClick(int tag) override;
    void idouClick();

    QAction *addg = nullptr;
    QAction *accessclear = nullptr;
    QAction *Delete1 = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;

    QString endSpeech(int row) const override { return m_editor.stateSpeech(row); }
    std::optional<bool> box(int row, int column) const override;
    std::optional<bool> clickBox(int row, int column, bool checked) override;
    // The state column is read, never moved to.
    int lastColumn() const override { return columnCount() - 1; }
    int lastMoveColumn() const override { return lastColumn() - 1; }
    QString closeQuestion() const override;
    void updateCommands() override;
    void speakRow(const QString &prefix) override;

private:
    void store();
};

// Registers the list editor with the dispatcher.
void registerSelectionListEditor();

} // namespace quenlar
