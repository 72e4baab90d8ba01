#pragma once
// Posting an appointment to a treatment record, through the record input
// form opened by kind: the treatment added to the latest chief complaint,
// or a new chief complaint first and then the treatment. Used by the
// appointment book and its posting choice (TYoyakutenkibtnF).
//
// Each form answers its own call, so a form cancelled after an earlier one
// succeeded never reads as a success, and a cancelled chief complaint never
// lends its id to a treatment. date: the appointment's day, which the new
// records start at (0: today).

#include <QString>

namespace quenlar {

namespace appointmentposting {

// The notice shown before a new record of a window (title of window 2 or 3).
void notice(int window);
// The treatment form for the chief complaint; true when it was registered.
bool addTreatment(int kkid, int karteid, int yoteiid, const QString &times, int date);
// A new chief complaint (the form carries krid=0 and the times when
// withTimes), then the treatment on it; true when the treatment was registered.
bool addChiefComplaintThenTreatment(int kkid, int yoteiid, const QString &times, bool withTimes, int date);

} // namespace appointmentposting
} // namespace quenlar
