#pragma once
// What the add window of a login user (kind "サーバーユーザー設定") is
// handed: the sortno the new user takes. It answers the new user's id once
// the user is stored, nothing when it was closed without adding.

#include "core/helpers/ParamText.h"

#include <QString>

namespace quenlar {

struct LoginUserRequest {
    int sortno = 0;

    using Answer = qint64;
    static QString kindWord() { return QStringLiteral("サーバーユーザー設定"); }

    QString toText() const { return QString::number(sortno); }
    static LoginUserRequest fromText(const QString &parameterText) { return {StrToIntSafe(parameterText)}; }
    bool operator==(const LoginUserRequest &) const = default;
};

} // namespace quenlar
