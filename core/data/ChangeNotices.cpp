#include "core/data/ChangeNotices.h"

#include "core/helpers/ParamText.h"

namespace quenlar {

namespace {
const QString kDefinitionKey = QStringLiteral("定義設定");
}

ChangeNotice parseChangeNotice(const QString &text)
{
    ChangeNotice notice;
    notice.head = GetCommaItem(text, 1);
    if (notice.head == u"削除予定") {
        notice.timeline = StrToIntSafe(GetCommaItem(text, 2));
        return notice;
    }
    notice.kkid = StrToIntSafe(GetCommaItem(text, 2));
    notice.karteid = StrToIntSafe(GetCommaItem(text, 3));
    notice.id = StrToIntSafe(GetCommaItem(text, 4));
    return notice;
}

QString noticeKindWord(int gindex)
{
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

ChangeNoticeService::ChangeNoticeService(DbSession &session, const QString &computerSettingName, int mode)
    : m_session(session)
    , m_name(computerSettingName)
    , m_mode(mode)
{
}

bool ChangeNoticeService::autoUpdateOff()
{
    const QVariant s = m_session.scalar(QStringLiteral("SELECT s FROM set_t WHERE key = '自動更新' ORDER BY idno"));
    return s.toString() == u"しない";
}

void ChangeNoticeService::notifyOthers(const QString &notice, bool additionOrCorrection)
{
    if (!active())
        return;
    if (additionOrCorrection && autoUpdateOff())
        return;
    m_session.exec(QStringLiteral("UPDATE set_t SET s1 = ? WHERE key = ? AND s <> ?"),
                   {StripLineBreaks(notice), kDefinitionKey, m_name});
}

void ChangeNoticeService::notifyAdded(int gindex, int kkid, int karteid, int id)
{
    notifyOthers(addedNotice(gindex, kkid, karteid, id), true);
}

void ChangeNoticeService::notifyCorrected(int gindex, int kkid, int karteid, int id)
{
    notifyOthers(correctedNotice(gindex, kkid, karteid, id), true);
}

void ChangeNoticeService::notifyOwnAppointmentsUnlinked()
{
    if (!active())
        return;
    m_session.exec(QStringLiteral("UPDATE set_t SET s1 = '削除予定' WHERE key = ? AND s = ?"), {kDefinitionKey, m_name});
}

QString ChangeNoticeService::readOwn()
{
    if (!active())
        return QString();
    return m_session.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                            {kDefinitionKey, m_name})
        .toString();
}

bool ChangeNoticeService::clearOwnIf(const QString &readText)
{
    if (!active() || readText.isEmpty())
        return false;
    QSqlQuery query = m_session.exec(QStringLiteral("UPDATE set_t SET s1 = '' WHERE key = ? AND s = ? AND s1 = ?"),
                                     {kDefinitionKey, m_name, readText});
    return query.numRowsAffected() > 0;
}

} // namespace quenlar
