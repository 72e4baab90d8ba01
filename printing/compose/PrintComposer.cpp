/*
 * Turns a print parameter, its layout definition and the record data into draw operations on a
 * PrintDocument, in hundredths of a millimetre. read() parses the texts, stores them and works out
 * the page geometry; compose() then builds by shape and kind: the plain listing, cells of
 * postcards, labels or envelopes, itemised receipts that may take several pages per record, or the
 * claim form. Every builder draws backgrounds, guides, the sender block and the controls for each
 * record; when m_drawings is set, text controls and the sender block take their drawing from it
 * where the key matches. A DrawError thrown while drawing stops the build but keeps the pages made
 * so far, and its text goes to the message service; names of texts set smaller than readable are
 * gathered in m_cramped.
 */
#include "printing/compose/PrintComposer.h"

#include "core/helpers/ParamText.h"
#include "platform/print/TextWrap.h"
#include "platform/print/VerticalText.h"

#include <QTextBoundaryFinder>

namespace quenlar {

namespace {

// The face of the detail cells of receipts and of the sender postcode when it is not put in boxes.
const QString kGothic = QStringLiteral("ＭＳ ゴシック");
// The paper name that marks a postcard: the addressee's and the sender's postcodes then go into
// boxes.
const QString kPostcard = QStringLiteral("官製葉書");
// The name a cramped sender block is noted under.
const QString kSenderBlock = QStringLiteral("差出住所");
// The page numbers of the receipts with details, 3.5 mm high.
constexpr int kPageNumberHeight = 350;
// The strip along the paper's edges that most printers leave blank (5 mm).
constexpr int kUnprintableEdge = 500;
// Below this character height (2.5 mm) a text is hard to read: a text that
// would be set smaller on its lines is wrapped instead where its box holds
// more lines, and the designer hears of a text set smaller still.
constexpr int kReadableHeight = 250;
// The room a detail cell's text keeps from the cell's rules (0.5 mm).
constexpr int kCellMargin = 50;

// Height first, then width, each turned into millimetres by HundredthsToMm.
QString sizeText(int height, int width)
{
    return QStringLiteral("H:%1/W:%2").arg(HundredthsToMm(height), HundredthsToMm(width));
}

// Japanese printer fonts show the byte 5C as the yen sign: data that keeps
// "\" (the receipts' "kingaku=\12,345-") prints "¥".
QString printedText(QString text)
{
    return text.replace(u'\\', QChar(0x00A5));
}

// What a reader counts as one character: a surrogate pair, or a base with
// its combining marks, is never split.
QStringList characters(const QString &text)
{
    QStringList out;
    // toNextBoundary() first moves past position 0, so each piece runs from one boundary to the
    // next; an empty text gives an empty list.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out << text.mid(start, finder.position() - start);
        start = finder.position();
    }
    return out;
}

// The digits of a postcode as typed ("154-0015", "〒１５４ー００１５"):
// only the seven digits go into the boxes.
QString postcodeDigits(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        char16_t u = c.unicode();
        // Fullwidth digits become ASCII, so "〒１５４ー００１５" gives "1540015"; every other character,
        // dashes included, is dropped.
        if (u >= 0xFF10 && u <= 0xFF19)
            u = char16_t(u'0' + (u - 0xFF10));
        if (u >= u'0' && u <= u'9')
            digits += QChar(u);
    }
    // Digits past the seventh are cut; fewer than seven are kept as they are.
    return digits.left(7);
}

// A postcode printed as text reads as "154-0015".
QString postcodeText(const QString &text)
{
    const QString digits = postcodeDigits(text);
    // Only exactly seven digits are rewritten: "1540015" becomes "154-0015"; anything else prints
    // as typed.
    return digits.size() == 7 ? digits.left(3) + u'-' + digits.mid(3) : text;
}

// Sums the length a vertical column takes: a rotated glyph takes its horizontal advance at this
// height, an upright one the character height.
int verticalLength(const QString &text, const QString &face, int charHeight)
{
    int length = 0;
    const std::function<int(const QString &)> advance = PrintDocument::TextWidths(face, charHeight, false);
    for (const VerticalGlyph &g : LayoutVertical(0, 0, text, charHeight, advance))
        length += g.rotation != 0 ? advance(g.text) : charHeight;
    return length;
}

// The character height at which a vertical column fits the length it has.
int fitVertical(const QString &text, const QString &face, int charHeight, int available)
{
    // No room at all, or no text, keeps the intended height.
    if (available <= 0 || text.isEmpty())
        return charHeight;
    const int length = verticalLength(text, face, charHeight);
    if (length <= available)
        return charHeight;
    // The first guess scales the height by available over length, e.g. height 400 with length 2000
    // in 1500 gives 300; it is then cut by 2% at a time until the column measured at that height
    // fits, never below 1.
    int h = int(qint64(charHeight) * available / length);
    while (h > 1 && verticalLength(text, face, h) > available)
        h = h * 98 / 100;
    return qMax(1, h);
}

// A vertical text in as few columns of the given length as hold it at the
// readable height or above (three at most), broken where Japanese allows,
// each as large as that number of columns allows; nothing when three do
// not hold it.
QStringList wrapColumns(const QString &text, const QString &face, int charHeight, int length)
{
    if (length <= 0)
        return {};
    // Up to two columns are tried at every height from charHeight down before three are allowed,
    // so a text keeps larger characters in fewer columns; one column also passes the first round.
    for (const int most : {2, 3}) {
        // Heights fall by 2% a step, at least by 1, down to kReadableHeight or charHeight if that
        // is smaller: from 400 the steps are 400, 392, 384 and on.
        for (int h = charHeight; h >= qMin(kReadableHeight, charHeight); h = qMin(h - 1, h * 98 / 100)) {
            const QStringList columns =
                WrapText(text, length, [&](const QString &part) { return verticalLength(part, face, h); });
            // A wrap counts only when it makes no more than most columns and each column, measured
            // again at h, fits within length.
            bool fits = columns.size() <= most;
            for (const QString &column : columns)
                fits = fits && verticalLength(column, face, h) <= length;
            if (fits)
                return columns;
        }
    }
    // No height down to the readable one fits the text in three columns: the caller then keeps one
    // column.
    return {};
}

// The largest height, at most charHeight, at which every column fits.
int columnHeightOf(const QStringList &columns, const QString &face, int charHeight, int length)
{
    int h = charHeight;
    for (const QString &column : columns)
        h = qMin(h, fitVertical(column, face, charHeight, length));
    return h;
}

