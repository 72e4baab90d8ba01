#pragma once
// The print window's parameter text in its three
// shapes, and the steps by which every print feeder starts a print job.
//
//   document:         [印刷定義] / 基本定義名=kind / the definition text
//   designer preview: [印刷定義] / 基本定義名=kind / 印刷チェック=する / the definition
//   plain listing:    [印刷定義] / 基本定義名=データ表印刷 / コントロール定義=なし /
//                     [印刷基本] listing keys [END] / [データ] lines [END]

#include "core/data/PrintRequests.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar {

class SettingsRows;

// Keys of "[印刷基本]"; lengths in hundredths of a millimetre.
struct ListingSettings {
    QString paperSize = QStringLiteral("A4");   // 用紙サイズ: "A4", anything else B5
    int top = 0, left = 0, right = 0, bottom = 0;
    int charHeight = 0;      // 文字高さ
    int lineHeight = 0;      // 高さ
    int innerMargin = 0;     // 左右余白
    QString title;           // タイトル
    int titleHeight = 0;     // タイトル文字高さ
};

struct PrintParameter {
    enum class Shape { Document, Preview, Listing };
    Shape shape = Shape::Document;
    QString kind;            // 基本定義名
    QString definition;      // document and preview: the definition text
    ListingSettings listing;
    QStringList listingLines;
};

inline const QString kListingKind = QStringLiteral("データ表印刷");

QString WritePrintParameter(const PrintParameter &parameter);
PrintParameter ReadPrintParameter(const QString &text);

// ---- starting a print job ----------------------------------------------------

// What the operator hears when a job has no layout to print with, or its
// pages hold nothing: no blank paper is sent to a printer.
inline const QString kNoLayoutMessage = QStringLiteral("印刷設定がありません。");
inline const QString kNothingToPrintMessage = QStringLiteral("印刷する内容がありません。");

// What a caller hands over for one job.
struct PrintJobHandOver {
    QString windowKind;      // "印刷", or "印刷設定" in print-change mode
    QString exchange;        // the parameter text
    QString handOver;        // the print record data
    PrintJobParameter layout;   // the layout the job prints with
    bool ok = false;         // false when the print parameter names no layout

    bool designs() const { return windowKind == PrintDesignRequest::kindWord(); }
    PrintJob job() const { return {exchange, handOver, layout}; }
};

// Steps 1 to 5 of a print job, without touching any window: the print
// parameter (kind,IDNO,title), the record data, the definition from the
// layout's row, the common settings.
PrintJobHandOver PreparePrintJob(const PrintJobParameter &printParameter, const QString &recordData,
                                 const std::function<QString(int idno)> &definitionOfRow,
                                 bool printChangeMode);

// Opens the job's window (the print window or the designer) through the
// dispatcher; nothing opens without one. receiptIds: the treatments a
// receipt is for; true when the print window recorded them.
bool OpenPrintJob(const PrintJobHandOver &job, const QList<qint64> &receiptIds = {});

// The six steps: opens the print window (or the designer in print-change mode) for
// the layout the print parameter names. False (nothing opened, the
// operator told so) when it names no layout or the layout is empty.
bool StartPrintJob(const PrintJobParameter &printParameter, const QString &recordData);

} // namespace quenlar
