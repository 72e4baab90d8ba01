// The appointment book's queries and texts, and the closed days, on both
// engines.
#include "support/ModuleFixture.h"

#include "appointments/AppointmentBook.h"
#include "appointments/AppointmentQueries.h"
#include "appointments/ClosedDayQueries.h"
#include "appointments/ClosedDays.h"
#include "core/helpers/ParamText.h"
#include "platform/db/Schema.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Inserts a patient row into user_t and returns the kkid that insertReturning hands back, so
// appointments can be linked to it.
int addPatient(DbSession &s, const QString &furigana, const QString &name, const QString &tel)
{
    return int(s.insertReturning(
        QStringLiteral("INSERT INTO user_t (furigana1, namae1, tel1) VALUES (?, ?, ?)"), {furigana, name, tel},
        QStringLiteral("kkid")));
}

// Inserts an appointment whose own copies of name, reading and phone are stored on the row itself.
// The reading is always "ｺﾋﾟｰ", so a row that shows "ｺﾋﾟｰ" is showing its own copy and not the
// linked patient's reading. A kkid of 0 leaves the appointment without a patient. The start is a
// QVariant so that a null QVariant stores an appointment with no start time.
int addAppointment(DbSession &s, int kkid, int date, const QVariant &start, const QString &name,
                   const QString &tel = QString())
{
    return int(s.insertReturning(
        QStringLiteral("INSERT INTO yotei_t (kkid, timeline, gikoku1, namae1, furigana1, tel1) VALUES (?, ?, ?, ?, ?, ?)"),
        {kkid, date, start, name, QStringLiteral("ｺﾋﾟｰ"), tel}, QStringLiteral("yoteiid")));
}

} // namespace

// Slots that have a _data companion calling addEngineRows run once per database engine.
// listQueryTable and closedDayEditKeepsTheOtherValue build their own rows, which also carry the
// engine. The slots without _data open no database and run once.
class TestAppointmentQueries : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listQueryTable_data();
    void listQueryTable();
    void patientValuesOverOwnCopies_data() { addEngineRows(); }
    void patientValuesOverOwnCopies();
    void remarkAndAdjacentDates_data() { addEngineRows(); }
    void remarkAndAdjacentDates();
    void patientLinkAndLatestChiefComplaint_data() { addEngineRows(); }
    void patientLinkAndLatestChiefComplaint();
    void closedDaysStoreAndBulk_data() { addEngineRows(); }
    void closedDaysStoreAndBulk();
    void closedDayEditKeepsTheOtherValue_data();
    void closedDayEditKeepsTheOtherValue();
    void closedDayMigrationMergesDuplicates_data() { addEngineRows(); }
    void closedDayMigrationMergesDuplicates();
    void myCalendar();
    void textsAndEscapes();
    void cellTexts();
    void yearPeriodFromFoundDate();
    void quickSearchItems();
};

// The setting text "tel1;kani" marks tel1 as checked. Toggling tag 75 (furigana1) puts that field
// in front, giving "furigana1;tel1;kani". Toggling tag 78 (the last item, the kana search button)
// takes "kani" out and leaves "tel1".
void TestAppointmentQueries::quickSearchItems()
{
    const QList<std::pair<QString, QString>> fields = {
        {"furigana1", "フリガナ"}, {"namae1", "氏名"}, {"tel1", "電話"}, {"tel2", "携帯"}};
    const auto items = appointmentbook::quickSearchItems(fields, QStringLiteral("tel1;kani"));
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(1).name, QStringLiteral("tel1"));
    QCOMPARE(items.at(1).tag, 76);
    QVERIFY(items.at(1).checked);
    QCOMPARE(items.last().caption, QStringLiteral("カナ検索ボタン"));
    QCOMPARE(items.last().tag, 78);
    QCOMPARE(appointmentbook::toggleQuickSearch(items, 75), QStringLiteral("furigana1;tel1;kani"));
    QCOMPARE(appointmentbook::toggleQuickSearch(items, 78), QStringLiteral("tel1"));
}

