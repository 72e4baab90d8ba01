// The record input form's writes on both engines: what each field family
// stores, text that looks like SQL stored as it stands, corrections of
// records gone meanwhile, the appointment's patient write-back, deletions
// with their refusals by the record's own ids, the unlink, the clean-up of
// a posted treatment, the log row and the notices, and two computers adding
// at once.

#include "support/DbTestFixture.h"
#include "setup/SeedTexts.h"

#include "core/data/ChangeNotices.h"
#include "core/data/InitialDatabase.h"
#include "core/listwindows/KanaText.h"
#include "records/recordinput/RecordInputQueries.h"

#include <QRegularExpression>
#include <QThread>
#include <QSqlRecord>
#include <QtTest>

#include <functional>

using namespace quenlar;
using namespace quenlar::recordinput;
using namespace quenlar::test;

namespace {

// Runs RecordInputQueries against each database engine that engineNames and addEngineRows supply,
// reading the results back with plain SQL. In each test, Practice builds the initial schema and
// registers computers PC-A and PC-B in set_t, whose s1 column holds each computer's change-notice
// mailbox. OtherComputer runs work on its own thread and connection. raceAgainstOpenTransaction
// keeps this connection's transaction open across one step while that work runs, so the second
// computer must wait on this one's locks. Each test then checks the stored rows, the WriteResult
// or RemoveResult, and the mailboxes.
struct Practice {
    explicit Practice(const QString &engine)
        : db(engine)
    {
        // On a failed connection, ready stays false, and OPEN_PRACTICE fails the test with the
        // database's error.
        if (!db.ok())
            return;
        createInitialDatabase(db.session(), defaultSeedTexts());
        // Two computers with empty mailboxes, so a notice sent from PC-A shows up in PC-B's s1 and
        // PC-A's stays empty.
        db.session().exec(QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('定義設定', 'PC-A', ''), ('定義設定', 'PC-B', '')"));
        ready = true;
    }
    DbSession &s() { return db.session(); }
    // Inserts a patient with a fixed reading, tel1 "03-1" and kadouchk true, and returns the new
    // kkid.
    int patient(const QString &name)
    {
        return int(s().insertReturning(QStringLiteral("INSERT INTO user_t (furigana1, namae1, tel1, kadouchk) VALUES (?, ?, ?, ?)"),
                                       {QStringLiteral("ヤマダ"), name, QStringLiteral("03-1"), true}, QStringLiteral("kkid")));
    }
    QString mailbox(const char *computer)
    {
        return s().scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = '定義設定' AND s = ?"),
                          {QString::fromLatin1(computer)}).toString();
    }
    QSqlRecord row(const QString &sql, const QVariantList &values)
    {
        // With no matching row this returns an empty QSqlRecord, whose value() calls give invalid
        // QVariants.
        return s().firstRow(sql, values).value_or(QSqlRecord());
    }
    TestDatabase db;
    bool ready = false;
};

FieldValues values(const QList<QPair<QString, FieldInput>> &inputs)
{
    // A refused field makes collectValues return nothing, which becomes an empty FieldValues here.
    return collectValues(inputs).value_or(FieldValues());
}

FieldInput text(const QString &t)
{
    FieldInput i;
    i.text = t;
    return i;
}

} // namespace

// The other computer: a connection of its own on a thread, so that it can
// wait for a lock this one holds.
class OtherComputer
{
public:
    // The thread opens its own session from params. An open failure or a DatabaseError from work
    // is kept in m_error for finish(), and the session is closed after the work.
    OtherComputer(const DbParams &params, std::function<void(DbSession &)> work)
    {
        m_thread = QThread::create([this, params, work] {
            DbSession session;
            QString error;
            if (!session.open(params, &error)) {
                m_error = error;
                return;
            }
            try {
                work(session);
            } catch (const DatabaseError &e) {
                m_error = e.message();
            }
            session.close();
        });
        // The work starts at once in the constructor, so the caller's open transaction must
        // already hold its locks.
        m_thread->start();
    }
    ~OtherComputer()
    {
        // Unbounded wait: the thread captures this, so the object must outlive it.
        m_thread->wait();
        delete m_thread;
    }
    bool running() const { return m_thread->isRunning(); }
    // Waits for its work; the error its work threw, if any.
    QString finish()
    {
        // Gives up after 20 seconds. A thread still blocked then reports a fixed text instead of
        // an error.
        m_thread->wait(20000);
        return m_thread->isFinished() ? m_error : QStringLiteral("still waiting");
    }

private:
    QThread *m_thread = nullptr;
    QString m_error;
};

// This computer holds its transaction open at the step that races while the
// other one runs `work`; the other must wait for it (PostgreSQL for the rows
// this one locked, SQLite for the write lock), then goes on with what this
// one committed. The other's error, if any.
QString raceAgainstOpenTransaction(DbSession &mine, const std::function<void()> &step,
                                   const std::function<void(DbSession &)> &work)
{
    // The step runs inside this open transaction, so the locks it takes are held while the other
    // starts.
    mine.begin();
    step();
    OtherComputer other(mine.params(), work);
    // After 300 ms, a thread still running is taken to be waiting on this transaction's locks.
    QThread::msleep(300);
    const bool waited = other.running();
    // Only this commit lets the other go on, and it then sees what was committed here.
    mine.commit();
    const QString error = other.finish();
    if (!error.isEmpty())
        return error;
    // The other's own error comes first. A clean run that finished within the 300 ms counts as a
    // failure, because it did not wait.
    return waited ? QString() : QStringLiteral("the other computer did not wait");
}

