#pragma once
// The SQL of the list windows' address export: the address fields of the
// listed persons, read from the patients' or the phone book's table.
//
// The table name is checked against the real tables, the fields against
// its columns; the keys are bound.

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

class DbSession;

// The fields of an address export.
QStringList AddressExportFields();

// The exported fields that the record kind defines and the table has, in
// the definitions' order: their titles, and per record found their values
// (a NULL as an empty text).
struct AddressRecords {
    QStringList titles;
    QList<QStringList> rows;
};

// The address records with these keys in the table (tel_t reads the phone
// book's definitions, any other table the patients'), in key order as given;
// a key without a record is left out.
AddressRecords ReadAddressRecords(DbSession &session, const QString &table, const QList<int> &ids);

} // namespace quenlar
