/*
 * Converts between the print window's parameter text and PrintParameter in its three shapes, and
 * starts print jobs from a layout's settings row. WritePrintParameter and ReadPrintParameter
 * mirror each other: the reader rebuilds the exact header the writer emits so that it can cut the
 * header off the definition text. StartPrintJob builds a hand-over through PreparePrintJob, which
 * writes the row's definition through WritePrintParameter. It then refuses a print with an empty
 * layout and passes the job to OpenPrintJob, which sends either a designer request or a print
 * request.
 */
#include "printing/definitions/PrintParameter.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"
#include "core/data/ListSettings.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "printing/definitions/PrintDefinition.h"

namespace quenlar {

namespace {

// Every line written here is joined with CR LF, and the reader uses the same separator when it
// rebuilds the header prefix to match.
const QString kCrLf = QStringLiteral("\r\n");
const QString kHeader = QStringLiteral("[印刷定義]");
const QString kKindKey = QStringLiteral("基本定義名=");
const QString kCheckLine = QStringLiteral("印刷チェック=する");

// All listing keys live in the "印刷基本" section, so each lookup of a listing value goes through this
// one helper.
QString listingValue(const QString &text, const QString &key)
{
    return GetSectionValue(text, QStringLiteral("印刷基本"), key);
}

} // namespace

QString WritePrintParameter(const PrintParameter &p)
{
    // The listing shape is written wholly from its fields. Its kind is always kListingKind,
    // whatever p.kind holds, and "コントロール定義=なし" is the one marker ReadPrintParameter tests to
    // recognise this shape.
    if (p.shape == PrintParameter::Shape::Listing) {
        const ListingSettings &l = p.listing;
        QStringList lines;
        lines << kHeader << kKindKey + kListingKind << QStringLiteral("コントロール定義=なし")
              << QStringLiteral("[印刷基本]") << QStringLiteral("用紙サイズ=") + StripLineBreaks(l.paperSize)
              << QStringLiteral("上余白=%1").arg(l.top) << QStringLiteral("左余白=%1").arg(l.left)
              << QStringLiteral("右余白=%1").arg(l.right) << QStringLiteral("下余白=%1").arg(l.bottom)
              << QStringLiteral("文字高さ=%1").arg(l.charHeight) << QStringLiteral("高さ=%1").arg(l.lineHeight)
              << QStringLiteral("左右余白=%1").arg(l.innerMargin)
              << QStringLiteral("タイトル=") + StripLineBreaks(l.title)
              << QStringLiteral("タイトル文字高さ=%1").arg(l.titleHeight) << QStringLiteral("[END]")
              << QStringLiteral("[データ]");
        // Each data line is stripped of line breaks so that it stays one line. The closing "[END]"
        // is where the reader stops collecting lines.
        for (const QString &line : p.listingLines)
            lines << StripLineBreaks(line);
        lines << QStringLiteral("[END]");
        return lines.join(kCrLf);
    }
    // The definition is appended as it stands, with its own line breaks. For example, kind "領収設定"
    // with shape Preview and definition "X" gives "[印刷定義]", "基本定義名=領収設定", "印刷チェック=する", "X" on four
    // lines.
    QString text = kHeader + kCrLf + kKindKey + StripLineBreaks(p.kind) + kCrLf;
    if (p.shape == PrintParameter::Shape::Preview)
        text += kCheckLine + kCrLf;
    return text + p.definition;
}

PrintParameter ReadPrintParameter(const QString &text)
{
    PrintParameter p;
    // The kind is read first because both branches use it, and the non-listing branch rebuilds the
    // header from it.
    p.kind = GetSectionValue(text, QStringLiteral("印刷定義"), QStringLiteral("基本定義名"));
    // The shape is decided by this marker alone; any other value, or no such key, leads to the
    // Document or Preview branch below.
    if (GetSectionValue(text, QStringLiteral("印刷定義"), QStringLiteral("コントロール定義")) == QStringLiteral("なし")) {
        p.shape = PrintParameter::Shape::Listing;
        ListingSettings &l = p.listing;
        l.paperSize = listingValue(text, QStringLiteral("用紙サイズ"));
        // Numeric keys pass through CountValue, while the paper size and title are kept as text.
        l.top = CountValue(listingValue(text, QStringLiteral("上余白")));
        l.left = CountValue(listingValue(text, QStringLiteral("左余白")));
        l.right = CountValue(listingValue(text, QStringLiteral("右余白")));
        l.bottom = CountValue(listingValue(text, QStringLiteral("下余白")));
        l.charHeight = CountValue(listingValue(text, QStringLiteral("文字高さ")));
        l.lineHeight = CountValue(listingValue(text, QStringLiteral("高さ")));
        l.innerMargin = CountValue(listingValue(text, QStringLiteral("左右余白")));
        l.title = listingValue(text, QStringLiteral("タイトル"));
        l.titleHeight = CountValue(listingValue(text, QStringLiteral("タイトル文字高さ")));
        // Data lines run from the line after the first "[データ]" up to the next "[END]" or the end
        // of the text. Without "[データ]", listingLines stays empty.
        const QStringList lines = SplitLines(text);
        const int data = lines.indexOf(QStringLiteral("[データ]"));
        if (data >= 0) {
            for (int i = data + 1; i < lines.size() && lines.at(i) != QStringLiteral("[END]"); ++i)
                p.listingLines << lines.at(i);
        }
        return p;
    }
    // The check line "印刷チェック=する" is the only difference between Preview and Document.
    p.shape = GetSectionValue(text, QStringLiteral("印刷定義"), QStringLiteral("印刷チェック")) == QStringLiteral("する")
                  ? PrintParameter::Shape::Preview
                  : PrintParameter::Shape::Document;
    // The definition follows the header lines; a text of another form is
    // read whole (the window reads every line of it).
    QString head = kHeader + kCrLf + kKindKey + p.kind + kCrLf;
    if (p.shape == PrintParameter::Shape::Preview)
        head += kCheckLine + kCrLf;
    // The header is cut only when the text begins with exactly the header the writer would produce
    // for this kind and shape.
    p.definition = text.startsWith(head) ? text.mid(head.size()) : text;
    return p;
}

PrintJobHandOver PreparePrintJob(const PrintJobParameter &parameter, const QString &recordData,
                                 const std::function<QString(int idno)> &definitionOfRow, bool printChangeMode)
{
    PrintJobHandOver job;
    job.layout = parameter;
    const QString kind = parameter.kind;
    const int idno = parameter.idno;
    job.handOver = recordData;
    // The window kind comes from the mode alone. OpenPrintJob later chooses the designer by
    // comparing it with PrintDesignRequest::kindWord().
    job.windowKind = printChangeMode ? QStringLiteral("印刷設定") : QStringLiteral("印刷");
    // With no kind or an IDNO of 0 or below, the job still carries its layout and record data, but
    // ok stays false and exchange stays empty.
    if (kind.isEmpty() || idno <= 0)
        return job;
    PrintParameter p;
    p.kind = kind;
    // An empty callback gives an empty definition. The parameter keeps the default Document shape,
    // so no check line is written.
    p.definition = definitionOfRow ? definitionOfRow(idno) : QString();
    job.exchange = WritePrintParameter(p);
    job.ok = true;
    return job;
}

bool OpenPrintJob(const PrintJobHandOver &job, const QList<qint64> &receiptIds)
{
    // The designer's request result is not used, and false is returned. Only the print request
    // reports whether the receipt ids were recorded, and it counts as false when openRequest
    // returns no value.
    if (job.designs()) {
        openRequest(PrintDesignRequest{job.job()});
        return false;
    }
    return openRequest(PrintRequest{job.job(), receiptIds}).value_or(false);
}

bool StartPrintJob(const PrintJobParameter &printParameter, const QString &recordData)
{
    // The callback reads the definition text of the layout's row from the current settings rows.
    const PrintJobHandOver job = PreparePrintJob(
        printParameter, recordData, [](int idno) { return SettingsRows::current().printSettingText(idno); },
        kihon.printChangeMode);
    // The designer opens on an empty layout; a print needs one.
    if (!job.ok || (!kihon.printChangeMode && !LaysOutAnything(ReadPrintDefinition(job.exchange)))) {
        tell(kNoLayoutMessage);
        return false;
    }
    // The result of OpenPrintJob is discarded here, so true means only that a window was
    // requested.
    OpenPrintJob(job);
    return true;
}

} // namespace quenlar
