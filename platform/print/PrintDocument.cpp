#include "platform/print/PrintDocument.h"

#include "platform/Paths.h"
#include "platform/print/Barcode.h"
#include "platform/print/FontMap.h"
#include "platform/print/PdfTextMap.h"
#include "platform/print/VerticalText.h"

#include <QFile>
#include <QHash>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTransform>

#include <memory>
#include <optional>

#include <sys/stat.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quenlar {

PrintDocument::PrintDocument()
    : m_paper(PostcardPaper())
{
}

QPageLayout PrintDocument::pageLayout() const
{
    return QPageLayout(PageSizeOf(m_paper), m_landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void PrintDocument::clear()
{
    m_pages.clear();
    m_make = nullptr;
    m_made.clear();
    m_building = false;
}

void PrintDocument::beginDoc()
{
    clear();
    m_building = true;
    newPage();
}

void PrintDocument::setPageMaker(int count, std::function<bool(int)> make)
{
    m_pages.clear();
    m_made.assign(size_t(qMax(0, count)), false);
    m_pages.resize(qMax(0, count));
    m_lazyCount = qMax(0, count);
    m_make = std::move(make);
}

void PrintDocument::makePage(int index) const
{
    if (!m_make || index < 0 || index >= m_lazyCount || m_made[size_t(index)])
        return;
    m_made[size_t(index)] = true;
    auto *self = const_cast<PrintDocument *>(this);
    m_making = index;
    self->drawEdgeFrame();
    const bool goOn = m_make(index);
    m_making = -1;
    if (!goOn)
        m_lazyCount = index + 1;
}

const PrintPage &PrintDocument::page(int index) const
{
    makePage(index);
    return m_pages.at(index);
}

const QList<PrintPage> &PrintDocument::pages() const
{
    for (int i = 0; i < pageCount(); ++i)
        makePage(i);
    if (m_make && m_pages.size() > m_lazyCount)
        m_pages.resize(m_lazyCount);
    return m_pages;
}

void PrintDocument::newPage()
{
    m_pages.append(PrintPage());
    drawEdgeFrame();
}

void PrintDocument::drawEdgeFrame()
{
    if (m_edgeFrame)
        rect(QRect(0, 0, paperWidth(), paperHeight()), 0);
}

PrintPage &PrintDocument::current()
{
    if (m_making >= 0)
        return m_pages[m_making];
    if (m_pages.isEmpty())
        m_pages.append(PrintPage());
    return m_pages.last();
}

void PrintDocument::line(QPoint from, QPoint to, int penWidth, const QColor &colour, Qt::PenStyle style)
{
    DrawOp op;
    op.kind = DrawOp::Kind::Line;
    op.p1 = from;
    op.p2 = to;
    op.penWidth = penWidth;
    op.colour = colour;
    op.penStyle = style;
    current().ops << op;
}

void PrintDocument::rect(const QRect &box, int penWidth, const QColor &colour, Qt::PenStyle style)
{
    DrawOp op;
    op.kind = DrawOp::Kind::Rect;
    op.rect = box;
    op.penWidth = penWidth;
    op.colour = colour;
    op.penStyle = style;
    current().ops << op;
}

void PrintDocument::fillRect(const QRect &box, const QColor &colour)
{
    DrawOp op;
    op.kind = DrawOp::Kind::FillRect;
    op.rect = box;
    op.colour = colour;
    current().ops << op;
}

void PrintDocument::text(QPoint origin, const QString &text, const QString &face, int height, bool bold,
                         const QRect &clip, int rotation)
{
    if (text.isEmpty())
        return;
    DrawOp op;
    op.kind = DrawOp::Kind::Text;
    op.p1 = origin;
    op.rect = clip;
    op.rotation = rotation;
    op.text = text;
    op.face = face;
    op.fontHeight = height;
    op.bold = bold;
    current().ops << op;
}

namespace {

// A text's glyphs as shaped once in one font: a run for each face the text
// needs (a fallback face makes a second), positions from the text's origin
// on its baseline, and the box its ink covers.
struct ShapedText {
    QList<QGlyphRun> runs;
    QRectF ink;
    bool plain = true; // false: left to QPainter::drawText (control characters)
};

// What printing needs of one face, height and weight: a layout asks for the
// same few fonts and characters thousands of times, and shaping a character
// costs far more than looking it up. Printing runs on the GUI thread only.
class FontCache
{
public:
    FontCache(const QString &face, int height, bool bold) : font(PrintFont(face, height, bold)), metrics(font) {}

    qreal advance(const QString &text)
    {
        auto it = m_advances.constFind(text);
        if (it != m_advances.constEnd())
            return it.value();
        if (m_advances.size() > 16384)
            m_advances.clear();
        return m_advances.insert(text, metrics.horizontalAdvance(text)).value();
    }

    const ShapedText &shaped(const QString &text)
    {
        auto it = m_shaped.constFind(text);
        if (it != m_shaped.constEnd())
            return it.value();
        if (m_shaped.size() > 16384)
            m_shaped.clear();
        ShapedText shape;
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph)
                shape.plain = false;
        if (shape.plain) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(1e7);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            const qreal baseline = line.ascent();
            shape.runs = layout.glyphRuns();
            for (QGlyphRun &run : shape.runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF &at : positions)
                    at.ry() -= baseline;
                run.setPositions(positions);
            }
            shape.ink = metrics.boundingRect(text) | QRectF(0, -metrics.ascent(), advance(text), metrics.height());
        }
        return m_shaped.insert(text, shape).value();
    }

    const QFont font;
    const QFontMetricsF metrics;

private:
    QHash<QString, qreal> m_advances;
    QHash<QString, ShapedText> m_shaped;
};

