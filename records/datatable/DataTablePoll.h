#pragma once
// What the data table does with a change notice from its mailbox, decided
// without widgets: which grid is refilled for which ids, or which cache or
// lock is reloaded. The first rule that matches applies.

#include <QString>

namespace quenlar {

enum class PollAction {
    None,
    ReloadFiscalLock,   // a: client mode, "年度時刻設定"
    ReloadLists,        // b: "select"
    RefillPatients,     // c (deletion) or f
    RefillComplaints,   // c (deletion) or e
    RefillTreatments,   // c (deletion) or d
    RestoreNotice,      // g: "復元処理"
};

// The cursor ids of the three grids (0 for an empty grid).
struct PollGridState {
    int mode = 0;        // 0 local, 1 server, 2 client
    int patientId = 0;   // p: Grid1's cursor
    int complaintId = 0; // q: Grid2's cursor
    int treatmentId = 0; // t: Grid3's cursor
};

struct PollDecision {
    PollAction action = PollAction::None;
    int selectId = 0;     // the row to select after the refill (0: none)
    int patientId = 0;    // Grid2's patient
    int complaintId = 0;  // Grid3's chief complaint
    bool deletion = false; // said as "データ削除" rather than "データ更新"
};

PollDecision decidePollNotice(const QString &notice, const PollGridState &state);

// What is said after the action when the current grid has rows (empty: nothing).
QString pollAnnouncement(const QString &notice, const PollDecision &decision, bool currentGridHasRows);

inline const QString kDisconnected = QStringLiteral("切断されました。");
inline const QString kRestoreMessage = QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。");

} // namespace quenlar
