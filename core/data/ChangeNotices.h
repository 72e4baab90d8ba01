#pragma once
// Change notices between computers. Each computer's '定義設定' row of SET_T
// holds a one-slot mailbox in S1; a computer that changes something writes a
// short notice into the rows of all the others, and their windows poll their
// own row, act, and empty it. Local mode writes and reads nothing.

#include "platform/db/DbSession.h"

#include <QString>

#include <functional>

namespace quenlar {

// A notice taken apart: the first comma item says what happened, items 2
// to 4 are kkid, karteid and id (0 when absent).
struct ChangeNotice {
    QString head;
    int kkid = 0;
    int karteid = 0;
    int id = 0;
    int timeline = 0;   // "削除予定,<date>"
    bool isEmpty() const { return head.isEmpty(); }
};

ChangeNotice parseChangeNotice(const QString &text);

// The kind word of a record kind: 1 患者, 2 主訴, 3 施術, 4 予定, 5 電話.
QString noticeKindWord(int gindex);
QString addedNotice(int gindex, int kkid, int karteid, int id);
QString correctedNotice(int gindex, int kkid, int karteid, int id);
QString deletedNotice(int gindex, int kkid, int karteid, int id);
QString deletedAppointmentNotice(int timeline);
QString deletedPhoneNotice();

// A restore on another computer reaches every polling window of this one,
// and a window may read the notice before the first to see it has taken it
// out of the mailbox: the operator is told once, by the first, while the
// others only reload. Runs tell unless a telling is under way; false when
// it was skipped.
bool tellRestoreOnce(const std::function<void()> &tell);

class ChangeNoticeService
{
public:
    // mode: 0 local (nothing is written or read), 1 server, 2 client.
    ChangeNoticeService(DbSession &session, const QString &computerSettingName, int mode);

    bool active() const { return m_mode == 1 || m_mode == 2; }

    // Writes a notice into the mailbox of every other computer. Additions
    // and corrections are left out while '自動更新' is "しない".
    // Notices follow a commit: a notice that cannot be written is tried once
    // more on a checked connection and then logged, never thrown, so what
    // was committed is never reported as failed. False when it was lost.
    bool notifyOthers(const QString &notice, bool additionOrCorrection);
    bool notifyAdded(int gindex, int kkid, int karteid, int id);
    bool notifyCorrected(int gindex, int kkid, int karteid, int id);
    // "削除予定" into the own mailbox only (a deleted patient's appointments
    // were unlinked; the own appointment book must refresh).
    bool notifyOwnAppointmentsUnlinked();

    // The own mailbox; empty when nothing came (or in local mode).
    QString readOwn();
    // Empties the own mailbox only when it still holds the text that was
    // read, so a notice that arrived in between is kept. True when emptied.
    bool clearOwnIf(const QString &readText);

private:
    bool autoUpdateOff();
    bool deliver(const QString &what, const std::function<void()> &write);

    DbSession &m_session;
    QString m_name;
    int m_mode;
};

} // namespace quenlar
