/*
 * Builds and runs the print window and its page view, and registers the window with the form
 * dispatcher. The constructor reads the request into a PrintComposer and composes all pages into
 * the window's own PrintDocument, under a progress that may cancel it. The page view only paints
 * pages of that shared document at a zoom. The document then goes out through the printer dialog
 * or the direct-print sink. Printing a receipt job sets m_askAtClose, which closingStep reads once
 * at close to offer receipt numbering; focus changes are spoken, and a focus that arrives during
 * printing is held until the print ends.
 */
#include "printing/compose/PrintWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/WorkProgress.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "printing/compose/ReceiptNumbering.h"
#include "printing/definitions/PrintTemplates.h"
#include "printing/definitions/SenderRows.h"

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// What the operator hears a long print called.
const QString kPrintingWork = QStringLiteral("印刷");
const QString kComposingWork = QStringLiteral("印刷データの作成");

// One sink for every window, held in a function-local static; while it is empty, directPrint
// prints to the default printer.
TinsatuF::PrintSink &directPrintSink()
{
    static TinsatuF::PrintSink sink;
    return sink;
}

// An empty program folder in the startup record falls back to the platform's program folder.
QString programFolderOf(const DBSeti_r &startup)
{
    return startup.programFolder.isEmpty() ? quenlar::programFolder() : startup.programFolder;
}

// senderText captures the context's session by reference, so the services must not outlive that
// context; it answers empty while the session is not connected.
PrintComposerServices composerServices(const WindowContext &context)
{
    PrintComposerServices s;
    s.imageFolder = findFileNoCase(programFolderOf(context.startup), QStringLiteral("image"));
    s.senderText = [&session = context.session](const QString &name) -> QString {
        if (!session.connected())
            return QString();
        SettingsRows rows(session);
        return SenderMemoByName(rows, name);
    };
    // The input form takes digits only, bounded 1..maxCell; a cancel gives nothing, and a parsed
    // answer is raised to at least 1, so "0" becomes cell 1.
    s.askStartCell = [](int maxCell) -> std::optional<int> {
        const std::optional<QString> answer =
            FormDispatcher::instance().open(InputParams{.formCaption = QStringLiteral("印刷初期値"),
                                         .labelCaption = QStringLiteral("印刷初期値"),
                                         .text = QStringLiteral("1"),
                                         .type = QStringLiteral("数値"),
                                         .keypress = QStringLiteral("0123456789"),
                                         .max = maxCell,
                                         .min = 1});
        if (!answer)
            return std::nullopt;
        return qMax(1, StrToIntSafe(*answer));
    };
    s.message = say;
    return s;
}

} // namespace

// ---- the page view -----------------------------------------------------------

PrintPageView::PrintPageView(const PrintDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("印刷プレビュー"));
}

double PrintPageView::scale() const
{
    // Screen pixels per paper unit at the current zoom: at 100% and 96 dpi this is 96 / 2540 ≈
    // 0.0378, so a paper 21000 wide shows about 793 pixels wide.
    return m_zoom / 100.0 * logicalDpiX() / 2540.0;
}

void PrintPageView::setPage(int index)
{
    // Clamped to the existing pages; with no pages the index is 0 and paintEvent draws only the
    // white background.
    m_page = qBound(0, index, qMax(0, m_document.pageCount() - 1));
    update();
}

void PrintPageView::setZoom(int percent)
{
    m_zoom = qBound(10, percent, 400);
    // The scroll area does not size its widget here, so the view is resized to the new page size
    // before repainting.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize PrintPageView::sizeHint() const
{
    // The extra pixel keeps the truncated right and bottom paper edges inside the widget.
    return QSize(int(m_document.paperWidth() * scale()) + 1, int(m_document.paperHeight() * scale()) + 1);
}

void PrintPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The view is marked opaque, so the whole rect is filled before any page is drawn.
    painter.fillRect(rect(), Qt::white);
    if (m_page >= m_document.pageCount())
        return;
    painter.scale(scale(), scale());
    RenderPage(painter, m_document.page(m_page));
}

// ---- the window ------------------------------------------------------------------

