#pragma once
// The field-definition editor TCTeigiSetF (window kind "定義設定", handed the
// record kind's block number; caption the kind's title + " 定義設定"): the
// fields of one block of this computer's definition text in a grid, stored
// back with 登録 and reloaded into the definition table. The logic lives in
// FieldDefinitionEditor.

#include "core/admin/FieldDefinitionEditor.h"
#include "core/widgets/SpokenWindow.h"

class QAction;
class QMenu;
class QMenuBar;

namespace quenlar {

class SpokenGrid;

class TCTeigiSetF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TCTeigiSetF(QWidget *parent = nullptr);

    void FileClick(int tag);

    const FieldDefinitionEditor &editor() const { return m_editor; }
    SpokenGrid *Grid1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *teiseig = nullptr;
    QAction *tourokug = nullptr;
    QAction *Exit1 = nullptr;
    QAction *idoug = nullptr;
    QAction *cellWg = nullptr;
    QMenu *hyoji = nullptr;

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
    void moveField();
    int row() const;
    int column() const;

    FieldDefinitionEditor m_editor;
    bool m_filling = false;
};

void registerFieldDefinitionEditor();

} // namespace quenlar
