/*
 * Posts an appointment as records through the shared input form, showing a message window before
 * each record form.
 */
#include "appointments/YoteiPosting.h"

#include "appointments/Yotei.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar::yoteiposting {

namespace {
bool openRecordForm(const QString &text)
{
    // okFlag is cleared first, so it reads true only when the form sets it.
    kihon.okFlag = false;
    FormDispatcher::instance().EtcFormOpen(QStringLiteral("入力フォーム"), text);
    return kihon.okFlag;
}
} // namespace

void notice(int window)
{
    // The flag is saved and restored so the message window cannot change the result a record form
    // reports.
    const bool ok = kihon.okFlag;
    FormDispatcher::instance().EtcFormOpen(QStringLiteral("メッセージ"), yotei::noticeText(TeigiGdat[window].windowTitle));
    kihon.okFlag = ok;
}

bool addTreatment(int kkid, int karteid, int yoteiid, const QString &times)
{
    notice(3);
    return openRecordForm(yotei::treatmentText(kkid, karteid, yoteiid, times));
}

bool addChiefComplaintThenTreatment(int kkid, int yoteiid, const QString &times, bool withTimes)
{
    notice(2);
    kihon.handOverNumber = 2;
    const bool added = openRecordForm(withTimes ? yotei::newChiefComplaintWithTimesText(kkid, times)
                                                : yotei::newChiefComplaintText(kkid));
    // The treatment goes onto the new chief complaint, whose id the form leaves in lastAddedId; a
    // zero or negative id stops the posting.
    if (!added || kihon.lastAddedId <= 0)
        return false;
    return addTreatment(kkid, kihon.lastAddedId, yoteiid, times);
}

} // namespace quenlar::yoteiposting