// The width of a text in a face at any height.
TextWidthAt widthsIn(const QString &face, bool bold)
{
    // Face and bold are bound here so the fitter can measure a text at whatever height it tries.
    return [face, bold](const QString &text, int height) { return PrintDocument::TextWidth(text, face, height, bold); };
}

// True when a drawing sets a text smaller than readable, or than intended
// where that is smaller still.
bool setTooSmall(const QList<DrawOp> &ops, int intended, qsizetype from = 0)
{
    // Only text operations from index from on are checked, so a caller can test what it just added
    // to a page holding other operations; intended 200 is checked against 200, intended 400
    // against 250.
    for (qsizetype i = from; i < ops.size(); ++i)
        if (ops.at(i).kind == DrawOp::Kind::Text && ops.at(i).fontHeight < qMin(kReadableHeight, intended))
            return true;
    return false;
}

} // namespace

PrintComposer::PrintComposer(PrintDocument &document, PrintComposerServices services)
    : m_doc(document)
    , m_services(std::move(services))
{
    // The document gets the image folder once, before any picture is drawn.
    m_doc.setImageFolder(m_services.imageFolder);
}

bool PrintComposer::isOneRecordKind(const QString &kind)
{
    // The two kinds that print one record per page, with the detail area split into cells.
    return kind == QStringLiteral("明細付領収設定") || kind == QStringLiteral("帳票1");
}

bool PrintComposer::isCellKind(const QString &kind)
{
    // A part of the list counts too ("葉書").
    return !kind.isEmpty() && QStringLiteral("葉書設定,タックシール,封筒設定,領収設定").contains(kind);
}

void PrintComposer::noteCramped(const QString &name)
{
    // Each name is noted once, in the order first found.
    if (!m_cramped.contains(name))
        m_cramped << name;
}

void PrintComposer::fail(const QString &text)
{
    // Unwinds out of the drawing calls at any depth; the builders catch it and report its text.
    throw DrawError{text};
}

void PrintComposer::read(const QString &parameterText, const QString &handOverText)
{
    // A listing parses no definition lines; any other shape parses the whole parameter text.
    const PrintParameter parameter = ReadPrintParameter(parameterText);
    // Every line of the whole parameter text is read.
    const QList<DefinitionLine> lines = parameter.shape == PrintParameter::Shape::Listing
                                            ? QList<DefinitionLine>()
                                            : ParseDefinitionText(parameterText).lines;
    // All three read() overloads end in the last, which stores everything and works out the
    // geometry.
    read(parameter, lines, ParsePrintRecordData(handOverText));
}

void PrintComposer::read(const PrintParameter &parameter, const QList<DefinitionLine> &lines,
                         const PrintRecordData &records)
{
    QString error;
    const bool listing = parameter.shape == PrintParameter::Shape::Listing;
    // A listing gets an empty definition and no error.
    read(parameter, listing ? PrintDefinition() : ReadPrintDefinition(lines, &error), error, records);
}

void PrintComposer::read(const PrintParameter &parameter, const PrintDefinition &definition, const QString &error,
                         const PrintRecordData &records)
{
    m_parameter = parameter;
    // The preview shape is the designer's check mode: guides are drawn, and the start cell is
    // never asked for.
    m_checkMode = m_parameter.shape == PrintParameter::Shape::Preview;
    // The card's outline shows in the designer only; printers get none.
    m_doc.setEdgeFrame(m_checkMode);
    m_records = records;
    // A listing leaves the stored definition, error and geometry as they were; compose() uses none
    // of them for it.
    if (isListing())
        return;
    m_definition = definition;
    m_error = error;
    // A reading error makes compose() give an empty document and the message instead of building.
    m_readFailed = !m_error.isEmpty();
    if (m_definition.sender.present && m_definition.sender.on && m_services.senderText)
        m_senderMemo = m_services.senderText(m_definition.sender.senderName);
    computeGeometry();
}

void PrintComposer::computeGeometry()
{
    const PageSettings &p = m_definition.page;
    const PaperSize paper = PaperForName(p.paper);
    // An unknown paper name keeps the document's current paper.
    if (paper.known())
        m_doc.setPaper(paper);
    // The printer gets the same orientation as the preview.
    m_doc.setLandscape(p.orientation != QStringLiteral("縦"));
    PrintGeometry &g = m_geometry;
    const DetailBlock &d = m_definition.detail;
    g.paperWidth = m_doc.paperWidth();
    g.paperHeight = m_doc.paperHeight();
    // With a paper 21000 wide and side margins of 500 each, 20000 is printable.
    g.printableWidth = g.paperWidth - (p.left + p.right);
    g.printableHeight = g.paperHeight - (p.top + p.bottom);
    g.detailWidth = g.printableWidth - (d.marginLeft + d.marginRight);
    g.detailHeight = g.printableHeight - (d.marginTop + d.marginBottom + p.header + p.footer);
    const bool oneRecord = isOneRecordKind(kind());
    // One-record kinds split the detail area into cells; the others split the whole printable
    // area.
    const int availableHeight = oneRecord ? g.detailHeight : g.printableHeight;
    const int availableWidth = oneRecord ? g.detailWidth : g.printableWidth;
    // Gaps lie only between cells: 3 rows in 27000 with gaps of 300 give (27000 - 600) / 3 = 8800
    // per cell; integer division drops any remainder.
    g.cellHeight = p.rows == 1 ? availableHeight : (availableHeight - (p.rows - 1) * p.verticalGap) / p.rows;
    g.cellWidth = p.columns == 1 ? availableWidth : (availableWidth - (p.columns - 1) * p.horizontalGap) / p.columns;
    g.detailRowsPerCell = 0;
    g.tableHeight = 0;
    if (oneRecord && d.rowHeight > 0) {
        // A one-record table holds as many whole detail rows as the cell's height allows, heading
        // row included: a cell 8800 high with rows of 500 holds 17 rows, 8500 high.
        g.detailRowsPerCell = qMax(0, g.cellHeight / d.rowHeight);
        g.tableHeight = g.detailRowsPerCell * d.rowHeight;
    }
    // The table is as wide as the first column group; without groups there is no table.
    g.tableWidth = d.groups.isEmpty() ? 0 : d.groups.first().totalWidth();
}

bool PrintComposer::hasLayout() const
{
    return LaysOutAnything(m_definition);
}

