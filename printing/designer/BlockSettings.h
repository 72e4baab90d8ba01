#pragma once
// The block editor's logic (TInsatujyuusyoSetF), without widgets: the
// inputs of the sender-address block ("差出住所") and the detail-table block
// ("明細設定") laid out from their layout in the common print settings, the
// column grids of the detail table, and the answer text written back into
// the designer's row.
//
// A layout line that is one of 印刷, フォント名, 文字方向 makes one list; a
// line name=items makes one input per item, named name + item (a number,
// a read-only address text for names ending in データ, a list when the name
// holds 印刷). The item "=" of 設定 stands for the column grids.

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

struct BlockInput {
    enum class Kind { Number, AddressText, Choice };
    QString name;            // the property name, also the label
    Kind kind = Kind::Number;
    QString value;
    QStringList choices;     // lists
    int layoutRow = 0;       // the line of the layout it stands on
};

struct ColumnGridColumn {
    QString name;
    QString width = QStringLiteral("0.00");
    QString align = QStringLiteral("左");
};

struct ColumnGrid {
    QString caption;         // "項目n段" or "合計行"
    bool total = false;
    bool alignRow = false;   // the grid has the "文字位置" row
    QList<ColumnGridColumn> columns;
    QString height = QStringLiteral("0.00");   // セル高: the heading row's height
    // The row names of the grid, top down.
    QStringList rowNames() const;
};

struct BlockEditorInput {
    QString title;
    QString item;            // 差出住所 or 明細設定
    QString data;            // the row's properties
    QString layout;          // the section of the common settings named by item
    QString handOver;        // the designer's sample records ("[項目]")
    QStringList senders;     // names of the "差出設定" rows
};

// The address parts the sender block shows: 郵便, 住所1, … (the input name without データ).
QString SenderKeyOfPart(const QString &part);

class BlockSettings
{
public:
    explicit BlockSettings(const BlockEditorInput &input);

    const QString &caption() const { return m_caption; }
    const QString &item() const { return m_item; }
    QList<BlockInput> &inputs() { return m_inputs; }
    const QList<BlockInput> &inputs() const { return m_inputs; }
    QList<ColumnGrid> &grids() { return m_grids; }
    const QList<ColumnGrid> &grids() const { return m_grids; }
    int indexOf(const QString &name) const;

    // The chosen sender (印刷) or empty for "しない".
    QString chosenSender() const;
    // Fills the read-only address texts from a sender's "[差出]" text.
    void showSender(const QString &senderMemo);
    // After 文字方向 changed: the font list for that direction, keeping a
    // face of the same name.
    void refillFonts();
    // A number input left: two decimals, "0.00" when empty; false (value
    // kept) when it is no number.
    bool setNumber(int index, const QString &text);
    // Steps a grid's alignment cell through 左, 中, 右.
    QString stepAlign(int grid, int column, bool forward);
    // A grid cell typed in: row 0 name, row 1 width (two decimals).
    bool setGridCell(int grid, int row, int column, const QString &text);

    // The properties text that becomes the row's データ.
    QString answer() const;

private:
    QString m_caption;
    QString m_item;
    QList<BlockInput> m_inputs;
    QList<ColumnGrid> m_grids;
};

} // namespace quenlar
