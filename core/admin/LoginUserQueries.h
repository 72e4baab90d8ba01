#pragma once
// The SQL of the login users (hojo_t): the add window's insert, the list of
// the server settings with its save, and the check that keeps a user found
// in the operation log. Field names come from the definitions and are used
// only when they are real columns of hojo_t; every value is bound. A
// password is written only as the hash the login verifies (letter case not
// counting); an empty one leaves the stored password as it is.

#include "core/admin/LoginUserForm.h"
#include "core/data/FormRequests.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quenlar {

class DbSession;

// One row of the user list as the save writes it.
struct LoginUserListRow {
    int idno = 0;
    bool deleted = false;
    // Column name → value: texts as typed, dates yyyymmdd, checks bool.
    // "pass": the new password typed (empty: keep the stored one).
    QStringList fields;
    QVariantList values;
};

class LoginUserQueries
{
public:
    explicit LoginUserQueries(DbSession &session) : m_session(session) {}

    // Adds a user from the add window's fields with that sortno; texts left
    // empty are not named (the column keeps its default), "N" fields go in
    // as numbers. The new user's idno.
    qint64 insert(const QList<LoginUserField> &fields, int sortno);

    // The users in list order: idno and the named columns (unknown names
    // are left out of the statement, their cells stay empty).
    QList<QSqlRecord> rows(const QStringList &fields);

    // True when the operation log names the user.
    bool isLogged(int idno);

    // Deletes the rows marked, updates the others and numbers them (sortno)
    // by their position in the list, deleted rows counted; one transaction,
    // so a failure leaves the old rows and numbering. NothingStored (and
    // nothing written) when a user of the list was deleted on another
    // computer meanwhile.
    WriteAnswer save(const QList<LoginUserListRow> &rows);

private:
    QString checkedField(const QString &name);
    QVariant valueFor(const QString &column, const QVariant &value);

    DbSession &m_session;
};

} // namespace quenlar
