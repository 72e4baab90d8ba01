/*
 * Reads, writes, speaks and edits the rows of a print layout definition. ReadDesignRows turns
 * "n=0,type,name;properties" lines and "n=0,基本,key=value" page lines into DesignRow values of fi
 * (type), item (name or key) and data; DesignRowLine writes them back, numbered by position.
 * Single properties are changed by parsing data with ParseProperties and rewriting all of it with
 * WriteProperties. PrintLayoutDesign's edits work on m_rows, most of them refusing row 0, and set
 * m_changed when they take effect; copy and paste share m_buffer. ControlEditorRequest and
 * ControlAnswerRow carry a row to the control editor and back.
 */
#include "printing/designer/PrintLayoutDesign.h"

#include "core/helpers/ParamText.h"
#include "printing/compose/PreviewLayout.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/designer/ControlEditor.h"

namespace quenlar {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPage = QStringLiteral("基本");
const QString kSender = QStringLiteral("差出住所");
const QString kDetail = QStringLiteral("明細設定");

bool isBlockWord(const QString &word) { return word == kSender || word == kDetail; }

// A length as the editors write it, or the text as it stands when it is none.
QString mmWords(const QString &value)
{
    // A value MmToHundredths reads is rewritten through HundredthsToMm, so it is spoken in the
    // form the editors write; any other text is spoken as it stands, and "ミリ" always follows.
    const std::optional<int> h = MmToHundredths(value);
    return (h ? HundredthsToMm(*h) : value) + QStringLiteral("ミリ");
}

} // namespace

// Either the type or the name being 差出住所 or 明細設定 makes a block row.
bool DesignRow::isBlock() const { return isBlockWord(fi) || isBlockWord(item); }

namespace designer {

const QStringList &ControlTypes()
{
    static const QStringList types = {QStringLiteral("横文字"), QStringLiteral("カスタム横文字"), QStringLiteral("メモ"),
                                      QStringLiteral("縦文字"), QStringLiteral("四角"),         QStringLiteral("y_line"),
                                      QStringLiteral("x_line"), QStringLiteral("画像"),         QStringLiteral("バーコード"),
                                      QStringLiteral("背景画像")};
    return types;
}

QString SpokenType(const QString &type)
{
    if (type == QStringLiteral("y_line"))
        return QStringLiteral("縦線");
    if (type == QStringLiteral("x_line"))
        return QStringLiteral("横線");
    return type;
}

// The same ten types as ControlTypes with 縦文字 and メモ swapped; rows are recognised against
// ControlTypes.
const QStringList &CreatableTypes()
{
    static const QStringList types = {QStringLiteral("横文字"), QStringLiteral("カスタム横文字"), QStringLiteral("縦文字"),
                                      QStringLiteral("メモ"),   QStringLiteral("四角"),         QStringLiteral("y_line"),
                                      QStringLiteral("x_line"), QStringLiteral("画像"),         QStringLiteral("バーコード"),
                                      QStringLiteral("背景画像")};
    return types;
}

// Keys with a fixed list of choices; empty marks a page value that is typed, as stepChoice and
// isTypedValue read it.
QStringList ChoicesOf(const QString &key)
{
    if (key == QStringLiteral("用紙"))
        return QStringLiteral("A4,B5,A5,B4,葉書,官製葉書").split(u',');
    if (key == QStringLiteral("用紙方向"))
        return {QStringLiteral("縦"), QStringLiteral("横")};
    if (key == QStringLiteral("切り取り線の有無") || key == QStringLiteral("初期値入力"))
        return {QStringLiteral("する"), QStringLiteral("しない")};
    return {};
}

// setTypedValue holds these keys to whole numbers from 1 to kMaxDivisions.
bool IsCountKey(const QString &key) { return key == QStringLiteral("縦分割数") || key == QStringLiteral("横分割数"); }

} // namespace designer

