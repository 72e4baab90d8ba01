/*
 * Unit tests for the print layout designer's logic, run without a database or window. They cover
 * turning definition text into design rows and back, editing a PrintLayoutDesign (stepping
 * choices, typed values, delete, move, nudge, copy and paste), the spoken row texts, the texts
 * exchanged with the control editor, and BlockSettings for the detail and sender blocks. Each test
 * builds its own design or BlockEditorInput, so no state passes from one test to the next.
 */
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintRecordData.h"
#include "printing/definitions/PrintTemplates.h"
#include "printing/designer/BlockSettings.h"
#include "printing/designer/ControlEditor.h"
#include "printing/designer/PrintLayoutDesign.h"

#include "core/helpers/ParamText.h"

#include <QtTest>

using namespace quenlar;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Builds a page-setting row in the order item, data, category. Every page row carries the category
// 基本.
DesignRow page(const QString &key, const QString &value) { return {key, value, QStringLiteral("基本")}; }

// Later tests rely on these row indices: rows 0 to 3 are page settings (row 2 is the count 縦分割数,
// row 3 the length 上余白), row 4 is the 縦文字 control 名前 and row 5 is the 四角 control 枠.
PrintLayoutDesign smallDesign()
{
    return PrintLayoutDesign({page(QStringLiteral("印刷分類"), QStringLiteral("葉書設定")),
                              page(QStringLiteral("用紙"), QStringLiteral("葉書")),
                              page(QStringLiteral("縦分割数"), QStringLiteral("1")),
                              page(QStringLiteral("上余白"), QStringLiteral("0.00")),
                              {QStringLiteral("名前"), QStringLiteral("位置=明細部,左=60.00,上=30.00,フォント高さ=10.00,データ=namae1,文字="),
                               QStringLiteral("縦文字")},
                              {QStringLiteral("枠"), QStringLiteral("位置=明細部,左=5.00,上=5.00,幅=90.00,高=138.00,ペン太=0.30,線種別=実線"),
                               QStringLiteral("四角")}});
}

} // namespace

