/*
 * Builds the block editor's model from a row's property text and the layout section of the common
 * print settings: the constructor lays out inputs with starting values and, for the 明細設定 block,
 * one ColumnGrid per column group plus a totals grid when the sample records have a total row. The
 * window then edits m_inputs and m_grids only through setNumber, setGridCell, stepAlign,
 * showSender and refillFonts, which reject malformed numbers and keep the stored value. answer()
 * writes the inputs back as name=value pairs in layout order, followed for the detail block by the
 * 設定 groups and the ",合計=" totals text that the constructor splits apart again.
 */
#include "printing/designer/BlockSettings.h"

#include "core/helpers/ParamText.h"
#include "platform/print/FontMap.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintRecordData.h"

#include <QHash>

namespace quenlar {

namespace {

const QString kSender = QStringLiteral("差出住所");
const QString kDetail = QStringLiteral("明細設定");
// The one property that holds every grid; the constructor keeps it out of the inputs and answer()
// writes it last.
const QString kGroupsKey = QStringLiteral("設定");
// Separates the heading groups from the totals group inside the 設定 value; answer() writes it and
// the constructor splits on its first occurrence.
const QString kTotalsMark = QStringLiteral(",合計=");
// The order matters: stepAlign cycles through these three by index modulo 3.
const QStringList kAligns = {QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")};

// Goes through hundredths, so any accepted text comes back with exactly two decimals; an empty
// result means the text was rejected, and callers treat it as invalid input.
QString twoDecimals(const QString &text)
{
    const std::optional<int> h = MmToHundredths(text);
    return h ? HundredthsToMm(*h) : QString();
}

// "name|width|align;…H=height" as the grid shows it.
void readGroup(const QString &text, QList<ColumnGridColumn> &columns, QString &height)
{
    // Splits a group at "H=": "品名|30.00|左;数量|10.00H=5.00" gives a body of two cells and a height
    // of "5.00". An empty text after "H=" keeps the height already set.
    const int h = text.indexOf(QStringLiteral("H="));
    const QString body = h < 0 ? text : text.left(h);
    if (h >= 0 && !text.mid(h + 2).isEmpty())
        height = text.mid(h + 2);
    if (body.isEmpty())
        return;
    const QStringList cells = body.split(u';');
    for (int c = 0; c < cells.size(); ++c) {
        const QStringList parts = cells.at(c).split(u'|');
        // Pads the list so a stored group with more cells than handed-over names still gets a
        // column for each cell.
        while (columns.size() <= c)
            columns << ColumnGridColumn{};
        // Names from the sample records win; a stored name only fills a column that has none. A
        // stored width or alignment replaces the default only when it is non-empty.
        if (columns[c].name.isEmpty())
            columns[c].name = parts.value(0);
        if (!parts.value(1).isEmpty())
            columns[c].width = parts.value(1);
        if (!parts.value(2).isEmpty())
            columns[c].align = parts.value(2);
    }
}

// A column name sits between the "|", ";", "," and "H=" of its groups: none
// may cut it, whether typed here or handed over by the feeder.
QString columnName(const QString &text)
{
    // The separators are replaced by other characters, and "H=" gets a different equals sign, so
    // readGroup can never split inside a name.
    QString name = StripLineBreaks(text);
    name.replace(u'|', QChar(0xFF5C)).replace(u';', QChar(0xFF1B)).replace(u',', QChar(0x3001));
    name.replace(QStringLiteral("H="), QStringLiteral("H＝"));
    return name;
}

// The alignment is written only for grids with an alignment row; readGroup then leaves the 左
// default for the others. The height is always appended, so a grid without columns writes "H="
// plus its height.
QString writeGroup(const ColumnGrid &grid)
{
    QStringList columns;
    for (const ColumnGridColumn &c : grid.columns) {
        QStringList cells = {columnName(c.name), c.width};
        if (grid.alignRow)
            cells << c.align;
        columns << cells.join(u'|');
    }
    return columns.join(u';') + QStringLiteral("H=") + grid.height;
}

} // namespace

// The first two rows are typed in through setGridCell (row 0 name, row 1 width); the 文字位置 row is
// changed only by stepAlign.
QStringList ColumnGrid::rowNames() const
{
    QStringList names = {QStringLiteral("項目名"), QStringLiteral("幅")};
    if (alignRow)
        names << QStringLiteral("文字位置");
    return names;
}

// Only 郵便 is renamed; every other part is already the key in the sender's section.
QString SenderKeyOfPart(const QString &part)
{
    return part == QStringLiteral("郵便") ? QStringLiteral("郵便番号") : part;
}

// For example, title "請求書" and item 明細設定 give the caption "請求書の 明細設定の設定".
BlockSettings::BlockSettings(const BlockEditorInput &input)
    // A layout without a title yet is named by its item alone.
    : m_caption((input.title.isEmpty() ? QString() : input.title + QStringLiteral("の ")) + input.item
                + QStringLiteral("の設定"))
    , m_item(input.item)
{
    // The first occurrence of a key wins. 設定 is kept apart as raw text, and hasGroups records that
    // it was present even when its value is empty.
    QHash<QString, QString> values;
    QString groupsText;
    bool hasGroups = false;
    for (const DefinitionProperty &p : ParseProperties(input.data)) {
        if (p.key == kGroupsKey) {
            groupsText = p.value;
            hasGroups = true;
        } else if (!values.contains(p.key)) {
            values.insert(p.key, p.value);
        }
    }

    bool wantsGrids = false;
    int row = 0;
    // Each non-empty layout line that yields inputs takes the next row number; a line that yields
    // none, such as the 設定 line, takes no row.
    for (const QString &raw : SplitLines(input.layout)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        QList<BlockInput> made;
        // The check is a substring test against this list text: a line without "=" that is found
        // in it becomes one list input named by the whole line.
        if (QStringLiteral("印刷,フォント名,文字方向").contains(line) && !line.contains(u'=')) {
            made << BlockInput{line, BlockInput::Kind::Choice, values.value(line), {}, row};
        } else {
            const int eq = line.indexOf(u'=');
            const QString name = eq < 0 ? line : line.left(eq);
            const QString items = eq < 0 ? QString() : line.mid(eq + 1);
            // A line "フォント=高さ,幅" gives the inputs "フォント高さ" and "フォント幅". A line without "=" has one
            // empty item and gives a single input named by the line.
            for (const QString &item : items.split(u',')) {
                const QString full = name + item;
                // The 設定 line's empty item (a line "設定=") marks that the grids are wanted and adds
                // no input.
                if ((full + u'=').contains(QStringLiteral("設定=")) && name == kGroupsKey) {
                    wantsGrids = true;
                    continue;
                }
                BlockInput in{full, BlockInput::Kind::Number, values.value(full), {}, row};
                // Names ending in データ become address texts; otherwise a name holding 印刷 becomes a
                // list; anything else stays a number.
                if (full.endsWith(QStringLiteral("データ")))
                    in.kind = BlockInput::Kind::AddressText;
                else if (full.contains(QStringLiteral("印刷")))
                    in.kind = BlockInput::Kind::Choice;
                made << in;
            }
        }
        if (made.isEmpty())
            continue;
        m_inputs << made;
        ++row;
    }
    // The detail block always gets a 項目文字高 input. It is placed right after フォント高さ on that input's
    // layout row, or, when there is no フォント高さ, appended on the next unused row.
    if (m_item == kDetail && indexOf(QStringLiteral("項目文字高")) < 0) {
        const int at = indexOf(QStringLiteral("フォント高さ"));
        BlockInput heading{QStringLiteral("項目文字高"), BlockInput::Kind::Number, values.value(QStringLiteral("項目文字高")),
                           {}, at < 0 ? row : m_inputs.at(at).layoutRow};
        m_inputs.insert(at < 0 ? m_inputs.size() : at + 1, heading);
    }

    // Lists and numbers take their starting values.
    const QString direction = values.value(QStringLiteral("文字方向"), QStringLiteral("縦"));
    for (BlockInput &in : m_inputs) {
        if (in.kind == BlockInput::Kind::Number) {
            // An empty number starts as "0.00"; a stored value is kept as written and not
            // reformatted here.
            in.value = in.value.isEmpty() ? QStringLiteral("0.00") : in.value;
        } else if (in.kind == BlockInput::Kind::Choice) {
            QString fallback;
            if (in.name == QStringLiteral("文字方向")) {
                in.choices = {QStringLiteral("縦"), QStringLiteral("横")};
                fallback = QStringLiteral("縦");
            } else if (in.name == QStringLiteral("フォント名")) {
                // The face list is vertical unless the stored direction is 横, so a missing 文字方向
                // counts as 縦.
                const bool vertical = direction != QStringLiteral("横");
                in.choices = PrintFaceNames(vertical);
                fallback = in.choices.first();
            } else if (m_item == kSender) {
                in.choices = QStringList{QStringLiteral("しない")} + input.senders;
                fallback = QStringLiteral("しない");
            } else {
                in.choices = {QStringLiteral("する"), QStringLiteral("しない")};
                fallback = QStringLiteral("しない");
            }
            // A value the lists no longer offer (a renamed sender, a face of
            // another computer) stays chosen rather than lost.
            if (!in.value.isEmpty() && !in.choices.contains(in.value))
                in.choices << in.value;
            if (in.value.isEmpty())
                in.value = fallback;
        }
    }

    // Grids are made only for the detail block, and only when either the layout asks for them or
    // the row already has a 設定 value.
    if (m_item != kDetail || (!wantsGrids && !hasGroups))
        return;
    // For example, "A|10H=5,B|8H=5,合計=C|10|右H=6" gives the heads "A|10H=5,B|8H=5" and the totals
    // "C|10|右H=6".
    const int totalAt = groupsText.indexOf(kTotalsMark);
    const QString heads = totalAt < 0 ? groupsText : groupsText.left(totalAt);
    const QString totals = totalAt < 0 ? QString() : groupsText.mid(totalAt + kTotalsMark.size());
    const PrintItems items = ParsePrintRecordData(input.handOver).items;
    // The group whose number equals the detail row count gets the alignment row; an empty or
    // non-numeric count becomes at least 1.
    const int detailRow = qMax(1, StrToIntSafe(EmptyToDefault(items.detailRows, QStringLiteral("1"))));
    // The group count comes from the sample records when they name columns; otherwise it comes
    // from the stored heads, and is never below 1.
    const int groupCount = items.columnNames.isEmpty() ? qMax(1, CountCommaItems(heads)) : items.groupCount();
    for (int g = 1; g <= groupCount; ++g) {
        ColumnGrid grid;
        grid.caption = QStringLiteral("項目%1段").arg(g);
        grid.alignRow = g == detailRow;
        const QString names = GetCommaItem(items.columnNames, g);
        if (!names.isEmpty())
            for (const QString &name : names.split(u';'))
                grid.columns << ColumnGridColumn{name};
        // Stored widths, alignments and height are merged into the columns named by the sample
        // records.
        readGroup(GetCommaItem(heads, g), grid.columns, grid.height);
        m_grids << grid;
    }
    // The totals grid exists only when the sample records have a total row. It always shows
    // alignments and reads only the first comma item of the totals text.
    if (!items.totalRow.isEmpty()) {
        ColumnGrid grid;
        grid.caption = QStringLiteral("合計行");
        grid.total = true;
        grid.alignRow = true;
        for (const QString &name : items.totalRow.split(u';'))
            grid.columns << ColumnGridColumn{name};
        readGroup(GetCommaItem(totals, 1), grid.columns, grid.height);
        m_grids << grid;
    }
}

// Linear search; the first input with the name wins, and -1 means none.
int BlockSettings::indexOf(const QString &name) const
{
    for (int i = 0; i < m_inputs.size(); ++i)
        if (m_inputs.at(i).name == name)
            return i;
    return -1;
}

// Empty for any block other than 差出住所, when there is no 印刷 input, or when the choice is しない.
QString BlockSettings::chosenSender() const
{
    const int at = indexOf(QStringLiteral("印刷"));
    if (m_item != kSender || at < 0 || m_inputs.at(at).value == QStringLiteral("しない"))
        return QString();
    return m_inputs.at(at).value;
}

// With no sender chosen every address text is cleared. With an empty memo the texts are left
// unchanged. Otherwise "住所1データ" reads 住所1 and "郵便データ" reads 郵便番号 from the memo's 差出 section.
void BlockSettings::showSender(const QString &senderMemo)
{
    const bool none = chosenSender().isEmpty();
    for (BlockInput &in : m_inputs) {
        if (in.kind != BlockInput::Kind::AddressText)
            continue;
        if (none) {
            in.value.clear();
        } else if (!senderMemo.isEmpty()) {
            const QString part = in.name.left(in.name.size() - QStringLiteral("データ").size());
            in.value = GetSectionValue(senderMemo, QStringLiteral("差出"), SenderKeyOfPart(part));
        }
        // A sender row no longer found: the texts last shown stay, as the print does.
    }
}

// Vertical face names carry a leading "@". The current face is stripped of it and then re-marked
// for the new direction: "@X" switched to 横 looks for "X". When the new list lacks that face, its
// first entry is chosen.
void BlockSettings::refillFonts()
{
    const int dir = indexOf(QStringLiteral("文字方向"));
    const int font = indexOf(QStringLiteral("フォント名"));
    if (dir < 0 || font < 0)
        return;
    BlockInput &in = m_inputs[font];
    const bool vertical = m_inputs.at(dir).value != QStringLiteral("横");
    QString bare = in.value;
    if (bare.startsWith(u'@'))
        bare.remove(0, 1);
    in.choices = PrintFaceNames(vertical);
    const QString wanted = vertical ? u'@' + bare : bare;
    in.value = in.choices.contains(wanted) ? wanted : in.choices.first();
}

// Refuses an index out of range or an input that is not a number, leaving it unchanged. Blank text
// becomes "0.00"; text twoDecimals rejects returns false and keeps the old value.
bool BlockSettings::setNumber(int index, const QString &text)
{
    if (index < 0 || index >= m_inputs.size() || m_inputs.at(index).kind != BlockInput::Kind::Number)
        return false;
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        m_inputs[index].value = QStringLiteral("0.00");
        return true;
    }
    const QString value = twoDecimals(typed);
    if (value.isEmpty())
        return false;
    m_inputs[index].value = value;
    return true;
}

// Forward adds 1 and backward adds 2 modulo 3: from 左, forward gives 中 and backward gives 右. An
// alignment that is not one of the three resets to 左.
QString BlockSettings::stepAlign(int grid, int column, bool forward)
{
    ColumnGridColumn &c = m_grids[grid].columns[column];
    const int at = kAligns.indexOf(c.align);
    c.align = kAligns.at(at < 0 ? 0 : (at + (forward ? 1 : 2)) % 3);
    return c.align;
}

// The column one past the last is the セル高 column, and only its height row can be typed in. Row 2
// (alignment) is never typed in, so it returns false, as does any value twoDecimals rejects.
bool BlockSettings::setGridCell(int grid, int row, int column, const QString &text)
{
    if (grid < 0 || grid >= m_grids.size() || column < 0)
        return false;
    ColumnGrid &g = m_grids[grid];
    if (column == g.columns.size()) {
        // セル高: only its second row (the height) is typed in.
        if (row != 1)
            return false;
        const QString value = text.trimmed().isEmpty() ? QStringLiteral("0.00") : twoDecimals(text.trimmed());
        if (value.isEmpty())
            return false;
        g.height = value;
        return true;
    }
    if (column > g.columns.size())
        return false;
    ColumnGridColumn &c = g.columns[column];
    if (row == 0) {
        c.name = columnName(text);
        return true;
    }
    if (row == 1) {
        const QString value = text.trimmed().isEmpty() ? QStringLiteral("0.00") : twoDecimals(text.trimmed());
        if (value.isEmpty())
            return false;
        c.width = value;
        return true;
    }
    return false;
}

// Gives the inputs in their order as name=value joined by commas, for example
// "フォント高さ=3.00,設定=A|10.00|左H=5.00". The detail block always gets ",設定=", even with no grids; the
// totals follow ",合計=" only when a totals grid exists.
QString BlockSettings::answer() const
{
    QStringList pairs;
    for (const BlockInput &in : m_inputs)
        pairs << in.name + u'=' + in.value;
    QString text = pairs.join(u',');
    if (m_item != kDetail)
        return text;
    QStringList heads, totals;
    for (const ColumnGrid &grid : m_grids)
        (grid.total ? totals : heads) << writeGroup(grid);
    text += u',' + kGroupsKey + u'=' + heads.join(u',');
    if (!totals.isEmpty())
        text += kTotalsMark + totals.join(u',');
    return text;
}

} // namespace quenlar
