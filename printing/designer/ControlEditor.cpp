/*
 * Describes which properties each control type shows, turns an edit request's text into one field
 * per property, formats and checks edits, and writes the answer text. The designer writes a
 * ControlEditRequest with toText; fromText reads it back; the ControlEditor constructor makes the
 * fields through makeField in the type table's order. The window changes fields through setText,
 * select and leaveEdit. answer() then checks the fields and builds a ControlEditAnswer whose
 * toText yields "0,type,name;properties", which ControlEditAnswer::fromText parses back.
 */
#include "printing/designer/ControlEditor.h"

#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quenlar {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSettings = QStringLiteral("設定");
const QString kBasic = QStringLiteral("基本定義");
const QString kEditing = QStringLiteral("編集定義");
const QString kTitle = QStringLiteral("タイトル");
const QString kText = QStringLiteral("文字");
const QString kData = QStringLiteral("データ");
const QString kFont = QStringLiteral("フォント名");
const QString kCorrect = QStringLiteral("訂正");
const QString kNew = QStringLiteral("新規作成");

struct TypeRow {
    QString type;
    QStringList properties;
};

// Each type's properties in display order; this order is also the field order and the order of the
// answer's properties. The table is built once, on first use.
const QList<TypeRow> &typeTable()
{
    static const QList<TypeRow> table = [] {
        auto row = [](const char *type, const char *list) {
            return TypeRow{QString::fromUtf8(type), QString::fromUtf8(list).split(u',')};
        };
        return QList<TypeRow>{
            row("横文字", "タイトル,位置,左,上,幅,高,フォント高さ,文字位置,文字位置縦,文字間隔,フォント名,文字強調,"
                          "文字枠線,ペン太,データ,文字"),
            row("カスタム横文字", "タイトル,位置,左,上,幅,高,フォント高さ,文字位置,文字位置縦,間隔,フォント名,"
                                  "文字強調,文字枠線,ペン太,縦複写数,縦間隔,横複写数,横間隔,データ,文字"),
            row("メモ", "タイトル,位置,左,上,幅,高,フォント高さ,フォント名,文字強調,データ,文字"),
            row("縦文字", "タイトル,位置,左,上,フォント高さ,フォント名,文字強調,データ,文字"),
            row("四角", "タイトル,位置,左,上,幅,高,ペン太,線種別"),
            row("y_line", "タイトル,位置,左,上,高,線数,間隔,ペン太,線種別"),
            row("x_line", "タイトル,位置,左,上,幅,線数,間隔,ペン太,線種別"),
            row("画像", "タイトル,位置,左,上,高,幅,データ"),
            row("バーコード", "タイトル,左,上,高,幅,フォント高さ,データ,文字"),
            row("背景画像", "タイトル,位置,左,上,幅,高,データ"),
        };
    }();
    return table;
}

// A choice's items and its default; データ and フォント名 are filled apart.
struct Choice {
    QStringList items;
    QString defaultItem;
};

// The lists with a fixed set of items; for any other property makeField fills the list itself or
// shows the stored value alone.
std::optional<Choice> fixedChoice(const QString &property)
{
    auto split = [](const char *s) { return QString::fromUtf8(s).split(u','); };
    if (property == u"位置")
        return Choice{split("ヘッダー,明細部,フッター"), QStringLiteral("ヘッダー")};
    if (property == u"文字位置")
        return Choice{split("左,中,右"), QStringLiteral("左")};
    if (property == u"文字位置縦")
        return Choice{split("上,中,下"), QStringLiteral("中")};
    if (property == u"文字強調")
        return Choice{split("普通,強調"), QStringLiteral("普通")};
    if (property == u"文字枠線")
        return Choice{split("する,しない"), QStringLiteral("しない")};
    if (property == u"線種別")
        return Choice{split("実線,破線,点線,一点鎖線,２点鎖線"), QStringLiteral("実線")};
    return std::nullopt;
}

// Keeps the digits after ToAsciiForms, so a stored "2.5" becomes "25"; formatOnLeave relies on
// this to reject counts that are not whole.
QString digitsOnly(const QString &text)
{
    QString out;
    for (QChar c : ToAsciiForms(text))
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

// A picture is a bare file name inside the image folder: no folder parts,
// nothing that climbs out of it.
bool isBareFileName(const QString &name)
{
    // Rejects empty names, names with a folder separator or drive colon, and the "." and ".."
    // entries.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':')
           && name != QStringLiteral(".") && name != QStringLiteral("..");
}

// Free text travels in a comma list behind a ";": neither may cut it.
QString freeText(const QString &text)
{
    return DefinitionFreeText(text);
}

} // namespace

// ---- hand-over ---------------------------------------------------------------

