// The check-change table on both engines: one field list for titles, SELECT
// and columns (a check field the definitions lack shifts nothing), Space writing
// a flag at once, the name column and an empty table writing nothing, and a
// write that fails putting the cell back; the recent-months dialog opened by
// the data table's hook.

#include "support/DataTablePractice.h"
#include "support/WindowFixture.h"

#include "core/dialogs/FormDispatcher.h"
#include "core/widgets/SpokenGrid.h"
#include "records/datatable/CheckTableQueries.h"
#include "records/datatable/CheckTableWindow.h"
#include "records/datatable/DataTableWindow.h"
#include "records/datatable/DataTableForms.h"
#include "records/datatable/RecentMonthsWindow.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// The one computer name every test passes to prepareDataTableWindow.
const QString kComputer = QStringLiteral("PC1");

// The practice's definitions do not name chk1: the table goes without it.
void prepare(ConnectedModule &m, bool withCheck1 = false)
{
    // The practice's definitions come first; furigana1 is appended after them, which is why the
    // expected field list ends with furigana1 and then kadouchk.
    prepareDataTableWindow(m, kComputer);
    TeigiGdat[1].fields << dataTableField("furigana1", "E", false, "フリガナ");
    if (withCheck1)
        TeigiGdat[1].fields << dataTableField("chk1", "H", false, "チェック1");
}

// Reads kadouchk as lowercased text and accepts "true", "1" or "t", so one check serves both
// engines whatever text form their booleans come back in; a null or missing row reads as false.
bool activeFlag(ConnectedModule &m, int kkid)
{
    const QString v = m.db.session().scalar(QStringLiteral("SELECT kadouchk FROM user_t WHERE kkid = ?"), {kkid}).toString().toLower();
    return v == u"true" || v == u"1" || v == u"t";
}

} // namespace

class TestCheckTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

