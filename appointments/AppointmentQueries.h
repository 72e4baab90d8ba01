#pragma once
// The SQL of the appointment book (TYoteiF): the appointments of a period
// joined to their patients' current names and phones, the closed-day remark
// of a day, the next and previous dates with appointments, and the link an
// appointment keeps to its patient. (A posted treatment joins the
// appointment's list in the record form's own commit.)
//
// Field names come from the field definitions and are checked against
// yotei_t's columns before they enter a statement; every value is bound.

#include "core/data/FormRequests.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace quenlar {

class DbSession;

// One shown field of the book: its column in yotei_t and its control code.
struct AppointmentField {
    QString name;
    QString controlCode;   // co: E, N, M, C or H
};

// One appointment as the grid shows it: values[i] belongs to field i of the
// query's field list (patient values already put over the appointment's own
// copies where the appointment has a patient).
struct AppointmentRow {
    int yoteiid = 0;
    int kkid = 0;
    int timeline = 0;
    QString sejyutukiroku;
    QStringList values;
};

// Which appointments a fill asks for.
struct AppointmentListRequest {
    QStringList fields;     // shown fields of window 4, in column order
    int from = 0;
    int to = 0;
    int patientId = 0;      // only this patient's appointments when onlyPatient
    bool onlyPatient = false;
};

class AppointmentQueries
{
public:
    explicit AppointmentQueries(DbSession &session) : m_session(session) {}

    // The fields a fill fetches: the shown ones that are real columns of
    // yotei_t, followed by timeline and gikoku1 when they are not among them.
    static QStringList fetchedFields(const QStringList &shownFields);
    // The statement of a fill (exposed for the tests and the benchmark).
    static QString listSql(const QStringList &fetched, bool onlyPatient);

    // The appointments of the period, ordered by date and start time
    // (appointments without a start time first).
    QList<AppointmentRow> appointments(const AppointmentListRequest &request);
    // The remark of a closed day (chk true); empty when the day is open.
    QString closedDayRemark(int date);
    // The nearest date with appointments after `to` (down) or before `from`
    // (up); 0 when there is none. patientId > 0 limits it to that patient.
    int adjacentDate(bool down, int from, int to, int patientId = 0);
    // The patient made from an appointment: NothingStored when the
    // appointment was deleted on another computer meanwhile.
    WriteAnswer setPatient(int yoteiid, int kkid);
    // The largest chief-complaint id of a patient (0 when none).
    int latestChiefComplaint(int kkid);
    // Contact fields of a record of window 1 (patient) or 4 (appointment) as
    // (field, value) pairs; empty when there is no such record.
    QList<std::pair<QString, QString>> contactFields(int window, int id);
    // The date of an appointment; 0 when there is no such appointment.
    int appointmentDate(int yoteiid);

private:
    DbSession &m_session;
};

} // namespace quenlar
