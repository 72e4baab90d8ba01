// The designer's live preview of a full postcard layout: one property
// change (a control moved by a millimetre), the preview rebuilt and its page
// painted, beside painting the same composed page once with QPainter alone.
// Goal: under 50 ms, and within 2x of the painting alone.

#include "bench/BenchTiming.h"

#include "core/data/ComputerSettings.h"
#include "platform/print/PrintDocument.h"
#include "printing/compose/PrintWindow.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintTemplates.h"
#include "printing/designer/PrintLayoutDesignerWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace quenlar;

namespace {

const QString kKind = QStringLiteral("葉書設定");

PrintPageView *pageView(TinsatuF *preview)
{
    for (QWidget *child : preview->findChildren<QWidget *>())
        if (auto *view = dynamic_cast<PrintPageView *>(child))
            return view;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetClientSettingDefaults(kihon);
    kihon.directPrint = false;
    kihon.printDialog = false;
    kihon.printParameter = kKind + QStringLiteral(",0,年賀");
    PrintWindowSettings = DefaultCommonPrintSettings();
    HandOverText = SamplePrintRecordData(kKind);
    ExchangeString.clear();

    TInsatSet1F window;
    window.resize(1100, 760);
    int control = -1;
    for (int r = 0; r < window.design().count() && control < 0; ++r)
        if (window.design().row(r).isControl())
            control = r;
    if (control < 0 || !window.preview()) {
        bench::out() << "the postcard layout has no control" << Qt::endl;
        return 1;
    }
    window.goToRow(control);

    int step = 100;
    const double redraw = bench::timed(31, [&] {
        step = -step;   // back and forth, so the layout stays where it was
        window.nudgeCurrent(step, 0);
        PrintPageView *view = pageView(window.preview());
        QImage image(view->sizeHint(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
    });

    // The same page, composed once, painted alone at the same size.
    PrintPageView *view = pageView(window.preview());
    const PrintDocument &document = window.preview()->document();
    const QSize size = view->sizeHint();
    const double scale = 100 / 100.0 * view->logicalDpiX() / 2540.0;
    const double painted = bench::timed(31, [&] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        painter.scale(scale, scale);
        RenderPage(painter, document.page(0));
    });

    // Where the time goes: the composition of the page alone.
    const QString parameter = DesignPreviewParameter(kKind, window.design().rows());
    const double composed = bench::timed(31, [&] {
        PrintDocument doc;
        PrintComposer composer(doc, PrintComposerServices{});
        composer.read(parameter, HandOverText);
        composer.compose();
    });

    bench::out() << "Designer live preview, full postcard (" << document.page(0).ops.size() << " drawing operations)"
                 << Qt::endl;
    bench::row(QStringLiteral("one property changed, preview redrawn"), redraw, QStringLiteral("page painted alone"),
               painted);
    bench::row(QStringLiteral("(of which the page composed)"), bench::ms(composed), QString());
    bench::out() << QStringLiteral("  ratio %1x (goal: under 50 ms and within 2x)").arg(redraw / painted, 0, 'f', 2)
                 << Qt::endl;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    return 0;
}
