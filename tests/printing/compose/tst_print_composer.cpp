#include "printing/compose/PrintComposer.h"
#include "printing/definitions/PrintTemplates.h"
#include "core/helpers/ParamText.h"

#include "platform/print/TextWrap.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {


QString parameter(const QString &kind, const QStringList &lines, bool check = false)
{
    PrintParameter p;
    p.kind = kind;
    p.shape = check ? PrintParameter::Shape::Preview : PrintParameter::Shape::Document;
    QStringList numbered;
    for (int i = 0; i < lines.size(); ++i)
        numbered << QStringLiteral("%1=0,").arg(i + 1) + lines.at(i);
    p.definition = numbered.join(QStringLiteral("\r\n"));
    return WritePrintParameter(p);
}

QString records(const QList<QStringList> &blocks)
{
    PrintRecordData data;
    for (const QStringList &vars : blocks) {
        PrintRecord r;
        for (const QString &v : vars)
            r.variables << qMakePair(v.section(u'=', 0, 0), v.section(u'=', 1));
        data.records << r;
    }
    return WritePrintRecordData(data);
}

struct Job {
    PrintDocument doc;
    QStringList messages;
    QString senderMemo;
    std::optional<int> startCell;
    int askedMax = 0;
    PrintComposer composer{doc, services()};

    PrintComposerServices services()
    {
        PrintComposerServices s;
        s.senderText = [this](const QString &) { return senderMemo; };
        s.askStartCell = [this](int max) {
            askedMax = max;
            return startCell;
        };
        s.message = [this](const QString &text) { messages << text; };
        return s;
    }
    void run(const QString &param, const QString &handOver)
    {
        composer.read(param, handOver);
        composer.compose();
    }
    QList<DrawOp> texts(int page = 0) const
    {
        QList<DrawOp> out;
        for (const DrawOp &op : doc.page(page).ops) {
            if (op.kind == DrawOp::Kind::Text)
                out << op;
        }
        return out;
    }
    QStringList words(int page = 0) const
    {
        QStringList out;
        for (const DrawOp &op : texts(page))
            out << op.text;
        return out;
    }
    const DrawOp *textOp(const QString &text, int page = 0) const
    {
        for (const DrawOp &op : doc.page(page).ops) {
            if (op.kind == DrawOp::Kind::Text && op.text == text)
                return &op;
        }
        return nullptr;
    }
};

const QString kCells = QStringLiteral("タックシール");

// A layout's own definition with the page settings the kind starts with.
QString startingParameter(const QString &kind, const QString &definition, bool check = false)
{
    PrintParameter p;
    p.kind = kind;
    p.shape = check ? PrintParameter::Shape::Preview : PrintParameter::Shape::Document;
    p.definition = definition;
    return WritePrintParameter(p);
}

// A detail record of the itemised receipts and the claim form.
QString detailRecords(const QStringList &lines, const QString &columnNames, const QList<QPair<QString, QString>> &vars = {})
{
    PrintRecordData data;
    PrintRecord r;
    r.variables = vars;
    r.detailLines = lines;
    r.hasDetailSection = true;
    data.records << r;
    data.items.present = true;
    data.items.columnNames = columnNames;
    data.items.detailRows = QStringLiteral("1");
    return WritePrintRecordData(data);
}

// The ink of a text as set: from its origin, its width by its height.
QRect inkOf(const DrawOp &op)
{
    return QRect(op.p1, QSize(PrintDocument::TextWidth(op.text, op.face, op.fontHeight, op.bold), op.fontHeight));
}

// A page painted at 4 pixels to the millimetre.
QImage painted(const PrintDocument &doc, int page)
{
    constexpr double scale = 0.04;
    QImage image(qCeil(doc.paperWidth() * scale), qCeil(doc.paperHeight() * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    RenderPage(painter, doc.page(page));
    return image;
}

// The distance in millimetres from the nearest paper edge to the nearest
// dark pixel that is not a red cut line (a cut line runs to the edges on
// purpose); 999 for a blank page.
double clearOfEdges(const QImage &image)
{
    int nearest = 999 * 4;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qGray(px) >= 160 || qRed(px) - qGreen(px) > 100)
                continue;
            nearest = qMin(nearest, qMin(qMin(x, image.width() - 1 - x), qMin(y, image.height() - 1 - y)));
        }
    }
    return nearest / 4.0;
}

// The text pdftotext reads from a PDF, blanks and breaks dropped.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    return text;
}

// The texts drawn inside a box, top to bottom.
QList<DrawOp> textsIn(const Job &job, const QRect &box)
{
    QList<DrawOp> out;
    for (const DrawOp &op : job.texts())
        if (box.contains(op.p1))
            out << op;
    std::sort(out.begin(), out.end(), [](const DrawOp &a, const DrawOp &b) { return a.p1.y() < b.p1.y(); });
    return out;
}

} // namespace

