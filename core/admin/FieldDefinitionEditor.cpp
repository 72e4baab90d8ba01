// The field-definition editor's rows, edits, speech and storing.
#include "core/admin/FieldDefinitionEditor.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "platform/db/DatabaseError.h"

namespace quenlar {

namespace {
// Field names containing snum or sstr, in any case, carry a unit: their presence adds the 単位
// column, and only they may have it corrected.
bool hasUnitField(const QString &fieldName)
{
    return fieldName.contains(QStringLiteral("snum"), Qt::CaseInsensitive)
        || fieldName.contains(QStringLiteral("sstr"), Qt::CaseInsensitive);
}

QString nextInCycle(const QString &cycle, const QString &current)
{
    const QStringList items = cycle.split(u',');
    const int at = items.indexOf(current);
    // An unknown or last item wraps to the first; in 左,中,右, current 右 gives 左, and an empty
    // current also gives 左.
    return at < 0 || at + 1 >= items.size() ? items.first() : items.at(at + 1);
}
} // namespace

FieldDefinitionEditor::FieldDefinitionEditor(int block)
    : m_block(block)
{
}

// Rebuilds rows and columns from scratch, so an earlier load leaves nothing behind, and clears the
// changed mark.
void FieldDefinitionEditor::load(const QString &definitionText)
{
    m_rows.clear();
    // Only the block named by m_block's number is read; empty lines are skipped and take no
    // number.
    const QStringList lines = SplitLines(GetSectionBlock(definitionText, QString::number(m_block), QStringLiteral("[]")));
    int number = 0;
    bool unit = false;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const int eq = line.indexOf(u'=');
        DefinitionRow row;
        row.lineNumber = ++number;
        // A line without '=' is all field name with no attributes; it is written back by blockText
        // with a trailing '='.
        row.fieldName = eq < 0 ? line : line.left(eq);
        row.attributes = eq < 0 ? QString() : line.mid(eq + 1);
        // One unit field anywhere in the block is enough to add the 単位 column for every row.
        unit = unit || hasUnitField(row.fieldName);
        m_rows << row;
    }
    using C = DefinitionColumn;
    // Number and Field cells read the row itself, Attributes shows the raw attribute text, and the
    // other kinds read their attribute key from that text.
    m_columns = {
        {C::Number, QStringLiteral("No"), QString(), QStringLiteral("na")},
        {C::Field, QStringLiteral("ﾌｨｰﾙﾄﾞ"), QString(), QStringLiteral("fi")},
        {C::Text, QStringLiteral("規定名"), QStringLiteral("規定"), QStringLiteral("kitei")},
        {C::Text, QStringLiteral("設定名"), QStringLiteral("名称"), QStringLiteral("set")},
        {C::Check, QStringLiteral("表示"), QStringLiteral("表示"), QStringLiteral("chk")},
        {C::Check, QStringLiteral("ime"), QStringLiteral("IME"), QStringLiteral("ime")},
        {C::Check, QStringLiteral("入力"), QStringLiteral("入力"), QStringLiteral("input")},
        {C::Check, QStringLiteral("抽出"), QStringLiteral("抽出"), QStringLiteral("tyusyutu")},
        {C::Cycle, QStringLiteral("並び"), QStringLiteral("並び"), QStringLiteral("AN")},
    };
    // The record kinds' blocks show everything; the blocks above them stop at 並び.
    if (m_block >= 1 && m_block <= 5) {
        // Blocks 1 to 5 add ｽｸﾛｰﾙ, the optional 単位 and ｺﾋﾟｰ, so block 1 with a unit field has 14
        // columns and block 7 has 11.
        m_columns << C{C::Cycle, QStringLiteral("ｽｸﾛｰﾙ"), QStringLiteral("ｽｸﾛｰﾙ"), QStringLiteral("sc")};
        if (unit)
            m_columns << C{C::Text, QStringLiteral("単位"), QStringLiteral("単位"), QStringLiteral("tani")};
        m_columns << C{C::Check, QStringLiteral("ｺﾋﾟｰ"), QStringLiteral("ｺﾋﾟｰ"), QStringLiteral("copy")};
    }
    // co and the raw attributes column are always the last two, which lastSelectableColumn relies
    // on.
    m_columns << C{C::Fixed, QStringLiteral("co"), QStringLiteral("co"), QStringLiteral("co")};
    m_columns << C{C::Attributes, QString(), QString(), QString()};
    m_changed = false;
}

int FieldDefinitionEditor::columnOf(const QString &title) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).title == title)
            return i;
    // First column whose title matches exactly; -1 when none does.
    return -1;
}

int FieldDefinitionEditor::lastSelectableColumn() const
{
    // Stops before co and the attributes column: 11 columns give 8 (並び), and 14 give 11 (ｺﾋﾟｰ).
    return int(m_columns.size()) - 3;
}

