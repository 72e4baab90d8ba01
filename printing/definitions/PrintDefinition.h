#pragma once
// Print definitions: the text a practice designs once per layout (MEMO1 of a
// "印刷設定" row) and what the print window reads from it.
//
// The text is one line per row of the designer's grid, joined by CR LF:
//   "n=0,基本,key=value"                 a page setting
//   "n=0,<control type>,name;properties"  a control
//   "n=0,差出住所,差出住所;properties"     the sender-address block
//   "n=0,明細設定,明細設定;properties"     the detail-table block
// DefinitionText keeps every line as it was written, so reading and writing
// a text gives it back unchanged; ReadPrintDefinition turns the lines into
// the page settings, controls and blocks the page builders draw.
//
// Lengths are millimetres with decimals, used as whole hundredths of a
// millimetre (truncated toward zero).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlar {

// ---- units ------------------------------------------------------------------
// The longest length read: a metre, well past any paper. Anything longer is
// unreadable, so a slip of the keys never wraps round to a position.
constexpr int kMaxLength = 100000;
// "12.34" -> 1234, "-0.5" -> -50; digits after the second decimal are cut.
// Full-width digits, point and minus read as their ASCII forms. Empty,
// unreadable or longer than kMaxLength either way: nothing.
std::optional<int> MmToHundredths(const QString &text);
// The same with 0 for empty or unreadable text.
int MmToHundredthsOrZero(const QString &text);
// 1234 -> "12.34" (two decimals, as the editors write lengths).
QString HundredthsToMm(int hundredths);
// Counts keep only the characters "0123456789-" (so "2.50" gives 250).
int CountValue(const QString &text);
// Rows and columns of cells: 1 to 50 (the cell size divides by them).
int ClampDivisionCount(int count);
constexpr int kMaxDivisions = 50;

// The conversion error raised while a definition is read.
QString ConversionErrorText(const QString &value);

// ---- the lossless text ------------------------------------------------------
enum class DefinitionLineForm { PageSetting, Control, SenderBlock, DetailBlock, Other };

struct DefinitionProperty {
    QString key;
    QString value;
    bool hasEquals = true;   // an item without "=" is kept as written
};

struct DefinitionLine {
    DefinitionLineForm form = DefinitionLineForm::Other;
    QString number;          // the row number before "=" (readers ignore it)
    QString second;          // the fixed "0" after it
    QString type;            // 基本, a control type, 差出住所 or 明細設定
    QString name;            // page setting: its key; control or block: its name
    QString value;           // page setting: its value
    bool hasProperties = false;   // the line carried a ";"
    QList<DefinitionProperty> properties;
    QString raw;             // Other lines, as written

    // The value of a property (empty when absent).
    QString property(const QString &key) const;
};

struct DefinitionText {
    QList<DefinitionLine> lines;
    bool trailingBreak = false;
};

// Property lists: comma items of key=value; the detail block's "設定" takes
// everything after it (its column groups hold commas).
QList<DefinitionProperty> ParseProperties(const QString &text);
QString WriteProperties(const QList<DefinitionProperty> &properties);
// Free text that travels in a property list (a control's title and 文字, a
// sender's name and address texts): no line break, and "," as "、", so it
// cannot cut the list. Made so where the text is written, never on
// reading, so a text stored before reads as it was.
QString DefinitionFreeText(const QString &text);

DefinitionLine ParseDefinitionLine(const QString &line);
QString WriteDefinitionLine(const DefinitionLine &line);
DefinitionText ParseDefinitionText(const QString &text);
QString WriteDefinitionText(const DefinitionText &text);

// Line builders for writers (editors, the initial database's templates).
DefinitionLine PageSettingLine(int number, const QString &key, const QString &value);
DefinitionLine ControlLine(int number, const QString &type, const QString &name,
                           const QList<DefinitionProperty> &properties);

// ---- what the print window reads -------------------------------------------
namespace pagekey {
inline const QStringList &all()
{
    static const QStringList keys = {
        QStringLiteral("印刷分類"), QStringLiteral("用紙"), QStringLiteral("用紙方向"),
        QStringLiteral("ヘッダー高さ"), QStringLiteral("フッター高さ"), QStringLiteral("縦分割数"),
        QStringLiteral("横分割数"), QStringLiteral("縦分割余白"), QStringLiteral("横分割余白"),
        QStringLiteral("上余白"), QStringLiteral("左余白"), QStringLiteral("右余白"),
        QStringLiteral("下余白"), QStringLiteral("切り取り線の有無"), QStringLiteral("初期値入力")};
    return keys;
}
} // namespace pagekey

