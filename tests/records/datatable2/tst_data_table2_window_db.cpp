// Data table 2 offscreen on both engines over a small claim month (March
// 2024): the claim mode's grids and counts, Space marking a claim, the lock
// refusing changes, a write that fails leaving the cell as it was, a "'" in
// hoken and syojyo, the dates with data around the period, the insurance
// filter, the plain mode, and the claim list and basic-information windows.

#include "support/DataTablePractice.h"
#include "support/StandInWindows.h"
#include "support/SilentServers.h"
#include "support/WindowFixture.h"

#include "core/data/FieldDefinitions.h"
#include "core/data/FormRequests.h"
#include "core/data/PrintRequests.h"
#include "core/data/LoginSession.h"
#include "core/data/Reconnector.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "records/datatable2/ClaimDefinitions.h"
#include "records/datatable2/ClaimListWindow.h"
#include "records/datatable2/DataTable2Forms.h"
#include "records/datatable2/DataTable2Window.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// The bogus entry is the field the claim-mode test expects to be dropped, which leaves grid 1 with
// three columns.
const QString kFields = QStringLiteral(
    "[1]\r\nnamae1=規定=氏名,表示=1,co=E\r\nhoken=規定=保険,表示=1,co=E\r\nbogus=規定=x,表示=1,co=E\r\n[END]\r\n"
    "[3]\r\ntimeline=規定=施術日,表示=1,co=E\r\nsyojyo=規定=症状,表示=1,co=E\r\n[END]\r\n"
    "[formtitol]\r\n1=患者\r\n2=主訴\r\n3=施術\r\n[END]\r\n");
// Each 一覧項目 entry reads as caption;field;width, and the two day columns hi1 and hi2 hold at most
// two dates per patient. The claim-list test parses the same column string. 定義名 is the name that
// shows up in the window title and the help menu, while 省略名 is the short name the print-layout row
// is looked up by.
const QString kDefinition = QStringLiteral(
    "[定義]\r\n種別=A\r\n省略名=助成\r\n定義名=市助成\r\n"
    "一覧項目=保険;hoken;80,氏名;namae;100,症状;syojyo;100,回数;kaisuu;40,日1;hi1;30,日2;hi2;30\r\n[END]\r\n"
    "[基本]\r\n設定=施術費;80;off;num\r\n[END]\r\n");

// Patients: 1 ヤマダ (国保, treatments 3 and 17 March, the second with
// syojyo 腰痛), 2 アオキ (社保, 5 March already claimed), 3 タナカ (only
// 10 February, and one undated treatment).
void fillClaimMonth(DbSession &s, bool claimMode = true)
{
    // The etc_t rows under slistn6 are the insurance kinds. Each id also serves as its sort
    // number, so the filter menu lists 国保 before 社保.
    auto etc = [&](int id, const char *str) {
        s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('slistn6', ?, ?, '', '', ?, ?)"),
               {id, QString::fromUtf8(str), true, id});
    };
    // Ids 1 and 2 are the slistn6 values given to the patients below.
    etc(1, "国保");
    etc(2, "社保");
    // No kkid is supplied. The tests depend on the database numbering the three patients 1, 2 and
    // 3 in insertion order.
    auto patient = [&](const char *furi, const char *name, const char *hoken, int insurance) {
        s.exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1, hoken, slistn6) VALUES (?, ?, ?, ?)"),
               {QString::fromUtf8(furi), QString::fromUtf8(name), QString::fromUtf8(hoken), insurance});
    };
    // ヤマダ sorts after アオキ by furigana, so in grid 1 she is row 2 and アオキ is row 1.
    patient("ヤマダ", "山田花子", "H-1", 1);
    patient("アオキ", "青木三郎", "S-2", 2);
    patient("タナカ", "田中一郎", "", 1);
    // Dates are yyyymmdd integers, and 0 stands for a treatment with no date.
    auto treatment = [&](int kkid, int date, const char *syojyo, bool claimed) {
        s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, syojyo, seikyuchk) VALUES (?, ?, ?, ?)"),
               {kkid, date, QString::fromUtf8(syojyo), claimed});
    };
    treatment(1, 20240303, "", false);
    // This is the patient's first syojyo of the month, which a mark on the 3 March treatment
    // copies.
    treatment(1, 20240317, "腰痛", false);
    // Already claimed, so March opens with a check count of 1.
    treatment(2, 20240305, "肩", true);
    // タナカ has nothing in March, which keeps her out of March's grid 1 and gives February one row.
    treatment(3, 20240210, "", false);
    // The undated row must not count as data before February.
    treatment(3, 0, "", false);
    // Without the 定義 row the window opens in plain mode, which is how the plain-mode tests reach
    // it.
    if (claimMode)
        s.exec(QStringLiteral("INSERT INTO set_t (key, s, memo2, memo3) VALUES ('データ表2', '定義', ?, ?)"),
               {kFields, kDefinition});
    // 施術費=1000 prices the claim list's total. memo3 starts empty, and the lock lines are written
    // into it later.
    s.exec(QStringLiteral("INSERT INTO set_t (key, s, memo2, memo3) VALUES ('データ表2', '基本情報', ?, '')"),
           {QStringLiteral("[基本]\r\n施術費=1000\r\n[END]\r\n[設定]\r\n年設定=1\r\n[END]\r\n")});
    // This runs after the etc_t rows exist, so the lists it loads include both insurance kinds.
    LoadEtcLists();
}