// The fill from the main window (全体) and for one patient (特定患者のみ),
// over definitions with and without timeline / gikoku1 among the shown fields.
void TestAppointmentQueries::listQueryTable_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("onlyPatient");
    QTest::addColumn<QStringList>("expectedNames");
    // This definition shows timeline and gikoku1; namae1 is its third column, at index 2.
    const QStringList full = {QStringLiteral("timeline"), QStringLiteral("gikoku1"), QStringLiteral("namae1")};
    // This definition has neither timeline nor gikoku1, and it has a field name that is no column
    // of yotei_t and is written like SQL. That field must come back as an empty column and must
    // not reach the query text.
    const QStringList bare = {QStringLiteral("namae1"), QStringLiteral("no_such; drop")};
    for (const QString &engine : engineNames()) {
        // On 20240610 the expected order is "無し" (no start time), then "朝" (900), "別" (1300) and
        // "患者名" (1400), then "翌日" on 20240611. "期間外" on 20240612 falls outside the range. The
        // appointment stored as "昼" shows its patient's current name "別", and the one stored as
        // "古い名" shows "患者名".
        QTest::addRow("%s all, timeline shown", qPrintable(engine))
            << engine << full << false << QStringList{"無し", "朝", "別", "患者名", "翌日"};
        // Limited to the patient other, only the 1300 appointment is left, and it shows that
        // patient's current name.
        QTest::addRow("%s one patient", qPrintable(engine))
            << engine << full << true << QStringList{"別"};
        // Without timeline or gikoku1 among the shown fields, the rows still come back in date and
        // start-time order.
        QTest::addRow("%s neither timeline nor gikoku1", qPrintable(engine))
            << engine << bare << false << QStringList{"無し", "朝", "別", "患者名", "翌日"};
    }
}

void TestAppointmentQueries::listQueryTable()
{
    QFETCH(QString, engine);
    QFETCH(QStringList, fields);
    QFETCH(bool, onlyPatient);
    QFETCH(QStringList, expectedNames);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("ｶﾝｼﾞｬ"), QStringLiteral("患者名"), QString());
    const int other = addPatient(s, QStringLiteral("ﾍﾞﾂ"), QStringLiteral("別"), QString());
    addAppointment(s, other, 20240610, 1300, QStringLiteral("昼"));
    addAppointment(s, 0, 20240610, 900, QStringLiteral("朝"));
    addAppointment(s, 0, 20240610, QVariant(), QStringLiteral("無し"));
    addAppointment(s, 0, 20240611, 800, QStringLiteral("翌日"));
    addAppointment(s, 0, 20240612, 800, QStringLiteral("期間外"));
    addAppointment(s, patient, 20240610, 1400, QStringLiteral("古い名"));

    // The range 20240610 to 20240611 is inclusive at both ends, which is why "翌日" is listed and
    // "期間外" is not.
    AppointmentListRequest request{fields, 20240610, 20240611, other, onlyPatient};
    if (onlyPatient)
        request.patientId = other;
    const QList<AppointmentRow> rows = AppointmentQueries(s).appointments(request);
    QStringList names;
    // The values follow the order of the requested fields, so the name sits at index 2 for full
    // and at index 0 for bare.
    const int nameColumn = fields.indexOf(QStringLiteral("namae1"));
    for (const AppointmentRow &row : rows) {
        names << row.values.at(nameColumn);
        QCOMPARE(row.values.size(), fields.size());
        QVERIFY(row.timeline == 20240610 || row.timeline == 20240611);
    }
    // Ordered by date and start time, no start time first; an appointment
    // of a patient shows the patient's current name.
    QCOMPARE(names, expectedNames);
    // A field that is no column of yotei_t stays an empty column.
    if (fields.contains(QStringLiteral("no_such; drop")))
        QVERIFY(rows.first().values.at(1).isEmpty());
}

