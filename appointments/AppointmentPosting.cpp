#include "appointments/AppointmentPosting.h"

#include "appointments/AppointmentBook.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar::appointmentposting {

namespace {
bool openRecordForm(const QString &text)
{
    kihon.okFlag = false;
    FormDispatcher::instance().EtcFormOpen(QStringLiteral("入力フォーム"), text);
    return kihon.okFlag;
}
} // namespace

void notice(int window)
{
    FormDispatcher::instance().open(appointmentbook::noticeRequest(TeigiGdat[window].windowTitle));
}

bool addTreatment(int kkid, int karteid, int yoteiid, const QString &times)
{
    notice(3);
    return openRecordForm(appointmentbook::treatmentText(kkid, karteid, yoteiid, times));
}

bool addChiefComplaintThenTreatment(int kkid, int yoteiid, const QString &times, bool withTimes)
{
    notice(2);
    kihon.handOverNumber = 2;
    const bool added = openRecordForm(withTimes ? appointmentbook::newChiefComplaintWithTimesText(kkid, times)
                                                : appointmentbook::newChiefComplaintText(kkid));
    if (!added || kihon.lastAddedId <= 0)
        return false;
    return addTreatment(kkid, kihon.lastAddedId, yoteiid, times);
}

} // namespace quenlar::appointmentposting
