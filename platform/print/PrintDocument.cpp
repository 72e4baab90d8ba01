#include "platform/print/PrintDocument.h"

#include "platform/Paths.h"
#include "platform/print/Barcode.h"
#include "platform/print/FontMap.h"
#include "platform/print/VerticalText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTransform>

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
    // Every page carries a hairline along the paper's edges.
    self->rect(QRect(0, 0, paperWidth(), paperHeight()), 0);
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
    // Every page carries a hairline along the paper's edges.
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

// Metrics per face, height and weight: a layout asks for the same few fonts
// thousands of times. Printing runs on the GUI thread only.
struct FontMeasure {
    QFontMetricsF metrics;
    // Vertical columns are measured one character at a time, again at every
    // redraw of a preview: shaping a character costs more than painting it.
    QHash<QString, int> advances;

    int advance(const QString &character)
    {
        const auto it = advances.constFind(character);
        if (it != advances.cend())
            return it.value();
        if (advances.size() > 4096)
            advances.clear();
        const int width = qRound(metrics.horizontalAdvance(character));
        advances.insert(character, width);
        return width;
    }
};

FontMeasure &measureOf(const QString &face, int height, bool bold)
{
    static QHash<QString, FontMeasure> cache;
    const QString key = face + u'\x1f' + QString::number(height) + (bold ? u'b' : u'n');
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        it = cache.insert(key, FontMeasure{QFontMetricsF(PrintFont(face, height, bold)), {}});
    }
    return it.value();
}

const QFontMetricsF &metricsOf(const QString &face, int height, bool bold)
{
    return measureOf(face, height, bold).metrics;
}

// Pictures by file: a layout sets the same picture on every card, and a
// preview paints it at every redraw. Read again when the file changes.
QImage pictureOf(const QString &path)
{
    struct Held {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
    };
    static QHash<QString, Held> cache;
    const QFileInfo info(path);
    const auto it = cache.constFind(path);
    if (it != cache.cend() && it->modified == info.lastModified() && it->size == info.size())
        return it->image;
    if (cache.size() > 32)
        cache.clear();
    const Held held{info.lastModified(), info.size(), QImage(path)};
    cache.insert(path, held);
    return held.image;
}

} // namespace

int PrintDocument::TextWidth(const QString &text, const QString &face, int height, bool bold)
{
    if (text.isEmpty())
        return 0;
    if (text.size() <= 2)   // a character, or a pair of surrogates
        return measureOf(face, height, bold).advance(text);
    return qRound(metricsOf(face, height, bold).horizontalAdvance(text));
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
    FontMeasure &measure = measureOf(face, charHeight, false);
    const QList<VerticalGlyph> glyphs =
        LayoutVertical(x, y, text, charHeight, [&measure](const QString &c) { return measure.advance(c); });
    for (const VerticalGlyph &g : glyphs)
        this->text(g.origin, g.text, face, charHeight, false, QRect(), g.rotation);
}

QString PrintDocument::imagePath(const QString &fileName) const
{
    // A bare file name only: no folder parts, no way out of the folder.
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\') || fileName == QStringLiteral(".")
        || fileName == QStringLiteral("..") || fileName.contains(u':') || m_imageFolder.isEmpty())
        return QString();
    return findFileNoCase(m_imageFolder, fileName);
}

bool PrintDocument::DrawImageFile(int x, int y, const QString &fileName, int width, int height, QString *error)
{
    const QString path = imagePath(fileName);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return true;
    const QImage image = pictureOf(path);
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

void RenderPage(QPainter &painter, const PrintPage &page)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A page sets hundreds of characters one by one (vertical columns) in a
    // few fonts: the font and pen are set only when they change, and the
    // painter's state is saved only around a clip.
    const QTransform base = painter.transform();
    QString fontFace;
    int fontHeight = -1;
    bool fontBold = false;
    QColor penSet;
    bool penIsText = false;
    for (const DrawOp &op : page.ops) {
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
            const bool clipped = !op.rect.isEmpty();
            if (clipped) {
                painter.save();
                painter.setClipRect(op.rect, Qt::IntersectClip);
            }
            const QFontMetricsF &metrics = metricsOf(op.face, op.fontHeight, op.bold);
            if (fontHeight != op.fontHeight || fontBold != op.bold || fontFace != op.face) {
                painter.setFont(PrintFont(op.face, op.fontHeight, op.bold));
                fontFace = op.face;
                fontHeight = op.fontHeight;
                fontBold = op.bold;
            }
            if (!penIsText || penSet != op.colour) {
                painter.setPen(QPen(op.colour));
                penSet = op.colour;
                penIsText = true;
            }
            QTransform at = base;
            at.translate(op.p1.x(), op.p1.y());
            if (op.rotation != 0)
                at.rotate(op.rotation);
            painter.setTransform(at);
            painter.drawText(QPointF(0, metrics.ascent()), op.text);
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
    painter.restore();
}

bool RenderDocument(QPagedPaintDevice &device, const PrintDocument &document, int from, int to)
{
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
    for (int i = first; i <= last; ++i) {
        if (i > first)
            device.newPage();
        painter.save();
        painter.scale(sx, sy);
        RenderPage(painter, document.page(i - 1));
        painter.restore();
    }
    return painter.end();
}

bool WritePdf(const PrintDocument &document, const QString &path, int from, int to)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("quenlar"));
    return RenderDocument(writer, document, from, to);
}

bool PrintToPrinter(QPrinter &printer, const PrintDocument &document, int from, int to)
{
    printer.setFullPage(true);
    return RenderDocument(printer, document, from, to);
}

} // namespace quenlar
