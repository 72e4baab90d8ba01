// The result list on both engines: hits in their order (reading, then key;
// treatments by date and time), a patient with three hit treatments listed
// once, one-grid rows with the patient, cell texts, the caption, and golden
// CSV texts.

#include "support/ModuleFixture.h"

#include "core/data/LazyKeyedGridRowSource.h"
#include "core/helpers/Dates.h"
#include "platform/db/DatabaseError.h"
#include "records/extraction/ExtractionList.h"
#include "records/extraction/ExtractionRun.h"
#include "records/extraction/QuickExtraction.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const QString kWork = QStringLiteral("tyusyutu_5");

QStringList column(const QList<ExtractionListRow> &rows, int i)
{
    QStringList out;
    for (const ExtractionListRow &r : rows)
        out << r.cells.value(i);
    return out;
}

// Column i of a first grid's cells (0 the row number), read through its rows by key.
QStringList column(const ExtractionListing &listing, int i)
{
    QStringList out;
    if (!listing.source)
        return out;
    for (const QStringList &row : listing.source->rows(0, listing.source->rowCount()))
        out << row.value(i);
    return out;
}

// A first grid's keys, row by row, through the listing's accessors.
QList<int> keys(const ExtractionListing &listing)
{
    QList<int> out;
    for (int i = 0; i < listing.size(); ++i)
        out << listing.keyAt(i);
    return out;
}

QVariantList patientsOf(const ExtractionListing &listing)
{
    QVariantList out;
    for (int i = 0; i < listing.size(); ++i)
        out << listing.kkidAt(i);
    return out;
}

} // namespace