ModuleOptions options()
{
    return ModuleOptions().lastingTablesOnly().withFreshCaches();
}

// Every test starts from this shared setup: the date 15 March 2024, the day view, and the claim
// month's rows.
void prepare(ConnectedModule &m, bool claimMode = true)
{
    // The empty-looking last argument is false and is passed exactly as the other window tests
    // pass it.
    prepareDataTableWindow(m, QStringLiteral("PC1"), false);
    // today fixes the claim period to March. The plain mode starts its day view on this date.
    kihon.today = 20240315;
    // View 1 is the day view, and a window opened through the dispatcher is checked against this
    // value to show that the value handed to it is used instead.
    kihon.appointmentView = 1;
    fillClaimMonth(m.db.session(), claimMode);
}

// The column name is spliced into the SQL because placeholders cannot bind identifiers. Only
// literal names are passed here. The result comes from the first row that matches kkid and date,
// and it is invalid if that treatment is gone.
QVariant treatmentValue(ConnectedModule &m, int kkid, int date, const char *column)
{
    return m.db.session().scalar(QStringLiteral("SELECT ") + QString::fromLatin1(column)
                                     + QStringLiteral(" FROM sejyutu_t WHERE kkid = ? AND timeline = ?"),
                                 {kkid, date});
}

bool claimed(ConnectedModule &m, int kkid, int date)
{
    // The engines hand booleans back in different text forms, so 'true', '1' and 't' all count as
    // claimed.
    const QString v = treatmentValue(m, kkid, date, "seikyuchk").toString().toLower();
    return v == u"true" || v == u"1" || v == u"t";
}

// Putting the grid 1 cursor on a row picks the patient whose treatments grid 2 shows. The cell
// coordinates are column first, then row.
void enterGrid2(TMDatehyo2F &w, int grid1Row)
{
    w.grid(1)->setGridCursor(0, grid1Row);
    // Back from a dialog the window may wait to be active again.
    w.activateWindow();
    // Keys clicked before the window is active could go elsewhere, so the helper waits and then
    // lets the focus change be processed.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.grid(2)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

// Answers the input dialog with a text.
void answerInput(StandIn &standIn, const QString &answer)
{
    // The factory captures standIn by reference. It must stay alive while registered, and cleanup
    // removes the registration.
    standIn.act = [answer] { answerCall(answer); };
    FormDispatcher::instance().registerForm(QStringLiteral("インプット"), [&standIn] { return new StandInForm(&standIn); });
}

} // namespace

// Every test builds its own fixture and module. Tests with a _data twin run once per database
// engine.
class TestDataTable2Window : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

