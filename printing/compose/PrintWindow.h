#pragma once
// TinsatuF, the print window (kind "印刷", caption " 印刷プレビュー"): the
// one window through which everything is printed. It composes the job's
// pages with PrintComposer, shows them zoomed page by page, prints them
// directly or through the printer dialog, and at close records the receipt
// number of printed receipts.

#include "core/data/PrintRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "platform/print/PrintDocument.h"
#include "printing/compose/PreviewLayout.h"
#include "printing/compose/PrintComposer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quenlar {

// Draws one page of a document at a zoom (percent of the real size).
class PrintPageView : public QWidget
{
public:
    explicit PrintPageView(const PrintDocument &document, QWidget *parent = nullptr);
    void setPage(int index);
    int pageIndex() const { return m_page; }
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double scale() const;
    const PrintDocument &m_document;
    int m_page = 0;
    int m_zoom = 100;
};

class TinsatuF : public SpokenMainWindow
{
public:
    TinsatuF(const PrintRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    ~TinsatuF() override;
    // The designer's preview prints under the title its layout was saved with.
    void setJobLayout(const PrintJobParameter &layout) { m_jobLayout = layout; }

    // Button and menu Tags: 1 printer dialog, 2 previous page, 3 next page,
    // 4 zoom out, 5 zoom in, 9 and 30 close, 60..200 zoom items.
    void command(int tag);
    const PrintDocument &document() const { return m_document; }
    const PrintComposer &composer() const { return *m_composer; }
    // Reads and composes a changed job in this same window, keeping its page
    // and zoom: the designer's live preview follows each change this way.
    void recompose(const QString &parameterText, const QString &handOverText);
    // The same for a kind's layout given as one definition line per row:
    // what was read of the rows that did not change is kept.
    void recompose(const QString &kind, const QStringList &rowLines, const QString &handOverText);
    int currentPage() const { return m_view->pageIndex() + 1; }
    int zoom() const { return m_view->zoom(); }
    bool askAtClose() const { return m_askAtClose; }

    static constexpr int kZoomStep = 10;

    // Where direct printing sends the pages; the default printer when not
    // set (tests and the PDF export set their own).
    using PrintSink = std::function<bool(const PrintDocument &document)>;
    static void setDirectPrintSink(PrintSink sink);
    // The job's name for the printer queue, and the file name the printer
    // dialog offers for a PDF: the chosen layout's title.
    QString jobName() const;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void showPage(int index);
    void setZoom(int percent);
    void printerDialog();
    // Says why and gives true when the pages hold nothing to print.
    bool refuseBlankPages();
    void directPrint();
    void updateButtons();
    void speakFocus(QWidget *now);
    void closingStep();
    void showRecomposed();

    const WindowContext m_context;
    PrintDocument m_document;
    PrintComposerServices m_services;
    std::unique_ptr<PrintComposer> m_composer;
    PreviewLayout m_layout;
    ComposedDrawings m_drawings;   // the live preview's, kept between redraws
    PrintPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_buttons[6] = {};
    QList<QAction *> m_zoomItems;
    bool m_askAtClose = false;
    bool m_closed = false;
    bool m_refused = false;   // the job had no layout
    PrintJobParameter m_jobLayout;   // its title names the job
    QList<qint64> m_receiptIds;   // the treatments a printed receipt records
    bool m_introduced = false; // the window has said its caption
    QString m_printedNote;     // said with the focus after a print
    // While the pages go out the focus comes back from the printer dialog;
    // it is said after the print, with what became of it.
    bool m_printing = false;
    QPointer<QWidget> m_focusWhilePrinting;
};


// Puts the kind "印刷" into the window dispatcher, and names the starting
// print rows an opened database is brought up to.
void registerPrintWindow();

} // namespace quenlar
