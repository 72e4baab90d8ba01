/*
 * Reads and writes the print-definition text and turns it into the structures the print window
 * draws. Parsing keeps every line and property as written (including raw text, items without "="
 * and the final line break), so writing a parsed text gives it back; the line builders clean free
 * text on the way in. ReadPrintDefinition walks the parsed lines in order and sends page settings,
 * the sender block, the detail block and controls to their readers, which convert millimetre texts
 * to hundredths. A shared Reader records the first bad page-setting or detail-pen length and stops
 * the walk there.
 */
#include "printing/definitions/PrintDefinition.h"

#include "core/helpers/ParamText.h"

#include <QHash>

namespace quenlar {

namespace {

// The separator WriteDefinitionText joins lines with and appends for a final line break.
const QString kCrLf = QStringLiteral("\r\n");

// Full-width digits and signs an input method types read as ASCII.
QChar asciiNumberChar(QChar c)
{
    const char16_t u = c.unicode();
    // U+FF10 to U+FF19 are the full-width digits; the offset from U+FF10 gives the ASCII digit, so
    // U+FF13 becomes '3'.
    if (u >= 0xFF10 && u <= 0xFF19)
        return QChar(char16_t(u'0' + (u - 0xFF10)));
    if (u == 0xFF0E)
        return u'.';
    // Both the full-width hyphen-minus and the Unicode minus sign read as '-'.
    if (u == 0xFF0D || u == 0x2212)
        return u'-';
    if (u == 0xFF0B)
        return u'+';
    return c;
}

QString asciiNumberText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out += asciiNumberChar(c);
    return out;
}

bool isYes(const QString &value)
{
    // Only this exact word counts as yes; any other text reads as false.
    return value == QStringLiteral("する");
}

} // namespace

// ---- units ------------------------------------------------------------------

