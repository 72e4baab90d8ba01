#pragma once
// The layout being designed in the print-layout designer (TInsatSet1F),
// without widgets: the grid rows read from and written back to the print
// definition text, the edits a blind operator makes by keys (choices,
// numbers, moves, copy and paste), the texts handed to the control and
// block editors and what each row says.
//
// A row is 項目 / データ / fi: a page setting (fi "基本", 項目 its key,
// データ its value), a control (fi its type, 項目 its name, データ its
// properties) or a block (fi and 項目 "差出住所" or "明細設定"). Row 0 holds
// 印刷分類 and always stays first.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlar {

struct ControlEditAnswer;
struct ControlEditRequest;

struct DesignRow {
    QString item;    // 項目
    QString data;    // データ
    QString fi;      // 基本, a control type, 差出住所 or 明細設定

    bool isPage() const { return fi == QStringLiteral("基本"); }
    bool isBlock() const;
    bool isControl() const { return !isPage() && !isBlock(); }
    bool operator==(const DesignRow &other) const = default;
};

namespace designer {
// The control types a definition line may carry.
const QStringList &ControlTypes();
// The types the コントロール作成 menu offers, in its order.
const QStringList &CreatableTypes();
// The choices of a page setting stepped by Space (empty for other keys).
QStringList ChoicesOf(const QString &key);
// True for the counts typed as whole numbers (縦分割数, 横分割数).
bool IsCountKey(const QString &key);
// A control type as it is said: the line types keep Latin names in the
// definition text, the operator hears "縦線" and "横線".
QString SpokenType(const QString &type);
} // namespace designer

// Definition lines up to "[基本定義]" or the end. A print job's parameter
// head ("[印刷定義]", 基本定義名=, 印刷チェック=) is skipped, so a layout
// handed over in print-change mode reads as its definition.
QList<DesignRow> ReadDesignRows(const QString &text);
// The rows of a new layout: the kind's template section of the common
// print settings, from its second line on.
QList<DesignRow> TemplateDesignRows(const QString &commonSettings, const QString &kind);
// One definition line per row, numbered from 1, joined by CR LF.
QString WriteDesignRows(const QList<DesignRow> &rows);
// The definition line of row index (from 0), and those of all rows.
QString DesignRowLine(int index, const DesignRow &row);
QStringList DesignRowLines(const QList<DesignRow> &rows);
// The variables list (変数定義 of "[基本定義]").
QString DesignVariables(const QString &text);
// The parameter text of the live preview.
QString DesignPreviewParameter(const QString &kind, const QList<DesignRow> &rows);

// What a row says: page settings and blocks their number, name and value; a
// control its number, name, type, position and size in millimetres.
QString RowSpeech(int index, const DesignRow &row);
// Where a control stands: "左 12.00ミリ 上 30.00ミリ" (empty without 左/上).
QString PositionSpeech(const DesignRow &row);

// The control editor's request: a correction of a row, or a new control of a type.
ControlEditRequest ControlEditorRequest(const QString &variables, const DesignRow *correcting, const QString &newType);
// The control editor's answer as a row; nothing for a type the designer has no row for.
std::optional<DesignRow> ControlAnswerRow(const ControlEditAnswer &answer);
// The same from its text "0,type,name;properties".
std::optional<DesignRow> ControlAnswerRow(const QString &answer);

// The value of a property of a control or block row (empty when absent).
QString RowProperty(const DesignRow &row, const QString &key);
// The row with one property set (added at the end when absent).
DesignRow WithRowProperty(const DesignRow &row, const QString &key, const QString &value);

class PrintLayoutDesign
{
public:
    PrintLayoutDesign() = default;
    explicit PrintLayoutDesign(QList<DesignRow> rows)
        : m_rows(std::move(rows))
    {
    }

    const QList<DesignRow> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    const DesignRow &row(int index) const { return m_rows.at(index); }
    QString definitionText() const { return WriteDesignRows(m_rows); }
    bool changed() const { return m_changed; }
    void setChanged(bool on) { m_changed = on; }

    // Space (forward) or Shift+Space on a choice row: the new value's words
    // ("用紙を葉書に変更"); nothing for a row without choices or row 0.
    std::optional<QString> stepChoice(int index, bool forward);
    // Whether a row's value is typed in (row 0 never is).
    bool isTypedValue(int index) const;
    // Stores a typed value: counts as typed (digits only), others as a
    // length with two decimals. False (the cell unchanged) for a value
    // that is no number.
    bool setTypedValue(int index, const QString &text);

    // A control row added at the end or replacing row index; its index.
    int putControl(const DesignRow &row, int index = -1);
    void setData(int index, const QString &data);

    // Deleting: page settings (row 0 among them) stay; refused with the reason.
    std::optional<QString> refuseDelete(int index) const;
    bool deleteRow(int index);
    // Moving a row to another place; nothing moves to or from row 0.
    bool moveRow(int from, int to);
    // Moving a control by hundredths of a millimetre (左 and 上).
    bool nudge(int index, int dx, int dy);

    // Copy keeps the controls of the range as rows; the message to show.
    QString copy(int first, int last);
    bool canPaste() const { return !m_buffer.isEmpty(); }
    const QList<DesignRow> &copied() const { return m_buffer; }
    // Appends the copied rows; the message to show.
    QString paste();

private:
    QList<DesignRow> m_rows;
    QList<DesignRow> m_buffer;
    bool m_changed = false;
};

} // namespace quenlar
