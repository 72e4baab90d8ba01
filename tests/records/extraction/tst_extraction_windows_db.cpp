// The extraction windows over the fixture practice: the simple extraction's
// outcomes for every caller (no hit, the lists and the record input form
// opened with their parameters, a database error shown and spoken with the
// window left open), the detailed extraction's messages, list combo boxes and
// hand-over to the result list, and the result list in one and two grids:
// linked grids, marks, correction through the record input form, the
// patient chooser and golden CSV files.

#include "support/DataTablePractice.h"
#include "support/StandInWindows.h"
#include "support/WindowFixture.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/data/WindowContext.h"
#include "core/dialogs/FormDispatcher.h"
#include "platform/TextCodec.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/SpokenMessageBox.h"
#include "records/extraction/ExtractionListWindow.h"
#include "records/extraction/ExtractionForms.h"
#include "records/extraction/ExtractionRun.h"
#include "records/extraction/ExtractionConditionsWindow.h"
#include "records/extraction/QuickExtractionWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

QStringList g_opened;
// The work table each typed opening named; "-" for a phone book or data
// table not opened from a quick extraction.
QStringList g_tables;

// A stand-in for the windows the extraction opens: records kind and
// parameters, and answers as the real window would (nothing by default).
void registerStandIn(const QString &kind, std::function<void()> answer = {})
{
    // The lambda captures kind and answer by value, so each registration keeps its own pair.
    // detailedExtraction registers the list kind a second time with an answer and expects that
    // answer to act on the next F5.
    FormDispatcher::instance().registerForm(kind, [kind, answer] {
        // The current call may be null; every use below checks it, so an opening without a call is
        // still recorded, with empty parameter text and nothing added to g_tables.
        const FormCall *call = FormCall::current();
        g_opened << kind + u'|' + (call ? call->parameterText() : QString());
        // Only list, phone-book and data-table requests add to g_tables; the record input form
        // adds nothing. quickExtractionCallers relies on this when it compares g_tables' size with
        // the list and phone-book openings expected.
        if (const auto *list = call ? call->request<ExtractionListRequest>() : nullptr)
            g_tables << list->workTable;
        if (const auto *book = call ? call->request<PhoneBookRequest>() : nullptr)
            g_tables << (book->quickExtraction ? book->extractionTable : QStringLiteral("-"));
        if (const auto *table = call ? call->request<DataTableRequest>() : nullptr)
            g_tables << (table->quickExtraction ? table->extractionTable : QStringLiteral("-"));
        // The answer runs while the call is still current, before the window is returned, so
        // answerCall reaches the caller's FormCall.
        if (answer)
            answer();
        auto *w = new QWidget;
        QTimer::singleShot(0, w, &QWidget::close);
        return w;
    });
}

// Every treatment of the practice marked in this computer's work table.
void markAllTreatments(ConnectedModule &m)
{
    // The condition "sejyutuid > ?" with 0 takes every treatment row into the work table; the 4
    // compared is the fixture's treatment count, which longListLastRow also expects as 4 + added.
    ExtractionRun run(m.db.session(), kihon.extractionWorkTable);
    QCOMPARE(run.run(QStringLiteral("sejyutuid"), {QStringLiteral("sejyutuid > ?"), {0}}, {},
                     QStringLiteral("sejyutu_t"), {}, true),
             4);
}

// The treatments' list fields: date and time (and the patient's name above).
void treatmentListFields()
{
    // The patient table lists only namae1, which clears the kadouchk flag prepare set. In the
    // treatment table only the date (timeline) and the time (gikoku1) are listed.
    for (mmc &f : TeigiGdat[1].fields)
        f.extraction = f.fieldName == u"namae1";
    for (mmc &f : TeigiGdat[3].fields)
        f.extraction = f.fieldName == u"timeline" || f.fieldName == u"gikoku1";
}

// Record rows start at 1; row 0 holds the column titles, as oneGridList reads "kkid" from cell (1,
// 0), and column 0 holds the row number.
QStringList columnOf(const SpokenGrid *grid, int column)
{
    QStringList cells;
    for (int r = 1; r <= grid->recordCount(); ++r)
        cells << grid->cell(column, r);
    return cells;
}

// A file that cannot be read gives "<unread>", so a failed export fails the QCOMPARE with a
// visible text rather than comparing an empty string.
QString readCsv(const QString &path)
{
    bool read = false;
    const QString text = readSystemTextFile(path, &read);
    return read ? text : QStringLiteral("<unread>");
}

// Resets the shared settings in kihon and the table definitions, then fills the practice data
// through the module's session, so it must run after the module is open. Tests change kihon only
// after this call, because this call overwrites it.
void prepare(ConnectedModule &m)
{
    SetClientSettingDefaults(kihon);
    kihon.connected = true;
    kihon.extractionWorkTable = QStringLiteral("tyusyutu_1");
    // The quick search offers the furigana1 edit and the "kani" kana table, the two controls
    // quickExtractionOutcomes finds by name.
    kihon.patientQuickSearchFields = QStringLiteral("furigana1;kani");
    setDataTableDefinitions();
    for (mmc &f : TeigiGdat[1].fields)
        f.extraction = f.fieldName == u"kadouchk" || f.fieldName == u"namae1";
    fillDataTablePractice(m.db.session());
    // Both records are global and outlive a test function; clearing them here keeps one test's
    // openings out of the next.
    g_opened.clear();
    g_tables.clear();
}

void pressEnter(QWidget *w)
{
    // Enter is sent to the given widget, which the tests have also given focus, so the search
    // starts from that control.
    QTest::keyClick(w, Qt::Key_Return);
}

// What the dispatcher was asked to open: the window kind, "|", the request's text.
QString opening(const QString &kind, const RecordRequest &request)
{
    // Has the same shape registerStandIn records, kind + '|' + parameter text, so an expected
    // opening can be compared to g_opened directly.
    return kind + u'|' + request.toText();
}

// The list window's opening with the given command, gindex, kind and target; left out, kind and
// target are empty strings in the request.
QString listOpening(const char *command, int gindex, const char *kind = "", const char *target = "")
{
    return opening(QStringLiteral("抽出一覧表"),
                   RecordRequest{.command = QString::fromUtf8(command), .gindex = gindex,
                                 .kind = QString::fromUtf8(kind), .target = QString::fromUtf8(target)});
}

// The start of an appointment's add for a patient, up to the contacts given.
QString addOpening(int gindex, int kkid, const QList<ContactField> &contacts)
{
    // The request text loses its last two characters, so the expected string is a prefix;
    // quickExtractionCallers compares it with startsWith, and text the real opening carries after
    // the given contacts still matches.
    return opening(QStringLiteral("入力フォーム"),
                   RecordRequest{.command = QStringLiteral("追加"), .gindex = gindex, .kkid = kkid,
                                 .kind = QStringLiteral("特定患者"), .transfer = contacts})
        .chopped(2);
}

} // namespace

