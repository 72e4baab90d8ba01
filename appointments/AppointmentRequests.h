#pragma once
// What the appointment book's own settings windows are handed and answer:
// the closed days ("休診日設定") and the patient list settings
// ("予定時患者一覧表設定"). Only the book opens them.

#include "core/data/FormRequests.h"

#include <QString>

#include <variant>

namespace quenlar {

// Nothing handed over; Stored when a closed day was stored or deleted.
struct ClosedDaysRequest {
    using Answer = WriteAnswer;
    static QString kindWord() { return QStringLiteral("休診日設定"); }
    QString toText() const { return {}; }
    static ClosedDaysRequest fromText(const QString &) { return {}; }
};

// Nothing handed over, nothing answered.
struct AppointmentListSettingsRequest {
    using Answer = std::monostate;
    static QString kindWord() { return QStringLiteral("予定時患者一覧表設定"); }
    QString toText() const { return {}; }
    static AppointmentListSettingsRequest fromText(const QString &) { return {}; }
};

} // namespace quenlar