std::shared_ptr<FontCache> fontCacheOf(const QString &face, int height, bool bold)
{
    static QHash<QString, std::shared_ptr<FontCache>> caches;
    const QString key = face + u'\x1f' + QString::number(height) + (bold ? u'b' : u'n');
    auto it = caches.find(key);
    if (it == caches.end()) {
        if (caches.size() > 1024)
            caches.clear();
        it = caches.insert(key, std::make_shared<FontCache>(face, height, bold));
    }
    return it.value();
}

// Pictures by file: a layout sets the same picture on every card, and a
// preview paints it at every redraw. Read again when the file changes.
// What a picture file is now, from one look at the disk: a regular file's
// size and modification time, or nothing for anything else. The designer's
// preview asks at every redraw.
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;   // nanoseconds
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> regularFile(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QImage pictureOf(const QString &path, const FileStamp &stamp)
{
    struct Held {
        FileStamp stamp;
        QImage image;
    };
    static QHash<QString, Held> cache;
    const auto it = cache.constFind(path);
    if (it != cache.cend() && it->stamp == stamp)
        return it->image;
    if (cache.size() > 32)
        cache.clear();
    const Held held{stamp, QImage(path)};
    cache.insert(path, held);
    return held.image;
}

} // namespace

int PrintDocument::TextWidth(const QString &text, const QString &face, int height, bool bold)
{
    if (text.isEmpty())
        return 0;
    return qRound(fontCacheOf(face, height, bold)->advance(text));
}

std::function<int(const QString &text)> PrintDocument::TextWidths(const QString &face, int height, bool bold)
{
    return [font = fontCacheOf(face, height, bold)](const QString &text) {
        return text.isEmpty() ? 0 : int(qRound(font->advance(text)));
    };
}

void PrintDocument::DrawTextInBox(int x, int y, bool bold, const QString &text, const QString &face, int vAlign,
                                  int hAlign, int charHeight, int boxHeight, int boxWidth)
{
    if (text.isEmpty())
        return;
    const int width = TextWidth(text, face, charHeight, bold);
    int dx = 0;
    if (boxWidth > width) {
        if (hAlign == 1)
            dx = (boxWidth - width) / 2;
        else if (hAlign == 2)
            dx = boxWidth - width;
    }
    int dy = 0;
    if (vAlign == 1)
        dy = (boxHeight - charHeight) / 2;
    else if (vAlign == 2)
        dy = boxHeight - charHeight;
    this->text(QPoint(x + dx, y + dy), text, face, charHeight, bold, QRect(x, y, boxWidth, boxHeight));
}

