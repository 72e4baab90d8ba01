/*
 * Builds the starting print layouts, their sample record data and the common print settings text.
 * DefinitionBuilder collects page-setting lines and control lines under one row counter starting
 * at 1, and renders them with WriteDefinitionText. Every layout starts from pageSetup's fifteen
 * page rows and then adds controls whose millimetre positions pass through mm(). The sender and
 * detail blocks get their property lists from senderProps and detailProps. StartingLayouts,
 * DefaultPrintDefinition and SamplePrintRecordData rebuild these texts on each call, and
 * DefaultCommonPrintSettings joins each kind's definition and sample with the editor layouts for
 * the sender and detail blocks.
 */
#include "printing/definitions/PrintTemplates.h"

#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintRecordData.h"

#include <QStringList>

namespace quenlar {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

using Props = QList<DefinitionProperty>;

// Every property built in this file carries true as its third field.
DefinitionProperty prop(const QString &key, const QString &value)
{
    return DefinitionProperty{key, value, true};
}

QString mm(double value)
{
    // Rounds to the nearest hundredth, with halves going away from zero, before formatting. For
    // example, 4.5 gives 450.5, truncated to 450; 0.125 gives 13; and -0.125 gives -13, since
    // int() truncates toward zero after the -0.5.
    return HundredthsToMm(int(value * 100 + (value >= 0 ? 0.5 : -0.5)));
}

// Builds one definition line by line, numbering the rows from 1.
class DefinitionBuilder
{
public:
    DefinitionBuilder &page(const QString &key, const QString &value)
    {
        // Page lines and control lines share m_row, so rows are numbered 1, 2, 3 and so on in the
        // order they are added, whatever their kind.
        m_text.lines << PageSettingLine(++m_row, key, value);
        return *this;
    }
    DefinitionBuilder &pageMm(const QString &key, double value) { return page(key, mm(value)); }