QList<DesignRow> ReadDesignRows(const QString &text)
{
    QList<DesignRow> rows;
    // Reading stops at the "[基本定義]" header; blanks, other section headers, the 基本定義名 and 印刷チェック
    // settings and lines with no "=" are skipped.
    for (const QString &raw : SplitLines(text)) {
        const QString line = raw.trimmed();
        if (line == QStringLiteral("[基本定義]"))
            break;
        if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(QStringLiteral("基本定義名="))
            || line.startsWith(QStringLiteral("印刷チェック=")))
            continue;
        const int eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString value = line.mid(eq + 1);
        // With the number and "=" cut off, value reads "0,type,name;...", so its second comma item
        // is the type.
        const QString fi = GetCommaItem(value, 2);
        DesignRow row;
        // A block is a block type, or an unknown type on a line that mentions 差出住所 or 明細設定
        // anywhere; both this and the control branch take the third item before the first ";" as
        // the name and the rest as data, empty without ";". For example, "3=0,横文字,タイトル;左=10" gives
        // fi 横文字, item タイトル, data 左=10.
        if (isBlockWord(fi) || (!designer::ControlTypes().contains(fi) && fi != kPage
                                && (line.contains(kSender) || line.contains(kDetail)))) {
            const int semi = value.indexOf(u';');
            row.item = GetCommaItem(semi < 0 ? value : value.left(semi), 3);
            row.data = semi < 0 ? QString() : value.mid(semi + 1);
            row.fi = fi;
        } else if (designer::ControlTypes().contains(fi)) {
            const int semi = value.indexOf(u';');
            row.item = GetCommaItem(semi < 0 ? value : value.left(semi), 3);
            row.data = semi < 0 ? QString() : value.mid(semi + 1);
            row.fi = fi;
        } else {
            // n=0,基本,key=value: the key is the third item before the value's "=".
            const int valueEq = value.indexOf(u'=');
            if (valueEq < 0)
                continue;
            row.fi = kPage;
            row.item = GetCommaItem(value.left(valueEq), 3);
            row.data = value.mid(valueEq + 1);
        }
        rows << row;
    }
    return rows;
}

QList<DesignRow> TemplateDesignRows(const QString &commonSettings, const QString &kind)
{
    return ReadDesignRows(GetSectionBlock(commonSettings, kind, QStringLiteral("[]")));
}

// The number is index + 1, so rows are renumbered on every write; page rows always take the 基本
// type and "=", every other row ";".
QString DesignRowLine(int index, const DesignRow &row)
{
    // Written at every redraw of the preview: one allocation a line.
    const bool page = row.isPage();
    const QString &type = page ? kPage : row.fi;
    QString line;
    line.reserve(8 + type.size() + row.item.size() + row.data.size());
    line += QString::number(index + 1);
    line += QLatin1StringView("=0,");
    line += type;
    line += u',';
    line += row.item;
    line += page ? u'=' : u';';
    line += row.data;
    return line;
}

QStringList DesignRowLines(const QList<DesignRow> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        lines << DesignRowLine(i, rows.at(i));
    return lines;
}

QString WriteDesignRows(const QList<DesignRow> &rows)
{
    // Lines are joined with CRLF, with none after the last.
    return DesignRowLines(rows).join(kCrLf);
}

QString DesignVariables(const QString &text)
{
    return GetSectionValue(text, QStringLiteral("基本定義"), QStringLiteral("変数定義"));
}

QString DesignPreviewParameter(const QString &kind, const QList<DesignRow> &rows)
{
    return PreviewParameterText(kind, DesignRowLines(rows));
}

namespace {

QString propertyOf(const QList<DefinitionProperty> &properties, const QString &key)
{
    // The first match wins; a missing key and an empty value both give empty.
    for (const DefinitionProperty &p : properties)
        if (p.key == key)
            return p.value;
    return QString();
}

// A row's words read from its properties parsed once.
QString positionWords(const QList<DefinitionProperty> &properties)
{
    QStringList words;
    // Only non-empty positions are said, as "左 <length>ミリ 上 <length>ミリ".
    for (const QString &key : {QStringLiteral("左"), QStringLiteral("上")}) {
        const QString value = propertyOf(properties, key);
        if (!value.isEmpty())
            words << key + u' ' + mmWords(value);
    }
    return words.join(u' ');
}

} // namespace

QString RowProperty(const DesignRow &row, const QString &key)
{
    return propertyOf(ParseProperties(row.data), key);
}

