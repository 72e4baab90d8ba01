// The data table's rules for change notices.

#include "records/datatable/DataTablePoll.h"

#include "core/data/ChangeNotices.h"

namespace quenlar {

// Goes through the rules in order and returns at the first match. A notice naming several words
// takes the earliest rule: one with 施術 and 主訴 refills only the treatments. One with 削除 and none of
// the three grid words ends with no action.
PollDecision decidePollNotice(const QString &notice, const PollGridState &s)
{
    PollDecision d;
    const ChangeNotice parsed = parseChangeNotice(notice);
    const int k = parsed.kkid;
    const int c = parsed.karteid;
    auto has = [&](const char *word) { return notice.contains(QString::fromUtf8(word)); };
    const bool added = has("追加");

    // Only a client takes the fiscal-year notice, and only when it is the whole text.
    if (s.mode == 2 && notice == u"年度時刻設定") {
        d.action = PollAction::ReloadFiscalLock;
        return d;
    }
    if (has("select")) {
        d.action = PollAction::ReloadLists;
        return d;
    }
    if (has("削除") && (has("患者") || has("主訴") || has("施術"))) {
        d.deletion = true;
        // Nothing of what is shown is selected again unless it is still there.
        if (has("患者")) {
            d.action = PollAction::RefillPatients;
            d.selectId = s.patientId;
        } else if (has("主訴")) {
            // A deleted complaint matters only when it belonged to the shown patient; otherwise
            // the decision keeps its deletion flag but has no action.
            if (k == s.patientId) {
                d.action = PollAction::RefillComplaints;
                d.patientId = k;
            }
        } else if (c == s.complaintId) {
            d.action = PollAction::RefillTreatments;
            d.patientId = s.patientId;
            d.complaintId = s.complaintId;
        }
        return d;
    }
    if (has("施術")) {
        // Grid3 is refilled for its own complaint, or when it is empty and the notice is an
        // addition, re-selecting the current treatment.
        if (c == s.complaintId || (s.treatmentId == 0 && added)) {
            d.action = PollAction::RefillTreatments;
            d.patientId = s.patientId;
            d.complaintId = s.complaintId;
            d.selectId = s.treatmentId;
        }
        return d;
    }
    if (has("主訴")) {
        if (k == s.patientId || (s.complaintId == 0 && added)) {
            d.action = PollAction::RefillComplaints;
            d.patientId = s.patientId;
            d.selectId = s.complaintId;
        }
        return d;
    }
    if (has("患者")) {
        d.action = PollAction::RefillPatients;
        d.selectId = s.patientId;
        return d;
    }
    if (notice == u"復元処理")
        d.action = PollAction::RestoreNotice;
    return d;
}

QString pollAnnouncement(const QString &notice, const PollDecision &decision, bool currentGridHasRows)
{
    switch (decision.action) {
    case PollAction::ReloadLists:
        return QStringLiteral("選択データ更新");
    case PollAction::RefillPatients:
    case PollAction::RefillComplaints:
    case PollAction::RefillTreatments:
        // The list reload is said even on an empty grid. A refill is said only when the current
        // grid has rows, as the notice's head followed by データ削除 or データ更新.
        if (!currentGridHasRows)
            return QString();
        return parseChangeNotice(notice).head + (decision.deletion ? QStringLiteral("データ削除") : QStringLiteral("データ更新"));
    default:
        return QString();
    }
}

} // namespace quenlar