    // 横文字
    DefinitionBuilder &text(const QString &name, double left, double top, double width, double height,
                            double fontHeight, const QString &data, const QString &fixed = QString(),
                            const QString &align = QStringLiteral("左"), bool bold = false,
                            const QString &face = QStringLiteral("ＭＳ 明朝"), double spacing = 0,
                            const QString &position = QStringLiteral("明細部"))
    {
        // data names the record variable to print and fixed is literal text; the templates set one
        // or the other. Vertical alignment "中", border "なし" and a 0.1 mm pen are the same for
        // every text control, and position defaults to the detail part unless a header or footer
        // is passed.
        control(QStringLiteral("横文字"), name,
                {prop(QStringLiteral("位置"), position), prop(QStringLiteral("左"), mm(left)),
                 prop(QStringLiteral("上"), mm(top)), prop(QStringLiteral("幅"), mm(width)),
                 prop(QStringLiteral("高"), mm(height)), prop(QStringLiteral("フォント高さ"), mm(fontHeight)),
                 prop(QStringLiteral("文字位置"), align), prop(QStringLiteral("文字位置縦"), QStringLiteral("中")),
                 prop(QStringLiteral("文字間隔"), mm(spacing)), prop(QStringLiteral("フォント名"), face),
                 prop(QStringLiteral("文字強調"), bold ? QStringLiteral("強調") : QStringLiteral("普通")),
                 prop(QStringLiteral("文字枠線"), QStringLiteral("なし")), prop(QStringLiteral("ペン太"), mm(0.1)),
                 prop(QStringLiteral("データ"), data), prop(QStringLiteral("文字"), fixed)});
        return *this;
    }
    // 縦文字
    DefinitionBuilder &vertical(const QString &name, double left, double top, double fontHeight,
                                const QString &data, const QString &fixed = QString(),
                                const QString &face = QStringLiteral("@ＭＳ 明朝"))
    {
        // Vertical text has no width or height, only a start point and a font height, and it uses
        // the "@" font by default.
        control(QStringLiteral("縦文字"), name,
                {prop(QStringLiteral("位置"), QStringLiteral("明細部")), prop(QStringLiteral("左"), mm(left)),
                 prop(QStringLiteral("上"), mm(top)), prop(QStringLiteral("フォント高さ"), mm(fontHeight)),
                 prop(QStringLiteral("フォント名"), face), prop(QStringLiteral("文字強調"), QStringLiteral("普通")),
                 prop(QStringLiteral("データ"), data), prop(QStringLiteral("文字"), fixed)});
        return *this;
    }
    // 四角
    DefinitionBuilder &box(const QString &name, double left, double top, double width, double height, double pen)
    {
        control(QStringLiteral("四角"), name,
                {prop(QStringLiteral("位置"), QStringLiteral("明細部")), prop(QStringLiteral("左"), mm(left)),
                 prop(QStringLiteral("上"), mm(top)), prop(QStringLiteral("幅"), mm(width)),
                 prop(QStringLiteral("高"), mm(height)), prop(QStringLiteral("ペン太"), mm(pen)),
                 prop(QStringLiteral("線種別"), QStringLiteral("実線"))});
        return *this;
    }
    // x_line
    DefinitionBuilder &hlines(const QString &name, double left, double top, double width, int count,
                              double interval, double pen)
    {
        // Draws count lines spaced interval apart. The templates use a count of 1 and an interval
        // of 0 for a single underline.
        control(QStringLiteral("x_line"), name,
                {prop(QStringLiteral("位置"), QStringLiteral("明細部")), prop(QStringLiteral("左"), mm(left)),
                 prop(QStringLiteral("上"), mm(top)), prop(QStringLiteral("幅"), mm(width)),
                 prop(QStringLiteral("線数"), QString::number(count)), prop(QStringLiteral("間隔"), mm(interval)),
                 prop(QStringLiteral("ペン太"), mm(pen)), prop(QStringLiteral("線種別"), QStringLiteral("実線"))});
        return *this;
    }
    DefinitionBuilder &block(const QString &type, const Props &properties)
    {
        // A block uses its type as its control name too, so "差出住所" and "明細設定" appear under those
        // names.
        control(type, type, properties);
        return *this;
    }
    // Rendering does not change the builder, so text() can be called more than once.
    QString text() const { return WriteDefinitionText(m_text); }

private:
    void control(const QString &type, const QString &name, const Props &properties)
    {
        m_text.lines << ControlLine(++m_row, type, name, properties);
    }
    DefinitionText m_text;
    int m_row = 0;
};

DefinitionBuilder pageSetup(const QString &kind, const QString &paper, const QString &orientation, double top,
                            double left, double right, double bottom, double header, double footer, int rows,
                            int columns, double vGap, double hGap, bool cutLines, bool askStart)
{
    DefinitionBuilder b;
    // Adds fifteen page rows in a fixed order, so the first control of every layout is row 16. The
    // split counts set a grid per sheet, for example 6 rows by 2 columns for 12 labels.
    b.page(QStringLiteral("印刷分類"), kind)
        .page(QStringLiteral("用紙"), paper)
        .page(QStringLiteral("用紙方向"), orientation)
        .pageMm(QStringLiteral("上余白"), top)
        .pageMm(QStringLiteral("左余白"), left)
        .pageMm(QStringLiteral("右余白"), right)
        .pageMm(QStringLiteral("下余白"), bottom)
        .pageMm(QStringLiteral("ヘッダー高さ"), header)
        .pageMm(QStringLiteral("フッター高さ"), footer)
        .page(QStringLiteral("縦分割数"), QString::number(rows))
        .page(QStringLiteral("横分割数"), QString::number(columns))
        .pageMm(QStringLiteral("縦分割余白"), vGap)
        .pageMm(QStringLiteral("横分割余白"), hGap)
        .page(QStringLiteral("切り取り線の有無"), cutLines ? QStringLiteral("する") : QStringLiteral("しない"))
        .page(QStringLiteral("初期値入力"), askStart ? QStringLiteral("する") : QStringLiteral("しない"));
    return b;
}

// data holds UTF-8 text and is converted with QString::fromUtf8. The templates pass "" for it.
struct PartSpec {
    double left, top, width, height, charHeight;
    const char *data;
};

// A sender block: base point and the seven parts in their order.
Props senderProps(bool vertical, const QString &face, double baseLeft, double baseTop, const QList<PartSpec> &parts)
{
    // The sender always prints the practice's own row, "当院".
    Props p = {prop(QStringLiteral("印刷"), QStringLiteral("当院")),
               prop(QStringLiteral("文字方向"), vertical ? QStringLiteral("縦") : QStringLiteral("横")),
               prop(QStringLiteral("フォント名"), face), prop(QStringLiteral("基本左"), mm(baseLeft)),
               prop(QStringLiteral("基本上"), mm(baseTop))};
    // Each part name from SenderPartNames gets six keys, made of the name plus 左, 上, 幅, 高, 文字高 and
    // データ. A part missing from parts is filled with zeros by value(i, …), and extra entries are
    // ignored.
    const QStringList names = SenderPartNames();
    for (int i = 0; i < names.size(); ++i) {
        // Copying by value means a short list never reads past its end.
        const PartSpec s = parts.value(i, PartSpec{0, 0, 0, 0, 0, ""});
        const QString &n = names.at(i);
        p << prop(n + QStringLiteral("左"), mm(s.left)) << prop(n + QStringLiteral("上"), mm(s.top))
          << prop(n + QStringLiteral("幅"), mm(s.width)) << prop(n + QStringLiteral("高"), mm(s.height))
          << prop(n + QStringLiteral("文字高"), mm(s.charHeight))
          << prop(n + QStringLiteral("データ"), QString::fromUtf8(s.data));
    }
    return p;
}

Props detailProps(double top, double right, double bottom, double left, double fontHeight, double headingHeight,
                  double rowHeight, double frame, double columnRule, double rowRule, const QString &groups)
{
    // Margins go in the order top, right, bottom, left, and groups is passed through unchanged as
    // "設定".
    return {prop(QStringLiteral("印刷"), QStringLiteral("する")),
            prop(QStringLiteral("余白上"), mm(top)),
            prop(QStringLiteral("余白右"), mm(right)),
            prop(QStringLiteral("余白下"), mm(bottom)),
            prop(QStringLiteral("余白左"), mm(left)),
            prop(QStringLiteral("フォント名"), QStringLiteral("ＭＳ ゴシック")),
            prop(QStringLiteral("フォント高さ"), mm(fontHeight)),
            prop(QStringLiteral("項目文字高"), mm(headingHeight)),
            prop(QStringLiteral("セル高さ"), mm(rowHeight)),
            prop(QStringLiteral("セル外枠"), mm(frame)),
            prop(QStringLiteral("セル縦線"), mm(columnRule)),
            prop(QStringLiteral("セル横線"), mm(rowRule)),
            prop(QStringLiteral("設定"), groups)};
}

// The sender block takes the practice's own sender row ("当院" of
// 差出設定); the texts stored in the block stay empty, so no layout ever
// prints a name of its own.
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
// Font and position words passed to DefinitionBuilder::text(); 左, 中 and 右 are alignments.
const QString kMincho = QStringLiteral("ＭＳ 明朝");
const QString kHeader = QStringLiteral("ヘッダー");
const QString kFooter = QStringLiteral("フッター");
const QString kLeft = QStringLiteral("左");
const QString kCentre = QStringLiteral("中");
const QString kRight = QStringLiteral("右");

// Starting layouts keep 5 mm clear of every edge, where ordinary printers
// do not print: the margins say so, and a long column is set smaller to
// end inside them.
constexpr double kEdge = 5;

// A sender set in columns: the postcode as given, then the address, the
// name set larger and one telephone.
Props columnSender(double baseLeft, double baseTop, const PartSpec &postcode)
{
    // The postcode part comes from the caller, because the postcard and envelope place it
    // differently against the base point.
    return senderProps(true, QStringLiteral("@ＭＳ 明朝"), baseLeft, baseTop,
                       {postcode,
                        {0, 0, 0, 0, 4, ""},
                        {5, 6, 0, 0, 4, ""},
                        {0, 0, 0, 0, 0, ""},
                        {12, 10, 0, 0, 5.5, ""},
                        {19, 12, 0, 0, 3.5, ""},
                        {0, 0, 0, 0, 0, ""}});
}

QString postcardDefinition()
{
    // The official postcard: the addressee's postcode in the printed boxes,
    // address and name in columns from the right, the sender at the lower
    // left above the sender's boxes. The postcode boxes are measured from
    // the card's corner, everything else from inside the margins.
    DefinitionBuilder b = pageSetup(QStringLiteral("葉書設定"), QStringLiteral("官製葉書"), QStringLiteral("縦"), kEdge,
                                    kEdge, kEdge, kEdge, 0, 0, 1, 1, 0, 0, false, false);
    // The numbers before "- kEdge" are positions on the card. Subtracting the 5 mm margin turns
    // them into positions inside the margins, for example 住所1 at 90 − 5 = 85 mm.
    b.text(QStringLiteral("郵便番号"), 45, 12, 42, 8, 6, QStringLiteral("postcode1"), QString(), kLeft, false, kGothic)
        .vertical(QStringLiteral("住所1"), 90 - kEdge, 28 - kEdge, 6, QStringLiteral("jyusyo1"))
        .vertical(QStringLiteral("住所2"), 82 - kEdge, 40 - kEdge, 5.5, QStringLiteral("jyusyo2"))
        .vertical(QStringLiteral("住所3"), 75 - kEdge, 40 - kEdge, 5.5, QStringLiteral("jyusyo3"))
        .vertical(QStringLiteral("名前"), 60 - kEdge, 30 - kEdge, 10, QStringLiteral("namae1"))
        .vertical(QStringLiteral("敬称"), 60 - kEdge, 100 - kEdge, 10, QString(), QStringLiteral("様"))
        .block(QStringLiteral("差出住所"),
               columnSender(36 - kEdge, 62 - kEdge, {6, 123, 5, 5, 4, ""}));
    return b.text();
}

QString labelDefinition()
{
    // An A4 sheet of 12 labels (2 x 6); the first label is asked for, so a
    // sheet already used in part is used up.
    DefinitionBuilder b = pageSetup(QStringLiteral("タックシール"), QStringLiteral("A4"), QStringLiteral("縦"), 21.5,
                                    11, 11, 21.5, 0, 0, 6, 2, 0, 2.5, false, true);
    // On A4 (210 × 297 mm) these margins leave 188 × 254 mm. Two columns with the 2.5 mm gap are
    // 92.75 mm each and six rows are about 42.3 mm each, and the controls below reach 86 mm across
    // and 38 mm down.
    b.text(QStringLiteral("〒"), 6, 5, 5, 5, 4, QString(), QStringLiteral("〒"), kLeft, false, kGothic)
        .text(QStringLiteral("郵便番号"), 11, 5, 30, 5, 4, QStringLiteral("postcode1"), QString(), kLeft, false,
              kGothic)
        .text(QStringLiteral("住所1"), 6, 11, 80, 6, 4.5, QStringLiteral("jyusyo1"), QString(), kLeft, false, kGothic)
        .text(QStringLiteral("住所2"), 10, 17, 76, 6, 4.5, QStringLiteral("jyusyo2"), QString(), kLeft, false, kGothic)
        .text(QStringLiteral("住所3"), 10, 23, 76, 6, 4.5, QStringLiteral("jyusyo3"), QString(), kLeft, false, kGothic)
        .text(QStringLiteral("名前"), 8, 30, 68, 8, 6, QStringLiteral("namae1"), QString(), kRight, false, kGothic)
        .text(QStringLiteral("敬称"), 77, 30, 9, 8, 6, QString(), QStringLiteral("様"), kLeft, false, kGothic);
    return b.text();
}

QString envelopeDefinition()
{
    // 長形3号, addressed in columns; the sender at the lower left.
    DefinitionBuilder b = pageSetup(QStringLiteral("封筒設定"), QStringLiteral("長形3号"), QStringLiteral("縦"), kEdge,
                                    kEdge, kEdge, 10, 0, 0, 1, 1, 0, 0, false, false);
    // As on the postcard, card positions minus kEdge become positions inside the margins; here the
    // bottom margin is 10 mm, not 5.
    b.text(QStringLiteral("〒"), 58 - kEdge, 14 - kEdge, 6, 7, 5.5, QString(), QStringLiteral("〒"), kLeft, false,
           kGothic)
        .text(QStringLiteral("郵便番号"), 64 - kEdge, 14 - kEdge, 40, 7, 5.5, QStringLiteral("postcode1"), QString(),
              kLeft, false, kGothic)
        .vertical(QStringLiteral("住所1"), 104 - kEdge, 32 - kEdge, 6.5, QStringLiteral("jyusyo1"))
        .vertical(QStringLiteral("住所2"), 95 - kEdge, 46 - kEdge, 6, QStringLiteral("jyusyo2"))
        .vertical(QStringLiteral("住所3"), 87 - kEdge, 46 - kEdge, 6, QStringLiteral("jyusyo3"))
        .vertical(QStringLiteral("名前"), 68 - kEdge, 50 - kEdge, 13, QStringLiteral("namae1"))
        .vertical(QStringLiteral("敬称"), 68 - kEdge, 140 - kEdge, 13, QString(), QStringLiteral("様"))
        .block(QStringLiteral("差出住所"),
               columnSender(34 - kEdge, 150 - kEdge, {28, -9, 28, 5, 3.5, ""}));
    return b.text();
}

// A sender set across, its lines `width` wide: the postcode, two address
// lines, the name set larger and one telephone.
Props lowerSender(double baseLeft, double baseTop, double width)
{
    // The parts stack downward, each top being the one above plus its height: 0 + 4.5 = 4.5, 4.5 +
    // 4.5 = 9, 9 + 4.5 = 13.5, then 13.5 + 6.5 = 20 for the line after the larger name.
    return senderProps(false, kMincho, baseLeft, baseTop,
                       {{0, 0, 30, 4.5, 3.5, ""},
                        {0, 4.5, width, 4.5, 3.5, ""},
                        {0, 9, width, 4.5, 3.5, ""},
                        {0, 0, 0, 0, 0, ""},
                        {0, 13.5, width, 6.5, 5, ""},
                        {0, 20, width, 4.5, 3.5, ""},
                        {0, 0, 0, 0, 0, ""}});
}

// The receipts' sender at the lower right of a receipt 88 mm high.
Props receiptSender(double baseTop)
{
    // A base of 110 mm and a width of 68 mm end at 178 mm, inside the 180 mm frame.
    return lowerSender(110, baseTop, 68);
}

// Three receipts to an A4 sheet, cut apart along the lines: each down to
// its "但し", its date and name from the variables named.
DefinitionBuilder receiptTop(const QString &dateVariable, const QString &nameVariable)
{
    // A4 less margins of 10 and 15 mm leaves 180 × 277 mm. Three rows with two 4 mm gaps give (277
    // − 8) / 3 ≈ 89.7 mm each, which holds the 180 × 88 mm frame drawn first, and the cut lines
    // fall between the receipts.
    DefinitionBuilder b = pageSetup(QStringLiteral("領収設定"), QStringLiteral("A4"), QStringLiteral("縦"), 10, 15,
                                    15, 10, 0, 0, 3, 1, 4, 0, true, false);
    b.box(QStringLiteral("枠"), 0, 0, 180, 88, 0.3)
        .text(QStringLiteral("表題"), 0, 4, 180, 12, 8, QString(), QStringLiteral("領　収　書"), kCentre, true, kMincho)
        .text(QStringLiteral("日付"), 118, 6, 58, 6, 4, dateVariable, QString(), kRight)
        .text(QStringLiteral("氏名"), 8, 19, 102, 12, 6, nameVariable, QString(), kRight)
        .text(QStringLiteral("様"), 112.5, 19, 10, 12, 6, QString(), QStringLiteral("様"))
        .hlines(QStringLiteral("氏名下線"), 8, 31.5, 114, 1, 0, 0.2)
        .box(QStringLiteral("金額枠"), 30, 35, 120, 14, 0.4)
        .text(QStringLiteral("金額"), 30, 35, 120, 14, 8, QStringLiteral("kingaku"), QString(), kCentre, true)
        .text(QStringLiteral("但し"), 30, 51, 12, 7, 4.5, QString(), QStringLiteral("但し"));
    return b;
}

QString receiptDefinition()
{
    // The variable names match the sample record for "領収設定", where insatubi is the date and namae1
    // is the name.
    DefinitionBuilder b = receiptTop(QStringLiteral("insatubi"), QStringLiteral("namae1"));
    b.text(QStringLiteral("但し書き"), 42, 51, 108, 7, 4.5, QStringLiteral("tadasi"))
        .text(QStringLiteral("文言"), 30, 58, 75, 6, 4, QString(), QStringLiteral("上記正に領収いたしました。"))
        .block(QStringLiteral("差出住所"), receiptSender(62));
    return b.text();
}

QString appointmentReceiptDefinition()
{
    // The appointment book's receipts: its own variables (namae, hizuke,
    // kingaku, tantomei, nendo), three to an A4 sheet.
    DefinitionBuilder b = receiptTop(QStringLiteral("hizuke"), QStringLiteral("namae"));
    // The 担当 line spans 8 to 103 mm across, which keeps it left of the sender starting at 110 mm,
    // even though both sit near the receipt's foot.
    b.text(QStringLiteral("年度"), 43, 51, 10, 7, 4.5, QStringLiteral("nendo"), QString(), kRight)
        .text(QStringLiteral("年度分"), 53.5, 51, 60, 7, 4.5, QString(), QStringLiteral("年度分として"))
        .text(QStringLiteral("文言"), 30, 58, 75, 6, 4, QString(), QStringLiteral("上記正に領収いたしました。"))
        .text(QStringLiteral("担当"), 8, 76, 95, 6, 4, QStringLiteral("tantomei"))
        .block(QStringLiteral("差出住所"), receiptSender(62));
    return b.text();
}

QString itemisedReceiptDefinition()
{
    // One patient a page: the receipt in the header, the treatments in the
    // table, the print date and the sender in the footer.
    DefinitionBuilder b = pageSetup(QStringLiteral("明細付領収設定"), QStringLiteral("A4"), QStringLiteral("縦"), 10, 15,
                                    15, 10, 70, 32, 1, 1, 0, 0, false, false);
    b.text(QStringLiteral("表題"), 0, 4, 180, 12, 8, QString(), QStringLiteral("領　収　書"), kCentre, true, kMincho, 0,
           kHeader)
        .text(QStringLiteral("氏名"), 5, 20, 105, 10, 6, QStringLiteral("namae1"), QString(), kRight, false, kMincho, 0,
              kHeader)
        .text(QStringLiteral("敬称"), 112.5, 20, 14, 10, 6, QStringLiteral("slistn1"), QString(), kLeft, false, kMincho,
              0, kHeader)
        .hlines(QStringLiteral("氏名下線"), 5, 30.5, 122, 1, 0, 0.2)
        .box(QStringLiteral("金額枠"), 30, 35, 120, 14, 0.4)
        .text(QStringLiteral("金額"), 30, 35, 120, 14, 8, QStringLiteral("kingaku"), QString(), kCentre, true, kMincho,
              0, kHeader)
        .text(QStringLiteral("但し"), 30, 52, 12, 7, 4.5, QString(), QStringLiteral("但し"), kLeft, false, kMincho, 0,
              kHeader)
        .text(QStringLiteral("但し書き"), 42, 52, 108, 7, 4.5, QStringLiteral("tadasi"), QString(), kLeft, false,
              kMincho, 0, kHeader)
        .text(QStringLiteral("文言"), 30, 59, 120, 6, 4, QString(), QStringLiteral("上記正に領収いたしました。"),
              kLeft, false, kMincho, 0, kHeader)
        .text(QStringLiteral("日付"), 0, 4, 80, 7, 4.5, QStringLiteral("insatubi"), QString(), kLeft, false, kMincho, 0,
              kFooter)
        .block(QStringLiteral("差出住所"), lowerSender(110, 248, 70))
        .block(QStringLiteral("明細設定"),
               detailProps(5, 0, 5, 0, 4, 4, 7, 0.4, 0.2, 0.1,
                           QStringLiteral("No|12.00|中;日付|28.00|中;内容|100.00|左;金額|40.00|右H=7.00")));
    return b.text();
}

QString claimFormDefinition()
{
    // This kind is only reachable through DefaultPrintDefinition and the common settings; it has
    // no entry in StartingLayouts.
    DefinitionBuilder b = pageSetup(QStringLiteral("帳票1"), QStringLiteral("A4"), QStringLiteral("縦"), 15, 15, 15, 15,
                                    45, 30, 1, 1, 0, 0, false, false);
    b.text(QStringLiteral("表題"), 0, 0, 180, 12, 7, QString(), QStringLiteral("施術内容証明書"), kCentre, true)
        .text(QStringLiteral("氏名"), 5, 18, 100, 9, 5.5, QStringLiteral("氏名"))
        .text(QStringLiteral("住所"), 5, 28, 170, 8, 4.5, QStringLiteral("住所"))
        .block(QStringLiteral("差出住所"), lowerSender(100, 239, 80))
        .block(QStringLiteral("明細設定"),
               detailProps(2, 0, 10, 0, 4, 4, 8, 0.4, 0.2, 0.1,
                           QStringLiteral("年月日|35.00|中;施術内容|100.00|左;金額|45.00|右H=8.00")));
    return b.text();
}

QString record(int n, const QList<QPair<QString, QString>> &vars, const QStringList &lines = {})
{
    PrintRecord r;
    r.variables = vars;
    r.detailLines = lines;
    // Only a record given detail lines writes a "[データ]" section, so the address samples carry
    // variables alone.
    r.hasDetailSection = !lines.isEmpty();
    return WritePrintRecord(n, r);
}

QList<QPair<QString, QString>> addressVars(const char *postcode, const char *a1, const char *a2, const char *name)
{
    // jyusyo3 is always written empty, so the third address line of each layout shows nothing in
    // the samples.
    return {{QStringLiteral("postcode1"), QString::fromUtf8(postcode)},
            {QStringLiteral("jyusyo1"), QString::fromUtf8(a1)},
            {QStringLiteral("jyusyo2"), QString::fromUtf8(a2)},
            {QStringLiteral("jyusyo3"), QString()},
            {QStringLiteral("namae1"), QString::fromUtf8(name)}};
}

} // namespace