DesignRow WithRowProperty(const DesignRow &row, const QString &key, const QString &value)
{
    // The first matching key is changed where it stands, keeping the order, and hasEquals makes it
    // written as key=value; a missing key is appended.
    QList<DefinitionProperty> properties = ParseProperties(row.data);
    bool found = false;
    for (DefinitionProperty &p : properties) {
        if (p.key == key) {
            p.value = value;
            p.hasEquals = true;
            found = true;
            break;
        }
    }
    if (!found)
        properties << DefinitionProperty{key, value, true};
    DesignRow out = row;
    out.data = WriteProperties(properties);
    return out;
}

QString PositionSpeech(const DesignRow &row)
{
    return positionWords(ParseProperties(row.data));
}

// Three shapes: a page row says number, key and value; a block says number, name and any 印刷 value;
// a control says number, name, spoken type, position, then 幅 and 高.
QString RowSpeech(int index, const DesignRow &row)
{
    const QString no = QString::number(index + 1);
    if (row.isPage())
        return no + u' ' + row.item + u' ' + row.data;
    if (row.isBlock()) {
        const QString print = RowProperty(row, QStringLiteral("印刷"));
        return no + u' ' + row.item + (print.isEmpty() ? QString() : QStringLiteral(" 印刷 ") + print);
    }
    const QList<DefinitionProperty> properties = ParseProperties(row.data);
    QStringList words = {no, row.item, designer::SpokenType(row.fi)};
    const QString position = positionWords(properties);
    if (!position.isEmpty())
        words << position;
    for (const QString &key : {QStringLiteral("幅"), QStringLiteral("高")}) {
        const QString value = propertyOf(properties, key);
        if (!value.isEmpty())
            words << key + u' ' + mmWords(value);
    }
    return words.join(u' ');
}

ControlEditRequest ControlEditorRequest(const QString &variables, const DesignRow *correcting, const QString &newType)
{
    ControlEditRequest request;
    // A null row means a new control of newType with no name or properties.
    request.correcting = correcting != nullptr;
    request.type = correcting ? correcting->fi : newType;
    request.variables = variables;
    if (correcting) {
        request.name = correcting->item;
        request.properties = ParseProperties(correcting->data);
    }
    return request;
}

std::optional<DesignRow> ControlAnswerRow(const ControlEditAnswer &answer)
{
    // Answers whose type is not a control type give nothing, so a block or page row cannot come
    // back from the editor.
    if (!designer::ControlTypes().contains(answer.type))
        return std::nullopt;
    return DesignRow{answer.name, WriteProperties(answer.properties), answer.type};
}

std::optional<DesignRow> ControlAnswerRow(const QString &answer)
{
    // The text is trimmed first, so whitespace or a line end around the answer is tolerated.
    const std::optional<ControlEditAnswer> control = ControlEditAnswer::fromText(answer.trimmed());
    return control ? ControlAnswerRow(*control) : std::nullopt;
}

// ---- edits ---------------------------------------------------------------------

std::optional<QString> PrintLayoutDesign::stepChoice(int index, bool forward)
{
    // Only page rows after row 0 whose key has fixed choices can be stepped.
    if (index <= 0 || index >= count() || !m_rows.at(index).isPage())
        return std::nullopt;
    DesignRow &row = m_rows[index];
    const QStringList choices = designer::ChoicesOf(row.item);
    if (choices.isEmpty())
        return std::nullopt;
    const int at = choices.indexOf(row.data);
    const int n = int(choices.size());
    // Stepping wraps: with six choices, back from index 0 gives (0 + 5) % 6 = 5; a value not in
    // the list steps forward to the first choice and back to the last.
    const int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    row.data = choices.at(next);
    m_changed = true;
    return row.item + QStringLiteral("を") + row.data + QStringLiteral("に変更");
}

bool PrintLayoutDesign::isTypedValue(int index) const
{
    return index > 0 && index < count() && m_rows.at(index).isPage()
        && designer::ChoicesOf(m_rows.at(index).item).isEmpty();
}

bool PrintLayoutDesign::setTypedValue(int index, const QString &text)
{
    if (!isTypedValue(index))
        return false;
    DesignRow &row = m_rows[index];
    // Text is trimmed and passed through ToAsciiForms before it is checked.
    const QString typed = ToAsciiForms(text.trimmed());
    if (designer::IsCountKey(row.item)) {
        bool ok = false;
        const int n = typed.toInt(&ok);
        // A rejected value leaves the row and m_changed as they were.
        if (!ok || n < 1 || n > kMaxDivisions)
            return false;
        row.data = typed;
    } else {
        const std::optional<int> h = MmToHundredths(typed);
        if (!h)
            return false;
        row.data = HundredthsToMm(*h);
    }
    m_changed = true;
    return true;
}