private Q_SLOTS:
    // Each test gets a fresh fixture, so dialogs, queued answers and speech from one test never
    // reach the next.
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 4, 1)); }
    void cleanup() { m_fixture.reset(); }

    // Four rows: each engine with and without chk1 in the definitions.
    void oneFieldListForTitlesAndRows_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("check1");
        for (const char *engine : {"sqlite", "postgres"}) {
            QTest::addRow("%s without chk1", engine) << QString::fromUtf8(engine) << false;
            QTest::addRow("%s with chk1", engine) << QString::fromUtf8(engine) << true;
        }
    }
    void oneFieldListForTitlesAndRows()
    {
        QFETCH(QString, engine);
        QFETCH(bool, check1);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m, check1);
        // This runs even when chk1 is not defined; the column exists in user_t either way, so the
        // without-chk1 rows show that a set column the definitions lack adds no title, name or
        // cell.
        m.db.session().exec(QStringLiteral("UPDATE user_t SET chk1 = ? WHERE kkid = 2"), {true});
        CheckTableQueries queries(m.db.session());
        const QList<CheckTableField> fields = queries.fields(TeigiGdat[1]);
        QStringList names, titles;
        for (const CheckTableField &f : fields) {
            names << f.name;
            titles << f.title;
        }
        QStringList wantNames{"namae1", "furigana1", "kadouchk"}, wantTitles{"氏名", "フリガナ", "稼動"};
        QStringList aoki{"青木三郎", "アオキ", "●"}, tanaka{"田中一郎", "タナカ", ""};
        if (check1) {
            wantNames << "chk1";
            wantTitles << "チェック1";
            aoki << "";
            tanaka << "●";
        }
        QCOMPARE(names, wantNames);
        QCOMPARE(titles, wantTitles);
        // Rows come back with kkid 3 first; a true flag shows as "●" and a false one as an empty
        // string, so 田中 gets "●" under chk1 only from the UPDATE above.
        const QList<CheckTableRow> rows = queries.rows(fields);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).cells, aoki);
        QCOMPARE(rows.at(1).cells, tanaka);
        QCOMPARE(rows.at(0).kkid, 3);
        // Only a listed flag is written.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, queries.setFlag(fields, QStringLiteral("namae1"), 3, true));
        if (!check1)
            QVERIFY_THROWS_EXCEPTION(DatabaseError, queries.setFlag(fields, QStringLiteral("chk1"), 3, true));
    }

    void spaceWritesTheFlagAtOnce_data() { addEngineRows(); }
    void spaceWritesTheFlagAtOnce()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        FormCall call(CheckTableRequest{});
        auto w = openWindowFor<TMain_chkhenjoF>(call, WindowContext::ofRun());
        QVERIFY(w);
        // The title carries the row count, 3 here.
        QCOMPARE(w->windowTitle(), QStringLiteral("チェック変更表 3件 "));
        // Four columns: column 0 plus namae1, furigana1 and kadouchk; the cursor takes (column,
        // row), so (1, 2) is 田中's name and (3, 2) is his active flag.
        QCOMPARE(w->grid()->gridColumnCount(), 4);
        // The field columns share one width.
        QCOMPARE(w->grid()->columnWidth(1), w->grid()->columnWidth(3));

        // On the name nothing happens.
        w->grid()->setGridCursor(1, 2);
        // Space on a name column changes neither the cell nor the call's answer.
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QVERIFY(!call.answered());
        QCOMPARE(w->grid()->cell(1, 2), QStringLiteral("田中一郎"));

        // On the active flag of 田中 (row 2) it is written at once.
        w->grid()->setGridCursor(3, 2);
        m_fixture->said();
        // One Space flips an empty flag to "●", stores it in user_t and answers the call with
        // Stored, with no separate save step.
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QCOMPARE(w->grid()->cell(3, 2), QStringLiteral("●"));
        QVERIFY(activeFlag(m, 2));
        QCOMPARE(call.answer<WriteAnswer>(), std::optional(WriteAnswer::Stored));
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("ﾁｪｯｸ")));
        // A second Space on the same cell flips it back, clearing both the cell and the stored
        // flag.
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QCOMPARE(w->grid()->cell(3, 2), QString());
        QVERIFY(!activeFlag(m, 2));
    }

    void aFailedWritePutsTheCellBack_data() { addEngineRows(); }
    void aFailedWritePutsTheCellBack()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        FormCall call(CheckTableRequest{});
        auto w = openWindowFor<TMain_chkhenjoF>(call, WindowContext::ofRun());
        QVERIFY(w);
        // The column is renamed after the window has loaded its rows, so the grid still shows data
        // but the UPDATE behind Space must fail.
        m.db.session().exec(QStringLiteral("ALTER TABLE user_t RENAME COLUMN kadouchk TO kadouchk_gone"));
        w->grid()->setGridCursor(3, 1);
        QTest::keyClick(w->grid(), Qt::Key_Space);
        // 青木's flag was "●" before the key; after the failed write it is "●" again and the call
        // stays unanswered.
        QCOMPARE(w->grid()->cell(3, 1), QStringLiteral("●"));
        QVERIFY(!call.answered());
        // Told in the operator's words; the engine's text goes to the log.
        const QString told = m_fixture->dialogs->shown.last().text;
        // The operator's message is two fixed sentences joined together, with no engine text in
        // it.
        QCOMPARE(told, QStringLiteral("変更できませんでした。") + QStringLiteral("データベースが壊れているか、古い形式です。"));
        QVERIFY(!told.contains(QStringLiteral("kadouchk")));
    }

    // A patient another computer deleted: Space writes nothing, the cell
    // goes back and the operator is told, with no "done" flag set.
    void aPatientDeletedElsewhereIsNotSwitched_data() { addEngineRows(); }
    void aPatientDeletedElsewhereIsNotSwitched()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        FormCall call(CheckTableRequest{});
        auto w = openWindowFor<TMain_chkhenjoF>(call, WindowContext::ofRun());
        QVERIFY(w);
        w->grid()->setGridCursor(3, 2);
        const QString before = w->grid()->cell(3, 2);
        // The row is deleted after loading, so the grid still shows 田中 while the database no
        // longer has him.
        m.db.session().exec(QStringLiteral("DELETE FROM user_t WHERE namae1 = ?"), {QStringLiteral("田中一郎")});
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QCOMPARE(w->grid()->cell(3, 2), before);
        QVERIFY(!call.answered());
        QCOMPARE(m_fixture->dialogs->shown.last().text,
                 QStringLiteral("変更できませんでした。他のコンピュータで削除されています。"));
    }

    void anEmptyTableWritesNothing()
    {
        // SQLite only; passing false leaves the window with no rows, as rowCount shows.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepareDataTableWindow(m, kComputer, false);
        FormCall call(CheckTableRequest{});
        auto w = openWindowFor<TMain_chkhenjoF>(call, WindowContext::ofRun());
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 0);
        // The cursor points at a row that does not exist; Space must neither answer the call nor
        // show any dialog.
        w->grid()->setGridCursor(3, 1);
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QVERIFY(!call.answered());
        QVERIFY(m_fixture->dialogs->shown.isEmpty());
    }

    void recentMonthsRegisterThroughTheSettings()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepareDataTableWindow(m, kComputer, false);
        // Settings start with two months, and the chosen one is 6.
        kihon.recentMonths = QStringLiteral("3;6");
        kihon.recentMonthsChoice = 6;
        registerDataTableWindow();
        QString answer = QStringLiteral("12");
        // Stands in for the input form: it sets "12" as the answer of the current call and returns
        // a widget that closes itself on the next event-loop turn, so F2 finishes without user
        // input.
        FormDispatcher::instance().registerForm(QStringLiteral("インプット"), [&answer] {
            FormCall::current()->setAnswer(answer);
            auto *w = new QWidget;
            QTimer::singleShot(0, w, &QWidget::close);
            return w;
        });
        FormCall call;
        auto w = openWindowFor<TNew_kanjya_setF>(call, WindowContext::ofRun());
        QVERIFY(w);
        QVERIFY(!w->unsaved());
        // F2 asks for a month and appends the answer, so "3;6" becomes "3;6;12" and the window
        // turns unsaved.
        QTest::keyClick(w->grid(), Qt::Key_F2);
        QCOMPARE(w->months().listText(), QStringLiteral("3;6;12"));
        QVERIFY(w->unsaved());
        // A tick moves the choice; registering stores both.
        w->grid()->setCurrentCell(0, 0);
        // Space on the first cell moves the choice from 6 to 3.
        QTest::keyClick(w->grid(), Qt::Key_Space);
        // The Yes is queued before henclick(5), which asks for confirmation before registering.
        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        w->henclick(5);
        // Registering writes both the list and the choice back to kihon and answers the call true.
        QCOMPARE(kihon.recentMonths, QStringLiteral("3;6;12"));
        QCOMPARE(kihon.recentMonthsChoice, 3);
        QCOMPARE(call.answer<bool>(), std::optional(true));
        FormDispatcher::instance().registerForm(QStringLiteral("インプット"), {});
    }
};

// Runs every private slot of TestCheckTable, with each _data slot supplying the rows for its test.
QTEST_MAIN(TestCheckTable)
#include "tst_check_table_db.moc"