QList<StartingLayout> StartingLayouts()
{
    // Every starting layout gets this same settings text.
    const QString settings = QStringLiteral("[設定]\r\n直接印刷=しない\r\n[END]");
    return {{QStringLiteral("葉書設定"), QStringLiteral("宛名葉書"), postcardDefinition(), settings},
            {QStringLiteral("タックシール"), QStringLiteral("タックシール12面"), labelDefinition(), settings},
            {QStringLiteral("封筒設定"), QStringLiteral("長形3号封筒"), envelopeDefinition(), settings},
            {QStringLiteral("領収設定"), QStringLiteral("領収書"), receiptDefinition(), settings},
            // Found by its title alone, so it stays out of the receipt menus.
            {QString(), QStringLiteral("予約領収書"), appointmentReceiptDefinition(), settings},
            // The itemised receipts find their layout by the paper's name.
            {QStringLiteral("明細付領収設定"), QStringLiteral("A4"), itemisedReceiptDefinition(), settings}};
}

// Each numbered section maps a field key to the column heading shown for it, for example namae1 to
// "氏名".
QString DefaultDataPrintText()
{
    const QStringList lines = {
        QStringLiteral("[印刷基本]"), QStringLiteral("用紙サイズ=A4"), QStringLiteral("上余白=15.00"),
        QStringLiteral("左余白=15.00"), QStringLiteral("右余白=15.00"), QStringLiteral("下余白=15.00"),
        QStringLiteral("左右余白=3.00"), QStringLiteral("タイトル=データプリント"),
        QStringLiteral("タイトル文字高さ=7.00"), QStringLiteral("文字高さ=4.00"), QStringLiteral("高さ=6.50"),
        QStringLiteral("[1]"), QStringLiteral("furigana1=フリガナ"), QStringLiteral("namae1=氏名"),
        QStringLiteral("birthday1=生年月日"), QStringLiteral("koumoku1=性別"), QStringLiteral("jyusyo1=住所1"),
        QStringLiteral("tel1=電話番号"), QStringLiteral("tel2=携帯電話"), QStringLiteral("memo1=メモ"),
        QStringLiteral("[END]"), QStringLiteral("[2]"), QStringLiteral("timeline=受付日"),
        QStringLiteral("koumoku1=主訴"), QStringLiteral("koumoku2=部位"), QStringLiteral("clist1=症状"),
        QStringLiteral("memo1=所見"), QStringLiteral("[END]"), QStringLiteral("[3]"),
        QStringLiteral("timeline=施術日"), QStringLiteral("mlista=施術項目"), QStringLiteral("mlistb=明細"),
        QStringLiteral("tanto=担当"), QStringLiteral("num1=施術料"), QStringLiteral("koumoku1=施術部位"),
        QStringLiteral("memo1=施術内容"), QStringLiteral("[END]")};
    return lines.join(kCrLf);
}