QString ControlEditRequest::toText() const
{
    // タイトル is written first, from the name, with ";" replaced so the name cannot end early. Any
    // タイトル among the properties is dropped so it does not appear twice.
    QList<DefinitionProperty> all;
    all << DefinitionProperty{kTitle, freeText(name).replace(u';', u'；')};
    for (DefinitionProperty p : properties) {
        if (p.key == kTitle)
            continue;
        p.value = freeText(p.value);
        all << p;
    }
    QString text = u'[' + kSettings + u']' + kCrLf + WriteProperties(all) + kCrLf + QStringLiteral("[END]") + kCrLf;
    // The sections are set after the [設定] block is written: 変数定義 under 基本定義, and 編集 (訂正 or 新規作成)
    // and 項目 (the type) under 編集定義.
    SetSectionValue(text, kBasic, QStringLiteral("変数定義"), variables);
    SetSectionValue(text, kEditing, QStringLiteral("編集"), correcting ? kCorrect : kNew);
    SetSectionValue(text, kEditing, QStringLiteral("項目"), type);
    return text;
}

// correcting is true only for exactly 訂正. Only the first line starting with "タイトル=" is read;
// without one, the name and properties stay empty.
ControlEditRequest ControlEditRequest::fromText(const QString &text)
{
    ControlEditRequest request;
    request.type = GetSectionValue(text, kEditing, QStringLiteral("項目"));
    request.correcting = GetSectionValue(text, kEditing, QStringLiteral("編集")) == kCorrect;
    request.variables = GetSectionValue(text, kBasic, QStringLiteral("変数定義"));
    // The settings line is "タイトル=" + name + "," + properties.
    for (const QString &line : SplitLines(GetSectionBlock(text, kSettings, QStringLiteral("[]")))) {
        if (!line.startsWith(kTitle + u'='))
            continue;
        QList<DefinitionProperty> all = ParseProperties(line);
        request.name = all.takeFirst().value;
        request.properties = all;
        break;
    }
    return request;
}

QString ControlEditAnswer::toText() const
{
    // Gives "0," then the type, a comma, the name, ";" and the written properties.
    return QStringLiteral("0,") + type + u',' + name + u';' + WriteProperties(properties);
}

// Returns nothing without the "0," prefix or without both the comma after the type and the ";"
// after the name. The name ends at the first ";", which is why names have ";" replaced.
std::optional<ControlEditAnswer> ControlEditAnswer::fromText(const QString &text)
{
    if (!text.startsWith(QStringLiteral("0,")))
        return std::nullopt;
    const int typeEnd = text.indexOf(u',', 2);
    const int nameEnd = typeEnd < 0 ? -1 : text.indexOf(u';', typeEnd + 1);
    if (typeEnd < 0 || nameEnd < 0)
        return std::nullopt;
    ControlEditAnswer answer;
    answer.type = text.mid(2, typeEnd - 2);
    answer.name = text.mid(typeEnd + 1, nameEnd - typeEnd - 1);
    answer.properties = ParseProperties(text.mid(nameEnd + 1));
    return answer;
}

// ---- the editor --------------------------------------------------------------

const QStringList &ControlEditor::controlTypes()
{
    // The types in the table's order, built once.
    static const QStringList types = [] {
        QStringList t;
        for (const TypeRow &row : typeTable())
            t << row.type;
        return t;
    }();
    return types;
}

QStringList ControlEditor::propertiesOf(const QString &type)
{
    for (const TypeRow &row : typeTable())
        if (row.type == type)
            return row.properties;
    return {};
}

// Every property that is not text, a length or a count counts as a list, including データ, フォント名 and
// names the table does not know.
ControlInputKind ControlEditor::inputKindOf(const QString &property)
{
    static const QStringList lengths = QString::fromUtf8("左,上,幅,高,フォント高さ,文字間隔,ペン太,間隔,縦間隔,横間隔")
                                           .split(u',');
    static const QStringList counts = QString::fromUtf8("線数,縦複写数,横複写数").split(u',');
    if (property == kTitle || property == kText)
        return ControlInputKind::Text;
    if (lengths.contains(property))
        return ControlInputKind::Millimetres;
    if (counts.contains(property))
        return ControlInputKind::Count;
    return ControlInputKind::Choice;
}

bool ControlEditor::isPictureType(const QString &type)
{
    return type == QStringLiteral("画像") || type == QStringLiteral("背景画像");
}