TinsatuF::TinsatuF(const PrintRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("insatuF"), QStringLiteral("印刷"), parent)
    , m_context(context)
    , m_jobLayout(request.layout)
    , m_receiptIds(request.receiptIds)
{
    setWindowTitle(QStringLiteral(" 印刷プレビュー"));
    // Kept so every recompose builds its composer with the same services.
    m_services = composerServices(m_context);
    m_composer = std::make_unique<PrintComposer>(m_document, m_services);
    buildControls();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { speakFocus(now); });

    // Must come before any checkMode query: the mode is known only after the parameter text is
    // read.
    m_composer->read(request.parameterText, request.recordData);
    // The sixth button is the close button (tag 9), hidden in check mode.
    m_buttons[5]->setVisible(!m_composer->checkMode());
    statusBar()->setVisible(m_composer->checkMode());
    if (m_composer->checkMode())
        statusBar()->showMessage(m_composer->statusTexts().join(QStringLiteral("  ")));

    // Check mode is the designer's live preview: it never prints by itself.
    const bool direct = m_context.settings.directPrint && !m_composer->checkMode();
    {
        WorkProgress progress(kComposingWork);
        // The step is cleared on both paths, so a later recompose does not report to a finished
        // progress.
        m_composer->setStep(progress.step());
        try {
            m_composer->compose();
        } catch (const WorkCancelled &) {
            // Half a job is no job: the window goes without showing it.
            m_composer->setStep({});
            m_refused = true;
            progress.cancelled();
            // The close is posted to the event loop rather than done while the constructor still
            // runs.
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        m_composer->setStep({});
        progress.finish();
    }
    // A stored zoom of 0 means none was chosen yet and shows 100%.
    setZoom(m_context.settings.printZoom == 0 ? 100 : m_context.settings.printZoom);
    showPage(0);
    // Listings are exempt, since they print the data table without any layout.
    if (!m_composer->checkMode() && !m_composer->isListing() && !m_composer->hasLayout()) {
        // A job without a layout would only print blank paper.
        m_refused = true;
        sayThenTell(kNoLayoutMessage);
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (direct) {
        directPrint();
        QTimer::singleShot(0, this, &QWidget::close);
    } else if (m_context.settings.printDialog && !m_composer->checkMode()) {
        // Posted so the window is shown before the printer dialog opens over it.
        QTimer::singleShot(0, this, [this] { printerDialog(); });
    }
}

TinsatuF::~TinsatuF() = default;

void TinsatuF::recompose(const QString &parameterText, const QString &handOverText)
{
    // Each recompose starts a fresh composer over the same document; only check mode passes it the
    // kept drawings.
    m_composer = std::make_unique<PrintComposer>(m_document, m_services);
    m_composer->read(parameterText, handOverText);
    showRecomposed();
}

void TinsatuF::recompose(const QString &kind, const QStringList &rowLines, const QString &handOverText)
{
    // When the rows cannot be taken as a layout, the job is rebuilt as parameter text and read
    // whole.
    if (!m_layout.setLayout(kind, rowLines)) {
        recompose(PreviewParameterText(kind, rowLines), handOverText);
        return;
    }
    m_layout.setRecords(handOverText);
    m_composer = std::make_unique<PrintComposer>(m_document, m_services);
    m_composer->read(m_layout.parameter(), m_layout.definition(), m_layout.definitionError(), m_layout.records());
    showRecomposed();
}

void TinsatuF::showRecomposed()
{
    if (m_composer->checkMode())
        statusBar()->showMessage(m_composer->statusTexts().join(QStringLiteral("  ")));
    // Only the designer's preview composes the same layout again and again.
    m_composer->setComposedDrawings(m_composer->checkMode() ? &m_drawings : nullptr);
    m_composer->compose();
    // The paper may have changed with the layout.
    setZoom(zoom());
    showPage(m_view->pageIndex());
}

void TinsatuF::buildControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    // Each pair is a caption and its command tag; the button index differs from the tag, so
    // m_buttons[1] and m_buttons[2] are previous and next page.
    const QList<QPair<QString, int>> buttons = {{QStringLiteral("印刷"), 1},   {QStringLiteral("前ページ"), 2},
                                                {QStringLiteral("次ページ"), 3}, {QStringLiteral("縮小"), 4},
                                                {QStringLiteral("拡大"), 5},   {QStringLiteral("終了"), 9}};
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons.at(i).first, central);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        button->setAccessibleName(buttons.at(i).first);
        button->setProperty("tag", buttons.at(i).second);
        const int tag = buttons.at(i).second;
        connect(button, &QPushButton::clicked, this, [this, tag] { command(tag); });
        top->addWidget(button);
        m_buttons[i] = button;
    }
    top->addStretch();
    layout->addLayout(top);
    m_scroll = new QScrollArea(central);
    m_view = new PrintPageView(m_document, m_scroll);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_scroll, 1);
    setCentralWidget(central);

    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QAction *print = file->addAction(QStringLiteral("印刷(&P)"));
    print->setData(1);
    connect(print, &QAction::triggered, this, [this] { printerDialog(); });
    QAction *quit = file->addAction(QStringLiteral("終了(&X)"));
    quit->setData(30);
    connect(quit, &QAction::triggered, this, [this] { command(30); });
    QMenu *view = menuBar()->addMenu(QStringLiteral("表示"));
    QMenu *colours = view->addMenu(QStringLiteral("表示色設定"));
    // The colour submenu is built but hidden; its items have no handlers.
    colours->menuAction()->setVisible(false);
    colours->addAction(QStringLiteral("白黒表示(通常)"))->setData(3);
    colours->addAction(QStringLiteral("白黒反転"))->setData(4);
    QMenu *zoom = view->addMenu(QStringLiteral("ズーム"));
    // These percentages are the tags that command accepts in its 40..200 zoom range.
    for (int percent : {200, 150, 120, 100, 80, 60, 40}) {
        QAction *item = zoom->addAction(QStringLiteral("%1%").arg(percent));
        item->setData(percent);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, percent] { command(percent); });
        m_zoomItems << item;
    }
    resize(900, 760);
}

