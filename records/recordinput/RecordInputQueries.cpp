/*
 * Builds and runs the SQL behind the record input form, taking the table and key column by
 * position from a kind number from 1 to 5. load reads the requested fields, and for appointments
 * also copies of the linked patient's name and phone fields. add, correct and remove each run in
 * one transaction. That transaction first rechecks owners, duplicates or the fiscal lock under row
 * locks, then writes. Change notices are sent only after the transaction. Appointment writes carry
 * edited patient fields back to user_t without overwriting corrections made elsewhere, and a
 * treatment's id is kept in a comma list in its appointment's sejyutukiroku.
 */
#include "records/recordinput/RecordInputQueries.h"

#include "core/data/ChangeNotices.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/ContactLookup.h"
#include "platform/db/DbSession.h"

#include <QSqlRecord>

namespace quenlar::recordinput {

namespace {

// The patient fields that an appointment carries copies of. load reads them through k-prefixed
// aliases, and writePatientBack writes them to user_t.
const QStringList kPatientWriteBack = {QStringLiteral("furigana1"), QStringLiteral("namae1"), QStringLiteral("tel1"),
                                       QStringLiteral("tel2"), QStringLiteral("tel3")};

// A linear search of the name-value pairs by name.
bool hasField(const FieldValues &values, const QString &field)
{
    for (const auto &[name, value] : values)
        if (name == field)
            return true;
    return false;
}

// Row locks for the reads a write goes by: PostgreSQL locks the rows read
// until the commit; SQLite's writer already holds the database. The shared
// lock only keeps the row from being deleted: corrections of it, and two
// records added for one owner at once, go on without waiting on each other.
QString rowLock(DbSession &session, bool exclusive)
{
    // Any other backend gets an empty string, so the same query text runs there without a row
    // lock.
    if (!session.isPostgres())
        return QString();
    return exclusive ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" FOR KEY SHARE");
}

QString goneText(int gindex)
{
    return noticeKindWord(gindex) + QStringLiteral("は他のパソコンで削除されています");
}

// One ? per column, separated by commas. For example, 3 gives "?, ?, ?" and 0 gives an empty
// string.
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

QString tableOfKind(int gindex)
{
    static const QStringList tables = {QStringLiteral("user_t"), QStringLiteral("karte_t"),
                                       QStringLiteral("sejyutu_t"), QStringLiteral("yotei_t"),
                                       QStringLiteral("tel_t")};
    // Kind numbers start at 1: kind 2 gives karte_t. Any number outside 1 to 5 gives an empty
    // string, which load and ownerRow treat as nothing to read.
    return tables.value(gindex - 1);
}

QString keyOfKind(int gindex)
{
    static const QStringList keys = {QStringLiteral("kkid"), QStringLiteral("karteid"), QStringLiteral("sejyutuid"),
                                     QStringLiteral("yoteiid"), QStringLiteral("telid")};
    // The keys match the tables in tableOfKind position by position.
    return keys.value(gindex - 1);
}

RecordInputQueries::RecordInputQueries(DbSession &session, int gindex)
    : m_session(session)
    , m_gindex(gindex)
    , m_table(tableOfKind(gindex))
    , m_key(keyOfKind(gindex))
{
}

QString RecordInputQueries::column(const QString &field)
{
    // Field names pass through the session's column check before they go into SQL text.
    return m_session.checkedColumn(m_table, field);
}

LoadedRecord RecordInputQueries::load(const QStringList &fields, int idno)
{
    LoadedRecord loaded;
    if (m_table.isEmpty())
        return loaded;
    QStringList columns;
    for (const QString &field : fields)
        columns << m_table + u'.' + column(field);
    const bool appointment = m_gindex == RecordKind::Appointment;
    // When no fields are asked for, only the key is selected, so the query still tests whether the
    // row exists.
    QString sql = QStringLiteral("SELECT ") + (columns.isEmpty() ? m_table + u'.' + m_key : columns.join(u','));
    if (appointment) {
        // The LEFT JOIN keeps an appointment without a matching patient readable. Its k-prefixed
        // aliases then come back null.
        sql += QStringLiteral(", yotei_t.kkid AS ownkkid, user_t.furigana1 AS kfurigana1, user_t.namae1 AS knamae1, "
                              "user_t.tel1 AS ktel1, user_t.tel2 AS ktel2, user_t.tel3 AS ktel3 FROM yotei_t "
                              "LEFT JOIN user_t ON yotei_t.kkid = user_t.kkid");
    } else {
        sql += QStringLiteral(" FROM ") + m_table;
    }
    sql += QStringLiteral(" WHERE ") + m_table + u'.' + m_key + QStringLiteral(" = ?");
    const auto row = m_session.firstRow(sql, {idno});
    if (!row)
        return loaded;
    loaded.found = true;
    // Values are read by position, so they line up with fields. The alias columns come after them.
    for (int i = 0; i < fields.size(); ++i)
        loaded.values << row->value(i);
    // Patient copies are kept only for a linked appointment. For example, an ownkkid of 0 leaves
    // loaded.patient empty.
    if (appointment && row->value(QStringLiteral("ownkkid")).toInt() >= 1) {
        for (const QString &field : kPatientWriteBack)
            loaded.patient.insert(field, row->value(QStringLiteral("k") + field));
    }
    return loaded;
}

RecordOwner RecordInputQueries::owner(int idno)
{
    return ownerRow(idno, false);
}

RecordOwner RecordInputQueries::lockedOwner(int idno)
{
    return ownerRow(idno, true);
}

RecordOwner RecordInputQueries::ownerRow(int idno, bool lock)
{
    RecordOwner owner;
    if (m_table.isEmpty())
        return owner;
    QStringList columns = {m_key};
    // Patients and phone entries have no owner columns. Other kinds read kkid and timeline,
    // complaints and treatments add karteid, and treatments also add yotilinkid.
    if (m_gindex != RecordKind::Patient && m_gindex != RecordKind::PhoneEntry)
        columns << QStringLiteral("kkid") << QStringLiteral("timeline");
    if (m_gindex == RecordKind::Complaint || m_gindex == RecordKind::Treatment)
        columns << QStringLiteral("karteid");
    if (m_gindex == RecordKind::Treatment)
        columns << QStringLiteral("yotilinkid");
    const auto row = m_session.firstRow(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ")
                                            + m_table + QStringLiteral(" WHERE ") + m_key + QStringLiteral(" = ?")
                                            + (lock ? rowLock(m_session, true) : QString()),
                                        {idno});
    if (!row)
        return owner;
    owner.found = true;
    // A patient is its own owner. Columns that were not selected give invalid values, which
    // convert to 0.
    owner.kkid = m_gindex == RecordKind::Patient ? idno : row->value(QStringLiteral("kkid")).toInt();
    owner.karteid = row->value(QStringLiteral("karteid")).toInt();
    owner.timeline = row->value(QStringLiteral("timeline")).toInt();
    owner.yotilinkid = row->value(QStringLiteral("yotilinkid")).toInt();
    // A complaint is its own karte, so its id takes the place of karteid.
    if (m_gindex == RecordKind::Complaint)
        owner.karteid = idno;
    return owner;
}

QStringList RecordInputQueries::writePatientBack(int kkid, const FieldValues &values,
                                                 const QHash<QString, QVariant> &shown)
{
    // Returns the names of fields left as another computer wrote them.
    QStringList kept;
    for (const auto &[name, value] : values) {
        if (!kPatientWriteBack.contains(name))
            continue;
        const auto before = shown.constFind(name);
        // A field the form never showed is written without any condition.
        if (before == shown.constEnd()) {
            m_session.exec(QStringLiteral("UPDATE user_t SET ") + name + QStringLiteral(" = ? WHERE kkid = ?"),
                           {value, kkid});
            continue;
        }
        if (before->toString() == value.toString())
            continue; // not changed here: what is stored stays, whoever wrote it
        // Only over the value the form showed (or the same change made
        // elsewhere); another computer's correction of the field stays.
        if (changedRows(m_session,
                        QStringLiteral("UPDATE user_t SET ") + name + QStringLiteral(" = ? WHERE kkid = ? AND (")
                            + name + QStringLiteral(" = ? OR ") + name + QStringLiteral(" = ?)"),
                        {value, kkid, before->toString(), value})
            == 0)
            kept << name;
    }
    return kept;
}

WriteResult RecordInputQueries::add(const WriteRequest &request, ChangeNoticeService *notices)
{
    // The form's values come first. The columns each kind needs are appended after them, and
    // kadouchk and timeline are appended only when the form lacks them.
    QStringList columns;
    QVariantList values;
    for (const auto &[name, value] : request.values) {
        columns << column(name);
        values << value;
    }
    auto append = [&](const QString &name, const QVariant &value) {
        columns << column(name);
        values << value;
    };
    if (m_gindex == RecordKind::Patient && !hasField(request.values, QStringLiteral("kadouchk")))
        append(QStringLiteral("kadouchk"), true);
    if (m_gindex == RecordKind::Complaint || m_gindex == RecordKind::Treatment)
        append(QStringLiteral("kkid"), request.kkid);
    if (m_gindex == RecordKind::Treatment)
        append(QStringLiteral("karteid"), request.krid);
    if (isDatedKind(m_gindex) && !hasField(request.values, QStringLiteral("timeline")))
        append(QStringLiteral("timeline"), request.today);
    // When adding, both dates are set to the current date.
    append(QStringLiteral("kosinbi"), request.currentDate);
    append(QStringLiteral("torokubi"), request.currentDate);
    if (m_gindex == RecordKind::Appointment)
        append(QStringLiteral("kkid"), request.kkid);
    if (m_gindex == RecordKind::Treatment && request.yoteiid > 0)
        append(QStringLiteral("yotilinkid"), request.yoteiid);

    WriteResult result;
    // The owner check, duplicate check, insert and linked writes share one transaction. The early
    // returns come before the insert, so a refused add inserts nothing.
    m_session.runInTransaction([&] {
        result.refusal = missingOwner(request);
        if (!result.refusal.isEmpty())
            return;
        if (duplicateAppeared(request)) {
            result.duplicate = true;
            return;
        }
        result.id = int(m_session.insertReturning(QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (")
                                                      + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                                      + placeholders(columns.size()) + u')',
                                                  values, m_key));
        if (m_gindex == RecordKind::Appointment && request.kkid > 0)
            result.patientFieldsKept = writePatientBack(request.kkid, request.values, request.shown);
        // A posted treatment is linked in the same commit, so no treatment
        // is ever left without its appointment's link.
        if (m_gindex == RecordKind::Treatment && request.yoteiid > 0) {
            const QString id = QString::number(result.id);
            // sejyutukiroku is a comma list of treatment ids. Posting id 17 turns an empty list
            // into "17" and a list "12" into "12,17".
            m_session.exec(QStringLiteral("UPDATE yotei_t SET sejyutukiroku = CASE WHEN sejyutukiroku = '' THEN ? "
                                          "ELSE sejyutukiroku || ',' || ? END WHERE yoteiid = ?"),
                           {id, id, request.yoteiid});
        }
    });
    // A refused or duplicate add reports id 0 and written false, and sends no notice.
    if (!result.refusal.isEmpty() || result.duplicate) {
        result.id = 0;
        return result;
    }
    result.written = true;
    if (notices) {
        // For a patient, the new id is its own owner id.
        const int kkid = m_gindex == RecordKind::Patient ? result.id : request.kkid;
        notices->notifyAdded(m_gindex, kkid, request.krid, result.id);
    }
    return result;
}

bool RecordInputQueries::duplicateAppeared(const WriteRequest &request)
{
    // There is no check when the operator has already accepted a duplicate, when the reading or
    // name is empty, or for kinds that do not name a person.
    if (request.duplicateAccepted || request.duplicateReading.isEmpty() || request.duplicateName.isEmpty()
        || !namesPerson(m_gindex))
        return false;
    // Held to the commit: another computer's add of the same person waits,
    // then finds this one.
    m_session.lockTableForWrite(m_gindex == RecordKind::PhoneEntry ? QStringLiteral("tel_t") : QStringLiteral("user_t"));
    // An appointment's own patient is not her duplicate.
    return FindDuplicatePerson(m_session, request.duplicateReading, request.duplicateName,
                               m_gindex == RecordKind::Appointment ? request.kkid : 0, m_gindex);
}

QString RecordInputQueries::missingOwner(const WriteRequest &request)
{
    // A deletion of the owner waits for this commit, and this waits for a
    // deletion under way.
    const QString shared = rowLock(m_session, false);
    // Each owner row is read under the shared lock. The appointment below is read under the
    // exclusive lock, because add updates its sejyutukiroku in the same transaction.
    auto exists = [&](const char *table, const char *key, int id) {
        return m_session
            .firstRow(QStringLiteral("SELECT ") + QLatin1String(key) + QStringLiteral(" FROM ") + QLatin1String(table)
                          + QStringLiteral(" WHERE ") + QLatin1String(key) + QStringLiteral(" = ?") + shared,
                      {id})
            .has_value();
    };
    // Dated kinds with a patient must still find that patient. A kkid of 0 or below is not
    // checked.
    if (isDatedKind(m_gindex) && request.kkid > 0 && !exists("user_t", "kkid", request.kkid))
        return goneText(1);
    if (m_gindex == RecordKind::Treatment && request.krid > 0 && !exists("karte_t", "karteid", request.krid))
        return goneText(2);
    if (m_gindex == RecordKind::Treatment && request.yoteiid > 0
        && !m_session
                .firstRow(QStringLiteral("SELECT yoteiid FROM yotei_t WHERE yoteiid = ?") + rowLock(m_session, true),
                          {request.yoteiid})
                .has_value())
        return goneText(4);
    // An empty string means every owner checked still exists.
    return {};
}

WriteResult RecordInputQueries::correct(const WriteRequest &request, ChangeNoticeService *notices)
{
    QStringList sets;
    QVariantList values;
    for (const auto &[name, value] : request.values) {
        sets << column(name) + QStringLiteral(" = ?");
        values << value;
    }
    sets << QStringLiteral("kosinbi = ?");
    // The SET list holds the form's fields and then kosinbi. The id is bound last, for the WHERE
    // clause.
    values << request.currentDate << request.idno;
    WriteResult result;
    result.id = request.idno;
    RecordOwner stored;
    m_session.runInTransaction([&] {
        // The lock goes by the date stored now, whatever the form showed.
        if (request.fiscalLock.active() && isDatedKind(m_gindex)) {
            const RecordOwner now = lockedOwner(request.idno);
            // A record that is already gone writes nothing and reports written false with no
            // refusal.
            if (!now.found)
                return;
            if (!request.fiscalLock.allows(now.timeline)) {
                result.refusal = request.fiscalLock.refusal();
                return;
            }
        }
        // written is true only when the UPDATE changed a row.
        result.written = changedRows(m_session,
                                     QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ")
                                         + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + m_key
                                         + QStringLiteral(" = ?"),
                                     values)
            > 0;
        if (!result.written)
            return;
        // The owner is read after the update, so the write-back and the notice use the kkid stored
        // now.
        stored = owner(request.idno);
        if (m_gindex == RecordKind::Appointment && stored.kkid > 0)
            result.patientFieldsKept = writePatientBack(stored.kkid, request.values, request.shown);
    });
    // The notice is sent only after the transaction, and only for a row that was actually updated.
    if (result.written && notices)
        notices->notifyCorrected(m_gindex, stored.kkid, stored.karteid, request.idno);
    return result;
}

QString RecordInputQueries::deleteRefusal(int idno, const RecordOwner &owner)
{
    // Deleting a patient that has any complaint, or a complaint that has any treatment, is refused
    // with a message. Other kinds are not refused here.
    if (m_gindex == RecordKind::Patient
        && m_session.firstRow(QStringLiteral("SELECT karteid FROM karte_t WHERE kkid = ?"), {idno}).has_value())
        return QStringLiteral("主訴にデータがあります");
    if (m_gindex == RecordKind::Complaint
        && m_session.firstRow(QStringLiteral("SELECT sejyutuid FROM sejyutu_t WHERE karteid = ?"), {owner.karteid})
               .has_value())
        return QStringLiteral("施術にデータがあります");
    return {};
}

bool RecordInputQueries::hasAppointments(int kkid)
{
    // A kkid of 0 or below returns false without a query.
    return kkid > 0
           && m_session.firstRow(QStringLiteral("SELECT yoteiid FROM yotei_t WHERE kkid = ?"), {kkid}).has_value();
}

RemoveResult RecordInputQueries::remove(int idno, const LogEntry &log, bool networked,
                                       ChangeNoticeService *notices)
{
    RemoveResult result;
    bool unlinked = false;
    AllOrNothing writes(m_session);
    // The body runs through AllOrNothing, whose answer is checked once it returns.
    const WriteAnswer answer = writes.run([&] {
        // Locked and asked again: what was asked before the question may
        // have changed on another computer since.
        const RecordOwner owner = lockedOwner(idno);
        if (!owner.found) {
            result.gone = true;
            return;
        }
        result.refusal = deleteRefusal(idno, owner);
        if (!result.refusal.isEmpty())
            return;
        // The notice text is built from the locked row before the deletion, while its owner fields
        // are still readable.
        if (m_gindex <= RecordKind::Treatment)
            result.notice = deletedNotice(m_gindex, owner.kkid, owner.karteid, idno);
        else if (m_gindex == RecordKind::Appointment)
            result.notice = deletedAppointmentNotice(owner.timeline);
        else
            result.notice = deletedPhoneNotice();
        if (m_gindex == RecordKind::Treatment && owner.yotilinkid > 0) {
            // The list as it stands now, locked: a treatment posted meanwhile
            // from the same appointment keeps its link.
            const auto row = m_session.firstRow(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?")
                                                    + rowLock(m_session, true),
                                                {owner.yotilinkid});
            if (row) {
                // RemoveCommaItem removes this treatment's id from the appointment's current list.
                const QString list = RemoveCommaItem(row->value(0).toString(), QString::number(idno));
                m_session.exec(QStringLiteral("UPDATE yotei_t SET sejyutukiroku = ? WHERE yoteiid = ?"),
                               {list, owner.yotilinkid});
            }
        }
        // Locked above, so the row is there; a deletion that found none
        // still reports the record gone, and nothing of it stays.
        writes.mustChange(QStringLiteral("DELETE FROM ") + m_table + QStringLiteral(" WHERE ") + m_key
                              + QStringLiteral(" = ?"),
                          {idno});
        // Every appointment of the patient as it stands now, those booked
        // since the question included.
        if (m_gindex == RecordKind::Patient)
            unlinked = changedRows(m_session, QStringLiteral("UPDATE yotei_t SET kkid = 0 WHERE kkid = ?"), {idno}) > 0;
        if (networked) {
            // The operator is named; no password goes into the log.
            m_session.exec(QStringLiteral("INSERT INTO log_t (id, namae, hizuke, gikoku, s1, s2, s3) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {log.userNumber, log.userName, log.today, log.time, QString(), log.computer,
                            result.notice});
        }
        result.removed = true;
    });
    // NothingStored replaces whatever the body set, a refusal included, with a plain gone result.
    if (answer == WriteAnswer::NothingStored) {
        result = RemoveResult{};
        result.gone = true;
        return result;
    }
    // Other computers hear of the removal only after the commit, and only when the row was
    // removed.
    if (result.removed && notices) {
        notices->notifyOthers(result.notice, false);
        if (unlinked)
            notices->notifyOwnAppointmentsUnlinked();
    }
    return result;
}

bool RecordInputQueries::closedDay(int date, QString &remark)
{
    const auto row = m_session.firstRow(QStringLiteral("SELECT str, chk FROM hizuke_t WHERE hizuke = ?"), {date});
    // A missing row for the day, or a chk that is false, means the day is open, and remark is left
    // as it was.
    if (!row || !toBoolTolerant(row->value(1)))
        return false;
    remark = row->value(0).toString();
    return true;
}

} // namespace quenlar::recordinput
