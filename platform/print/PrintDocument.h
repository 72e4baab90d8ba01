#pragma once
// Pages composed as lists of drawing operations in hundredths of a
// millimetre (origin: the paper's top-left corner), replayed on the preview,
// a printer or a PDF alike, so every device gets the same page.
//
// PrintDocument is the print-preview component: paper and orientation,
// begin / new page / end, and the drawing routines the page builders use.

#include "platform/WorkSteps.h"
#include "platform/print/PaperSizes.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace quenlar {

struct DrawOp {
    enum class Kind { Text, Line, Rect, FillRect, Image };
    Kind kind = Kind::Line;
    QPoint p1, p2;           // Line: its ends; Text: the origin (top-left of the text)
    QRect rect;              // Rect, FillRect, Image: the box; Text: the clip box (empty: none)
    int rotation = 0;        // Text: 0, or 90 turned clockwise about p1
    QString text;
    QString face;            // Text: the face as the definition names it
    int fontHeight = 0;
    bool bold = false;
    int penWidth = 0;        // 0: a hairline
    QColor colour = Qt::black;
    Qt::PenStyle penStyle = Qt::SolidLine;
    QString imagePath;
    QImage image;            // Image: the picture, read once when composed
};

struct PrintPage {
    QList<DrawOp> ops;
};

// Alignment codes of the routines: 0 left/top, 1 centre, 2 right/bottom.
enum class PostcodeKind { Addressee, Sender };

class PrintDocument
{
public:
    PrintDocument();

    // Paper and orientation (landscape swaps width and height).
    void setPaper(const PaperSize &paper) { m_paper = paper; }
    const PaperSize &paper() const { return m_paper; }
    void setLandscape(bool on) { m_landscape = on; }
    bool landscape() const { return m_landscape; }
    int paperWidth() const { return m_landscape ? m_paper.height : m_paper.width; }
    int paperHeight() const { return m_landscape ? m_paper.width : m_paper.height; }
    QPageLayout pageLayout() const;

    // A hairline along the paper's edges on every page: the designer's
    // check mode shows the card's outline; paper never gets it.
    void setEdgeFrame(bool on) { m_edgeFrame = on; }
    bool edgeFrame() const { return m_edgeFrame; }

    // The folder of pictures ("image" in the program folder).
    void setImageFolder(const QString &folder) { m_imageFolder = folder; }

    // Begins the document with its first page; newPage adds one; end closes.
    void beginDoc();
    void newPage();
    void endDoc() { m_building = false; }
    void clear();
    // Pages made as they are first asked for, so a long job shows its first
    // page at once: count pages in all; make(index) draws page index (from
    // 0) through the routines below, onto a page that already carries its
    // edge hairline when one is asked for. When make returns false the
    // document ends with that page.
    void setPageMaker(int count, std::function<bool(int index)> make);
    int pageCount() const { return m_make ? m_lazyCount : int(m_pages.size()); }
    // The page, made first when it has not been yet.
    const PrintPage &page(int index) const;
    // Every page (all made first).
    const QList<PrintPage> &pages() const;
    PrintPage &current();

    // ---- primitives (pen width 0 is a hairline) ----------------------------
    void line(QPoint from, QPoint to, int penWidth, const QColor &colour = Qt::black,
              Qt::PenStyle style = Qt::SolidLine);
    void rect(const QRect &box, int penWidth, const QColor &colour = Qt::black, Qt::PenStyle style = Qt::SolidLine);
    void fillRect(const QRect &box, const QColor &colour = Qt::black);
    void text(QPoint origin, const QString &text, const QString &face, int height, bool bold,
              const QRect &clip = QRect(), int rotation = 0);

    // ---- the routines of the page builders ---------------------------------
    // Text in a box: aligned horizontally when the box is wider than the
    // text, vertically by (box height - character height); clipped to the box.
    void DrawTextInBox(int x, int y, bool bold, const QString &text, const QString &face, int vAlign, int hAlign,
                       int charHeight, int boxHeight, int boxWidth);
    // A vertical column hanging from (x, y), extending left of x.
    void DrawVerticalText(int x, int y, const QString &text, const QString &face, int charHeight);
    // A picture of the image folder, fitted into the box with its proportions
    // and centred. Only a bare file name is taken. A missing file draws
    // nothing (true); an unreadable one gives false with *error.
    bool DrawImageFile(int x, int y, const QString &fileName, int width, int height, QString *error = nullptr);
    void DrawHorizontalLines(int x, int y, int penWidth, int interval, int count, int length);
    void DrawVerticalLines(int x, int y, int penWidth, int interval, int count, int length);
    void DrawBox(int x, int y, int penWidth, int height, int width);
    // EAN-13 / EAN-8: bars filled at module width, the full code (check
    // digit included) under them when digitHeight > 0. Digits that are no
    // code: false with *error, nothing drawn.
    bool DrawEanBarcode(int x, int y, const QString &digits, int digitHeight, int width, int height,
                        QString *error = nullptr);
    // One character per box (5 mm wide): 7 mm apart for the addressee, 4 mm
    // for the sender with 1 mm more after the third.
    void DrawPostcodeBoxes(int x, int y, PostcodeKind kind, const QString &digits, int charHeight, int boxHeight);

    // Width of a text in a face and height (0.01 mm).
    static int TextWidth(const QString &text, const QString &face, int height, bool bold);
    // TextWidth of one font, its font looked up once: for measuring
    // character by character.
    static std::function<int(const QString &text)> TextWidths(const QString &face, int height, bool bold);

    // The path of a picture: a bare file name inside the image folder (found
    // without regard to letter case); empty for any other name.
    QString imagePath(const QString &fileName) const;

private:
    // The same, or (anyCase false) the path of the name as written.
    QString imagePath(const QString &fileName, bool anyCase) const;

    PaperSize m_paper;
    bool m_landscape = false;
    bool m_building = false;
    bool m_edgeFrame = false;
    QString m_imageFolder;
    mutable QList<PrintPage> m_pages;
    // Pages made on demand: the maker, which are made, how many there are,
    // and the page being made (-1: none).
    std::function<bool(int)> m_make;
    mutable std::vector<bool> m_made;
    mutable int m_lazyCount = 0;
    mutable int m_making = -1;
    void makePage(int index) const;
    void drawEdgeFrame();
};

// ---- replay ------------------------------------------------------------------
// Draws a page on a painter whose coordinates are already hundredths of a
// millimetre.
void RenderPage(QPainter &painter, const PrintPage &page);
// Pages from..to (1-based, to = -1: the last) on a paged device (printer or
// PDF writer) set to the document's page layout, margins 0.
// step hears each page done; a cancel (WorkCancelled) aborts a printer's
// job and removes a file begun.
bool RenderDocument(QPagedPaintDevice &device, const PrintDocument &document, int from = 1, int to = -1,
                    const WorkStep &step = {});
bool WritePdf(const PrintDocument &document, const QString &path, int from = 1, int to = -1, const WorkStep &step = {});
bool PrintToPrinter(QPrinter &printer, const PrintDocument &document, int from = 1, int to = -1,
                    const WorkStep &step = {});

} // namespace quenlar