int PrintLayoutDesign::putControl(const DesignRow &row, int index)
{
    m_changed = true;
    // An index outside the rows appends and returns the new row's index; any other replaces that
    // row.
    if (index < 0 || index >= count()) {
        m_rows << row;
        return count() - 1;
    }
    m_rows[index] = row;
    return index;
}

void PrintLayoutDesign::setData(int index, const QString &data)
{
    // Row 0 and indexes outside the rows are ignored without a word.
    if (index <= 0 || index >= count())
        return;
    m_rows[index].data = data;
    m_changed = true;
}

std::optional<QString> PrintLayoutDesign::refuseDelete(int index) const
{
    if (index < 0 || index >= count())
        return QStringLiteral("削除する行がありません");
    if (m_rows.at(index).isPage())
        return QStringLiteral("用紙の設定は削除できません");
    return std::nullopt;
}

bool PrintLayoutDesign::deleteRow(int index)
{
    // deleteRow refuses exactly where refuseDelete gives a message, so the two always agree.
    if (refuseDelete(index))
        return false;
    m_rows.removeAt(index);
    m_changed = true;
    return true;
}

bool PrintLayoutDesign::moveRow(int from, int to)
{
    // Row 0 never moves and is never a target; QList::move shifts the rows between.
    if (from <= 0 || to <= 0 || from >= count() || to >= count() || from == to)
        return false;
    m_rows.move(from, to);
    m_changed = true;
    return true;
}

bool PrintLayoutDesign::nudge(int index, int dx, int dy)
{
    if (index <= 0 || index >= count() || !m_rows.at(index).isControl())
        return false;
    // The properties parsed once, each moved value set where it stands.
    QList<DefinitionProperty> properties = ParseProperties(m_rows.at(index).data);
    const auto find = [&](const QString &key) -> DefinitionProperty * {
        for (DefinitionProperty &p : properties)
            if (p.key == key)
                return &p;
        return nullptr;
    };
    DefinitionProperty *left = find(QStringLiteral("左"));
    DefinitionProperty *top = find(QStringLiteral("上"));
    // dx and dy are added to the value as hundredths, so a position must be present and non-empty
    // only for the direction that moves.
    if ((dx != 0 && (!left || left->value.isEmpty())) || (dy != 0 && (!top || top->value.isEmpty())))
        return false;
    // The pointers stay valid because properties is not resized between find and this loop.
    for (auto [p, d] : {std::pair{left, dx}, std::pair{top, dy}}) {
        if (d != 0) {
            p->value = HundredthsToMm(MmToHundredthsOrZero(p->value) + d);
            p->hasEquals = true;
        }
    }
    // Data is rewritten only when something moved, yet a call with dx and dy both zero still
    // succeeds and sets m_changed.
    if (dx != 0 || dy != 0)
        m_rows[index].data = WriteProperties(properties);
    m_changed = true;
    return true;
}

QString PrintLayoutDesign::copy(int first, int last)
{
    // Bounds are swapped into order and clamped to the rows; only control rows other than 背景画像 are
    // copied.
    if (first > last)
        std::swap(first, last);
    first = qMax(0, first);
    last = qMin(count() - 1, last);
    QList<DesignRow> rows;
    for (int i = first; i <= last; ++i)
        if (m_rows.at(i).isControl() && m_rows.at(i).fi != QStringLiteral("背景画像"))
            rows << m_rows.at(i);
    // An empty selection keeps the earlier buffer; three rows copied give "3件のコピー".
    if (rows.isEmpty())
        return QStringLiteral("コントロールしかコピーできません");
    m_buffer = rows;
    return QString::number(rows.size()) + QStringLiteral("件のコピー");
}

QString PrintLayoutDesign::paste()
{
    // The buffer goes to the end of the rows and stays for later pastes; an empty buffer reports
    // "0件の貼り付け" and leaves m_changed as it was.
    m_rows << m_buffer;
    if (!m_buffer.isEmpty())
        m_changed = true;
    return QString::number(m_buffer.size()) + QStringLiteral("件の貼り付け");
}

} // namespace quenlar
