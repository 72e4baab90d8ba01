#pragma once
// What the list editor TCetcselectF does, without its widgets: the rows of
// one selection list (an ETC_T list, or the details of one treatment item)
// with their states, the edits the operator makes, what each row says, and
// the writes one registration makes.
//
// Rows are addressed as the grid shows them, from 1. A list whose first
// entry reads "登録なし" keeps that entry as row 1 numbered 0: it is never
// corrected, deleted, moved or written back. An empty list shows one row
// without a state (for details it reads "未登録").

#include "core/data/ListEditorRequest.h"

#include <QHash>
#include <QList>
#include <QString>

namespace quenlar {

enum class ListRowState { None, Stored, New, Corrected, Deleted };
// 既存, 新規, 訂正, 削除; empty for a row without a state.
QString listRowStateWord(ListRowState state);

struct ListEditorRow {
    int idno = 0;          // 0: not stored yet
    int id = 0;            // list-local id (new rows get theirs when stored)
    QString furi;
    QString str;
    QString key;
    int kingaku = 0;
    bool chk = false;
    int sortno = 0;
    ListRowState state = ListRowState::None;
};

// One statement of a registration, in the order they run: inserts and
// updates in grid order, then the deletions. An update writes the sort
// number and only the values that differ from the entry as it was read,
// and those only while the table still holds what was read.
struct ListWrite {
    enum Kind { Insert, Update, Delete };
    Kind kind = Update;
    ListEditorRow row;
    int sortno = 0;
    ListEditorRow loaded;   // an update's entry as read at opening
};

class SelectionListEditor
{
public:
    explicit SelectionListEditor(const ListEditorRequest &request);

    // The stored entries in sort order.
    void load(const QList<ListEditorRow> &stored);

    const ListEditorRequest &request() const { return m_request; }
    const QList<ListEditorColumn> &columns() const { return m_columns; }
    int columnOf(const QString &field) const;   // -1 when absent
    bool hasKeyColumn() const { return columnOf(QStringLiteral("key")) >= 0; }

    int rowCount() const { return m_rows.size(); }
    const ListEditorRow &row(int row) const { return m_rows.at(row - 1); }
    bool leadingNone() const { return m_leadingNone; }
    // The row is the leading 登録なし entry.
    bool isNoneRow(int row) const { return m_leadingNone && row == 1; }
    // The list holds no entry: the one row is the placeholder.
    bool isPlaceholder() const;
    // The number column 0 shows.
    QString numberText(int row) const;
    // The text of a cell as the grid shows it ("" for the check box column).
    QString cellText(int row, int column) const;

    // Unsaved changes (登録 enabled).
    bool changed() const { return m_changed; }

    bool canCorrect(int row, int column) const;
    bool canDelete(int row) const;
    bool canMove() const;
    bool canClearKey(int row) const;

    // The input dialog's parameter text for 追加 (add true) or 訂正 of a cell.
    QString inputParameters(bool add, int row, int column) const;
    // 追加: a new row with the text; returns its row.
    // Why a typed value cannot be taken (empty when it can): an amount the
    // column cannot hold. add: the new row's first column, else column.
    QString refusalOf(bool add, int column, const QString &text) const;
    int add(const QString &text);
    // 訂正: the answer into a furi, str or kingaku cell.
    bool correct(int row, int column, const QString &text);
    // 表示 check box; false on the 登録なし row.
    bool toggleShown(int row);
    // Access keys A-Z.
    bool setAccessKey(int row, QChar letter);
    bool clearAccessKey(int row);

    // 削除: the action word ("行クリア", "削除" or "削除クリア") of the row.
    QString deleteWord(int row) const;
    // Carries out the 削除 action; returns the row the cursor stays on.
    int applyDelete(int row);

    // 移動: the picker's comma list for moving the row.
    QString moveList(int row) const;
    // Moves the row to the movable position (from 1); returns its new row.
    int move(int row, int position);

    // The writes of a registration (new rows carry id 0).
    QList<ListWrite> writes() const;
    // After a registration: nothing is unsaved any more.
    void registered() { m_changed = false; }

    // A row read from the given column on; prefix first.
    QString rowText(const QString &prefix, int row, int fromColumn) const;
    // The cell reached by Left or Right.
    QString cellSpeech(int row, int column) const;
    // The last column's title, a blank and the state (End).
    QString stateSpeech(int row) const;

private:
    void markCorrected(int row);
    int firstMovableRow() const { return m_leadingNone ? 2 : 1; }
    void resetToPlaceholder();

    ListEditorRequest m_request;
    QList<ListEditorColumn> m_columns;
    QList<ListEditorRow> m_rows;
    // The stored entries as read, by idno.
    QHash<int, ListEditorRow> m_loaded;
    bool m_leadingNone = false;
    bool m_changed = false;
};

} // namespace quenlar
