// Composing address labels and postcards and writing them to PDF, beside a
// floor: QPdfWriter drawing the same texts directly at fixed places, the
// runs of figure and floor taken in turns. 1,000 labels; 5,000 postcards
// with the time until the first page is ready to show (the preview's
// first paint) beside the same floor. Goals: postcards' first page within
// 1 s, 5,000 to PDF within 10 s and within 3x of the floor. With
// "--sample <folder>" it also writes the default postcard and label layouts
// with sample addresses as PDF files to look at. Runs headless by itself.

#include "platform/print/FontMap.h"
#include "platform/print/PrintDocument.h"
#include "printing/compose/PrintComposer.h"
#include "printing/definitions/PrintTemplates.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QImage>
#include <QList>

#include <algorithm>
#include <functional>

#include <cstdio>

using namespace quenlar;

namespace {

PrintRecord addressRecord(int i)
{
    PrintRecord r;
    r.variables = {{QStringLiteral("postcode1"), QStringLiteral("%1").arg(1000000 + i * 37 % 8999999)},
                   {QStringLiteral("jyusyo1"), QStringLiteral("東京都世田谷区桜丘%1-%2-%3").arg(i % 9 + 1).arg(i % 30 + 1).arg(i % 17 + 1)},
                   {QStringLiteral("jyusyo2"), QStringLiteral("さくらハイツ%1号室").arg(100 + i % 400)},
                   {QStringLiteral("jyusyo3"), QString()},
                   {QStringLiteral("namae1"), QStringLiteral("山田 太郎%1").arg(i)}};
    return r;
}

QString handOver(int count)
{
    PrintRecordData data;
    for (int i = 0; i < count; ++i)
        data.records << addressRecord(i);
    return WritePrintRecordData(data);
}

QString parameterOf(const QString &kind)
{
    PrintParameter p;
    p.kind = kind;
    p.definition = DefaultPrintDefinition(kind);
    return WritePrintParameter(p);
}

PrintComposerServices services()
{
    PrintComposerServices s;
    s.message = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    s.senderText = [](const QString &) {
        return QStringLiteral("[差出]\r\n郵便番号=1000001\r\n住所1=東京都千代田区千代田1-1\r\n住所2=千代田ビル2階\r\n"
                              "名前1=さくら治療院\r\n電話1=03-1234-5678\r\n[END]");
    };
    return s;
}

bool writeSample(const QString &kind, int records, const QString &path)
{
    PrintDocument doc;
    PrintComposer composer(doc, services());
    composer.read(parameterOf(kind), handOver(records));
    composer.compose();
    return WritePdf(doc, path);
}


double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// Milliseconds of figure and floor, each run in turn, the medians.
std::pair<double, double> inTurns(int runs, const std::function<void()> &figure, const std::function<void()> &floor)
{
    QList<double> a;
    QList<double> b;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        figure();
        a << clock.nsecsElapsed() / 1e6;
        clock.restart();
        floor();
        b << clock.nsecsElapsed() / 1e6;
    }
    return {medianOf(a), medianOf(b)};
}

// The floor: the record's texts drawn straight onto a PDF writer, cells
// pages of cells each, at fixed places in one font.
void plainWriter(const QString &path, const QPageLayout &layout, int count, int cells)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageLayout(layout);
    QPainter painter(&writer);
    const double s = writer.logicalDpiX() / 2540.0;
    QFont font = PrintFont(QStringLiteral("ＭＳ ゴシック"), 450, false);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % cells == 0)
            writer.newPage();
        const PrintRecord r = addressRecord(i);
        const int cell = i % cells;
        const double x = (1100 + (cell % 2) * 9525) * s;
        const double y = (2150 + (cell / 2) * 4233) * s;
        painter.save();
        painter.translate(x, y);
        painter.scale(s, s);
        painter.setFont(font);
        painter.drawText(QPointF(600, 500), QStringLiteral("〒"));
        painter.drawText(QPointF(1100, 500), r.variable(QStringLiteral("postcode1")));
        painter.drawText(QPointF(600, 1500), r.variable(QStringLiteral("jyusyo1")));
        painter.drawText(QPointF(1000, 2100), r.variable(QStringLiteral("jyusyo2")));
        painter.drawText(QPointF(1200, 3300), r.variable(QStringLiteral("namae1")));
        painter.drawText(QPointF(7400, 3300), QStringLiteral("様"));
        painter.restore();
    }
}