bool PrintComposer::hasInk() const
{
    // A rectangle covering exactly the paper is not counted as ink, so an outline alone leaves
    // hasInk() false.
    const QRect edge(0, 0, m_doc.paperWidth(), m_doc.paperHeight());
    // Page by page: pages made on demand are made only until ink shows.
    for (int i = 0; i < m_doc.pageCount(); ++i) {
        for (const DrawOp &op : m_doc.page(i).ops) {
            if (!(op.kind == DrawOp::Kind::Rect && op.rect == edge))
                return true;
        }
    }
    return false;
}

QStringList PrintComposer::statusTexts() const
{
    const PrintGeometry &g = m_geometry;
    // Five texts in a fixed order: paper, header, footer, cell and detail table, sizes given
    // height first.
    return {QStringLiteral("用紙") + sizeText(g.paperHeight, g.paperWidth),
            QStringLiteral("Heder") + QStringLiteral("H:") + HundredthsToMm(m_definition.page.header),
            QStringLiteral("Footer") + QStringLiteral("H:") + HundredthsToMm(m_definition.page.footer),
            QStringLiteral("分割枠") + sizeText(g.cellHeight, g.cellWidth),
            QStringLiteral("明細") + sizeText(g.tableHeight, g.tableWidth)};
}

QPoint PrintComposer::cellOrigin(int cell) const
{
    const PageSettings &p = m_definition.page;
    // Cells are numbered from 1, row by row: with 2 columns, cell 3 is c = 2, in column 0 of row
    // 1.
    const int c = cell - 1;
    return QPoint(p.left + (c % p.columns) * (m_geometry.cellWidth + p.horizontalGap),
                  p.top + (c / p.columns) * (m_geometry.cellHeight + p.verticalGap));
}

void PrintComposer::compose()
{
    // The cramped names are gathered afresh for each composition.
    m_cramped.clear();
    if (isListing()) {
        BuildListing();
        return;
    }
    if (m_readFailed) {
        // The definition could not be read: an empty preview and the message.
        m_doc.beginDoc();
        m_doc.endDoc();
        if (m_services.message)
            m_services.message(m_error);
        return;
    }
    BuildPrintPages();
}

void PrintComposer::BuildPrintPages()
{
    // The kept drawings roll over before the first page, so this composition's hits move into the
    // new generation.
    if (m_drawings)
        m_drawings->beginCompose();
    m_doc.beginDoc();
    try {
        // A kind matching none of the builders gives an empty document.
        if (isCellKind(kind()))
            buildCells();
        else if (kind() == QStringLiteral("明細付領収設定"))
            buildItemisedReceipts();
        else if (kind() == QStringLiteral("帳票1"))
            buildClaimForms();
    } catch (const DrawError &e) {
        // The pages built so far stay.
        m_error = e.text;
        if (m_services.message)
            m_services.message(e.text);
    }
    // The document is closed whether the build finished or a DrawError stopped it.
    m_doc.endDoc();
}

// ---- controls, backgrounds, sender, guides -----------------------------------

void PrintComposer::drawControls(int x0, int y0, const PrintRecord &record)
{
    const PageSettings &p = m_definition.page;
    // Control positions count from the detail block's left margin when a detail block is present.
    const int detailLeft = m_definition.detail.present ? m_definition.detail.marginLeft : 0;
    const bool postcard = p.paper == kPostcard;
    for (const ControlRecord &c : m_definition.controls) {
        const int x = x0 + detailLeft + c.left;
        // A footer control is placed from the paper's bottom, paperHeight less the footer and
        // bottom margin plus its own top, whatever cell it belongs to.
        const int y = c.position == QStringLiteral("フッター") ? m_geometry.paperHeight - (p.footer + p.bottom) + c.top
                                                              : y0 + c.top;
        // A control without data prints its own text; one with data prints the record's value of
        // that variable, backslashes turned into yen signs.
        QString text = printedText(c.data.isEmpty() ? c.text : record.variable(c.data));
        const bool vertical = c.type == QStringLiteral("縦文字");
        // A vertical column that would run off its cell, or into a control
        // below it in its own column (the name into its 様), is set smaller.
        const int columnEnd = vertical ? columnBottom(c, y0) : 0;
        // Texts are what takes composing; pictures are read afresh, as
        // their files may change, and the rest is drawn at once.
        const bool isText = vertical || c.type == QStringLiteral("横文字");
        // Without kept drawings, or for a control that is no text, the control is drawn straight
        // onto the page; only the operations it added are checked for cramping.
        if (!m_drawings || !isText) {
            const qsizetype before = m_doc.current().ops.size();
            drawControl(c, x, y, std::move(text), columnEnd, postcard);
            if (isText && setTooSmall(m_doc.current().ops, c.fontHeight, before))
                noteCramped(c.name);
            continue;
        }
        // The key holds the resolved position, text and column end, so a changed record value,
        // cell or neighbouring control misses and the control is composed afresh.
        const ControlDrawingKey key{c, QPoint(x, y), text, columnEnd, postcard};
        if (const QList<DrawOp> *kept = m_drawings->find(key)) {
            // A hit appends the kept operations; the cramped check is made on them as on a fresh
            // drawing.
            m_doc.current().ops += *kept;
            if (setTooSmall(*kept, c.fontHeight))
                noteCramped(c.name);
            continue;
        }
        const qsizetype before = m_doc.current().ops.size();
        drawControl(c, x, y, std::move(text), columnEnd, postcard);
        // Only the operations this control added are kept, taken from the count before it was
        // drawn.
        const QList<DrawOp> drawn = m_doc.current().ops.mid(before);
        if (setTooSmall(drawn, c.fontHeight))
            noteCramped(c.name);
        m_drawings->keep(key, drawn);
    }
}

