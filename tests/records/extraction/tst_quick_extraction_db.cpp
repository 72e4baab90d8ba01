// The simple extraction on both engines: each kind of search into the work
// table (id digits only, phone digits anywhere with "%" literal, readings by
// their first kana and its voiced form, "全て選択"), a rerun replacing the
// table, two computers' tables apart, and where each outcome leads.

#include "support/ModuleFixture.h"

#include "platform/db/DatabaseError.h"
#include "records/extraction/QuickExtraction.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Default work table name; searches run into it and hitNames reads it unless given another table.
const QString kWork = QStringLiteral("tyusyutu_3");

// Every search here targets user_t keyed by kkid; each call returns a new setup value.
QuickExtractionSetup patients()
{
    QuickExtractionSetup s;
    s.table = QStringLiteral("user_t");
    s.keyField = QStringLiteral("kkid");
    return s;
}

// kkid 1..5 in this order.
void fillPatients(ConnectedModule &m)
{
    struct Row { const char *name; const char *reading; const char *tel; };
    // The rows are chosen for the cases: row 3 holds a literal "%" in its phone, row 4 has an
    // empty reading, and row 5 has an empty phone, so each of these shows up only where its case
    // expects it.
    const Row rows[] = {{"加藤次郎", "カトウジロウ", "03-1234-5678"},
                        {"後藤花子", "ゴトウハナコ", "090-5555-1234"},
                        {"佐藤美穂", "サトウミホ", "045-100%-0001"},
                        {"空欄", "", "0451000001"},
                        {"ガ行", "ガッコウ", ""}};
    for (const Row &r : rows)
        m.db.session().exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, tel1) VALUES (?, ?, ?)"),
                            {QString::fromUtf8(r.name), QString::fromUtf8(r.reading), QString::fromUtf8(r.tel)});
}

