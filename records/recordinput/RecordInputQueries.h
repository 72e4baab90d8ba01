#pragma once
// The SQL of the record input form (TMDatainputF): loading the shown
// record, adding and correcting it, the refusals and the deletion with the
// appointment unlink, the clean-up of the appointment's treatment list and
// the log row, and the change notices to the other computers.
//
// Every command runs in one transaction; its notices are written after the
// commit. What another computer may have changed meanwhile (the record's
// date, the owners a new record hangs on, the records a deletion would
// orphan) is read again inside the writing transaction, with the rows
// locked on PostgreSQL (SQLite holds the write lock from the start). Field
// names come from the definitions and are checked against the table's real
// columns; every value is bound.

#include "core/data/DataModule.h"
#include "records/recordinput/RecordInput.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace quenlar {

class ChangeNoticeService;
class DbSession;

namespace recordinput {

// Table and key field of a record kind (1 to 5); empty outside.
QString tableOfKind(int gindex);
QString keyOfKind(int gindex);

// The record as stored: its own owner ids and date, which the refusals, the
// fiscal-year lock and the unlink go by (never the caller's).
struct RecordOwner {
    bool found = false;
    int kkid = 0;
    int karteid = 0;
    int timeline = 0;
    int yotilinkid = 0;
};

struct LoadedRecord {
    bool found = false;
    QVariantList values;               // in the order of the fields asked for
    QHash<QString, QVariant> patient;  // appointments with a patient: the patient's furigana1, namae1, tel1-3
};

struct WriteRequest : RecordKeys {
    int today = 0;      // the settings record's today (default timeline)
    int currentDate = 0; // the computer's date (kosinbi, torokubi)
    FieldValues values; // field → bound value, in control order
    // The values the form showed at opening: an appointment writes a
    // patient's reading, name or telephone back only where the operator
    // changed it from these, and only over the value they showed.
    QHash<QString, QVariant> shown;
    // A new patient, appointment or phone-book entry: the person asked about
    // as a duplicate (reading as normalised, name), and whether the operator
    // has already answered to register it all the same.
    QString duplicateReading;
    QString duplicateName;
    bool duplicateAccepted = false;
    FiscalYearLock fiscalLock; // a correction of a dated record goes by its stored date
};

struct WriteResult {
    bool written = false;  // false: refused, or the corrected record is gone (deleted elsewhere)
    int id = 0;            // the record added or corrected
    QString refusal;       // why nothing was written (empty: the corrected record is gone)
    // The patient's fields another computer changed meanwhile: kept as
    // stored, not written back.
    QStringList patientFieldsKept;
    // Nothing written: the same person was registered on another computer
    // since the question was asked (or instead of none); ask, then add again
    // with duplicateAccepted.
    bool duplicate = false;
};

struct RemoveResult {
    bool removed = false;
    bool gone = false;     // deleted on another computer meanwhile
    QString refusal;       // "主訴にデータがあります", "施術にデータがあります"
    QString notice;        // the notice sent to the other computers
};

// What a deletion logs (server and client modes).
struct LogEntry {
    int userNumber = 0;
    QString userName;
    int today = 0;
    int time = 0;          // hhnnss
    QString computer;
};

class RecordInputQueries
{
public:
    RecordInputQueries(DbSession &session, int gindex);

    // The stored record's fields in order; yotei_t rows with a patient also
    // give the patient's current contact fields.
    LoadedRecord load(const QStringList &fields, int idno);
    RecordOwner owner(int idno);

    // INSERT … RETURNING: the id of this very row. A record of a patient,
    // chief complaint or appointment that no longer exists is refused.
    // Appointments with a patient write the name, reading and phones the
    // operator changed back into the patient (not over a value another
    // computer changed meanwhile), and a posted treatment joins its
    // appointment's list, in the same transaction; the notice follows the
    // commit. The duplicate check runs again inside it, under the write lock
    // of the table it reads, so two computers registering one person at the
    // same moment do not both go unasked.
    WriteResult add(const WriteRequest &request, ChangeNoticeService *notices);
    // UPDATE of the record idno; written false when no row was changed, or
    // (with a refusal) when the stored date lies outside the fiscal lock.
    WriteResult correct(const WriteRequest &request, ChangeNoticeService *notices);

    // The refusal of a deletion ("主訴にデータがあります", "施術にデータがあります")
    // or empty.
    QString deleteRefusal(int idno, const RecordOwner &owner);
    bool hasAppointments(int kkid);
    // Deletes the record in one transaction that first locks it and asks
    // the refusals again: a posted treatment leaves its appointment's list,
    // a patient's appointments lose their patient, and in server and client
    // modes a log row is written. Then the notices.
    RemoveResult remove(int idno, const LogEntry &log, bool networked, ChangeNoticeService *notices);

    // The remark of a closed day, when the date is marked closed.
    bool closedDay(int date, QString &remark);

private:
    QStringList writePatientBack(int kkid, const FieldValues &values, const QHash<QString, QVariant> &shown);
    RecordOwner lockedOwner(int idno);
    RecordOwner ownerRow(int idno, bool lock);
    QString missingOwner(const WriteRequest &request);
    bool duplicateAppeared(const WriteRequest &request);
    QString column(const QString &field);

    DbSession &m_session;
    int m_gindex;
    QString m_table;
    QString m_key;
};

} // namespace recordinput
} // namespace quenlar
