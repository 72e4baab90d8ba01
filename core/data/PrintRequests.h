#pragma once
// What the print window ("印刷") and the print-layout designer ("印刷設定")
// are handed for one job: the window's parameter text, the print record data
// and the layout the job prints with (PrintJobParameter: kind, row, title).
// Every feature prints, so these live down here.

#include "core/data/FormRequests.h"
#include "core/helpers/ParamText.h"

#include <QList>
#include <QString>

#include <variant>

namespace quenlar {

struct PrintJob {
    QString parameterText{};   // a layout, the designer's preview or a listing
    QString recordData{};      // the print record data
    PrintJobParameter layout{};   // its title names the job
    // The print settings the designer takes its templates and block layouts
    // from: the claim form hands its own; empty, the common print settings.
    QString windowSettings{};

    bool operator==(const PrintJob &) const = default;
};

// A receipt's print hands the treatments it is for: asked at closing, the
// window gives them a receipt number and answers true.
struct PrintRequest : PrintJob {
    QList<qint64> receiptIds{};   // sejyutu_t ids; empty: nothing to record

    using Answer = bool;
    static QString kindWord() { return QStringLiteral("印刷"); }

    // The menus hand over the parameter text alone.
    QString toText() const { return parameterText; }
    static PrintRequest fromText(const QString &text) { return {{.parameterText = text}}; }
};

// The designer answers Stored when it stored or deleted a layout (the main
// menu then offers its layouts again), else Cancelled.
struct PrintDesignRequest : PrintJob {
    using Answer = WriteAnswer;
    static QString kindWord() { return QStringLiteral("印刷設定"); }

    QString toText() const { return parameterText; }
    static PrintDesignRequest fromText(const QString &text) { return {{.parameterText = text}}; }
};

// The data-print settings ("データ印刷設定表"): the fields of how many
// windows' grids it offers (1 to 3; the window bounds it).
struct DataPrintSettingsRequest {
    int windowCount = 3;

    using Answer = std::monostate;   // the window answers nothing
    static QString kindWord() { return QStringLiteral("データ印刷設定表"); }

    QString toText() const { return QString::number(windowCount); }
    static DataPrintSettingsRequest fromText(const QString &text) { return {StrToIntSafe(text)}; }
};

} // namespace quenlar