class TestExtractionList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void patientsAndTreatments_data() { addEngineRows(); }
    void patientsAndTreatments()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        // Same readings: the key decides.
        for (const char *name : {"B", "A", "C", "A2"})
            s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, kadouchk) VALUES (?, ?, ?)"),
                   {QString::fromUtf8(name), QString::fromUtf8(name).left(1) == u"A" ? QStringLiteral("アイ") : QStringLiteral("カキ"),
                    QString::fromUtf8(name) != u"C"});
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("kkid"), {QStringLiteral("kadouchk = ?"), {true}}, {}, QStringLiteral("user_t"), {}, true), 3);
        ExtractionList list(s, kWork);
        const auto patients = list.hits(1, {QStringLiteral("namae1"), QStringLiteral("kadouchk")});
        QCOMPARE(column(patients, 0), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(patients, 1), (QStringList{"A", "A2", "B"}));
        QCOMPARE(column(patients, 2), (QStringList{"●", "●", "●"}));
        QCOMPARE(keys(patients), (QList<int>{2, 4, 1}));
        QCOMPARE(patients.kkidAt(2), QVariant(1));
        QCOMPARE(patients.indexOf(1), 2);
        QCOMPARE(patients.indexOf(3), -1);

        // Patient 2 (A) has four hit treatments (one without a time, first on
        // its day), patient 1 one; one is no hit.
        const struct { int kkid; int day; QVariant time; bool hit; } treatments[] = {
            {2, 20240310, 900, true}, {2, 20240301, 1000, true}, {2, 20240310, 830, true}, {1, 20240101, 0, true},
            {2, 20240320, 0, false}, {2, 20240310, QVariant(), true}};
        for (const auto &t : treatments)
            s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1, chk1) VALUES (?, ?, ?, ?)"),
                   {t.kkid, t.day, t.time, t.hit});
        QCOMPARE(run.run(QStringLiteral("sejyutuid"), {QStringLiteral("chk1 = ?"), {true}}, {}, QStringLiteral("sejyutu_t"), {}, true), 5);
        const auto withHits = list.patientsWithHits(3, {QStringLiteral("namae1")});
        QCOMPARE(column(withHits, 1), (QStringList{"A", "B"}));
        QCOMPARE(patientsOf(withHits), (QVariantList{2, 1}));
        const auto ofA = list.hitsOfPatient(3, {QStringLiteral("timeline"), QStringLiteral("gikoku1")}, withHits.keyAt(0));
        QCOMPARE(column(ofA, 0), (QStringList{"2024/03/01", "2024/03/10", "2024/03/10", "2024/03/10"}));
        QCOMPARE(column(ofA, 1), (QStringList{"1000", "", "830", "900"}));
        const auto oneGrid = list.hitsWithPatient(3, {QStringLiteral("timeline"), QStringLiteral("gikoku1")});
        QCOMPARE(column(oneGrid, 1), (QStringList{"2", "2", "2", "2", "1"}));
        QCOMPARE(column(oneGrid, 3), (QStringList{"A", "A", "A", "A", "B"}));
        QCOMPARE(column(oneGrid, 4), (QStringList{"2024/03/01", "2024/03/10", "2024/03/10", "2024/03/10", "2024/01/01"}));
        QCOMPARE(column(oneGrid, 5), (QStringList{"1000", "", "830", "900", "0"}));
        QCOMPARE(patientsOf(oneGrid), (QVariantList{2, 2, 2, 2, 1}));
        // The treatment without a time found in its place.
        QCOMPARE(oneGrid.indexOf(6), 1);

        // The keys are read once: a patient renamed and one deleted since
        // keep their rows, each showing what its own key now holds.
        s.exec(QStringLiteral("UPDATE user_t SET namae1 = ? WHERE kkid = ?"), {QStringLiteral("B改"), 1});
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {4});
        QCOMPARE(column(patients, 1), (QStringList{"A", "", "B改"}));
        QCOMPARE(column(patients, 0), (QStringList{"1", "2", "3"}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, list.hits(1, {QStringLiteral("namae1; DROP TABLE user_t")}));

        // The list counts its hits in the work table. A hit deleted through
        // the input form loses its mark there, so the list opened again
        // holds what it shows; a record still there keeps its mark.
        const QStringList dayAndTime{QStringLiteral("timeline"), QStringLiteral("gikoku1")};
        s.exec(QStringLiteral("DELETE FROM sejyutu_t WHERE sejyutuid = ?"), {6});
        list.refreshHit(3, 1);
        list.refreshHit(3, 6);
        const auto afterDelete = list.hitsWithPatient(3, dayAndTime);
        QCOMPARE(afterDelete.size(), 4);
        QCOMPARE(column(afterDelete, 5), (QStringList{"1000", "830", "900", "0"}));
        // A patient deleted takes the marks of its hits with it.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {1});
        list.refreshHit(1, 1);
        const auto patientsLeft = list.patientsWithHits(3, {QStringLiteral("namae1")});
        QCOMPARE(patientsLeft.size(), 1);
        QCOMPARE(column(patientsLeft, 1), QStringList{"A"});
        QCOMPARE(list.hitsWithPatient(3, dayAndTime).size(), 3);
    }

    // One grid over more than a block: two patients sharing a reading have
    // their treatments interleaved by date (then time, a missing time first,
    // then key), keys entered out of that order. The rows come in that order
    // block after block, their cells read from the records themselves; the
    // place is the run's copy's, taken again after a correction.
    void oneGridOrderAcrossBlocks_data() { addEngineRows(); }
    void oneGridOrderAcrossBlocks()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        for (const char *reading : {"イイ", "アオ", "アオ"})
            s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) VALUES (?, ?)"),
                   {QString::fromUtf8(reading), QString::fromUtf8(reading)});
        struct Treatment { int key; int kkid; int day; QVariant time; };
        QList<Treatment> all;
        const QDate start(2024, 1, 1);
        const int count = LazyKeyedGridRowSource::kBlockRows + 10;
        s.runInTransaction([&] {
            for (int i = count - 1; i >= 0; --i) {
                // Patients 2 and 3 (both アオ) take turns, a pair a day.
                const int day = start.addDays(i / 2).toString(QStringLiteral("yyyyMMdd")).toInt();
                const QVariant time = i % 5 == 0 ? QVariant() : QVariant(900 + (i % 3) * 10);
                const int kkid = 2 + (i / 3) % 2;
                const int key = int(s.insertReturning(
                    QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1) VALUES (?, ?, ?)"),
                    {kkid, day, time}, QStringLiteral("sejyutuid")));
                all << Treatment{key, kkid, day, time};
            }
            // イイ reads after アオ: its treatment, the earliest, comes last.
            const int key = int(s.insertReturning(
                QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1) VALUES (?, ?, ?)"),
                {1, 20230101, 800}, QStringLiteral("sejyutuid")));
            all << Treatment{key, 1, 20230101, 800};
        });
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("sejyutuid"), {QStringLiteral("sejyutuid > ?"), {0}}, {},
                         QStringLiteral("sejyutu_t"), {}, true),
                 count + 1);
        const auto expectedKeys = [&all] {
            QList<Treatment> sorted = all;
            std::sort(sorted.begin(), sorted.end(), [](const Treatment &a, const Treatment &b) {
                const auto place = [](const Treatment &t) {
                    return std::make_tuple(t.kkid == 1, t.day, t.time.isNull() ? -1 : t.time.toInt(), t.key);
                };
                return place(a) < place(b);
            });
            QList<int> keys;
            for (const Treatment &t : sorted)
                keys << t.key;
            return keys;
        };
        ExtractionList list(s, kWork);
        const QStringList fields{QStringLiteral("timeline"), QStringLiteral("gikoku1")};
        auto oneGrid = list.hitsWithPatient(3, fields);
        QCOMPARE(oneGrid.size(), count + 1);
        // Read as the grid reads: block by block, onwards.
        QList<QStringList> rows;
        for (int first = 0; first < oneGrid.size(); first += LazyKeyedGridRowSource::kBlockRows)
            rows += oneGrid.source->rows(first, LazyKeyedGridRowSource::kBlockRows);
        QCOMPARE(keys(oneGrid), expectedKeys());
        QCOMPARE(rows.size(), count + 1);
        for (int i = 0; i < rows.size(); ++i) {
            const Treatment &t = *std::find_if(all.cbegin(), all.cend(),
                                               [&](const Treatment &x) { return x.key == oneGrid.keyAt(i); });
            const QStringList expected{QString::number(i + 1), QString::number(t.kkid),
                                       t.kkid == 1 ? QStringLiteral("イイ") : QStringLiteral("アオ"),
                                       YmdToDate(t.day).toString(QStringLiteral("yyyy/MM/dd")),
                                       t.time.isNull() ? QString() : t.time.toString()};
            QCOMPARE(rows.at(i).mid(0, 3) + rows.at(i).mid(4), expected);
            QCOMPARE(oneGrid.kkidAt(i), QVariant(t.kkid));
        }

        // The first row corrected to a later day moves to the end of its
        // reading; a time changed elsewhere shows in its row, which keeps
        // its place until the record is acted on here.
        const int moved = expectedKeys().first();
        s.exec(QStringLiteral("UPDATE sejyutu_t SET timeline = ? WHERE sejyutuid = ?"), {20241231, moved});
        list.refreshHit(3, moved);
        for (Treatment &t : all)
            if (t.key == moved)
                t.day = 20241231;
        const int retimed = expectedKeys().at(3);
        s.exec(QStringLiteral("UPDATE sejyutu_t SET gikoku1 = ? WHERE sejyutuid = ?"), {2359, retimed});
        oneGrid = list.hitsWithPatient(3, fields);
        QCOMPARE(keys(oneGrid), expectedKeys());
        QCOMPARE(oneGrid.keyAt(count - 1), moved);
        QCOMPARE(oneGrid.source->rows(3, 1).value(0).value(5), QStringLiteral("2359"));
        QCOMPARE(oneGrid.indexOf(moved), count - 1);
    }

    // A run keeps its counts for the list; a quick extraction that remakes
    // the work table, or a dropped table, takes them along, so the list
    // counts what the table now marks.
    void keptCountsGoWithTheirTable_data() { addEngineRows(); }
    void keptCountsGoWithTheirTable()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        for (const char *reading : {"アイ", "カキ", "カク"})
            s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) VALUES (?, ?)"),
                   {QString::fromUtf8(reading), QString::fromUtf8(reading)});
        ExtractionRun run(s, kWork, 0);
        QCOMPARE(run.run(QStringLiteral("kkid"), {QStringLiteral("kkid > ?"), {0}}, {}, QStringLiteral("user_t"), {}, true), 3);
        QCOMPARE(KeptExtractionCounts(s, kWork)->hits, 3);
        ExtractionList list(s, kWork);
        QCOMPARE(list.hits(1, {QStringLiteral("namae1")}).size(), 3);

        QuickExtractionSetup setup;
        setup.table = QStringLiteral("user_t");
        setup.keyField = QStringLiteral("kkid");
        QuickSearch search;
        search.field = QStringLiteral("furigana1");
        search.word = QStringLiteral("カ");
        QCOMPARE(QuickExtraction(s, kWork).run(setup, search).hits, 2);
        const auto quick = list.hits(1, {QStringLiteral("namae1")});
        QCOMPARE(quick.size(), 2);
        QCOMPARE(column(quick, 1), (QStringList{"カキ", "カク"}));

        run.run(QStringLiteral("kkid"), {QStringLiteral("kkid > ?"), {0}}, {}, QStringLiteral("user_t"), {}, true);
        bool drop = true;
        run.dropWorkTable(drop);
        QVERIFY(!drop);
        QVERIFY(!KeptExtractionCounts(s, kWork));
    }

    void csv()
    {
        // Quotes doubled, numbers bare, a line break kept inside its quotes.
        ExtractionCsvGrid hits;
        hits.titles = QStringList{"No", "氏名", "回数"};
        hits.rows = {{"1", "山田 \"はな\"", "3"}, {"2", "東京都,港区\n1-2", ""}};
        hits.numeric = {true, false, true};
        QCOMPARE(ExtractionCsvLines(hits),
                 (QStringList{"No,氏名,回数", "1,\"山田 \"\"はな\"\"\",3", "2,\"東京都,港区\r\n1-2\","}));
        // A patient's block: its row quoted alike, then its hits.
        QCOMPARE(ExtractionCsvBlock({"No", "氏名"}, {"1", "O'Neil \"J\"\r\n様"}, hits),
                 (QStringList{"No,氏名", "\"1\",\"O'Neil \"\"J\"\"\r\n様\""} + ExtractionCsvLines(hits)));
        QCOMPARE(ExtractionListCaption(QStringLiteral("患者"), 3), QStringLiteral("詳細抽出　患者 3件"));
    }

    void csvFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << "/tmp/list" << "/tmp/list.csv";
        QTest::newRow("dot in the folder only") << "/tmp/a.b/list" << "/tmp/a.b/list.csv";
        QTest::newRow("own suffix kept") << "/tmp/list.txt" << "/tmp/list.txt";
        QTest::newRow("upper-case suffix kept") << "/tmp/list.CSV" << "/tmp/list.CSV";
    }
    void csvFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ExtractionCsvFileName(name), expected);
    }
};

QTEST_MAIN(TestExtractionList)
#include "tst_extraction_list_db.moc"
