// The check-change table's fields, rows and writes.

#include "records/datatable/CheckTableQueries.h"

#include "core/data/DataModule.h"
#include "platform/db/DatabaseError.h"
#include "records/datatable/DataTableCells.h"

#include <QSqlQuery>

namespace quenlar {

// Goes through the wanted names in their fixed order and stops at the first definition whose name
// matches without regard to case. The break comes whether or not user_t has the column, so a name
// defined twice still yields at most one field. Each field keeps the lower-case wanted name, which
// rows() and setFlag() put into SQL.
QList<CheckTableField> CheckTableQueries::fields(const Gdat &definitions)
{
    static const QStringList wanted{QStringLiteral("namae1"), QStringLiteral("furigana1"), QStringLiteral("kadouchk"),
                                    QStringLiteral("chk1")};
    QList<CheckTableField> list;
    for (const QString &name : wanted) {
        for (const mmc &field : definitions.fields) {
            if (field.fieldName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (m_session.hasColumn(QStringLiteral("user_t"), name))
                list << CheckTableField{name, FieldTitle(field)};
            break;
        }
    }
    return list;
}

QList<CheckTableRow> CheckTableQueries::rows(const QList<CheckTableField> &fields)
{
    QStringList select;
    for (const CheckTableField &f : fields)
        select << QStringLiteral("user_t.") + f.name;
    select << QStringLiteral("user_t.kkid");
    // The fields come first and kkid last, so q.value(i) is field i and kkid sits at index
    // fields.size(); kkid as the second key keeps rows of one reading in a fixed order.
    QSqlQuery q = m_session.exec(QStringLiteral("SELECT ") + select.join(QStringLiteral(", "))
                                 + QStringLiteral(" FROM user_t ORDER BY user_t.furigana1, user_t.kkid"));
    QList<CheckTableRow> rows;
    while (q.next()) {
        CheckTableRow row;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant value = q.value(i);
            row.cells << (fields.at(i).flag() ? (flagValue(value) ? QStringLiteral("●") : QString())
                                              : (value.isNull() ? QString() : value.toString()));
        }
        row.kkid = q.value(int(fields.size())).toInt();
        rows << row;
    }
    return rows;
}

bool CheckTableQueries::setFlag(const QList<CheckTableField> &fields, const QString &field, int kkid, bool on)
{
    // Only a name listed as a flag gets past this check, so any field text that reaches the UPDATE
    // is one that fields() took from user_t.
    bool listed = false;
    for (const CheckTableField &f : fields)
        listed = listed || (f.name == field && f.flag());
    if (!listed)
        throw DatabaseError(QStringLiteral("チェック項目ではありません:") + field);
    return changedRows(m_session, QStringLiteral("UPDATE user_t SET ") + field + QStringLiteral(" = ? WHERE kkid = ?"),
                       {on, kkid})
        > 0;
}

} // namespace quenlar