std::optional<int> MmToHundredths(const QString &text)
{
    // Read as a decimal text, not through a double: 0.29 mm must give 29,
    // and a double times 100 gives 28.999….
    // Character by character, with no copy: lengths are read at every step of a move.
    const auto at = [&text](qsizetype i) { return asciiNumberChar(text.at(i)); };
    const qsizetype size = text.size();
    qsizetype i = 0;
    bool negative = false;
    // At most one leading sign; it is applied only at the end, so the checks below work on the
    // magnitude.
    if (i < size && (at(i) == u'-' || at(i) == u'+')) {
        negative = at(i) == u'-';
        ++i;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    // The test below 128 keeps isDigit from accepting digits of other scripts that at() did not
    // map to ASCII.
    while (i < size && at(i).isDigit() && at(i).unicode() < 128) {
        whole = whole * 10 + (at(i).unicode() - u'0');
        // Checked at every digit, so a long run of digits fails before the value can overflow:
        // with kMaxLength at 100000, "1000" passes and "1001" already fails.
        if (whole * 100 > kMaxLength)
            return std::nullopt;
        ++i;
        ++wholeDigits;
    }
    int fraction = 0;
    int fractionDigits = 0;
    if (i < size && at(i) == u'.') {
        ++i;
        while (i < size && at(i).isDigit() && at(i).unicode() < 128) {
            // Only the first two decimals count; later digits are consumed and dropped, so "1.239"
            // gives 123, truncated toward zero for negatives too.
            if (fractionDigits < 2)
                fraction = fraction * 10 + (at(i).unicode() - u'0');
            ++fractionDigits;
            ++i;
        }
    }
    // Trailing characters, or a text with no digit such as "", "-" or ".", make the whole text
    // unreadable; ".05" has no whole digits but reads as 5.
    if (i != size || (wholeDigits == 0 && fractionDigits == 0))
        return std::nullopt;
    // One decimal is tenths: "0.5" gives fraction 5, scaled to 50.
    if (fractionDigits == 1)
        fraction *= 10;
    const qint64 value = whole * 100 + fraction;
    // A length no paper has is a typing error, not a position.
    if (value > kMaxLength)
        return std::nullopt;
    return int(negative ? -value : value);
}

int MmToHundredthsOrZero(const QString &text)
{
    return MmToHundredths(text).value_or(0);
}

QString HundredthsToMm(int hundredths)
{
    // Written digit by digit: the editors and the preview's status write
    // lengths at every step of a move.
    const qint64 v = hundredths;
    // The magnitude is taken in 64 bits so the smallest int negates without overflow, and the sign
    // is written apart, so -5 gives "-0.05".
    const qint64 a = v < 0 ? -v : v;
    QString out;
    out.reserve(16);
    if (v < 0)
        out += u'-';
    out += QString::number(a / 100);
    out += u'.';
    // Tenths then hundredths, each padded to one digit: 1234 gives "12" + "." + "3" + "4", and 7
    // gives "0.07".
    out += QChar(char16_t(u'0' + a % 100 / 10));
    out += QChar(char16_t(u'0' + a % 10));
    return out;
}

int CountValue(const QString &text)
{
    QString kept;
    // Digits and '-' are kept wherever they stand and everything else between them is removed, so
    // "1a2" counts as 12.
    for (QChar c : asciiNumberText(text)) {
        if ((c >= u'0' && c <= u'9') || c == u'-')
            kept += c;
    }
    return StrToIntSafe(kept);
}

int ClampDivisionCount(int count)
{
    // Zero or negative counts become 1; counts above kMaxDivisions become kMaxDivisions.
    return qBound(1, count, kMaxDivisions);
}

QString ConversionErrorText(const QString &value)
{
    return QStringLiteral("'%1' は正しい数値ではありません。").arg(value);
}

// ---- the lossless text ------------------------------------------------------

QString DefinitionLine::property(const QString &key) const
{
    for (const DefinitionProperty &p : properties) {
        // Items written without "=" never match, and with a repeated key the first one wins.
        if (p.hasEquals && p.key == key)
            return p.value;
    }
    return QString();
}

QList<DefinitionProperty> ParseProperties(const QString &text)
{
    QList<DefinitionProperty> out;
    if (text.isEmpty())
        return out;
    // Item by item in place: the designer reads a row's properties at every
    // step of a move.
    const QStringView all(text);
    qsizetype start = 0;
    for (;;) {
        // Each item runs to the next comma or the end; an empty item between two commas becomes a
        // property with an empty key and no "=", so it is written back too.
        qsizetype end = all.indexOf(u',', start);
        if (end < 0)
            end = all.size();
        const QStringView item = all.sliced(start, end - start);
        DefinitionProperty p;
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) {
            p.key = item.toString();
            p.hasEquals = false;
        } else {
            p.key = item.first(eq).toString();
            // Example: "セル外枠=0.3,設定=a|1;b|2,合計=c" gives two properties, the second holding
            // "a|1;b|2,合計=c" whole.
            if (p.key == QStringLiteral("設定")) {
                // The column groups are the last property and hold commas.
                p.value = all.sliced(start + eq + 1).toString();
                out << p;
                break;
            }
            p.value = item.sliced(eq + 1).toString();
        }
        out << p;
        // A trailing comma yields one more empty item before the loop ends, so "a=1," keeps its
        // comma when written back.
        if (end == all.size())
            break;
        start = end + 1;
    }
    return out;
}

QString DefinitionFreeText(const QString &text)
{
    return StripLineBreaks(text).replace(u',', u'、');
}

QString WriteProperties(const QList<DefinitionProperty> &properties)
{
    QStringList items;
    for (const DefinitionProperty &p : properties)
        items << (p.hasEquals ? p.key + u'=' + p.value : p.key);
    return items.join(u',');
}

