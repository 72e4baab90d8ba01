#pragma once
// The check list TChkListSelectF (window kind "チェックリスト", caption the
// request's) of the treatment check-list field: every entry of the list
// 'clist1' in reading order with a tick, the ticked entries in a list box
// beside it. The request brings the ticked ids; Enter answers the ids ticked
// then, in grid order (none when every tick was removed, so the field can be
// emptied); any other way out answers nothing.

#include "core/data/DialogRequests.h"
#include "core/widgets/SpokenWindow.h"

#include "core/dialogs/ListPicker.h"

#include <QList>
#include <QString>

class QAction;
class QListWidget;

namespace quenlar {

class SpokenGrid;

// One ticked entry beside the grid.
struct InputType1 {
    qint32 id = 0;
    QString name;
    QString reading;
};

struct CheckRow {
    QString initial;   // the first character of the reading
    bool ticked = false;
    QString name;
    QString reading;
    int id = 0;
    QString key;
};

class CheckListModel {
public:
    static QString initialOf(const QString &reading);

    // Entries in any order; the rows are sorted by reading (code point).
    void build(const QList<EtcEntry> &entries, const QList<int> &tickedIds);

    const QList<CheckRow> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    QList<InputType1> tickedEntries() const;
    // The ids of the ticked rows in grid order.
    QList<int> answer() const;

    void toggle(int row);
    // Unticks the row of the id; false when no ticked row has it.
    bool untick(int id);
    // First and last row of the run with the same initial as row.
    int runFirst(int row) const;
    int runLast(int row) const;
    // The next row with the key after row, then from the first; -1 when none.
    int nextByKey(int row, const QString &key) const;

    // What a row says in a column: the initial in column 0, else the check
    // word, a blank and the reading (a prefix and a blank before it).
    QString rowText(const QString &prefix, int row, int column) const;
    // What a cell says on a left or right move: the initial in column 0,
    // else the check word, a blank and the name.
    QString cellText(int row, int column) const;

private:
    QList<CheckRow> m_rows;
};

class TChkListSelectF : public SpokenDialog {
    Q_OBJECT
public:
    TChkListSelectF(const CheckListRequest &request, const quenlar::WindowContext &context, QWidget *parent = nullptr);

    quenlar::SpokenGrid *grid() const { return Grid1; }
    QListWidget *listBox() const { return ListBox1; }
    QAction *removeItem() const { return listhazusug; }
    const quenlar::CheckListModel &model() const { return m_model; }
    const QList<InputType1> &tickedEntries() const { return m_ticked; }

    void listhazusugClick();
    bool WMKEYDOWN(QWidget *receiver, QKeyEvent *event);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGrid();
    void rebuildList();
    int dataRow() const;       // current row from 0, -1 when none
    void speak(const QString &text);
    bool gridKey(QKeyEvent *event);
    bool listKey(QKeyEvent *event);

    quenlar::SpokenGrid *Grid1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QAction *listhazusug = nullptr;
    quenlar::CheckListModel m_model;
    QList<InputType1> m_ticked;
    QString m_caption;
};

} // namespace quenlar