// QVERIFY2 returns from the calling function on failure, so this macro only fits void test slots.
#define OPEN_PRACTICE(var, engine)                                                                  \
    Practice var(engine);                                                                           \
    QVERIFY2(var.ready, qPrintable(var.db.error()))

class TestRecordInputQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachFamilyStoresItsKind_data() { addEngineRows(); }
    void eachFamilyStoresItsKind()
    {
        QFETCH(QString, engine);
        // The patient has no kadouchk field, yet it is stored true. birthday1 emptied after a date
        // was entered stores 0. snum1 stores null, while num1 and hizuke1 store 0.
        OPEN_PRACTICE(p, engine);
        // A patient without a kadouchk field, empty birthday and numbers.
        FieldInput birthday = text(QString());
        birthday.dateValue = 19750401;   // entered once, then emptied
        WriteRequest r;
        r.gindex = 1;
        r.currentDate = 20240601;
        r.values = values({{QStringLiteral("furigana1"), text(QStringLiteral("やまだﾊﾅｺ"))},
                           {QStringLiteral("namae1"), text(QStringLiteral("山田花子"))},
                           {QStringLiteral("birthday1"), birthday},
                           {QStringLiteral("snum1"), text(QString())},
                           {QStringLiteral("num1"), text(QString())},
                           {QStringLiteral("hizuke1"), text(QString())}});
        RecordInputQueries patients(p.s(), 1);
        const WriteResult added = patients.add(r, nullptr);
        QVERIFY(added.written && added.id > 0);
        // torokubi comes from currentDate (20240601) and not from today.
        QSqlRecord row = p.row(QStringLiteral("SELECT furigana1, birthday1, snum1, num1, hizuke1, kadouchk, torokubi FROM user_t WHERE kkid = ?"), {added.id});
        QCOMPARE(row.value(0).toString(), QStringLiteral("ヤマダハナコ"));
        QCOMPARE(row.value(1).toInt(), 0);
        QVERIFY(row.value(2).isNull());
        QCOMPARE(row.value(3).toInt(), 0);
        QCOMPARE(row.value(4).toInt(), 0);
        QVERIFY(toBoolTolerant(row.value(5)));
        QCOMPARE(row.value(6).toInt(), 20240601);

        // A posted treatment without a timeline field: today, its owners and the link.
        const int karteid = int(p.s().insertReturning(QStringLiteral("INSERT INTO karte_t (kkid) VALUES (?)"), {added.id},
                                                      QStringLiteral("karteid")));
        const int yoteiid = int(p.s().insertReturning(QStringLiteral("INSERT INTO yotei_t (kkid) VALUES (?)"), {added.id},
                                                      QStringLiteral("yoteiid")));
        WriteRequest t;
        t.gindex = 3;
        t.kkid = added.id;
        t.krid = karteid;
        t.yoteiid = yoteiid;
        // A treatment's timeline takes today (20240610), which differs from currentDate here, so
        // the two cannot be confused.
        t.today = 20240610;
        t.currentDate = 20240601;
        FieldInput flag;
        flag.checked = false;
        t.values = values({{QStringLiteral("gikoku1"), text(QStringLiteral("０９３０"))},
                           {QStringLiteral("gikoku2"), text(QString())},
                           {QStringLiteral("seikyuchk"), flag},
                           {QStringLiteral("sejyutuid"), text(QStringLiteral("77"))}});
        // kkid, karteid and yotilinkid come from the request's kkid, krid and yoteiid. Full-width
        // ０９３０ stores 930, the empty gikoku2 stores null, and the unchecked flag stores false.
        const WriteResult treatment = RecordInputQueries(p.s(), 3).add(t, nullptr);
        row = p.row(QStringLiteral("SELECT kkid, karteid, timeline, gikoku1, gikoku2, seikyuchk, yotilinkid, sejyutuid FROM sejyutu_t WHERE sejyutuid = ?"), {treatment.id});
        QCOMPARE(row.value(0).toInt(), added.id);
        QCOMPARE(row.value(1).toInt(), karteid);
        QCOMPARE(row.value(2).toInt(), 20240610);
        QCOMPARE(row.value(3).toInt(), 930);
        QVERIFY(row.value(4).isNull());
        QVERIFY(!toBoolTolerant(row.value(5)));
        QCOMPARE(row.value(6).toInt(), yoteiid);
        QVERIFY(row.value(7).toInt() != 77);   // keys are never written from the controls
    }

    void textThatLooksLikeSqlIsStoredAsItStands_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        // The free-text fields must store SQL-like text exactly as typed. The number and time
        // fields refuse it before anything is written.
        for (const QString &engine : engineNames()) {
            const QByteArray e = engine.toLatin1();
            QTest::newRow(e + " quote in a name") << engine << "namae1" << "O'Brien" << true;
            QTest::newRow(e + " comment in a phone") << engine << "tel1" << "1') --" << true;
            QTest::newRow(e + " list in a memo") << engine << "memo1" << "1, kadouchk=false" << true;
            QTest::newRow(e + " list in a number") << engine << "num1" << "1, kadouchk=false" << false;
            QTest::newRow(e + " comment in a time") << engine << "gikoku1" << "1') --" << false;
        }
    }
    void textThatLooksLikeSqlIsStoredAsItStands()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        OPEN_PRACTICE(p, engine);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int other = p.patient(QStringLiteral("田中"));
        const QString all = QStringLiteral("SELECT kkid, furigana1, namae1, tel1, memo1, num1, kadouchk FROM user_t ORDER BY kkid");
        // Every cell of every patient row, joined per row, so the whole table can be compared
        // before and after.
        auto snapshot = [&] {
            QStringList rows;
            QSqlQuery q = p.s().exec(all);
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < 7; ++i)
                    cells << q.value(i).toString();
                rows << cells.join(u'|');
            }
            return rows;
        };
        const QStringList before = snapshot();

        QString refused;
        // A refused field makes collectValues return nothing and puts the field's name in refused.
        const auto collected = collectValues({{field, text(typed)}}, &refused);
        QCOMPARE(collected.has_value(), stored);
        if (!stored) {
            QCOMPARE(refused, field);
            // A refusal leaves both patients exactly as they were.
            QCOMPARE(snapshot(), before);
            return;
        }
        WriteRequest r;
        r.gindex = 1;
        r.idno = kkid;
        r.currentDate = 20240601;
        r.values = *collected;
        QVERIFY(RecordInputQueries(p.s(), 1).correct(r, nullptr).written);
        // The field is read back by name and must equal the typed text, with no escaping left in
        // it.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM user_t WHERE kkid = ?"), {kkid}).toString(), typed);
        // Every other cell as it was, the other patient included.
        QStringList after = snapshot();
        QStringList expected = before;
        // Only the free-text fields reach this point, so the first five snapshot columns are
        // enough to find the changed cell.
        const int column = QStringList{QStringLiteral("kkid"), QStringLiteral("furigana1"), QStringLiteral("namae1"),
                                       QStringLiteral("tel1"), QStringLiteral("memo1")}.indexOf(field);
        QStringList cells = expected[0].split(u'|');
        cells[column] = typed;
        expected[0] = cells.join(u'|');
        QCOMPARE(after.size(), 2);
        // Rows are ordered by kkid, so row 1 is the other patient, who must be untouched.
        QCOMPARE(after.at(1), before.at(1));
        QCOMPARE(after.at(0), expected.at(0));
        Q_UNUSED(other);
    }

    void correctionsAndTheirNotices_data() { addEngineRows(); }
    void correctionsAndTheirNotices()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        // Notices are sent as PC-A, in mode 2.
        ChangeNoticeService notices(p.s(), QStringLiteral("PC-A"), 2);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int yoteiid = int(p.s().insertReturning(QStringLiteral("INSERT INTO yotei_t (kkid, timeline, namae1) VALUES (?, 20240610, '山田')"),
                                                      {kkid}, QStringLiteral("yoteiid")));
        // The caller's kkid is wrong; the appointment's own patient takes the write-back.
        WriteRequest r;
        r.gindex = 4;
        r.idno = yoteiid;
        // kkid 999 matches no patient. The write-back must reach kkid, which comes from the
        // appointment row itself.
        r.kkid = 999;
        r.currentDate = 20240601;
        r.values = values({{QStringLiteral("furigana1"), text(QStringLiteral("やまだ"))},
                           {QStringLiteral("namae1"), text(QStringLiteral("山田 花子"))},
                           {QStringLiteral("tel2"), text(QStringLiteral("090-1"))},
                           {QStringLiteral("gikoku1"), text(QStringLiteral("1000"))}});
        RecordInputQueries appointments(p.s(), 4);
        const WriteResult corrected = appointments.correct(r, &notices);
        QVERIFY(corrected.written);
        QCOMPARE(corrected.id, yoteiid);
        const QSqlRecord patient = p.row(QStringLiteral("SELECT furigana1, namae1, tel1, tel2 FROM user_t WHERE kkid = ?"), {kkid});
        // The reading is normalised before the write-back. tel1 was not submitted and keeps
        // "03-1", while tel2 and the name are written back.
        QCOMPARE(patient.value(0).toString(), QStringLiteral("ヤマダ"));
        QCOMPARE(patient.value(1).toString(), QStringLiteral("山田 花子"));
        QCOMPARE(patient.value(2).toString(), QStringLiteral("03-1"));
        QCOMPARE(patient.value(3).toString(), QStringLiteral("090-1"));
        QCOMPARE(p.mailbox("PC-B"), correctedNotice(4, kkid, 0, yoteiid));
        // The sending computer's own mailbox gets nothing.
        QCOMPARE(p.mailbox("PC-A"), QString());

        // Loading joins the patient's current data.
        const LoadedRecord loaded = appointments.load({QStringLiteral("namae1"), QStringLiteral("gikoku1")}, yoteiid);
        QVERIFY(loaded.found);
        QCOMPARE(loaded.values.value(1).toInt(), 1000);
        QCOMPARE(loaded.patient.value(QStringLiteral("tel1")).toString(), QStringLiteral("03-1"));

        // An addition sends the new record's id.
        WriteRequest a;
        a.gindex = 2;
        a.kkid = kkid;
        a.today = 20240610;
        // A complaint added with no field values still writes, and its notice carries the new id.
        const WriteResult added = RecordInputQueries(p.s(), 2).add(a, &notices);
        QCOMPARE(p.mailbox("PC-B"), addedNotice(2, kkid, 0, added.id));

        // A record deleted on another computer: nothing written, nothing sent.
        p.s().exec(QStringLiteral("UPDATE set_t SET s1 = '' WHERE s = 'PC-B'"));
        // No appointment has this id, so the correction writes nothing and sends no notice.
        r.idno = yoteiid + 100;
        QVERIFY(!appointments.correct(r, &notices).written);
        QCOMPARE(p.mailbox("PC-B"), QString());
    }

    // An appointment booked from a form filled with the patient's fields
    // writes back only what the operator changed there, and never over a
    // value another computer changed since the form opened.
    void anAppointmentWritesBackOnlyWhatTheOperatorChanged_data() { addEngineRows(); }
    void anAppointmentWritesBackOnlyWhatTheOperatorChanged()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int kkid = p.patient(QStringLiteral("山田"));
        const QList<QPair<QString, FieldInput>> shownInputs{{QStringLiteral("furigana1"), text(QStringLiteral("ヤマダ"))},
                                                            {QStringLiteral("namae1"), text(QStringLiteral("山田"))},
                                                            {QStringLiteral("tel1"), text(QStringLiteral("03-1"))},
                                                            {QStringLiteral("tel2"), text(QString())}};
        WriteRequest r;
        r.gindex = 4;
        r.kkid = kkid;
        r.today = 20240610;
        r.currentDate = 20240601;
        // shown goes through the same conversion as the submitted values, so equal text compares
        // equal.
        for (const auto &[field, value] : values(shownInputs))
            r.shown.insert(field, value);
        r.values = values({{QStringLiteral("furigana1"), text(QStringLiteral("ヤマダ"))},
                           {QStringLiteral("namae1"), text(QStringLiteral("山田 花子"))},
                           {QStringLiteral("tel1"), text(QStringLiteral("03-1"))},
                           {QStringLiteral("tel2"), text(QStringLiteral("090-2"))}});

        // Meanwhile another computer corrects her telephone and her name.
        DbSession other;
        QVERIFY(other.open(p.db.params()));
        other.exec(QStringLiteral("UPDATE user_t SET tel1 = ?, namae1 = ? WHERE kkid = ?"),
                   {QStringLiteral("03-9"), QStringLiteral("山田 太郎"), kkid});
        other.close();

        const WriteResult added = RecordInputQueries(p.s(), 4).add(r, nullptr);
        QVERIFY(added.written);
        // namae1 was changed both here and on the other computer. The stored value wins, and the
        // field is reported as kept.
        QCOMPARE(added.patientFieldsKept, QStringList{QStringLiteral("namae1")});
        const QSqlRecord patient =
            p.row(QStringLiteral("SELECT furigana1, namae1, tel1, tel2 FROM user_t WHERE kkid = ?"), {kkid});
        QCOMPARE(patient.value(0).toString(), QStringLiteral("ヤマダ"));
        QCOMPARE(patient.value(1).toString(), QStringLiteral("山田 太郎")); // changed both places: the stored one stays
        QCOMPARE(patient.value(2).toString(), QStringLiteral("03-9"));      // not changed here: the correction survives
        QCOMPARE(patient.value(3).toString(), QStringLiteral("090-2"));     // changed here only: written back
        // The appointment itself holds what the operator typed.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT namae1 FROM yotei_t WHERE yoteiid = ?"), {added.id}).toString(),
                 QStringLiteral("山田 花子"));

        // The same change made on both computers is no conflict.
        r.shown.insert(QStringLiteral("tel2"), QString());
        r.values = values({{QStringLiteral("tel2"), text(QStringLiteral("090-2"))}});
        QCOMPARE(RecordInputQueries(p.s(), 4).add(r, nullptr).patientFieldsKept, QStringList());
    }

    void deletionRefusalsGoByTheRecordsOwnIds_data() { addEngineRows(); }
    void deletionRefusalsGoByTheRecordsOwnIds()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int karteid = int(p.s().insertReturning(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240101)"), {kkid}, QStringLiteral("karteid")));
        const int empty = int(p.s().insertReturning(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240201)"), {kkid}, QStringLiteral("karteid")));
        p.s().exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, karteid, timeline) VALUES (?, ?, 20240102)"), {kkid, karteid});

        // Opened with only an id: the owners come from the record itself.
        RecordInputQueries patients(p.s(), 1);
        // Only ids are passed. owner() reads the owning kkid and the timeline from the record, and
        // the refusal names the dependent kind that still has data.
        QCOMPARE(patients.deleteRefusal(kkid, patients.owner(kkid)), QStringLiteral("主訴にデータがあります"));
        RecordInputQueries complaints(p.s(), 2);
        const RecordOwner withTreatment = complaints.owner(karteid);
        QVERIFY(withTreatment.found);
        QCOMPARE(withTreatment.kkid, kkid);
        QCOMPARE(withTreatment.timeline, 20240101);
        QCOMPARE(complaints.deleteRefusal(karteid, withTreatment), QStringLiteral("施術にデータがあります"));
        // A complaint with no treatments gets an empty refusal, which means deletion is allowed.
        QCOMPARE(complaints.deleteRefusal(empty, complaints.owner(empty)), QString());
        QVERIFY(!complaints.owner(9999).found);
    }

    void deletingAPatientWithAppointments_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        for (const QString &engine : engineNames()) {
            // Mode 0 is local and mode 2 is client. The same mode goes to the notice service and,
            // as mode > 0, to remove().
            QTest::newRow(qPrintable(engine + QStringLiteral(" local"))) << engine << 0;
            QTest::newRow(qPrintable(engine + QStringLiteral(" client"))) << engine << 2;
        }
    }
    void deletingAPatientWithAppointments()
    {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        OPEN_PRACTICE(p, engine);
        ChangeNoticeService notices(p.s(), QStringLiteral("PC-A"), mode);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int other = p.patient(QStringLiteral("田中"));
        // Two appointments for the deleted patient and one for another patient.
        p.s().exec(QStringLiteral("INSERT INTO yotei_t (kkid, timeline) VALUES (?, 20240610), (?, 20240611), (?, 20240612)"),
                   {kkid, kkid, other});
        RecordInputQueries patients(p.s(), 1);
        QVERIFY(patients.hasAppointments(kkid));
        // LogEntry fields in order: id, operator name, date, time and computer.
        LogEntry log{3, QStringLiteral("受付"), 20240601, 101500, QStringLiteral("PC-A")};
        const RemoveResult removed = patients.remove(kkid, log, mode > 0, &notices);
        QVERIFY(removed.removed);
        const QString notice = removed.notice;
        QCOMPARE(notice, deletedNotice(1, kkid, 0, kkid));
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kkid = ?"), {kkid}).toInt(), 0);
        // The deleted patient's appointments are unlinked, with kkid set to 0, and not deleted.
        // The other patient's appointment keeps its link.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t WHERE kkid = 0")).toInt(), 2);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t WHERE kkid = ?"), {other}).toInt(), 1);
        const int logRows = p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM log_t")).toInt();
        // In local mode no log row is written and no notice is posted.
        if (mode == 0) {
            QCOMPARE(logRows, 0);
            QCOMPARE(p.mailbox("PC-B"), QString());
            return;
        }
        // Every other computer hears of it; this one's appointment book refreshes.
        QCOMPARE(p.mailbox("PC-B"), notice);
        // The deleting computer's own mailbox gets a different text from the one sent to the other
        // computer.
        QCOMPARE(p.mailbox("PC-A"), QStringLiteral("削除予定"));
        QCOMPARE(logRows, 1);
        const QSqlRecord row = p.row(QStringLiteral("SELECT id, namae, hizuke, gikoku, s1, s2, s3 FROM log_t"), {});
        QCOMPARE(row.value(0).toInt(), 3);
        QCOMPARE(row.value(1).toString(), QStringLiteral("受付"));
        QCOMPARE(row.value(3).toInt(), 101500);
        QCOMPARE(row.value(4).toString(), QString());   // never a password
        QCOMPARE(row.value(5).toString(), QStringLiteral("PC-A"));
        QCOMPARE(row.value(6).toString(), notice);
    }

    void deletingAPostedTreatmentLeavesTheAppointmentList_data() { addEngineRows(); }
    void deletingAPostedTreatmentLeavesTheAppointmentList()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int yoteiid = int(p.s().insertReturning(QStringLiteral("INSERT INTO yotei_t (kkid, timeline, sejyutukiroku) VALUES (1, 20240610, '')"), {}, QStringLiteral("yoteiid")));
        auto treatment = [&] {
            return int(p.s().insertReturning(QStringLiteral("INSERT INTO sejyutu_t (kkid, karteid, timeline, yotilinkid) VALUES (1, 1, 20240610, ?)"),
                                             {yoteiid}, QStringLiteral("sejyutuid")));
        };
        const int first = treatment();
        const int second = treatment();
        // sejyutukiroku holds the appointment's treatment ids, comma-separated.
        p.s().exec(QStringLiteral("UPDATE yotei_t SET sejyutukiroku = ? WHERE yoteiid = ?"),
                   {QString::number(first) + u',' + QString::number(second), yoteiid});
        RecordInputQueries treatments(p.s(), 3);
        QVERIFY(treatments.remove(first, {}, false, nullptr).removed);
        // Deleting the first treatment takes its id out of the list and leaves the second.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toString(),
                 QString::number(second));
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t")).toInt(), 1);
    }

    void twoComputersAddingAtOnceGetTheirOwnIds_data() { addEngineRows(); }
    void twoComputersAddingAtOnceGetTheirOwnIds()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        DbSession second;
        QVERIFY(second.open(p.db.params()));
        auto request = [](const char *name) {
            WriteRequest r;
            r.gindex = 5;
            r.values = {qMakePair(QStringLiteral("namae1"), QVariant(QString::fromUtf8(name)))};
            return r;
        };
        int idA = 0;
        int idB = 0;
        // On PostgreSQL, A's uncommitted insert and B's committed one overlap, so ids taken from
        // the table's current rows would collide.
        if (engine == u"postgres") {
            // A's row is not yet committed when B adds and commits its own.
            p.s().begin();
            idA = RecordInputQueries(p.s(), 5).add(request("A"), nullptr).id;
            idB = RecordInputQueries(second, 5).add(request("B"), nullptr).id;
            p.s().commit();
        } else {
            // SQLite has one writer at a time: the adds alternate.
            idA = RecordInputQueries(p.s(), 5).add(request("A"), nullptr).id;
            idB = RecordInputQueries(second, 5).add(request("B"), nullptr).id;
        }
        QVERIFY(idA != idB);
        // gindex 5 writes to tel_t, keyed by telid.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT namae1 FROM tel_t WHERE telid = ?"), {idA}).toString(), QStringLiteral("A"));
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT namae1 FROM tel_t WHERE telid = ?"), {idB}).toString(), QStringLiteral("B"));
        second.close();
    }

    // Two computers register the same new patient at the same moment: the
    // one that commits second waits for the first, finds its patient and is
    // asked; answered yes, it registers all the same.
    void twoComputersRegisteringOnePersonAreAsked_data() { addEngineRows(); }
    void twoComputersRegisteringOnePersonAreAsked()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const auto request = [] {
            WriteRequest r;
            r.gindex = 1;
            r.values = values({{QStringLiteral("furigana1"), text(QStringLiteral("ﾔﾏﾀﾞ ﾊﾅｺ"))},
                               {QStringLiteral("namae1"), text(QStringLiteral("山田 花子"))}});
            // The reading the check compares is normalised the same way the stored reading is.
            r.duplicateReading = NormalizeKanaText(QStringLiteral("ﾔﾏﾀﾞ ﾊﾅｺ"));
            r.duplicateName = QStringLiteral("山田 花子");
            return r;
        };
        const auto patients = [&] {
            return p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE namae1 = ?"), {QStringLiteral("山田 花子")}).toInt();
        };
        WriteResult mine;
        WriteResult theirs;
        // This computer's add commits first. The other's add waits for it, then finds the
        // committed patient and stops to ask instead of writing.
        const QString error = raceAgainstOpenTransaction(
            p.s(), [&] { mine = RecordInputQueries(p.s(), 1).add(request(), nullptr); },
            [&](DbSession &other) { theirs = RecordInputQueries(other, 1).add(request(), nullptr); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(mine.written);
        QVERIFY(!theirs.written);
        QVERIFY(theirs.duplicate);
        // An unanswered duplicate writes nothing and returns id 0.
        QCOMPARE(theirs.id, 0);
        QCOMPARE(patients(), 1);

        WriteRequest again = request();
        // Once the duplicate is accepted, the same person is registered a second time.
        again.duplicateAccepted = true;
        QVERIFY(RecordInputQueries(p.s(), 1).add(again, nullptr).written);
        QCOMPARE(patients(), 2);
        // A phone-book entry is checked against the phone book alone.
        WriteRequest phone = request();
        phone.gindex = 5;
        // Two patients of the same name exist, yet the phone-book entry is written, because only
        // tel_t is searched.
        QVERIFY(RecordInputQueries(p.s(), 5).add(phone, nullptr).written);
    }

    void aNoticeThatFailsAfterTheCommitIsNoFailure_data() { addEngineRows(); }
    void aNoticeThatFailsAfterTheCommitIsNoFailure()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        ChangeNoticeService notices(p.s(), QStringLiteral("PC-A"), 2);
        // The mailboxes cannot be written: every notice fails after its commit.
        p.s().exec(QStringLiteral("ALTER TABLE set_t RENAME TO set_gone"));
        const QRegularExpression logged(QStringLiteral("change notice not sent"));
        WriteRequest r;
        r.gindex = 1;
        r.currentDate = 20240601;
        r.values = values({{QStringLiteral("namae1"), text(QStringLiteral("山田"))}});
        RecordInputQueries patients(p.s(), 1);
        // Each operation must log exactly this warning and still report success.
        QTest::ignoreMessage(QtWarningMsg, logged);
        const WriteResult added = patients.add(r, &notices);
        QVERIFY(added.written && added.id > 0);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt(), 1);

        r.idno = added.id;
        r.values = values({{QStringLiteral("namae1"), text(QStringLiteral("山田花子"))}});
        QTest::ignoreMessage(QtWarningMsg, logged);
        QVERIFY(patients.correct(r, &notices).written);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT namae1 FROM user_t")).toString(), QStringLiteral("山田花子"));

        QTest::ignoreMessage(QtWarningMsg, logged);
        QVERIFY(patients.remove(added.id, {}, true, &notices).removed);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt(), 0);
        // The log row is still written, because log_t is not renamed.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM log_t")).toInt(), 1);
    }

    void theFiscalLockGoesByTheStoredDateInsideTheWrite_data() { addEngineRows(); }
    void theFiscalLockGoesByTheStoredDateInsideTheWrite()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int id = int(p.s().insertReturning(
            QStringLiteral("INSERT INTO sejyutu_t (kkid, karteid, timeline) VALUES (1, 1, 20240601)"), {}, QStringLiteral("sejyutuid")));
        WriteRequest r;
        r.gindex = 3;
        r.idno = id;
        r.currentDate = 20240610;
        r.fiscalLock = {20240401, 20250331};
        r.values = values({{QStringLiteral("num1"), text(QStringLiteral("500"))}});
        // A stored date of 20240601 passes the lock {20240401, 20250331}.
        QVERIFY(RecordInputQueries(p.s(), 3).correct(r, nullptr).written);

        // Another computer moves the treatment into a closed year while this
        // one corrects it, shown with its old date.
        r.values = values({{QStringLiteral("num1"), text(QStringLiteral("900"))}});
        WriteResult result;
        // The other computer corrects the record, which is still shown as 20240601, while this one
        // holds a move to 20230105. Waiting on the lock, it must read the new date inside its own
        // write and refuse.
        const QString error = raceAgainstOpenTransaction(
            p.s(),
            [&] { p.s().exec(QStringLiteral("UPDATE sejyutu_t SET timeline = 20230105 WHERE sejyutuid = ?"), {id}); },
            [&](DbSession &other) { result = RecordInputQueries(other, 3).correct(r, nullptr); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!result.written);
        QCOMPARE(result.refusal, r.fiscalLock.refusal());
        // The refused correction leaves num1 at 500.
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT num1 FROM sejyutu_t WHERE sejyutuid = ?"), {id}).toInt(), 500);
        // Without a lock in force every date is open.
        r.fiscalLock = {};
        QVERIFY(RecordInputQueries(p.s(), 3).correct(r, nullptr).written);
    }

    void aDeletionAsksAgainInsideItsTransaction_data() { addEngineRows(); }
    void aDeletionAsksAgainInsideItsTransaction()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int complained = p.patient(QStringLiteral("山田"));
        const int booked = p.patient(QStringLiteral("田中"));
        auto addFor = [&](int gindex, int kkid) {
            WriteRequest r;
            r.gindex = gindex;
            r.kkid = kkid;
            r.today = 20240610;
            QVERIFY(RecordInputQueries(p.s(), gindex).add(r, nullptr).written);
        };
        // A chief complaint is added here while the other computer deletes
        // the patient it asked about before: the deletion is refused.
        RemoveResult removed;
        // The chief complaint is added while the deletion waits. The deletion must check again
        // after the commit and find the complaint.
        QString error = raceAgainstOpenTransaction(
            p.s(), [&] { addFor(2, complained); },
            [&](DbSession &other) { removed = RecordInputQueries(other, 1).remove(complained, {}, false, nullptr); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!removed.removed);
        QCOMPARE(removed.refusal, QStringLiteral("主訴にデータがあります"));
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kkid = ?"), {complained}).toInt(), 1);

        // An appointment booked meanwhile loses its patient with the deletion.
        error = raceAgainstOpenTransaction(
            p.s(), [&] { addFor(4, booked); },
            [&](DbSession &other) { removed = RecordInputQueries(other, 1).remove(booked, {}, false, nullptr); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(removed.removed);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t WHERE kkid = ?"), {booked}).toInt(), 0);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t WHERE kkid = 0")).toInt(), 1);
        // Deleting the same patient again reports gone instead of removing anything.
        QVERIFY(RecordInputQueries(p.s(), 1).remove(booked, {}, false, nullptr).gone);
    }

    void aRecordOfAnOwnerDeletedMeanwhileIsRefused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("gindex");
        QTest::addColumn<QString>("refusal");
        for (const QString &engine : engineNames()) {
            const QByteArray e = engine.toLatin1();
            QTest::newRow(e + " chief complaint") << engine << 2 << QStringLiteral("患者は他のパソコンで削除されています");
            QTest::newRow(e + " treatment") << engine << 3 << QStringLiteral("主訴は他のパソコンで削除されています");
            QTest::newRow(e + " appointment") << engine << 4 << QStringLiteral("患者は他のパソコンで削除されています");
        }
    }
    void aRecordOfAnOwnerDeletedMeanwhileIsRefused()
    {
        QFETCH(QString, engine);
        QFETCH(int, gindex);
        QFETCH(QString, refusal);
        OPEN_PRACTICE(p, engine);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int karteid = int(p.s().insertReturning(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240101)"),
                                                      {kkid}, QStringLiteral("karteid")));
        // A treatment hangs on the chief complaint; the others on the patient.
        const int ownerKind = gindex == 3 ? 2 : 1;
        if (ownerKind == 1)
            p.s().exec(QStringLiteral("DELETE FROM karte_t"));
        const int ownerId = ownerKind == 1 ? kkid : karteid;
        const QString table = tableOfKind(gindex);
        WriteResult added;
        const QString error = raceAgainstOpenTransaction(
            p.s(),
            [&] { QVERIFY(RecordInputQueries(p.s(), ownerKind).remove(ownerId, {}, false, nullptr).removed); },
            [&](DbSession &other) {
                WriteRequest r;
                r.gindex = gindex;
                r.kkid = kkid;
                r.krid = gindex == 3 ? karteid : 0;
                r.today = 20240610;
                // This add waits on the open deletion. It must then see that its owner is gone,
                // refuse with the owner-specific text, and leave the table empty.
                added = RecordInputQueries(other, gindex).add(r, nullptr);
            });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!added.written);
        QCOMPARE(added.refusal, refusal);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 0);
    }

    void aPostedTreatmentIsLinkedInItsOwnCommit_data() { addEngineRows(); }
    void aPostedTreatmentIsLinkedInItsOwnCommit()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int karteid = int(p.s().insertReturning(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240101)"),
                                                      {kkid}, QStringLiteral("karteid")));
        const int yoteiid = int(p.s().insertReturning(QStringLiteral("INSERT INTO yotei_t (kkid, timeline) VALUES (?, 20240610)"),
                                                      {kkid}, QStringLiteral("yoteiid")));
        auto post = [&](int appointment) {
            WriteRequest r;
            r.gindex = 3;
            r.kkid = kkid;
            r.krid = karteid;
            r.yoteiid = appointment;
            r.today = 20240610;
            return RecordInputQueries(p.s(), 3).add(r, nullptr);
        };
        auto list = [&] {
            return p.s().scalar(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toString();
        };
        auto treatments = [&] { return p.s().scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t")).toInt(); };
        const int first = post(yoteiid).id;
        const int second = post(yoteiid).id;
        // Each posted treatment appends its id to the appointment's list, in order.
        QCOMPARE(list(), QString::number(first) + u',' + QString::number(second));

        // An appointment deleted meanwhile: no treatment without its link.
        const WriteResult orphan = post(yoteiid + 100);
        QVERIFY(!orphan.written);
        QCOMPARE(orphan.refusal, QStringLiteral("予定は他のパソコンで削除されています"));
        QCOMPARE(treatments(), 2);

        // The link fails after the treatment was inserted: both roll back.
        if (p.s().isPostgres()) {
            // A trigger makes every update of yotei_t raise an error, so the link step fails after
            // the treatment insert.
            p.s().exec(QStringLiteral("CREATE FUNCTION refuse_link() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no link'; END $$ "
                                      "LANGUAGE plpgsql"));
            p.s().exec(QStringLiteral("CREATE TRIGGER refuse_link BEFORE UPDATE ON yotei_t FOR EACH ROW EXECUTE FUNCTION refuse_link()"));
        } else {
            p.s().exec(QStringLiteral("CREATE TRIGGER refuse_link BEFORE UPDATE ON yotei_t BEGIN SELECT RAISE(ABORT, 'no link'); END"));
        }
        // The error reaches the caller as DatabaseError, and the treatment's insert is rolled back
        // with the failed link.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, post(yoteiid));
        QCOMPARE(treatments(), 2);
        QCOMPARE(list(), QString::number(first) + u',' + QString::number(second));
    }

    void aDeletionKeepsALinkPostedMeanwhile_data() { addEngineRows(); }
    void aDeletionKeepsALinkPostedMeanwhile()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        const int kkid = p.patient(QStringLiteral("山田"));
        const int karteid = int(p.s().insertReturning(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240101)"),
                                                      {kkid}, QStringLiteral("karteid")));
        const int yoteiid = int(p.s().insertReturning(QStringLiteral("INSERT INTO yotei_t (kkid, timeline) VALUES (?, 20240610)"),
                                                      {kkid}, QStringLiteral("yoteiid")));
        WriteRequest r;
        r.gindex = 3;
        r.kkid = kkid;
        r.krid = karteid;
        r.yoteiid = yoteiid;
        r.today = 20240610;
        const int first = RecordInputQueries(p.s(), 3).add(r, nullptr).id;
        // This computer posts a second treatment while the other deletes the first.
        int second = 0;
        RemoveResult removed;
        // The deletion waits for this commit and then removes the first id from the list as it
        // stands after the commit, so the second treatment's link stays.
        const QString error = raceAgainstOpenTransaction(
            p.s(), [&] { second = RecordInputQueries(p.s(), 3).add(r, nullptr).id; },
            [&](DbSession &other) { removed = RecordInputQueries(other, 3).remove(first, {}, false, nullptr); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(removed.removed);
        QCOMPARE(p.s().scalar(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toString(),
                 QString::number(second));
    }

    void closedDays_data() { addEngineRows(); }
    void closedDays()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine);
        // chk marks a closed day, and str is its remark.
        p.s().exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (20240610, '研修', ?), (20240611, 'メモ', ?)"), {true, false});
        RecordInputQueries q(p.s(), 4);
        QString remark;
        QVERIFY(q.closedDay(20240610, remark));
        QCOMPARE(remark, QStringLiteral("研修"));
        // A date whose chk is false is not closed, and neither is a date with no row. Neither case
        // claims to set the remark.
        QVERIFY(!q.closedDay(20240611, remark));
        QVERIFY(!q.closedDay(20240612, remark));
    }
};

QTEST_MAIN(TestRecordInputQueries)
#include "tst_record_input_queries_db.moc"