DefinitionLine ParseDefinitionLine(const QString &line)
{
    DefinitionLine out;
    out.raw = line;
    // The lead "n=0" and the type are the first two comma items; a line with fewer than two commas
    // stays Other and is written back from raw.
    const int c1 = line.indexOf(u',');
    if (c1 < 0)
        return out;
    const int c2 = line.indexOf(u',', c1 + 1);
    if (c2 < 0)
        return out;
    const QString lead = line.left(c1);
    const QString type = line.mid(c1 + 1, c2 - c1 - 1);
    const QString rest = line.mid(c2 + 1);
    const int leadEq = lead.indexOf(u'=');
    // A lead without "=" or an empty type also leaves the line Other, kept exactly as written.
    if (leadEq < 0 || type.isEmpty())
        return out;
    out.number = lead.left(leadEq);
    out.second = lead.mid(leadEq + 1);
    out.type = type;

    if (type == QStringLiteral("基本")) {
        // Page settings split at the first "=" after the type, so a value may itself hold "=" or
        // commas.
        const int eq = rest.indexOf(u'=');
        if (eq < 0)
            return out;
        out.form = DefinitionLineForm::PageSetting;
        out.name = rest.left(eq);
        out.value = rest.mid(eq + 1);
        return out;
    }
    // Blocks are told by their category item alone: a text control whose
    // name holds "差出住所" stays a control.
    if (type == QStringLiteral("差出住所"))
        out.form = DefinitionLineForm::SenderBlock;
    else if (type == QStringLiteral("明細設定"))
        out.form = DefinitionLineForm::DetailBlock;
    else
        out.form = DefinitionLineForm::Control;
    // Everything after the first ";" is the property list, so a 文字 that
    // holds ";" is kept whole.
    const int semi = rest.indexOf(u';');
    // Without ";" the whole rest is the name and hasProperties stays false, so writing adds no
    // ";".
    if (semi < 0) {
        out.name = rest;
    } else {
        out.name = rest.left(semi);
        out.hasProperties = true;
        out.properties = ParseProperties(rest.mid(semi + 1));
    }
    return out;
}

QString WriteDefinitionLine(const DefinitionLine &line)
{
    // Other lines come back from raw; the other forms are rebuilt from the parts
    // ParseDefinitionLine kept exactly, so an unchanged line is written as it was read.
    const QString lead = line.number + u'=' + line.second + u',' + line.type + u',';
    switch (line.form) {
    case DefinitionLineForm::Other:
        return line.raw;
    case DefinitionLineForm::PageSetting:
        return lead + line.name + u'=' + line.value;
    default:
        return lead + line.name + (line.hasProperties ? u';' + WriteProperties(line.properties) : QString());
    }
}

DefinitionText ParseDefinitionText(const QString &text)
{
    DefinitionText out;
    for (const QString &line : SplitLines(text))
        out.lines << ParseDefinitionLine(line);
    // A text ending in a lone CR or LF is written back ending in CR LF.
    out.trailingBreak = text.endsWith(u'\n') || text.endsWith(u'\r');
    return out;
}

QString WriteDefinitionText(const DefinitionText &text)
{
    QStringList lines;
    for (const DefinitionLine &line : text.lines)
        lines << WriteDefinitionLine(line);
    return lines.join(kCrLf) + (text.trailingBreak ? kCrLf : QString());
}

DefinitionLine PageSettingLine(int number, const QString &key, const QString &value)
{
    DefinitionLine line;
    line.form = DefinitionLineForm::PageSetting;
    line.number = QString::number(number);
    line.second = QStringLiteral("0");
    line.type = QStringLiteral("基本");
    // Key and value lose line breaks, since a break would start a new definition line.
    line.name = StripLineBreaks(key);
    line.value = StripLineBreaks(value);
    return line;
}

DefinitionLine ControlLine(int number, const QString &type, const QString &name,
                           const QList<DefinitionProperty> &properties)
{
    DefinitionLine line;
    // The form follows the type as ParseDefinitionLine chooses it, so a built line reads back as
    // the same form.
    line.form = type == QStringLiteral("差出住所")   ? DefinitionLineForm::SenderBlock
                : type == QStringLiteral("明細設定") ? DefinitionLineForm::DetailBlock
                                                     : DefinitionLineForm::Control;
    line.number = QString::number(number);
    line.second = QStringLiteral("0");
    line.type = type;
    // Free text never carries a line break, a comma or a ";" in a name.
    line.name = DefinitionFreeText(name).replace(u';', u'；');
    line.hasProperties = true;
    for (DefinitionProperty p : properties) {
        // The 設定 value keeps its commas, since its column groups are separated by them and it is
        // read as the last property; every other value becomes free text.
        p.value = p.key == QStringLiteral("設定") ? StripLineBreaks(p.value) : DefinitionFreeText(p.value);
        line.properties << p;
    }
    return line;
}

// ---- what the print window reads -------------------------------------------

int HorizontalAlignCode(const QString &word)
{
    if (word == QStringLiteral("左"))
        return 0;
    if (word == QStringLiteral("中"))
        return 1;
    if (word == QStringLiteral("右"))
        return 2;
    return -1;
}

