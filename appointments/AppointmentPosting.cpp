/*
 * Opens record input forms through the form dispatcher to post an appointment as a treatment, with
 * an optional new chief complaint first. Each form gets the appointment's date, and only an answer
 * with a positive, undeleted id counts as added, so a chain of forms stops at the first one that
 * adds nothing.
 */
#include "appointments/AppointmentPosting.h"

#include "appointments/AppointmentBook.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/dialogs/FormDispatcher.h"

#include <optional>

namespace quenlar::appointmentposting {

namespace {
// The id of the record the form added; nothing when it added none.
std::optional<int> openRecordForm(RecordRequest request, int date)
{
    request.date = date;
    const std::optional<RecordRequest::Answer> answer = FormDispatcher::instance().open(request);
    // No answer, a deleted record and an id of 0 or below all read as nothing added, so a
    // cancelled form never hands back an id.
    if (!answer || answer->deleted || answer->id <= 0)
        return std::nullopt;
    return answer->id;
}
} // namespace

void notice(int window)
{
    FormDispatcher::instance().open(appointmentbook::noticeRequest(TeigiGdat[window].windowTitle));
}

bool addTreatment(int kkid, int karteid, int yoteiid, const QString &times, int date)
{
    notice(3);
    return openRecordForm(appointmentbook::treatmentRequest(kkid, karteid, yoteiid, times), date).has_value();
}

bool addChiefComplaintThenTreatment(int kkid, int yoteiid, const QString &times, bool withTimes, int date)
{
    notice(2);
    const std::optional<int> karteid = openRecordForm(
        withTimes ? appointmentbook::newChiefComplaintWithTimesRequest(kkid, times)
                  : appointmentbook::newChiefComplaintRequest(kkid),
        date);
    // The new chief complaint's id becomes the karteid of the treatment; when that form added
    // nothing, the treatment form is never opened.
    if (!karteid)
        return false;
    return addTreatment(kkid, *karteid, yoteiid, times, date);
}

} // namespace quenlar::appointmentposting
