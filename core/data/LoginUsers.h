#pragma once
// The login users of a client (hojo_t): who may log in and with which
// password. Only active users (chk1) count, in the order the login numbers
// them (sortno, then IDNO); a user is known by the IDNO, so a user added
// meanwhile shifts no one. Passwords are kept as hashes; one found in the
// clear is accepted once and then replaced by its hash.

#include <QList>
#include <QString>

#include <optional>

namespace quenlar {

class DbSession;

// One active login user. The password is its stored form.
struct LoginUser {
    int number = 0;   // IDNO
    QString password;
    QString name;
};

class LoginUsers
{
public:
    explicit LoginUsers(DbSession &session) : m_session(session) {}

    // The active users in login order.
    QList<LoginUser> active();
    // The active user of that IDNO; none for an inactive or unknown one.
    std::optional<LoginUser> activeByKey(int key);
    // The IDNO of the first active user (in login order) whose password the
    // typed text is, letter case not counting; 0 when it is nobody's.
    int keyOfPassword(const QString &typed);

private:
    DbSession &m_session;
};

} // namespace quenlar
