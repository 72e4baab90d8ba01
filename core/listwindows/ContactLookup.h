#pragma once
// Contact fields of a person and the duplicate check of a new person, shared
// by the patient, appointment and phone-book windows.

#include "core/data/FormRequests.h"

#include <QList>
#include <QString>

namespace quenlar {

class DbSession;

// The contact fields of the record of that kind and key: furigana1, namae1,
// tel1 to tel3, and for every kind but 4 the postcode and the address lines.
// Empty when no record has that key. A null value gives an empty text.
QList<ContactField> ContactFieldList(DbSession &session, int recordKind, int id);

// The contact fields a patient's appointment takes over: furigana1, namae1,
// tel1 to tel3, postcode1 and jyusyo1 to jyusyo3 of the patient (user_t),
// null values as empty texts; empty when no patient has that key.
QList<ContactField> PatientContactFields(DbSession &session, int kkid);

// True when another person of the kind's table (user_t for kinds 1 and 4,
// tel_t otherwise) has exactly this reading and name; skipId above 0 is the
// key of the record being corrected (kkid, or telid in the phone book).
// False when the reading or the name is empty.
bool FindDuplicatePerson(DbSession &session, const QString &reading, const QString &name, int skipId,
                         int recordKind);

} // namespace quenlar
