#include "printing/definitions/PrintTemplates.h"

#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintRecordData.h"

#include <QStringList>

namespace quenlar {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

using Props = QList<DefinitionProperty>;

DefinitionProperty prop(const QString &key, const QString &value)
{
    return DefinitionProperty{key, value, true};
}

QString mm(double value)
{
    return HundredthsToMm(int(value * 100 + (value >= 0 ? 0.5 : -0.5)));
}

// Builds one definition line by line, numbering the rows from 1.
class DefinitionBuilder
{
public:
    DefinitionBuilder &page(const QString &key, const QString &value)
    {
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
        control(QStringLiteral("x_line"), name,
                {prop(QStringLiteral("位置"), QStringLiteral("明細部")), prop(QStringLiteral("左"), mm(left)),
                 prop(QStringLiteral("上"), mm(top)), prop(QStringLiteral("幅"), mm(width)),
                 prop(QStringLiteral("線数"), QString::number(count)), prop(QStringLiteral("間隔"), mm(interval)),
                 prop(QStringLiteral("ペン太"), mm(pen)), prop(QStringLiteral("線種別"), QStringLiteral("実線"))});
        return *this;
    }
    DefinitionBuilder &block(const QString &type, const Props &properties)
    {
        control(type, type, properties);
        return *this;
    }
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

struct PartSpec {
    double left, top, width, height, charHeight;
    const char *data;
};

// A sender block: base point and the seven parts in their order.
Props senderProps(bool vertical, const QString &face, double baseLeft, double baseTop, const QList<PartSpec> &parts)
{
    Props p = {prop(QStringLiteral("印刷"), QStringLiteral("当院")),
               prop(QStringLiteral("文字方向"), vertical ? QStringLiteral("縦") : QStringLiteral("横")),
               prop(QStringLiteral("フォント名"), face), prop(QStringLiteral("基本左"), mm(baseLeft)),
               prop(QStringLiteral("基本上"), mm(baseTop))};
    const QStringList names = SenderPartNames();
    for (int i = 0; i < names.size(); ++i) {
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

QString postcardDefinition()
{
    DefinitionBuilder b = pageSetup(QStringLiteral("葉書設定"), QStringLiteral("官製葉書"), QStringLiteral("縦"), 0, 0,
                                    0, 0, 0, 0, 1, 1, 0, 0, false, false);
    b.text(QStringLiteral("郵便番号"), 45, 12, 40, 8, 6, QStringLiteral("postcode1"), QString(),
           QStringLiteral("左"), false, QStringLiteral("ＭＳ ゴシック"))
        .vertical(QStringLiteral("住所1"), 88, 28, 6, QStringLiteral("jyusyo1"))
        .vertical(QStringLiteral("住所2"), 80, 36, 5.5, QStringLiteral("jyusyo2"))
        .vertical(QStringLiteral("住所3"), 73, 36, 5.5, QStringLiteral("jyusyo3"))
        .vertical(QStringLiteral("名前"), 58, 36, 10, QStringLiteral("namae1"))
        .vertical(QStringLiteral("敬称"), 58, 112, 10, QString(), QStringLiteral("様"))
        .block(QStringLiteral("差出住所"),
               senderProps(true, QStringLiteral("@ＭＳ 明朝"), 34, 62,
                           {{6, 123, 5, 5, 4, "1000001"},
                            {0, 0, 0, 0, 4, "東京都千代田区千代田1-1"},
                            {5, 4, 0, 0, 4, "千代田ビル2階"},
                            {0, 0, 0, 0, 0, ""},
                            {12, 8, 0, 0, 6, "さくら治療院"},
                            {20, 10, 0, 0, 3.5, "03-1234-5678"},
                            {0, 0, 0, 0, 0, ""}}));
    return b.text();
}

QString labelDefinition()
{
    DefinitionBuilder b = pageSetup(QStringLiteral("タックシール"), QStringLiteral("A4"), QStringLiteral("縦"), 21.5,
                                    11, 11, 21.5, 0, 0, 6, 2, 0, 2.5, false, true);
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    b.text(QStringLiteral("〒"), 6, 5, 5, 5, 4, QString(), QStringLiteral("〒"), QStringLiteral("左"), false, gothic)
        .text(QStringLiteral("郵便番号"), 11, 5, 30, 5, 4, QStringLiteral("postcode1"), QString(),
              QStringLiteral("左"), false, gothic)
        .text(QStringLiteral("住所1"), 6, 11, 82, 6, 4.5, QStringLiteral("jyusyo1"), QString(), QStringLiteral("左"),
              false, gothic)
        .text(QStringLiteral("住所2"), 10, 17, 78, 6, 4.5, QStringLiteral("jyusyo2"), QString(), QStringLiteral("左"),
              false, gothic)
        .text(QStringLiteral("名前"), 12, 27, 62, 8, 6.5, QStringLiteral("namae1"), QString(), QStringLiteral("中"),
              false, gothic)
        .text(QStringLiteral("敬称"), 74, 27, 12, 8, 6.5, QString(), QStringLiteral("様"), QStringLiteral("左"), false,
              gothic);
    return b.text();
}

QString envelopeDefinition()
{
    // A4 sheet folded in three for a window envelope (長形3号).
    DefinitionBuilder b = pageSetup(QStringLiteral("封筒設定"), QStringLiteral("A4"), QStringLiteral("縦"), 10, 10,
                                    10, 10, 0, 0, 1, 1, 0, 0, false, false);
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    b.text(QStringLiteral("〒"), 12, 10, 5, 6, 4.5, QString(), QStringLiteral("〒"), QStringLiteral("左"), false, gothic)
        .text(QStringLiteral("郵便番号"), 17, 10, 40, 6, 4.5, QStringLiteral("postcode1"))
        .text(QStringLiteral("住所1"), 12, 18, 85, 7, 5, QStringLiteral("jyusyo1"))
        .text(QStringLiteral("住所2"), 16, 25, 81, 7, 5, QStringLiteral("jyusyo2"))
        .text(QStringLiteral("名前"), 16, 36, 70, 9, 7, QStringLiteral("namae1"), QString(), QStringLiteral("中"))
        .text(QStringLiteral("敬称"), 86, 36, 11, 9, 7, QString(), QStringLiteral("様"))
        .block(QStringLiteral("差出住所"),
               senderProps(false, QStringLiteral("ＭＳ 明朝"), 110, 240,
                           {{0, 0, 30, 5, 4, "1000001"},
                            {0, 6, 70, 6, 4.5, "東京都千代田区千代田1-1"},
                            {0, 12, 70, 6, 4.5, "千代田ビル2階"},
                            {0, 0, 0, 0, 0, ""},
                            {0, 19, 70, 8, 6, "さくら治療院"},
                            {0, 28, 70, 5, 4, "TEL 03-1234-5678"},
                            {0, 0, 0, 0, 0, ""}}));
    return b.text();
}

QString receiptDefinition()
{
    DefinitionBuilder b = pageSetup(QStringLiteral("領収設定"), QStringLiteral("A4"), QStringLiteral("縦"), 10, 15,
                                    15, 10, 0, 0, 3, 1, 4, 0, true, false);
    b.box(QStringLiteral("枠"), 0, 0, 180, 88, 0.3)
        .text(QStringLiteral("表題"), 0, 5, 180, 12, 8, QString(), QStringLiteral("領収書"), QStringLiteral("中"), true,
              QStringLiteral("ＭＳ 明朝"), 0)
        .text(QStringLiteral("領収No"), 130, 5, 45, 6, 3.5, QStringLiteral("領収No"), QString(), QStringLiteral("右"))
        .text(QStringLiteral("氏名"), 10, 22, 100, 10, 6, QStringLiteral("namae1"))
        .text(QStringLiteral("様"), 110, 22, 12, 10, 6, QString(), QStringLiteral("様"))
        .hlines(QStringLiteral("氏名下線"), 10, 32, 115, 1, 0, 0.2)
        .box(QStringLiteral("金額枠"), 30, 38, 120, 14, 0.4)
        .text(QStringLiteral("金額"), 30, 38, 120, 14, 8, QStringLiteral("kingaku"), QString(), QStringLiteral("中"), true)
        .text(QStringLiteral("但し"), 30, 55, 12, 7, 4.5, QString(), QStringLiteral("但し"))
        .text(QStringLiteral("但し書き"), 42, 55, 108, 7, 4.5, QStringLiteral("tadasi"))
        .text(QStringLiteral("日付"), 10, 64, 80, 7, 4.5, QStringLiteral("insatubi"))
        .block(QStringLiteral("差出住所"),
               senderProps(false, QStringLiteral("ＭＳ 明朝"), 110, 62,
                           {{0, 0, 30, 5, 3.5, "1000001"},
                            {0, 5, 68, 5, 3.5, "東京都千代田区千代田1-1"},
                            {0, 0, 0, 0, 0, ""},
                            {0, 0, 0, 0, 0, ""},
                            {0, 11, 68, 7, 5, "さくら治療院"},
                            {0, 18, 68, 5, 3.5, "TEL 03-1234-5678"},
                            {0, 0, 0, 0, 0, ""}}));
    return b.text();
}

QString itemisedReceiptDefinition()
{
    DefinitionBuilder b = pageSetup(QStringLiteral("明細付領収設定"), QStringLiteral("A4"), QStringLiteral("縦"), 10, 15,
                                    15, 10, 75, 25, 1, 1, 0, 0, false, false);
    b.text(QStringLiteral("表題"), 0, 5, 180, 12, 8, QString(), QStringLiteral("領収書"), QStringLiteral("中"), true,
           QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("ヘッダー"))
        .text(QStringLiteral("氏名"), 5, 22, 100, 10, 6, QStringLiteral("namae1"), QString(), QStringLiteral("左"), false,
              QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("ヘッダー"))
        .text(QStringLiteral("敬称"), 105, 22, 12, 10, 6, QStringLiteral("slistn1"), QString(), QStringLiteral("左"), false,
              QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("ヘッダー"))
        .box(QStringLiteral("金額枠"), 30, 36, 120, 14, 0.4)
        .text(QStringLiteral("金額"), 30, 36, 120, 14, 8, QStringLiteral("kingaku"), QString(), QStringLiteral("中"), true,
              QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("ヘッダー"))
        .text(QStringLiteral("但し"), 5, 55, 12, 7, 4.5, QString(), QStringLiteral("但し"), QStringLiteral("左"), false,
              QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("ヘッダー"))
        .text(QStringLiteral("但し書き"), 17, 55, 120, 7, 4.5, QStringLiteral("tadasi"), QString(), QStringLiteral("左"),
              false, QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("ヘッダー"))
        .text(QStringLiteral("日付"), 5, 2, 80, 7, 4, QStringLiteral("insatubi"), QString(), QStringLiteral("左"), false,
              QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("フッター"))
        .text(QStringLiteral("院名"), 100, 2, 80, 8, 5, QString(), QStringLiteral("さくら治療院"),
              QStringLiteral("右"), false, QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("フッター"))
        .block(QStringLiteral("明細設定"),
               detailProps(5, 0, 5, 0, 4, 4, 7, 0.4, 0.2, 0.1,
                           QStringLiteral("No|12.00|中;日付|28.00|中;内容|95.00|左;金額|40.00|右H=7.00")));
    return b.text();
}

QString claimFormDefinition()
{
    DefinitionBuilder b = pageSetup(QStringLiteral("帳票1"), QStringLiteral("A4"), QStringLiteral("縦"), 15, 15, 15, 15,
                                    45, 20, 1, 1, 0, 0, false, false);
    b.text(QStringLiteral("表題"), 0, 0, 180, 12, 7, QString(), QStringLiteral("施術内容証明書"), QStringLiteral("中"),
           true)
        .text(QStringLiteral("氏名"), 5, 18, 100, 9, 5.5, QStringLiteral("氏名"))
        .text(QStringLiteral("住所"), 5, 28, 170, 8, 4.5, QStringLiteral("住所"))
        .text(QStringLiteral("院名"), 90, 4, 90, 8, 5, QString(), QStringLiteral("さくら治療院"), QStringLiteral("右"),
              false, QStringLiteral("ＭＳ 明朝"), 0, QStringLiteral("フッター"))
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
    r.hasDetailSection = !lines.isEmpty();
    return WritePrintRecord(n, r);
}

QList<QPair<QString, QString>> addressVars(const char *postcode, const char *a1, const char *a2, const char *name)
{
    return {{QStringLiteral("postcode1"), QString::fromUtf8(postcode)},
            {QStringLiteral("jyusyo1"), QString::fromUtf8(a1)},
            {QStringLiteral("jyusyo2"), QString::fromUtf8(a2)},
            {QStringLiteral("jyusyo3"), QString()},
            {QStringLiteral("namae1"), QString::fromUtf8(name)}};
}

} // namespace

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
    if (addressKinds.contains(kind)) {
        return record(1, addressVars("1500001", "東京都渋谷区神宮前1-2-3", "青葉マンション101号", "山田 太郎"))
               + kCrLf
               + record(2, addressVars("5300001", "大阪府大阪市北区梅田2-4-9", "", "佐藤 花子"));
    }
    if (kind == QStringLiteral("領収設定")) {
        // The variables of the receipt window.
        return record(1, {{QStringLiteral("namae1"), QStringLiteral("山田 太郎")},
                          {QStringLiteral("kingaku"), QStringLiteral("\\6,500-")},
                          {QStringLiteral("tadasi"), QStringLiteral("施術代として")},
                          {QStringLiteral("insatubi"), QStringLiteral("令和 7年 6月15日")},
                          {QStringLiteral("領収No"), QStringLiteral("No.1")}});
    }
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
    return QString();
}

QString DefaultCommonPrintSettings()
{
    const QStringList kinds = {QStringLiteral("葉書設定"), QStringLiteral("タックシール"), QStringLiteral("封筒設定"),
                               QStringLiteral("領収設定"), QStringLiteral("明細付領収設定"), QStringLiteral("帳票1")};
    QStringList parts;
    parts << QStringLiteral("[印刷種別]") + kCrLf + QStringLiteral("名前=") + kinds.join(u',') + kCrLf
                 + QStringLiteral("[END]");
    for (const QString &kind : kinds) {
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
    parts << QStringList{QStringLiteral("[明細設定]"), QStringLiteral("印刷"), QStringLiteral("余白=上,右,下,左"),
                         QStringLiteral("フォント名"), QStringLiteral("フォント=高さ"), QStringLiteral("項目=文字高"),
                         QStringLiteral("セル=高さ,外枠,縦線,横線"), QStringLiteral("設定=="), QStringLiteral("[END]")}
                 .join(kCrLf);
    return parts.join(kCrLf);
}

} // namespace quenlar