void TinsatuF::command(int tag)
{
    switch (tag) {
    case 1:
        printerDialog();
        return;
    case 2:
        showPage(m_view->pageIndex() - 1);
        return;
    case 3:
        showPage(m_view->pageIndex() + 1);
        return;
    case 4:
        // The zoom buttons change only this view, clamped 10..400 by the page view, and are not
        // stored in the settings.
        setZoom(zoom() - kZoomStep);
        return;
    case 5:
        setZoom(zoom() + kZoomStep);
        return;
    case 9:
    case 30:
        close();
        return;
    default:
        break;
    }
    // A menu zoom checks only its own item and is stored as the setting the next window opens
    // with.
    if (tag >= 40 && tag <= 200) {
        for (QAction *item : m_zoomItems)
            item->setChecked(item->data().toInt() == tag);
        m_context.settings.printZoom = tag;
        setZoom(tag);
    }
}

void TinsatuF::showPage(int index)
{
    m_view->setPage(index);
    updateButtons();
}

void TinsatuF::setZoom(int percent)
{
    m_view->setZoom(percent);
}

void TinsatuF::updateButtons()
{
    const int page = currentPage();
    // currentPage counts from 1: with 3 pages, page 1 disables previous and page 3 disables next.
    m_buttons[1]->setEnabled(page >= 2);
    m_buttons[2]->setEnabled(page < m_document.pageCount());
}

bool TinsatuF::refuseBlankPages()
{
    // A refused job reports the missing layout even if its pages hold ink.
    if (!m_refused && m_composer->hasInk())
        return false;
    sayThenTell(m_refused ? kNoLayoutMessage : kNothingToPrintMessage);
    return true;
}

QString TinsatuF::jobName() const
{
    // The layout's title the menu chose (kind, IDNO, title), else the kind.
    QString name = m_jobLayout.name.trimmed();
    if (name.isEmpty())
        name = m_composer->kind().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("印刷");
    // The printer dialog makes a file name of it: no folder, no extension cut.
    name.replace(u'/', u'／');
    name.replace(u'\\', u'＼');
    name.replace(u'.', u'．');
    return name;
}

void TinsatuF::printerDialog()
{
    if (refuseBlankPages())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName());
    printer.setPageLayout(m_document.pageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The dialog's page range is bounded to the document, and both ends default to the whole job.
    dialog.setMinMax(1, m_document.pageCount());
    dialog.setFromTo(1, m_document.pageCount());
    if (dialog.exec() == QDialog::Accepted) {
        const bool range = printer.printRange() == QPrinter::PageRange;
        const int from = range ? printer.fromPage() : 1;
        const int to = range ? printer.toPage() : m_document.pageCount();
        // The operator hears that the pages went out (with the focus coming
        // back), or why they did not.
        bool printed = false;
        {
            WorkProgress progress(kPrintingWork);
            // While m_printing is true, speakFocus only remembers the widget that gets focus; the
            // rollback clears it even when the print is cancelled.
            const QScopedValueRollback<bool> printing(m_printing, true);
            m_focusWhilePrinting = nullptr;
            try {
                printed = PrintToPrinter(printer, m_document, from, to, progress.step());
            } catch (const WorkCancelled &) {
                progress.cancelled();
                return;
            }
            progress.finish();
        }
        if (printed) {
            // For pages 2 to 4 this says 3 pages; a one-page range says 1.
            m_printedNote = QStringLiteral("%1ページを印刷しました").arg(qMax(1, to - from + 1));
            if (QWidget *back = m_focusWhilePrinting) {
                m_focusWhilePrinting = nullptr;
                // speakFocus prepends m_printedNote and clears it, so the note is said once with
                // the returning focus.
                speakFocus(back);
            } else {
                // Said on its own when the focus does not come back to this window.
                QTimer::singleShot(300, this, [this] {
                    // A focus spoken within the 300 ms has already said and cleared the note.
                    if (m_printedNote.isEmpty())
                        return;
                    VoiceQueue::current().Voice(m_printedNote);
                    m_printedNote.clear();
                });
            }
        } else
            sayThenTell(QStringLiteral("印刷できませんでした。プリンターと出力先を確かめてください。"));
    }
    // Reached after the dialog closes, accepted or not, but skipped by a cancelled print.
    if (!m_receiptIds.isEmpty())
        m_askAtClose = true;
}

