// The data table's columns, queries and cell texts on both engines: shown
// fields and extras, columns the database lacks, the three linked queries
// with their order, the patient filters, and the cell text of each co letter.

#include "support/DataTablePractice.h"
#include "support/FakeServices.h"

#include "records/datatable/DataTableCells.h"
#include "records/datatable/DataTableQueries.h"
#include "records/extraction/ExtractionRun.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

ModuleOptions practiceOptions()
{
    // Each test opens its module with lasting tables only and fresh caches.
    return ModuleOptions().lastingTablesOnly().withFreshCaches();
}

// Collects cell c of each row; QStringList::value gives an empty string for a row with no cell c.
QStringList column(const QList<DataTableRow> &rows, int c)
{
    QStringList texts;
    for (const DataTableRow &row : rows)
        texts << row.cells.value(c);
    return texts;
}

// The same for raw rows from a row source.
QStringList column(const QList<QStringList> &rows, int c)
{
    QStringList texts;
    for (const QStringList &row : rows)
        texts << row.value(c);
    return texts;
}

} // namespace

class TestDataTableQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // addEngineRows supplies one data row per database engine, read back through QFETCH(engine).
    void gridColumns_data() { addEngineRows(); }
    void gridColumns()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, practiceOptions());
        setDataTableDefinitions();
        // A definition naming a column the database lacks is left out.
        TeigiGdat[1].fields.insert(1, dataTableField("nosuch", "E", true, "無い"));
        DataTableQueries queries(m.db.session());

        const GridColumns g1 = queries.columns(1, TeigiGdat[1], false);
        // Captions start with the No column, fieldList[i] matches caption i+1, and furigana1 is
        // appended as a field with no caption; nameColumn and honorificColumn count captions.
        QCOMPARE(g1.captions, (QStringList{"No", "氏名", "敬称", "誕生日", "稼動", "症状"}));
        QCOMPARE(g1.fieldList, (QStringList{"namae1", "slistn1", "birthday1", "kadouchk", "clist1", "furigana1"}));
        QCOMPARE(g1.nameColumn, 1);
        QCOMPARE(g1.honorificColumn, 2);
        QCOMPARE(g1.furiganaColumn, 0);
        QVERIFY(!g1.copyField);

        // With the last argument true, Grid3 ends with the ryosyu field and the caption 領収.
        const GridColumns g3 = queries.columns(3, TeigiGdat[3], true);
        QCOMPARE(g3.fieldList, (QStringList{"timeline", "gikoku1", "tanto", "mlista", "mlistb", "ryosyu"}));
        QCOMPARE(g3.captions.last(), QStringLiteral("領収"));
        QVERIFY(g3.copyField);

        // No shown field at all: the grid still reads its keys.
        TeigiGdat[2].fields.clear();
        const GridColumns g2 = queries.columns(2, TeigiGdat[2], false);
        QCOMPARE(g2.captions, QStringList{"No"});
        fillDataTablePractice(m.db.session());
        // With no shown field, each row holds only its number cell, yet the keys still carry the
        // complaint ids: the second row is complaint 2.
        const QList<DataTableRow> rows = queries.rows(g2, queries.complaints(g2, 1), false);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).key.complaintId, 2);
        QCOMPARE(rows.at(1).cells, QStringList{"2"});
    }

    // The patient list's rows keep the keys their block brought: another
    // computer then adds a patient who sorts first and deletes one, and the
    // block read again shows the patient of each row's own key (the deleted
    // one an empty row of full width); a new list shows the new order.
    void rowsStayWithTheirKeys_data() { addEngineRows(); }
    void rowsStayWithTheirKeys()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, practiceOptions());
        setDataTableDefinitions();
        fillDataTablePractice(m.db.session());
        DataTableQueries queries(m.db.session());
        const GridColumns g1 = queries.columns(1, TeigiGdat[1], false);
        // The row source holds the keys it read; rows() reads the cells for those keys again.
        const auto source = queries.rowSource(g1, queries.patients(g1, {}), false);
        QCOMPARE(source->rowCount(), 3);
        const QList<QStringList> before = source->rows(0, 10);
        QCOMPARE(column(before, 1), (QStringList{"青木三郎", "田中一郎", "山田花子"}));
        // keyAt(1) is the middle patient's id, deleted below.
        const int deleted = source->keyAt(1);

        // A separate session commits the changes outside the session queries uses.
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        other.exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1) VALUES (?, ?)"),
                   {QStringLiteral("アアア"), QStringLiteral("相田")});
        other.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {deleted});
        other.close();

        // The block read again still has three rows: the deleted key gives row number 2 with blank
        // cells of full width, and the new patient does not appear.
        const QList<QStringList> again = source->rows(0, 10);
        QCOMPARE(again.size(), 3);
        QCOMPARE(again.at(0), before.at(0));
        QCOMPARE(again.at(1), (QStringList{"2"} + QStringList(g1.captions.size() - 1, QString())));
        QCOMPARE(again.at(2), before.at(2));
        QCOMPARE(source->keyAt(1), deleted);

        // A new source runs the query again, so 相田 sorts first by reading and the deleted patient
        // is gone.
        const auto fresh = queries.rowSource(g1, queries.patients(g1, {}), false);
        QCOMPARE(column(fresh->rows(0, 10), 1), (QStringList{"相田", "青木三郎", "山田花子"}));
    }

    void linkedQueries_data() { addEngineRows(); }
    void linkedQueries()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, practiceOptions());
        setDataTableDefinitions();
        fillDataTablePractice(m.db.session());
        DataTableQueries queries(m.db.session());
        const GridColumns g1 = queries.columns(1, TeigiGdat[1], false);
        const GridColumns g2 = queries.columns(2, TeigiGdat[2], false);
        const GridColumns g3 = queries.columns(3, TeigiGdat[3], true);

        // Patients by reading; the lazy source gives the same cells.
        const QList<DataTableRow> patients = queries.rows(g1, queries.patients(g1, {}), false);
        QCOMPARE(column(patients, 1), (QStringList{"青木三郎", "田中一郎", "山田花子"}));
        const auto source = queries.rowSource(g1, queries.patients(g1, {}), false);
        QCOMPARE(source->rowCount(), 3);
        QCOMPARE(source->rows(2, 5).value(0), patients.at(2).cells);
        // keyAt(2) is patient 1, third by reading order, and keys() agrees.
        QCOMPARE(source->keyAt(2), 1);
        QCOMPARE(queries.keys(g1, queries.patients(g1, {})).at(2).patientId, 1);
        QCOMPARE(queries.patientName(1), QStringLiteral("山田花子"));
        // An unknown id gives an empty name.
        QCOMPARE(queries.patientName(99), QString());

        // Ages are reckoned on the day a block is read: a block read again
        // after the birthday shows the new age.
        {
            ScopedServices services;
            // The fake clock sets today for this scope only; moving it onto the birthday raises
            // the age from 49 to 50 within the same source.
            FakeClock *clock = services.clock(std::make_unique<FakeClock>(QDate(2025, 3, 31)));
            const auto aging = queries.rowSource(g1, queries.patients(g1, {}), false);
            QCOMPARE(aging->rows(0, 10).at(2).at(3), QStringLiteral("昭和50年04月01日 (1975年 49才)"));
            clock->setToday(QDate(2025, 4, 1));
            QCOMPARE(aging->rows(0, 10).at(2).at(3), QStringLiteral("昭和50年04月01日 (1975年 50才)"));
        }

        // Chief complaints by date; treatments by date then time, no time first.
        const QList<DataTableRow> complaints = queries.rows(g2, queries.complaints(g2, 1), true);
        QCOMPARE(column(complaints, 1), (QStringList{"2024/1/1(月)", "2024/3/1(金)"}));
        const QList<DataTableRow> treatments = queries.rows(g3, queries.treatments(g3, 2), false);
        QCOMPARE(column(treatments, 2), (QStringList{"1000", "", "930"}));
        QCOMPARE(treatments.at(1).key.date, 20240305);
        QCOMPARE(treatments.at(1).key.patientId, 1);
        // The cells follow the columns: row number, timeline without weekday, the empty gikoku1,
        // tanto, mlista, mlistb and ryosyu.
        QCOMPARE(treatments.at(1).cells, (QStringList{"2", "2024/3/5", "", "佐藤", "温熱", "温罨法", "7"}));
    }

    void patientFilters_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("since");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            // Each row name is prefixed with the engine so that row names stay unique across
            // engines.
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine; };
            row("all") << 0 << 0 << false << QStringList{"青木三郎", "田中一郎", "山田花子"};
            // active 2 keeps the active patients, 3 the inactive ones and 0 all; since limits the
            // list to patients treated from that date.
            row("active only") << 2 << 0 << false << QStringList{"青木三郎", "山田花子"};
            row("inactive only") << 3 << 0 << false << QStringList{"田中一郎"};
            row("treated since") << 0 << 20240201 << false << QStringList{"山田花子"};
            row("treated since, inactive") << 3 << 20230101 << false << QStringList{};
            // With quick true the list is the extraction work table's, the two names ending in 郎,
            // whatever active says.
            row("extraction ignores the active filter") << 3 << 0 << true << QStringList{"青木三郎", "田中一郎"};
        }
    }
    void patientFilters()
    {
        QFETCH(QString, engine);
        QFETCH(int, active);
        QFETCH(int, since);
        QFETCH(bool, quick);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, practiceOptions());
        setDataTableDefinitions();
        fillDataTablePractice(m.db.session());
        const QString work = QStringLiteral("tyusyutu_3");
        // Fills the work table tyusyutu_3 with the patients whose namae1 matches *郎.
        ExtractionRun(m.db.session(), work)
            .run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"), {QStringLiteral("*郎")},
                 true);
        DataTableQueries queries(m.db.session());
        const GridColumns g1 = queries.columns(1, TeigiGdat[1], false);
        const QList<DataTableRow> rows = queries.rows(g1, queries.patients(g1, {active, since, quick, work}), false);
        QCOMPARE(column(rows, 1), expected);
        // A work-table name from the settings never reaches a lasting table.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, queries.patients(g1, {0, 0, true, QStringLiteral("user_t")}));
    }

    void cellTexts_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("weekday");
        QTest::addColumn<QString>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine; };
            row("date with weekday") << "timeline" << "E" << QVariant(20240305) << true << "2024/3/5(火)";
            row("date without") << "hizuke1" << "N" << QVariant(20240305) << false << "2024/3/5";
            // A zero date is shown as stored, not as a date.
            row("zero date as stored") << "hizuke2" << "E" << QVariant(0) << true << "0";
            // Birthday 401 reads as month and day.
            row("birthday") << "birthday1" << "E" << QVariant(401) << false << "04月01日";
            row("clist texts") << "clist1" << "E" << QVariant("1") << false << "腰痛";
            row("number with unit") << "snum1" << "E" << QVariant(12) << false << "12kg";
            // A null int shows nothing, not the unit alone.
            row("empty number, no lone unit") << "snum2" << "E" << QVariant(QMetaType(QMetaType::Int)) << false << "";
            row("memo as stored") << "memo1" << "M" << QVariant("abc") << false << "abc";
            row("flag set") << "chk1" << "H" << QVariant(true) << false << "●";
            row("flag as 1") << "chk2" << "H" << QVariant(1) << false << "●";
            row("flag clear") << "chk3" << "H" << QVariant(false) << false << "";
            row("text list keeps its text") << "slists1" << "C" << QVariant("自由") << false << "自由";
            row("id list by its own list") << "slistn1" << "C" << QVariant(1) << false << "様";
            row("tanto") << "tanto" << "C" << QVariant(1) << false << "佐藤";
            row("detail under the row's item") << "mlistb" << "C" << QVariant(2) << false << "温罨法";
            // A C field with no list of its own shows empty.
            row("other C field empty") << "koumoku1" << "C" << QVariant("x") << false << "";
        }
    }
    void cellTexts()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, code);
        QFETCH(QVariant, value);
        QFETCH(bool, weekday);
        QFETCH(QString, expected);
        QUENLAR_OPEN_MODULE(m, engine, practiceOptions());
        fillDataTablePractice(m.db.session());
        // Every field gets the unit kg; only the number row shows it.
        mmc f = dataTableField(qPrintable(field), qPrintable(code));
        f.unit = QStringLiteral("kg");
        QCOMPARE(DataTableCellText(f, value, weekday, 1), expected);
    }
};

QTEST_MAIN(TestDataTableQueries)
#include "tst_data_table_queries_db.moc"