int VerticalAlignCode(const QString &word)
{
    if (word == QStringLiteral("上"))
        return 0;
    if (word == QStringLiteral("中"))
        return 1;
    if (word == QStringLiteral("下"))
        return 2;
    return -1;
}

const QStringList &SenderPartNames()
{
    // This order is the order of SenderBlock::parts, and each name prefixes its part's property
    // keys, as in 郵便左.
    static const QStringList names = {QStringLiteral("郵便"), QStringLiteral("住所1"), QStringLiteral("住所2"),
                                      QStringLiteral("その他"), QStringLiteral("名前1"), QStringLiteral("電話1"),
                                      QStringLiteral("電話2")};
    return names;
}

int ColumnGroup::totalWidth() const
{
    int sum = 0;
    for (int w : widths)
        sum += w;
    return sum;
}

ColumnGroup ParseColumnGroup(const QString &text)
{
    ColumnGroup group;
    // The heading height follows the first "H=" and the columns are the text before it; without
    // "H=" the height is 0.
    const int h = text.indexOf(QStringLiteral("H="));
    const QString columns = h < 0 ? text : text.left(h);
    group.headingHeight = h < 0 ? 0 : MmToHundredthsOrZero(text.mid(h + 2));
    if (columns.isEmpty())
        return group;
    // Columns are ";"-separated "name|width|align"; a missing part reads as empty, giving width 0
    // and align -1. "品名|40.00|左" gives 品名, 4000 and 0.
    for (const QString &column : columns.split(u';')) {
        const QStringList parts = column.split(u'|');
        group.names << parts.value(0);
        group.widths << MmToHundredthsOrZero(parts.value(1));
        group.aligns << HorizontalAlignCode(parts.value(2));
    }
    return group;
}