// ".jpg" and ".jpeg" match anywhere in the file name, ".png" only at its end. Numeric collation
// puts "img2" before "img10".
QStringList ControlEditor::picturesIn(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QStringList names;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        const QString name = info.fileName();
        // PNG beside JPEG: the pictures a practice makes on this system.
        if (name.contains(QStringLiteral(".jpg"), Qt::CaseInsensitive)
            || name.contains(QStringLiteral(".jpeg"), Qt::CaseInsensitive)
            || name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
            names << name;
    }
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

ControlEditor::ControlEditor(const ControlEditRequest &request, const Sources &sources)
    : m_request(request)
    , m_sources(sources)
{
    // Fields follow the type table, so stored properties the type does not list are dropped from
    // the editor and from its answer.
    for (const QString &property : propertiesOf(m_request.type)) {
        if (property == kTitle) {
            m_fields << makeField(property, m_request.name);
            continue;
        }
        // The value of exactly this key: "位置" is never read from "文字位置=".
        QString value;
        for (const DefinitionProperty &p : m_request.properties) {
            // Only properties written with "=" count, and only the first match.
            if (p.hasEquals && p.key == property) {
                value = p.value;
                break;
            }
        }
        m_fields << makeField(property, value);
    }
}

// Text fields are 500 wide, lists 100, the font list 200 and the データ list 300. Lengths start at
// "0.00" when empty, counts at "1" when they have no digits.
ControlField ControlEditor::makeField(const QString &property, const QString &value) const
{
    ControlField f;
    f.name = property;
    f.kind = inputKindOf(property);
    switch (f.kind) {
    case ControlInputKind::Text:
        f.width = 500;
        f.text = value;
        return f;
    case ControlInputKind::Millimetres:
        f.text = value.isEmpty() ? QStringLiteral("0.00") : value;
        return f;
    case ControlInputKind::Count: {
        // A stored count keeps only its digits.
        const QString digits = digitsOnly(value);
        f.text = digits.isEmpty() ? QStringLiteral("1") : digits;
        return f;
    }
    case ControlInputKind::Choice:
        break;
    }
    f.width = 100;
    QString defaultItem;
    if (const std::optional<Choice> choice = fixedChoice(property)) {
        f.items = choice->items;
        defaultItem = choice->defaultItem;
    } else if (property == kFont) {
        f.width = 200;
        // Only a type whose name holds 縦 gets the vertical face list and the vertical default.
        const bool vertical = m_request.type.contains(QStringLiteral("縦"));
        if (m_sources.fonts)
            f.items = m_sources.fonts(vertical);
        defaultItem = vertical ? QStringLiteral("@ＭＳ ゴシック") : QStringLiteral("ＭＳ ゴシック");
        // A face of the layout's own machine stays choosable: the print maps it.
        const QString shown = value.isEmpty() ? defaultItem : value;
        // A face missing from the list is put first, so it can stay selected.
        if (!f.items.contains(shown))
            f.items.prepend(shown);
    } else if (property == kData) {
        f.width = 300;
        // Item 0 is the undefined entry. For variables its stored value is empty; for pictures the
        // values equal the item texts, and item 0's value is the Undefined text itself.
        f.items << controledit::Undefined;
        f.itemValues << QString();
        if (isPictureType(m_request.type)) {
            const QStringList pictures = m_sources.pictures ? m_sources.pictures() : QStringList();
            f.items << pictures;
            f.itemValues = f.items;
            f.itemValues[0] = controledit::Undefined;
            if (value.isEmpty() || value == controledit::Undefined) {
                f.selected = 0;
            } else {
                // A stored picture not in the list, or matching only the undefined item, leaves
                // nothing selected; keptValue holds it, and answer() writes it back unless it is
                // not a bare file name.
                f.selected = int(f.items.indexOf(value));
                if (f.selected <= 0) {
                    // The file is gone, or the text names a place outside the folder.
                    f.selected = -1;
                    f.keptValue = value;
                }
            }
            return f;
        }
        // Each variable item is "variable;label": the list shows the label and stores the
        // variable, so "v1;Name" shows "Name" and stores "v1". An item without ";" is shown and
        // stored as it is; an empty variable is skipped.
        const int count = CountCommaItems(m_request.variables);
        for (int i = 1; i <= count; ++i) {
            const QString item = GetCommaItem(m_request.variables, i);
            const int semi = int(item.indexOf(u';'));
            const QString variable = semi < 0 ? item : item.left(semi);
            if (variable.isEmpty())
                continue;
            f.items << (semi < 0 ? item : item.mid(semi + 1));
            f.itemValues << variable;
        }
        // A stored variable no longer defined falls back to item 0, the undefined entry.
        f.selected = value.isEmpty() ? 0 : std::max(0, int(f.itemValues.indexOf(value)));
        return f;
    } else {
        // Not offered by any control type; shown as stored.
        f.items << value;
    }
    // For fixed lists and the font list, the stored value is the item text itself.
    if (f.itemValues.isEmpty())
        f.itemValues = f.items;
    // A value not in the list selects the default item, and item 0 when even that is missing. In
    // the branch that shows the stored value alone, that value is item 0.
    const QString wanted = value.isEmpty() ? defaultItem : value;
    f.selected = int(f.items.indexOf(wanted));
    if (f.selected < 0)
        f.selected = std::max(0, int(f.items.indexOf(defaultItem)));
    return f;
}

QString ControlEditor::caption() const
{
    return QStringLiteral("コントロール ") + m_request.type + u' ' + (m_request.correcting ? kCorrect : kNew);
}

int ControlEditor::indexOf(const QString &property) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name == property)
            return i;
    return -1;
}

