#pragma once
// What the field-definition editor TCTeigiSetF does, without its widgets:
// the field lines of one numbered block of this computer's definition text
// as grid rows, the edits of their attributes, what a row says, and the
// block written back into the text. Rows and columns are addressed as the
// grid shows them (rows from 1, column 0 the line number).

#include <QList>
#include <QString>

namespace quenlar {

class DbSession;

struct DefinitionColumn {
    enum Kind { Number, Field, Text, Check, Cycle, Fixed, Attributes };
    Kind kind = Text;
    QString title;
    QString attribute;   // the key in the attribute list (empty for Number, Field, Attributes)
    QString widthKey;    // the key of the column's width (empty for the attribute list)
};

struct DefinitionRow {
    int lineNumber = 0;   // the line's place in the block when it was read
    QString fieldName;
    QString attributes;   // the attribute list as edited
};

class FieldDefinitionEditor
{
public:
    explicit FieldDefinitionEditor(int block);

    // Takes the lines of the block from the whole definition text.
    void load(const QString &definitionText);

    int block() const { return m_block; }
    const QList<DefinitionColumn> &columns() const { return m_columns; }
    int columnOf(const QString &title) const;   // -1 when absent
    // The last column the cursor reaches (the one before co).
    int lastSelectableColumn() const;
    // The width keys of the shown columns in order, joined by ",".
    QString widthKeys() const;

    int rowCount() const { return m_rows.size(); }
    const DefinitionRow &row(int row) const { return m_rows.at(row - 1); }
    QString cellText(int row, int column) const;
    bool isChecked(int row, int column) const;
    // The name the row is known by: its display name, else its built-in name.
    QString displayName(int row) const;

    bool changed() const { return m_changed; }
    void registered() { m_changed = false; }

    // 訂正: the 設定名 column, and the 単位 column of snum and sstr fields.
    bool canCorrect(int row, int column) const;
    QString inputParameters(int row, int column, int controlWidth) const;
    // The answer of 訂正 into the cell and its attribute. "," and "=" become
    // "，" and "＝" and line breaks are dropped, so a name never cuts the line.
    bool setText(int row, int column, const QString &answer);
    static QString safeValue(const QString &typed);
    // A check box column: toggles it; false elsewhere.
    bool toggle(int row, int column);
    // Space: 並び cycles 左,中,右; ｽｸﾛｰﾙ of memo fields 両方,垂直 and of
    // koumoku fields なし,垂直; false elsewhere.
    bool cycle(int row, int column);

    // 項目移動: the picker's list of display names.
    QString moveList() const;
    int move(int row, int position);

    // "[n]", the field lines in grid order and "[END]", joined by CR LF.
    QString blockText() const;
    // The definition text with this block replaced and every other block kept.
    QString replacedIn(const QString &definitionText) const;

    // A row from the column on, prefix first.
    QString rowText(const QString &prefix, int row, int fromColumn) const;
    // The cell reached by Left or Right: number; title and check word; title and text.
    QString cellSpeech(int row, int column) const;

private:
    QString attribute(int row, const QString &key) const;
    void setAttribute(int row, const QString &key, const QString &value);

    int m_block;
    QList<DefinitionColumn> m_columns;
    QList<DefinitionRow> m_rows;
    bool m_changed = false;
};

// Stores the editor's block into this computer's definition text: the text
// is read again and written only while nobody changed it in between (else
// read again), so other blocks edited meanwhile on another computer survive.
// Database errors throw "ロールバックしました:" + the engine's message.
void StoreDefinitionBlock(DbSession &session, const QString &computerName, const FieldDefinitionEditor &editor);

} // namespace quenlar
