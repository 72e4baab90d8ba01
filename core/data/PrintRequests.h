#pragma once
// What the print window ("印刷") and the print-layout designer ("印刷設定")
// are handed for one job: the window's parameter text, the print record data
// and the layout the job prints with (PrintJobParameter: kind, row, title).
// Every feature prints, so these live down here.

#include "core/data/FormRequests.h"

#include <QString>

#include <variant>

namespace quenlar {

struct PrintJob {
    QString parameterText{};   // a layout, the designer's preview or a listing
    QString recordData{};      // the print record data
    PrintJobParameter layout{};   // its title names the job

    bool operator==(const PrintJob &) const = default;
};

// The print window answers nothing.
struct PrintRequest : PrintJob {
    using Answer = std::monostate;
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

} // namespace quenlar