// Joins user_t to the work table on kkid and keeps only rows whose tyusyutuchk is true. The table
// name is concatenated into the SQL because a table name cannot be bound as a parameter. Ordering
// by kkid makes the list comparable with the expected lists, which are written in insertion order.
QStringList hitNames(ConnectedModule &m, const QString &work = kWork)
{
    QStringList names;
    QSqlQuery q = m.db.session().exec(QStringLiteral("SELECT user_t.namae1 FROM user_t, ") + work + QStringLiteral(" WHERE user_t.kkid = ")
                                      + work + QStringLiteral(".kkid AND ") + work
                                      + QStringLiteral(".tyusyutuchk = ? ORDER BY user_t.kkid"),
                                      {true});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace

class TestQuickExtraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // kanaRow -1 marks a typed search on field and text; any kanaRow of 0 or more makes the case a
    // kana-cell search, and field and text are then left empty.
    void searches_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kanaRow");
        QTest::addColumn<int>("kanaColumn");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name, const char *field, const char *text, QStringList expected, int kr = -1,
                           int kc = 0) {
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name)))
                    << engine << QString::fromUtf8(field) << QString::fromUtf8(text) << kr << kc << expected;
            };
            row("id finds one", "idno", "2", {"後藤花子"});
            row("id in full width", "idno", "３", {"佐藤美穂"});
            row("id finds none", "idno", "99", {});
            row("id takes digits only", "idno", "1 OR 1=1", {});
            // "1234" sits in the middle of 03-1234-5678 and at the end of 090-5555-1234, so both
            // rows match.
            row("phone digits anywhere", "tel1", "1234", {"加藤次郎", "後藤花子"});
            // If "%" were a wildcard, "100%" would also match 0451000001, because "100" occurs
            // there. Only 045-100%-0001 is expected.
            row("phone percent is literal", "tel1", "100%", {"佐藤美穂"});
            // As a wildcard, "_" in "0_0" would match the "000" in 0451000001. As a literal it
            // matches nothing.
            row("phone underscore is literal", "tel1", "0_0", {});
            row("reading typed in hiragana", "furigana1", "ごとう", {"後藤花子"});
            // "トウ" occurs inside カトウ, ゴトウ and サトウ but starts none of them, so nothing is found.
            row("reading from the start only", "furigana1", "トウ", {});
            row("kana カ finds ガ", "", "", {"加藤次郎", "ガ行"}, 1, 1);
            row("kana ゴ column", "", "", {"後藤花子"}, 5, 1);
            // Cell (0,0) selects every row, including 空欄 with its empty reading, which no other
            // kana case finds.
            row("全て選択", "", "", {"加藤次郎", "後藤花子", "佐藤美穂", "空欄", "ガ行"}, 0, 0);
        }
    }
    void searches()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, kanaRow);
        QFETCH(int, kanaColumn);
        QFETCH(QStringList, expected);
        // Each data row opens its own module and fills it again, so the kkids 1..5 named by
        // fillPatients hold in every case.
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPatients(m);
        const QuickSearch search = kanaRow >= 0 ? QuickSearch::forKanaCell(kanaRow, kanaColumn)
                                                : QuickSearch::forEdit(field, text);
        QuickExtraction q(m.db.session(), kWork);
        const QuickSearchResult r = q.run(patients(), search);
        QCOMPARE(hitNames(m), expected);
        // Both the work table's contents and the count reported by run must agree with the
        // expected list.
        QCOMPARE(r.hits, expected.size());
    }

    void phoneNumbersMatchInEitherWidth_data() { addEngineRows(); }
    void phoneNumbersMatchInEitherWidth()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        // One phone is stored in full width, including the hyphens, and one in half width. The
        // cases below type each width against both.
        m.db.session().exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, tel1) VALUES "
                                           "('全角', 'ゼンカク', '０４５－２２２－３３３３'), ('半角', 'ハンカク', '045-222-4444')"));
        const struct {
            const char *typed;
            QStringList found;
        } cases[] = {
            {"２２２", {QStringLiteral("全角"), QStringLiteral("半角")}},
            {"222-3", {QStringLiteral("全角")}},
            {"０４５－２２２－４", {QStringLiteral("半角")}},
            {"3333", {QStringLiteral("全角")}},
        };
        // One extraction is reused across the cases. Each run replaces the work table, so hitNames
        // sees only the latest run.
        QuickExtraction q(m.db.session(), kWork);
        for (const auto &c : cases) {
            const QString typed = QString::fromUtf8(c.typed);
            q.run(patients(), QuickSearch::forEdit(QStringLiteral("tel1"), typed));
            QVERIFY2(hitNames(m) == c.found, qPrintable(typed));
        }
    }

    void rerunAndTwoComputers_data() { addEngineRows(); }
    void rerunAndTwoComputers()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPatients(m);
        QuickExtraction first(m.db.session(), kWork);
        // A second extraction on the same session with its own table stands for another computer.
        QuickExtraction other(m.db.session(), QStringLiteral("tyusyutu_4"));
        QCOMPARE(first.run(patients(), QuickSearch::forEdit(QStringLiteral("idno"), QStringLiteral("1"))).hits, 1);
        // "045" matches 045-100%-0001 and 0451000001, giving 2.
        QCOMPARE(other.run(patients(), QuickSearch::forEdit(QStringLiteral("tel1"), QStringLiteral("045"))).hits, 2);
        // The other extraction's run left kWork holding only kkid 1 from the first run.
        QCOMPARE(hitNames(m), QStringList{QStringLiteral("加藤次郎")});
        // The same computer's second search replaces its table (another shape).
        const QuickSearchResult r = first.run(patients(), QuickSearch::forKanaCell(1, 1));
        QCOMPARE(r.hits, 2);
        // firstKey is 1, the kkid of 加藤次郎.
        QCOMPARE(r.firstKey.toInt(), 1);
        QCOMPARE(hitNames(m), (QStringList{QStringLiteral("加藤次郎"), QStringLiteral("ガ行")}));
        QCOMPARE(hitNames(m, QStringLiteral("tyusyutu_4")), (QStringList{QStringLiteral("佐藤美穂"), QStringLiteral("空欄")}));
        // Naming the patient table itself as the work table throws at construction. An unknown
        // field throws only when run is called.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, QuickExtraction(m.db.session(), QStringLiteral("user_t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 first.run(patients(), QuickSearch::forEdit(QStringLiteral("nosuch"), QStringLiteral("a"))));
    }

    void routing_data()
    {
        QTest::addColumn<int>("gindex");
        QTest::addColumn<int>("hits");
        QTest::addColumn<bool>("dataTable");
        QTest::addColumn<int>("route");
        // Zero hits give NoHit for both gindex 1 and 4. With gindex 4, one hit asks about that
        // patient and several give a candidate list. With gindex 1, one hit goes to the extraction
        // list unless the data table flag is set. gindex 5 routes to the phone book even with the
        // flag set.
        QTest::newRow("no hit") << 1 << 0 << false << int(QuickRoute::NoHit);
        QTest::newRow("appointment none") << 4 << 0 << false << int(QuickRoute::NoHit);
        QTest::newRow("appointment one") << 4 << 1 << false << int(QuickRoute::AskOnePatient);
        QTest::newRow("appointment several") << 4 << 2 << false << int(QuickRoute::CandidateList);
        QTest::newRow("patients one") << 1 << 1 << false << int(QuickRoute::ExtractionList);
        QTest::newRow("patients in the data table") << 1 << 3 << true << int(QuickRoute::DataTable);
        QTest::newRow("phone book one") << 5 << 1 << true << int(QuickRoute::PhoneBook);
    }
    // RouteQuickSearch needs no database, so these rows carry no engine column.
    void routing()
    {
        QFETCH(int, gindex);
        QFETCH(int, hits);
        QFETCH(bool, dataTable);
        QFETCH(int, route);
        QCOMPARE(int(RouteQuickSearch(gindex, hits, dataTable)), route);
    }

    void texts()
    {
        // The comma in the argument becomes a space in the question text.
        QCOMPARE(OnePatientQuestion(QStringLiteral("ヤマダ,花子")), QStringLiteral("患者 ヤマダ 花子が部分一致しました。"));
        // Commas, spaces and a doubled semicolon all separate names, and the empty pieces between
        // them are dropped.
        QCOMPARE(QuickExtractionSetup::parseFieldList(QStringLiteral("idno, furigana1;;kani")),
                 (QStringList{QStringLiteral("idno"), QStringLiteral("furigana1"), QStringLiteral("kani")}));
        // The CRLF inside the value must reach the request's transfer list unchanged for the
        // comparison to hold.
        const QList<ContactField> contacts{{QStringLiteral("namae1"), QStringLiteral("a\r\nb")}};
        QCOMPARE(AddAppointmentRequest(4, 12, contacts),
                 (RecordRequest{.command = QStringLiteral("追加"), .gindex = 4, .kkid = 12,
                                .kind = QStringLiteral("特定患者"), .transfer = contacts}));
    }
};

QTEST_MAIN(TestQuickExtraction)
#include "tst_quick_extraction_db.moc"