struct PageSettings {
    QString kindWord;        // 印刷分類 (not used for drawing)
    QString paper;           // 用紙
    QString orientation;     // 用紙方向
    int left = 0, top = 0, right = 0, bottom = 0;
    int header = 0, footer = 0;
    int rows = 1, columns = 1;
    int verticalGap = 0, horizontalGap = 0;
    bool cutLines = false;
    bool askStartCell = false;
};

// Alignment codes: 0 left/top, 1 centre, 2 right/bottom, -1 other.
int HorizontalAlignCode(const QString &word);
int VerticalAlignCode(const QString &word);

struct ControlRecord {
    QString type;
    QString name;
    int left = 0, top = 0, width = 0, height = 0;
    int pen = 0;
    int fontHeight = 0;      // the line types keep 間隔 here
    int letterSpacing = 0;   // 文字間隔
    int lineCount = 0;
    QString position;        // ヘッダー, 明細部, フッター
    QString fontName;
    QString data;            // variable name, or picture file name
    QString text;            // 文字
    int hAlign = 0;
    int vAlign = 0;
    bool bold = false;

    bool operator==(const ControlRecord &) const = default;
};

struct SenderPart {
    QString name;            // 郵便, 住所1, 住所2, その他, 名前1, 電話1, 電話2
    int left = 0, top = 0, width = 0, height = 0;
    int charHeight = 0;      // 文字高: printed only above 0
    QString data;            // the text the block editor last showed

    bool operator==(const SenderPart &) const = default;
};

struct SenderBlock {
    bool present = false;
    bool on = false;         // 印刷 is not "しない"
    QString senderName;      // 印刷: the "差出設定" row to print
    bool vertical = true;    // 文字方向 not "横"
    QString fontName;
    int baseLeft = 0, baseTop = 0;
    QList<SenderPart> parts; // always the seven parts, in their order

    bool operator==(const SenderBlock &) const = default;
};
const QStringList &SenderPartNames();

struct ColumnGroup {
    QStringList names;
    QList<int> widths;
    QList<int> aligns;
    int headingHeight = 0;
    int totalWidth() const;
};
// "品名|40.00|左;金額|20.00|右H=7.00" -> a group.
ColumnGroup ParseColumnGroup(const QString &text);
QString WriteColumnGroup(const ColumnGroup &group);

struct DetailBlock {
    bool present = false;
    QString printWord;       // 印刷 (kept)
    int marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;
    QString fontName;
    int fontHeight = 0;      // detail rows
    int headingFontHeight = 0;
    int rowHeight = 0;
    int framePen = 0, columnPen = 0, rowPen = 0;
    QList<ColumnGroup> groups;       // at most two
    QList<ColumnGroup> totalGroups;  // after ",合計=" (parsed, not printed)
};

struct PrintDefinition {
    PageSettings page;
    QList<ControlRecord> controls;
    SenderBlock sender;
    DetailBlock detail;
};

// True when a definition lays anything out (a control of a type that draws,
// or a block); page settings alone print blank paper.
bool LaysOutAnything(const PrintDefinition &definition);

// Why a definition cannot replace a stored layout: the conversion error
// that stops its reading, or that it lays out nothing; empty when it is
// usable.
QString PrintDefinitionFault(const QString &text);

// Reads a definition (or a whole parameter text holding one). A page
// setting or detail pen that is no length stops the reading: *error gets
// the conversion error and the definition read so far comes back.
PrintDefinition ReadPrintDefinition(const QString &text, QString *error = nullptr);
// The same from the lines of such a text, parsed already.
PrintDefinition ReadPrintDefinition(const QList<DefinitionLine> &lines, QString *error = nullptr);
// The control a control line gives: the line alone makes it, so a reader
// may read again only the lines that changed.
ControlRecord ReadControlRecord(const DefinitionLine &line);

} // namespace quenlar