QString FieldDefinitionEditor::widthKeys() const
{
    QStringList keys;
    for (const DefinitionColumn &c : m_columns)
        if (!c.widthKey.isEmpty())
            keys << c.widthKey;
    // Columns with an empty width key, such as the attributes column built from empty values, are
    // left out; the rest are in column order.
    return keys.join(u',');
}

QString FieldDefinitionEditor::attribute(int row, const QString &key) const
{
    // Rows are numbered from 1 here; a missing key reads as empty.
    return GetListValue(m_rows.at(row - 1).attributes, key, QString());
}

void FieldDefinitionEditor::setAttribute(int row, const QString &key, const QString &value)
{
    DefinitionRow &r = m_rows[row - 1];
    // The value passes through safeValue first, so a typed comma or '=' cannot split the key=value
    // list.
    r.attributes = SetCommaValue(r.attributes, key, safeValue(value));
    m_changed = true;
}

QString FieldDefinitionEditor::cellText(int row, int column) const
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns.size())
        return QString();
    const DefinitionColumn &c = m_columns.at(column);
    const DefinitionRow &r = m_rows.at(row - 1);
    switch (c.kind) {
    // The number is the one given at load, so after a move a row keeps its old number.
    case DefinitionColumn::Number: return QString::number(r.lineNumber);
    case DefinitionColumn::Field: return r.fieldName;
    case DefinitionColumn::Attributes: return r.attributes;
    // Check columns show no text; their state comes from isChecked.
    case DefinitionColumn::Check: return QString();
    default: break;
    }
    const QString value = attribute(row, c.attribute);
    // ｽｸﾛｰﾙ applies only to memo and koumoku fields, checked in that order; an empty value shows
    // their default, and any other field shows なし whatever is stored.
    if (c.attribute == u"ｽｸﾛｰﾙ") {
        if (r.fieldName.contains(QStringLiteral("memo"), Qt::CaseInsensitive))
            return value.isEmpty() ? QStringLiteral("両方") : value;
        if (r.fieldName.contains(QStringLiteral("koumoku"), Qt::CaseInsensitive))
            return value.isEmpty() ? QStringLiteral("なし") : value;
        return QStringLiteral("なし");
    }
    return value;
}

bool FieldDefinitionEditor::isChecked(int row, int column) const
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns.size()
        || m_columns.at(column).kind != DefinitionColumn::Check)
        return false;
    // Only the exact value "1" counts as checked; anything else, missing included, is unchecked.
    return attribute(row, m_columns.at(column).attribute) == u"1";
}

QString FieldDefinitionEditor::displayName(int row) const
{
    const QString name = attribute(row, QStringLiteral("名称"));
    // The set name wins; the 規定 name is used when it is empty.
    return name.isEmpty() ? attribute(row, QStringLiteral("規定")) : name;
}

bool FieldDefinitionEditor::canCorrect(int row, int column) const
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns.size())
        return false;
    const QString &title = m_columns.at(column).title;
    // Only 設定名, and 単位 on unit fields, can be typed; every other cell, and any cell out of range,
    // refuses.
    return title == u"設定名" || (title == u"単位" && hasUnitField(m_rows.at(row - 1).fieldName));
}

QString FieldDefinitionEditor::inputParameters(int row, int column, int controlWidth) const
{
    const QString section = QStringLiteral("設定");
    // value() yields an empty title for a column out of range.
    const QString title = m_columns.value(column).title;
    QString text = QStringLiteral("[設定]\r\n");
    SetSectionValue(text, section, QStringLiteral("formcaption"), title);
    SetSectionValue(text, section, QStringLiteral("labelcaption"), title);
    SetSectionValue(text, section, QStringLiteral("text"), StripLineBreaks(cellText(row, column)));
    // A width under 100 becomes 200: 80 gives 200, 300 stays 300.
    SetSectionValue(text, section, QStringLiteral("controlW"), QString::number(controlWidth < 100 ? 200 : controlWidth));
    SetSectionValue(text, section, QStringLiteral("type"), QStringLiteral("文字"));
    SetSectionValue(text, section, QStringLiteral("ime"), QStringLiteral("on"));
    SetSectionValue(text, section, QStringLiteral("max"), QStringLiteral("16"));
    return text;
}

QString FieldDefinitionEditor::safeValue(const QString &typed)
{
    QString value = typed;
    // Comma and '=' become their fullwidth forms and line breaks are dropped: "a,b=c" becomes
    // "a，b＝c".
    value.replace(u',', QChar(0xFF0C)).replace(u'=', QChar(0xFF1D));
    value.remove(u'\r').remove(u'\n');
    return value;
}

