/*
 * Runs the SQL of the login-user table hojo_t through DbSession. Column names enter the statement
 * text only after checkedColumn, or after the identifier and hasColumn tests, and every value is
 * bound. valueFor converts a value to the type that the schema gives its column. insert adds one
 * row inside a transaction and returns the generated idno. save runs all deletes and updates
 * through AllOrNothing, whose mustChange requires each statement to touch a row.
 */
#include "core/admin/LoginUserQueries.h"

#include "core/data/DataModule.h"
#include "core/helpers/TextHelpers.h"
#include "platform/Crypto.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QSqlQuery>

namespace quenlar {

namespace {
const QString kTable = QStringLiteral("hojo_t");
}

QString LoginUserQueries::checkedField(const QString &name)
{
    return m_session.checkedColumn(kTable, name);
}

// A missing table or column counts as Text. A Flag value goes through toBoolTolerant. A string for
// a Date or Number column goes through DigitsOnlyOrZero and toLongLong. An empty Time or
// NullableNumber value binds SQL null.
QVariant LoginUserQueries::valueFor(const QString &column, const QVariant &value)
{
    // Bound by the column's kind, so a text never lands in a number column.
    const TableDef *table = schema::findTable(kTable);
    const ColumnKind kind = table && table->hasColumn(column) ? table->kindOf(column) : ColumnKind::Text;
    switch (kind) {
    case ColumnKind::Flag:
        return toBoolTolerant(value);
    case ColumnKind::Date:
    case ColumnKind::Number:
        return value.typeId() == QMetaType::QString ? QVariant(DigitsOnlyOrZero(value.toString()).toLongLong())
                                                    : QVariant(value.toLongLong());
    case ColumnKind::Time:
    case ColumnKind::NullableNumber:
        return value.toString().isEmpty() ? QVariant() : QVariant(DigitsOnlyOrZero(value.toString()).toLongLong());
    default:
        return value.toString();
    }
}

// Date fields always bind field.date, which is 0 when no date was read, and check fields bind
// their bool. A text field is named only when it is not empty, and a password is bound as
// hashPasswordNoCase of the typed text.
qint64 LoginUserQueries::insert(const QList<LoginUserField> &fields, int sortno)
{
    QStringList columns;
    QVariantList values;
    for (const LoginUserField &field : fields) {
        if (!hasControl(field))
            continue;
        if (isDateField(field.fieldName)) {
            columns << checkedField(field.fieldName);
            values << field.date;
        } else if (isCheckField(field.fieldName)) {
            columns << checkedField(field.fieldName);
            values << field.checked;
        } else if (!field.text.isEmpty()) {
            const QString column = checkedField(field.fieldName);
            columns << column;
            values << (isPasswordField(column) ? QVariant(hashPasswordNoCase(field.text))
                                               : valueFor(column, field.text));
        }
    }
    // sortno is always appended last, so an insert names at least that column.
    columns << QStringLiteral("sortno");
    values << sortno;
    qint64 key = 0;
    m_session.runInTransaction([&] { key = m_session.insertRow(kTable, columns, values, QStringLiteral("idno")); });
    return key;
}

// A name is added only if it is not empty, is a plain identifier, is a column of hojo_t, and is
// not yet listed; it is added in lower case. Given ["koumoku1", "koumoku1", ""], the query is
// "SELECT idno, koumoku1 FROM hojo_t ORDER BY sortno, idno" when koumoku1 is a column.
QList<QSqlRecord> LoginUserQueries::rows(const QStringList &fields)
{
    QStringList columns{QStringLiteral("idno")};
    for (const QString &f : fields)
        if (!f.isEmpty() && isPlainIdentifier(f) && m_session.hasColumn(kTable, f) && !columns.contains(f.toLower()))
            columns << f.toLower();
    QSqlQuery query = m_session.exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                                     + QStringLiteral(" FROM hojo_t ORDER BY sortno, idno"));
    QList<QSqlRecord> list;
    while (query.next())
        list << query.record();
    return list;
}

// Any log_t row whose id equals the idno counts as logged.
bool LoginUserQueries::isLogged(int idno)
{
    return m_session.firstRow(QStringLiteral("SELECT 1 FROM log_t WHERE id = ?"), {idno}).has_value();
}

// Deleted rows only run a DELETE. Other rows skip idno and sortno among their fields and skip an
// empty password. sortno is the row's position counting deleted rows: for [A, B deleted, C], A
// gets 1 and C gets 3. The idno is bound last, for the WHERE clause.
WriteAnswer LoginUserQueries::save(const QList<LoginUserListRow> &rows)
{
    // A user gone from the table makes the list the operator saved another
    // than the one stored: the whole save goes back.
    AllOrNothing writes(m_session);
    return writes.run([&] {
        for (int r = 0; r < rows.size(); ++r) {
            const LoginUserListRow &row = rows.at(r);
            if (row.deleted) {
                writes.mustChange(QStringLiteral("DELETE FROM hojo_t WHERE idno = ?"), {row.idno});
                continue;
            }
            QStringList assignments;
            QVariantList values;
            for (int i = 0; i < row.fields.size() && i < row.values.size(); ++i) {
                const QString column = checkedField(row.fields.at(i));
                if (column == u"idno" || column == u"sortno")
                    continue;
                if (isPasswordField(column)) {
                    const QString typed = row.values.at(i).toString();
                    if (typed.isEmpty())
                        continue;   // kept as stored
                    assignments << column + QStringLiteral(" = ?");
                    values << hashPasswordNoCase(typed);
                    continue;
                }
                assignments << column + QStringLiteral(" = ?");
                values << valueFor(column, row.values.at(i));
            }
            assignments << QStringLiteral("sortno = ?");
            values << r + 1 << row.idno;
            writes.mustChange(QStringLiteral("UPDATE hojo_t SET ") + assignments.join(QStringLiteral(", "))
                                  + QStringLiteral(" WHERE idno = ?"),
                              values);
        }
    });
}

} // namespace quenlar