void PrintDocument::DrawVerticalText(int x, int y, const QString &text, const QString &face, int charHeight)
{
    if (text.isEmpty() || charHeight <= 0)
        return;
    const std::shared_ptr<FontCache> font = fontCacheOf(face, charHeight, false);
    const QList<VerticalGlyph> glyphs = LayoutVertical(
        x, y, text, charHeight, [&font](const QString &c) { return qRound(font->advance(c)); });
    for (const VerticalGlyph &g : glyphs)
        this->text(g.origin, g.text, face, charHeight, false, QRect(), g.rotation);
}

QString PrintDocument::imagePath(const QString &fileName) const
{
    return imagePath(fileName, true);
}

QString PrintDocument::imagePath(const QString &fileName, bool anyCase) const
{
    // A bare file name only: no folder parts, no way out of the folder.
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\') || fileName == QStringLiteral(".")
        || fileName == QStringLiteral("..") || fileName.contains(u':') || m_imageFolder.isEmpty())
        return QString();
    if (anyCase)
        return findFileNoCase(m_imageFolder, fileName);
    // The same path findFileNoCase gives for a name there as written.
    QString path = m_imageFolder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path == QStringLiteral("/") ? path + fileName : path + u'/' + fileName;
}

bool PrintDocument::DrawImageFile(int x, int y, const QString &fileName, int width, int height, QString *error)
{
    QString path = imagePath(fileName, false);
    std::optional<FileStamp> stamp = regularFile(path);
    if (!stamp && !path.isEmpty()) {
        // Not there as written: looked for without regard to letter case.
        path = imagePath(fileName);
        stamp = regularFile(path);
    }
    if (!stamp)
        return true;
    const QImage image = pictureOf(path, *stamp);
    const QSize size = image.size();
    if (image.isNull() || size.isEmpty()) {
        if (error)
            *error = QStringLiteral("画像を読み込めません: %1").arg(fileName);
        return false;
    }
    if (width <= 0 || height <= 0)
        return true;
    const QSize fitted = size.scaled(width, height, Qt::KeepAspectRatio);
    DrawOp op;
    op.kind = DrawOp::Kind::Image;
    op.rect = QRect(x + (width - fitted.width()) / 2, y + (height - fitted.height()) / 2, fitted.width(),
                    fitted.height());
    op.imagePath = path;
    op.image = image;
    current().ops << op;
    return true;
}

void PrintDocument::DrawHorizontalLines(int x, int y, int penWidth, int interval, int count, int length)
{
    const int n = count <= 0 ? 1 : count;
    for (int k = 0; k < n; ++k)
        line(QPoint(x, y + k * interval), QPoint(x + length, y + k * interval), penWidth);
}

void PrintDocument::DrawVerticalLines(int x, int y, int penWidth, int interval, int count, int length)
{
    const int n = count <= 0 ? 1 : count;
    for (int k = 0; k < n; ++k)
        line(QPoint(x + k * interval, y), QPoint(x + k * interval, y + length), penWidth);
}

void PrintDocument::DrawBox(int x, int y, int penWidth, int height, int width)
{
    rect(QRect(x, y, width, height), penWidth);
}

bool PrintDocument::DrawEanBarcode(int x, int y, const QString &digits, int digitHeight, int width, int height,
                                   QString *error)
{
    if (digits.isEmpty())
        return true;
    const QString modules = EncodeEanModules(digits, error);
    if (modules.isEmpty())
        return false;
    int barHeight = height;
    if (digitHeight > 0) {
        barHeight = height - (digitHeight + 5);
        DrawTextInBox(x, y + barHeight, false, EanDigitsWithCheck(digits), QString(), 0, 1, digitHeight,
                      digitHeight + 5, width);
    }
    const int moduleWidth = width / int(modules.size());
    if (moduleWidth <= 0 || barHeight <= 0)
        return true;
    // Runs of dark modules as filled bars of whole module widths.
    for (int i = 0; i < modules.size();) {
        if (modules.at(i) != u'1') {
            ++i;
            continue;
        }
        int j = i;
        while (j < modules.size() && modules.at(j) == u'1')
            ++j;
        fillRect(QRect(x + i * moduleWidth, y, (j - i) * moduleWidth, barHeight));
        i = j;
    }
    return true;
}

