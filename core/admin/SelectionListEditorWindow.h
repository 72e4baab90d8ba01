#pragma once
// The list editor TCetcselectF (window kind "分類設定", caption the 選択設定
// item's): one selection list in a grid, edited row by row and stored in one
// registration. The logic lives in SelectionListEditor, the SQL in
// SelectionListEditorQueries.

#include "core/admin/SelectionListEditor.h"
#include "core/widgets/SpokenWindow.h"

class QAction;
class QMenuBar;

namespace quenlar {

class SpokenGrid;

class TCetcselectF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TCetcselectF(QWidget *parent = nullptr);

    void FileClick(int tag);
    void idouClick();

    const SelectionListEditor &editor() const { return m_editor; }
    SpokenGrid *Grid1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *addg = nullptr;
    QAction *teiseig = nullptr;
    QAction *accessclear = nullptr;
    QAction *tourokug = nullptr;
    QAction *Delete1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *idoug = nullptr;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void FormActivate() override;

private:
    void fillGrid();
    void moveCursor(int column, int row);
    void updateCommands();
    void speakRow(const QString &prefix);
    void store();
    int row() const;
    int column() const;

    SelectionListEditor m_editor;
    bool m_filling = false;
    bool m_closingAsked = false;
};

// Registers the list editor with the dispatcher.
void registerSelectionListEditor();

} // namespace quenlar
