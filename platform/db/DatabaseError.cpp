#include "platform/db/DatabaseError.h"

#include <QStringList>

namespace quenlar {

QString operatorDatabaseMessage(const QString &engineMessage)
{
    if (engineMessage.contains(kServerNoAnswer))
        return kServerNoAnswer;
    const QString text = engineMessage.toLower();
    const auto any = [&text](std::initializer_list<const char *> parts) {
        for (const char *part : parts) {
            if (text.contains(QLatin1String(part)))
                return true;
        }
        return false;
    };
    if (any({"readonly", "read-only", "read only", "permission denied", "disk i/o", "disk is full", "disk full",
             "database or disk is full", "no space left", "unable to open database"}))
        return QStringLiteral("データベースに書き込めません。");
    if (any({"no such column", "no such table", "malformed", "not a database", "does not exist",
             "has no column", "schema"})
        || engineMessage.contains(QStringLiteral("列がありません")))
        return QStringLiteral("データベースが壊れているか、古い形式です。");
    if (any({"database is locked", "busy", "deadlock", "could not serialize"}))
        return QStringLiteral("データベースが他のパソコンで使用中です。もう一度操作してください。");
    if (any({"connect", "connection", "server closed", "timeout", "timed out", "no route", "refused"}))
        return QStringLiteral("データベースに接続できません。");
    return QStringLiteral("データベースの処理ができませんでした。");
}

} // namespace quenlar