void PrintDocument::DrawPostcodeBoxes(int x, int y, PostcodeKind kind, const QString &digits, int charHeight,
                                      int boxHeight)
{
    const QString face = QStringLiteral("ＭＳ ゴシック");
    int cx = x;
    for (int i = 0; i < digits.size(); ++i) {
        DrawTextInBox(cx, y, false, digits.mid(i, 1), face, 1, 0, charHeight, boxHeight, 500);
        if (kind == PostcodeKind::Addressee) {
            cx += 700;
        } else {
            cx += 400;
            if (i == 2)
                cx += 100;
        }
    }
}

// ---- replay ------------------------------------------------------------------

namespace {

QPen penOf(const DrawOp &op)
{
    QPen pen(op.colour);
    pen.setWidth(op.penWidth);
    pen.setStyle(op.penStyle);
    pen.setCosmetic(op.penWidth == 0);
    // Dotted and dash-dot guides keep their pattern readable at any width.
    if (op.penStyle != Qt::SolidLine && op.penWidth <= 1) {
        pen.setWidth(0);
        pen.setCosmetic(true);
    }
    return pen;
}

} // namespace

namespace {

// Glyphs of consecutive texts in one font and pen, gathered and drawn as one
// run per face and turn: a column of characters becomes one text object of
// the PDF writer instead of one per character, each shaped only once.
class GlyphBatch
{
public:
    // Adds a text whose origin (top-left) is at, turned by rotation (0 or 90
    // clockwise about that origin).
    void add(const ShapedText &shape, QPointF at, qreal ascent, int rotation)
    {
        // A turned text is placed in the turned frame, where its origin is
        // the page point turned back.
        const QPointF origin = rotation == 0 ? QPointF(at.x(), at.y() + ascent) : QPointF(at.y(), -at.x() + ascent);
        for (const QGlyphRun &run : shape.runs) {
            Pending &pending = pendingFor(run.rawFont(), rotation);
            pending.glyphs += run.glyphIndexes();
            for (const QPointF &p : run.positions())
                pending.positions << p + origin;
        }
    }

