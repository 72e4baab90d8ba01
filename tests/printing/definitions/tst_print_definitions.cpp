/*
 * Tests the print-definition layer that the print window reads. It covers millimetre text to
 * hundredths and back, counts and clamped division counts, the line forms of definition text and
 * its exact round trip, and reading a definition into page settings, controls, a sender block and
 * a detail block. It also covers the record data handed to the print reader, print parameters in
 * their three shapes, preparing a print job, and the common settings that hold each kind's default
 * definition and sample. Most slots check a reader against its writer, so changing one side means
 * keeping the other's text identical.
 */
#include "core/data/ComputerSettings.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintRecordData.h"
#include "printing/definitions/PrintTemplates.h"

#include "core/helpers/ParamText.h"

#include <QtTest>

using namespace quenlar;

class TestPrintDefinitions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the text, what MmToHundredthsOrZero returns, and whether MmToHundredths
    // returns a value; every refused row expects 0 from the OrZero form.
    void millimetres_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hundredths");
        QTest::addColumn<bool>("ok");
        QTest::newRow("two decimals") << "12.34" << 1234 << true;
        // In double arithmetic 0.29 * 100 is 28.999..., which truncates to 28, so the conversion
        // must work on the digits to get 29.
        QTest::newRow("no double error") << "0.29" << 29 << true;
        // Digits past the second decimal are cut: 1.159 gives 115, not 116.
        QTest::newRow("cut, not rounded") << "1.159" << 115 << true;
        QTest::newRow("one decimal") << "2.5" << 250 << true;
        QTest::newRow("whole") << "7" << 700 << true;
        // Cutting goes toward zero, so -0.555 gives -55 rather than -56.
        QTest::newRow("negative toward zero") << "-0.555" << -55 << true;
        // Full-width digits and a full-width point read the same as ASCII: 12.5 mm is 1250.
        QTest::newRow("full-width") << "１２．５" << 1250 << true;
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("word") << "abc" << 0 << false;
        QTest::newRow("trailing junk") << "3mm" << 0 << false;
        // Lengths no paper has are refused, never wrapped round.
        QTest::newRow("a metre") << "1000.00" << 100000 << true;
        // 1000.01 mm is 100001 hundredths, one past the 100000 accepted above, and it is refused
        // rather than clamped.
        QTest::newRow("past a metre") << "1000.01" << 0 << false;
        // 21474836.99 would be 2147483699 hundredths, just above the int maximum of 2147483647, so
        // an unchecked product would wrap.
        QTest::newRow("past the int") << "21474836.99" << 0 << false;
        QTest::newRow("negative past a metre") << "-1000.01" << 0 << false;
    }
    void millimetres()
    {
        QFETCH(QString, text);
        QFETCH(int, hundredths);
        QFETCH(bool, ok);
        const std::optional<int> v = MmToHundredths(text);
        QCOMPARE(v.has_value(), ok);
        QCOMPARE(MmToHundredthsOrZero(text), hundredths);
        // Only non-negative texts with exactly two ASCII decimals are written back, because only
        // that form is what HundredthsToMm produces; "12.34" gives 1234 and back "12.34", while
        // "2.5" would come back as "2.50" and is skipped.
        if (ok && hundredths >= 0 && text.count(u'.') && text.section(u'.', 1).size() == 2)
            QCOMPARE(HundredthsToMm(hundredths), text);
    }

    // Two decimals always, the sign before the whole millimetres.
    void lengthsWritten()
    {
        QCOMPARE(HundredthsToMm(0), QStringLiteral("0.00"));
        // Small values are padded: 5 becomes "0.05".
        QCOMPARE(HundredthsToMm(5), QStringLiteral("0.05"));
        // The minus sign is kept even when the whole millimetres are 0, where -55 / 100 alone
        // would give an unsigned 0.
        QCOMPARE(HundredthsToMm(-55), QStringLiteral("-0.55"));
        QCOMPARE(HundredthsToMm(-12340), QStringLiteral("-123.40"));
        QCOMPARE(HundredthsToMm(100000), QStringLiteral("1000.00"));
    }

    void countsKeepDigitsAndMinus()
    {
        // The point is dropped, not read as a decimal: "2.50" counts as 250, and a trailing
        // non-digit like 本 is ignored.
        QCOMPARE(CountValue(QStringLiteral("2.50")), 250);
        QCOMPARE(CountValue(QStringLiteral("3本")), 3);
        QCOMPARE(CountValue(QString()), 0);
        // Division counts are held between 1 and 50; zero and negatives become 1.
        QCOMPARE(ClampDivisionCount(0), 1);
        QCOMPARE(ClampDivisionCount(-4), 1);
        QCOMPARE(ClampDivisionCount(500), 50);
    }

    // Every line form comes back exactly as written.
    void definitionRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("page setting") << "1=0,基本,用紙=A4";
        // A value is split from its key at the first '=' only, and an empty value after "データ="
        // must survive.
        QTest::newRow("value with =") << "1=0,横文字,題;文字=a=b,データ=";
        QTest::newRow("text holds ;") << "2=0,横文字,題;位置=明細部,文字=前;後";
        QTest::newRow("item without =") << "3=0,四角,枠;位置=明細部,なにか,左=1.00";
        // An item without '=' and empty items between commas keep their places.
        QTest::newRow("empty items") << "3=0,四角,枠;,左=1.00,,上=2.00,";
        QTest::newRow("no properties") << "4=0,縦文字,名前";
        // A trailing ';' with no properties differs from the line above and must be kept.
        QTest::newRow("empty properties") << "4=0,縦文字,名前;";
        QTest::newRow("detail groups") << "5=0,明細設定,明細設定;セル外枠=0.40,設定=a|10.00|左;b|20.00|右H=7.00,"
                                          "c|5.00|中H=5.00,合計=計|30.00|右H=0.00";
        // A section header and a blank line come back as written.
        QTest::newRow("section and blank lines") << "[印刷定義]\r\n基本定義名=葉書設定\r\n\r\n1=0,基本,用紙=葉書";
        // A final line break is kept as well.
        QTest::newRow("trailing break") << "1=0,基本,用紙=A4\r\n2=0,基本,用紙方向=縦\r\n";
        // Every built-in template must also round-trip unchanged.
        for (const QString &kind : {QStringLiteral("葉書設定"), QStringLiteral("タックシール"),
                                    QStringLiteral("封筒設定"), QStringLiteral("領収設定"),
                                    QStringLiteral("明細付領収設定"), QStringLiteral("帳票1")})
            QTest::newRow(qPrintable(QStringLiteral("template ") + kind)) << DefaultPrintDefinition(kind);
    }
    void definitionRoundTrip()
    {
        QFETCH(QString, text);
        // The written text must equal the input exactly.
        QCOMPARE(WriteDefinitionText(ParseDefinitionText(text)), text);
    }

    void lineForms_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");
        // The form is chosen from the type word after "n=0,": 基本 makes a page setting whose name
        // is the key before '='.
        QTest::newRow("page") << "1=0,基本,上余白=3.00" << int(DefinitionLineForm::PageSetting) << "上余白";
        QTest::newRow("control") << "2=0,横文字,宛名;左=1.00" << int(DefinitionLineForm::Control) << "宛名";
        // A control named like a block stays a control.
        QTest::newRow("control named 差出住所") << "3=0,横文字,差出住所;文字=差出住所"
                                               << int(DefinitionLineForm::Control) << "差出住所";
        QTest::newRow("control named 明細設定") << "3=0,縦文字,明細設定の題;文字=x"
                                               << int(DefinitionLineForm::Control) << "明細設定の題";
        // Only the type word 差出住所 or 明細設定 makes a block.
        QTest::newRow("sender") << "4=0,差出住所,差出住所;印刷=しない" << int(DefinitionLineForm::SenderBlock)
                                << "差出住所";
        QTest::newRow("detail") << "5=0,明細設定,明細設定;設定=" << int(DefinitionLineForm::DetailBlock)
                                << "明細設定";
        // A section line, a line with no "n=" prefix, or a line with too few comma items is Other
        // with an empty name.
        QTest::newRow("section line") << "[印刷定義]" << int(DefinitionLineForm::Other) << "";
        QTest::newRow("kind line") << "基本定義名=葉書設定" << int(DefinitionLineForm::Other) << "";
        QTest::newRow("one comma") << "1=0,基本" << int(DefinitionLineForm::Other) << "";
    }
    void lineForms()
    {
        QFETCH(QString, line);
        QFETCH(int, form);
        QFETCH(QString, name);
        const DefinitionLine parsed = ParseDefinitionLine(line);
        QCOMPARE(int(parsed.form), form);
        QCOMPARE(parsed.name, name);
    }

    void readsPageSettingsControlsAndBlocks()
    {
        // One definition with every form of line, so a single read covers page settings, controls
        // and both blocks.
        const QString text = QStringLiteral(
            "1=0,基本,印刷分類=タックシール\r\n2=0,基本,用紙=A4\r\n3=0,基本,用紙方向=縦\r\n"
            "4=0,基本,上余白=21.50\r\n5=0,基本,縦分割数=2\r\n6=0,基本,横分割数=3\r\n"
            "7=0,基本,横分割余白=2.50\r\n8=0,基本,初期値入力=する\r\n9=0,基本,切り取り線の有無=する\r\n"
            "10=0,横文字,宛名;位置=フッター,左=1.50,上=2.00,幅=30.00,高=5.00,フォント高さ=4.00,文字位置=中,"
            "文字位置縦=下,文字間隔=1.00,フォント名=ＭＳ 明朝,文字強調=強調,データ=namae1,文字=A;B=C\r\n"
            "11=0,x_line,罫線;位置=明細部,左=0.00,上=1.00,幅=50.00,線数=3,間隔=2.50,ペン太=0.20\r\n"
            "12=0,差出住所,差出住所;印刷=当院,文字方向=横,フォント名=ＭＳ 明朝,基本左=30.00,基本上=60.00,"
            "郵便左=6.00,郵便上=123.00,郵便文字高=4.00,郵便データ=1000001,名前1左=12.00,名前1文字高=6.00,"
            "名前1データ=院\r\n"
            "13=0,明細設定,明細設定;余白上=5.00,余白下=5.00,セル高さ=7.00,セル外枠=0.40,セル縦線=0.20,"
            "セル横線=0.10,設定=日付|30.00|中;内容|100.00|左H=7.00,b|1.00|右,c|2.00|左,合計=計|10.00|右H=5.00");
        QString error;
        const PrintDefinition def = ReadPrintDefinition(text, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(def.page.paper, QStringLiteral("A4"));
        // 21.50 mm reads as 2150 hundredths.
        QCOMPARE(def.page.top, 2150);
        QCOMPARE(def.page.rows, 2);
        QCOMPARE(def.page.columns, 3);
        QCOMPARE(def.page.horizontalGap, 250);
        // "する" reads as true.
        QVERIFY(def.page.askStartCell);
        QVERIFY(def.page.cutLines);

        QCOMPARE(def.controls.size(), 2);
        const ControlRecord &c = def.controls.at(0);
        QCOMPARE(c.left, 150);
        // 文字位置=中 reads as 1 and 文字位置縦=下 as 2; 文字強調=強調 sets bold.
        QCOMPARE(c.hAlign, 1);
        QCOMPARE(c.vAlign, 2);
        QCOMPARE(c.letterSpacing, 100);
        QVERIFY(c.bold);
        QCOMPARE(c.position, QStringLiteral("フッター"));
        // The last property's value keeps its ';' and '=' intact.
        QCOMPARE(c.text, QStringLiteral("A;B=C"));
        QCOMPARE(def.controls.at(1).fontHeight, 250); // 間隔 of a line type
        QCOMPARE(def.controls.at(1).lineCount, 3);

        QVERIFY(def.sender.present && def.sender.on && !def.sender.vertical);
        QCOMPARE(def.sender.senderName, QStringLiteral("当院"));
        QCOMPARE(def.sender.parts.size(), 7);
        // 郵便上=123.00 becomes 12300 on the first part, so the postcode part comes first.
        QCOMPARE(def.sender.parts.at(0).top, 12300);
        QCOMPARE(def.sender.parts.at(4).name, QStringLiteral("名前1"));
        QCOMPARE(def.sender.parts.at(4).data, QStringLiteral("院"));

        QVERIFY(def.detail.present);
        QCOMPARE(def.detail.rowHeight, 700);
        QCOMPARE(def.detail.framePen, 40);
        QCOMPARE(def.detail.groups.size(), 2); // at most two groups
        QCOMPARE(def.detail.groups.at(0).names, QStringList({"日付", "内容"}));
        QCOMPARE(def.detail.groups.at(0).widths, QList<int>({3000, 10000}));
        // Alignments read like the controls' ones: 中 is 1, 左 is 0.
        QCOMPARE(def.detail.groups.at(0).aligns, QList<int>({1, 0}));
        QCOMPARE(def.detail.groups.at(0).headingHeight, 700);
        // The second group carries no "H=" suffix, so its heading height is 0.
        QCOMPARE(def.detail.groups.at(1).headingHeight, 0);
        QCOMPARE(def.detail.totalGroups.size(), 1);
        // The total group's H=5.00 reads as 500.
        QCOMPARE(def.detail.totalGroups.at(0).headingHeight, 500);
    }

    // An empty page length sets the error and stops the reading, so 左余白 and the control after it
    // are never read, while the paper read before it is kept.
    void readingStopsAtAnUnreadableLength()
    {
        QString error;
        const PrintDefinition def = ReadPrintDefinition(
            QStringLiteral("1=0,基本,用紙=A4\r\n2=0,基本,上余白=\r\n3=0,基本,左余白=5.00\r\n"
                           "4=0,横文字,a;左=x"),
            &error);
        QVERIFY(!error.isEmpty());
        QCOMPARE(def.page.paper, QStringLiteral("A4"));
        QCOMPARE(def.page.left, 0);
        QVERIFY(def.controls.isEmpty());
        // A control's unreadable length is only 0.
        ReadPrintDefinition(QStringLiteral("1=0,横文字,a;左=x"), &error);
        QVERIFY(error.isEmpty());
        // A margin past the page stops the reading like a word would.
        ReadPrintDefinition(QStringLiteral("1=0,基本,用紙=A4\r\n2=0,基本,上余白=21474836.99"), &error);
        // An out-of-range margin gives the same conversion error text a word would.
        QCOMPARE(error, ConversionErrorText(QStringLiteral("21474836.99")));
    }

    void divisionCountsAreClamped()
    {
        const PrintDefinition def =
            ReadPrintDefinition(QStringLiteral("1=0,基本,縦分割数=0\r\n2=0,基本,横分割数=999"));
        // 0 is clamped to 1 and 999 to 50; an empty definition also yields 1 row.
        QCOMPARE(def.page.rows, 1);
        QCOMPARE(def.page.columns, 50);
        QCOMPARE(ReadPrintDefinition(QString()).page.rows, 1);
    }

    void recordDataRoundTripAndReading()
    {
        PrintRecordData data;
        PrintRecord a;
        a.variables = {{"namae1", "山田"}, {"式", "a=b"}};
        PrintRecord b;
        b.variables = {{"氏名", "佐藤"}};
        b.detailLines = {DetailLine({"6月2日", "鍼", "6,000"}), DetailLine({"x", "y", "z"})};
        b.hasDetailSection = true;
        data.records = {a, b};
        data.items.present = true;
        data.items.columnNames = QStringLiteral("日付;内容;金額,計");
        data.items.detailRows = QStringLiteral("1");
        const QString text = WritePrintRecordData(data);
        // Writing, reading and writing again gives the same text.
        QCOMPARE(WritePrintRecordData(ParsePrintRecordData(text)), text);

        const PrintRecordData read = ParsePrintRecordData(text);
        QCOMPARE(read.records.size(), 2);
        // A value holding '=' keeps everything after the first '='.
        QCOMPARE(read.records.at(0).variable("式"), QStringLiteral("a=b"));
        QCOMPARE(read.records.at(0).variable("ない"), QString());
        QCOMPARE(read.records.at(1).detailLines.size(), 2);
        // The column names hold two comma-separated groups, so groupCount is 2.
        QCOMPARE(read.items.groupCount(), 2);
    }

    void valuesNeverBreakALineOrACell()
    {
        PrintRecord r;
        // The value carries line breaks and block markers that could end the record or the section
        // early.
        r.variables = {{"jyusyo1", "東京都\r\n[END]\n{END}"}};
        r.detailLines = {DetailLine({"a;b", "c\nd"})};
        const QString text = WritePrintRecord(1, r);
        const PrintRecord back = ParsePrintRecord(RecordBlockText(text, 1));
        QVERIFY(!back.variable("jyusyo1").contains(u'\n') && !back.variable("jyusyo1").contains(u'\r'));
        // The text after the breaks is still part of the value, so the breaks did not end the
        // record block.
        QVERIFY(back.variable("jyusyo1").endsWith(QStringLiteral("{END}")));
        // A ';' inside a cell becomes a full-width '；' and a line break becomes a blank; the cells
        // are joined by ';' into one line.
        QCOMPARE(back.detailLines, QStringList({"a；b;c d"}));
    }

    void recordBlocksStopAtTheFirstGap()
    {
        // "{2}" without "{1}": no records.
        QVERIFY(ParsePrintRecordData(QStringLiteral("{2}\r\n[変数]\r\na=1\r\n{END}")).records.isEmpty());
        const PrintRecordData data = ParsePrintRecordData(
            QStringLiteral("{1}\r\n[変数]\r\na=1\r\nnoequals\r\n[END]\r\n{END}\r\n{3}\r\n[変数]\r\na=3\r\n{END}"));
        QCOMPARE(data.records.size(), 1);
        QCOMPARE(data.records.at(0).variable("noequals"), QString());
        // detailRows reads as "1" even though this text sets no items.
        QCOMPARE(data.items.detailRows, QStringLiteral("1"));
        // A block without "[データ]" has no detail lines.
        QVERIFY(data.records.at(0).detailLines.isEmpty());
    }

    void parameterShapesRoundTrip()
    {
        PrintParameter doc;
        doc.kind = QStringLiteral("葉書設定");
        doc.definition = DefaultPrintDefinition(doc.kind);
        PrintParameter preview = doc;
        preview.shape = PrintParameter::Shape::Preview;
        PrintParameter listing;
        listing.shape = PrintParameter::Shape::Listing;
        listing.kind = kListingKind;
        listing.listing.paperSize = QStringLiteral("B5");
        listing.listing.top = 1000;
        listing.listing.charHeight = 350;
        listing.listing.lineHeight = 500;
        listing.listing.title = QStringLiteral("患者一覧");
        listing.listing.titleHeight = 600;
        listing.listingLines = {QStringLiteral("山田,東京"), QString(), QStringLiteral("佐藤")};

        // Each shape is written, read and written again; the shape, the kind and the text must all
        // survive.
        for (const PrintParameter &p : {doc, preview, listing}) {
            const QString text = WritePrintParameter(p);
            const PrintParameter back = ReadPrintParameter(text);
            QCOMPARE(int(back.shape), int(p.shape));
            QCOMPARE(back.kind, p.kind);
            QCOMPARE(WritePrintParameter(back), text);
        }
        // Only the preview shape adds the 印刷チェック line.
        QVERIFY(WritePrintParameter(preview).contains(QStringLiteral("印刷チェック=する\r\n")));
        const PrintParameter back = ReadPrintParameter(WritePrintParameter(listing));
        QCOMPARE(back.listing.title, QStringLiteral("患者一覧"));
        QCOMPARE(back.listingLines.size(), 3);
        // A listing carries no definition; a document keeps its own.
        QCOMPARE(back.definition, QString());
        QCOMPARE(ReadPrintParameter(WritePrintParameter(doc)).definition, doc.definition);
    }

    void preparingAPrintJob()
    {
        int asked = 0;
        // The lambda records which number the definition rows were asked for.
        const auto rows = [&asked](int idno) {
            asked = idno;
            return QStringLiteral("1=0,基本,用紙=A4");
        };
        const PrintJobParameter labels{QStringLiteral("タックシール"), 12, QStringLiteral("宛名ラベル")};
        const PrintJobHandOver job = PreparePrintJob(labels, QStringLiteral("{1}\r\n{END}"), rows, false);
        QVERIFY(job.ok);
        QVERIFY(!job.designs());
        // The window gets the layout too: its title names the job.
        QCOMPARE(job.job(), (PrintJob{job.exchange, job.handOver, labels}));
        // The rows are fetched by the number given in the job parameter, 12.
        QCOMPARE(asked, 12);
        QCOMPARE(job.windowKind, QStringLiteral("印刷"));
        // The exchange text is the section header, 基本定義名 set to the kind, then the fetched rows.
        QCOMPARE(job.exchange, QStringLiteral("[印刷定義]\r\n基本定義名=タックシール\r\n1=0,基本,用紙=A4"));
        QCOMPARE(job.handOver, QStringLiteral("{1}\r\n{END}"));
        // The last argument set to true makes the job a design job.
        QVERIFY(PreparePrintJob(labels, QString(), rows, true).designs());
        QVERIFY(!PreparePrintJob({}, QString(), rows, false).ok);
        // A number field that is not a number fails the job, as an empty parameter does.
        QVERIFY(!PreparePrintJob(PrintJobParameter::fromText(QStringLiteral("タックシール,abc,x")), QString(), rows, false)
                     .ok);
    }

    void commonSettingsHoldEveryKind()
    {
        const QString common = DefaultCommonPrintSettings();
        // The 名前 value of the 印刷種別 section lists the kinds, six of them.
        const QString kinds = GetSectionValue(common, QStringLiteral("印刷種別"), QStringLiteral("名前"));
        QCOMPARE(CountCommaItems(kinds), 6);
        for (int i = 1; i <= 6; ++i) {
            const QString kind = GetCommaItem(kinds, i);
            // The "[]" block of each kind must equal its default definition, read without error,
            // carry the kind word and hold controls; its "<>" block is sample record data with at
            // least one record.
            const QString definition = GetSectionBlock(common, kind, QStringLiteral("[]"));
            QCOMPARE(definition, DefaultPrintDefinition(kind));
            QString error;
            const PrintDefinition def = ReadPrintDefinition(definition, &error);
            QVERIFY2(error.isEmpty(), qPrintable(kind + error));
            QCOMPARE(def.page.kindWord, kind);
            QVERIFY(!def.controls.isEmpty());
            const QString sample = GetSectionBlock(common, kind, QStringLiteral("<>"));
            QVERIFY2(!ParsePrintRecordData(sample).records.isEmpty(), qPrintable(kind));
        }
        // The shared 差出住所 and 明細設定 blocks describe their column layouts.
        QVERIFY(GetSectionBlock(common, QStringLiteral("差出住所"), QStringLiteral("[]")).contains(QStringLiteral("郵便=左,上,幅,高,文字高,データ")));
        QVERIFY(GetSectionBlock(common, QStringLiteral("明細設定"), QStringLiteral("[]")).contains(QStringLiteral("設定==")));
    }
};

// No window is shown here, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestPrintDefinitions)
#include "tst_print_definitions.moc"