void printRow(const char *what, double figure, const char *floorName, double floor, const QString &goal)
{
    std::printf("  %-40s %9.1f ms   floor %s %9.1f ms  (%.2fx)  %s\n", what, figure, floorName, floor,
                floor > 0 ? figure / floor : 0.0, qPrintable(goal));
}

} // namespace

int main(int argc, char **argv)
{
    // Headless wherever it runs: the pages never reach a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sample = int(args.indexOf(QStringLiteral("--sample")));
    if (sample >= 0 && sample + 1 < args.size()) {
        const QString folder = args.at(sample + 1);
        QDir().mkpath(folder);
        const bool ok = writeSample(QStringLiteral("葉書設定"), 2, folder + QStringLiteral("/postcard.pdf"))
                        && writeSample(QStringLiteral("タックシール"), 14, folder + QStringLiteral("/labels.pdf"));
        std::printf("samples %s in %s\n", ok ? "written" : "FAILED", qPrintable(folder));
        return ok ? 0 : 1;
    }
    const int runs = 3;
    QTemporaryDir dir;
    // Warm the font caches once so neither run pays for them alone.
    writeSample(QStringLiteral("タックシール"), 12, dir.filePath(QStringLiteral("warm.pdf")));
    writeSample(QStringLiteral("葉書設定"), 2, dir.filePath(QStringLiteral("warm2.pdf")));

    // 1,000 labels, 12 a sheet.
    {
        const int count = 1000;
        const QString records = handOver(count);
        int pages = 0;
        QPageLayout layout;
        {
            PrintDocument doc;
            PrintComposer composer(doc, services());
            composer.read(parameterOf(QStringLiteral("タックシール")), records);
            layout = doc.pageLayout();
        }
        const auto [labels, floor] = inTurns(runs, [&] {
            PrintDocument doc;
            PrintComposer composer(doc, services());
            composer.read(parameterOf(QStringLiteral("タックシール")), records);
            composer.compose();
            WritePdf(doc, dir.filePath(QStringLiteral("labels.pdf")));
            pages = doc.pageCount();
        }, [&] { plainWriter(dir.filePath(QStringLiteral("floor.pdf")), layout, count, 12); });
        std::printf("labels: %d records, %d pages\n", count, pages);
        printRow("compose + write PDF", labels, "QPdfWriter", floor, QString());
    }

    // 5,000 postcards, one a page.
    {
        const int count = 5000;
        const QString records = handOver(count);
        const QString parameter = parameterOf(QStringLiteral("葉書設定"));
        QPageLayout layout;
        {
            PrintDocument doc;
            PrintComposer composer(doc, services());
            composer.read(parameter, records);
            layout = doc.pageLayout();
        }
        // Ready to show: read, composed as far as the preview needs, and the
        // first page painted as the preview paints it.
        const auto [first, floorFirst] = inTurns(runs, [&] {
            PrintDocument doc;
            PrintComposer composer(doc, services());
            composer.read(parameter, records);
            composer.compose();
            QImage image(doc.paperWidth() / 10, doc.paperHeight() / 10, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(0.1, 0.1);
            RenderPage(painter, doc.page(0));
        }, [&] { plainWriter(dir.filePath(QStringLiteral("floor1.pdf")), layout, 1, 1); });
        int pages = 0;
        const auto [pdf, floor] = inTurns(runs, [&] {
            PrintDocument doc;
            PrintComposer composer(doc, services());
            composer.read(parameter, records);
            composer.compose();
            WritePdf(doc, dir.filePath(QStringLiteral("postcards.pdf")));
            pages = doc.pageCount();
        }, [&] { plainWriter(dir.filePath(QStringLiteral("floor.pdf")), layout, count, 1); });
        std::printf("postcards: %d records, %d pages\n", count, pages);
        printRow("first page ready to show", first, "one page", floorFirst,
                 first <= 1000 ? QStringLiteral("meets: within 1 s") : QStringLiteral("MISSES: within 1 s"));
        const bool meets = pdf <= 10000 && pdf <= 3 * floor;
        printRow("compose + write PDF", pdf, "QPdfWriter", floor,
                 (meets ? QStringLiteral("meets") : QStringLiteral("MISSES")) + QStringLiteral(": within 10 s and 3x"));
    }
    return 0;
}