private Q_SLOTS:
    // The fixture's date matches kihon.today set in prepare.
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 3, 15)); }
    void cleanup()
    {
        // The factory is unregistered before the fixture goes, so no registration outlives the
        // StandIn it points to.
        FormDispatcher::instance().registerForm(QStringLiteral("インプット"), {});
        m_fixture.reset();
    }

    // Opened through the dispatcher, the window shows the view of the
    // settings of the context it was handed, not the run's.
    void opensOnTheContextItIsHanded()
    {
        // This runs on sqlite only, since what it checks is which settings the window reads.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m, false);
        registerDataTable2Window();
        // The given context carries its own settings. Setting them to view 4 while the run's kihon
        // stays at 1 shows which of the two the window reads.
        GivenContext given(AD4->session());
        TKihon &settings = given.settings;
        settings.appointmentView = 4;
        int form = 0;
        // The callback closes the window as soon as it shows, so EtcFormOpen returns and the view
        // it chose can be compared.
        whenShown<TMDatehyo2F>(this, [&](TMDatehyo2F *w) {
            form = w->displayForm();
            w->close();
        });
        FormDispatcher::instance().EtcFormOpen(QStringLiteral("データ表2"), QString());
        QCOMPARE(form, 4);
        // The window did not write its view back into the run's settings.
        QCOMPARE(kihon.appointmentView, 1);
    }

    // One row per engine name.
    void claimModeShowsTheMonthAndMarksClaims_data() { addEngineRows(); }
    void claimModeShowsTheMonthAndMarksClaims()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        QVERIFY(w->claimMode());
        // In claim mode the period is the whole month of today.
        QCOMPARE(DisplayPeriodFrom, 20240301);
        QCOMPARE(DisplayPeriodTo, 20240331);
        // Only the month's patients, by reading; the unknown field is left out.
        QCOMPARE(w->rowCount(1), 2);
        QCOMPARE(w->grid(1)->gridColumnCount(), 3);
        QCOMPARE(w->grid(1)->cell(1, 1), QStringLiteral("青木三郎"));
        QCOMPARE(w->grid(1)->cell(2, 2), QStringLiteral("H-1"));
        // Grid 2 shows row 1's patient, アオキ. Her 5 March treatment is already claimed, so its
        // number carries a C.
        QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1C"));
        // The title holds the filter, the definition name, 2 patients, 1 check, an open lock and
        // the month.
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("データ表 <保険種=全て>(市助成) 2件 (ﾁｪｯｸ 1件) ロック=解除 月間 2024年 3月度"));
        // The lock menu appears only in claim mode, and the date menu only outside it.
        QVERIFY(w->menuItem(QStringLiteral("rockg"))->isVisible());
        QVERIFY(!w->menuItem(QStringLiteral("hizukehen"))->isVisible());
        QCOMPARE(w->menuItem(QStringLiteral("helpg"))->text(), QStringLiteral("市助成説明"));
        // The print submenu holds one entry.
        QCOMPARE(w->submenu(QStringLiteral("printg"))->actions().size(), 1);

        // Marking copies the patient's first syojyo of the month; unmarking empties it.
        enterGrid2(*w, 2);
        QCOMPARE(w->currentGrid(), 2);
        QCOMPARE(w->rowCount(2), 2);
        // said() empties the speech collected so far, so later reads hold only what follows.
        m_fixture->said();
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1C"));
        // The 3 March row had no syojyo, so marking it copies 腰痛 from 17 March.
        QCOMPARE(w->grid(2)->cell(2, 1), QStringLiteral("腰痛"));
        QVERIFY(claimed(m, 1, 20240303));
        QCOMPARE(treatmentValue(m, 1, 20240303, "syojyo").toString(), QStringLiteral("腰痛"));
        // The count covers every claimed treatment of the month.
        QCOMPARE(w->claimsCount(), 2);
        QVERIFY(w->menuItem(QStringLiteral("teiseig"))->isEnabled());
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1"));
        QVERIFY(!claimed(m, 1, 20240303));
        // Unmarking clears the syojyo that marking copied, rather than restoring an earlier value.
        QCOMPARE(treatmentValue(m, 1, 20240303, "syojyo").toString(), QString());
        QCOMPARE(w->claimsCount(), 1);

        // The claim list of the month.
        const datatable2::ClaimList list = w->claimList();
        QCOMPARE(list.patients.size(), 1);
        QVERIFY2(list.totalText.contains(QStringLiteral("総回数=1回×施術費=1000円=請求金額=1000円")),
                 qPrintable(list.totalText));
    }

    // A definition server that accepts and never answers: the load is said,
    // the claim key marks nothing while it runs (said once for the press),
    // Esc cancels it with nothing kept, and the keys act again afterwards.
    void loadFromASilentServerIsRefusedKeysAndCancelledByEsc_data() { addEngineRows(); }
    // The test waits for nothing in fixed steps. Everything after the command happens inside the
    // nested loop claimCommand runs while the load is pending.
    void loadFromASilentServerIsRefusedKeysAndCancelledByEsc()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // The listening socket takes the connection but never speaks TLS, so the HTTPS fetch hangs
        // until it is cancelled.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        DBSeti.definitionsWebFolder = QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort());
        // The real Qt client is needed here, since it is the one that stalls on the socket.
        m_fixture->services.http(makeQtHttpClient());
        // Yes answers the question the load asks before it starts.
        m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
        const QString definitionSql =
            QStringLiteral("SELECT memo2 || memo3 FROM set_t WHERE key = 'データ表2' AND s = '定義'");
        // A snapshot of the stored definition, to show that a cancelled load changes nothing.
        const QString definition = m.db.session().scalar(definitionSql).toString();
        auto w = openWindow<TMDatehyo2F>();
        enterGrid2(*w, 2);
        m_fixture->said();

        QStringList during;
        // 300 ms into the load, the timer drains speech, presses Space (which must be refused),
        // then Esc to cancel.
        QTimer::singleShot(300, w.get(), [&] {
            during = m_fixture->said();
            QTest::keyClick(w->grid(2), Qt::Key_Space);
            during += m_fixture->said();
            QTest::keyClick(w->grid(2), Qt::Key_Escape);
        });
        QElapsedTimer clock;
        clock.start();
        // Command 8 with the definition name starts the load. It only returns once Esc has
        // cancelled it.
        w->claimCommand(8, QStringLiteral("市助成"));
        // The bound tells an Esc cancel apart from the client's own timeout.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // After the question: the load, then one answer to the key.
        QCOMPARE(during.mid(during.indexOf(QStringLiteral("読み込んでいます"))), (QStringList{QStringLiteral("読み込んでいます"),
                                      QStringLiteral("まだ読み込み中です。エスケープで取り消します。")}));
        QVERIFY(!claimed(m, 1, 20240303));
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("定義 市助成の読み込みを取り消しました。"));
        // The cancelled load left the stored definition as it was.
        QCOMPARE(m.db.session().scalar(definitionSql).toString(), definition);
        QVERIFY(w->isVisible());
        // Once the load is over, Space marks again.
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        QVERIFY(claimed(m, 1, 20240303));
    }

    // A definition that comes slowly: after the load's start, how much has
    // come is said as it grows, until the fetch ends.
    void slowLoadSaysHowMuchHasCome_data() { addEngineRows(); }
    void slowLoadSaysHowMuchHasCome()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // Set to 0, the progress speech can start at once. The guard clears the variable even when
        // a check returns early.
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        const auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        QStringList heard;
        // Events are pumped in 20 ms slices for up to 5 s, collecting speech into heard until the
        // words appear.
        const auto hear = [&](const QString &words) {
            QElapsedTimer clock;
            clock.start();
            while (!heard.contains(words) && clock.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                heard += m_fixture->said();
            }
            return heard.contains(words);
        };
        // Two pieces of the file come, each heard before the next; then
        // the server has no such file.
        class SlowHttp final : public HttpClient
        {
        public:
            explicit SlowHttp(std::function<bool(const QString &)> hear) : m_hear(std::move(hear)) {}
            // The fetch runs inside the load, so it reports progress and then waits for each
            // report to be spoken before going on.
            HttpResponse get(const QUrl &, int, qint64, HttpCancel *cancel) override
            {
                for (const qint64 bytes : {2048, 5120}) {
                    // With no progress callback there is nothing to report, and the loop stops.
                    if (!cancel || !cancel->onProgress)
                        break;
                    cancel->onProgress(bytes, -1);
                    // 2048 and 5120 bytes are spoken as 2 and 5 kilobytes. m_hear is called before
                    // the && so that every piece is waited for, even after one was missed.
                    heardAll = m_hear(QStringLiteral("読み込み中 %1キロバイト").arg(bytes / 1024)) && heardAll;
                }
                HttpResponse response;
                // A completed request with status 404 makes the load end with an error that names
                // the status.
                response.ok = true;
                response.status = 404;
                return response;
            }
            bool heardAll = true;

        private:
            std::function<bool(const QString &)> m_hear;
        };
        auto http = std::make_unique<SlowHttp>(hear);
        // The raw pointer stays valid because the fixture's services own the client until the
        // fixture is reset.
        SlowHttp *slow = http.get();
        m_fixture->services.http(std::move(http));
        m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
        auto w = openWindow<TMDatehyo2F>();
        m_fixture->said();
        w->claimCommand(8, QStringLiteral("市助成"));
        heard += m_fixture->said();
        QVERIFY2(slow->heardAll, qPrintable(heard.join(u'|')));
        const qsizetype start = heard.indexOf(QStringLiteral("読み込んでいます"));
        // The start of the load must come before 2 kB, and 2 kB before 5 kB.
        QVERIFY2(start >= 0 && start < heard.indexOf(QStringLiteral("読み込み中 2キロバイト"))
                     && heard.indexOf(QStringLiteral("読み込み中 2キロバイト"))
                            < heard.indexOf(QStringLiteral("読み込み中 5キロバイト")),
                 qPrintable(heard.join(u'|')));
        QVERIFY(m_fixture->dialogs->shown.last().text.contains(QStringLiteral("404")));
    }

    void lockRefusesChangesAndAWriteThatFailsKeepsTheCell_data() { addEngineRows(); }
    // The first window is closed at the end of the inner block, so the second has to read the lock
    // back from the database.
    void lockRefusesChangesAndAWriteThatFailsKeepsTheCell()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        {
            auto w = openWindow<TMDatehyo2F>();
            QVERIFY(w);
            // Command 70 locks the month. Its line in memo3 stores 1 for locked and 0 for no
            // submission date.
            w->HensyuCon(70);
            QVERIFY(w->locked());
            QVERIFY(w->windowTitle().contains(QStringLiteral("ロック=固定")));
            QCOMPARE(m.db.session()
                         .scalar(QStringLiteral("SELECT memo3 FROM set_t WHERE key = 'データ表2' AND s = '基本情報'"))
                         .toString(),
                     QStringLiteral("[ロック]\r\n2024年 3月=1,0\r\n[END]\r\n"));
            enterGrid2(*w, 2);
            m_fixture->said();
            QTest::keyClick(w->grid(2), Qt::Key_Space);
            // The refusal is spoken, and neither the cell nor the database changes.
            QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("ロックがかかっています。")));
            QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1"));
            QVERIFY(!claimed(m, 1, 20240303));
        }
        // The lock is read back for the month; opening it lets the mark through,
        // unless the treatment is gone meanwhile.
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w->locked());
        // Command 71 opens the lock again.
        w->HensyuCon(71);
        QVERIFY(!w->locked());
        enterGrid2(*w, 2);
        // The row is deleted after grid 2 has shown it. The mark then finds nothing to write, and
        // the grid and the count stay as they were.
        m.db.session().exec(QStringLiteral("DELETE FROM sejyutu_t WHERE kkid = 1 AND timeline = 20240303"));
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1"));
        QCOMPARE(w->claimsCount(), 1);
        QVERIFY(!w->grid(2)->isMarked(1));
    }

    // Another computer deletes the row a command writes: Space on a
    // treatment, a patient's insurance number, the syojyo of the marked
    // treatments. Nothing is stored, the grid keeps what it showed, and the
    // operator is told.
    void aRowDeletedElsewhereIsNotWritten_data()
    {
        // The rows cross each engine with each command, named "engine command".
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("command");
        for (const QString &engine : engineNames())
            for (const char *command : {"claim", "hoken", "syojyo"})
                QTest::addRow("%s %s", qPrintable(engine), command) << engine << QString::fromLatin1(command);
    }
    void aRowDeletedElsewhereIsNotWritten()
    {
        QFETCH(QString, engine);
        QFETCH(QString, command);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        StandIn input;
        // The hoken and syojyo commands ask for a value through the input dialog, and this answer
        // is given.
        answerInput(input, QStringLiteral("新しい値"));
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        const QString treatment03 = QStringLiteral("DELETE FROM sejyutu_t WHERE kkid = 1 AND timeline = 20240303");
        if (command == u"hoken") {
            // Row 2 of grid 1 is ヤマダ, kkid 1, the patient the second connection deletes.
            w->grid(1)->setGridCursor(0, 2);
            // An empty result means the other connection's delete succeeded.
            QCOMPARE(runOnAnotherComputer(m.db.params(), QStringLiteral("DELETE FROM user_t WHERE kkid = 1")), QString());
            // Command 1 on grid 1 edits the patient's hoken.
            w->HensyuCon(1);
            QCOMPARE(w->grid(1)->cell(2, 2), QStringLiteral("H-1"));
        } else {
            enterGrid2(*w, 2);
            if (command == u"syojyo") {
                // Both treatments marked, then one of them deleted: the
                // other keeps its syojyo too.
                QTest::keyClick(w->grid(2), Qt::Key_Space);
                w->grid(2)->setGridCursor(0, 2);
                QTest::keyClick(w->grid(2), Qt::Key_Space);
                QCOMPARE(runOnAnotherComputer(m.db.params(), treatment03), QString());
                // On grid 2, command 1 writes the syojyo of every marked treatment.
                w->HensyuCon(1);
                // The whole write is refused, so the surviving treatment keeps 腰痛 rather than
                // getting the new value.
                QCOMPARE(treatmentValue(m, 1, 20240317, "syojyo").toString(), QStringLiteral("腰痛"));
                QCOMPARE(w->grid(2)->cell(2, 2), QStringLiteral("腰痛"));
            } else {
                QCOMPARE(runOnAnotherComputer(m.db.params(), treatment03), QString());
                QTest::keyClick(w->grid(2), Qt::Key_Space);
                QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1"));
                QCOMPARE(w->claimsCount(), 1);
            }
        }
        // Whichever command ran, the operator ends with this message.
        QVERIFY(!m_fixture->dialogs->shown.isEmpty());
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("このデータは他のパソコンで削除されています"));
    }

    // Two computers: this window opened on March, then the other computer
    // (a second connection) locks March. The mark is refused with the lock
    // read inside the writing transaction, a refresh shows the lock, and a
    // submission date entered for April keeps the other computer's line.
    void lockSetOnAnotherComputer_data() { addEngineRows(); }
    // The second DbSession opens its own connection with the same parameters and plays the other
    // computer.
    void lockSetOnAnotherComputer()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        const QString lockMemoSql =
            QStringLiteral("SELECT memo3 FROM set_t WHERE key = 'データ表2' AND s = '基本情報'");
        // Each call replaces the whole memo3 and checks that exactly one row changed.
        auto otherLocks = [&](const QString &memo) {
            QCOMPARE(other.exec(QStringLiteral("UPDATE set_t SET memo3 = ? WHERE key = 'データ表2' AND s = '基本情報'"),
                                {memo})
                         .numRowsAffected(),
                     1);
        };
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(!w->locked());
        enterGrid2(*w, 2);
        // The lock lands after the window opened unlocked, so only a read made while writing can
        // see it.
        otherLocks(QStringLiteral("[ロック]\r\n2024年 3月=1,0\r\n[END]\r\n"));
        m_fixture->said();
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("ロックがかかっています。")));
        QVERIFY(!claimed(m, 1, 20240303));
        QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1"));
        // The refused write also updates what the window believes about the lock.
        QVERIFY(w->locked());

        // Opened again by the other computer: a refresh reads it.
        otherLocks(QStringLiteral("[ロック]\r\n2024年 3月=0,0\r\n[END]\r\n"));
        // Commands 15 and 14 move a month forward and back. Leaving March and coming back rereads
        // its lock.
        w->HensyuCon(15);
        w->HensyuCon(14);
        QCOMPARE(DisplayPeriodFrom, 20240301);
        QVERIFY(!w->locked());
        w->HensyuCon(15);
        QCOMPARE(DisplayPeriodFrom, 20240401);
        // Locking March while the window is in April shows up on the way back to March.
        otherLocks(QStringLiteral("[ロック]\r\n2024年 3月=1,0\r\n[END]\r\n"));
        w->HensyuCon(14);
        QVERIFY(w->locked());

        // In April, the date and the lock of this window each change their own
        // value of April's line alone.
        w->HensyuCon(15);
        // The other computer's line says April is locked with no submission date.
        otherLocks(QStringLiteral("[ロック]\r\n2024年 3月=1,0\r\n2024年 4月=1,0\r\n[END]\r\n"));
        StandIn input;
        answerInput(input, QStringLiteral("20240510"));
        // Command 3 asks for a submission date. Only April's second value changes, and March's
        // line is kept as the other computer wrote it.
        w->HensyuCon(3);
        QCOMPARE(m.db.session().scalar(lockMemoSql).toString(),
                 QStringLiteral("[ロック]\r\n2024年 3月=1,0\r\n2024年 4月=1,20240510\r\n[END]\r\n"));
        QCOMPARE(w->submissionDate(), 20240510);
        QVERIFY(w->locked());
        // The other computer opens March and records its own April date, 20240512.
        otherLocks(QStringLiteral("[ロック]\r\n2024年 3月=0,0\r\n2024年 4月=1,20240512\r\n[END]\r\n"));
        // The unlock rewrites only April's first value. Both of the other computer's changes
        // survive, and the window picks up its date.
        w->HensyuCon(71);
        QCOMPARE(m.db.session().scalar(lockMemoSql).toString(),
                 QStringLiteral("[ロック]\r\n2024年 3月=0,0\r\n2024年 4月=0,20240512\r\n[END]\r\n"));
        QCOMPARE(w->submissionDate(), 20240512);
    }

    void claimMenuFormsAndDeletion_data() { addEngineRows(); }
    // The designer StandIn records the layout of the print-design request it is opened with.
    void claimMenuFormsAndDeletion()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        StandIn designer;
        PrintJobParameter designed;
        designer.act = [&designed] {
            if (const auto *request = FormCall::current()->request<PrintDesignRequest>())
                designed = request->layout;
        };
        FormDispatcher::instance().registerForm(QStringLiteral("印刷設定"), [&designer] { return new StandInForm(&designer); });
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w->claimMode());

        // A short name without its layout row says so and opens nothing.
        w->claimCommand(7, QStringLiteral("助成"));
        QVERIFY(designer.texts.isEmpty());
        QVERIFY(!m_fixture->dialogs->shown.isEmpty());

        // With the row, the designer opens on the claim form of the month.
        const int idno = int(m.db.session().insertReturning(
            QStringLiteral("INSERT INTO set_t (key, s, s1, s2, chk, chk1, memo1) VALUES ('印刷設定', 'データ表2', '助成', 'A', ?, ?, ?)"),
            {true, true, QStringLiteral("[印刷定義]\r\n[END]\r\n")}, QStringLiteral("idno")));
        w->claimCommand(7, QStringLiteral("助成"));
        QCOMPARE(designer.texts.size(), 1);
        // The request names the form 帳票1, the layout row's idno and the short name.
        QCOMPARE(designed, (PrintJobParameter{QStringLiteral("帳票1"), idno, QStringLiteral("助成")}));

        // Deleting the definition asks first; yes leaves claim mode.
        m_fixture->dialogs->shown.clear();
        // The answers are taken in order: No keeps the definition, then Yes deletes it.
        m_fixture->dialogs->answers.enqueue(DialogAnswer::No);
        w->claimCommand(8, QStringLiteral("削除"));
        QVERIFY(w->claimMode());
        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        w->claimCommand(8, QStringLiteral("削除"));
        QVERIFY(!w->claimMode());
        // Deleting removes the 定義 row, which is why the window leaves claim mode.
        QCOMPARE(m.db.session()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = 'データ表2' AND s = '定義'"))
                     .toInt(),
                 0);
        // The designer is local to this test, so its factory is removed before the test returns.
        FormDispatcher::instance().registerForm(QStringLiteral("印刷設定"), {});
    }

    void quotesInHokenAndSyojyoAreStoredAsTyped_data() { addEngineRows(); }
    void quotesInHokenAndSyojyoAreStoredAsTyped()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        StandIn input;
        // The apostrophe checks that the value reaches the database as typed on both engines.
        answerInput(input, QStringLiteral("O'Brien 1"));
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        w->grid(1)->setGridCursor(0, 2);
        w->HensyuCon(1);
        // The dialog is given the current hoken to edit.
        QVERIFY(input.texts.value(0).contains(QStringLiteral("H-1")));
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT hoken FROM user_t WHERE kkid = 1")).toString(),
                 QStringLiteral("O'Brien 1"));
        QCOMPARE(w->grid(1)->cell(2, 2), QStringLiteral("O'Brien 1"));

        // On grid 2 the answer goes to every marked treatment.
        answerInput(input, QStringLiteral("腰'痛"));
        enterGrid2(*w, 2);
        // Both treatments are marked, so the answer goes to both.
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        w->grid(2)->setGridCursor(0, 2);
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        w->HensyuCon(1);
        QCOMPARE(treatmentValue(m, 1, 20240303, "syojyo").toString(), QStringLiteral("腰'痛"));
        QCOMPARE(treatmentValue(m, 1, 20240317, "syojyo").toString(), QStringLiteral("腰'痛"));
        // Cell (2, 1) is the syojyo column of the 3 March row.
        QCOMPARE(w->grid(2)->cell(2, 1), QStringLiteral("腰'痛"));
    }

    void datesWithDataAroundThePeriod_data() { addEngineRows(); }
    void datesWithDataAroundThePeriod()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        // Command 18 jumps back to the nearest earlier month with data, which is February with タナカ
        // alone.
        w->HensyuCon(18);
        QCOMPARE(DisplayPeriodFrom, 20240201);
        QCOMPARE(w->rowCount(1), 1);
        // Nothing before February (the undated treatment does not count): the period stays.
        m_fixture->said();
        // Nothing lies before February, so the period stays and the edge is spoken.
        w->HensyuCon(18);
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("これより先はありません")));
        QCOMPARE(DisplayPeriodFrom, 20240201);
        // Command 19 goes forward to the next month with data, March. April has none, so a second
        // press stays in March.
        w->HensyuCon(19);
        QCOMPARE(DisplayPeriodFrom, 20240301);
        w->HensyuCon(19);
        QCOMPARE(DisplayPeriodFrom, 20240301);
        // A month without treatments: both grids empty, grid 2 disabled, no correction.
        w->HensyuCon(15);
        QCOMPARE(DisplayPeriodFrom, 20240401);
        QCOMPARE(w->rowCount(1), 0);
        QVERIFY(!w->grid(2)->isEnabled());
        QVERIFY(!w->menuItem(QStringLiteral("teiseig"))->isEnabled());
    }

    void insuranceFilterKeepsItsPatients_data() { addEngineRows(); }
    void insuranceFilterKeepsItsPatients()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        // The filter submenu holds 全て followed by one entry per insurance kind, so three in all.
        QMenu *menu = w->submenu(QStringLiteral("hokensyu0"));
        QCOMPARE(menu->actions().size(), 3);
        // Entry 1 is 国保. タナカ is 国保 too but has no March treatment, so ヤマダ is left alone.
        menu->actions().at(1)->trigger();
        QCOMPARE(w->insuranceFilter(), 1);
        QCOMPARE(w->rowCount(1), 1);
        QCOMPARE(w->grid(1)->cell(1, 1), QStringLiteral("山田花子"));
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("データ表 <保険種=国保>")));
        // Entry 0 brings back every patient.
        menu->actions().at(0)->trigger();
        QCOMPARE(w->rowCount(1), 2);
    }

    void plainModeIsAPeriodView_data() { addEngineRows(); }
    void plainModeIsAPeriodView()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m, false);
        // This stores the plain-mode setup the window reads when no claim definition exists.
        setDataTableDefinitions();
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        QVERIFY(!w->claimMode());
        // The day view comes from appointmentView 1. It starts on today, and no treatment falls on
        // 15 March.
        QCOMPARE(w->displayForm(), 1);
        QCOMPARE(DisplayPeriodFrom, 20240315);
        QCOMPARE(w->rowCount(1), 0);
        QVERIFY(w->menuItem(QStringLiteral("hizukehen"))->isVisible());
        QVERIFY(!w->menuItem(QStringLiteral("rockg"))->isVisible());
        // Nothing to load: 定義読込 says why and how, not a menu of 終了 alone.
        QVERIFY(w->menuItem(QStringLiteral("teigig0"))->isVisible());
        const QList<QAction *> loadable = w->submenu(QStringLiteral("teigig0"))->actions();
        QCOMPARE(loadable.size(), 1);
        // With no definitions to load, the submenu holds a single entry whose text and message
        // come from ClaimDefinitions.
        QCOMPARE(loadable.first()->text(), ClaimDefinitions::noneCaption());
        loadable.first()->trigger();
        QCOMPARE(m_fixture->dialogs->shown.last().text, ClaimDefinitions::noneMessage());
        // 何日前後 asks with its caption as shown and said: no mnemonic.
        StandIn input;
        answerInput(input, QStringLiteral("0"));
        QAction *days = nullptr;
        // The entries are found by their data ids, 11 and 13, so the test does not depend on their
        // text.
        for (QAction *a : w->submenu(QStringLiteral("hizukehen"))->actions())
            if (a->data().toInt() == 11)
                days = a;
        QVERIFY(days);
        m_fixture->said();
        days->trigger();
        QCOMPARE(input.texts.size(), 1);
        // The dialog's caption and label both carry the text as it is shown and spoken.
        const InputParams asked = InputParams::parse(input.texts.first());
        QCOMPARE(asked.formCaption, QStringLiteral("何日前後 マイナスで前　プラスで後に移動"));
        QCOMPARE(asked.labelCaption, asked.formCaption);
        QAction *today = nullptr;
        for (QAction *a : w->submenu(QStringLiteral("hizukehen"))->actions())
            if (a->data().toInt() == 13)
                today = a;
        QVERIFY(today);
        m_fixture->said();
        today->trigger();
        const QString back = m_fixture->said().join(u'|');
        // The spoken name of 本日に戻る drops the & mnemonic and the shortcut.
        QVERIFY2(back.contains(QStringLiteral("本日に戻る")) && !back.contains(u'&') && !back.contains(QStringLiteral("Ctrl")),
                 qPrintable(back));
        // Command 23 switches to the month view, which also updates the run's
        // kihon.appointmentView to 3.
        w->HensyuCon(23, QStringLiteral("月間表示(&M)"));
        QCOMPARE(w->displayForm(), 3);
        QCOMPARE(kihon.appointmentView, 3);
        QCOMPARE(w->rowCount(1), 2);
        QVERIFY(w->windowTitle().endsWith(QStringLiteral("件 (ﾁｪｯｸ 0件) 月間 2024年 3月度")));
        // Row 1 of grid 1 is アオキ, whose 5 March treatment was claimed when it was inserted.
        enterGrid2(*w, 1);
        QTest::keyClick(w->grid(2), Qt::Key_Space);
        // Space marks nothing outside the claim mode, and no "C" is shown.
        QCOMPARE(w->grid(2)->cell(0, 1), QStringLiteral("1"));
        // The earlier claim is left in the database untouched.
        QVERIFY(claimed(m, 2, 20240305));
    }

    void claimListKeepsEachNameInItsCell_data() { addEngineRows(); }
    void claimListKeepsEachNameInItsCell()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // The list is built by hand and given straight to the window, with no database reads.
        datatable2::ClaimList list;
        list.columns = datatable2::parseClaimColumns(
            QStringLiteral("保険;hoken;80,氏名;namae;100,症状;syojyo;100,回数;kaisuu;40,日1;hi1;30,日2;hi2;30"));
        // Commas in hoken and syojyo check that each value stays in its own cell. The first
        // patient has three dates for only two day columns.
        list.patients = {{1, QStringLiteral("H,1"), QStringLiteral("合計太郎"), QStringLiteral("腰, 肩"), {20240303, 20240317, 20240320}},
                         {2, QStringLiteral("S-2"), QStringLiteral("青木"), QString(), {20240305}}};
        list.totalText = QStringLiteral("年月=2024年3月 総回数=4回");
        auto w = std::make_unique<TMdatahyo2_itiranF>(list, QStringLiteral("助成金請求一覧表"));
        QVERIFY(showActive(w.get()));
        SpokenGrid *g = w->grid();
        // The rows are the header, the two patients and the total.
        QCOMPARE(g->gridRowCount(), 4);
        QCOMPARE(g->cell(0, 1), QStringLiteral("1"));
        QCOMPARE(g->cell(1, 1), QStringLiteral("H,1"));
        QCOMPARE(g->cell(2, 1), QStringLiteral("合計太郎"));
        QCOMPARE(g->cell(3, 1), QStringLiteral("腰, 肩"));
        // The count column holds all three dates, even though only two are shown.
        QCOMPARE(g->cell(4, 1), QStringLiteral("3"));
        // Three days, two day columns: the third stays out.
        QCOMPARE(g->cell(6, 1), QStringLiteral("17"));
        // The total row puts 合計 in column 0 and the total text in column 1.
        QCOMPARE(g->cell(0, 3), QStringLiteral("合計"));
        QCOMPARE(g->cell(1, 3), list.totalText);
        // The first row is spoken with the window title, the row number, then each caption with
        // its value.
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("助成金請求一覧表 1 保険 H,1 氏名 合計太郎")));
        QTest::keyClick(g, Qt::Key_Down);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(g->gridRow(), 3);
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral(" 合計 年月=2024年3月 総回数=4回")));
        QTest::keyClick(g, Qt::Key_Down);
        // Going down from the last row speaks the bottom-edge word before anything else.
        QVERIFY(m_fixture->said().join(u'|').startsWith(QStringLiteral("ｼﾀﾊｼ")));
        QTest::keyClick(g, Qt::Key_Up);
        // End on row 2 speaks the right-edge word, then 日1 with アオキ's single day, 5.
        QTest::keyClick(g, Qt::Key_End);
        QCOMPARE(m_fixture->said().last(), QStringLiteral("ﾐｷﾞﾊｼ 日1 5日"));
        // The list has no menu: Alt+F says so and the cursor stays.
        QTest::keyClick(g, Qt::Key_F, Qt::AltModifier);
        const QStringList menu = m_fixture->said();
        QVERIFY2(menu.contains(QStringLiteral("この画面にはメニューはありません")), qPrintable(menu.join(u'|')));
        QCOMPARE(g->gridRow(), 2);
        QVERIFY(w->isVisible());
    }

    // A server that accepts and then never answers: the claim mark is
    // answered once the deadline passes, the table stays in the operator's
    // hands, and the reconnection brings it back.
    void stalledServerIsSaidAndTheTableGoesOn()
    {
        // Postgres only, since the stall sits in a proxy between the client and the server.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), options());
        prepare(m);
        StallingProxy proxy(m.db.params().host, m.db.params().port);
        QVERIFY(connectThrough(proxy, m.db.params()));
        auto w = openWindow<TMDatehyo2F>();
        QVERIFY(w);
        enterGrid2(*w, 2);
        QCOMPARE(w->currentGrid(), 2);
        Reconnector reconnector;
        // The reconnector does not wait on its own. tick drives it with the application clock
        // instead.
        reconnector.setWaits(false);
        int said = 0;
        // The key is pressed while the proxy stalls. The helper checks that no-answer speech is
        // counted after the deadline, and that once the reconnector ticks the mark reaches the
        // database.
        checkStalledKey(proxy, {
            .press = [&] { guardedKey(w->grid(2), Qt::Key_Space); },
            .saidNoAnswer = [&] { return said += int(m_fixture->said().count(kServerNoAnswer)); },
            .tick = [&] { reconnector.tick(AppContext::instance().clock().now()); },
            .worked = [&] { return claimed(m, 1, 20240303); },
        });
        // A failed check has already been reported, so the closing steps are skipped.
        if (QTest::currentTestFailed())
            return;
        // Esc closes the window, which shows the table still takes keys after the stall.
        QTest::keyClick(w->grid(2), Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    void basicInformationAsksBeforeDroppingChanges_data() { addEngineRows(); }
    void basicInformationAsksBeforeDroppingChanges()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // Each field reads caption;width;flag;type. 施術費 is numeric and 住所 has no type.
        const auto fields = datatable2::parseBasicFields(QStringLiteral("住所;300;on;,施術費;80;off;num"));
        // The initial text gives only 施術費, so 住所 starts empty.
        auto w = std::make_unique<TMdatahyo2_kihonF>(fields, QStringLiteral("[基本]\r\n施術費=1000\r\n[END]\r\n"),
                                                     QStringLiteral("基本情報"));
        QVERIFY(showActive(w.get()));
        QCOMPARE(w->edits().size(), 2);
        QCOMPARE(w->edits().at(0)->text(), QString());
        QCOMPARE(w->edits().at(1)->text(), QStringLiteral("1000"));
        // Registering stays off until a value changes.
        QVERIFY(!w->registerButton()->isEnabled());
        w->edits().at(1)->setFocus();
        // The numeric field rejects the a and takes the 5, giving 10005.
        QTest::keyClicks(w->edits().at(1), QStringLiteral("a5"));
        QCOMPARE(w->edits().at(1)->text(), QStringLiteral("10005"));
        QVERIFY(w->registerButton()->isEnabled());
        // No: the form stays with the typed values.
        m_fixture->dialogs->answers.enqueue(DialogAnswer::No);
        w->close();
        QVERIFY(w->isVisible());
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("変更を破棄しますか"));
        QCOMPARE(w->edits().at(1)->text(), QStringLiteral("10005"));
        QString section;
        connect(w.get(), &TMdatahyo2_kihonF::registered, this, [&section](const QString &text) { section = text; });
        w->registerValues();
        // The registered text lists every field in order, including the empty 住所, and ends without
        // an [END] line. The form then closes.
        QCOMPARE(section, QStringLiteral("[基本]\r\n住所=\r\n施術費=10005"));
        QVERIFY(!w->isVisible());
    }
};

// QTEST_MAIN builds the application the offscreen windows need.
QTEST_MAIN(TestDataTable2Window)
#include "tst_data_table2_window_db.moc"