// A linked patient's current values replace the appointment's own copies. A row with kkid 0, or
// with a kkid that has no user_t row (9999), keeps its own copies. The rows come back by start
// time: 900, 1000, 1100.
void TestAppointmentQueries::patientValuesOverOwnCopies()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("ｲﾏ"), QStringLiteral("今の名"), QStringLiteral("03-1"));
    addAppointment(s, patient, 20240610, 900, QStringLiteral("昔の名"), QStringLiteral("099"));
    addAppointment(s, 0, 20240610, 1000, QStringLiteral("自分の名"), QStringLiteral("088"));
    // A patient that was deleted: the appointment's own copies stay readable.
    addAppointment(s, 9999, 20240610, 1100, QStringLiteral("消えた人"), QStringLiteral("077"));
    const QStringList fields = {QStringLiteral("furigana1"), QStringLiteral("namae1"), QStringLiteral("tel1")};
    const QList<AppointmentRow> rows = AppointmentQueries(s).appointments({fields, 20240610, 20240610, 0, false});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).values, (QStringList{"ｲﾏ", "今の名", "03-1"}));
    QCOMPARE(rows.at(0).kkid, patient);
    QCOMPARE(rows.at(1).values, (QStringList{"ｺﾋﾟｰ", "自分の名", "088"}));
    QCOMPARE(rows.at(2).values, (QStringList{"ｺﾋﾟｰ", "消えた人", "077"}));

    // For an existing patient, contactFields returns 9 name/value pairs; the second one is namae1
    // with the current name. For a kkid that does not exist it returns an empty list.
    const auto contact = AppointmentQueries(s).contactFields(1, patient);
    QCOMPARE(contact.size(), 9);
    QCOMPARE(contact.at(1), (std::pair<QString, QString>{"namae1", "今の名"}));
    QVERIFY(AppointmentQueries(s).contactFields(4, 424242).isEmpty());
}

// closedDayRemark returns the remark only when the day's row is marked closed. A stored row that
// is not closed, or a day with no row, gives an empty string.
void TestAppointmentQueries::remarkAndAdjacentDates()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
    DbSession &s = m.db.session();
    ClosedDayQueries(s).store({{20240610, QStringLiteral("臨時休業"), true}, {20240611, QStringLiteral("営業"), false}});
    AppointmentQueries q(s);
    QCOMPARE(q.closedDayRemark(20240610), QStringLiteral("臨時休業"));
    QCOMPARE(q.closedDayRemark(20240611), QString());   // not closed
    QCOMPARE(q.closedDayRemark(20240612), QString());   // no row

    const int patient = addPatient(s, QStringLiteral("ｱ"), QStringLiteral("あ"), QString());
    addAppointment(s, 0, 20240501, 900, QStringLiteral("a"));
    addAppointment(s, patient, 20240520, 900, QStringLiteral("b"));
    addAppointment(s, 0, 20240720, 900, QStringLiteral("c"));
    // Going forward from the range 20240601–20240630 finds the first later date, 20240720. Going
    // back finds the nearest earlier date, 20240520, and not 20240501. Limited to the patient,
    // going back still finds 20240520, but going forward finds nothing (0), because 20240720
    // belongs to kkid 0. After 20240731 no appointment exists, so the result is 0.
    QCOMPARE(q.adjacentDate(true, 20240601, 20240630), 20240720);
    QCOMPARE(q.adjacentDate(false, 20240601, 20240630), 20240520);
    QCOMPARE(q.adjacentDate(false, 20240601, 20240630, patient), 20240520);
    QCOMPARE(q.adjacentDate(true, 20240601, 20240630, patient), 0);
    QCOMPARE(q.adjacentDate(true, 20240701, 20240731), 0);   // "これより先はありません"
}

// setPatient writes the patient's kkid into the appointment row. latestChiefComplaint gives 0
// while the patient has no karte_t row, and a positive id once rows exist. Only "> 0" is checked,
// not which of the two rows it picks.
void TestAppointmentQueries::patientLinkAndLatestChiefComplaint()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
    DbSession &s = m.db.session();
    const int id = addAppointment(s, 0, 20240610, 900, QStringLiteral("a"));
    AppointmentQueries q(s);
    const int patient = addPatient(s, QStringLiteral("ｱ"), QStringLiteral("あ"), QString());
    q.setPatient(id, patient);
    QCOMPARE(s.scalar(QStringLiteral("SELECT kkid FROM yotei_t WHERE yoteiid = ?"), {id}).toInt(), patient);
    QCOMPARE(q.latestChiefComplaint(patient), 0);
    s.exec(QStringLiteral("INSERT INTO karte_t (kkid) VALUES (?), (?)"), {patient, patient});
    QVERIFY(q.latestChiefComplaint(patient) > 0);
}

