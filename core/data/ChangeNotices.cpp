/*
 * Builds and parses the short notice texts that computers leave in each other's mailboxes. It also
 * wraps the writes so that a failed notice never becomes a thrown error after a commit. The text
 * builders put the kind word before 追加 or 訂正, or after 削除, followed by the three ids.
 * parseChangeNotice takes that same comma list apart. ChangeNoticeService checks its mode on every
 * call and then reaches the mailboxes through SettingsRows under the computer's setting name, with
 * each write going through deliver.
 */
#include "core/data/ChangeNotices.h"

#include "core/data/SettingsRows.h"

#include "core/helpers/ParamText.h"
#include "platform/db/DatabaseError.h"

namespace quenlar {

ChangeNotice parseChangeNotice(const QString &text)
{
    ChangeNotice notice;
    notice.head = GetCommaItem(text, 1);
    // This notice carries only the date in item 2, so only timeline is set and the ids stay 0.
    if (notice.head == u"削除予定") {
        notice.timeline = StrToIntSafe(GetCommaItem(text, 2));
        return notice;
    }
    // Example: "施術追加,12,34,56" gives head 施術追加, kkid 12, karteid 34 and id 56.
    notice.kkid = StrToIntSafe(GetCommaItem(text, 2));
    notice.karteid = StrToIntSafe(GetCommaItem(text, 3));
    notice.id = StrToIntSafe(GetCommaItem(text, 4));
    return notice;
}

QString noticeKindWord(int gindex)
{
    // gindex counts from 1, so 3 gives 施術.
    return GetCommaItem(QStringLiteral("患者,主訴,施術,予定,電話"), gindex);
}

static QString idsText(int kkid, int karteid, int id)
{
    return u',' + QString::number(kkid) + u',' + QString::number(karteid) + u',' + QString::number(id);
}

QString addedNotice(int gindex, int kkid, int karteid, int id)
{
    return noticeKindWord(gindex) + QStringLiteral("追加") + idsText(kkid, karteid, id);
}

QString correctedNotice(int gindex, int kkid, int karteid, int id)
{
    return noticeKindWord(gindex) + QStringLiteral("訂正") + idsText(kkid, karteid, id);
}

QString deletedNotice(int gindex, int kkid, int karteid, int id)
{
    // The verb comes first here, for example "削除施術,12,34,56", while an addition gives
    // "施術追加,12,34,56".
    return QStringLiteral("削除") + noticeKindWord(gindex) + idsText(kkid, karteid, id);
}

QString deletedAppointmentNotice(int timeline)
{
    return QStringLiteral("削除予定,") + QString::number(timeline);
}

QString deletedPhoneNotice()
{
    return QStringLiteral("削除電話");
}

bool tellRestoreOnce(const std::function<void()> &tell)
{
    // The windows poll on the one GUI thread: a second reader's outcome
    // arrives while the first one's message waits.
    static bool telling = false;
    if (telling)
        return false;
    telling = true;
    // Done's destructor clears the flag on every way out, a throw from tell included, so one
    // telling never blocks later ones.
    struct Done {
        ~Done() { telling = false; }
    } done;
    tell();
    return true;
}

ChangeNoticeService::ChangeNoticeService(DbSession &session, const QString &computerSettingName, int mode)
    : m_session(session)
    , m_name(computerSettingName)
    , m_mode(mode)
{
}

bool ChangeNoticeService::autoUpdateOff()
{
    // Only the exact text しない turns updates off; any other value leaves them on.
    return SettingsRows(m_session).firstText(settingkey::AutoUpdate, QStringLiteral("s")) == u"しない";
}

bool ChangeNoticeService::deliver(const QString &what, const std::function<void()> &write)
{
    QString error;
    // The first try uses the session as it is, and the second reopens it first. Only DatabaseError
    // is caught and retried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt > 0)
                m_session.ensureOpen();
            write();
            return true;
        } catch (const DatabaseError &e) {
            error = e.message();
        }
    }
    // The other computers see the change at their next refresh instead.
    qWarning("quenlar: change notice not sent (%s): %s", qUtf8Printable(what),
             qUtf8Printable(loggableDatabaseMessage(error)));
    return false;
}

bool ChangeNoticeService::notifyOthers(const QString &notice, bool additionOrCorrection)
{
    // Local mode counts as delivered, so callers see no failure.
    if (!active())
        return true;
    return deliver(notice, [&] {
        // The setting is read inside the write, so a failed read is retried with it. When updates
        // are off, nothing is posted and the call still returns true.
        if (additionOrCorrection && autoUpdateOff())
            return;
        SettingsRows(m_session, m_name).postToOthers(StripLineBreaks(notice));
    });
}

bool ChangeNoticeService::notifyAdded(int gindex, int kkid, int karteid, int id)
{
    return notifyOthers(addedNotice(gindex, kkid, karteid, id), true);
}

bool ChangeNoticeService::notifyCorrected(int gindex, int kkid, int karteid, int id)
{
    return notifyOthers(correctedNotice(gindex, kkid, karteid, id), true);
}

bool ChangeNoticeService::notifyOwnAppointmentsUnlinked()
{
    if (!active())
        return true;
    return deliver(QStringLiteral("削除予定"), [&] {
        // Sets only this computer's own s1; no other computer is written.
        SettingsRows(m_session, m_name).setOwnValue(QStringLiteral("s1"), QStringLiteral("削除予定"));
    });
}

QString ChangeNoticeService::readOwn()
{
    // Local mode gives the same empty text as an empty mailbox.
    if (!active())
        return QString();
    return SettingsRows(m_session, m_name).ownText(QStringLiteral("s1"));
}

bool ChangeNoticeService::clearOwnIf(const QString &readText)
{
    // Local mode answers false here (nothing emptied), while the notify calls answer true.
    if (!active())
        return false;
    return SettingsRows(m_session, m_name).clearOwnMailboxIf(readText);
}

} // namespace quenlar