void PrintComposer::drawControl(const ControlRecord &c, int x, int y, QString text, int columnEnd, bool postcard)
{
    QString error;
    if (c.type == QStringLiteral("横文字")) {
        // Only a control bound to postcode1 is treated as a postcode.
        const bool postcode = c.data == QStringLiteral("postcode1");
        if (postcard && postcode) {
            // On a postcard the digits go into the addressee's boxes at the control's own left and
            // top, without the cell and detail offsets.
            m_doc.DrawPostcodeBoxes(c.left, c.top, PostcodeKind::Addressee, postcodeDigits(text), c.fontHeight,
                                    c.height);
        } else if (c.letterSpacing < 100) {
            drawFittedText(x, y, c.bold, postcode ? postcodeText(text) : text, c.fontName, c.vAlign, c.hAlign,
                           c.fontHeight, c.height, c.width);
        } else {
            const QStringList chars = characters(text);
            for (int i = 0; i < chars.size(); ++i)
                m_doc.DrawTextInBox(x + (i + 1) * c.letterSpacing, y, c.bold, chars.at(i), c.fontName, c.vAlign,
                                    c.hAlign, c.fontHeight, c.height, c.width);
        }
    } else if (c.type == QStringLiteral("縦文字")) {
        // Line separators become ideographic spaces, so a vertical text stays one column.
        text.replace(kLineSeparator, QChar(0x3000));
        // The column gets the room from y to columnEnd; no room at all keeps the intended height.
        m_doc.DrawVerticalText(x, y, text, c.fontName, fitVertical(text, c.fontName, c.fontHeight, columnEnd - y));
    } else if (c.type == QStringLiteral("四角")) {
        m_doc.DrawBox(x, y, c.pen, c.height, c.width);
    } else if (c.type == QStringLiteral("y_line")) {
        m_doc.DrawVerticalLines(x, y, c.pen, c.fontHeight, c.lineCount, c.height);
    } else if (c.type == QStringLiteral("x_line")) {
        m_doc.DrawHorizontalLines(x, y, c.pen, c.fontHeight, c.lineCount, c.width);
    } else if (c.type == QStringLiteral("画像")) {
        // A picture or barcode that cannot be drawn throws, stopping the build with the document's
        // error text.
        if (!m_doc.DrawImageFile(x, y, c.data, c.width, c.height, &error))
            fail(error);
    } else if (c.type == QStringLiteral("バーコード")) {
        if (!m_doc.DrawEanBarcode(x, y, text, c.fontHeight, c.width, c.height, &error))
            fail(error);
    }
}

void PrintComposer::drawBackgrounds()
{
    // Background pictures stand at the control's own left and top on every page, and each builder
    // draws them before the rest of the page.
    for (const ControlRecord &c : m_definition.controls) {
        QString error;
        if (c.type == QStringLiteral("背景画像") && !m_doc.DrawImageFile(c.left, c.top, c.data, c.width, c.height, &error))
            fail(error);
    }
}

int PrintComposer::areaBottom(int y0) const
{
    // One-record kinds end at the printable area's bottom, cell kinds at the cell's bottom.
    return isOneRecordKind(kind()) ? m_definition.page.top + m_geometry.printableHeight : y0 + m_geometry.cellHeight;
}

int PrintComposer::columnBottom(const ControlRecord &column, int y0) const
{
    int bottom = areaBottom(y0);
    // A footer column runs to the area's bottom, whatever other controls stand in its way.
    if (column.position == QStringLiteral("フッター"))
        return bottom;
    const int right = column.left;
    // A vertical column spans fontHeight to the left of its left coordinate: left 5000 at height
    // 400 covers 4600 to 5000.
    const int left = column.left - column.fontHeight;
    for (const ControlRecord &o : m_definition.controls) {
        // Only controls that start below this one, outside the footer, can shorten it.
        if (&o == &column || o.top <= column.top || o.position == QStringLiteral("フッター"))
            continue;
        int oLeft = o.left, oRight = o.left + o.width;
        // Other vertical texts are measured the same way; any other control by its left and width.
        if (o.type == QStringLiteral("縦文字")) {
            oLeft = o.left - o.fontHeight;
            oRight = o.left;
        }
        // An overlapping control stops the column 100 (1 mm) above its top; qMin keeps the nearest
        // one.
        if (oRight > oLeft && oRight > left && oLeft < right)
            bottom = qMin(bottom, y0 + o.top - 100);
    }
    return bottom;
}

void PrintComposer::drawFittedText(int x, int y, bool bold, const QString &text, const QString &face, int vAlign,
                                   int hAlign, int charHeight, int boxHeight, int boxWidth)
{
    // The fitter returns the lines, split at kLineSeparator, and the height to set them at;
    // kReadableHeight is the height below which wrapping is preferred to shrinking.
    const FittedText fitted = FitTextInBox(text, kLineSeparator, charHeight, boxWidth, boxHeight, kReadableHeight,
                                           widthsIn(face, bold));
    const QStringList &lines = fitted.lines;
    // An empty result draws nothing.
    if (lines.isEmpty())
        return;
    const int h = fitted.charHeight;
    if (lines.size() == 1) {
        m_doc.DrawTextInBox(x, y, bold, lines.first(), face, vAlign, hAlign, h, boxHeight, boxWidth);
        return;
    }
    // Lines stacked, the stack placed in the box as one text would be.
    const int stack = h * int(lines.size());
    // vAlign 1 centres the stack, 2 puts it at the bottom, anything else at the top: a box 1000
    // high with two lines of 300 starts 200 down when centred.
    const int top = y + (vAlign == 1 ? (boxHeight - stack) / 2 : vAlign == 2 ? boxHeight - stack : 0);
    // Each line gets a box just its own height, top-aligned, so lines stack without gaps.
    for (int i = 0; i < lines.size(); ++i)
        m_doc.DrawTextInBox(x, top + i * h, bold, lines.at(i), face, 0, hAlign, h, h, boxWidth);
}

void PrintComposer::drawCellText(int x, int y, const QString &text, const QString &face, int hAlign, int charHeight,
                                 int rowHeight, int width, int indent)
{
    if (text.isEmpty())
        return;
    // Inside the cell's rules, every line indented alike on its aligned side.
    const int margin = qMin(kCellMargin, width / 8);
    const int vMargin = rowHeight > 0 ? qMin(kCellMargin, rowHeight / 8) : 0;
    int left = x + margin;
    int inner = width - 2 * margin;
    // An indent applies only to left or right alignment, and only when the inner width is more
    // than twice it; left alignment moves the start, right only narrows the box.
    if (indent > 0 && inner > 2 * indent && hAlign != 1) {
        inner -= indent;
        if (hAlign == 0)
            left += indent;
    }
    const int innerHeight = rowHeight > 0 ? rowHeight - 2 * vMargin : 0;
    // As large as the cell holds it, on as many lines as that takes.
    const FittedText fitted = FitTextInBox(text, kLineSeparator, charHeight, inner, innerHeight, charHeight,
                                           widthsIn(face, false));
    if (fitted.lines.isEmpty())
        return;
    const int h = fitted.charHeight;
    // Cramping is noted under the detail setting's name, whichever cell it was.
    if (h < qMin(kReadableHeight, charHeight))
        noteCramped(QStringLiteral("明細設定"));
    if (fitted.lines.size() == 1) {
        // One line is centred vertically in the whole row.
        m_doc.DrawTextInBox(left, y, false, fitted.lines.first(), face, 1, hAlign, h, rowHeight, inner);
        return;
    }
    // Several lines are centred as a stack: a row 500 high with two lines of 200 starts 50 down.
    const int top = y + (rowHeight - h * int(fitted.lines.size())) / 2;
    for (int i = 0; i < fitted.lines.size(); ++i)
        m_doc.DrawTextInBox(left, top + i * h, false, fitted.lines.at(i), face, 0, hAlign, h, h, inner);
}

