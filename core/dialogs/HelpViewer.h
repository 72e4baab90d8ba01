#pragma once
// The help viewer TAHelpF (caption "ヘルプ") and the F1 help of every window.
//
// The system's help is one text file in the program folder (help file base
// name of kihon + ".txt", UTF-8 or CP932). Its first line is a title and is
// skipped; "■" opens a big heading (大目次), "◆" a small heading (小目次)
// under the big heading opened last, "●" lines are remarks and skipped, and
// every other non-empty line is a body line of the heading opened last.
//
// The viewer shows the contents in a grid (big headings merged down column
// 0, small headings in column 1, one row per small heading) and the text of
// the heading under the cursor in a read-only pane. Every move is spoken;
// entering the pane reads its whole text.

#include "core/widgets/SpokenWindow.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QPlainTextEdit;
class QSplitter;

namespace quenlar {

class SpokenGrid;

// One small heading of the contents.
struct HelpSet {
    QString title;
    QString body;
    qint32 bigIndex = -1; // the big heading opened last (-1 before any)
};

// The contents of a help file, without any widget.
class HelpContents {
public:
    static HelpContents parse(const QString &fileText);

    QList<HelpSet> entries;
    QStringList bigTitles;
    QStringList bigBodies;

    // Empty for an index outside the lists (an entry before any big heading).
    QString bigTitle(int bigIndex) const;
    QString bigBody(int bigIndex) const;
    // The big heading of the entry in that row; -1 when the row has no entry.
    int bigIndexOfRow(int row) const;
    // The first big heading whose title is the topic (else the first that
    // contains it); -1 when none or the topic is empty.
    int findBigHeading(const QString &topic) const;
    // The first row under a big heading; -1 when it has no small heading.
    int firstRowOfBigHeading(int bigIndex) const;
};

// What the viewer says, as plain functions of the contents.
class HelpAnnouncements {
public:
    static const QString kBigWord;     // "大目次　"
    static const QString kSmallWord;   // "小目次　"
    static const QString kColumnWords; // "大目次 ,小目次 "

    // The grid gains the focus.
    static QString gridEntered(const HelpContents &contents, int row, int column);
    // The cursor moved from oldRow to newRow within a column.
    static QString rowChanged(const HelpContents &contents, int oldRow, int newRow, int column);
    // Up or Down at an edge (nothing is said for a move that happens).
    static QString upDownAtEdge(const HelpContents &contents, int row, int column, bool up);
    // Left or Right: the cell reached, with the edge word at an edge.
    static QString leftRight(const HelpContents &contents, int row, int column, bool left);
};

// The help file: program folder + "/" + help file base name + ".txt",
// found without regard to letter case.
QString HelpFilePath();

class TAHelpF : public SpokenDialog {
    Q_OBJECT
public:
    // topic: the big heading to open at (empty: the first). ShowTopicHelp
    // shows it modally and frees it when it closes.
    explicit TAHelpF(const QString &topic = QString(), QWidget *parent = nullptr);

    quenlar::SpokenGrid *grid() const { return Grid1; }
    QPlainTextEdit *memo() const { return Memo1; }
    const quenlar::HelpContents &contents() const { return m_contents; }
    bool activated() const { return m_activated; }

    // Steps of the window, public for the window's own handlers and tests.
    void HelpDataSet();
    void HelpHyoji();
    void FormActivate() override;
    void Grid1Enter();
    void Grid1Click();
    void Grid1RowChanging(int oldRow, int newRow);
    void Memo1Enter();
    // The text pane says the line its cursor reached (Up, Down, Page Up and
    // Down, Ctrl+Home, Ctrl+End) with the edge word when it could not move;
    // Home and End say where the cursor went.
    void Memo1CursorMoved(int key, bool ctrl, int positionBefore);
    QString memoLineAtCursor() const;
    void GridUpDown(int key);
    void GridLeftRigth(int key);
    void Grid1EndColumnSize(int column);
    // The key handler of the grid, the pane and the window; true when the key was used up.
    bool WMKEYDOWN(QWidget *receiver, QKeyEvent *event);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restoreColumnWidths();
    // The run of rows of column 0 that holds the row (merged cell).
    std::pair<int, int> bigRunOf(int row) const;
    int entryCount() const { return int(m_contents.entries.size()); }

    quenlar::SpokenGrid *Grid1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QSplitter *Splitter1 = nullptr;

    quenlar::HelpContents m_contents;
    QString m_widthFieldList;
    int m_startBig = 0;
    int m_sizedColumn = -1;
    // The row Left was pressed on in column 1, so Right out of the merged
    // big-heading cell returns to it; -1 once the cursor has moved on.
    int m_rowLeftFromColumn1 = -1;
};

// Opens the help file in the viewer and returns when it has closed; with no
// help file shows "ヘルプファイル(<base name>)がありません". A window's F1
// passes its topic (its kind word or caption) to open at its own heading.
void ShowTopicHelp();
void ShowTopicHelp(const QString &topic);

} // namespace quenlar
