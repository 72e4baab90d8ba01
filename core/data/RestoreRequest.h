#pragma once
// What the restore window (kind "リストア") is handed: whether it restores
// from the automatic backups' folder or from the backup folder. It answers
// nothing; what it restored is told in the window itself.

#include <QString>

#include <variant>

namespace quenlar {

struct RestoreRequest {
    bool fromAutomaticBackups = false;

    using Answer = std::monostate;   // the window answers nothing
    static QString kindWord() { return QStringLiteral("リストア"); }

    QString toText() const { return fromAutomaticBackups ? QStringLiteral("1") : QString(); }
    static RestoreRequest fromText(const QString &parameterText) { return {parameterText.trimmed() == u"1"}; }
    bool operator==(const RestoreRequest &) const = default;
};

} // namespace quenlar
