#pragma once
// The enlarged viewer TAsetumeimemoF (caption the memo's caption) of long
// memo texts and setumeimemoopen, which shows a
// memo by the memo display mode of kihon: 0 not at all, 1 in the viewer,
// 2 in the outside accessible editor.
//
// The outside editor is the command of the installation setting "editor"
// (a program and its arguments, e.g. "/usr/bin/myedit /endesc"); the work
// file's path is added as the last argument. The file lies in a private
// work folder and is removed after the editor has ended, whatever happened.

#include "core/widgets/SpokenWindow.h"

#include <QList>
#include <QString>

class QAction;
class QMenuBar;
class QPlainTextEdit;

namespace quenlar {

// Font size of a viewer level (1 to 8) from "12,16,20,30,40,50,68,82";
// a level outside gives that of level 1.
int memoFontSizeForLevel(int level);

// The work file's name.
extern const QString kMemoWorkFileName;

// Writes the text to the work file, runs the editor command of the settings
// on it and waits. False (and *error says why) when no editor is set, the
// file could not be written or the editor did not start.
bool openMemoInOutsideEditor(const QString &text, QString *error = nullptr);

// arguments: memo text, caption.
void setumeimemoopen(const QString &text, const QString &caption);

class TAsetumeimemoF : public SpokenDialog {
    Q_OBJECT
public:
    TAsetumeimemoF(const QString &text, const QString &caption, QWidget *parent = nullptr);

    QPlainTextEdit *memo() const { return Memo1; }
    QList<QAction *> levelItems() const { return m_levelItems; }
    QAction *closeItem() const { return m_closeItem; }
    int level() const { return m_level; }

    // A level item (Tag 1 to 8).
    void kakudaiClick(QAction *item);

private:
    void setLevel(int level);

    QPlainTextEdit *Memo1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *m_closeItem = nullptr;
    QList<QAction *> m_levelItems;
    int m_level = 1;
};

} // namespace quenlar
