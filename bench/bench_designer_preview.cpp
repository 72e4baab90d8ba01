// The designer's live preview of a full postcard layout (the postcard a
// practice starts with, its whole page drawn, with a picture from the image
// folder): one property change (a
// control moved by a millimetre), the preview redrawn and its page painted,
// beside painting the same composed page once with QPainter alone.
// Goal: under 50 ms, and within 2x of the painting alone.

#include "bench/BenchCompare.h"

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "platform/db/DbSession.h"
#include "platform/print/PrintDocument.h"
#include "printing/compose/PrintWindow.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintTemplates.h"
#include "printing/designer/PrintLayoutDesign.h"
#include "printing/designer/PrintLayoutDesignerWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("timed runs of each measure"), QStringLiteral("n"),
                      QStringLiteral("31")});
    parser.process(app);
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    SetClientSettingDefaults(kihon);
    kihon.directPrint = false;
    kihon.printDialog = false;
    PrintDesignRequest request;
    request.windowSettings = DefaultCommonPrintSettings();
    request.recordData = SamplePrintRecordData(kKind);

    // A picture in the image folder, set on the card beside the address.
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("image"));
    QImage picture(240, 240, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setBrush(Qt::red);
        painter.drawEllipse(picture.rect().adjusted(10, 10, -10, -10));
    }
    picture.save(folder.filePath(QStringLiteral("image/maru.png")));
    DBSeti.programFolder = folder.path();
    // The postcard a practice starts with (addressee's postcode, address
    // and name in columns, the sender's block), and the picture.
    QList<DesignRow> rows;
    for (const StartingLayout &layout : StartingLayouts())
        if (layout.kind == kKind)
            rows = ReadDesignRows(layout.definition);
    rows << DesignRow{QStringLiteral("maru"), QStringLiteral("位置=明細部,左=8.00,上=8.00,高=20.00,幅=20.00,データ=maru.png"),
                      QStringLiteral("画像")};
    request.layout = PrintJobParameter{kKind, 1, QStringLiteral("宛名葉書")};
    request.parameterText = WriteDesignRows(rows);

    DbSession noDatabase; // the preview alone, without one
    TInsatSet1F window(request, WindowContext{noDatabase, kihon, loginSession, DBSeti});
    window.resize(1100, 760);
    int control = -1;
    for (int r = 0; r < window.design().count() && control < 0; ++r)
        if (window.design().row(r).isControl())
            control = r;
    if (control < 0 || !window.preview()) {
        bench::out() << "the postcard layout has no control" << Qt::endl;
        return 1;
    }
    bool pictured = false;
    for (const DrawOp &op : window.preview()->document().page(0).ops)
        pictured = pictured || op.kind == DrawOp::Kind::Image;
    if (!pictured) {
        bench::out() << "the postcard's picture was not set" << Qt::endl;
        return 1;
    }
    if (window.preview()->document().page(0).ops.size() < 2) {
        bench::out() << "the postcard's page draws nothing but its picture" << Qt::endl;
        return 1;
    }
    window.goToRow(control);

    // The redraw and the painting alone timed in turn, so a busy machine
    // weighs on both alike.
    PrintPageView *view = pageView(window.preview());
    const PrintDocument &document = window.preview()->document();
    const qsizetype operations = document.page(0).ops.size();
    const QSize size = view->sizeHint();
    const double scale = 100 / 100.0 * view->logicalDpiX() / 2540.0;
    int step = 100;
    const auto [redraw, painted] = bench::timedInTurn(
        runs,
        [&] {
            step = -step;   // back and forth, so the layout stays where it was
            window.nudgeCurrent(step, 0);
            QImage image(view->sizeHint(), QImage::Format_ARGB32_Premultiplied);
            view->render(&image);
        },
        [&] {
            // The same page, composed once, painted alone at the same size.
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            painter.fillRect(image.rect(), Qt::white);
            painter.scale(scale, scale);
            RenderPage(painter, document.page(0));
        });

    // Where the time goes. The preview's own part: the changed layout read,
    // composed and painted in the same preview, without the designer's grid
    // and memo.
    PrintLayoutDesign moved = window.design();
    moved.nudge(control, 100, 0);
    const QStringList lines[2] = {DesignRowLines(window.design().rows()), DesignRowLines(moved.rows())};
    const QString texts[2] = {DesignPreviewParameter(kKind, window.design().rows()),
                              DesignPreviewParameter(kKind, moved.rows())};
    int which = 0;
    const double previewOnly = bench::timed(runs, [&] {
        which = 1 - which;
        window.preview()->recompose(kKind, lines[which], request.recordData);
        QImage image(view->sizeHint(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
    });
    // The composition of the page alone.
    PrintComposerServices services;
    services.imageFolder = folder.filePath(QStringLiteral("image"));
    const double composed = bench::timed(runs, [&] {
        PrintDocument doc;
        PrintComposer composer(doc, services);
        composer.read(texts[0], request.recordData);
        composer.compose();
    });

    bench::out() << "Designer live preview, full postcard (" << operations << " drawing operations)"
                 << Qt::endl;
    bench::goalRow(QStringLiteral("one property changed, preview redrawn"), redraw, QStringLiteral("page painted alone"),
                   painted, 2, 50);
    bench::row(QStringLiteral("(the preview's part: read, composed, painted)"), previewOnly,
               QStringLiteral("page painted alone"), painted);
    bench::row(QStringLiteral("(of which the page composed)"), bench::ms(composed), QString());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    return 0;
}