// store writes by date. Storing 20240302 a second time updates the same row, so the count stays 1
// and the closed mark of the last store wins.
void TestAppointmentQueries::closedDaysStoreAndBulk()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
    DbSession &s = m.db.session();
    ClosedDayQueries q(s);

    // A remark with the list separators and a quote travels whole.
    const QString remark = QStringLiteral("a,b;c'd");
    q.store({{20240302, remark, false}});
    q.store({{20240302, remark, true}});   // stored again: the same row
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t")).toInt(), 1);
    // month returns one entry per calendar day and index 0 is day 1, so index 1 is March 2.
    QList<ClosedDay> march = q.month(2024, 3);
    QCOMPARE(march.size(), 31);
    QCOMPARE(march.at(1).remark, remark);
    QVERIFY(march.at(1).closed);

    // February of a leap year and of a common year.
    QCOMPARE(q.month(2024, 2).size(), 29);
    QCOMPARE(q.month(2023, 2).size(), 28);
    QCOMPARE(q.month(2023, 2).last().date, 20230228);

    // The Sundays of a month whose last day is a Sunday (March 2024).
    int first = 0, last = 0;
    // bulkRange fills first and last through its reference arguments. For March 2024, last is
    // 20240331.
    ClosedDayQueries::bulkRange(2024, 3, first, last);
    QCOMPARE(last, 20240331);
    // In weekdayDates, weekday 1 gives Sundays: March 2024 has five of them, from 20240303 to
    // 20240331.
    const QList<int> sundays = ClosedDayQueries::weekdayDates(first, last, 1);
    QCOMPARE(sundays, (QList<int>{20240303, 20240310, 20240317, 20240324, 20240331}));

    // A year's bulk clear writes rows for days without one and keeps remarks.
    ClosedDayQueries::bulkRange(2024, 0, first, last);
    const QList<int> saturdays = ClosedDayQueries::weekdayDates(first, last, 7);
    QCOMPARE(saturdays.size(), 52);
    QCOMPARE(saturdays.first(), 20240106);
    q.store({{20240309, QStringLiteral("残す"), true}});
    q.store({{20240304, QStringLiteral("月曜"), true}});
    // Before this call the table holds rows for 0302, 0309 and 0304. Clearing all 52 Saturdays
    // reuses the rows for 0302 and 0309 and adds 50 new ones. Together with the Monday 0304 that
    // gives 53 rows.
    q.setClosed(saturdays, false);
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t")).toInt(), 53);
    march = q.month(2024, 3);
    // Index 8 is March 9. Clearing it turns off its closed mark but keeps its remark "残す".
    QCOMPARE(march.at(8).remark, QStringLiteral("残す"));
    QVERIFY(!march.at(8).closed);
    QCOMPARE(march.at(1).remark, remark);   // March 2nd is a Saturday too
    QVERIFY(!march.at(1).closed);
    QVERIFY(march.at(3).closed);            // the Monday is left alone
}

// 更新 writes of a day only the value changed here: the remark or the
// closed mark another computer wrote to that day meanwhile stays, whether
// the day had a row at opening or got one meanwhile.
void TestAppointmentQueries::closedDayEditKeepsTheOtherValue_data()
{
    // Each engine gets four rows: the day is either stored before opening or not, crossed with
    // whether this computer edits the closed mark or the remark.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("rowAtOpening");
    QTest::addColumn<bool>("markHere");
    for (const QString &engine : engineNames())
        for (const bool rowAtOpening : {true, false})
            for (const bool markHere : {true, false})
                QTest::addRow("%s %s, %s here", qPrintable(engine), rowAtOpening ? "stored day" : "new day",
                              markHere ? "mark" : "remark")
                    << engine << rowAtOpening << markHere;
}

