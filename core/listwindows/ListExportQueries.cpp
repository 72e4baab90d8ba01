/*
 * Reads the address export of listed persons. ReadAddressRecords chooses the field definitions by
 * table name, keeps the fields of AddressExportFields that the definition holds and the table has,
 * and records their titles. It then runs one keyed SELECT per id in the order given and collects
 * each found row's values in the kept fields' order, skipping an id with no row.
 */
#include "core/listwindows/ListExportQueries.h"

#include "core/data/FieldDefinitions.h"
#include "platform/db/DbSession.h"

#include <QSqlRecord>

namespace quenlar {

QStringList AddressExportFields()
{
    return {QStringLiteral("furigana1"), QStringLiteral("namae0"),    QStringLiteral("namae1"),
            QStringLiteral("tel1"),      QStringLiteral("tel2"),      QStringLiteral("tel3"),
            QStringLiteral("postcode1"), QStringLiteral("jyusyo1"),   QStringLiteral("jyusyo2"),
            QStringLiteral("jyusyo3"),   QStringLiteral("email1")};
}

AddressRecords ReadAddressRecords(DbSession &session, const QString &table, const QList<int> &ids)
{
    // tel_t reads definition kind 5; any other table reads kind 1.
    const int kind = table.compare(QStringLiteral("tel_t"), Qt::CaseInsensitive) == 0 ? 5 : 1;
    const Gdat &definition = TeigiGdat[kind];
    const QString checkedTable = session.checkedTable(table);
    const QString key = session.checkedColumn(checkedTable, definition.keyField);
    const QStringList wanted = AddressExportFields();

    QList<const mmc *> columns;
    AddressRecords records;
    for (const mmc &field : definition.fields) {
        if (wanted.contains(field.fieldName.toLower()) && session.hasColumn(checkedTable, field.fieldName)) {
            columns << &field;
            records.titles << FieldTitle(field);
        }
    }
    const QString sql = QStringLiteral("SELECT ") + wanted.join(u',') + QStringLiteral(" FROM ") + checkedTable
        + QStringLiteral(" WHERE ") + key + QStringLiteral("=?");
    for (int id : ids) {
        const auto row = session.firstRow(sql, {id});
        if (!row)
            continue;
        QStringList values;
        for (const mmc *field : columns) {
            // Values are read back by the lower-case field name, the same spelling the SELECT
            // lists.
            const QVariant value = row->value(field->fieldName.toLower());
            values << (value.isNull() ? QString() : value.toString());
        }
        records.rows << values;
    }
    return records;
}

} // namespace quenlar