// Only these six kinds have a default definition; any other kind, including an empty one, gives an
// empty string.
QString DefaultPrintDefinition(const QString &kind)
{
    if (kind == QStringLiteral("葉書設定"))
        return postcardDefinition();
    if (kind == QStringLiteral("タックシール"))
        return labelDefinition();
    if (kind == QStringLiteral("封筒設定"))
        return envelopeDefinition();
    if (kind == QStringLiteral("領収設定"))
        return receiptDefinition();
    if (kind == QStringLiteral("明細付領収設定"))
        return itemisedReceiptDefinition();
    if (kind == QStringLiteral("帳票1"))
        return claimFormDefinition();
    return QString();
}

QString SamplePrintRecordData(const QString &kind)
{
    const QStringList addressKinds = {QStringLiteral("葉書設定"), QStringLiteral("タックシール"),
                                      QStringLiteral("封筒設定")};
    // The three address kinds share two sample records numbered 1 and 2, so a parse reads both;
    // the second has an empty jyusyo2.
    if (addressKinds.contains(kind)) {
        return record(1, addressVars("1500001", "東京都渋谷区神宮前1-2-3", "青葉マンション101号", "山田 太郎"))
               + kCrLf
               + record(2, addressVars("5300001", "大阪府大阪市北区梅田2-4-9", "", "佐藤 花子"));
    }
    // The receipt sample is one record with no details and no "[項目]" section.
    if (kind == QStringLiteral("領収設定")) {
        // The variables of the receipt window.
        return record(1, {{QStringLiteral("namae1"), QStringLiteral("山田 太郎")},
                          {QStringLiteral("kingaku"), QStringLiteral("\\6,500-")},
                          {QStringLiteral("tadasi"), QStringLiteral("施術代として")},
                          {QStringLiteral("insatubi"), QStringLiteral("令和 7年 6月15日")},
                          {QStringLiteral("領収No"), QStringLiteral("No.1")}});
    }
    // The two table kinds share these item settings; their ";"-separated column names match the
    // headings of the layout's "設定" string.
    PrintItems items;
    items.present = true;
    items.detailRows = QStringLiteral("1");
    if (kind == QStringLiteral("明細付領収設定")) {
        items.columnNames = QStringLiteral("No;日付;内容;金額");
        return record(1,
                      {{QStringLiteral("namae1"), QStringLiteral("山田 太郎")},
                       {QStringLiteral("slistn1"), QStringLiteral("様")},
                       {QStringLiteral("kingaku"), QStringLiteral("\\12,000-")},
                       {QStringLiteral("insatubi"), QStringLiteral("令和 7年 6月30日")},
                       {QStringLiteral("tadasi"), QStringLiteral("施術代として")}},
                      {DetailLine({QStringLiteral("1"), QStringLiteral("2025/06/02"), QStringLiteral("鍼灸セット"),
                                   QStringLiteral("6,000")}),
                       DetailLine({QStringLiteral("2"), QStringLiteral("2025/06/16"), QStringLiteral("鍼灸セット"),
                                   QStringLiteral("6,000")})})
               + kCrLf + WritePrintItems(items);
    }
    if (kind == QStringLiteral("帳票1")) {
        items.columnNames = QStringLiteral("年月日;施術内容;金額");
        return record(1,
                      {{QStringLiteral("氏名"), QStringLiteral("山田 太郎")},
                       {QStringLiteral("住所"), QStringLiteral("東京都渋谷区神宮前1-2-3")}},
                      {DetailLine({QStringLiteral("R7.6.2"), QStringLiteral("鍼（全身）"), QStringLiteral("5,000")})})
               + kCrLf + WritePrintItems(items);
    }
    // Any other kind has no sample, and the result is empty.
    return QString();
}

