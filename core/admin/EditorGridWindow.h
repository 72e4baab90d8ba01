#pragma once
// What the row editors share (分類設定 TCetcselectF, 定義設定 TCTeigiSetF):
// a maximised window, a menu bar of commands whose Tags go to FileClick,
// and one spoken grid showing the editor's rows from 1. The grid is filled
// again after every edit without moving the cursor; a click on a check box
// is an edit of its row; the arrows, Home and End move and speak alike in
// both; closing with edits not registered asks first.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include <QKeySequence>

#include <optional>

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;

namespace quenlar {

class SpokenGrid;

class EditorGridWindow : public SpokenDialog
{
    Q_OBJECT
public:
    virtual void FileClick(int tag) = 0;

    SpokenGrid *Grid1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *teiseig = nullptr;
    QAction *tourokug = nullptr;
    QAction *Exit1 = nullptr;
    QAction *idoug = nullptr;

protected:
    EditorGridWindow(const QString &objectName, const QString &helpTopic, const WindowContext &context,
                     QWidget *parent);

    // A menu command whose Tag goes to FileClick.
    QAction *addCommand(QMenu *menu, const QString &name, const QString &caption, int tag,
                        const QKeySequence &key = {});
    // The grid with the editor's column titles, under the menu bar.
    void buildGrid(const QString &accessibleName);
    // Fills the grid and puts the cursor on the first row, speech stopped.
    void showRows();

    // ---- the editor behind the grid ----------------------------------------
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnTitle(int column) const = 0;
    virtual QString cellText(int row, int column) const = 0;
    // The cell as Left and Right say it.
    virtual QString cellSpeech(int row, int column) const = 0;
    // What End says of the row.
    virtual QString endSpeech(int row) const = 0;
    // The check box of a cell, checked or not; nothing where there is none.
    virtual std::optional<bool> box(int row, int column) const = 0;
    // A click set the box to `checked`: the box's new state when the row
    // took it, nothing when it did not.
    virtual std::optional<bool> clickBox(int row, int column, bool checked) = 0;
    virtual bool changed() const = 0;
    // The last column the cursor stands on, and the last the keys move to.
    virtual int lastColumn() const = 0;
    virtual int lastMoveColumn() const { return lastColumn(); }
    // What Up says on the first row.
    virtual QString topEdge() const;
    // The discard question of a close with edits not registered.
    virtual QString closeQuestion() const = 0;
    virtual void updateCommands() = 0;
    virtual void speakRow(const QString &prefix) = 0;

    int row() const;
    int column() const;
    void fillGrid();
    void moveCursor(int column, int row);
    // Arrows, Home and End; true when the key was one of them.
    bool moveKey(QKeyEvent *event);
    // Closes without the discard question: the operator has answered it.
    void closeAnswered();
    void closeEvent(QCloseEvent *event) override;

    const WindowContext m_context;
    bool m_filling = false;

private:
    bool m_closingAsked = false;
};

// The grid over an editor class that names its rows, columns and cells
// alike (FieldDefinitionEditor, SelectionListEditor).
template <class Editor>
class EditorGridOf : public EditorGridWindow
{
public:
    const Editor &editor() const { return m_editor; }

protected:
    template <class Request>
    EditorGridOf(const QString &objectName, const QString &helpTopic, const Request &request,
                 const WindowContext &context, QWidget *parent)
        : EditorGridWindow(objectName, helpTopic, context, parent)
        , m_editor(request)
    {
    }

    int rowCount() const override { return m_editor.rowCount(); }
    int columnCount() const override { return int(m_editor.columns().size()); }
    QString columnTitle(int column) const override { return m_editor.columns().at(column).title; }
    QString cellText(int row, int column) const override { return m_editor.cellText(row, column); }
    QString cellSpeech(int row, int column) const override { return m_editor.cellSpeech(row, column); }
    bool changed() const override { return m_editor.changed(); }

    Editor m_editor;
};

} // namespace quenlar