// The answer is taken only where canCorrect allows and is stored under that column's attribute
// key.
bool FieldDefinitionEditor::setText(int row, int column, const QString &answer)
{
    if (!canCorrect(row, column))
        return false;
    setAttribute(row, m_columns.at(column).attribute, answer);
    return true;
}

bool FieldDefinitionEditor::toggle(int row, int column)
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns.size()
        || m_columns.at(column).kind != DefinitionColumn::Check)
        return false;
    // Flips "1" to "0" and anything else, empty included, to "1".
    setAttribute(row, m_columns.at(column).attribute, isChecked(row, column) ? QStringLiteral("0") : QStringLiteral("1"));
    return true;
}

bool FieldDefinitionEditor::cycle(int row, int column)
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns.size())
        return false;
    const DefinitionColumn &c = m_columns.at(column);
    if (c.kind != DefinitionColumn::Cycle)
        return false;
    QString cycleItems;
    if (c.attribute == u"並び") {
        cycleItems = QStringLiteral("左,中,右");
    } else {
        const QString &field = m_rows.at(row - 1).fieldName;
        if (field.contains(QStringLiteral("memo"), Qt::CaseInsensitive))
            cycleItems = QStringLiteral("両方,垂直");
        else if (field.contains(QStringLiteral("koumoku"), Qt::CaseInsensitive))
            cycleItems = QStringLiteral("なし,垂直");
        else
            return false;
    }
    // The current value is taken from cellText, so defaults count: an empty ｽｸﾛｰﾙ on a memo field
    // shows 両方 and moves to 垂直.
    setAttribute(row, c.attribute, nextInCycle(cycleItems, cellText(row, column)));
    return true;
}

QString FieldDefinitionEditor::moveList() const
{
    QStringList names;
    for (int r = 1; r <= m_rows.size(); ++r)
        names << safeValue(displayName(r)).replace(QChar(0xFF1D), u'=');
    return names.join(u',');
}

int FieldDefinitionEditor::move(int row, int position)
{
    // Row and position are both 1-based; either out of range returns the row unchanged and marks
    // nothing.
    if (row < 1 || row > m_rows.size() || position < 1 || position > m_rows.size())
        return row;
    // move(2, 5) on 5 rows puts row 2 last and shifts rows 3 to 5 up by one.
    m_rows.move(row - 1, position - 1);
    m_changed = true;
    return position;
}

QString FieldDefinitionEditor::blockText() const
{
    QStringList lines;
    lines << u'[' + QString::number(m_block) + u']';
    for (const DefinitionRow &r : m_rows)
        lines << r.fieldName + u'=' + r.attributes;
    lines << QStringLiteral("[END]");
    // The block is [n], one name=attributes line per row in the current order, then [END], joined
    // with CRLF.
    return lines.join(QStringLiteral("\r\n"));
}

QString FieldDefinitionEditor::replacedIn(const QString &definitionText) const
{
    // Only the block with this editor's number is replaced; the rest of the text is returned as
    // given.
    return ReplaceSectionBlock(definitionText, QString::number(m_block), QStringLiteral("[]"), blockText());
}

QString FieldDefinitionEditor::cellSpeech(int row, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const DefinitionColumn &c = m_columns.at(column);
    // The No column says just its number; check columns say their title and checked state; the
    // rest say title and text.
    if (c.kind == DefinitionColumn::Number)
        return cellText(row, column);
    if (c.kind == DefinitionColumn::Check)
        return c.title + u' ' + SpokenCheckText(isChecked(row, column));
    return c.title + u' ' + cellText(row, column);
}

QString FieldDefinitionEditor::rowText(const QString &prefix, int row, int fromColumn) const
{
    QString text = prefix + u' ';
    // A negative start counts from column 0; co and the attributes column are never spoken.
    for (int column = qMax(0, fromColumn); column <= lastSelectableColumn(); ++column) {
        const DefinitionColumn &c = m_columns.at(column);
        // The number follows the prefix's space directly, while every other cell gets its own
        // leading space.
        if (c.kind == DefinitionColumn::Number)
            text += cellText(row, column);
        else
            text += u' ' + cellSpeech(row, column);
    }
    return text;
}

void StoreDefinitionBlock(DbSession &session, const QString &computerName, const FieldDefinitionEditor &editor)
{
    // The block replaced in the text as stored now: an edit another computer
    // made since the editor read it is kept.
    if (!SettingsRows(session, computerName)
             .changeOwnText(QStringLiteral("memo1"),
                            [&editor](const QString &stored) { return editor.replacedIn(stored); }))
        throw DatabaseError(rolledBackMessage(QStringLiteral("定義設定を更新できませんでした")));
}

} // namespace quenlar