class TestPrintComposer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void letterSpacingPlacesEachCharacter()
    {
        Job job;
        job.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦", "横文字,t;左=10.00,上=5.00,幅=5.00,高=5.00,"
                                   "フォント高さ=4.00,文字間隔=1.00,文字=ABC"}),
                records({{"a=1"}}));
        QCOMPARE(job.words(), QStringList({"A", "B", "C"}));
        QCOMPARE(job.texts().at(0).rect.left(), 1000 + 100);
        QCOMPARE(job.texts().at(1).rect.left(), 1000 + 200);
        QCOMPARE(job.texts().at(2).rect.left(), 1000 + 300);

        // A character outside the BMP is one character, never two halves.
        Job wide;
        wide.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦", "横文字,t;左=10.00,上=5.00,幅=5.00,高=5.00,"
                                    "フォント高さ=4.00,文字間隔=1.00,文字=𠮷野家"}),
                 records({{"a=1"}}));
        QCOMPARE(wide.words(), QStringList({"𠮷", "野", "家"}));
        QCOMPARE(wide.texts().at(2).rect.left(), 1000 + 300);
    }

    // A text wider than its box is set smaller until it fits, never cut.
    void textsFitTheirBoxes()
    {
        Job job;
        job.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦",
                                   "横文字,t;左=10.00,上=5.00,幅=30.00,高=8.00,フォント高さ=6.00,データ=namae1"}),
                records({{"namae1=株式会社ヤマダ商事健康保険組合"}}));
        const DrawOp op = job.texts().first();
        QVERIFY(op.fontHeight < 600);
        QVERIFY(PrintDocument::TextWidth(op.text, op.face, op.fontHeight, op.bold) <= op.rect.width());
        QVERIFY(op.rect.contains(op.p1));
    }

    // The starting postcard with the sender a practice types: the address
    // column stops above the sender's postcode boxes, both postcodes go into
    // their boxes as seven digits, the hyphen of "12-5" stands upright, and
    // a long name stops above its honorific.
    void postcardSenderFitsAboveItsBoxes()
    {
        Job job;
        job.senderMemo = QStringLiteral("[差出]\r\n郵便番号=154-0015\r\n住所1=東京都世田谷区桜新町2丁目12-5\r\n"
                                        "名前1=桜新町はり灸院\r\n電話1=03-5432-1098\r\n[END]");
        PrintParameter p;
        p.kind = QStringLiteral("葉書設定");
        p.definition = DefaultPrintDefinition(p.kind);
        job.run(WritePrintParameter(p),
                records({{"postcode1=〒150-0001", "jyusyo1=東京都渋谷区神宮前1-2-3", "namae1=長谷川　左衛門之丞"}}));
        QStringList senderBoxes, addresseeBoxes;
        int columnBottom = 0, nameBottom = 0, honorificTop = 0;
        QStringList column;
        for (const DrawOp &op : job.texts()) {
            if (op.text == QStringLiteral("様"))
                honorificTop = op.p1.y();
            else if (op.p1.x() > 5000 && op.p1.x() <= 6000) // the addressee's name
                nameBottom = qMax(nameBottom, op.p1.y() + op.fontHeight);
            if (op.p1.y() >= 12300 && op.p1.x() < 4000)
                senderBoxes << op.text;
            else if (op.p1.y() < 2000 && op.p1.x() >= 4500)
                addresseeBoxes << op.text;
            else if (op.p1.x() > 3100 && op.p1.x() <= 3600) { // the sender's address column
                column << op.text;
                const int length = op.rotation ? PrintDocument::TextWidth(op.text, op.face, op.fontHeight, false)
                                               : op.fontHeight;
                columnBottom = qMax(columnBottom, op.p1.y() + length);
            }
        }
        QCOMPARE(senderBoxes, QStringList({"1", "5", "4", "0", "0", "1", "5"}));
        QCOMPARE(addresseeBoxes, QStringList({"1", "5", "0", "0", "0", "0", "1"}));
        QCOMPARE(column.size(), 17);
        QVERIFY2(columnBottom <= 12300, qPrintable(QString::number(columnBottom)));
        QVERIFY(!column.contains(QStringLiteral("-")));
        QCOMPARE(column.at(15), QStringLiteral("ー"));
        // A long name is set smaller and stops above its 様.
        QVERIFY(honorificTop > 0);
        QVERIFY2(nameBottom <= honorificTop, qPrintable(QStringLiteral("%1 %2").arg(nameBottom).arg(honorificTop)));
    }

    void footerControlsCountFromTheFooterBand()
    {
        Job job;
        job.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦", "基本,下余白=10.00", "基本,フッター高さ=25.00",
                                   "横文字,f;位置=フッター,左=0.00,上=2.00,幅=50.00,高=5.00,フォント高さ=5.00,文字=足",
                                   "横文字,h;位置=明細部,左=0.00,上=2.00,幅=50.00,高=5.00,フォント高さ=5.00,文字=頭"}),
                records({{"a=1"}}));
        QCOMPARE(job.textOp("足")->rect.top(), 29700 - (2500 + 1000) + 200);
        QCOMPARE(job.textOp("頭")->rect.top(), 200);
    }

    void postcodeBoxesOnlyOnTheOfficialPostcard_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("textOps");
        QTest::newRow("官製葉書") << "官製葉書" << 7;
        QTest::newRow("葉書") << "葉書" << 1;
    }
    void postcodeBoxesOnlyOnTheOfficialPostcard()
    {
        QFETCH(QString, paper);
        QFETCH(int, textOps);
        Job job;
        job.run(parameter(QStringLiteral("葉書設定"),
                          {"基本,用紙=" + paper, "基本,用紙方向=縦", "基本,左余白=3.00",
                           "横文字,郵便;左=45.00,上=12.00,幅=40.00,高=8.00,フォント高さ=6.00,データ=postcode1"}),
                records({{"postcode1=1500001"}}));
        QCOMPARE(job.texts().size(), textOps);
        if (textOps == 7) // from the paper's corner, 7 mm apart
            QCOMPARE(job.texts().at(1).rect.left(), 4500 + 700);
        else
            QCOMPARE(job.texts().first().rect.left(), 300 + 4500);
    }

    void verticalSenderBlockHangsLeftOfItsBase()
    {
        Job job;
        job.senderMemo = QStringLiteral("[差出]\r\n郵便番号=1000001\r\n住所1=東京都千代田区\r\n名前1=さくら治療院\r\n[END]");
        job.run(parameter(QStringLiteral("葉書設定"),
                          {"基本,用紙=官製葉書", "基本,用紙方向=縦",
                           "差出住所,差出住所;印刷=当院,文字方向=縦,フォント名=@ＭＳ 明朝,基本左=30.00,基本上=60.00,"
                           "郵便左=6.00,郵便上=123.00,郵便幅=5.00,郵便高=5.00,郵便文字高=4.00,郵便データ=9999999,"
                           "住所1左=0.00,住所1上=0.00,住所1文字高=4.00,住所1データ=古い住所,"
                           "名前1左=12.00,名前1上=8.00,名前1文字高=6.00"}),
                records({{"a=1"}}));
        // The sender row's texts win over the block's stored ones.
        QVERIFY(job.textOp("東"));
        QVERIFY(!job.textOp("古"));
        // 住所1: a column hanging from (30, 60) mm, left of x.
        QCOMPARE(job.textOp("東")->p1.y(), 6000);
        QVERIFY(job.textOp("東")->p1.x() < 3000 && job.textOp("東")->p1.x() >= 3000 - 400);
        // 名前1: base x - 12 mm, base y + 8 mm.
        QCOMPARE(job.textOp("さ")->p1.y(), 6800);
        QVERIFY(job.textOp("さ")->p1.x() < 1800 && job.textOp("さ")->p1.x() >= 1800 - 600);
        // Sender postcode boxes from the paper's corner: 4 mm apart, 1 mm more after the third.
        const QStringList words = job.words();
        QCOMPARE(words.mid(0, 7), QStringList({"1", "0", "0", "0", "0", "0", "1"}));
        QCOMPARE(job.texts().at(3).rect.left(), 600 + 3 * 400 + 100);
    }

    void cellsFromTheStartCell()
    {
        Job job;
        job.startCell = 5;
        const QStringList def = {"基本,用紙=A4", "基本,用紙方向=縦", "基本,上余白=10.00", "基本,左余白=10.00",
                                 "基本,右余白=10.00", "基本,下余白=10.00", "基本,縦分割数=3", "基本,横分割数=2",
                                 "基本,初期値入力=する",
                                 "横文字,名;左=1.00,上=1.00,幅=50.00,高=5.00,フォント高さ=4.00,データ=namae1"};
        job.run(parameter(kCells, def), records({{"namae1=一"}, {"namae1=二"}, {"namae1=三"}}));
        QCOMPARE(job.askedMax, 6);
        QCOMPARE(job.doc.pageCount(), 2);
        const PrintGeometry &g = job.composer.geometry();
        QCOMPARE(g.cellWidth, 9500);
        QCOMPARE(g.cellHeight, 9233);
        // Cell 5: left cell of the third row; cell 6 its right cell; then cell 1 of page 2.
        QCOMPARE(job.textOp("一")->rect.topLeft(), QPoint(1000 + 100, 1000 + 2 * 9233 + 100));
        QCOMPARE(job.textOp("二")->rect.topLeft(), QPoint(1000 + 9500 + 100, 1000 + 2 * 9233 + 100));
        QCOMPARE(job.textOp("三", 1)->rect.topLeft(), QPoint(1000 + 100, 1000 + 100));

        // Cancelled, or out of range: cell 1 / the last cell.
        Job cancelled;
        cancelled.run(parameter(kCells, def), records({{"namae1=一"}}));
        QCOMPARE(cancelled.textOp("一")->rect.topLeft(), QPoint(1100, 1100));
        Job far;
        far.startCell = 99;
        far.run(parameter(kCells, def), records({{"namae1=一"}}));
        QCOMPARE(far.doc.pageCount(), 1);
        // Check mode never asks.
        Job check;
        check.startCell = 5;
        check.run(parameter(kCells, def, true), records({{"namae1=一"}}));
        QCOMPARE(check.askedMax, 0);
    }

    void threeColumnsGetThreeRecords()
    {
        Job job;
        job.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦", "基本,横分割数=3",
                                   "横文字,名;左=0.00,上=0.00,幅=50.00,高=5.00,フォント高さ=4.00,データ=namae1"}),
                records({{"namae1=一"}, {"namae1=二"}, {"namae1=三"}}));
        QCOMPARE(job.doc.pageCount(), 1);
        QCOMPARE(job.textOp("一")->rect.left(), 0);
        QCOMPARE(job.textOp("二")->rect.left(), 7000);
        QCOMPARE(job.textOp("三")->rect.left(), 14000);
    }

    void itemisedReceiptContinuesOnTheNextPage()
    {
        // A 50 mm table of 10 mm rows: the heading and 4 data rows per table, two tables side by side.
        QStringList lines;
        for (int i = 1; i <= 11; ++i)
            lines << QStringLiteral("L%1;%2").arg(i).arg(i * 100);
        PrintRecordData data;
        PrintRecord r;
        r.variables = {{"氏名", "山田"}};
        r.detailLines = lines;
        data.records << r;
        data.items.present = true;
        data.items.columnNames = QStringLiteral(";金額");
        Job job;
        job.run(parameter(QStringLiteral("明細付領収設定"),
                          {"基本,用紙=A4", "基本,用紙方向=縦", "基本,上余白=10.00", "基本,下余白=10.00",
                           "基本,左余白=10.00", "基本,右余白=10.00", "基本,ヘッダー高さ=20.00",
                           "基本,フッター高さ=206.99", "基本,横分割数=2", "基本,横分割余白=10.00",
                           "横文字,名;位置=ヘッダー,左=0.00,上=0.00,幅=50.00,高=8.00,フォント高さ=5.00,データ=氏名",
                           "明細設定,明細設定;余白上=0.00,余白下=0.01,セル高さ=10.00,セル外枠=0.30,セル縦線=0.10,"
                           "セル横線=0.10,フォント高さ=4.00,設定=内容|40.00|左;金額|30.00|右H=10.00"}),
                WritePrintRecordData(data));
        const PrintGeometry &g = job.composer.geometry();
        QCOMPARE(g.detailRowsPerCell, 5);
        QCOMPARE(job.doc.pageCount(), 2);
        // Headings: the hand-over's name, or the definition's when empty.
        QVERIFY(job.textOp("内容"));
        QVERIFY(job.textOp("金額"));
        // Page 1: lines 1–4 in the first table, 5–8 in the second, each
        // 0.5 mm inside its cell's rules.
        QCOMPARE(job.textOp("L1")->rect.topLeft(), QPoint(1000 + 50, 1000 + 2000 + 1000));
        QCOMPARE(job.textOp("L5")->rect.topLeft(), QPoint(1000 + g.cellWidth + 1000 + 50, 1000 + 2000 + 1000));
        QVERIFY(!job.textOp("L9"));
        // Page 2: the same record from line 9, controls drawn again.
        QCOMPARE(job.textOp("L9", 1)->rect.topLeft(), QPoint(1000 + 50, 4000));
        QVERIFY(job.textOp("山田", 1));
        QVERIFY(job.textOp("L11", 1));
        // A right-aligned amount ends inside its column's right edge.
        const DrawOp *amount = job.textOp("100");
        QCOMPARE(amount->rect.left(), 1000 + 4000 + 50);
        QCOMPARE(amount->rect.right() + 1, 1000 + 4000 + 3000 - 50);
        QVERIFY(amount->p1.x() > amount->rect.left());
    }

    void detailTableWithoutDataRowsEndsTheRecord()
    {
        // Rows of 30 mm in a 40 mm area: only the heading row fits.
        PrintRecordData data;
        PrintRecord r;
        r.detailLines = {QStringLiteral("a;1"), QStringLiteral("b;2")};
        data.records << r << r;
        Job job;
        job.run(parameter(QStringLiteral("明細付領収設定"),
                          {"基本,用紙=A4", "基本,用紙方向=縦", "基本,ヘッダー高さ=100.00", "基本,フッター高さ=157.00",
                           "明細設定,明細設定;余白下=0.01,セル高さ=30.00,セル外枠=0.30,セル縦線=0.10,セル横線=0.10,"
                           "設定=内容|40.00|左;金額|30.00|右H=10.00"}),
                WritePrintRecordData(data));
        QCOMPARE(job.composer.geometry().detailRowsPerCell, 1);
        QCOMPARE(job.doc.pageCount(), 2);
        QVERIFY(!job.messages.isEmpty());

        // 余白下 0: controls only, a page per record.
        Job noTable;
        noTable.run(parameter(QStringLiteral("明細付領収設定"),
                              {"基本,用紙=A4", "基本,用紙方向=縦",
                               "明細設定,明細設定;余白下=0.00,セル高さ=5.00,セル外枠=0.30,セル縦線=0.10,セル横線=0.10,"
                               "設定=内容|40.00|左H=5.00"}),
                    WritePrintRecordData(data));
        QCOMPARE(noTable.doc.pageCount(), 2);
        QVERIFY(!noTable.textOp("a"));
    }

    void claimFormRulesFollowTheFirstRecord()
    {
        PrintRecordData data;
        PrintRecord a;
        a.detailLines = {QStringLiteral("R7.6.2;鍼;5,000"), QStringLiteral("R7.6.9;灸;3,000")};
        PrintRecord b;
        b.detailLines = {QStringLiteral("R7.7.1;鍼;5,000")};
        data.records << a << b;
        data.items.present = true;
        data.items.columnNames = QStringLiteral("年月日;施術内容;金額");
        Job job;
        job.run(parameter(QStringLiteral("帳票1"), QStringList{"基本,用紙=A4", "基本,用紙方向=縦"}
                                                      + QStringList{SplitLines(DefaultPrintDefinition(QStringLiteral("帳票1"))).last().section(u',', 1)}),
                WritePrintRecordData(data));
        QCOMPARE(job.doc.pageCount(), 2);
        // The items as given: a left or right aligned one is indented by
        // its place, not by a blank in its text.
        QVERIFY(job.textOp("R7.6.2"));
        QVERIFY(job.textOp("鍼"));
        QVERIFY(job.textOp("5,000"));
        QVERIFY(job.textOp("年月日", 1)); // headings on every page
    }

    void listingPagesAndNumbers()
    {
        PrintParameter p;
        p.shape = PrintParameter::Shape::Listing;
        p.kind = kListingKind;
        p.listing.paperSize = QStringLiteral("A4");
        p.listing.top = 1000;
        p.listing.bottom = 1000;
        p.listing.left = 1000;
        p.listing.right = 1000;
        p.listing.charHeight = 400;
        p.listing.lineHeight = 1000;
        p.listing.title = QStringLiteral("患者一覧");
        p.listing.titleHeight = 600;
        for (int i = 0; i < 60; ++i)
            p.listingLines << QStringLiteral("行%1").arg(i);
        Job job;
        job.run(WritePrintParameter(p), QString());
        // Content 297 - 10 - 6.1 - 10 = 270.9 mm: 27 rows a page.
        QCOMPARE(job.doc.pageCount(), 3);
        for (int page = 0; page < 3; ++page)
            QVERIFY(job.textOp(QStringLiteral("page %1").arg(page + 1), page));
        QVERIFY(job.textOp("行0"));
        QVERIFY(job.textOp("行27", 1));
        // The page text gets the width it needs, and stands where a printer
        // prints: 5 mm or more inside the paper's edges.
        const DrawOp *pageText = job.textOp(QStringLiteral("page 1"));
        QVERIFY(pageText->rect.width() >= PrintDocument::TextWidth(pageText->text, QString(), 300, false));
        QVERIFY2(pageText->rect.top() >= 500, qPrintable(QString::number(pageText->rect.top())));
        for (const DrawOp *number : {pageText, job.textOp(QStringLiteral("page 3"), 2)}) {
            QVERIFY2(number->rect.right() < 21000 - 500 && number->rect.left() > 21000 - 1600,
                     qPrintable(QStringLiteral("%1 %2").arg(number->rect.left()).arg(number->rect.width())));
        }

        // Lines of one character break the page like any other.
        p.listingLines = QStringList(120, QStringLiteral("a"));
        Job single;
        single.run(WritePrintParameter(p), QString());
        QVERIFY(single.doc.pageCount() >= 4);
        for (int page = 0; page < single.doc.pageCount(); ++page) {
            for (const DrawOp &op : single.texts(page)) {
                if (op.text == QStringLiteral("a"))
                    QVERIFY(op.rect.top() + p.listing.charHeight <= 29700 - p.listing.bottom);
            }
        }

        // A line wider than the text width goes on at the character that did not fit.
        p.listingLines = {QString(400, QChar(u'あ'))};
        Job wrap;
        wrap.run(WritePrintParameter(p), QString());
        const QList<DrawOp> rows = wrap.texts();
        QVERIFY(rows.size() > 3);
        QString joined;
        for (const DrawOp &op : rows) {
            if (op.text.startsWith(u'あ'))
                joined += op.text;
        }
        QCOMPARE(joined.size(), 400);

        // Settings that cannot lay out a page are refused before building.
        p.listing.lineHeight = 0;
        Job refused;
        refused.run(WritePrintParameter(p), QString());
        QCOMPARE(refused.doc.pageCount(), 1);
        QCOMPARE(refused.messages.size(), 1);
        p.listing.lineHeight = 500;
        p.listing.charHeight = 30000;
        Job tooTall;
        tooTall.run(WritePrintParameter(p), QString());
        QCOMPARE(tooTall.doc.pageCount(), 1);
        QCOMPARE(tooTall.messages.size(), 1);
    }

    void papersOrientationAndEmptyJobs()
    {
        Job a5;
        a5.run(parameter(kCells, {"基本,用紙=A5", "基本,用紙方向="}), QString());
        // A5 gets its size; an empty orientation is landscape for preview and printer alike.
        QCOMPARE(a5.composer.geometry().paperWidth, 21000);
        QCOMPARE(a5.doc.pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(a5.doc.pageCount(), 1);

        Job empty;
        empty.run(QStringLiteral("[印刷定義]\r\n基本定義名=葉書設定\r\n"), QStringLiteral("{2}\r\n[変数]\r\na=1\r\n{END}"));
        QCOMPARE(empty.doc.pageCount(), 1);
        // Neither a job without a layout nor one that drew nothing has anything to print.
        QVERIFY(!empty.composer.hasLayout());
        QVERIFY(!empty.composer.hasInk());
        Job noRecords;
        noRecords.run(parameter(kCells, {"基本,用紙=A4", "横文字,名;左=0.00,上=0.00,幅=50.00,高=5.00,フォント高さ=4.00,文字=x"}),
                      QString());
        QVERIFY(noRecords.composer.hasLayout());
        QVERIFY(!noRecords.composer.hasInk());
        noRecords.run(parameter(kCells, {"基本,用紙=A4", "横文字,名;左=0.00,上=0.00,幅=50.00,高=5.00,フォント高さ=4.00,文字=x"}),
                      records({{"a=1"}}));
        QVERIFY(noRecords.composer.hasInk());
        QCOMPARE(empty.composer.geometry().paperHeight, 10000); // postcard, landscape by default

        Job broken;
        broken.run(parameter(kCells, {"基本,用紙=A4", "基本,上余白=abc",
                                      "横文字,名;左=0.00,上=0.00,幅=50.00,高=5.00,フォント高さ=4.00,文字=x"}),
                   records({{"a=1"}}));
        QCOMPARE(broken.doc.pageCount(), 1);
        QVERIFY(broken.texts().isEmpty());
        QCOMPARE(broken.messages.size(), 1);

        Job badBarcode;
        badBarcode.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦",
                                          "バーコード,b;左=0.00,上=0.00,高=10.00,幅=40.00,フォント高さ=3.00,文字=12ab"}),
                       records({{"a=1"}, {"a=2"}}));
        QCOMPARE(badBarcode.messages.size(), 1);
        QCOMPARE(badBarcode.doc.pageCount(), 1);
    }

    // A cell's text longer than its column is set smaller (or on two lines
    // where the row has room), never cut: every character is drawn, and
    // its ink lies inside its cell.
    void detailCellsShrinkNeverClip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("columnNames");
        QTest::addColumn<QStringList>("line");
        QTest::addColumn<QString>("longText");
        QTest::newRow("claim form, a 15-character name")
            << "帳票1" << "氏名;施術内容;金額"
            << QStringList{"長谷川左衛門之丞健康保険組合員", "鍼", "5,000"} << "長谷川左衛門之丞健康保険組合員";
        QTest::newRow("itemised receipt, a long 内容")
            << "明細付領収設定" << ";;;"
            << QStringList{"1", "2025/06/02", " 鍼灸 全身調整コース（肩・腰・膝）と温灸・低周波・マッサージ延長三十分", "6,000 "}
            << " 鍼灸 全身調整コース（肩・腰・膝）と温灸・低周波・マッサージ延長三十分";
    }
    void detailCellsShrinkNeverClip()
    {
        QFETCH(QString, kind);
        QFETCH(QString, columnNames);
        QFETCH(QStringList, line);
        QFETCH(QString, longText);
        Job job;
        job.run(startingParameter(kind, DefaultPrintDefinition(kind)),
                detailRecords({line.join(u';'), QStringLiteral("1;2;3;4")}, columnNames));
        QVERIFY2(job.messages.isEmpty(), qPrintable(job.messages.join(u'|')));
        // The long cell's pieces, in the row of the line.
        QString drawn;
        QRect cell;
        for (const DrawOp &op : job.texts()) {
            if (!longText.contains(op.text.trimmed()) || op.text.trimmed().size() < 2)
                continue;
            drawn += op.text.trimmed();
            cell = op.rect;
            QVERIFY2(op.rect.contains(inkOf(op)),
                     qPrintable(QStringLiteral("%1: ink %2,%3 %4x%5 in %6,%7 %8x%9")
                                    .arg(op.text)
                                    .arg(inkOf(op).x()).arg(inkOf(op).y()).arg(inkOf(op).width()).arg(inkOf(op).height())
                                    .arg(op.rect.x()).arg(op.rect.y()).arg(op.rect.width()).arg(op.rect.height())));
        }
        QCOMPARE(drawn, longText.trimmed());
        QVERIFY(cell.height() > 0);
        // Still readable: not shrunk below half its height.
        for (const DrawOp &op : job.texts())
            if (longText.contains(op.text.trimmed()) && op.text.trimmed().size() >= 2)
                QVERIFY2(op.fontHeight >= 200, qPrintable(QString::number(op.fontHeight)));
    }

    // Every print kind's PDF reads as the names and addresses printed, not
    // as the radicals that share their glyphs.
    void pdfTextOfEveryKind_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"葉書設定", "タックシール", "封筒設定", "領収設定", "明細付領収設定", "帳票1", "データ表印刷"})
            QTest::newRow(kind) << QString::fromUtf8(kind);
    }
    void pdfTextOfEveryKind()
    {
        QFETCH(QString, kind);
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
        Job job;
        job.senderMemo = QStringLiteral("[差出]\r\n郵便番号=060-0001\r\n住所1=札幌市中央区北一条西2丁目\r\n"
                                        "名前1=長谷川はり灸院\r\n電話1=011-222-3333\r\n[END]");
        if (kind == kListingKind) {
            PrintParameter p;
            p.shape = PrintParameter::Shape::Listing;
            p.kind = kListingKind;
            p.listing.paperSize = QStringLiteral("A4");
            p.listing.top = p.listing.bottom = p.listing.left = p.listing.right = 1500;
            p.listing.charHeight = 400;
            p.listing.lineHeight = 650;
            p.listing.innerMargin = 300;
            p.listingLines = {QStringLiteral("氏名 長谷川 一郎"), QStringLiteral("住所1 北一条西 田 日 月")};
            job.run(WritePrintParameter(p), QString());
        } else {
            QString data = SamplePrintRecordData(kind);
            data.replace(QStringLiteral("山田 太郎"), QStringLiteral("長谷川 一郎"))
                .replace(QStringLiteral("東京都渋谷区神宮前1-2-3"), QStringLiteral("札幌市中央区北一条西2丁目"))
                .replace(QStringLiteral("青葉マンション101号"), QStringLiteral("田日月ハイツ"))
                .replace(QStringLiteral("施術代として"), QStringLiteral("田 日 月"))
                .replace(QStringLiteral("鍼灸セット"), QStringLiteral("田日月"))
                .replace(QStringLiteral("鍼（全身）"), QStringLiteral("田日月"));
            job.run(startingParameter(kind, DefaultPrintDefinition(kind)), data);
        }
        QVERIFY2(job.messages.isEmpty(), qPrintable(job.messages.join(u'|')));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        QVERIFY(WritePdf(job.doc, path));
        const QString text = pdfText(path);
        for (const char *word : {"長谷川", "一郎", "北一条西", "田", "日", "月"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), qPrintable(word + (u' ' + text)));
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(text));
    }

    // A detail cell's text wraps where Japanese allows a line to break,
    // keeps clear of the cell's rules, and every line of a left or right
    // aligned claim-form cell stands a blank in from its side.
    void detailCellsWrapWhereJapaneseAllows()
    {
        const QString text = QStringLiteral("右肩部および腰部の施術、ストレッチ");
        PrintRecordData data;
        PrintRecord r;
        r.detailLines = {QStringLiteral("R7.6.2;") + text + QStringLiteral(";5,000")};
        r.hasDetailSection = true;
        data.records << r;
        data.items.present = true;
        data.items.columnNames = QStringLiteral("日付;内容;金額");
        Job job;
        // Table at (10, 10) mm: heading 6 mm, rows 12 mm; 内容 from 30 to
        // 60 mm, 金額 from 60 to 80 mm.
        job.run(parameter(QStringLiteral("帳票1"),
                          {"基本,用紙=A4", "基本,用紙方向=縦", "基本,上余白=10.00", "基本,左余白=10.00",
                           "基本,右余白=10.00", "基本,下余白=10.00",
                           "明細設定,明細設定;印刷=する,余白上=0.00,余白右=0.00,余白下=10.00,余白左=0.00,"
                           "フォント名=ＭＳ ゴシック,フォント高さ=4.00,項目文字高=3.00,セル高さ=12.00,セル外枠=0.40,"
                           "セル縦線=0.20,セル横線=0.10,設定=日付|20.00|中;内容|30.00|左;金額|20.00|右H=6.00"}),
                WritePrintRecordData(data));
        const QRect cell(3000, 1600, 3000, 1200);
        const QList<DrawOp> lines = textsIn(job, cell);
        QVERIFY(lines.size() > 1);
        QString joined;
        for (const DrawOp &op : lines) {
            joined += op.text;
            QVERIFY2(!MayNotStartLine(op.text.front()), qPrintable(op.text));
            QVERIFY2(cell.adjusted(50, 50, -50, -50).contains(inkOf(op)), qPrintable(op.text));
            QCOMPARE(op.p1.x(), lines.first().p1.x());
            QVERIFY(op.fontHeight >= 250);
        }
        QCOMPARE(joined, text);
        QVERIFY(lines.first().p1.x() > cell.left() + 50); // the blank's indent inside the margin
        // Words stay whole: no line ends inside one.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QString pair = lines.at(i).text + u'|' + lines.at(i + 1).text;
            for (const char *word : {"およ|び", "お|よび", "肩|部", "腰|部", "施|術", "ストレ|ッチ"})
                QVERIFY2(!pair.contains(QString::fromUtf8(word)), qPrintable(pair));
        }
        const QList<DrawOp> amount = textsIn(job, QRect(6000, 1600, 2000, 1200));
        QCOMPARE(amount.size(), 1);
        QCOMPARE(amount.first().text, QStringLiteral("5,000"));
        QVERIFY(inkOf(amount.first()).right() < 8000 - 50 - 50); // a blank in from the right rule's margin
    }

    // A text that would be set smaller than readable is wrapped where its
    // box holds more lines; what cannot be read even so is named for the
    // designer.
    void textsWrapBeforeTheyGetTooSmall()
    {
        const QString free = QStringLiteral("初診時に問診票を記入していただきます。保険証と診察券をお持ちのうえ、十分前にお越しください。");
        QCOMPARE(free.size(), 46);
        auto memo = [](const QString &text) {
            return QStringLiteral("横文字,メモ欄;左=10.00,上=5.00,幅=60.00,高=8.00,フォント高さ=4.00,文字=") + text;
        };
        Job job;
        job.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦", memo(free)}), records({{"a=1"}}));
        QString joined;
        for (const DrawOp &op : job.texts()) {
            joined += op.text;
            QVERIFY2(op.fontHeight >= 250, qPrintable(QString::number(op.fontHeight)));
            QVERIFY(QRect(1000, 500, 6000, 800).contains(inkOf(op)));
        }
        QCOMPARE(joined, free);
        QVERIFY(job.texts().size() > 1);
        QVERIFY(job.composer.crampedTexts().isEmpty());

        // Too much for its box even wrapped: printed smaller and named.
        Job cramped;
        cramped.run(parameter(kCells, {"基本,用紙=A4", "基本,用紙方向=縦", memo(free + free + free),
                                       "横文字,氏名;左=10.00,上=20.00,幅=60.00,高=8.00,フォント高さ=4.00,文字=長谷川 一郎"}),
                    records({{"a=1"}}));
        QCOMPARE(cramped.composer.crampedTexts(), QStringList{QStringLiteral("メモ欄")});

        // The sender's long address on the starting postcard goes on in a
        // second column instead, and the name moves left with it; an address
        // that three columns cannot hold is named by its block.
        const QString address = QStringLiteral("北海道札幌市中央区北一条西二丁目一番地札幌市役所本庁舎内健康づくり推進課分室");
        for (const QString &sent : {address, address + address + address}) {
            Job postcard;
            postcard.senderMemo = QStringLiteral("[差出]\r\n郵便番号=060-0001\r\n住所1=") + sent
                                  + QStringLiteral("\r\n名前1=桜はり灸院\r\n[END]");
            postcard.run(startingParameter(QStringLiteral("葉書設定"), DefaultPrintDefinition(QStringLiteral("葉書設定"))),
                         records({{"namae1=長谷川 一郎"}}));
            if (sent != address) {
                QCOMPARE(postcard.composer.crampedTexts(), QStringList{QStringLiteral("差出住所")});
                continue;
            }
            QVERIFY2(postcard.composer.crampedTexts().isEmpty(), qPrintable(postcard.composer.crampedTexts().join(u',')));
            QSet<int> columns;
            for (const DrawOp &op : postcard.texts()) {
                QVERIFY2(op.fontHeight >= 250, qPrintable(op.text + u' ' + QString::number(op.fontHeight)));
                if (address.contains(op.text) && op.p1.y() > 6000 && op.p1.x() > 2400 && op.p1.x() < 3600)
                    columns << op.p1.x();
            }
            QCOMPARE(columns.size(), 2);
            // The name's column stood 12 mm left of the block's base (36 mm).
            QVERIFY(postcard.textOp("桜"));
            QVERIFY(postcard.textOp("桜")->p1.x() + 550 < 3600 - 1200);
        }
    }

    // The paper's edge is drawn only in the designer's check mode: printed
    // pages of every kind carry nothing along it.
    void edgeFrameOnlyInCheckMode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("framed");
        for (const char *kind : {"葉書設定", "タックシール", "領収設定", "明細付領収設定", "帳票1"}) {
            QTest::addRow("%s printed", kind) << QString::fromUtf8(kind) << false << false;
            QTest::addRow("%s checked", kind) << QString::fromUtf8(kind) << true << true;
        }
    }
    void edgeFrameOnlyInCheckMode()
    {
        QFETCH(QString, kind);
        QFETCH(bool, check);
        QFETCH(bool, framed);
        Job job;
        const QString handOver = kind == QStringLiteral("明細付領収設定") || kind == QStringLiteral("帳票1")
                                     ? detailRecords(QStringList(kind == QStringLiteral("帳票1") ? 5 : 60,
                                                                 QStringLiteral("1;2;3;4")),
                                                     QStringLiteral(";;;"),
                                                     {{"namae1", "山田"}})
                                     : records({{"namae1=山田"}, {"namae1=佐藤"}});
        job.run(startingParameter(kind, DefaultPrintDefinition(kind), check), handOver);
        QVERIFY(job.composer.hasInk());
        const QRect edge(0, 0, job.doc.paperWidth(), job.doc.paperHeight());
        for (int page = 0; page < job.doc.pageCount(); ++page) {
            int frames = 0;
            for (const DrawOp &op : job.doc.page(page).ops)
                frames += op.kind == DrawOp::Kind::Rect && op.rect == edge && op.penWidth == 0 ? 1 : 0;
            QCOMPARE(frames, framed ? 1 : 0);
        }
        if (!framed)
            QVERIFY(clearOfEdges(painted(job.doc, 0)) > 1);
    }

    // Every starting layout keeps 5 mm clear of every edge, with the
    // longest texts a practice types: a long column is set smaller first.
    void startingLayoutsKeepClearOfTheEdges()
    {
        const QString sender = QStringLiteral(
            "[差出]\r\n郵便番号=154-0015\r\n住所1=東京都世田谷区桜新町二丁目十二番五号\r\n"
            "住所2=桜新町グランドメゾン駅前ビルディング三階\r\n名前1=桜新町はり灸マッサージ治療院\r\n"
            "その他=院長　長谷川左衛門之丞\r\n電話1=03-5432-1098\r\n電話2=090-1234-5678\r\n[END]");
        const QList<QPair<QString, QString>> vars = {
            {"postcode1", "154-0015"},
            {"jyusyo1", "東京都世田谷区桜新町二丁目十二番五号"},
            {"jyusyo2", "桜新町グランドメゾン駅前ビルディング一二三四号室"},
            {"jyusyo3", "株式会社ヤマダ商事健康保険組合気付総務部"},
            {"namae1", "長谷川左衛門之丞"},
            {"namae", "長谷川左衛門之丞"},
            {"slistn1", "様"},
            {"kingaku", "\\1,234,567-"},
            {"tadasi", "施術代（鍼灸・マッサージ・温灸・低周波）として"},
            {"insatubi", "令和 7年12月31日"},
            {"hizuke", "令和 7年12月31日"},
            {"tantomei", "受付担当　長谷川左衛門之丞"},
            {"nendo", "7"}};
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QStringLiteral("%1;2025/06/%2; 鍼灸 全身調整コースと温灸・低周波・マッサージ延長;12,000 ").arg(i).arg(i % 28 + 1);
        for (const StartingLayout &layout : StartingLayouts()) {
            const QString kind = layout.kind.isEmpty() ? QStringLiteral("領収設定") : layout.kind;
            Job job;
            job.senderMemo = sender;
            job.run(startingParameter(kind, layout.definition), detailRecords(lines, QStringLiteral(";;;"), vars));
            QVERIFY2(job.messages.isEmpty(), qPrintable(job.messages.join(u'|')));
            for (int page = 0; page < job.doc.pageCount(); ++page) {
                const QImage image = painted(job.doc, page);
                const QString keep = qEnvironmentVariable("QUENLAR_TEST_OUTPUT");
                if (!keep.isEmpty())
                    image.save(QStringLiteral("%1/%2-%3.png").arg(keep, layout.title).arg(page + 1));
                const double clear = clearOfEdges(image);
                QVERIFY2(clear >= 5, qPrintable(QStringLiteral("%1 page %2: %3 mm").arg(layout.title).arg(page + 1).arg(clear)));
            }
        }
    }

    // A receipt that runs over several pages numbers them "1/4" on, each
    // patient's receipt from 1.
    void itemisedReceiptPagesAreNumbered()
    {
        const QString kind = QStringLiteral("明細付領収設定");
        PrintRecordData data;
        for (const int count : {70, 3}) {
            PrintRecord r;
            r.variables = {{"namae1", "山田"}};
            for (int i = 1; i <= count; ++i)
                r.detailLines << QStringLiteral("%1;2025/06/02; 鍼灸;6,000 ").arg(i);
            r.hasDetailSection = true;
            data.records << r;
        }
        data.items.present = true;
        data.items.columnNames = QStringLiteral(";;;");
        Job job;
        job.run(startingParameter(kind, DefaultPrintDefinition(kind)), WritePrintRecordData(data));
        QCOMPARE(job.doc.pageCount(), 5);
        const QStringList expected = {"1/4", "2/4", "3/4", "4/4", "1/1"};
        for (int page = 0; page < 5; ++page) {
            const QStringList numbers = job.words(page).filter(QRegularExpression(QStringLiteral("^\\d+/\\d+$")));
            QCOMPARE(numbers, QStringList{expected.at(page)});
            // Inside the printable area, clear of the table and the header's texts.
            const DrawOp *number = job.textOp(expected.at(page), page);
            QVERIFY(number->rect.contains(inkOf(*number)));
            QVERIFY(inkOf(*number).right() <= job.doc.paperWidth() - 1500);
            QVERIFY(inkOf(*number).top() >= 1000);
            for (const DrawOp &op : job.texts(page))
                if (&op != number && op.text != expected.at(page))
                    QVERIFY2(!inkOf(op).intersects(inkOf(*number)), qPrintable(op.text));
        }
    }

    void guidesOnlyInCheckModeButCutLinesAlways()
    {
        const QStringList def = {"基本,用紙=A4", "基本,用紙方向=縦", "基本,縦分割数=3", "基本,切り取り線の有無=する"};
        auto count = [](const Job &job, const QColor &colour) {
            int n = 0;
            for (const DrawOp &op : job.doc.page(0).ops)
                n += op.colour == colour && op.kind != DrawOp::Kind::Text ? 1 : 0;
            return n;
        };
        Job print;
        print.run(parameter(kCells, def), records({{"a=1"}}));
        QCOMPARE(count(print, Qt::red), 2);
        QCOMPARE(count(print, Qt::green), 0);
        Job check;
        check.run(parameter(kCells, def, true), records({{"a=1"}}));
        QCOMPARE(count(check, Qt::red), 2);
        QCOMPARE(count(check, Qt::green), 4);
        QVERIFY(check.composer.checkMode());
        QCOMPARE(check.composer.statusTexts().first(), QStringLiteral("用紙H:297.00/W:210.00"));
    }
};

QTEST_MAIN(TestPrintComposer)
#include "tst_print_composer.moc"
