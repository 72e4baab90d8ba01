/*
 * Reads the active login users from hojo_t through the session and matches a typed password
 * against them. keyOfPassword walks active() in login order. When the match is a stored clear-text
 * password, it writes the hash back in a transaction before returning the IDNO.
 */
#include "core/data/LoginUsers.h"

#include "platform/Crypto.h"
#include "platform/db/DbSession.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quenlar {

QList<LoginUser> LoginUsers::active()
{
    QList<LoginUser> users;
    QSqlQuery query = m_session.exec(
        QStringLiteral("SELECT idno, pass, koumoku1 FROM hojo_t WHERE chk1 = ? ORDER BY sortno, idno"), {true});
    while (query.next())
        users << LoginUser{query.value(0).toInt(), query.value(1).toString(), query.value(2).toString()};
    return users;
}

std::optional<LoginUser> LoginUsers::activeByKey(int key)
{
    // A key of 0 or below returns none without a query.
    if (key <= 0)
        return std::nullopt;
    const std::optional<QSqlRecord> row = m_session.firstRow(
        QStringLiteral("SELECT idno, pass, koumoku1 FROM hojo_t WHERE idno = ? AND chk1 = ?"), {key, true});
    if (!row)
        return std::nullopt;
    return LoginUser{row->value(0).toInt(), row->value(1).toString(), row->value(2).toString()};
}

int LoginUsers::keyOfPassword(const QString &typed)
{
    for (const LoginUser &user : active()) {
        // A user with an empty stored password is skipped, so no typed text, not even an empty
        // one, logs in as that user.
        if (user.password.isEmpty() || !verifyPasswordNoCase(typed, user.password))
            continue;
        if (!isPasswordHash(user.password)) {
            m_session.runInTransaction([&] {
                m_session.exec(QStringLiteral("UPDATE hojo_t SET pass = ? WHERE idno = ?"),
                               {hashPasswordNoCase(typed), user.number});
            });
        }
        return user.number;
    }
    return 0;
}

} // namespace quenlar