QString PrintComposer::senderPartText(const SenderPart &part) const
{
    // Without sender texts, the part's own data prints.
    if (m_senderMemo.isEmpty())
        return part.data;
    // The part 郵便 is looked up under 郵便番号, every other part under its own name, all in the section
    // 差出.
    const QString key = part.name == QStringLiteral("郵便") ? QStringLiteral("郵便番号") : part.name;
    return GetSectionValue(m_senderMemo, QStringLiteral("差出"), key);
}

void PrintComposer::drawSender(int x0, int y0)
{
    const SenderBlock &s = m_definition.sender;
    if (!s.present || !s.on)
        return;
    // The smallest positive part height stands for the intended size in the cramped check; it is 0
    // when no part has a height.
    int smallestPart = 0;
    for (const SenderPart &part : s.parts)
        if (part.charHeight > 0 && (smallestPart == 0 || part.charHeight < smallestPart))
            smallestPart = part.charHeight;
    if (!m_drawings) {
        const qsizetype before = m_doc.current().ops.size();
        drawSenderParts(x0, y0);
        if (setTooSmall(m_doc.current().ops, smallestPart, before))
            noteCramped(kSenderBlock);
        return;
    }
    // The key holds the sender texts and the area's bottom, so another sender or a cell of another
    // height composes afresh.
    const SenderDrawingKey key{s, QPoint(x0, y0), m_senderMemo, areaBottom(y0), m_definition.page.paper == kPostcard};
    if (const QList<DrawOp> *kept = m_drawings->find(key)) {
        m_doc.current().ops += *kept;
        if (setTooSmall(*kept, smallestPart))
            noteCramped(kSenderBlock);
        return;
    }
    const qsizetype before = m_doc.current().ops.size();
    drawSenderParts(x0, y0);
    const QList<DrawOp> drawn = m_doc.current().ops.mid(before);
    if (setTooSmall(drawn, smallestPart))
        noteCramped(kSenderBlock);
    m_drawings->keep(key, drawn);
}

void PrintComposer::drawSenderParts(int x0, int y0)
{
    const SenderBlock &s = m_definition.sender;
    const int bx = x0 + s.baseLeft;
    const int by = y0 + s.baseTop;
    const bool postcard = m_definition.page.paper == kPostcard;
    // The sender's postcode boxes: the columns of the block stop above them.
    QRect boxes;
    for (const SenderPart &part : s.parts) {
        // Only a postcard whose sender postcode holds digits gets a box area; of several such
        // parts the last one counts.
        if (postcard && part.name == QStringLiteral("郵便") && part.charHeight > 0
            && !postcodeDigits(senderPartText(part)).isEmpty())
            boxes = QRect(part.left, part.top, 6 * 400 + 100 + 500, qMax(part.height, part.charHeight));
    }
    int shift = 0; // how far wrapped columns moved the later ones left
    for (const SenderPart &part : s.parts) {
        // A part without a character height is not printed.
        if (part.charHeight <= 0)
            continue;
        const QString text = senderPartText(part);
        if (part.name == QStringLiteral("郵便")) {
            if (postcard)
                m_doc.DrawPostcodeBoxes(part.left, part.top, PostcodeKind::Sender, postcodeDigits(text),
                                        part.charHeight, part.height);
            else
                drawFittedText(bx - part.left, by + part.top, false,
                               postcodeDigits(text).size() == 7 ? u'〒' + postcodeText(text) : text, kGothic, 1, 0,
                               part.charHeight, part.height, part.width);
        } else if (s.vertical) {
            // A vertical part stands part.left to the left of the base, and further left by the
            // extra columns earlier parts took.
            const int x = bx - part.left - shift;
            const int y = by + part.top;
            int bottom = areaBottom(y0);
            // A column that starts above the boxes and overlaps them sideways stops 1 mm above
            // them.
            if (!boxes.isNull() && y < boxes.top() && x > boxes.left() && x - part.charHeight < boxes.right())
                bottom = qMin(bottom, boxes.top() - 100);
            const int h = fitVertical(text, s.fontName, part.charHeight, bottom - y);
            // Wrapping is tried only when one column would be set below the readable height, or
            // below charHeight where that is smaller.
            const QStringList columns = h < qMin(kReadableHeight, part.charHeight)
                                            ? wrapColumns(text, s.fontName, part.charHeight, bottom - y)
                                            : QStringList();
            // No wrap, or a single column, draws one column at the fitted height.
            if (columns.size() < 2) {
                m_doc.DrawVerticalText(x, y, text, s.fontName, h);
                continue;
            }
            // A column too long to read goes on in columns to its left, and
            // the parts after it move left with it.
            const int ch = qMin(part.charHeight, columnHeightOf(columns, s.fontName, part.charHeight, bottom - y));
            const int pitch = ch * 5 / 4;
            for (int i = 0; i < columns.size(); ++i)
                m_doc.DrawVerticalText(x - i * pitch, y, columns.at(i), s.fontName, ch);
            // Three columns at a pitch of 375 move the later parts 750 to the left.
            shift += int(columns.size() - 1) * pitch;
        } else {
            // A horizontal block adds part.left to the base and centres each part vertically.
            drawFittedText(bx + part.left, by + part.top, false, text, s.fontName, 1, 0, part.charHeight,
                           part.height, part.width);
        }
    }
}

// Cut lines are part of the print; the other guides show the layout in the
// designer's preview only, never on paper.
void PrintComposer::drawCellGuides()
{
    const PageSettings &p = m_definition.page;
    const PrintGeometry &g = m_geometry;
    // Cut lines are drawn only when a page holds more than one cell.
    if (p.cutLines && p.rows * p.columns > 1) {
        for (int k = 1; k < p.columns; ++k) {
            // A cut line runs down the middle of its gap: cells 4000 wide with gaps of 200 put the
            // first at left + 4100.
            const int x = p.left + k * g.cellWidth + (k - 1) * p.horizontalGap + p.horizontalGap / 2;
            m_doc.line(QPoint(x, 0), QPoint(x, g.paperHeight), 1, Qt::red, Qt::DashDotLine);
        }
        for (int k = 1; k < p.rows; ++k) {
            const int y = p.top + k * g.cellHeight + (k - 1) * p.verticalGap + p.verticalGap / 2;
            m_doc.line(QPoint(0, y), QPoint(g.paperWidth, y), 1, Qt::red, Qt::DashDotLine);
        }
    }
    if (!m_checkMode)
        return;
    // The printable area and every cell get green dotted outlines.
    m_doc.rect(QRect(p.left, p.top, g.printableWidth, g.printableHeight), 1, Qt::green, Qt::DotLine);
    for (int c = 1; c <= p.rows * p.columns; ++c)
        m_doc.rect(QRect(cellOrigin(c), QSize(g.cellWidth, g.cellHeight)), 1, Qt::green, Qt::DotLine);
}