void TestAppointmentQueries::closedDayEditKeepsTheOtherValue()
{
    QFETCH(QString, engine);
    QFETCH(bool, rowAtOpening);
    QFETCH(bool, markHere);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
    DbSession &s = m.db.session();
    // Day index 9 in the loaded June is 20240610, the same date the other computer writes.
    constexpr int kDay = 20240610;
    if (rowAtOpening)
        s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?)"), {kDay, QStringLiteral("旧"), false});
    ClosedDays days(s);
    days.load(2024, 6);
    if (markHere)
        days.setClosed(9, true);
    else
        days.setRemark(9, QStringLiteral("臨時"));
    // The other computer's upsert touches only the value this computer did not edit: the remark
    // when the mark is set here, and the closed mark when the remark is set here.
    const QString elsewhere = markHere ? QStringLiteral("INSERT INTO hizuke_t (hizuke, str) VALUES (?, ?) "
                                                       "ON CONFLICT (hizuke) DO UPDATE SET str = excluded.str")
                                       : QStringLiteral("INSERT INTO hizuke_t (hizuke, chk) VALUES (?, ?) "
                                                        "ON CONFLICT (hizuke) DO UPDATE SET chk = excluded.chk");
    // The helper's result is expected to be an empty string.
    QCOMPARE(runOnAnotherComputer(m.db.params(), elsewhere,
                                  {kDay, markHere ? QVariant(QStringLiteral("祝日")) : QVariant(true)}),
             QString());
    // If store wrote the whole row back, it would overwrite the other computer's value.
    // Afterwards, the remark comes from "祝日" elsewhere or "臨時" here, the day is closed either way,
    // and one row remains.
    days.store();
    const QList<ClosedDay> june = ClosedDayQueries(s).month(2024, 6);
    QCOMPARE(june.at(9).remark, markHere ? QStringLiteral("祝日") : QStringLiteral("臨時"));
    QVERIFY(june.at(9).closed);
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t")).toInt(), 1);
}

void TestAppointmentQueries::closedDayMigrationMergesDuplicates()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_TEST_DB(db, engine);
    DbSession &s = db.session();
    // An older database: the table without the unique date.
    s.exec(QStringLiteral("CREATE TABLE hizuke_t (hizuke INTEGER NOT NULL DEFAULT 0, str TEXT NOT NULL DEFAULT '', "
                          "chk BOOLEAN NOT NULL DEFAULT FALSE)"));
    s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?)"), {20240101, QString(), true});
    s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?)"), {20240101, QStringLiteral("元日"), false});
    s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?)"), {20240102, QStringLiteral("x"), false});
    // The connection's index check runs the migration.
    QCOMPARE(schema::ensureIndexes(s), 1);
    QVERIFY(!schema::ensureClosedDayUniqueDate(s));   // once only
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t")).toInt(), 2);
    // The merged 20240101 row carries the remark of one duplicate and the closed mark of the
    // other.
    QList<ClosedDay> jan = ClosedDayQueries(s).month(2024, 1);
    QCOMPARE(jan.at(0).remark, QStringLiteral("元日"));
    QVERIFY(jan.at(0).closed);
    // The date is unique now.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke) VALUES (?)"), {20240102}));
}