class TestPrintLayoutDesign : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every shipped layout reads into rows and writes back as it was: page
    // settings, controls and both blocks keep their category.
    void shippedLayoutsRoundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        // Each shipped kind becomes one data row named after itself. The literal is narrow, so it
        // is read as UTF-8.
        for (const char *kind : {"葉書設定", "タックシール", "封筒設定", "領収設定", "明細付領収設定", "帳票1"})
            QTest::newRow(kind) << QString::fromUtf8(kind);
    }
    void shippedLayoutsRoundTrip()
    {
        QFETCH(QString, kind);
        const QString text = DefaultPrintDefinition(kind);
        const QList<DesignRow> rows = ReadDesignRows(text);
        // The text must come back identical, so any change to separators, order or line endings
        // fails this check.
        QCOMPARE(WriteDesignRows(rows), text);
        QCOMPARE(rows.first().item, QStringLiteral("印刷分類"));
        for (const DesignRow &row : rows)
            if (row.isBlock())
                QCOMPARE(row.fi, row.item);
        // The template section of the common settings gives the same rows.
        QCOMPARE(TemplateDesignRows(DefaultCommonPrintSettings(), kind), rows);
    }

    // The designer's parameter: a print job's head is skipped, reading stops
    // at "[基本定義]", whose 変数定義 lists the variables.
    void readsDefinitionPartOfParameter()
    {
        // Only rows 1 and 2, which come before [基本定義], are read as rows. Row 3 after it is
        // ignored.
        const QString text = QStringLiteral("[印刷定義]\r\n基本定義名=葉書設定\r\n1=0,基本,印刷分類=葉書設定\r\n"
                                            "2=0,横文字,a=b;文字=x=y\r\n[基本定義]\r\n変数定義=namae1;名前,jyusyo1;住所\r\n"
                                            "3=0,基本,用紙=A4");
        const QList<DesignRow> rows = ReadDesignRows(text);
        QCOMPARE(rows.size(), 2);
        // The row splits at its first ";" only, so "a=b" becomes the item and "文字=x=y" stays whole
        // as the data.
        QCOMPARE(rows.at(1), (DesignRow{QStringLiteral("a=b"), QStringLiteral("文字=x=y"), QStringLiteral("横文字")}));
        QCOMPARE(DesignVariables(text), QStringLiteral("namae1;名前,jyusyo1;住所"));
    }

    void choicesStepAndWrap()
    {
        PrintLayoutDesign d = smallDesign();
        QCOMPARE(*d.stepChoice(1, true), QStringLiteral("用紙を官製葉書に変更"));
        QCOMPARE(*d.stepChoice(1, true), QStringLiteral("用紙をA4に変更"));
        // Stepping backward after two forward steps returns to the choice seen before.
        QCOMPARE(*d.stepChoice(1, false), QStringLiteral("用紙を官製葉書に変更"));
        QVERIFY(d.changed());
        // Row 0 and rows without choices are not stepped.
        QVERIFY(!d.stepChoice(0, true));
        // Row 3 is a typed length with no choices, so nothing is stepped and the optional is
        // empty.
        QVERIFY(!d.stepChoice(3, true));
        QVERIFY(!d.isTypedValue(0));
    }

    void typedValues_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("value");
        // Lengths are stored with two decimals. Full-width digits are accepted, so "１２.５" becomes
        // 12.50. A refused entry leaves 0.00 in place.
        QTest::newRow("length two decimals") << 3 << "3" << true << "3.00";
        QTest::newRow("full-width length") << 3 << "１２.５" << true << "12.50";
        QTest::newRow("length not a number") << 3 << "abc" << false << "0.00";
        QTest::newRow("empty length") << 3 << "" << false << "0.00";
        // A count is stored exactly as typed and must be a positive whole number. Both "0" and
        // "2.5" are refused, leaving the earlier value "1".
        QTest::newRow("count as typed") << 2 << "2" << true << "2";
        QTest::newRow("count zero") << 2 << "0" << false << "1";
        QTest::newRow("count with point") << 2 << "2.5" << false << "1";
    }
    void typedValues()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        QFETCH(QString, value);
        PrintLayoutDesign d = smallDesign();
        QCOMPARE(d.setTypedValue(row, typed), stored);
        QCOMPARE(d.row(row).data, value);
    }

    // Page settings (row 0 first of all) can be neither deleted nor moved to
    // the top; controls can.
    void deleteAndMoveKeepPageRows()
    {
        PrintLayoutDesign d = smallDesign();
        QVERIFY(d.refuseDelete(0));
        QVERIFY(d.refuseDelete(1));
        QVERIFY(!d.deleteRow(0));
        // Both moves are refused: one would move a control onto row 0, the other would move row 0
        // itself.
        QVERIFY(!d.moveRow(4, 0));
        QVERIFY(!d.moveRow(0, 2));
        // 枠 moves from row 5 to row 1. 印刷分類 stays at row 0, and the other page rows shift down by
        // one.
        QVERIFY(d.moveRow(5, 1));
        QCOMPARE(d.row(1).item, QStringLiteral("枠"));
        QCOMPARE(d.row(0).item, QStringLiteral("印刷分類"));
        QVERIFY(!d.refuseDelete(1));
        // Row 1 is now a control, so it can be deleted and the count drops from 6 to 5. 用紙 is then
        // back at row 1.
        QVERIFY(d.deleteRow(1));
        QCOMPARE(d.count(), 5);
        // Definition lines are numbered from 1 and have the form "n=0,category,item=data".
        QVERIFY(d.definitionText().startsWith(QStringLiteral("1=0,基本,印刷分類=葉書設定\r\n2=0,基本,用紙=葉書")));
    }

    // A control row says its kind, position and size in millimetres; a
    // nudge changes only 左 or 上 and says where the control now stands.
    void controlSpeechAndNudge()
    {
        PrintLayoutDesign d = smallDesign();
        // Speech numbers rows from 1, so index 5 is said as "6". A control says its category and
        // then each of 左, 上, 幅 and 高 that it has. A page row says only its item and value.
        QCOMPARE(RowSpeech(5, d.row(5)), QStringLiteral("6 枠 四角 左 5.00ミリ 上 5.00ミリ 幅 90.00ミリ 高 138.00ミリ"));
        QCOMPARE(RowSpeech(4, d.row(4)), QStringLiteral("5 名前 縦文字 左 60.00ミリ 上 30.00ミリ"));
        QCOMPARE(RowSpeech(1, d.row(1)), QStringLiteral("2 用紙 葉書"));
        // The offsets are in hundredths of a millimetre: 60.00 − 1.50 = 58.50 and 30.00 + 1.00 =
        // 31.00.
        QVERIFY(d.nudge(4, -150, 100));
        QCOMPARE(PositionSpeech(d.row(4)), QStringLiteral("左 58.50ミリ 上 31.00ミリ"));
        QCOMPARE(d.row(4).data, QStringLiteral("位置=明細部,左=58.50,上=31.00,フォント高さ=10.00,データ=namae1,文字="));
        // A page row cannot be nudged.
        QVERIFY(!d.nudge(1, 100, 0));
        const PrintDefinition read = ReadPrintDefinition(d.definitionText());
        // The first control read back is 名前. Its position is held as whole hundredths of a
        // millimetre: 58.50 becomes 5850.
        QCOMPARE(read.controls.first().left, 5850);
        QCOMPARE(read.controls.first().top, 3100);
    }

    // Copy keeps rows as they are: ";" and "@" in a text survive the paste.
    void copyAndPasteKeepTexts()
    {
        PrintLayoutDesign d = smallDesign();
        // A range with no control copies nothing, so nothing is left to paste.
        QCOMPARE(d.copy(1, 1), QStringLiteral("コントロールしかコピーできません"));
        QVERIFY(!d.canPaste());
        const DesignRow odd{QStringLiteral("宛名@様"), QStringLiteral("位置=明細部,左=1.00,上=2.00,フォント名=@ＭＳ 明朝,文字=a;b@c"),
                            QStringLiteral("縦文字")};
        // The odd row is added as row 6, giving 7 rows.
        d.putControl(odd);
        // Rows 3 to 6 are copied, but page row 3 is skipped, leaving three controls.
        QCOMPARE(d.copy(3, 6), QStringLiteral("3件のコピー"));
        QCOMPARE(d.paste(), QStringLiteral("3件の貼り付け"));
        // The three copies land at rows 7 to 9, so row 7 repeats row 4 and row 9 repeats the odd
        // row.
        QCOMPARE(d.count(), 10);
        QCOMPARE(d.row(9), odd);
        QCOMPARE(d.row(7), d.row(4));
        const QList<DesignRow> back = ReadDesignRows(d.definitionText());
        // Reading the text back gives the same rows, so the "@" in the item and the ";" and "@" in
        // the data survive the write.
        QCOMPARE(back, d.rows());
    }

    void controlEditorTexts()
    {
        const DesignRow row{QStringLiteral("名前"), QStringLiteral("位置=明細部,左=60.00"), QStringLiteral("縦文字")};
        // What the control editor reads back is the row the designer handed over.
        const ControlEditRequest correct =
            ControlEditRequest::fromText(ControlEditorRequest(QStringLiteral("namae1;名前"), &row, QString()).toText());
        // A request made with a row is a correction. Its type is the row's category, its name the
        // row's item and its properties the row's data.
        QVERIFY(correct.correcting);
        QCOMPARE(correct.type, QStringLiteral("縦文字"));
        QCOMPARE(correct.name, QStringLiteral("名前"));
        QCOMPARE(WriteProperties(correct.properties), QStringLiteral("位置=明細部,左=60.00"));
        QCOMPARE(correct.variables, QStringLiteral("namae1;名前"));
        // Without a row the request is for a new control of the given type, with an empty name and
        // no properties.
        const ControlEditRequest fresh = ControlEditorRequest(QString(), nullptr, QStringLiteral("画像"));
        QVERIFY(!fresh.correcting);
        QCOMPARE(fresh.type, QStringLiteral("画像"));
        QVERIFY(fresh.name.isEmpty() && fresh.properties.isEmpty());

        // An answer has the form "0,category,item;data" and becomes a row. An answer for a 基本 row
        // gives none.
        QCOMPARE(*ControlAnswerRow(QStringLiteral("0,四角,枠;位置=明細部,左=1.00")),
                 (DesignRow{QStringLiteral("枠"), QStringLiteral("位置=明細部,左=1.00"), QStringLiteral("四角")}));
        QVERIFY(!ControlAnswerRow(QStringLiteral("0,基本,用紙=A4")));
    }

    // The detail block: inputs from its layout (項目文字高 added when the
    // layout lacks it), one grid per group of the sample's column names,
    // a total grid only with 合計行, and the answer built from them.
    void detailBlockAnswer()
    {
        BlockEditorInput in;
        in.title = QStringLiteral("明細付き");
        in.item = QStringLiteral("明細設定");
        // "余白=上,下" expands into the inputs 余白上 and 余白下. 項目文字高 is not in the layout but is added
        // after フォント高さ.
        in.layout = QStringLiteral("印刷\r\n余白=上,下\r\nフォント=高さ\r\nセル=高さ\r\n設定==");
        in.data = QStringLiteral("印刷=する,余白上=10.00,フォント高さ=3.50,設定=日付|20.00|左;金額|30.00|右H=7.00");
        PrintItems items;
        items.present = true;
        // The empty middle name in the sample keeps the definition's own column name, 金額.
        items.columnNames = QStringLiteral("日付;;摘要");
        in.handOver = WritePrintItems(items);
        BlockSettings s(in);
        QCOMPARE(s.caption(), QStringLiteral("明細付きの 明細設定の設定"));
        BlockEditorInput untitled = in;
        untitled.title.clear();   // a new layout not yet named
        QCOMPARE(BlockSettings(untitled).caption(), QStringLiteral("明細設定の設定"));
        QStringList names;
        for (const BlockInput &i : s.inputs())
            names << i.name;
        QCOMPARE(names, QStringList({"印刷", "余白上", "余白下", "フォント高さ", "項目文字高", "セル高さ"}));
        QCOMPARE(s.grids().size(), 1);
        QCOMPARE(s.grids().first().columns.size(), 3);
        QCOMPARE(s.grids().first().columns.at(1).name, QStringLiteral("金額"));   // the definition's name
        // Sets grid 0, row 1 (the widths), column 2 to 15, which is answered as 15.00.
        QVERIFY(s.setGridCell(0, 1, 2, QStringLiteral("15")));
        QCOMPARE(s.stepAlign(0, 2, true), QStringLiteral("中"));
        QVERIFY(!s.setNumber(2, QStringLiteral("x")));
        // Input 2 is 余白下. "x" is refused and "4" is stored as 4.00. Inputs missing from the data
        // are answered as 0.00.
        QVERIFY(s.setNumber(2, QStringLiteral("4")));
        QCOMPARE(s.answer(), QStringLiteral("印刷=する,余白上=10.00,余白下=4.00,フォント高さ=3.50,項目文字高=0.00,"
                                            "セル高さ=0.00,設定=日付|20.00|左;金額|30.00|右;摘要|15.00|中H=7.00"));
        // The answer reads back as the table the print window draws.
        const PrintDefinition read = ReadPrintDefinition(QStringLiteral("1=0,明細設定,明細設定;") + s.answer());
        // Widths read back in hundredths: 20.00, 30.00 and 15.00 become 2000, 3000 and 1500.
        QCOMPARE(read.detail.groups.first().widths, QList<int>({2000, 3000, 1500}));

        items.totalRow = QStringLiteral("合計;金額");
        in.handOver = WritePrintItems(items);
        in.data += QStringLiteral(",合計=計|50.00|右;|30.00|右H=6.00");
        BlockSettings withTotal(in);
        QCOMPARE(withTotal.grids().size(), 2);
        // With a total row handed over, a second grid appears. Its names come from the sample
        // "合計;金額", replacing the stored 計 and the empty name.
        QVERIFY(withTotal.answer().endsWith(QStringLiteral(",合計=合計|50.00|右;金額|30.00|右H=6.00")));
    }

    // A typed column name holding a mark of the groups ("|", ";", "," or
    // "H=") keeps its group whole: read back, the group has its two columns,
    // their widths and its heading height.
    void columnNameCannotCutItsGroup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Each group mark typed in a name is stored as its full-width form, so it cannot split the
        // column group when the answer is parsed.
        QTest::newRow("bar") << "内容|詳細" << "内容｜詳細";
        QTest::newRow("semicolon") << "内容;詳細" << "内容；詳細";
        QTest::newRow("comma") << "内容,詳細" << "内容、詳細";
        QTest::newRow("heading mark") << "施術H=1" << "施術H＝1";
    }
    void columnNameCannotCutItsGroup()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        BlockEditorInput in;
        in.title = QStringLiteral("明細付き");
        in.item = QStringLiteral("明細設定");
        in.layout = QStringLiteral("印刷\r\n設定==");
        in.data = QStringLiteral("印刷=する,設定=日付|20.00|左;金額|30.00|右H=7.00");
        BlockSettings s(in);
        QVERIFY(s.setGridCell(0, 0, 0, typed));
        QCOMPARE(s.grids().first().columns.first().name, stored);
        const PrintDefinition read = ReadPrintDefinition(QStringLiteral("1=0,明細設定,明細設定;") + s.answer());
        QCOMPARE(read.detail.groups.size(), 1);
        const ColumnGroup &group = read.detail.groups.first();
        QCOMPARE(group.names, (QStringList{stored, QStringLiteral("金額")}));
        QCOMPARE(group.widths, QList<int>({2000, 3000}));
        // A heading height of H=7.00 reads back as 700.
        QCOMPARE(group.headingHeight, 700);
    }

    // The sender block: 印刷 offers the sender rows, "しない" empties the
    // address texts; a sender's texts come from its "[差出]" lines.
    void senderBlockTexts()
    {
        BlockEditorInput in;
        in.title = QStringLiteral("葉書");
        in.item = QStringLiteral("差出住所");
        in.layout = QStringLiteral("印刷\r\n文字方向\r\nフォント名\r\n郵便=左,データ\r\n名前1=左,データ");
        in.data = QStringLiteral("印刷=当院,文字方向=横,郵便左=3.00,郵便データ=100-0001,名前1データ=古い名");
        in.senders = {QStringLiteral("当院"), QStringLiteral("分院")};
        BlockSettings s(in);
        // The choices for 印刷 are しない followed by the senders in the order handed.
        QCOMPARE(s.inputs().at(0).choices, QStringList({"しない", "当院", "分院"}));
        // Input 2, フォント名, is missing from the data and takes the default font.
        QCOMPARE(s.inputs().at(2).value, QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(s.chosenSender(), QStringLiteral("当院"));
        s.showSender(QStringLiteral("[差出]\r\n郵便番号=150-0001\r\n名前1=新しい名\r\n[END]"));
        // showSender puts 郵便番号 into 郵便データ and 名前1 into 名前1データ. The missing 名前1左 is answered as
        // 0.00.
        QCOMPARE(s.answer(), QStringLiteral("印刷=当院,文字方向=横,フォント名=ＭＳ ゴシック,郵便左=3.00,郵便データ=150-0001,"
                                            "名前1左=0.00,名前1データ=新しい名"));
        s.inputs()[1].value = QStringLiteral("縦");
        s.refillFonts();
        // After the direction is set to 縦, refillFonts adds "@" in front of the font name.
        QCOMPARE(s.inputs().at(2).value, QStringLiteral("@ＭＳ ゴシック"));
        s.inputs()[0].value = QStringLiteral("しない");
        s.showSender(QString());
        // Choosing しない and showing an empty sender clears 郵便データ (input 4) and 名前1データ (input 6).
        QCOMPARE(s.inputs().at(4).value, QString());
        QCOMPARE(s.inputs().at(6).value, QString());
    }
};

// The .moc include is needed because the Q_OBJECT class is declared inside this .cpp file.
QTEST_MAIN(TestPrintLayoutDesign)
#include "tst_print_layout_design.moc"
