/*
 * Exercises the print module through its public functions: EAN encoding, vertical Japanese text,
 * paper sizes, drawing into a PrintDocument, pictures, font mapping, lazily made pages and output
 * to PDF or a printer. Most tests call beginDoc, draw with the Draw* methods and inspect the
 * DrawOp list a page records, using opsOf. Others paint pages into QImages and compare the pixels,
 * or run pdftotext on a written PDF. Paper sizes and positions are in hundredths of a millimetre,
 * as the papers test shows: A4 is 21000 by 29700.
 */
#include "platform/print/Barcode.h"
#include "platform/print/FontMap.h"
#include "platform/print/PaperSizes.h"
#include "platform/print/PdfTextMap.h"
#include "platform/print/PrintDocument.h"
#include "platform/print/VerticalText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

// Gathers the ops of one kind, in recorded order, from the last page only, so a test that has
// called newPage sees just its newest page.
QList<DrawOp> opsOf(const PrintDocument &doc, DrawOp::Kind kind)
{
    QList<DrawOp> out;
    for (const DrawOp &op : doc.page(doc.pageCount() - 1).ops) {
        if (op.kind == kind)
            out << op;
    }
    return out;
}

// A page painted as each text alone would be: its own clip, transform and
// drawText, the way to compare the page painter's gathered glyphs with.
QImage paintedTextByText(const PrintPage &page, QSize size, double scale)
{
    // The caller picks size and scale together: at 0.05 a 10000-wide postcard becomes 500 pixels.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scale, scale);
    for (const DrawOp &op : page.ops) {
        if (op.kind != DrawOp::Kind::Text)
            continue;
        // Save and restore keep one op's clip and transform from leaking into the next op.
        painter.save();
        // An empty rect means the text has no clip.
        if (!op.rect.isEmpty())
            painter.setClipRect(op.rect, Qt::IntersectClip);
        const QFont font = PrintFont(op.face, op.fontHeight, op.bold);
        painter.setFont(font);
        painter.setPen(QPen(op.colour));
        // Translating before rotating turns the text about p1 itself.
        painter.translate(op.p1);
        painter.rotate(op.rotation);
        // Drawing at the ascent puts p1 at the top-left of the text rather than on its baseline,
        // which is how the ops' p1 is read here.
        painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), op.text);
        painter.restore();
    }
    return image;
}

// What pdftotext reads from a PDF, blanks and breaks dropped, and what it
// complained of.
struct PdfRead {
    QString text;
    QString complaints;
};

PdfRead readPdf(const QString &path)
{
    QProcess p;
    // The "-" output argument sends the text to standard output.
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
    // On a timeout both fields stay empty, so every later contains check fails.
    if (!p.waitForFinished(60000))
        return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Ideographic space U+3000 is stripped along with ASCII whitespace, so text spaced as "田 日 月"
    // compares as "田日月".
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    return {text, QString::fromUtf8(p.readAllStandardError())};
}

QImage paintedByRenderPage(const PrintPage &page, QSize size, double scale)
{
    // Same canvas and scale as paintedTextByText, but no render hints are set here: the page is
    // painted only by RenderPage, the code under test.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    RenderPage(painter, page);
    return image;
}

// Pixels whose grey differs by more than a shade, and whether any ink lies
// outside the box.
int differingPixels(const QImage &a, const QImage &b)
{
    // Walks a's size, so b must be at least as large; a grey difference of 24 or less counts as
    // equal.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24)
                ++count;
    return count;
}

