#pragma once
// What the record windows are handed and what they give back: the simple
// extraction, the extraction list, the data table, the check-change table,
// the phone book, the postal dictionary and the dial window. Each request's text writer and reader stand side by
// side, for the menus that name a kind word and a text.

#include "core/data/FormRequests.h"

#include <QString>

#include <variant>

namespace quenlar {

// ---- the simple extraction ("簡易抽出") ---------------------------------------
struct QuickExtractionRequest {
    int gindex = 0;   // what is searched: 1 patients, 4 appointments, 5 the phone book
    int date = 0;     // the day a new appointment starts at (0: today)

    // The record the opener puts its cursor on: the patient chosen in the
    // list, or the record added in the window the search led to; nothing
    // when none was.
    using Answer = int;
    static QString kindWord() { return QStringLiteral("簡易抽出"); }

    QString toText() const;
    static QuickExtractionRequest fromText(const QString &parameterText);
    bool operator==(const QuickExtractionRequest &) const = default;
};

// ---- the extraction list ("抽出一覧表") ---------------------------------------
struct ExtractionListRequest {
    // 命令 (抽出, 予約時, 患者簡易), gindex, 種別, 対象 and 前置き of the list.
    RecordRequest list{};
    // The work table the list reads, with the counts its run kept beside
    // it; empty: this computer's own.
    QString workTable{};

    struct Answer {
        int patientId = 0;             // the patient chosen (a candidate list)
        bool closeConditions = false;  // the conditions window closes too
        bool operator==(const Answer &) const = default;
    };
    static QString kindWord() { return QStringLiteral("抽出一覧表"); }

    QString toText() const { return list.toText(); }
    static ExtractionListRequest fromText(const QString &parameterText) { return {RecordRequest::fromText(parameterText), {}}; }
    bool operator==(const ExtractionListRequest &) const = default;
};

// ---- the data table ("データ表") ---------------------------------------------
struct DataTableRequest {
    int patientId = 0;   // the patient the cursor starts on (from an appointment); 0: the first row
    // Opened from a quick extraction: the table lists the patients marked
    // in its work table and says so in its caption.
    bool quickExtraction = false;
    QString extractionTable{};

    // The record the table's form last added or wrote; nothing when the
    // table wrote none.
    using Answer = int;
    static QString kindWord() { return QStringLiteral("データ表"); }

    QString toText() const;
    static DataTableRequest fromText(const QString &parameterText);
    bool operator==(const DataTableRequest &) const = default;
};

// ---- the check-change table ("チェック変更表") ------------------------------------
struct CheckTableRequest {
    int grid = 1;   // the data table's grid it was opened from

    // Stored once the table wrote a flag; nothing when it wrote none.
    using Answer = WriteAnswer;
    static QString kindWord() { return QStringLiteral("チェック変更表"); }

    QString toText() const { return QString::number(grid); }
    static CheckTableRequest fromText(const QString &parameterText) { return {qMax(1, parameterText.toInt())}; }
    bool operator==(const CheckTableRequest &) const = default;
};

// ---- the phone book ("電話帳") ------------------------------------------------
struct PhoneBookRequest {
    // Opened from a quick extraction: the book lists the entries marked in
    // its work table and offers no extraction of its own.
    bool quickExtraction = false;
    QString extractionTable{};

    // The entry the book's form last added or wrote; nothing when it wrote none.
    using Answer = int;
    static QString kindWord() { return QStringLiteral("電話帳"); }

    QString toText() const { return QString(); }
    static PhoneBookRequest fromText(const QString &) { return {}; }
    bool operator==(const PhoneBookRequest &) const = default;
};

// ---- the postal dictionary ("郵便辞書") ---------------------------------------
struct PostalRequest {
    // The chosen code and address; either may be empty when only the other
    // was asked for.
    struct Answer {
        QString postcode;
        QString address;
        bool operator==(const Answer &) const = default;
    };
    static QString kindWord() { return QStringLiteral("郵便辞書"); }

    QString toText() const { return QString(); }
    static PostalRequest fromText(const QString &) { return {}; }
    bool operator==(const PostalRequest &) const = default;
};

// ---- the dial window ("電話設定") ---------------------------------------------
struct DialRequest {
    QString number{};   // the number shown to dial; empty for one typed in

    // The window dials; it gives nothing back.
    using Answer = std::monostate;
    static QString kindWord() { return QStringLiteral("電話設定"); }

    QString toText() const { return number; }
    static DialRequest fromText(const QString &parameterText) { return {parameterText}; }
    bool operator==(const DialRequest &) const = default;
};

} // namespace quenlar