    void draw(QPainter &painter, const QTransform &base)
    {
        for (Pending &pending : m_pending) {
            QTransform at = base;
            if (pending.rotation != 0)
                at.rotate(pending.rotation);
            painter.setTransform(at);
            QGlyphRun run;
            run.setRawFont(pending.font);
            run.setGlyphIndexes(pending.glyphs);
            run.setPositions(pending.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        painter.setTransform(base);
        m_pending.clear();
    }

private:
    struct Pending {
        QRawFont font;
        int rotation = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    Pending &pendingFor(const QRawFont &font, int rotation)
    {
        for (Pending &pending : m_pending)
            if (pending.rotation == rotation && pending.font == font)
                return pending;
        m_pending.append(Pending{font, rotation, {}, {}});
        return m_pending.last();
    }

    QList<Pending> m_pending;
};

} // namespace

void RenderPage(QPainter &painter, const PrintPage &page)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A page sets hundreds of characters one by one (vertical columns) in a
    // few fonts: consecutive texts of one font and pen go out together, the
    // font and pen are set only when they change, and the painter's state is
    // saved only around a clip that could cut a text.
    const QTransform base = painter.transform();
    std::shared_ptr<FontCache> font;
    QString fontFace;
    int fontHeight = -1;
    bool fontBold = false;
    QColor penSet;
    bool penIsText = false;
    GlyphBatch batch;
    for (const DrawOp &op : page.ops) {
        if (op.kind != DrawOp::Kind::Text)
            batch.draw(painter, base);
        switch (op.kind) {
        case DrawOp::Kind::Line:
            painter.setPen(penOf(op));
            penIsText = false;
            painter.drawLine(op.p1, op.p2);
            break;
        case DrawOp::Kind::Rect:
            painter.setPen(penOf(op));
            penIsText = false;
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(op.rect);
            break;
        case DrawOp::Kind::FillRect:
            painter.fillRect(op.rect, op.colour);
            break;
        case DrawOp::Kind::Image: {
            const QImage image = op.image.isNull() ? QImage(op.imagePath) : op.image;
            if (!image.isNull())
                painter.drawImage(op.rect, image);
            break;
        }
        case DrawOp::Kind::Text: {
            if (fontHeight != op.fontHeight || fontBold != op.bold || fontFace != op.face) {
                batch.draw(painter, base);
                font = fontCacheOf(op.face, op.fontHeight, op.bold);
                painter.setFont(font->font);
                fontFace = op.face;
                fontHeight = op.fontHeight;
                fontBold = op.bold;
            }
            if (!penIsText || penSet != op.colour) {
                batch.draw(painter, base);
                painter.setPen(QPen(op.colour));
                penSet = op.colour;
                penIsText = true;
            }
            const ShapedText &shape = font->shaped(op.text);
            const qreal ascent = font->metrics.ascent();
            // A clip that holds the whole ink cuts nothing.
            const bool clipped = !op.rect.isEmpty()
                                 && (op.rotation != 0 || !QRectF(op.rect).contains(shape.ink.translated(op.p1.x(), op.p1.y() + ascent)));
            if (shape.plain && !clipped && (op.rotation == 0 || op.rotation == 90)) {
                batch.add(shape, op.p1, ascent, op.rotation);
                break;
            }
            batch.draw(painter, base);
            if (clipped) {
                painter.save();
                painter.setClipRect(op.rect, Qt::IntersectClip);
            }
            QTransform at = base;
            at.translate(op.p1.x(), op.p1.y());
            if (op.rotation != 0)
                at.rotate(op.rotation);
            painter.setTransform(at);
            painter.drawText(QPointF(0, ascent), op.text);
            painter.setTransform(base);
            if (clipped) {
                // The font and pen go back with the state.
                painter.restore();
                fontHeight = -1;
                penIsText = false;
            }
            break;
        }
        }
    }
    batch.draw(painter, base);
    painter.restore();
}

bool RenderDocument(QPagedPaintDevice &device, const PrintDocument &document, int from, int to, const WorkStep &step)
{
#ifdef __GLIBC__
    // The PDF writer takes and frees a compressor's quarter megabyte for
    // every page; with the allocator's adaptive thresholds that memory went
    // back to the system and faulted back in page after page, which cost
    // more than the drawing. Freed memory up to these bounds stays instead.
    static const bool keepFreedMemory = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    Q_UNUSED(keepFreedMemory);
#endif
    const int last = to < 1 || to > document.pageCount() ? document.pageCount() : to;
    const int first = qMax(1, from);
    if (first > last)
        return false;
    device.setPageLayout(document.pageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double sx = device.logicalDpiX() / 2540.0;
    const double sy = device.logicalDpiY() / 2540.0;
    try {
        for (int i = first; i <= last; ++i) {
            if (i > first)
                device.newPage();
            painter.save();
            painter.scale(sx, sy);
            RenderPage(painter, document.page(i - 1));
            painter.restore();
            ReportStep(step, i - first + 1, last - first + 1);
        }
    } catch (const WorkCancelled &) {
        // A printer job given up sends nothing to the printer.
        if (auto *printer = dynamic_cast<QPrinter *>(&device))
            printer->abort();
        if (painter.isActive())
            painter.end();
        throw;
    }
    return painter.end();
}

bool WritePdf(const PrintDocument &document, const QString &path, int from, int to, const WorkStep &step)
{
    try {
        QPdfWriter writer(path);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("quenlar"));
        if (!RenderDocument(writer, document, from, to, step))
            return false;
    } catch (const WorkCancelled &) {
        QFile::remove(path); // the pages written so far are no document
        throw;
    }
    // The writer is closed: its file's text reads as printed.
    return MendPdfTextFile(path);
}

bool PrintToPrinter(QPrinter &printer, const PrintDocument &document, int from, int to, const WorkStep &step)
{
    printer.setFullPage(true);
    try {
        if (!RenderDocument(printer, document, from, to, step))
            return false;
        // Printed into a PDF file: its text reads as printed.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            return MendPdfTextFile(printer.outputFileName());
        return true;
    } catch (const WorkCancelled &) {
        // Printing into a file leaves no part of a file either.
        if (!printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        throw;
    }
}

} // namespace quenlar