void PrintComposer::drawOneRecordGuides()
{
    if (!m_checkMode)
        return;
    const PageSettings &p = m_definition.page;
    const PrintGeometry &g = m_geometry;
    const DetailBlock &d = m_definition.detail;
    m_doc.rect(QRect(p.left, p.top, g.printableWidth, g.printableHeight), 1, Qt::green, Qt::DotLine);
    // The header and footer lines run from the left margin to paperWidth less the left margin.
    if (p.header > 0)
        m_doc.line(QPoint(p.left, p.top + p.header), QPoint(p.left + g.paperWidth - 2 * p.left, p.top + p.header), 1,
                   Qt::green, Qt::DotLine);
    if (p.footer > 0) {
        const int y = g.paperHeight - (p.footer + p.bottom);
        m_doc.line(QPoint(p.left, y), QPoint(p.left + g.paperWidth - 2 * p.left, y), 1, Qt::green, Qt::DotLine);
    }
    // One blue outline per column of detail cells, all in the first row below the header and the
    // detail top margin.
    for (int k = 0; k < p.columns; ++k)
        m_doc.rect(QRect(p.left + d.marginLeft + k * (g.cellWidth + p.horizontalGap), p.top + p.header + d.marginTop,
                         g.cellWidth, g.cellHeight),
                   1, Qt::blue, Qt::DotLine);
}

// ---- cells -------------------------------------------------------------------

void PrintComposer::buildCells()
{
    const PageSettings &p = m_definition.page;
    const int cellsPerPage = p.rows * p.columns;
    int start = 1;
    // A start cell is asked only when printing, with the setting on and the service present; the
    // answer is clamped to 1 to cellsPerPage, and no answer keeps 1.
    if (!m_checkMode && p.askStartCell && m_services.askStartCell) {
        if (const std::optional<int> answer = m_services.askStartCell(cellsPerPage))
            start = qBound(1, *answer, cellsPerPage);
    }
    const QList<PrintRecord> &records = m_records.records;
    // Pages are made as the preview, the printer or the PDF asks for them:
    // a long run of postcards shows its first page at once. A barcode may
    // fail on any record, so such a layout is made whole, its error told
    // before anything is shown.
    bool barcode = false;
    for (const ControlRecord &c : m_definition.controls)
        barcode = barcode || c.type == QStringLiteral("バーコード");
    if (!records.isEmpty() && !barcode) {
        // Skipped cells count toward the pages: start 3 with 4 cells per page and 6 records gives
        // (2 + 6 + 3) / 4 = 2 pages.
        const int count = int((start - 1 + records.size() + cellsPerPage - 1) / cellsPerPage);
        // The maker keeps this composer and reads m_records whenever a page is asked for, so both
        // must still be alive and unchanged then.
        m_doc.setPageMaker(count, [this, start, cellsPerPage](int index) {
            const QList<PrintRecord> &all = m_records.records;
            try {
                drawBackgrounds();
                drawCellGuides();
                // Page 0 begins at cell start; page i after it begins at record cellsPerPage -
                // (start - 1) + (i - 1) * cellsPerPage: with start 3 and 4 cells, page 1 begins at
                // record 2.
                qsizetype r = index == 0 ? 0 : qsizetype(cellsPerPage - (start - 1)) + qsizetype(index - 1) * cellsPerPage;
                for (int cell = index == 0 ? start : 1; cell <= cellsPerPage && r < all.size(); ++cell, ++r) {
                    const QPoint origin = cellOrigin(cell);
                    drawSender(origin.x(), origin.y());
                    drawControls(origin.x(), origin.y(), all.at(r));
                }
            } catch (const DrawError &e) {
                // The pages made so far stay.
                if (m_error.isEmpty()) {
                    m_error = e.text;
                    if (m_services.message)
                        m_services.message(e.text);
                }
                return false;
            }
            return true;
        });
        // A picture that cannot be read fails on the first page already.
        m_doc.page(0);
        return;
    }
    // A layout with a barcode, or no records, is built whole here; no records makes no page at
    // all.
    int r = 0;
    int cell = start;
    bool firstPage = true;
    while (r < records.size()) {
        if (!firstPage)
            m_doc.newPage();
        firstPage = false;
        drawBackgrounds();
        drawCellGuides();
        for (; cell <= cellsPerPage && r < records.size(); ++cell, ++r) {
            const QPoint origin = cellOrigin(cell);
            drawSender(origin.x(), origin.y());
            drawControls(origin.x(), origin.y(), records.at(r));
        }
        // Every page after the first begins at cell 1.
        cell = 1;
        // Progress is reported after each page as records done out of all.
        ReportStep(m_services.step, r, records.size());
    }
}

// ---- receipts with details -------------------------------------------------------

QString PrintComposer::headingName(int column) const
{
    // A heading given with the record data's column names wins; an empty one falls back to the
    // first column group's name, or to empty past its end.
    const QString group = GetCommaItem(m_records.items.columnNames, 1);
    const QString name = GetListItem(group, QStringLiteral(";"), column + 1);
    if (!name.isEmpty())
        return name;
    return m_definition.detail.groups.isEmpty() ? QString() : m_definition.detail.groups.first().names.value(column);
}