void TestAppointmentQueries::myCalendar()
{
    // The temporary directory and its files are removed when dir goes out of scope.
    QTemporaryDir dir;
    // Written by a Windows editor: CP932, the name in another letter case.
    QFile file(dir.filePath(QStringLiteral("MYCALENDER.TXT")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Thirty of these characters take 60 bytes once encoded as CP932.
    const QString longEntry = QString(30, QChar(u'あ'));   // 60 bytes
    file.write(toCp932(QStringLiteral("[2024]\r\n0610=結婚記念日\r\n0611=") + longEntry + QStringLiteral("\r\n")));
    file.close();
    // Only the title flag set to true together with the last argument 1 gives a text: two spaces
    // followed by the entry for 0610 in section [2024]. A date with no entry gives an empty
    // string.
    QCOMPARE(appointmentbook::myCalendarText(dir.path(), 20240610, true, 1), QStringLiteral("  結婚記念日"));
    QCOMPARE(appointmentbook::myCalendarText(dir.path(), 20240610, true, 2), QString());    // week view
    QCOMPARE(appointmentbook::myCalendarText(dir.path(), 20240610, false, 1), QString());   // title off
    QCOMPARE(appointmentbook::myCalendarText(dir.path(), 20240612, true, 1), QString());
    // The 30-character entry comes back cut to 25 characters after the two leading spaces.
    QCOMPARE(appointmentbook::myCalendarText(dir.path(), 20240611, true, 1), QStringLiteral("  ") + QString(25, QChar(u'あ')));

    // A missing file is written with the template; an existing one is kept.
    QTemporaryDir empty;
    // In an empty folder, ensureMyCalendarFile writes the template and returns the path. The
    // template is read back with decodeSystemText.
    const QString path = appointmentbook::ensureMyCalendarFile(empty.path());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = decodeSystemText(written.readAll());
    QVERIFY(text.startsWith(QStringLiteral("*マイカレンダーは日間表示の時のみ動作します。\r\n")));
    QVERIFY(text.contains(QStringLiteral("この説明文の次の行から入力してください(説明文は消去してもかまいません)")));
    // When the file already exists, its path is returned with the file's own letter case.
    QCOMPARE(appointmentbook::ensureMyCalendarFile(dir.path()), dir.filePath(QStringLiteral("MYCALENDER.TXT")));
}

void TestAppointmentQueries::textsAndEscapes()
{
    // The text holds the list separators, "=", "%" and a line break, and still survives the round
    // trip. After escaping it holds no comma.
    const QString nasty = QStringLiteral("山田,花子;=%\r\n");
    QCOMPARE(unescapeListValue(escapeListValue(nasty)), nasty);
    QVERIFY(!escapeListValue(nasty).contains(u','));
    // Each entry is written as name;date and entries are joined by commas. The comma inside "a,b"
    // becomes %2C.
    QCOMPARE(appointmentbook::receiptListText({{QStringLiteral("a,b"), 20240610}, {QStringLiteral("c"), 20240611}}),
             QStringLiteral("a%2Cb;20240610,c;20240611"));

    // What the book asks of the record input form, read back as the form reads it.
    QCOMPARE(RecordRequest::fromText(appointmentbook::recordFormText(2, 5)),
             (RecordRequest{.command = QStringLiteral("訂正"), .gindex = 4, .idno = 5}));
    QCOMPARE(appointmentbook::addWithCopyRequest(5, true),
             (RecordRequest{.command = QStringLiteral("追加"), .gindex = 4, .idno = 5, .cellCopy = true}));
    QCOMPARE(appointmentbook::viewPatientRequest(7),
             (RecordRequest{.command = QStringLiteral("閲覧"), .gindex = 1, .idno = 7, .kkid = 7}));
    QCOMPARE(appointmentbook::treatmentRequest(7, 3, 9, QStringLiteral("900;930")),
             (RecordRequest{.command = QStringLiteral("追加"), .gindex = 3, .kkid = 7, .krid = 3, .yoteiid = 9,
                            .gikanstr = QStringLiteral("900;930")}));
    QCOMPARE(appointmentbook::noticeRequest(QStringLiteral("施術")), (NoticeRequest{QStringLiteral("新規施術編集"), 600}));
    QCOMPARE(InputParams::parse(appointmentbook::dateJumpText(1)),
             (InputParams{.formCaption = QStringLiteral("日にち指定ジャンプ"), .labelCaption = QStringLiteral("日にち指定ジャンプ"),
                          .type = QStringLiteral("数値"), .keypress = QStringLiteral("0123456789-")}));

    appointmentbook::CaptionParts parts;
    parts.windowTitle = QStringLiteral("予定");
    parts.periodText = QStringLiteral("P");
    parts.rowCount = 0;
    parts.productName = QStringLiteral("製品");
    // With no patient, remark or calendar text, the title is "予定 P  0件 製品". Adding them gives
    // "山田様" in front, "休" after the period, and the calendar text with its own two leading spaces.
    QCOMPARE(appointmentbook::caption(parts), QStringLiteral("予定 P  0件 製品"));
    parts.patientName = QStringLiteral("山田");
    parts.closedDayRemark = QStringLiteral("休");
    parts.myCalendar = QStringLiteral("  暦");
    QCOMPARE(appointmentbook::caption(parts), QStringLiteral("山田様 予定 P 休  暦 0件 製品"));

    // Two checked rows in day view.
    const QString copied = appointmentbook::copiedRowsText(
        20240610, {{QStringLiteral("1C"), {{"氏名", "山田"}, {"メモ", ""}}}, {QStringLiteral("3C"), {{"氏名", "鈴木"}}}});
    QCOMPARE(copied, QStringLiteral("2024年 6月10日\r\n\r\n1 氏名 山田\r\n\r\n3 氏名 鈴木"));
    QCOMPARE(appointmentbook::copiedRowsText(0, {{QStringLiteral("2C"), {{"氏名", "a"}}}}), QStringLiteral("\r\n2 氏名 a"));
}

void TestAppointmentQueries::cellTexts()
{
    // id starts at -1 so that the check after these calls shows the calls wrote it (to 0).
    int id = -1;
    // The field kind E formats the date as "2024/6/10". With the weekday flag on it adds "(月)",
    // and the value "0" gives an empty text.
    QCOMPARE(appointmentbook::cellText({"timeline", "E"}, "20240610", false, id), QStringLiteral("2024/6/10"));
    QCOMPARE(appointmentbook::cellText({"timeline", "E"}, "20240610", true, id), QStringLiteral("2024/6/10(月)"));
    QCOMPARE(appointmentbook::cellText({"timeline", "E"}, "0", true, id), QString());
    QCOMPARE(appointmentbook::cellText({"chk1", "H"}, "True", false, id), QStringLiteral("●"));
    QCOMPARE(appointmentbook::cellText({"chk1", "H"}, "False", false, id), QString());
    QCOMPARE(appointmentbook::cellText({"koumoku1", "X"}, "v", false, id), QString());
    QCOMPARE(appointmentbook::cellText({"slists1", "C"}, "abc", false, id), QStringLiteral("abc"));
    QCOMPARE(id, 0);
    // A tanto value of "12" sets the list id to 12.
    appointmentbook::cellText({"tanto", "C"}, "12", false, id);
    QCOMPARE(id, 12);

    // A fill's texts: a value met again gives its text and list id again.
    appointmentbook::CellTexts texts({{"timeline", "E"}, {"tanto", "C"}, {"namae1", "N"}}, true);
    // The second pass meets the same values again and must give the same texts and ids as the
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(texts.text(0, "20240610", id), QStringLiteral("2024/6/10(月)"));
        QCOMPARE(id, 0);
        texts.text(1, "12", id);
        QCOMPARE(id, 12);
        QCOMPARE(texts.text(2, "山田", id), QStringLiteral("山田"));
        QCOMPARE(id, 0);
    }
}

void TestAppointmentQueries::yearPeriodFromFoundDate()
{
    int from = 0, to = 0;
    // With view 4 and a fourth argument of 4, the found date 20250215 falls in the year
    // 20240401–20250331. The date 20250415 falls in the year starting 20250401. View 1 gives the
    // found day itself as both from and to.
    appointmentbook::periodOfFoundDate(4, 20250215, 1, 4, from, to);
    QCOMPARE(from, 20240401);
    QCOMPARE(to, 20250331);
    appointmentbook::periodOfFoundDate(4, 20250415, 1, 4, from, to);
    QCOMPARE(from, 20250401);
    appointmentbook::periodOfFoundDate(1, 20250415, 1, 4, from, to);
    QCOMPARE(from, 20250415);
    QCOMPARE(to, 20250415);
}

QTEST_MAIN(TestAppointmentQueries)
#include "tst_appointment_queries_db.moc"