QString DefaultCommonPrintSettings()
{
    const QStringList kinds = {QStringLiteral("葉書設定"), QStringLiteral("タックシール"), QStringLiteral("封筒設定"),
                               QStringLiteral("領収設定"), QStringLiteral("明細付領収設定"), QStringLiteral("帳票1")};
    QStringList parts;
    // The kind list is written as one comma-separated "名前=" value, in the same order as the
    // sections that follow.
    parts << QStringLiteral("[印刷種別]") + kCrLf + QStringLiteral("名前=") + kinds.join(u',') + kCrLf
                 + QStringLiteral("[END]");
    for (const QString &kind : kinds) {
        // Each kind adds its definition between "[kind]" and "[END]", then its sample data between
        // "<kind>" and "<END>".
        parts << u'[' + kind + u']' + kCrLf + DefaultPrintDefinition(kind) + kCrLf + QStringLiteral("[END]");
        parts << u'<' + kind + u'>' + kCrLf + SamplePrintRecordData(kind) + kCrLf + QStringLiteral("<END>");
    }
    // Layouts of the block editors: a line names one input row; name=items
    // makes one input per item, its key name + item.
    QStringList sender = {QStringLiteral("[差出住所]"), QStringLiteral("印刷"), QStringLiteral("文字方向"),
                          QStringLiteral("フォント名"), QStringLiteral("基本=左,上")};
    for (const QString &part : SenderPartNames())
        sender << part + QStringLiteral("=左,上,幅,高,文字高,データ");
    sender << QStringLiteral("[END]");
    parts << sender.join(kCrLf);
    // These rows match the keys detailProps writes. For example, "余白=上,右,下,左" gives 余白上 to 余白左,
    // and "セル=高さ,外枠,縦線,横線" gives セル高さ to セル横線.
    parts << QStringList{QStringLiteral("[明細設定]"), QStringLiteral("印刷"), QStringLiteral("余白=上,右,下,左"),
                         QStringLiteral("フォント名"), QStringLiteral("フォント=高さ"), QStringLiteral("項目=文字高"),
                         QStringLiteral("セル=高さ,外枠,縦線,横線"), QStringLiteral("設定=="), QStringLiteral("[END]")}
                 .join(kCrLf);
    return parts.join(kCrLf);
}

} // namespace quenlar
