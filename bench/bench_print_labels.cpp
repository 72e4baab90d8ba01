// Composing 1,000 address labels with the default label layout and writing
// them to PDF, beside a floor: QPdfWriter drawing the same texts directly at
// fixed places. With "--sample <folder>" it also writes the default postcard
// and label layouts with sample addresses as PDF files to look at.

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

} // namespace

int main(int argc, char **argv)
{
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

    const int count = 1000;
    const QString records = handOver(count);
    QTemporaryDir dir;

    // Warm the font caches once so neither run pays for them alone.
    writeSample(QStringLiteral("タックシール"), 12, dir.filePath(QStringLiteral("warm.pdf")));

    QElapsedTimer timer;
    timer.start();
    PrintDocument doc;
    PrintComposer composer(doc, services());
    composer.read(parameterOf(QStringLiteral("タックシール")), records);
    composer.compose();
    const qint64 composeMs = timer.elapsed();
    WritePdf(doc, dir.filePath(QStringLiteral("labels.pdf")));
    const qint64 totalMs = timer.elapsed();

    // Floor: the same texts drawn straight onto a PDF writer, 12 labels a sheet.
    timer.restart();
    {
        QPdfWriter writer(dir.filePath(QStringLiteral("floor.pdf")));
        writer.setResolution(1200);
        writer.setPageLayout(doc.pageLayout());
        QPainter painter(&writer);
        const double s = writer.logicalDpiX() / 2540.0;
        QFont font = PrintFont(QStringLiteral("ＭＳ ゴシック"), 450, false);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && i % 12 == 0)
                writer.newPage();
            const PrintRecord r = addressRecord(i);
            const int cell = i % 12;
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
    const qint64 floorMs = timer.elapsed();

    std::printf("labels: %d records, %d pages\n", count, doc.pageCount());
    std::printf("compose only:            %6lld ms\n", static_cast<long long>(composeMs));
    std::printf("compose + write PDF:     %6lld ms\n", static_cast<long long>(totalMs));
    std::printf("floor (direct QPdfWriter): %4lld ms\n", static_cast<long long>(floorMs));
    return 0;
}