// Every test function gets a new WindowFixture from init, and cleanup drops it, so no fake speech,
// dialogs or services are shared between tests.
class TestExtractionWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    // Owned by the fixture; valid only between init and cleanup.
    FakeSpeech *m_speech = nullptr;
    FakeDialogs *m_dialogs = nullptr;

private Q_SLOTS:
    void init()
    {
        // The fixture is built with the date 2024-04-01 for every test function.
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 4, 1));
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
    }
    // Resetting the fixture destroys the fakes that m_speech and m_dialogs point to; they are set
    // again by the next init.
    void cleanup() { m_fixture.reset(); }

    void registered()
    {
        // Registers the real extraction windows, then checks the dispatcher knows all three kinds:
        // simple extraction, condition input and the extraction list.
        registerExtractionWindows();
        for (const char *kind : {"簡易抽出", "抽出入力", "抽出一覧表"})
            QVERIFY(FormDispatcher::instance().isRegistered(QString::fromUtf8(kind)));
    }

    void quickExtractionOutcomes_data() { addEngineRows(); }
    // Three cases, each with a new window: a reading that matches nobody, one that matches and
    // opens the list, and a refused work-table name.
    void quickExtractionOutcomes()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerStandIn(QStringLiteral("抽出一覧表"));

        {
            // The parameter text gives gindex=1, the patients, the same kind the list opening
            // below carries.
            auto w = openWindow<TDKanityusyutuinputF>(QStringLiteral("[設定]\r\ngindex=1"));
            QVERIFY(w);
            auto *edit = w->findChild<QLineEdit *>(QStringLiteral("furigana1"));
            QVERIFY(edit);
            edit->setFocus();
            edit->setText(QStringLiteral("ん"));
            // QLineEdit::setText clears the modified flag, so the test sets it as typing would.
            edit->setModified(true);
            pressEnter(edit);
            QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("該当がありませんでした"));
            QVERIFY(g_opened.isEmpty());
        }
        {
            auto w = openWindow<TDKanityusyutuinputF>(QStringLiteral("[設定]\r\ngindex=1"));
            QVERIFY(w);
            auto *edit = w->findChild<QLineEdit *>(QStringLiteral("furigana1"));
            edit->setFocus();
            edit->setText(QStringLiteral("やまだ"));
            edit->setModified(true);
            pressEnter(edit);
            // A hit opens the list with command 患者簡易, gindex 1 and kind 簡易抽出一覧表, and the list is
            // told the work table tyusyutu_1 from prepare.
            QCOMPARE(g_opened, QStringList{listOpening("患者簡易", 1, "簡易抽出一覧表")});
            QCOMPARE(g_tables, QStringList{kihon.extractionWorkTable});
        }
        {
            // A work-table name that is refused: said, shown, and the window stays.
            kihon.extractionWorkTable = QStringLiteral("user_t");
            // Counting the boxes before opening lets the check below see exactly one new box from
            // this search.
            const int shownBefore = m_dialogs->shown.size();
            auto w = openWindow<TDKanityusyutuinputF>(QStringLiteral("[設定]\r\ngindex=1"));
            QVERIFY(w);
            // Enter on the kana table searches too, so the refusal is reached without typing; the
            // work table name here is user_t, the patients' own table.
            auto *kana = w->findChild<QTableWidget *>(QStringLiteral("kani"));
            QVERIFY(kana);
            kana->setFocus();
            pressEnter(kana);
            QCOMPARE(m_dialogs->shown.size(), shownBefore + 1);
            QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("確認"));
            // After the refusal the window is still shown.
            QVERIFY(w->isVisible());
        }
    }

    // The window searches with the settings of the context it was given:
    // their fields, and their work table, which the list it opens is told.
    void quickExtractionWorksWithItsContext_data() { addEngineRows(); }
    // The settings copy names tyusyutu_3 and only namae1 as search field while the global kihon
    // still holds tyusyutu_1 and furigana1;kani, so each check below shows which settings the
    // window used.
    void quickExtractionWorksWithItsContext()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerStandIn(QStringLiteral("抽出一覧表"));
        TKihon settings = kihon;
        settings.extractionWorkTable = QStringLiteral("tyusyutu_3");
        settings.patientQuickSearchFields = QStringLiteral("namae1");
        // The request names the patient kind; the opening it leads to carries gindex 1.
        FormCall call(QuickExtractionRequest{.gindex = RecordKind::Patient});
        auto w = openWindowFor<TDKanityusyutuinputF>(call, WindowContext{m.db.session(), settings, loginSession, DBSeti});
        QVERIFY(w);
        // No furigana1 edit: the fields come from the context's settings, not the global ones.
        QVERIFY(!w->findChild<QLineEdit *>(QStringLiteral("furigana1")));
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("namae1"));
        QVERIFY(edit);
        edit->setFocus();
        edit->setText(QStringLiteral("山田"));
        edit->setModified(true);
        pressEnter(edit);
        QCOMPARE(g_opened, QStringList{listOpening("患者簡易", 1, "簡易抽出一覧表")});
        // The list is told the context's tyusyutu_3, not the global work table.
        QCOMPARE(g_tables, QStringList{settings.extractionWorkTable});
    }

    void detailedExtraction_data() { addEngineRows(); }
    // F5 is tried with no condition, with a name nobody has, with an active-flag condition, and
    // with a list that answers closeConditions; then the list itself is built and exported from.
    void detailedExtraction()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerStandIn(QStringLiteral("抽出一覧表"));
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("抽出条件入力がありません"));

        // The name condition namae1 matches no fixture patient, so the run ends in the no-data
        // message.
        auto *name = w->findChild<QLineEdit *>(QStringLiteral("namae1"));
        QVERIFY(name);
        name->setText(QStringLiteral("該当なし"));
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("抽出データがありません"));

        name->clear();
        auto *check = w->findChild<QComboBox *>(QStringLiteral("kadouchk"));
        QVERIFY(check);
        // Clearing the name and choosing index 1 of kadouchk leaves the active flag as the only
        // condition; the list opens with command 抽出, gindex 1 and target 患者.
        check->setCurrentIndex(1);
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(g_opened, QStringList{listOpening("抽出", 1, "", "患者")});
        QCOMPARE(g_tables, QStringList{kihon.extractionWorkTable});
        // The list's closing of both closes the conditions as well; other answers leave them.
        QVERIFY(w->isVisible());
        registerStandIn(QStringLiteral("抽出一覧表"),
                        [] { answerCall(ExtractionListRequest::Answer{.closeConditions = true}); });
        QTest::keyClick(w.get(), Qt::Key_F5);
        QVERIFY(!w->isVisible());

        // The list shows the active patients of the work table.
        FormCall listCall(QStringLiteral("[設定]\r\ngindex=1\r\n対象=患者\r\n命令=抽出"));
        // The scope makes listCall current only while the list is constructed; resetting it right
        // after leaves the rest of the test running without a current call.
        std::optional<FormCallScope> listScope(std::in_place, listCall);
        TM_TyusyutuItiranF list;
        listScope.reset();
        SpokenGrid *grid = list.grid(1);
        // A patients' list has one grid even with the default display.
        QVERIFY(grid && !list.grid(2));
        // The active patients are counted straight from user_t, and the grid's rows and the
        // caption's figure must both equal that count.
        const int active = m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kadouchk = ?"), {true}).toInt();
        QVERIFY(active > 0);
        QCOMPARE(grid->recordCount(), active);
        QCOMPARE(list.windowTitle(), QStringLiteral("詳細抽出　患者 ") + QString::number(active) + QStringLiteral("件"));
        // The check column is read as the grids read checks, not as its mark.
        QCOMPARE(GridSpeech::columnKind(grid->columnKinds(), 2), CellKind::Check);
        QCOMPARE(GridSpeech::columnKind(grid->columnKinds(), 1), CellKind::Text);

        // Nothing checked: no export. The checked row goes to the file, ".csv" added to a bare name.
        QVERIFY(!list.action(70)->isEnabled());
        QTemporaryDir dir;
        // The fake chooser answers "hits" with no extension; the export writes hits.csv. One Yes
        // is queued for the question the export asks.
        auto *chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        chooser->fileAnswer = dir.filePath(QStringLiteral("hits"));
        m_dialogs->answers << DialogAnswer::Yes;
        QVERIFY(showActive(&list));
        grid->setFocus();
        grid->setGridCursor(1, 1);
        QTest::keyClick(grid, Qt::Key_Space);
        // After Space the number cell of row 1 reads "1C", the row number with C after it.
        QCOMPARE(grid->cell(0, 1), QStringLiteral("1C"));
        QVERIFY(list.action(70)->isEnabled());
        list.command(70);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("書出し完了"));
        // Header from the column titles, then the row: the number bare, each text cell quoted, the
        // active check written as ●.
        QCOMPARE(readCsv(dir.filePath(QStringLiteral("hits.csv"))),
                 QStringLiteral("No,氏名,稼動\r\n1,\"") + grid->cell(1, 1) + QStringLiteral("\",\"●\"\r\n"));
    }

    // A long extraction says it started, its figure and its end; Esc during
    // it rolls it back: no work table, no list, and that is said.
    void extractionHeardAndGivenUp_data()
    {
        // Engines are named here rather than taken from engineNames, since each needs two rows:
        // run to the end and given up with Esc.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("escape");
        for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" to the end"))) << engine << false;
            QTest::newRow(qPrintable(engine + QStringLiteral(" given up"))) << engine << true;
        }
    }
    void extractionHeardAndGivenUp()
    {
        QFETCH(QString, engine);
        QFETCH(bool, escape);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerStandIn(QStringLiteral("抽出一覧表"));
        // Every step counts as long here.
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        auto *check = w->findChild<QComboBox *>(QStringLiteral("kadouchk"));
        QVERIFY(check);
        check->setCurrentIndex(1);
        // Called once to discard what was said so far; the next call then returns only the
        // extraction's speech.
        m_fixture->said();
        if (escape)
            QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QTest::keyClick(w.get(), Qt::Key_F5);
        const QStringList said = m_fixture->said();
        QVERIFY2(said.contains(QStringLiteral("抽出を開始します。エスケープキーで中止できます。")),
                 qPrintable(said.join(u'|')));
        QVERIFY(w->isVisible()); // the Esc gave up the work, not the window
        if (escape) {
            QCOMPARE(said.last(), QStringLiteral("抽出を中止しました"));
            QVERIFY(g_opened.isEmpty());
            // Read on the data module's session: after giving up, the work table does not exist.
            QVERIFY(!AD4->session().hasTable(kihon.extractionWorkTable));
            // Giving up shows no box at all; the rollback is only spoken.
            QVERIFY(m_dialogs->shown.isEmpty());
        } else {
            // The rows copied, counted as they go.
            QVERIFY2(!said.filter(QRegularExpression(QStringLiteral("^抽出中 [0-9]+件$"))).isEmpty(),
                     qPrintable(said.join(u'|')));
            // The list says the ending before its own words.
            QCOMPARE(g_opened, QStringList{opening(QStringLiteral("抽出一覧表"),
                                                   RecordRequest{.command = QStringLiteral("抽出"), .gindex = 1,
                                                                 .target = QStringLiteral("患者"),
                                                                 .preface = QStringLiteral("抽出が完了しました")})});
        }
    }

    // The list opening right after a long extraction does not cut its end
    // short: the ending is heard whole, then the list's first words.
    void extractionEndHeardBeforeTheList_data() { addEngineRows(); }
    // Uses the real list window; a timer closes it once its caption has been spoken or queued,
    // then the spoken order is checked.
    void extractionEndHeardBeforeTheList()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerExtractionWindows();
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        w->findChild<QComboBox *>(QStringLiteral("kadouchk"))->setCurrentIndex(1);
        // The list closes once it has said its caption.
        QString caption;
        // Every 10 ms the driver looks for a visible list, notes its caption and closes it once
        // the caption is spoken or pending in the queue; after 300 ticks, about three seconds, it
        // closes it anyway so the test cannot hang.
        QTimer driver;
        int ticks = 0;
        connect(&driver, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *list = dynamic_cast<TM_TyusyutuItiranF *>(top);
                if (!list || !list->isVisible())
                    continue;
                caption = list->windowTitle();
                const bool said = !m_speech->spoken.filter(caption).isEmpty()
                                  || VoiceQueue::current().pendingText().contains(caption);
                if (said || ++ticks > 300)
                    list->close();
            }
        });
        // Started before F5 because the list opens and is closed inside the F5 handling, while its
        // loop runs.
        driver.start(10);
        m_fixture->said();
        QTest::keyClick(w.get(), Qt::Key_F5);
        driver.stop();
        QVERIFY(!caption.isEmpty());
        const QStringList said = m_fixture->said();
        // end is the first line starting with the ending sentence; first is the first line from
        // end on that contains the caption, so the caption must follow the ending.
        qsizetype end = 0;
        while (end < said.size() && !said.at(end).startsWith(QStringLiteral("抽出が完了しました")))
            ++end;
        QVERIFY2(end < said.size(), qPrintable(said.join(u'|')));
        qsizetype first = end;
        while (first < said.size() && !said.at(first).contains(caption))
            ++first;
        QVERIFY2(first < said.size(), qPrintable(said.join(u'|')));
        // Nothing stops the speech between the two.
        QVERIFY2(!said.mid(end, first - end + 1).contains(QStringLiteral("<stop>")), qPrintable(said.join(u'|')));
    }

    // A long extraction that finds nothing: the box saying so stops the
    // speech as it opens, yet the ending is heard whole, once, before it.
    void extractionEndHeardBeforeTheNothingFoundBox_data() { addEngineRows(); }
    void extractionEndHeardBeforeTheNothingFoundBox()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerStandIn(QStringLiteral("抽出一覧表"));
        // Real spoken message boxes replace the fake dialogs, so the box's own speech and its stop
        // of speech are heard.
        m_fixture->services.dialogs(makeSpokenDialogs());
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        w->findChild<QLineEdit *>(QStringLiteral("namae1"))->setText(QStringLiteral("該当なし"));
        QString boxText;
        // When the box appears its label text is kept and its first button clicked, so F5 returns
        // without a person.
        whenShown<SpokenMessageBox>(this, [&](SpokenMessageBox *box) {
            boxText = box->findChild<QLabel *>(QStringLiteral("MessageText"))->text();
            box->buttons().constFirst()->click();
        });
        m_fixture->said();
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(boxText, QStringLiteral("抽出データがありません"));
        QVERIFY(g_opened.isEmpty());
        const QStringList said = m_fixture->said();
        const QString heard = said.join(u'|');
        // The lines are joined so one index finds each sentence; the ending must come before the
        // box text with no <stop> between.
        const qsizetype end = heard.indexOf(QStringLiteral("抽出が完了しました"));
        const qsizetype box = heard.indexOf(QStringLiteral("抽出データがありません"));
        QVERIFY2(end >= 0 && end < box, qPrintable(heard));
        QVERIFY2(!heard.mid(end, box - end).contains(QStringLiteral("<stop>")), qPrintable(heard));
        // Exactly one line holds the ending: it is not said twice around the box.
        QCOMPARE(int(said.filter(QStringLiteral("抽出が完了しました")).size()), 1);
    }

    void quickExtractionCallers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("gindex");
        QTest::addColumn<QString>("control");   // an edit's field, "kani" (the all cell) or "新規患者"
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("opened"); // each the start of what was opened
        const auto contact = [](const char *field, const char *value) {
            return ContactField(QString::fromUtf8(field), QString::fromUtf8(value));
        };
        // Answers are stored as ints because the data column is int; the test turns them back into
        // DialogAnswer.
        const int yes = int(DialogAnswer::Yes), no = int(DialogAnswer::No);
        for (const QString &engine : engineNames()) {
            // Returns the pointer to the new row so each data line can chain << on *row(...).
            auto row = [&](const char *name) { return &QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))); };
            *row("appointment, one hit, yes") << engine << 4 << "furigana1" << "あお" << yes << "患者 アオ が部分一致しました。"
                << QStringList{addOpening(4, 3, {contact("furigana1", "アオキ"), contact("namae1", "青木三郎")})};
            *row("appointment, one hit, no") << engine << 4 << "furigana1" << "あお" << no << "患者 アオ が部分一致しました。"
                << QStringList{};
            *row("appointment, id names its field") << engine << 4 << "idno" << "2" << yes << "患者 カルテ番号 が部分一致しました。"
                << QStringList{addOpening(4, 2, {contact("furigana1", "タナカ")})};
            *row("appointment, several hits") << engine << 4 << "kani" << "" << yes << ""
                << QStringList{listOpening("予約時", 1, "予約追加　患者候補一覧表"),
                               addOpening(4, 2, {contact("furigana1", "タナカ"), contact("namae1", "田中一郎")})};
            *row("appointment, no hit") << engine << 4 << "furigana1" << "ん" << yes << "" << QStringList{};
            *row("appointment without a patient") << engine << 4 << "新規患者" << "" << yes << ""
                << QStringList{opening(QStringLiteral("入力フォーム"),
                                       RecordRequest{.command = QStringLiteral("追加"), .gindex = 4})};
            *row("phone book") << engine << 5 << "furigana1" << "や" << yes << "" << QStringList{"電話帳|"};
            *row("empty edit searches nothing") << engine << 1 << "furigana1" << "" << yes << "" << QStringList{};
        }
    }
    // Each row opens the quick extraction for a caller's gindex, uses one control, and checks what
    // was opened, what was asked, the answer returned and whether the window stays.
    void quickExtractionCallers()
    {
        QFETCH(QString, engine);
        QFETCH(int, gindex);
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, opened);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        kihon.appointmentSearchFields = QStringLiteral("idno;furigana1;kani");
        kihon.phoneQuickSearchFields = QStringLiteral("furigana1");
        // The phone-book row's search for や needs an entry in tel_t; ヤマカワ is that entry.
        m.db.session().exec(QStringLiteral("INSERT INTO tel_t (furigana1, namae1) VALUES (?, ?)"),
                            {QStringLiteral("ヤマカワ"), QStringLiteral("山川")});
        // The form adds record 77; the list chooses patient 2.
        registerStandIn(QStringLiteral("入力フォーム"), [] { answerCall(RecordRequest::Answer{.id = 77}); });
        registerStandIn(QStringLiteral("電話帳"));
        registerStandIn(QStringLiteral("抽出一覧表"), [] { answerCall(ExtractionListRequest::Answer{.patientId = 2}); });
        // The single queued answer goes to the question a one-hit search asks; in rows that ask
        // nothing it is left unused.
        m_dialogs->answers << DialogAnswer(answer);

        FormCall call(QuickExtractionRequest{.gindex = gindex});
        auto w = openWindowFor<TDKanityusyutuinputF>(call);
        QVERIFY(w);
        // Only the appointment caller, gindex 4, has a push button: the new-patient button.
        QCOMPARE(bool(w->findChild<QPushButton *>()), gindex == 4);
        if (control == u"新規患者") {
            w->findChild<QPushButton *>()->click();
        } else if (control == u"kani") {
            auto *kana = w->findChild<QTableWidget *>(QStringLiteral("kani"));
            kana->setFocus();
            // Cell (0, 0) is the merged top row, heard as 全て選択 in quickExtractionSpeech; Enter
            // there searches all, which gives the several-hits row its candidate list.
            kana->setCurrentCell(0, 0);
            pressEnter(kana);
        } else {
            auto *edit = w->findChild<QLineEdit *>(control);
            QVERIFY(edit);
            edit->setFocus();
            edit->setText(text);
            edit->setModified(true);
            pressEnter(edit);
        }
        // The count must match exactly; each opening is then compared only as a prefix of what was
        // opened.
        QCOMPARE(g_opened.size(), opened.size());
        for (int i = 0; i < opened.size(); ++i)
            QVERIFY2(g_opened.at(i).startsWith(opened.at(i)), qPrintable(g_opened.at(i)));
        // A list or phone book the search opens shows what it found: it is
        // told it comes from a quick extraction on this computer's table.
        for (const QString &table : g_tables)
            QCOMPARE(table, kihon.extractionWorkTable);
        // Every list or phone-book opening adds one table name, and each must be the work table
        // from prepare.
        QCOMPARE(int(g_tables.size()), int(opened.filter(QRegularExpression(QStringLiteral("^(抽出一覧表|電話帳)\\|"))).size()));
        // The question is compared only when the last box shown was a question; otherwise the
        // expected text is empty.
        const bool asked = !m_dialogs->shown.isEmpty() && m_dialogs->shown.last().isQuestion;
        QCOMPARE(asked ? m_dialogs->shown.last().text : QString(), question);
        // What the form added goes back to the opener, for its cursor.
        const bool formOpened = opened.join(u'|').contains(QStringLiteral("入力フォーム|"));
        QCOMPARE(call.answer<int>(), formOpened ? std::optional(77) : std::nullopt);
        if (text == u"ん") {
            // After the message the field the search came from is said again.
            QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("該当がありませんでした"));
            auto *edit = w->findChild<QLineEdit *>(control);
            // After the no-hit message the last thing spoken is the edit's name and its text ん.
            QCOMPARE(takeSpoken(*m_speech, VoiceQueue::current()).last(),
                     edit->accessibleName() + QStringLiteral("の　文字入力  ん"));
        }
        // The window closes after every search that found something.
        const bool searched = !text.isEmpty() || control == u"kani";
        QCOMPARE(w->isVisible(), text == u"ん" || (!searched && control != u"新規患者"));
    }

    void quickExtractionSpeech_data() { addEngineRows(); }
    // Checks the speech on opening, on moving between the edit and the kana table, and on arrow
    // keys inside the table.
    void quickExtractionSpeech()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        kihon.appointmentSearchFields = QStringLiteral("furigana1;kani");
        auto w = openWindow<TDKanityusyutuinputF>(QStringLiteral("[設定]\r\ngindex=4"));
        QVERIFY(w);
        VoiceQueue &queue = VoiceQueue::current();
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("furigana1"));
        // Opening says the title and the field the focus is in, not the button below.
        QTRY_VERIFY(edit->hasFocus());
        // Speech taken from the fake and the queue together, joined so one contains checks the
        // whole opening.
        const QString opening = takeSpoken(*m_speech, queue).join(u'|');
        QVERIFY2(opening.contains(w->windowTitle() + QStringLiteral("　") + edit->accessibleName()
                                  + QStringLiteral("の　文字入力  ")),
                 qPrintable(opening));
        QVERIFY(!opening.contains(QStringLiteral("新規患者")));
        auto *kana = w->findChild<QTableWidget *>(QStringLiteral("kani"));
        edit->setText(QStringLiteral("ヤ"));
        // Leaving for the kana table and coming back with Backtab makes the edit announce itself
        // again with its new text ヤ.
        kana->setFocus(Qt::TabFocusReason);
        edit->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(takeSpoken(*m_speech, queue).last(), edit->accessibleName() + QStringLiteral("の　文字入力  ヤ"));
        kana->setFocus(Qt::TabFocusReason);
        // Entering the kana table announces its name and the cell under the cursor, ア.
        QCOMPARE(takeSpoken(*m_speech, queue).last(), QStringLiteral("カナ検索の　選択 ア"));
        // Edges are said before the cell; the merged top row is "全て選択".
        const struct { Qt::Key key; const char *said; } moves[] = {
            {Qt::Key_Left, "ﾋﾀﾞﾘﾊｼ ア"}, {Qt::Key_Up, "全て選択"}, {Qt::Key_Up, "ｳｴﾊｼ 全て選択"}, {Qt::Key_Down, "ア"},
            {Qt::Key_Right, "カ"}};
        // Each key's last spoken line is checked: Left at the left edge says the edge then ア, Up
        // reaches the merged top row, a second Up says the top edge, Down returns to ア, Right
        // moves to カ.
        for (const auto &move : moves) {
            QTest::keyClick(kana, move.key);
            QCOMPARE(takeSpoken(*m_speech, queue).last(), QString::fromUtf8(move.said));
        }
    }

    void conditionLists_data() { addEngineRows(); }
    // The treatment conditions list staff and treatment items from the data, each with 抽出なし first;
    // choosing an item fills the detail box, and the extraction's hits are counted in the work
    // table.
    void conditionLists()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        // Only tanto, mlista and mlistb are treatment conditions here.
        for (mmc &f : TeigiGdat[3].fields)
            f.extraction = f.fieldName == u"tanto" || f.fieldName == u"mlista" || f.fieldName == u"mlistb";
        registerStandIn(QStringLiteral("抽出一覧表"));
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        // Index 2 of ComboBox1 picks the treatments; the list opening below carries gindex 3 and
        // target 施術.
        w->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(2);
        auto items = [&](const char *name) {
            QStringList texts;
            auto *combo = w->findChild<QComboBox *>(QString::fromUtf8(name));
            // A missing combo leaves the list empty, so the QCOMPARE fails instead of
            // dereferencing null.
            for (int i = 0; combo && i < combo->count(); ++i)
                texts << combo->itemText(i);
            return texts;
        };
        QCOMPARE(items("tanto"), (QStringList{"抽出なし", "佐藤"}));
        QCOMPARE(items("mlista"), (QStringList{"抽出なし", "温熱"}));
        QCOMPARE(items("mlistb"), (QStringList{"抽出なし", "未登録"}));
        // Choosing a treatment item offers its details.
        w->findChild<QComboBox *>(QStringLiteral("mlista"))->setCurrentIndex(1);
        // After 温熱 is chosen, the detail box adds 温罨法 after 未登録.
        QCOMPARE(items("mlistb"), (QStringList{"抽出なし", "未登録", "温罨法"}));
        w->findChild<QComboBox *>(QStringLiteral("mlistb"))->setCurrentIndex(2);
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(g_opened, QStringList{listOpening("抽出", 3, "", "施術")});
        // Read as the program reads it, on the data module's session.
        QCOMPARE(AD4->session().scalar(QStringLiteral("SELECT COUNT(*) FROM tyusyutu_1 WHERE tyusyutuchk = ?"), {true}).toInt(), 4);
        // "未登録" asks for treatments without a detail item: none here.
        w->findChild<QComboBox *>(QStringLiteral("mlistb"))->setCurrentIndex(1);
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("抽出データがありません"));
    }

    // 予約内容 holds ids of its own list: the condition box offers that list.
    void appointmentContentsOfferTheirOwnList_data() { addEngineRows(); }
    // Replaces the global table definition at index 4 with one field clist2; every test's prepare
    // calls setDataTableDefinitions before it touches the fields.
    void appointmentContentsOfferTheirOwnList()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);   // the symptom list 腰痛
        Gdat &appointments = TeigiGdat[4];
        appointments = Gdat{};
        appointments.windowTitle = QStringLiteral("予定");
        appointments.tableName = QStringLiteral("yotei_t");
        appointments.keyField = QStringLiteral("yoteiid");
        appointments.fields = {dataTableField("clist2", "E", true, "予約内容")};
        appointments.fields.first().extraction = true;
        // Two list entries for clist2, both flagged, in sortno order 1 and 2; the box must offer
        // them in that order after 抽出なし.
        m.db.session().exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES "
                                           "('clist2', 1, '初診', '', '', ?, 1), ('clist2', 2, '再診', '', '', ?, 2)"),
                            {true, true});
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        // Index 3 of ComboBox1 picks this table.
        w->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(3);
        auto *contents = w->findChild<QComboBox *>(QStringLiteral("clist2"));
        QVERIFY(contents);
        QStringList texts;
        for (int i = 0; i < contents->count(); ++i)
            texts << contents->itemText(i);
        QCOMPARE(texts, (QStringList{"抽出なし", "初診", "再診"}));
    }

    void inputWidthRefusals_data() { addEngineRows(); }
    void inputWidthRefusals()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        // Turns on the width menu, so the window has the 入力幅変更 item.
        kihon.cellWidthMenu = true;
        auto w = openWindow<TM_TyusyutuInputF>();
        QVERIFY(w);
        QAction *widthItem = nullptr;
        // The width item is found by both its data 30 and its text.
        for (QAction *a : w->findChildren<QAction *>())
            if (a->data().toInt() == 30 && a->text() == u"入力幅変更")
                widthItem = a;
        QVERIFY(widthItem);
        // With the button focused the item refuses; with ComboBox2 focused it refuses with a
        // different message.
        w->findChild<QPushButton *>()->setFocus(Qt::TabFocusReason);
        widthItem->trigger();
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("ボタンは変更できません。"));
        w->findChild<QComboBox *>(QStringLiteral("ComboBox2"))->setFocus(Qt::TabFocusReason);
        widthItem->trigger();
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("抽出方法は変更できません。"));
    }

    void twoGridList_data() { addEngineRows(); }
    // A treatments list in two grids: patients with their hits, marks that go when the hits are
    // entered, correction and viewing through the record input form, and a block export.
    void twoGridList()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        treatmentListFields();
        markAllTreatments(m);
        // A comma and a line break in a name stay inside its cell of the export.
        m.db.session().exec(QStringLiteral("UPDATE user_t SET namae1 = ? WHERE kkid = 3"), {QStringLiteral("青木, 三郎\n様")});
        registerStandIn(QStringLiteral("入力フォーム"));
        auto list = openWindow<TM_TyusyutuItiranF>(QStringLiteral("[設定]\r\ngindex=3\r\n対象=施術\r\n命令=抽出"));
        QVERIFY(list);
        SpokenGrid *patients = list->grid(1);
        SpokenGrid *hits = list->grid(2);
        QVERIFY(patients && hits);
        // Each patient once, by reading; the hits of the patient at the cursor by date and time.
        QCOMPARE(columnOf(patients, 1), (QStringList{"青木, 三郎\n様", "山田花子"}));
        // With the patients' grid current the caption counts patients: 2.
        QCOMPARE(list->windowTitle(), QStringLiteral("詳細抽出　施術 2件"));
        QCOMPARE(columnOf(hits, 1), QStringList{"2023/01/05"});
        patients->setFocus();
        QTest::keyClick(patients, Qt::Key_Down);
        // Down moves to the second patient, and the hits grid shows that patient's three
        // treatments by date and time, one with an empty time.
        QCOMPARE(columnOf(hits, 1), (QStringList{"2024/03/02", "2024/03/05", "2024/03/05"}));
        QCOMPARE(columnOf(hits, 2), (QStringList{"1000", "", "930"}));

        // Tab enters the hits: the patients' marks go, with the export.
        QTest::keyClick(patients, Qt::Key_Space);
        QVERIFY(list->action(70)->isEnabled());
        QTest::keyClick(patients, Qt::Key_Tab);
        // After Tab the hits grid is current: the patients' marks are cleared and the export is
        // disabled again.
        QCOMPARE(list->currentGrid(), 2);
        QVERIFY(patients->markedRows().isEmpty());
        QVERIFY(!list->action(70)->isEnabled());
        // With the hits current the caption counts that patient's hits, 3, and action 31 offers
        // the way back with TAB.
        QCOMPARE(list->windowTitle(), QStringLiteral("詳細抽出　施術 3件"));
        QCOMPARE(list->action(31)->text(), QStringLiteral("現在の患者に戻る TAB"));

        // Correction opens the record input form on the record itself.
        m_dialogs->answers.clear();
        // The queued answers are cleared first. F3 opens a correction with gindex 3, idno 3 and
        // kkid 1.
        QTest::keyClick(hits, Qt::Key_F3);
        const QString correction = opening(
            QStringLiteral("入力フォーム"), RecordRequest{.command = QStringLiteral("訂正"), .gindex = 3, .idno = 3, .kkid = 1});
        QCOMPARE(g_opened.value(0), correction);
        QTest::keyClick(hits, Qt::Key_Backtab);
        QCOMPARE(list->currentGrid(), 1);
        // Enter on a patient opens viewing (閲覧) for that patient, gindex 1 and idno 1.
        QTest::keyClick(patients, Qt::Key_Return);
        QCOMPARE(g_opened.value(1), opening(QStringLiteral("入力フォーム"),
                                            RecordRequest{.command = QStringLiteral("閲覧"), .gindex = 1, .idno = 1}));

        // Golden file: the patients' titles, then a block per checked patient.
        QTemporaryDir dir;
        // Ctrl+A marks both patients, and with marks action 21 is disabled.
        QTest::keyClick(patients, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(patients->markedRows(), (QList<int>{1, 2}));
        QVERIFY(!list->action(21)->isEnabled());
        m_dialogs->answers << DialogAnswer::Yes;
        // exportCsvTo adds .csv to the bare name. The expected file begins with the patients'
        // header, then for each marked patient a blank line, the patient's header and quoted row,
        // and its hits' header and rows; the line break in the name is written as CRLF inside the
        // quotes.
        QVERIFY(list->exportCsvTo(dir.filePath(QStringLiteral("blocks"))));
        QCOMPARE(readCsv(dir.filePath(QStringLiteral("blocks.csv"))),
                 QStringLiteral("No,氏名\r\n"
                                "\r\nNo,氏名\r\n\"1\",\"青木, 三郎\r\n様\"\r\nNo,施術日,時刻\r\n1,\"2023/01/05\",\"1100\"\r\n"
                                "\r\nNo,氏名\r\n\"2\",\"山田花子\"\r\nNo,施術日,時刻\r\n1,\"2024/03/02\",\"1000\"\r\n"
                                "2,\"2024/03/05\",\"\"\r\n3,\"2024/03/05\",\"930\"\r\n"));
        // The grids are back on the patient at the cursor.
        QCOMPARE(patients->gridRow(), 2);
        QCOMPARE(hits->recordCount(), 3);
        // An existing file is kept when the operator says no.
        m_dialogs->answers << DialogAnswer::No;
        // blocks.csv exists now; with No queued the export returns false.
        QVERIFY(!list->exportCsvTo(dir.filePath(QStringLiteral("blocks.csv"))));
    }

    void oneGridList_data() { addEngineRows(); }
    // With extractionListDisplay set, the same treatments come in one grid: patient columns first,
    // then date and time, one row per treatment.
    void oneGridList()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        kihon.extractionListDisplay = true;
        treatmentListFields();
        markAllTreatments(m);
        registerStandIn(QStringLiteral("入力フォーム"));
        auto list = openWindow<TM_TyusyutuItiranF>(QStringLiteral("[設定]\r\ngindex=3\r\n対象=施術\r\n命令=抽出"));
        QVERIFY(list);
        SpokenGrid *grid = list->grid(1);
        QVERIFY(grid && !list->grid(2));
        // Action 31, the way between grids, is hidden in one grid.
        QVERIFY(!list->action(31)->isVisible());
        // The patient's columns first; by reading, then date and time.
        QCOMPARE(grid->cell(1, 0), QStringLiteral("kkid"));
        // kkid 3 once, then kkid 1 three times, patients in reading order and each patient's
        // treatments by date and time.
        QCOMPARE(columnOf(grid, 1), (QStringList{"3", "1", "1", "1"}));
        QCOMPARE(columnOf(grid, 4), (QStringList{"2023/01/05", "2024/03/02", "2024/03/05", "2024/03/05"}));
        QCOMPARE(columnOf(grid, 5), (QStringList{"1100", "1000", "", "930"}));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        // Row 2 is patient 1's first treatment; F3 opens its correction with idno 3 and kkid 1.
        QTest::keyClick(grid, Qt::Key_F3);
        QCOMPARE(g_opened, QStringList{opening(QStringLiteral("入力フォーム"),
                                               RecordRequest{.command = QStringLiteral("訂正"), .gindex = 3, .idno = 3, .kkid = 1})});
        QTemporaryDir dir;
        QTest::keyClick(grid, Qt::Key_Space);
        m_dialogs->answers << DialogAnswer::Yes;
        // Only the marked row 2 is written. The header uses field names where the list shows them
        // (kkid, furigana1) and titles for the rest; the row number stays bare and text cells are
        // quoted.
        QVERIFY(list->exportCsvTo(dir.filePath(QStringLiteral("one"))));
        QCOMPARE(readCsv(dir.filePath(QStringLiteral("one.csv"))),
                 QStringLiteral("No,kkid,furigana1,氏名,施術日,時刻\r\n2,1,\"ヤマダ\",\"山田花子\",\"2024/03/02\",\"1000\"\r\n"));
    }

    // A long result opens with its first block of cells read; a row further
    // down is read when it is reached, and the one checked there is exported.
    void longListReadsRowsAsShown_data() { addEngineRows(); }
    // Adds 600 active patients, extracts all active ones, and checks that the grid reads rows only
    // as they are reached and that an export of one row does not read the rest.
    void longListReadsRowsAsShown()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        DbSession &s = m.db.session();
        s.runInTransaction([&] {
            for (int i = 1; i <= 600; ++i)
                s.exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1, kadouchk) VALUES (?, ?, ?)"),
                       {QStringLiteral("ン%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("後%1").arg(i), true});
        });
        ExtractionRun run(s, kihon.extractionWorkTable);
        // More than 600 hits, since the fixture's active patients come on top of the added ones.
        const int hits = run.run(QStringLiteral("kkid"), {QStringLiteral("kadouchk = ?"), {true}}, {},
                                 QStringLiteral("user_t"), {}, true);
        QVERIFY(hits > 600);
        auto list = openWindow<TM_TyusyutuItiranF>(QStringLiteral("[設定]\r\ngindex=1\r\n対象=患者\r\n命令=抽出"));
        QVERIFY(list);
        SpokenGrid *grid = list->grid(1);
        QCOMPARE(grid->recordCount(), hits);
        // Only the first block is read on opening: row 0 is loaded, the last is not.
        QVERIFY(grid->gridModel()->isLoaded(0));
        QVERIFY(!grid->gridModel()->isLoaded(hits - 1));
        // columnKinds lists the field names by commas from column 1 on; adding 1 turns the index
        // into the grid column, as column 0 holds the number.
        const int nameColumn = int(grid->columnKinds().split(u',').indexOf(QStringLiteral("namae1"))) + 1;
        QVERIFY(nameColumn > 0);
        grid->setFocus();
        grid->setGridCursor(1, hits);
        // Moving the cursor to the last row makes its cells readable: 後600.
        QCOMPARE(grid->cell(nameColumn, hits), QStringLiteral("後600"));
        QTest::keyClick(grid, Qt::Key_Space);
        QTemporaryDir dir;
        auto *chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        chooser->fileAnswer = dir.filePath(QStringLiteral("last"));
        m_dialogs->answers << DialogAnswer::Yes;
        list->command(70);
        const QString csv = readCsv(dir.filePath(QStringLiteral("last.csv")));
        // At most two line breaks: the header and the one marked row.
        QVERIFY2(csv.contains(QStringLiteral("後600")) && csv.count(u'\n') <= 2, qPrintable(csv));
        // The export of the marked row left the middle of the list unread.
        QVERIFY(!grid->gridModel()->isLoaded(hits / 2));
    }

    // A result longer than the grid reads at once, in the default two grids
    // and in one: opening says the count of every row, Ctrl+End says and
    // shows the true last row, End the last cell of the row above it, and
    // every row is there once, in the list's order, as the grid reads it.
    void longListLastRow_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("oneGrid");
        for (const QString &engine : engineNames()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" two grids"))) << engine << false;
            QTest::newRow(qPrintable(engine + QStringLiteral(" one grid"))) << engine << true;
        }
    }
    // Each row extracts the fixture's four treatments plus 300 added ones and checks the count,
    // Ctrl+End, End, and every row of the first grid in order.
    void longListLastRow()
    {
        QFETCH(QString, engine);
        QFETCH(bool, oneGrid);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        kihon.extractionListDisplay = oneGrid;
        treatmentListFields();
        DbSession &s = m.db.session();
        // Patients read after the fixture's, one treatment each, its time telling it.
        constexpr int added = 300;
        // The expected first-grid names: in two grids each patient once, in one grid patient 1's
        // name for each of its three treatments.
        QStringList names{QStringLiteral("青木三郎"), QStringLiteral("山田花子")};
        if (oneGrid)
            names = QStringList{QStringLiteral("青木三郎")} + QStringList(3, QStringLiteral("山田花子"));
        s.runInTransaction([&] {
            for (int i = 1; i <= added; ++i) {
                const QString name = QStringLiteral("後%1").arg(i, 3, 10, QLatin1Char('0'));
                // insertReturning hands back the new patient's kkid, needed for its treatment row.
                const qint64 kkid = s.insertReturning(
                    QStringLiteral("INSERT INTO user_t (furigana1, namae1) VALUES (?, ?)"),
                    {QStringLiteral("ン%1").arg(i, 3, 10, QLatin1Char('0')), name}, QStringLiteral("kkid"));
                s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1) VALUES (?, ?, ?)"),
                       {kkid, 20240401, 800 + i});
                names << name;
            }
        });
        ExtractionRun run(s, kihon.extractionWorkTable);
        // Every treatment row: the four from the fixture plus 300.
        QCOMPARE(run.run(QStringLiteral("sejyutuid"), {QStringLiteral("sejyutuid > ?"), {0}}, {},
                         QStringLiteral("sejyutu_t"), {}, true),
                 4 + added);
        auto list = openWindow<TM_TyusyutuItiranF>(QStringLiteral("[設定]\r\ngindex=3\r\n対象=施術\r\n命令=抽出"));
        QVERIFY(list);
        VoiceQueue &queue = VoiceQueue::current();
        // Rows are 302 in two grids and 304 in one, the size of the expected names.
        const int rows = int(names.size());
        const QString caption = QStringLiteral("詳細抽出　施術 %1件").arg(rows);
        QCOMPARE(list->windowTitle(), caption);
        const QString opening = takeSpoken(*m_speech, queue).join(u'|');
        // The opening speech carries the caption with the full count and the first row's name,
        // though the last rows are not read yet.
        QVERIFY2(opening.contains(caption + QStringLiteral(" ")) && opening.contains(QStringLiteral("青木三郎")),
                 qPrintable(opening));
        SpokenGrid *grid = list->grid(1);
        QCOMPARE(grid->recordCount(), rows);
        // The last row is not read on opening.
        QVERIFY(!grid->gridModel()->isLoaded(rows - 1));

        // The last column: the name in the patients' grid, the time in one grid.
        const int last = grid->gridColumnCount() - 1;
        const QString lastTitle = grid->cell(last, 0);
        const auto lastCell = [&](int i) { return oneGrid ? QString::number(800 + i) : QStringLiteral("後%1").arg(i, 3, 10, QLatin1Char('0')); };
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->gridRow(), rows);
        // Ctrl+End goes to the true last row and says the bottom edge, the right edge, the title
        // and the last added row's value.
        QCOMPARE(takeSpoken(*m_speech, queue).last(),
                 QStringLiteral("ｼﾀﾊｼの ") + GridSpeech::kRightEdge + lastTitle + u' ' + lastCell(added));
        // The last row's number cell equals the full count.
        QCOMPARE(grid->cell(0, rows), QString::number(rows));
        if (!oneGrid) {
            // The hits beside the last patient are its own.
            QCOMPARE(list->grid(2)->recordCount(), 1);
            QCOMPARE(list->grid(2)->cell(2, 1), QString::number(800 + added));
        }
        // Up, Home, End reach the last cell of the row above: the right edge, then the value for
        // 299.
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Home);
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(takeSpoken(*m_speech, queue).last(),
                 GridSpeech::kRightEdge + lastTitle + u' ' + lastCell(added - 1));

        QList<QString> numbers;
        for (int r = 1; r <= rows; ++r)
            numbers << QString::number(r);
        QCOMPARE(columnOf(grid, 0), numbers);
        // namae1 is column 3 in one grid, after kkid and furigana1, and column 1 in the patients'
        // grid.
        const int nameColumn = oneGrid ? 3 : 1;
        QCOMPARE(columnOf(grid, nameColumn), names);
    }

    void patientChooser_data() { addEngineRows(); }
    // The candidate list from a quick extraction: it reads the table its request names, shows no
    // edits, marks or export, and Enter answers the chosen patient.
    void patientChooser()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        kihon.appointmentListFields = QStringLiteral("furigana1,namae1");
        QuickExtraction quick(m.db.session(), kihon.extractionWorkTable);
        // All kana for caller 4 gives three hits in tyusyutu_1.
        QCOMPARE(quick.run(QuickExtractionSetup::forCaller(4, kihon), QuickSearch::forKanaCell(0, 0)).hits, 3);
        // The list reads the table its request names.
        const QString work = kihon.extractionWorkTable;
        // kihon now names tyusyutu_2, so finding the three names below shows the list read the
        // table in its request.
        kihon.extractionWorkTable = QStringLiteral("tyusyutu_2");
        FormCall call(CandidateListRequest(work));
        auto list = openWindowFor<TM_TyusyutuItiranF>(call);
        QVERIFY(list);
        // No editing, no marks, no export.
        QVERIFY(!list->action(70)->isVisible());
        // The editing action 2 has no parent, or its menu's entry is hidden.
        QVERIFY(!list->action(2)->parent() || !qobject_cast<QMenu *>(list->action(2)->parent())->menuAction()->isVisible());
        SpokenGrid *grid = list->grid(1);
        // Column 2 is namae1, after furigana1 from appointmentListFields.
        QCOMPARE(columnOf(grid, 2), (QStringList{"青木三郎", "田中一郎", "山田花子"}));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Space);
        // Space marks nothing here.
        QVERIFY(grid->markedRows().isEmpty());
        QTest::keyClick(grid, Qt::Key_Return);
        // Down then Enter on the second row answers patient id 2 and closes the list.
        QCOMPARE(call.answer<ExtractionListRequest::Answer>(), std::optional(ExtractionListRequest::Answer{.patientId = 2}));
        QVERIFY(!list->isVisible());

        // Names that are no columns (the default's idno, a stale one) are
        // left out. A list named by text alone reads this computer's table.
        kihon.extractionWorkTable = work;
        // idno and gone are dropped from the columns without a box; the empty table name in the
        // request makes the list read tyusyutu_1 from kihon.
        kihon.appointmentListFields = QStringLiteral("idno,furigana1,gone,namae1");
        const int told = m_dialogs->shown.size();
        auto stale = openWindow<TM_TyusyutuItiranF>(CandidateListRequest(QString()).toText());
        QVERIFY(stale);
        QCOMPARE(m_dialogs->shown.size(), told);
        QCOMPARE(stale->grid(1)->columnKinds(), QStringLiteral("furigana1,namae1"));
        QCOMPARE(columnOf(stale->grid(1), 2), (QStringList{"青木三郎", "田中一郎", "山田花子"}));
    }
};

// QTEST_MAIN makes the application and runs the private slots; the moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestExtractionWindows)
#include "tst_extraction_windows_db.moc"
