#pragma once
// The check-change table's SQL (TMain_chkhenjoF): every patient with the
// name, the reading, the active flag and check field 1, and the switch of
// one flag written at once.
//
// Titles, SELECT and columns come from one list: the fields the patient
// definitions contain and user_t really has, so a field missing from either
// never shifts a title or breaks the query.

#include "core/data/FieldDefinitions.h"
#include "platform/db/DbSession.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

struct CheckTableField {
    QString name;
    QString title;
    bool flag() const { return name.contains(QStringLiteral("chk")); }
};

struct CheckTableRow {
    int kkid = 0;
    QStringList cells;   // one per field; a flag as "●" or empty
};

class CheckTableQueries
{
public:
    explicit CheckTableQueries(DbSession &session) : m_session(session) {}

    // The listed fields, in the order namae1, furigana1, kadouchk, chk1.
    QList<CheckTableField> fields(const Gdat &patientDefinitions);
    // Every patient by reading.
    QList<CheckTableRow> rows(const QList<CheckTableField> &fields);
    // Writes a flag of one patient; the field must be a listed flag.
    // Database errors throw.
    // False when nothing was written: the patient is gone (deleted on
    // another computer).
    bool setFlag(const QList<CheckTableField> &fields, const QString &field, int kkid, bool on);

private:
    DbSession &m_session;
};

} // namespace quenlar