QString WriteColumnGroup(const ColumnGroup &group)
{
    static const QStringList alignWords = {QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")};
    QStringList columns;
    for (int i = 0; i < group.names.size(); ++i) {
        // A missing align defaults to 0; -1 or any code outside 0 to 2 is written as empty text,
        // which reads back as -1.
        const int a = group.aligns.value(i, 0);
        columns << group.names.at(i) + u'|' + HundredthsToMm(group.widths.value(i)) + u'|'
                       + (a >= 0 && a <= 2 ? alignWords.at(a) : QString());
    }
    // "H=" is always written, even for a height of 0, so the group reads its heading height back.
    return columns.join(u';') + QStringLiteral("H=") + HundredthsToMm(group.headingHeight);
}

namespace {

// One Reader is shared by all the readers of a definition: after the first failure every further
// length reads as 0 without touching *error, so the error names the first bad value.
struct Reader {
    QString *error;
    bool failed = false;

    int length(const QString &value)
    {
        if (failed)
            return 0;
        const std::optional<int> v = MmToHundredths(value);
        if (!v) {
            failed = true;
            if (error)
                *error = ConversionErrorText(value);
            return 0;
        }
        return *v;
    }
};

QList<ColumnGroup> readGroups(const QString &text)
{
    QList<ColumnGroup> groups;
    if (text.isEmpty())
        return groups;
    const int n = CountCommaItems(text);
    // Only the first two comma items become groups; any further ones are ignored.
    for (int i = 1; i <= n && groups.size() < 2; ++i)
        groups << ParseColumnGroup(GetCommaItem(text, i));
    return groups;
}

} // namespace

ControlRecord ReadControlRecord(const DefinitionLine &line)
{
    // Every length here reads as 0 when missing or unreadable, so a control line never stops the
    // reading.
    ControlRecord c;
    c.type = line.type;
    c.name = line.name;
    c.left = MmToHundredthsOrZero(line.property(QStringLiteral("左")));
    c.top = MmToHundredthsOrZero(line.property(QStringLiteral("上")));
    c.width = MmToHundredthsOrZero(line.property(QStringLiteral("幅")));
    c.height = MmToHundredthsOrZero(line.property(QStringLiteral("高")));
    c.pen = MmToHundredthsOrZero(line.property(QStringLiteral("ペン太")));
    const bool lineType = c.type == QStringLiteral("y_line") || c.type == QStringLiteral("x_line");
    // For y_line and x_line, 間隔 goes in fontHeight as a count rather than a length, so "2.5" gives
    // 25.
    c.fontHeight = lineType ? CountValue(line.property(QStringLiteral("間隔")))
                            : MmToHundredthsOrZero(line.property(QStringLiteral("フォント高さ")));
    c.letterSpacing = MmToHundredthsOrZero(line.property(QStringLiteral("文字間隔")));
    c.lineCount = CountValue(line.property(QStringLiteral("線数")));
    c.position = line.property(QStringLiteral("位置"));
    c.fontName = line.property(QStringLiteral("フォント名"));
    c.data = line.property(QStringLiteral("データ"));
    c.text = line.property(QStringLiteral("文字"));
    c.hAlign = HorizontalAlignCode(line.property(QStringLiteral("文字位置")));
    c.vAlign = VerticalAlignCode(line.property(QStringLiteral("文字位置縦")));
    c.bold = line.property(QStringLiteral("文字強調")) == QStringLiteral("強調");
    return c;
}

namespace {


void readSender(const DefinitionLine &line, PrintDefinition &def)
{
    // Some fifty keys looked up among as many properties: looked up in a
    // table of them, the first of a key counting as in property().
    QHash<QString, QString> values;
    values.reserve(line.properties.size());
    for (const DefinitionProperty &p : line.properties)
        if (p.hasEquals && !values.contains(p.key))
            values.insert(p.key, p.value);
    const auto property = [&](const QString &key) { return values.value(key); };
    SenderBlock &s = def.sender;
    // The block is reset first, so a later sender line replaces an earlier one entirely.
    s = SenderBlock();
    s.present = true;
    const QString printWord = property(QStringLiteral("印刷"));
    // An absent 印刷 gives empty text, which is not しない, so the block prints; the same word is kept
    // as the name of the sender row.
    s.on = printWord != QStringLiteral("しない");
    s.senderName = printWord;
    s.vertical = property(QStringLiteral("文字方向")) != QStringLiteral("横");
    s.fontName = property(QStringLiteral("フォント名"));
    s.baseLeft = MmToHundredthsOrZero(property(QStringLiteral("基本左")));
    s.baseTop = MmToHundredthsOrZero(property(QStringLiteral("基本上")));
    // All seven parts are always added, each with 0 lengths and empty data when its keys are
    // missing.
    for (const QString &partName : SenderPartNames()) {
        SenderPart part;
        part.name = partName;
        part.left = MmToHundredthsOrZero(property(partName + QStringLiteral("左")));
        part.top = MmToHundredthsOrZero(property(partName + QStringLiteral("上")));
        part.width = MmToHundredthsOrZero(property(partName + QStringLiteral("幅")));
        part.height = MmToHundredthsOrZero(property(partName + QStringLiteral("高")));
        part.charHeight = MmToHundredthsOrZero(property(partName + QStringLiteral("文字高")));
        part.data = property(partName + QStringLiteral("データ"));
        s.parts << part;
    }
}

void readDetail(const DefinitionLine &line, PrintDefinition &def, Reader &reader)
{
    DetailBlock &d = def.detail;
    d = DetailBlock();
    // Only the three pens go through the Reader; margins, heights and fonts read as 0 when
    // unreadable and never stop the reading.
    d.present = true;
    d.printWord = line.property(QStringLiteral("印刷"));
    d.marginTop = MmToHundredthsOrZero(line.property(QStringLiteral("余白上")));
    d.marginRight = MmToHundredthsOrZero(line.property(QStringLiteral("余白右")));
    d.marginBottom = MmToHundredthsOrZero(line.property(QStringLiteral("余白下")));
    d.marginLeft = MmToHundredthsOrZero(line.property(QStringLiteral("余白左")));
    d.fontName = line.property(QStringLiteral("フォント名"));
    d.fontHeight = MmToHundredthsOrZero(line.property(QStringLiteral("フォント高さ")));
    d.headingFontHeight = MmToHundredthsOrZero(line.property(QStringLiteral("項目文字高")));
    d.rowHeight = MmToHundredthsOrZero(line.property(QStringLiteral("セル高さ")));
    d.framePen = reader.length(line.property(QStringLiteral("セル外枠")));
    d.columnPen = reader.length(line.property(QStringLiteral("セル縦線")));
    d.rowPen = reader.length(line.property(QStringLiteral("セル横線")));
    const QString groups = line.property(QStringLiteral("設定"));
    // Example: "a|10|左H=5,合計=b|10|右" splits into "a|10|左H=5" and, four characters past the marker,
    // "b|10|右".
    const int total = groups.indexOf(QStringLiteral(",合計="));
    d.groups = readGroups(total < 0 ? groups : groups.left(total));
    if (total >= 0)
        d.totalGroups = readGroups(groups.mid(total + 4));
}

void readPageSetting(const QString &key, const QString &value, PageSettings &p, Reader &reader)
{
    // Unknown keys are ignored; a repeated key overwrites the earlier value, so the last line
    // wins.
    if (key == QStringLiteral("印刷分類"))
        p.kindWord = value;
    else if (key == QStringLiteral("用紙"))
        p.paper = value;
    else if (key == QStringLiteral("用紙方向"))
        p.orientation = value;
    else if (key == QStringLiteral("ヘッダー高さ"))
        p.header = reader.length(value);
    else if (key == QStringLiteral("フッター高さ"))
        p.footer = reader.length(value);
    else if (key == QStringLiteral("縦分割数"))
        p.rows = ClampDivisionCount(CountValue(value));
    else if (key == QStringLiteral("横分割数"))
        p.columns = ClampDivisionCount(CountValue(value));
    else if (key == QStringLiteral("縦分割余白"))
        p.verticalGap = reader.length(value);
    else if (key == QStringLiteral("横分割余白"))
        p.horizontalGap = reader.length(value);
    else if (key == QStringLiteral("上余白"))
        p.top = reader.length(value);
    else if (key == QStringLiteral("左余白"))
        p.left = reader.length(value);
    else if (key == QStringLiteral("右余白"))
        p.right = reader.length(value);
    else if (key == QStringLiteral("下余白"))
        p.bottom = reader.length(value);
    else if (key == QStringLiteral("切り取り線の有無"))
        p.cutLines = isYes(value);
    else if (key == QStringLiteral("初期値入力"))
        p.askStartCell = isYes(value);
}

} // namespace

bool LaysOutAnything(const PrintDefinition &definition)
{
    // Lines of other kinds read as controls too (the designer's variable
    // list after a layout); only the types that draw count.
    static const QStringList drawn = {QStringLiteral("横文字"), QStringLiteral("縦文字"), QStringLiteral("四角"),
                                      QStringLiteral("y_line"), QStringLiteral("x_line"), QStringLiteral("画像"),
                                      QStringLiteral("バーコード"), QStringLiteral("背景画像")};
    for (const ControlRecord &c : definition.controls) {
        if (drawn.contains(c.type))
            return true;
    }
    // A present sender or detail block counts even when its printing is switched off.
    return definition.sender.present || definition.detail.present;
}

QString PrintDefinitionFault(const QString &text)
{
    QString error;
    const PrintDefinition definition = ReadPrintDefinition(text, &error);
    // A conversion error is reported first, since the definition then holds only what was read up
    // to the bad value.
    if (!error.isEmpty())
        return error;
    return LaysOutAnything(definition) ? QString() : QStringLiteral("印刷するものが何もない定義です");
}

PrintDefinition ReadPrintDefinition(const QString &text, QString *error)
{
    return ReadPrintDefinition(ParseDefinitionText(text).lines, error);
}

PrintDefinition ReadPrintDefinition(const QList<DefinitionLine> &lines, QString *error)
{
    PrintDefinition def;
    Reader reader{error};
    // Cleared first, so text left in the caller's string is not taken for a failure of this
    // reading.
    if (error)
        error->clear();
    for (const DefinitionLine &line : lines) {
        switch (line.form) {
        case DefinitionLineForm::PageSetting:
            readPageSetting(line.name, line.value, def.page, reader);
            break;
        case DefinitionLineForm::SenderBlock:
            readSender(line, def);
            break;
        case DefinitionLineForm::DetailBlock:
            readDetail(line, def, reader);
            break;
        case DefinitionLineForm::Control:
            def.controls << ReadControlRecord(line);
            break;
        case DefinitionLineForm::Other:
            break;
        }
        // Stops after the line whose length failed; that line's other fields are already stored,
        // so the result holds everything up to and including it.
        if (reader.failed)
            break;
    }
    return def;
}

} // namespace quenlar
