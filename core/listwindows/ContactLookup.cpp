// Contact fields and the duplicate check of a person.
#include "core/listwindows/ContactLookup.h"

#include "core/data/FieldDefinitions.h"
#include "core/helpers/ParamText.h"
#include "platform/db/DbSession.h"

#include <QSqlRecord>

namespace quenlar {

QList<ContactField> ContactFieldList(DbSession &session, int recordKind, int id)
{
    // Only kinds 1 to 5 index TeigiGdat; any other kind, or a definition without a table or key,
    // gives an empty list.
    if (recordKind < 1 || recordKind > 5)
        return {};
    const Gdat &definition = TeigiGdat[recordKind];
    if (definition.tableName.isEmpty() || definition.keyField.isEmpty())
        return {};
    // The table and key names are checked by the session before they are placed into the SQL,
    // while the id is bound as a parameter.
    const QString table = session.checkedTable(definition.tableName);
    const QString key = session.checkedColumn(table, definition.keyField);
    QStringList fields{QStringLiteral("furigana1"), QStringLiteral("namae1"), QStringLiteral("tel1"),
                       QStringLiteral("tel2"), QStringLiteral("tel3")};
    // Kind 4 gets no postcode or address fields.
    if (recordKind != 4)
        fields << QStringLiteral("postcode1") << QStringLiteral("jyusyo1") << QStringLiteral("jyusyo2")
               << QStringLiteral("jyusyo3");
    const auto row =
        session.firstRow(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + key + QStringLiteral("=?"),
                         {id});
    // No matching row gives an empty list rather than fields with empty values.
    if (!row)
        return {};
    QList<ContactField> result;
    for (const QString &field : fields) {
        const QVariant value = row->value(field);
        // A NULL column becomes an empty text, so every listed field is returned.
        result << ContactField(field, value.isNull() ? QString() : value.toString());
    }
    return result;
}

QList<ContactField> PatientContactFields(DbSession &session, int kkid)
{
    static const QStringList fields{QStringLiteral("furigana1"), QStringLiteral("namae1"), QStringLiteral("tel1"),
                                    QStringLiteral("tel2"), QStringLiteral("tel3"), QStringLiteral("postcode1"),
                                    QStringLiteral("jyusyo1"), QStringLiteral("jyusyo2"), QStringLiteral("jyusyo3")};
    const auto row = session.firstRow(QStringLiteral("SELECT ") + fields.join(QStringLiteral(", "))
                                          + QStringLiteral(" FROM user_t WHERE kkid = ?"),
                                      {kkid});
    if (!row)
        return {};
    QList<ContactField> result;
    // Values are read by position, which matches the order of the SELECT list.
    for (int i = 0; i < fields.size(); ++i)
        result << ContactField(fields.at(i), row->value(i).toString());
    return result;
}

bool FindDuplicatePerson(DbSession &session, const QString &reading, const QString &name, int skipId,
                         int recordKind)
{
    // Without both a reading and a name, no query is run and no duplicate is reported.
    if (reading.isEmpty() || name.isEmpty())
        return false;
    // Kinds 1 and 4 are looked up in user_t by kkid; every other kind in tel_t by telid.
    const bool patients = recordKind == 1 || recordKind == 4;
    const QString table = patients ? QStringLiteral("user_t") : QStringLiteral("tel_t");
    const QString key = patients ? QStringLiteral("kkid") : QStringLiteral("telid");
    QString sql = QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE furigana1=? AND namae1=?");
    QVariantList values{reading, name};
    // A positive skipId leaves the record being edited out: skipId 12 with kind 1 adds "AND
    // kkid<>?" with 12 bound.
    if (skipId > 0) {
        sql += QStringLiteral(" AND ") + key + QStringLiteral("<>?");
        values << skipId;
    }
    // Only whether a row exists matters, so one row is enough.
    return session.firstRow(sql + QStringLiteral(" LIMIT 1"), values).has_value();
}

} // namespace quenlar