bool PrintComposer::drawDetailTable(int x0, int y0, const PrintRecord &record, int &nextLine)
{
    const DetailBlock &d = m_definition.detail;
    const PageSettings &p = m_definition.page;
    const PrintGeometry &g = m_geometry;
    // With no bottom margin or no column groups no table is drawn and the record counts as
    // finished.
    if (d.marginBottom == 0 || d.groups.isEmpty())
        return true;
    const ColumnGroup &columns = d.groups.first();
    const int rowHeight = d.rowHeight;
    // One table per column of cells, each with the same headings in row 0.
    for (int k = 0; k < p.columns; ++k) {
        const int tx = x0 + k * (g.cellWidth + p.horizontalGap);
        m_doc.DrawBox(tx, y0, d.framePen, g.tableHeight, g.tableWidth);
        int cx = tx;
        for (int i = 0; i < columns.widths.size(); ++i) {
            cx += columns.widths.at(i);
            m_doc.line(QPoint(cx, y0), QPoint(cx, y0 + g.tableHeight), d.columnPen);
            // Headings are centred in their columns.
            drawCellText(cx - columns.widths.at(i), y0, headingName(i), kGothic, 1, d.fontHeight, rowHeight,
                         columns.widths.at(i));
        }
        for (int row = 0; row < g.detailRowsPerCell; ++row)
            m_doc.line(QPoint(tx, y0 + row * rowHeight), QPoint(tx + g.tableWidth, y0 + row * rowHeight), d.rowPen);
    }
    // Row 0 holds the headings, so a cell of 17 rows takes 16 lines per table.
    const int dataRows = g.detailRowsPerCell - 1;
    if (dataRows <= 0) {
        // A table with no room below its heading can never take a line:
        // the record ends here instead of asking for page after page.
        if (nextLine < record.detailLines.size() && m_services.message)
            m_services.message(QStringLiteral("明細の行を印刷する場所がありません。明細設定のセル高さと余白を確かめてください。"));
        nextLine = int(record.detailLines.size());
        return true;
    }
    // Lines fill the first table, then the next column's; when every table is full, false asks the
    // caller for another page, nextLine marking where to go on.
    int table = 0;
    int row = 1;
    while (nextLine < record.detailLines.size()) {
        if (row > dataRows) {
            ++table;
            row = 1;
            if (table >= p.columns)
                return false;
        }
        int cx = x0 + table * (g.cellWidth + p.horizontalGap);
        // A detail line's items are split at semicolons; items past the last column are dropped,
        // and missing ones leave cells empty.
        const QStringList items = record.detailLines.at(nextLine).split(u';');
        for (int i = 0; i < items.size() && i < columns.widths.size(); ++i) {
            drawCellText(cx, y0 + row * rowHeight, items.at(i), kGothic, columns.aligns.value(i), d.fontHeight,
                         rowHeight, columns.widths.at(i));
            cx += columns.widths.at(i);
        }
        ++row;
        ++nextLine;
    }
    return true;
}

int PrintComposer::itemisedPageCount(const PrintRecord &record) const
{
    const DetailBlock &d = m_definition.detail;
    // Lines per page are the data rows times the tables: 16 rows in 2 columns take 32, so 70 lines
    // need 3 pages.
    const qsizetype perPage = qsizetype(m_geometry.detailRowsPerCell - 1) * m_definition.page.columns;
    // Counts 1 in every case where drawDetailTable finishes the record on its first page.
    if (d.marginBottom == 0 || d.groups.isEmpty() || perPage <= 0 || record.detailLines.isEmpty())
        return 1;
    return int((record.detailLines.size() + perPage - 1) / perPage);
}

void PrintComposer::buildItemisedReceipts()
{
    // Without column groups nothing is built, not even an empty page.
    if (m_definition.detail.groups.isEmpty())
        return;
    const PageSettings &p = m_definition.page;
    const DetailBlock &d = m_definition.detail;
    const QList<PrintRecord> &records = m_records.records;
    int r = 0;
    int nextLine = 0;
    int page = 1;
    bool firstPage = true;
    while (r < records.size()) {
        // Guides are drawn on the first page of the run only.
        if (firstPage)
            drawOneRecordGuides();
        else
            m_doc.newPage();
        firstPage = false;
        drawSender(p.left, p.top);
        // Each page of a record repeats its sender and controls.
        drawControls(p.left, p.top, records.at(r));
        // Each patient's receipt numbers its pages ("1/4") at the top right
        // of the printable area, so a page that slips from the run is missed.
        m_doc.DrawTextInBox(p.left, p.top, false,
                            QStringLiteral("%1/%2").arg(page).arg(itemisedPageCount(records.at(r))), kGothic, 0, 2,
                            kPageNumberHeight, kPageNumberHeight, m_geometry.printableWidth);
        ++page;
        // A finished record moves on to the next and numbers from 1 again; otherwise the same
        // record goes on from nextLine on a new page.
        if (drawDetailTable(p.left + d.marginLeft, p.top + p.header + d.marginTop, records.at(r), nextLine)) {
            ++r;
            nextLine = 0;
            page = 1;
        }
        ReportStep(m_services.step, r, records.size());
    }
}

// ---- the claim form ------------------------------------------------------------