// Stores the raw text; formatting happens only in leaveEdit. An index out of range is ignored.
void ControlEditor::setText(int field, const QString &text)
{
    if (field >= 0 && field < m_fields.size())
        m_fields[field].text = text;
}

// Out-of-range fields or items are ignored. Any real choice drops keptValue, so a picture kept
// from the stored text is lost once another item is picked.
void ControlEditor::select(int field, int item)
{
    if (field < 0 || field >= m_fields.size())
        return;
    ControlField &f = m_fields[field];
    if (item >= 0 && item < f.items.size()) {
        f.selected = item;
        f.keptValue.clear();
    }
}

// Empty text is returned unchanged. Lengths are reformatted to two decimals ("12.5" gives
// "12.50"); a count must be all digits after ToAsciiForms. For either, unreadable text returns
// textOnEntry, restoring what the field held before.
QString ControlEditor::formatOnLeave(ControlInputKind kind, const QString &property, const QString &text,
                                     const QString &textOnEntry)
{
    if (text.isEmpty())
        return text;
    switch (kind) {
    case ControlInputKind::Text:
        return property == kTitle || property == kText ? freeText(text) : text;
    case ControlInputKind::Millimetres: {
        bool ok = false;
        const double value = ToAsciiForms(text).toDouble(&ok);
        return ok ? QString::asprintf("%0.2f", value) : textOnEntry;
    }
    case ControlInputKind::Count: {
        // A count is whole: "2.5" would be read as 25 lines.
        const QString ascii = ToAsciiForms(text);
        return digitsOnly(ascii) == ascii ? ascii : textOnEntry;
    }
    case ControlInputKind::Choice:
        break;
    }
    return text;
}

// Stores the formatted text in the field and returns it for the widget to show; an index out of
// range gives an empty string.
QString ControlEditor::leaveEdit(int field, const QString &textOnEntry)
{
    if (field < 0 || field >= m_fields.size())
        return QString();
    ControlField &f = m_fields[field];
    f.text = formatOnLeave(f.kind, f.name, f.text, textOnEntry);
    return f.text;
}

// refusal may be null; when given, it receives the reason when nothing is answered.
std::optional<ControlEditAnswer> ControlEditor::answer(QString *refusal) const
{
    auto refuse = [refusal](const QString &why) -> std::optional<ControlEditAnswer> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    ControlEditAnswer a;
    a.type = m_request.type;
    const int dataField = indexOf(kData);
    // When a variable other than item 0 is chosen for a non-picture control, 文字 is written empty.
    const bool variableChosen = dataField >= 0 && !isPictureType(m_request.type)
                                && m_fields.at(dataField).selected > 0;
    for (const ControlField &f : m_fields) {
        if (f.kind != ControlInputKind::Choice) {
            // Every typed field except 文字 must be filled; the first empty one refuses with
            // Missing.
            if (f.text.isEmpty() && f.name != kText)
                return refuse(controledit::Missing);
            if (f.name == kTitle) {
                // The name ends at the first ";" of the grid line.
                a.name = freeText(f.text).replace(u';', u'；');
                continue;
            }
            // Typed text goes through freeText; lengths and counts only lose line breaks.
            QString value = f.kind == ControlInputKind::Text ? freeText(f.text) : StripLineBreaks(f.text);
            if (f.name == kText && variableChosen)
                value.clear();
            a.properties << DefinitionProperty{f.name, value};
            continue;
        }
        // With no item selected, the text kept from the request is written instead.
        QString value = f.selected >= 0 ? f.itemValues.value(f.selected) : f.keptValue;
        // A picture value other than the undefined entry must be a bare file name, or the answer
        // is refused with PictureOutside.
        if (f.name == kData && isPictureType(m_request.type) && value != controledit::Undefined
            && !isBareFileName(value))
            return refuse(controledit::PictureOutside);
        a.properties << DefinitionProperty{f.name, freeText(value)};
    }
    return a;
}

} // namespace quenlar