void TinsatuF::setDirectPrintSink(PrintSink sink)
{
    directPrintSink() = std::move(sink);
}

void TinsatuF::directPrint()
{
    if (refuseBlankPages())
        return;
    if (directPrintSink()) {
        // The sink's bool result is not used here; receipts are still marked for the question at
        // close.
        directPrintSink()(m_document);
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(jobName());
        WorkProgress progress(kPrintingWork);
        try {
            PrintToPrinter(printer, m_document, 1, -1, progress.step());
        } catch (const WorkCancelled &) {
            progress.cancelled();
            return;
        }
        progress.finish();
    }
    if (!m_receiptIds.isEmpty())
        m_askAtClose = true;
}

void TinsatuF::speakFocus(QWidget *now)
{
    // Only focus moving inside this window is spoken.
    if (!now || now->window() != this)
        return;
    if (m_printing) {
        m_focusWhilePrinting = now;
        return;
    }
    QString text = now->accessibleName();
    const QString pages = QStringLiteral("%1ページ中%2ページ").arg(m_document.pageCount()).arg(currentPage());
    // The previous and next buttons, and widgets with no name, are followed by the page position.
    if (now == m_buttons[1] || now == m_buttons[2] || text.isEmpty())
        text += u' ' + pages;
    if (!m_printedNote.isEmpty()) {
        text = m_printedNote + u' ' + text;
        m_printedNote.clear();
    }
    // The window says what it is once, with the pages it holds.
    if (!m_introduced) {
        m_introduced = true;
        if (!text.contains(pages))
            text = pages + u' ' + text;
        // First time, with 3 pages on page 1 and focus on the print button: "印刷プレビュー 3ページ中1ページ
        // 印刷".
        text = windowTitle().trimmed() + u' ' + text;
    }
    VoiceQueue::current().Voice(text);
}

bool TinsatuF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    return closeAndHelpKeys(event);
}

void TinsatuF::closingStep()
{
    bool numbered = false;
    const QList<qint64> &ids = m_receiptIds;
    // Numbers only for receipts actually printed, never from the designer's preview.
    if (m_askAtClose && !m_composer->checkMode() && IsReceiptKind(m_composer->kind()) && !ids.isEmpty()
        && ask(kReceiptQuestion) && m_context.session.isOpen()) {
        try {
            // A count of 0 means no treatment row was numbered, which is told as rows deleted
            // elsewhere.
            numbered = GiveReceiptNumber(m_context.session, ids) > 0;
            if (!numbered)
                tell(words::DeletedElsewhere);
        } catch (const DatabaseError &error) {
            tell(error.message());
        }
    }
    // The caller hears true only when some receipt got its number.
    if (numbered)
        answerCaller(true);
    m_askAtClose = false;
}

void TinsatuF::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        // A close event can arrive again, so the closing step runs only once.
        m_closed = true;
        closingStep();
    }
    SpokenMainWindow::closeEvent(event);
}

void registerPrintWindow()
{
    // The dispatcher creates a new print window for each PrintRequest it is given.
    FormDispatcher::instance().registerRequest<PrintRequest>(
        [](const PrintRequest &request, const WindowContext &context) { return new TinsatuF(request, context); });
    // A database opened from now on gets the starting layouts it lacks.
    setUpgradeSeedTexts([] {
        // The seed texts are built only when a database is opened, not at registration.
        SeedTexts texts;
        texts.layouts = StartingLayouts();
        texts.dataPrintText = DefaultDataPrintText();
        return texts;
    });
}

} // namespace quenlar
