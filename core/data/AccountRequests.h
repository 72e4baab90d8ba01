#pragma once
// What the totals window ("集計") and the itemised receipts' period dialog
// ("明細付領収書期間入力") are handed, and what the period dialog answers.
// The main window and the data table open them too, so they live down here.

#include "core/data/FormRequests.h"

#include <QList>
#include <QString>

#include <variant>

namespace quenlar {

// ---- the totals window ("集計") ------------------------------------------------
struct TotalsRequest {
    int kind = 1;   // 1 to 3; anything else opens the first

    using Answer = std::monostate;   // the window answers nothing
    static QString kindWord() { return QStringLiteral("集計"); }

    QString toText() const { return QString::number(kind); }
    static TotalsRequest fromText(const QString &parameterText);
    bool operator==(const TotalsRequest &) const = default;
};

// ---- the period dialog ("明細付領収書期間入力") -----------------------------------
// Two dates, yyyymmdd each, from before to.
struct PeriodAnswer {
    int from = 0;
    int to = 0;
    bool operator==(const PeriodAnswer &) const = default;
};

// Totals mode: start and end date, answered. Receipt mode (the data table's
// itemised receipts): start, end and print date for the marked patients,
// then the list window; nothing is answered.
struct PeriodRequest {
    bool receipt = false;
    QString patientList{};   // receipt mode: the marked patients (ItemisedReceipt.h)

    using Answer = PeriodAnswer;
    static QString kindWord() { return QStringLiteral("明細付領収書期間入力"); }

    // Receipt mode is the patient list; totals mode has no text.
    QString toText() const { return receipt ? patientList : QString(); }
    static PeriodRequest fromText(const QString &parameterText)
    {
        return {.receipt = !parameterText.isEmpty(), .patientList = parameterText};
    }
    bool operator==(const PeriodRequest &) const = default;
};

// ---- the receipt of one person ("領収書") ----------------------------------------
struct ReceiptRequest {
    QString title{};
    QString name{};
    QString amount{};
    PrintJobParameter layout{};   // the layout the receipt prints with
    // The treatments the receipt is for (sejyutu_t ids), recorded as
    // receipted when it is printed; empty: nothing to record. Typed only.
    QList<qint64> treatmentIds{};

    // True when the treatments were recorded.
    using Answer = bool;
    static QString kindWord() { return QStringLiteral("領収書"); }

    // The comma list title, name, amount, each item percent-escaped.
    QString toText() const;
    static ReceiptRequest fromText(const QString &parameterText);
    bool operator==(const ReceiptRequest &) const = default;
};

// ---- the appointment receipts ("予定_領収書設定") -----------------------------------
// One receipt per checked appointment: the patient's name and its day.
struct AppointmentReceiptItem {
    QString name{};
    int date = 0;   // yyyymmdd
    bool operator==(const AppointmentReceiptItem &) const = default;
};

struct AppointmentReceiptRequest {
    QList<AppointmentReceiptItem> items{};

    using Answer = std::monostate;   // the window answers nothing
    static QString kindWord() { return QStringLiteral("予定_領収書設定"); }

    // The comma list of name;yyyymmdd, names percent-escaped.
    QString toText() const;
    static AppointmentReceiptRequest fromText(const QString &parameterText);
    bool operator==(const AppointmentReceiptRequest &) const = default;
};

} // namespace quenlar