// Box is in image pixels; a pixel darker than grey 200 outside it counts as ink, and the first one
// ends the search.
bool inkOutside(const QImage &image, const QRect &box)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!box.contains(x, y) && qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows its namesake
// reads with QFETCH.
class TestPrintDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eanModules_data()
    {
        // Columns: the digits passed in, the full code expected with its check digit, and the
        // module pattern, left empty when only its length is checked.
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("modules");
        // Halves written out from the EAN code tables.
        QTest::newRow("EAN-13 4006381333931")
            << "400638133393" << "4006381333931"
            << "101" "0001101" "0100111" "0101111" "0111101" "0001001" "0110011" "01010"
               "1000010" "1000010" "1000010" "1110100" "1000010" "1100110" "1010";
        // Each pattern runs start guard, seven modules per digit, centre "01010", seven per digit,
        // then "1010": 3+42+5+42+4 = 96 for EAN-13 and 3+28+5+28+4 = 68 for EAN-8. The EAN-13 row
        // has twelve digit groups for thirteen digits, so its first digit is drawn as no group of
        // its own.
        QTest::newRow("EAN-8 96385074") << "9638507" << "96385074"
                                        << "101" "0001011" "0101111" "0111101" "0110111" "01010"
                                           "1001110" "1110010" "1000100" "1011100" "1010";
        // A given check digit is ignored and computed again.
        QTest::newRow("13 digits, wrong check") << "4006381333930" << "4006381333931"
                                                << QString();
        QTest::newRow("EAN-13 4901234567894") << "490123456789" << "4901234567894" << QString();
        QTest::newRow("EAN-8 55123457") << "5512345" << "55123457" << QString();
        // Thirteen digits with a correct check digit come back unchanged, leading zero included,
        // not shortened.
        QTest::newRow("leading zero kept") << "0123456789012" << "0123456789012" << QString();
    }
    void eanModules()
    {
        QFETCH(QString, digits);
        QFETCH(QString, code);
        QFETCH(QString, modules);
        QCOMPARE(EanDigitsWithCheck(digits), code);
        const QString m = EncodeEanModules(digits);
        // Length only depends on the code's length: 96 modules for 13 digits, otherwise 68.
        QCOMPARE(m.size(), code.size() == 13 ? 96 : 68);
        if (!modules.isEmpty())
            QCOMPARE(m, modules);
    }

    void eanRefusesWhatIsNoCode_data()
    {
        QTest::addColumn<QString>("digits");
        // Only 7, 8, 12 or 13 ASCII digits pass; other lengths, letters and full-width digits are
        // refused.
        QTest::newRow("6 digits") << "123456";
        QTest::newRow("11 digits") << "12345678901";
        QTest::newRow("letter") << "49012345678X9";
        QTest::newRow("full-width") << "４９０１２３４";
    }
    void eanRefusesWhatIsNoCode()
    {
        QFETCH(QString, digits);
        QString error;
        // A refusal is an empty pattern plus an error text.
        QVERIFY(EncodeEanModules(digits, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        PrintDocument doc;
        doc.beginDoc();
        // DrawEanBarcode refuses the same inputs by returning false.
        QVERIFY(!doc.DrawEanBarcode(0, 0, digits, 300, 4000, 2000, &error));
    }

    void barcodeBarsAndDigits()
    {
        PrintDocument doc;
        doc.beginDoc();
        // Arguments after the digits are the digit text height 300, width 4800 and height 2000.
        QVERIFY(doc.DrawEanBarcode(1000, 2000, QStringLiteral("490123456789"), 300, 4800, 2000));
        const QList<DrawOp> bars = opsOf(doc, DrawOp::Kind::FillRect);
        QVERIFY(!bars.isEmpty());
        // 4800 / 96 modules = 50 per module; bars end digit height + 5 above the box's bottom.
        QCOMPARE(bars.first().rect, QRect(1000, 2000, 50, 2000 - 305));
        int dark = 0;
        for (const DrawOp &bar : bars) {
            // Every bar spans whole modules, and adjacent dark modules merge into one bar, so the
            // widths summed in modules must equal the number of '1's.
            QCOMPARE(bar.rect.width() % 50, 0);
            dark += bar.rect.width() / 50;
        }
        QCOMPARE(dark, int(EncodeEanModules(QStringLiteral("490123456789")).count(u'1')));
        const QList<DrawOp> texts = opsOf(doc, DrawOp::Kind::Text);
        // The digits come out as one text op carrying the code with its computed check digit.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().text, QStringLiteral("4901234567894"));
        // The text's top sits where the bars end: 2000 + 2000 - 305 = 3695.
        QCOMPARE(texts.first().p1.y(), 2000 + 2000 - 305);
        // Empty digits draw nothing and are no error.
        const int before = int(doc.page(0).ops.size());
        // Empty digits return true and add no op.
        QVERIFY(doc.DrawEanBarcode(0, 0, QString(), 300, 4800, 2000));
        QCOMPARE(int(doc.page(0).ops.size()), before);
    }

    void verticalForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("forms");
        // ASCII digits become kanji numerals except 0, which becomes full-width; letters become
        // full-width capitals.
        QTest::newRow("digits") << "0123456789" << "０一二三四五六七八九";
        QTest::newRow("letters") << "aBz" << "ＡＢＺ";
        // Hyphen and space are left as they are, only the digits change.
        QTest::newRow("address") << "1-2-3 ビル" << "一-二-三 ビル";
        QTest::newRow("kana and full-width stay") << "様１Ａ" << "様１Ａ";
    }
    void verticalForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, forms);
        QCOMPARE(ToVerticalForms(text), forms);
    }

    void verticalLayoutHangsLeftOfX()
    {
        // Code points below U+2E80 advance 300, everything else 600, a half-width and a full-width
        // cell for a 600 high glyph.
        const auto advance = [](const QString &c) { return c.at(0).unicode() < 0x2E80 ? 300 : 600; };
        // Seven glyphs: 東, 京, 一 from "1", the hyphen, 二 from "2", the comma and the long mark.
        const QList<VerticalGlyph> glyphs = LayoutVertical(5000, 1000, QStringLiteral("東京1-2、ー"), 600, advance);
        QCOMPARE(glyphs.size(), 7);
        // Upright kanji in a cell x - h .. x, one character height apart.
        QCOMPARE(glyphs.at(0).origin, QPoint(4400, 1000));
        QCOMPARE(glyphs.at(1).origin, QPoint(4400, 1600));
        // The digit 1 comes out as its kanji form, in the third cell.
        QCOMPARE(glyphs.at(2).text, QStringLiteral("一"));
        // A hyphen is set as the long mark, turned about (x, cursor) and as
        // long as a character, so "1-2" never reads as "一二".
        QCOMPARE(glyphs.at(3).text, QStringLiteral("ー"));
        QCOMPARE(glyphs.at(3).rotation, 90);
        // Its origin is x itself with the cursor at 1000 + 3 × 600 = 2800; turned 90 degrees with
        // y pointing down, the text runs downward and its body extends toward smaller x, inside
        // the column.
        QCOMPARE(glyphs.at(3).origin, QPoint(5000, 2800));
        // The next glyph starts a full 600 lower, at 3400.
        QCOMPARE(glyphs.at(4).origin.y(), 3400);
        // The comma moves to the upper right of its cell; the long mark turns.
        QVERIFY(glyphs.at(5).origin.x() > 4400);
        QVERIFY(glyphs.at(5).origin.y() < 3700);
        QCOMPARE(glyphs.at(6).rotation, 90);
    }

    void papers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Both postcard names give 100 by 148 mm.
        QTest::newRow("葉書") << "葉書" << 10000 << 14800;
        QTest::newRow("官製葉書") << "官製葉書" << 10000 << 14800;
        QTest::newRow("A4") << "A4" << 21000 << 29700;
        QTest::newRow("JIS B5") << "B5" << 18200 << 25700;
        QTest::newRow("A5") << "A5" << 14800 << 21000;
        QTest::newRow("JIS B4") << "B4" << 25700 << 36400;
        // An unknown name gives a zero size.
        QTest::newRow("unknown") << "Letter" << 0 << 0;
    }
    void papers()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        const PaperSize paper = PaperForName(name);
        QCOMPARE(paper.width, width);
        QCOMPARE(paper.height, height);
        // Only known papers are turned into a QPageSize, which must agree within 0.6 mm.
        if (paper.known()) {
            const QSizeF mm = PageSizeOf(paper).size(QPageSize::Millimeter);
            QVERIFY(qAbs(mm.width() - width / 100.0) < 0.6);
            QVERIFY(qAbs(mm.height() - height / 100.0) < 0.6);
        }
    }

    void textInBoxAlignment_data()
    {
        QTest::addColumn<int>("hAlign");
        QTest::addColumn<int>("vAlign");
        // Alignment codes: 0 left or top, 1 centre, 2 right or bottom; any other value acts as 0.
        QTest::addColumn<int>("expectDx");  // -1: half the spare width, -2: all of it
        // Box height 900 less font height 500 leaves 400 spare: centring moves down 200, bottom
        // alignment 400.
        QTest::addColumn<int>("dy");
        QTest::newRow("left top") << 0 << 0 << 0 << 0;
        QTest::newRow("centre centre") << 1 << 1 << -1 << 200;
        QTest::newRow("right bottom") << 2 << 2 << -2 << 400;
        QTest::newRow("other") << -1 << -1 << 0 << 0;
    }
    void textInBoxAlignment()
    {
        QFETCH(int, hAlign);
        QFETCH(int, vAlign);
        QFETCH(int, expectDx);
        QFETCH(int, dy);
        PrintDocument doc;
        doc.beginDoc();
        const QString face = QStringLiteral("ＭＳ ゴシック");
        // Note the order: vertical alignment comes before horizontal, then font height 500, box
        // height 900 and box width 4000.
        doc.DrawTextInBox(1000, 2000, false, QStringLiteral("山田"), face, vAlign, hAlign, 500, 900, 4000);
        const int width = PrintDocument::TextWidth(QStringLiteral("山田"), face, 500, false);
        // Two full-width characters at height 500 should measure near 1000.
        QVERIFY(width > 800 && width < 1100);
        const DrawOp op = opsOf(doc, DrawOp::Kind::Text).first();
        // For a width of 1000, centring gives dx = (4000 - 1000) / 2 = 1500 and right alignment
        // 3000.
        const int dx = expectDx == -1 ? (4000 - width) / 2 : expectDx == -2 ? 4000 - width : expectDx;
        QCOMPARE(op.p1, QPoint(1000 + dx, 2000 + dy));
        // The clip is the whole box whatever the alignment.
        QCOMPARE(op.rect, QRect(1000, 2000, 4000, 900));
    }

    void postcodeBoxes()
    {
        PrintDocument doc;
        doc.beginDoc();
        // Addressee boxes with font height 600 and box height 800; sender boxes with 400 and 500.
        doc.DrawPostcodeBoxes(4500, 1200, PostcodeKind::Addressee, QStringLiteral("1234567"), 600, 800);
        doc.DrawPostcodeBoxes(600, 12300, PostcodeKind::Sender, QStringLiteral("1234567"), 400, 500);
        const QList<DrawOp> texts = opsOf(doc, DrawOp::Kind::Text);
        // One text op per digit, the seven addressee ones first.
        QCOMPARE(texts.size(), 14);
        QList<int> addressee, sender;
        for (int i = 0; i < 7; ++i) {
            addressee << texts.at(i).rect.left();
            sender << texts.at(7 + i).rect.left();
        }
        // Addressee boxes step evenly by 700; sender boxes step by 400 with an extra 100 between
        // the third and fourth.
        QCOMPARE(addressee, QList<int>({4500, 5200, 5900, 6600, 7300, 8000, 8700}));
        QCOMPARE(sender, QList<int>({600, 1000, 1400, 1900, 2300, 2700, 3100}));
        QCOMPARE(texts.at(0).rect.size(), QSize(500, 800));
        // (800 - 600) / 2 = 100 below the box top.
        QCOMPARE(texts.at(0).p1.y(), 1200 + 100); // vertically centred
    }

    void linesAndBoxes()
    {
        PrintDocument doc;
        doc.beginDoc();
        // The 500 is the spacing between lines, and 3000 the length of a horizontal line.
        doc.DrawHorizontalLines(100, 200, 20, 500, 0, 3000); // count 0 counts as 1
        doc.DrawVerticalLines(100, 200, 20, 500, 3, 1000);
        doc.DrawBox(10, 20, 30, 400, 500);
        const QList<DrawOp> lines = opsOf(doc, DrawOp::Kind::Line);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0).p2, QPoint(3100, 200));
        // The last vertical line is at 100 + 2 × 500 = 1100 and runs 1000 down from y 200.
        QCOMPARE(lines.at(3).p1, QPoint(1100, 200));
        QCOMPARE(lines.at(3).p2, QPoint(1100, 1200));
        // DrawBox takes height before width: 400 high, 500 wide.
        QCOMPARE(opsOf(doc, DrawOp::Kind::Rect).last().rect, QRect(10, 20, 500, 400));
        // No page carries the paper's edge unless asked; then each starts with it.
        for (const DrawOp &op : doc.page(0).ops)
            QVERIFY(op.rect != QRect(0, 0, 10000, 14800));
        PrintDocument framed;
        framed.setEdgeFrame(true);
        framed.beginDoc();
        // The frame is added to the page beginDoc makes and to one made by newPage.
        framed.newPage();
        for (int page = 0; page < 2; ++page) {
            QCOMPARE(framed.page(page).ops.size(), 1);
            QCOMPARE(framed.page(page).ops.first().rect, QRect(0, 0, 10000, 14800));
            QCOMPARE(framed.page(page).ops.first().penWidth, 0);
        }
    }

    void picturesOnlyFromTheImageFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("image")));
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // Logo.png lies in the image folder, outside.png in its parent, and bad.png in the folder
        // holds bytes that are no image.
        QVERIFY(picture.save(dir.filePath(QStringLiteral("image/Logo.png"))));
        QVERIFY(picture.save(dir.filePath(QStringLiteral("outside.png"))));
        QFile bad(dir.filePath(QStringLiteral("image/bad.png")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();

        PrintDocument doc;
        doc.setImageFolder(dir.filePath(QStringLiteral("image")));
        doc.beginDoc();
        // Lookup ignores letter case.
        QVERIFY(doc.DrawImageFile(0, 0, QStringLiteral("logo.PNG"), 4000, 4000)); // any letter case
        QCOMPARE(opsOf(doc, DrawOp::Kind::Image).size(), 1);
        // Fitted with its proportions and centred in the box.
        QCOMPARE(opsOf(doc, DrawOp::Kind::Image).first().rect, QRect(0, 1000, 4000, 2000));
        // A path climbing out of the folder, an absolute path outside it and a missing file each
        // return true yet add no image op.
        QVERIFY(doc.DrawImageFile(0, 0, QStringLiteral("../outside.png"), 4000, 4000));
        QVERIFY(doc.DrawImageFile(0, 0, dir.filePath(QStringLiteral("outside.png")), 4000, 4000));
        QVERIFY(doc.DrawImageFile(0, 0, QStringLiteral("missing.png"), 4000, 4000));
        QCOMPARE(opsOf(doc, DrawOp::Kind::Image).size(), 1);
        QString error;
        // An unreadable file inside the folder is the only case here that returns false and fills
        // the error.
        QVERIFY(!doc.DrawImageFile(0, 0, QStringLiteral("bad.png"), 4000, 4000, &error));
        QVERIFY(!error.isEmpty());
    }

    // The name as written wins over one differing in letter case, and a
    // picture replaced under the same name is read again.
    void pictureFileAsItNowIs()
    {
        QTemporaryDir dir;
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QImage tall(100, 200, QImage::Format_RGB32);
        tall.fill(Qt::blue);
        QVERIFY(wide.save(dir.filePath(QStringLiteral("Maru.png"))));
        QVERIFY(tall.save(dir.filePath(QStringLiteral("maru.png"))));
        PrintDocument doc;
        // A folder given with a trailing slash works too.
        doc.setImageFolder(dir.path() + u'/');
        doc.beginDoc();
        QVERIFY(doc.DrawImageFile(0, 0, QStringLiteral("maru.png"), 4000, 4000));
        const DrawOp first = opsOf(doc, DrawOp::Kind::Image).last();
        // The 100 by 200 picture fits as 2000 by 4000 with 1000 spare on the left, so the exactly
        // named file was chosen.
        QCOMPARE(first.rect, QRect(1000, 0, 2000, 4000));
        // The op records the resolved file path.
        QCOMPARE(first.imagePath, dir.filePath(QStringLiteral("maru.png")));

        QFile file(dir.filePath(QStringLiteral("maru.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(wide.save(&file, "PNG"));
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moving the modification time a minute ahead makes the rewritten file's time differ from
        // the time it had when first read.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(doc.DrawImageFile(0, 0, QStringLiteral("maru.png"), 4000, 4000));
        // The wide layout now shows the new content was read.
        QCOMPARE(opsOf(doc, DrawOp::Kind::Image).last().rect, QRect(0, 1000, 4000, 2000));

        // A folder of the name is no picture.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("kaku.png")));
        const qsizetype drawn = opsOf(doc, DrawOp::Kind::Image).size();
        // Returns true and adds nothing, as for a missing file.
        QVERIFY(doc.DrawImageFile(0, 0, QStringLiteral("kaku.png"), 4000, 4000));
        QCOMPARE(opsOf(doc, DrawOp::Kind::Image).size(), drawn);
    }

    void fontsMapToInstalledJapaneseFaces()
    {
        // A leading "@" maps to the same family as the name without it.
        QCOMPARE(FontFamilyFor(QStringLiteral("ＭＳ 明朝")), FontFamilyFor(QStringLiteral("@ＭＳ 明朝")));
        QVERIFY(FontFamilyFor(QStringLiteral("ＭＳ 明朝")) != FontFamilyFor(QStringLiteral("ＭＳ ゴシック")));
        // An empty face maps like ＭＳ Ｐゴシック.
        QCOMPARE(FontFamilyFor(QString()), FontFamilyFor(QStringLiteral("ＭＳ Ｐゴシック")));
        // Passes only on a machine with an installed family whose name contains Mincho.
        QVERIFY(QFontInfo(PrintFont(QStringLiteral("ＭＳ 明朝"), 500, false)).family().contains(QStringLiteral("Mincho"), Qt::CaseInsensitive));
    }

    void pagesAreMadeWhenFirstAskedFor()
    {
        PrintDocument doc;
        QList<int> made;
        // The maker draws page index's content through doc.text; it runs only when a page is first
        // asked for.
        doc.setPageMaker(4, [&](int index) {
            made << index;
            doc.text(QPoint(100, 100), QString::number(index), QString(), 400, false);
            return index != 2; // the third page fails: the document ends with it
        });
        // The count the maker was given is reported before any page is made.
        QCOMPARE(doc.pageCount(), 4);
        QVERIFY(made.isEmpty());
        const PrintPage &second = doc.page(1);
        QCOMPARE(made, QList<int>{1});
        QCOMPARE(second.ops.size(), 1); // what the maker drew, no edge
        QCOMPARE(second.ops.at(0).text, QStringLiteral("1"));
        // Asking again for a made page does not run the maker again.
        doc.page(1);
        QCOMPARE(made, QList<int>{1});
        doc.page(2);
        // The failed third page is kept as the last page, so the count drops to 3.
        QCOMPARE(doc.pageCount(), 3);
        QCOMPARE(doc.pages().size(), 3);
        // pages() makes the page still unmade, index 0, after 1 and 2.
        QCOMPARE(made, (QList<int>{1, 2, 0}));
        QTemporaryDir dir;
        QVERIFY(WritePdf(doc, dir.filePath(QStringLiteral("lazy.pdf"))));
        // Writing the PDF makes no page a second time.
        QCOMPARE(made.size(), 3);
        // A new document forgets the maker.
        doc.beginDoc();
        // beginDoc leaves one page.
        QCOMPARE(doc.pageCount(), 1);
    }

    // Writing many pages reports each one; given up on the way (to a PDF
    // file or a printer printing into a file), no part of a file stays.
    void pagesReportedAndGivenUpLeaveNoFile_data()
    {
        QTest::addColumn<bool>("printer");
        QTest::newRow("pdf") << false;
        QTest::newRow("printer") << true;
    }
    void pagesReportedAndGivenUpLeaveNoFile()
    {
        QFETCH(bool, printer);
        PrintDocument doc;
        doc.setPageMaker(5, [&](int index) {
            doc.text(QPoint(100, 100), QString::number(index), QString(), 400, false);
            return true;
        });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        auto write = [&](const WorkStep &step) {
            // Both routes get the same page-range arguments and the same step callback.
            if (!printer)
                return WritePdf(doc, path, 1, -1, step);
            // A printer writing PDF into the same path tests the printer route without a real
            // printer.
            QPrinter device(QPrinter::HighResolution);
            device.setOutputFormat(QPrinter::PdfFormat);
            device.setOutputFileName(path);
            return PrintToPrinter(device, doc, 1, -1, step);
        };
        QList<qint64> reports;
        // Each report is encoded as done × 10 + total, so 15 to 55 means done ran 1 to 5 against a
        // total of 5, once per page.
        QVERIFY(write([&](qint64 done, qint64 total) { reports << done * 10 + total; }));
        QCOMPARE(reports, (QList<qint64>{15, 25, 35, 45, 55}));
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::remove(path));
        // The throw at page 3 must leave write as WorkCancelled, and no file must remain at the
        // path.
        QVERIFY_THROWS_EXCEPTION(WorkCancelled, write([](qint64 done, qint64) {
                                     if (done == 3)
                                         throw WorkCancelled();
                                 }));
        QVERIFY(!QFile::exists(path));
    }

    // The page painter gathers texts into runs: every kind of text must land
    // where drawing it by itself puts it, and a box too small still cuts.
    void pagePaintsTextsWhereEachAloneWould()
    {
        PrintDocument doc;
        doc.beginDoc();
        // Mixes kanji, digits, hyphen, full-width brackets, a comma, small kana and a Latin
        // letter, each a different case for vertical setting.
        doc.DrawVerticalText(9000, 800, QStringLiteral("東京都世田谷区1-2（ハイツ）、ぁA"), QStringLiteral("ＭＳ 明朝"), 500);
        doc.DrawVerticalText(7000, 800, QStringLiteral("山田 太郎 様"), QStringLiteral("ＭＳ ゴシック"), 800);
        doc.DrawPostcodeBoxes(1000, 600, PostcodeKind::Addressee, QStringLiteral("1540015"), 400, 600);
        doc.DrawTextInBox(1000, 9000, true, QStringLiteral("領収書 No.12"), QString(), 1, 1, 500, 700, 6000);
        doc.endDoc();
        PrintPage page; // its texts alone: the sheet's outline is no text
        for (const DrawOp &op : doc.page(0).ops)
            if (op.kind == DrawOp::Kind::Text)
                page.ops << op;
        // A 1/20 canvas goes with the 0.05 scale.
        const QSize size(doc.paperWidth() / 20, doc.paperHeight() / 20);
        const QImage expected = paintedTextByText(page, size, 0.05);
        const QImage painted = paintedByRenderPage(page, size, 0.05);
        QImage blank(size, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // Guards against a comparison that passes only because nothing was drawn.
        QVERIFY(differingPixels(expected, blank) > 500); // there is ink to compare
        // No pixel may differ by more than the shade threshold.
        QCOMPARE(differingPixels(painted, expected), 0);

        // Too long for its box: cut at the box's edge.
        PrintDocument cut;
        cut.beginDoc();
        // Height-800 text, far wider than its 3000 by 1000 box.
        cut.DrawTextInBox(1000, 1000, false, QStringLiteral("とても長い患者名とても長い患者名"), QString(), 0, 0, 800, 1000, 3000);
        cut.endDoc();
        PrintPage cutPage;
        for (const DrawOp &op : cut.page(0).ops)
            if (op.kind == DrawOp::Kind::Text)
                cutPage.ops << op;
        const QImage cutImage = paintedByRenderPage(cutPage, QSize(600, 300), 0.1);
        // At scale 0.1 the box covers pixels 100 to 400 by 100 to 200; the rect leaves about one
        // pixel of slack for antialiased edges.
        QVERIFY(!inkOutside(cutImage, QRect(99, 99, 302, 102)));
        QCOMPARE(differingPixels(cutImage, paintedTextByText(cutPage, QSize(600, 300), 0.1)), 0);
    }

    // The text of a PDF is the text printed: the Japanese faces draw 長 and
    // the radical ⻑ with one glyph, and the writer's map named the radical.
    // Eleven ideographs in a row whose radicals follow one another make the
    // writer map them as one range.
    void pdfTextIsTheTextPrinted_data()
    {
        QTest::addColumn<bool>("printer");
        QTest::newRow("pdf writer") << false;
        QTest::newRow("printer into a file") << true;
    }
    void pdfTextIsTheTextPrinted()
    {
        QFETCH(bool, printer);
        // Without pdftotext the test fails rather than skipping.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
        PrintDocument doc;
        doc.setPaper(PaperForName(QStringLiteral("A4")));
        doc.beginDoc();
        doc.DrawTextInBox(1000, 1000, false, QStringLiteral("長谷川 一郎 様"), QStringLiteral("ＭＳ ゴシック"), 0, 0,
                          600, 800, 12000);
        doc.DrawTextInBox(1000, 2000, true, QStringLiteral("田 日 月 金 二 目 大 山 木"), QStringLiteral("ＭＳ 明朝"), 0,
                          0, 600, 800, 12000);
        // The default face, with eleven ideographs from the existing comment above.
        doc.DrawTextInBox(1000, 3000, false, QStringLiteral("一丨丶丿乙亅二亠人儿入"), QString(), 0, 0, 600, 800, 12000);
        doc.newPage();
        // A second page, set vertically in the "@" face.
        doc.DrawVerticalText(15000, 1000, QStringLiteral("札幌市中央区北一条西二丁目"), QStringLiteral("@ＭＳ 明朝"), 600);
        doc.endDoc();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.pdf"));
        if (printer) {
            QPrinter device(QPrinter::HighResolution);
            device.setOutputFormat(QPrinter::PdfFormat);
            device.setOutputFileName(path);
            QVERIFY(PrintToPrinter(device, doc));
        } else {
            QVERIFY(WritePdf(doc, path));
        }
        const PdfRead read = readPdf(path);
        // Anything pdftotext prints on standard error fails the test.
        QVERIFY2(read.complaints.isEmpty(), qPrintable(read.complaints));
        // Words are written without spaces because readPdf strips them.
        for (const char *word : {"長谷川一郎様", "田日月金二目大山木", "一丨丶丿乙亅二亠人儿入", "北一条西二丁目"})
            QVERIFY2(read.text.contains(QString::fromUtf8(word)), qPrintable(read.text));
        // No character may fall in the CJK Radicals Supplement or Kangxi Radicals blocks, U+2E80
        // to U+2FDF: the ideographs must come out as themselves.
        for (const QChar c : read.text)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(read.text));

        // A mended file needs no more mending, and bytes not laid out as
        // the writer lays them are left as they are.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        // The writer's own output must come back unchanged.
        QCOMPARE(MendPdfTextMaps(pdf), pdf);
        // Empty input, a bare xref with no objects, a file cut in half and one whose xref table is
        // cut out all come back unchanged.
        for (const QByteArray &odd : {QByteArray(), QByteArray("%PDF-1.4\nxref\n0 9\nstartxref\n9\n%%EOF\n"),
                                      pdf.left(pdf.size() / 2), pdf.left(pdf.indexOf("xref")) + pdf.mid(pdf.indexOf("trailer"))})
            QCOMPARE(MendPdfTextMaps(odd), odd);
    }

    void pdfHasTheDocumentsPages()
    {
        QTemporaryDir dir;
        PrintDocument doc;
        doc.setPaper(PaperForName(QStringLiteral("B5")));
        doc.setLandscape(true);
        doc.beginDoc();
        doc.DrawTextInBox(1000, 1000, true, QStringLiteral("領収書"), QString(), 0, 0, 800, 1000, 8000);
        doc.newPage();
        doc.DrawVerticalText(9000, 1000, QStringLiteral("東京都1-2"), QStringLiteral("@ＭＳ 明朝"), 600);
        doc.endDoc();
        // Landscape B5 puts the long side, 25700, across.
        QCOMPARE(doc.paperWidth(), 25700);
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        QVERIFY(WritePdf(doc, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF"));
        // Matching "/Type /Page" only before a newline, carriage return or space skips "/Type
        // /Pages", so this counts the two page objects.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
    }
};

// QTEST_MAIN supplies main and the application object the font and painting code run under.
QTEST_MAIN(TestPrintDocument)
#include "tst_print_document.moc"