void PrintComposer::buildClaimForms()
{
    const PageSettings &p = m_definition.page;
    const DetailBlock &d = m_definition.detail;
    const PrintGeometry &g = m_geometry;
    const QList<PrintRecord> &records = m_records.records;
    // Only as many heading groups as both the record data and the definition have are drawn.
    const int groupCount = qMin(m_records.items.groupCount(), int(d.groups.size()));
    // The number of ruled rows follows the first record's detail lines and is used on every
    // record's page.
    const int firstRecordLines = records.isEmpty() ? 0 : int(records.first().detailLines.size());
    for (int r = 0; r < records.size(); ++r) {
        if (r > 0) {
            ReportStep(m_services.step, r, records.size());
            m_doc.newPage();
        }
        drawBackgrounds();
        drawOneRecordGuides();
        const int tableTop = p.top + p.header + d.marginTop;
        const int tableLeft = p.left + d.marginLeft;
        int y = tableTop;
        for (int gi = 0; gi < groupCount; ++gi) {
            const ColumnGroup &group = d.groups.at(gi);
            int x = tableLeft;
            for (int i = 0; i < group.widths.size(); ++i) {
                const int w = group.widths.at(i);
                // Inside a heading row, the last column's right edge gets no rule; the frame draws
                // that edge.
                if (d.columnPen >= 1 && i != group.widths.size() - 1)
                    m_doc.line(QPoint(x + w, y), QPoint(x + w, y + group.headingHeight), d.columnPen);
                if (d.headingFontHeight > 0)
                    drawCellText(x, y, group.names.value(i), d.fontName, 1, d.headingFontHeight, group.headingHeight,
                                 w);
                x += w;
            }
            // Heading groups stack downward, y ending below the last one, where the detail rows
            // begin.
            y += group.headingHeight;
            if (d.rowPen > 0)
                m_doc.line(QPoint(tableLeft, y), QPoint(tableLeft + group.totalWidth(), y), d.rowPen);
        }
        if (groupCount > 0) {
            const ColumnGroup &last = d.groups.at(groupCount - 1);
            if (d.rowPen > 0) {
                for (int k = 0; k < firstRecordLines; ++k)
                    m_doc.line(QPoint(tableLeft, y + k * d.rowHeight),
                               QPoint(tableLeft + last.totalWidth(), y + k * d.rowHeight), d.rowPen);
            }
            int x = tableLeft;
            for (int i = 0; i + 1 < last.widths.size(); ++i) {
                x += last.widths.at(i);
                if (d.columnPen >= 1)
                    m_doc.line(QPoint(x, y), QPoint(x, y + g.cellHeight - last.headingHeight), d.columnPen);
            }
            // The frame is four lines from tableTop to tableTop + cellHeight, as wide as the last
            // group.
            if (d.framePen > 0) {
                m_doc.line(QPoint(tableLeft, tableTop), QPoint(tableLeft + last.totalWidth(), tableTop), d.framePen);
                m_doc.line(QPoint(tableLeft, tableTop + g.cellHeight),
                           QPoint(tableLeft + last.totalWidth(), tableTop + g.cellHeight), d.framePen);
                m_doc.line(QPoint(tableLeft, tableTop), QPoint(tableLeft, tableTop + g.cellHeight), d.framePen);
                m_doc.line(QPoint(tableLeft + last.totalWidth(), tableTop),
                           QPoint(tableLeft + last.totalWidth(), tableTop + g.cellHeight), d.framePen);
            }
        }
        // Sender and controls are drawn after the table.
        drawSender(p.left, p.top);
        drawControls(p.left, p.top, records.at(r));
        // Without groups there are no columns for the detail lines.
        if (d.groups.isEmpty())
            continue;
        const ColumnGroup &columns = d.groups.first();
        int rowY = y;
        for (const QString &line : records.at(r).detailLines) {
            int x = tableLeft;
            const QStringList items = line.split(u';');
            for (int i = 0; i < items.size() && i < columns.widths.size(); ++i) {
                const int align = columns.aligns.value(i);
                // A blank's width in from a left or right aligned side, on every line.
                const int indent = align == 1 ? 0 : PrintDocument::TextWidth(QStringLiteral(" "), d.fontName, d.fontHeight, false);
                drawCellText(x, rowY, items.at(i), d.fontName, align, d.fontHeight, d.rowHeight, columns.widths.at(i),
                             indent);
                x += columns.widths.at(i);
            }
            rowY += d.rowHeight;
        }
    }
}

// ---- the plain listing -----------------------------------------------------------

void PrintComposer::BuildListing()
{
    const ListingSettings &l = m_parameter.listing;
    // Only A4 is taken as named; any other paper size prints on B5, always portrait.
    m_doc.setPaper(PaperForName(l.paperSize == QStringLiteral("A4") ? QStringLiteral("A4") : QStringLiteral("B5")));
    m_doc.setLandscape(false);
    const int paperWidth = m_doc.paperWidth();
    const int paperHeight = m_doc.paperHeight();
    const int w = paperWidth - (l.left + l.right);
    const int tw = w - 2 * l.innerMargin;
    // A title takes its own height plus 10 above the content.
    const int contentTop = l.title.isEmpty() ? l.top : l.top + l.titleHeight + 10;
    const int contentHeight = paperHeight - (contentTop + l.bottom);
    m_doc.beginDoc();
    // Settings that cannot lay out a page would add pages without end or
    // print every line on one spot: refused before anything is built.
    if (l.lineHeight <= 0 || l.charHeight <= 0 || contentHeight <= l.charHeight || tw <= 0) {
        m_error = QStringLiteral("印刷設定の文字高さ・高さ・余白では頁を組めません。データ印刷設定を確かめてください。");
        if (m_services.message)
            m_services.message(m_error);
        m_doc.endDoc();
        return;
    }
    int pageNumber = 0;
    int y = 0;
    int used = 0;
    auto startPage = [&](bool first) {
        if (!first)
            m_doc.newPage();
        ++pageNumber;
        if (!l.title.isEmpty())
            m_doc.DrawTextInBox(0, l.top, false, l.title, QString(), 0, 1, l.titleHeight, l.titleHeight + 5,
                                paperWidth);
        // The box is as wide as its text: a page number is never cut. It
        // stands below the strip along the paper's edge that most printers
        // cannot print.
        const QString pageText = QStringLiteral("page %1").arg(pageNumber);
        // The page-number box is the text's width at height 300 plus 50, at least 800.
        const int pageTextWidth = qMax(800, PrintDocument::TextWidth(pageText, QString(), 300, false) + 50);
        // Its left is paperWidth - 1500, or further left when the box would otherwise reach the 5
        // mm edge.
        m_doc.DrawTextInBox(qMin(paperWidth - 1500, paperWidth - kUnprintableEdge - pageTextWidth), kUnprintableEdge,
                            false, pageText, QString(), 1, 0, 300, 400, pageTextWidth);
        m_doc.DrawBox(l.left, contentTop, 1, contentHeight, w);
        y = contentTop;
        used = 0;
    };
    auto drawRow = [&](const QString &row) {
        m_doc.DrawTextInBox(l.left + l.innerMargin, y, false, row, QString(), 1, 0, l.charHeight, l.lineHeight, tw);
        y += l.lineHeight;
        used += l.lineHeight;
    };
    startPage(true);
    for (const QString &line : m_parameter.listingLines) {
        if (line.isEmpty()) {
            y += l.lineHeight;
            used += l.lineHeight;
            // An empty line only moves down; a page breaks once the next line would no longer fit.
            if (used + l.charHeight >= contentHeight)
                startPage(false);
            continue;
        }
        // A full page breaks before the line, whatever its length.
        if (used + l.charHeight >= contentHeight)
            startPage(false);
        QString row;
        // Wrapped by characters: a surrogate pair never splits across rows.
        const QStringList chars = characters(line);
        for (int i = 0; i < chars.size(); ++i) {
            const QString before = row;
            row += chars.at(i);
            // When a character makes the row wider than tw, the row without it is drawn and the
            // character starts the next row.
            if (PrintDocument::TextWidth(row, QString(), l.charHeight, false) > tw) {
                drawRow(before);
                row = chars.at(i);
            }
            // The fill check runs after each character but the last, so a long line may break onto
            // a new page partway; its last row is drawn wherever y then stands.
            if (i < chars.size() - 1 && used + l.charHeight >= contentHeight)
                startPage(false);
        }
        drawRow(row);
    }
    m_doc.endDoc();
}

} // namespace quenlar
