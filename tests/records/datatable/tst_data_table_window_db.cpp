// The data table window offscreen on both engines, driven by keys and read
// back through the recording speech: the linked grids and their cursors,
// the hand-over of a patient, an empty practice, entering a grid, the split
// screen, the hidden text, widths per enlargement level, the mailbox poll
// and a poll that loses the connection.

#include "support/DataTablePractice.h"
#include "support/WindowFixture.h"
#include "support/SilentServers.h"

#include "appointments/AppointmentBookWindow.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/LoginSession.h"
#include "core/shell/MainMenuWindow.h"

#include "core/data/ChangeNotices.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "records/datatable/DataTableWindow.h"
#include "records/datatable/DataTableForms.h"
#include "records/extraction/ExtractionRun.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScopeGuard>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const QString kComputer = QStringLiteral("PC1");

// The fixture practice with this computer's settings row; mode 1 lets the poll run.
ModuleOptions options(int mode = 0)
{
    return ModuleOptions().lastingTablesOnly().withFreshCaches().inMode(mode);
}

void prepare(ConnectedModule &m, bool withPractice = true)
{
    prepareDataTableWindow(m, kComputer, withPractice);
}

QString spokenText(FakeSpeech &speech)
{
    return takeSpoken(speech, AD4->voiceQueue()).join(u'|');
}

void post(ConnectedModule &m, const QString &notice)
{
    AD4->session().exec(QStringLiteral("UPDATE set_t SET s1 = ? WHERE key = '定義設定' AND s = ?"), {notice, kComputer});
}

} // namespace

class TestDataTableWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    FakeSpeech *m_speech = nullptr;
    FakeDialogs *m_dialogs = nullptr;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 4, 1));
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
    }
    void cleanup() { m_fixture.reset(); }

    void opensOnTheNewestRecordsOfTheHandedOverPatient_data() { addEngineRows(); }
    void opensOnTheNewestRecordsOfTheHandedOverPatient()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        auto w = openWindow<TMainF>(DataTableRequest{1}.toText());
        QVERIFY(w);
        // Patients by reading: アオキ, タナカ, ヤマダ.
        QCOMPARE(w->grid(1)->gridRow(), 3);
        QCOMPARE(w->cursorKey(1).patientId, 1);
        // The newest chief complaint and its newest treatment (9:30 after the empty time).
        QCOMPARE(w->grid(2)->gridRow(), 2);
        QCOMPARE(w->cursorKey(2).complaintId, 2);
        QCOMPARE(w->rowCount(3), 3);
        QCOMPARE(w->grid(3)->gridRow(), 3);
        QCOMPARE(w->cursorKey(3).treatmentId, 1);
        QCOMPARE(w->grid(1)->cell(1, 3), QStringLiteral("山田花子"));
        QVERIFY(w->grid(2)->isEnabled());
        QVERIFY(w->grid(3)->isEnabled());
        const QString said = spokenText(*m_speech);
        QVERIFY2(said.contains(QStringLiteral("患者 3件")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("山田花子")), qPrintable(said));
    }

    // The chief complaints and treatments are on screen, filled, as the
    // window is shown (asked of nothing but its widgets), and Tab goes
    // through the grids in their order.
    void lowerGridsAreFilledWhenShown()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        TMainF w(DataTableRequest{1}, WindowContext::ofRun());
        w.timer2().stop();
        w.show();
        auto *complaints = w.findChild<SpokenGrid *>(QStringLiteral("Grid2"));
        auto *treatments = w.findChild<SpokenGrid *>(QStringLiteral("Grid3"));
        QVERIFY(complaints && treatments);
        QVERIFY(complaints->isVisible() && treatments->isVisible());
        QCOMPARE(complaints->recordCount(), 2);
        QCOMPARE(treatments->recordCount(), 3);
        QCOMPARE(treatments->gridRow(), 3);
        QVERIFY(treatments->isEnabled());
        QApplication::setActiveWindow(&w);
        QTRY_VERIFY(w.findChild<SpokenGrid *>(QStringLiteral("Grid1"))->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(complaints->hasFocus());
        QTest::keyClick(complaints, Qt::Key_Tab);
        QTRY_VERIFY(treatments->hasFocus());
    }

    void handOverOfAHiddenPatientRestsOnTheFirst_data() { addEngineRows(); }
    void handOverOfAHiddenPatientRestsOnTheFirst()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        kihon.activeFilter = 2;           // active patients only: 田中 is hidden
        kihon.recentMonths = QString();   // no months text: the choice is dropped
        kihon.recentMonthsChoice = 3;
        auto w = openWindow<TMainF>(DataTableRequest{2}.toText());
        QVERIFY(w);
        QCOMPARE(w->rowCount(1), 2);
        QCOMPARE(w->grid(1)->gridRow(), 1);
        QCOMPARE(w->cursorKey(1).patientId, 3);
        QCOMPARE(w->rowCount(2), 1);
        QCOMPARE(w->cursorKey(2).complaintId, 3);
        QCOMPARE(kihon.recentMonthsChoice, 0);
    }

    void extractionResultIgnoresTheActiveFilter_data() { addEngineRows(); }
    void extractionResultIgnoresTheActiveFilter()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        kihon.extractionWorkTable = QStringLiteral("tyusyutu_1");
        ExtractionRun(m.db.session(), kihon.extractionWorkTable)
            .run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"),
                 {QStringLiteral("*郎")}, true);
        kihon.activeFilter = 2;
        const DataTableRequest request{.quickExtraction = true, .extractionTable = kihon.extractionWorkTable};
        FormCall call(request);
        auto w = openWindowFor<TMainF>(call, request, WindowContext::ofRun());
        QVERIFY(w);
        QCOMPARE(w->rowCount(1), 2);
        QCOMPARE(w->windowTitle(), QStringLiteral(" 簡易抽出 患者 2件"));
        const auto lists = [](TMainF *t, const QString &name) {
            for (int r = 1; r <= t->rowCount(1); ++r)
                for (int c = 1; c < t->grid(1)->columnCount(); ++c)
                    if (t->grid(1)->cell(c, r) == name)
                        return true;
            return false;
        };
        QVERIFY(lists(w.get(), QStringLiteral("田中一郎")));
        // Only the request makes a table a quick extraction's: one opened
        // meanwhile without it lists by the active filter, as its caption says.
        auto plain = openWindow<TMainF>();
        QVERIFY(plain);
        QVERIFY(!plain->windowTitle().contains(QStringLiteral("簡易抽出")));
        QVERIFY(!lists(plain.get(), QStringLiteral("田中一郎")));
        QCOMPARE(w->windowTitle(), QStringLiteral(" 簡易抽出 患者 2件"));
    }

    void emptyPracticeClearsAndDisablesTheLowerGrids_data() { addEngineRows(); }
    void emptyPracticeClearsAndDisablesTheLowerGrids()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m, false);
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(w->rowCount(n), 0);
            QCOMPARE(w->grid(n)->gridRowCount(), 2);
            QCOMPARE(w->grid(n)->cell(1, 1), QString());
        }
        QVERIFY(!w->grid(2)->isEnabled());
        QVERIFY(!w->grid(3)->isEnabled());
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("登録なし")));
    }

    void movesAreSpokenAndTheLowerGridsFollow_data() { addEngineRows(); }
    void movesAreSpokenAndTheLowerGridsFollow()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        QCOMPARE(w->cursorKey(1).patientId, 3);
        spokenText(*m_speech);

        QTest::keyClick(w->grid(1), Qt::Key_Down);
        QCOMPARE(w->cursorKey(1).patientId, 2);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("田中一郎")));
        // 田中 has no chief complaints: both lower grids empty, the treatments disabled.
        QCOMPARE(w->rowCount(2), 0);
        QCOMPARE(w->rowCount(3), 0);
        QVERIFY(w->grid(2)->isEnabled());
        QVERIFY(!w->grid(3)->isEnabled());

        QTest::keyClick(w->grid(1), Qt::Key_Down);
        QCOMPARE(w->cursorKey(1).patientId, 1);
        QCOMPARE(w->rowCount(2), 2);
        QCOMPARE(w->rowCount(3), 3);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("山田花子")));

        // At the bottom the edge is said and nothing moves.
        QTest::keyClick(w->grid(1), Qt::Key_Down);
        QCOMPARE(w->cursorKey(1).patientId, 1);
        QVERIFY(spokenText(*m_speech).contains(GridSpeech::kBottomEdge));

        // Entering the chief complaints names the patient; moving up there refills the treatments.
        w->grid(2)->setFocus();
        QTRY_COMPARE(w->currentGrid(), 2);
        QCOMPARE(w->windowTitle(), QStringLiteral("山田花子様 主訴 2件"));
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("山田花子様 主訴 2件")));
        QTest::keyClick(w->grid(2), Qt::Key_Up);
        QCOMPARE(w->cursorKey(2).complaintId, 1);
        QCOMPARE(w->rowCount(3), 0);
        // The date column is read as a date.
        const QString dateSaid = spokenText(*m_speech);
        QVERIFY2(dateSaid.contains(QStringLiteral("2024年 1月 1日")), qPrintable(dateSaid));

        // A column move in the same row says the cell.
        w->grid(1)->setFocus();
        QTRY_COMPARE(w->currentGrid(), 1);
        spokenText(*m_speech);
        QTest::keyClick(w->grid(1), Qt::Key_Right);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("氏名 山田花子")));
    }

    // Typed kana keys search the readings of the patient grid, wrapping.
    void kanaKeysSearchThePatientGrid_data() { addEngineRows(); }
    void kanaKeysSearchThePatientGrid()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        TeigiGdat[1].fields.prepend(dataTableField("furigana1", "E", true, "フリガナ"));
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        QCOMPARE(w->grid(1)->cell(1, 1), QStringLiteral("アオキ"));
        w->grid(1)->setFocus();
        spokenText(*m_speech);
        QTest::keyClick(w->grid(1), Qt::Key_Q);  // ﾀ
        QCOMPARE(w->cursorKey(1).patientId, 2);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("ﾌﾘｶﾞﾅ検索 ")));
        QTest::keyClick(w->grid(1), Qt::Key_3);  // ｱ: wraps to the first row
        QCOMPARE(w->cursorKey(1).patientId, 3);
        QTest::keyClick(w->grid(1), Qt::Key_M);  // ﾓ: nobody
        QCOMPARE(w->cursorKey(1).patientId, 3);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("ﾌﾘｶﾞﾅ検索 で該当なし")));
        QTest::keyClick(w->grid(1), Qt::Key_A, Qt::ControlModifier);  // ﾁ: a search, not select-all
        QCOMPARE(w->cursorKey(1).patientId, 3);
        QCOMPARE(w->grid(1)->markedRows().size(), 0);
    }

    void marksBelongToOneGridAtATime()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        auto w = openWindow<TMainF>(DataTableRequest{1}.toText());
        QVERIFY(w);
        SpokenGrid *patients = w->grid(1);
        SpokenGrid *treatments = w->grid(3);
        patients->setCell(0, 2, GridSpeech::markedCell(patients->cell(0, 2), true));
        treatments->setCell(0, 1, GridSpeech::markedCell(treatments->cell(0, 1), true));
        // Entering the treatments drops the patients' marks, and back.
        treatments->setFocus();
        QTRY_COMPARE(w->currentGrid(), 3);
        QVERIFY(!patients->isMarked(2));
        QVERIFY(treatments->isMarked(1));
        w->grid(2)->setFocus();
        QTRY_COMPARE(w->currentGrid(), 2);
        QVERIFY(treatments->isMarked(1));
        patients->setFocus();
        QTRY_COMPARE(w->currentGrid(), 1);
        QVERIFY(!treatments->isMarked(1));
        QCOMPARE(w->markCount(), 0);
    }

    void splitScreenAndHiddenText_data() { addEngineRows(); }
    void splitScreenAndHiddenText()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        kihon.textShown = false;
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        w->resize(600, 900);
        QTRY_COMPARE(w->grid(2)->height(), 300);
        QCOMPARE(w->grid(3)->height(), 300);
        QVERIFY(w->grid(1)->height() > 250);
        // The screen hides the texts; speech keeps them.
        QCOMPARE(w->grid(1)->displayedText(1, 1), QStringLiteral("*******"));
        QCOMPARE(w->grid(1)->cell(1, 1), QStringLiteral("青木三郎"));

        kihon.splitScreen = false;
        w->GamenBukatu();
        QTRY_COMPARE(w->grid(2)->height(), 0);
        QCOMPARE(w->grid(3)->height(), 0);
        QTRY_VERIFY(w->grid(1)->height() > 800);
    }

    void widthsPerEnlargementLevel_data() { addEngineRows(); }
    void widthsPerEnlargementLevel()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // Grid1's fields: namae1, slistn1, birthday1, kadouchk, clist1, furigana1.
        // Column c takes the width kept under the (c+1)-th field.
        QString text;
        const QString fields = QStringLiteral("namae1,slistn1,birthday1,kadouchk,clist1,furigana1");
        QVERIFY(SetColumnWidthInText(text, QStringLiteral("MainF_1"), fields, QStringLiteral("140"), 3, 2));
        QVERIFY(SetColumnWidthInText(text, QStringLiteral("MainF_1"), fields, QStringLiteral("90"), 2, 2));
        m.db.session().exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE s = ?"), {text, kComputer});
        kihon.enlargementLevel = 3;
        kihon.cellWidthMenu = true;
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        QCOMPARE(w->grid(1)->columnWidth(1), 140);
        QCOMPARE(w->grid(1)->columnWidth(0), 60);
        QCOMPARE(w->grid(1)->columnWidth(5), 60);

        // Sizing column 2 stores the third item under the third field.
        w->grid(1)->horizontalHeader()->resizeSection(2, 177);
        const QString stored = m.db.session()
                                   .scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE s = ?"), {kComputer})
                                   .toString();
        QCOMPARE(ColumnWidthsFromText(stored, fields, QStringLiteral("MainF_1"), 3).split(u',').value(2),
                 QStringLiteral("177"));
        QCOMPARE(ColumnWidthsFromText(stored, fields, QStringLiteral("MainF_1"), 2).split(u',').value(1),
                 QStringLiteral("90"));
    }

    void pollRefreshesWhatTheNoticeConcerns_data() { addEngineRows(); }
    void pollRefreshesWhatTheNoticeConcerns()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options(1));
        prepare(m);
        auto w = openWindow<TMainF>(DataTableRequest{1}.toText());
        QVERIFY(w);
        QVERIFY(w->timer2().isActive());
        QCOMPARE(w->timer2().interval(), 5000);
        w->timer2().stop();
        spokenText(*m_speech);

        // Empty mailbox: nothing happens.
        w->Timer2Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(spokenText(*m_speech), QString());

        // A treatment added to another chief complaint leaves Grid3 alone.
        m.db.session().exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, karteid, timeline) VALUES (1, 1, 20240102)"));
        post(m, QStringLiteral("施術追加,1,1,5"));
        w->Timer2Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(w->rowCount(3), 3);
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT s1 FROM set_t WHERE s = ?"), {kComputer}).toString(),
                 QString());

        // A new patient: Grid1 refilled, the cursor stays on the same patient.
        m.db.session().exec(QStringLiteral("INSERT INTO user_t (furigana1, namae1, kadouchk) VALUES ('イトウ', '伊藤', ?)"), {true});
        post(m, QStringLiteral("患者追加,4,0,4"));
        w->Timer2Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(w->rowCount(1), 4);
        QCOMPARE(w->cursorKey(1).patientId, 1);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("患者追加データ更新")));
        // The caption counts the patients the grid now holds.
        QVERIFY2(w->windowTitle().endsWith(QStringLiteral(" 4件")), qPrintable(w->windowTitle()));

        // The chief complaint at the cursor is deleted elsewhere: Grid2 is
        // refilled without it and Grid3 follows the complaint now at the cursor.
        m.db.session().exec(QStringLiteral("DELETE FROM sejyutu_t WHERE karteid = 2"));
        m.db.session().exec(QStringLiteral("DELETE FROM karte_t WHERE karteid = 2"));
        post(m, QStringLiteral("削除主訴,1,2,2"));
        w->Timer2Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(w->rowCount(2), 1);
        QCOMPARE(w->cursorKey(2).complaintId, 1);
        QCOMPARE(w->rowCount(3), 1);
        QCOMPARE(w->cursorKey(3).date, 20240102);

        // The patient at the cursor is deleted elsewhere: no stale row is
        // selected again, the cursor rests on the first patient and the lower
        // grids follow it.
        m.db.session().exec(QStringLiteral("DELETE FROM sejyutu_t WHERE kkid = 1"));
        m.db.session().exec(QStringLiteral("DELETE FROM karte_t WHERE kkid = 1"));
        m.db.session().exec(QStringLiteral("DELETE FROM user_t WHERE kkid = 1"));
        post(m, QStringLiteral("削除患者,1,0,1"));
        w->Timer2Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(w->rowCount(1), 3);
        QCOMPARE(w->grid(1)->gridRow(), 1);
        QCOMPARE(w->cursorKey(1).patientId, 3);
        QCOMPARE(w->cursorKey(2).complaintId, 3);
        QCOMPARE(w->rowCount(3), 1);
        QVERIFY(spokenText(*m_speech).contains(QStringLiteral("削除患者データ削除")));

        // The practice was restored elsewhere: rows that are gone go from the grids.
        m.db.session().exec(QStringLiteral("DELETE FROM user_t WHERE kkid <> 3"));
        post(m, QStringLiteral("復元処理"));
        w->Timer2Timer();
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。"));
        QCOMPARE(w->rowCount(1), 1);
        QCOMPARE(w->cursorKey(1).patientId, 3);
        QVERIFY2(w->windowTitle().endsWith(QStringLiteral(" 1件")), qPrintable(w->windowTitle()));
    }

    void localModeDoesNotPoll()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options(0));
        prepare(m);
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        QVERIFY(!w->timer2().isActive());
    }

    void lostConnectionIsSaidOnceAndPollingWaits()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options(1));
        prepare(m);
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        w->timer2().stop();
        const QString file = m.db.params().sqlitePath;
        m.db.session().close();
        m.ad4.session().close();
        // A folder where the database was: nothing can connect.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
        QVERIFY(QDir().mkdir(file));

        w->Timer2Timer();
        w->Timer2Timer();
        w->Timer2Timer();
        int shown = 0;
        for (const auto &box : m_dialogs->shown)
            shown += box.text == QStringLiteral("切断されました。");
        QCOMPARE(shown, 1);
        QVERIFY(!kihon.connected);
        QVERIFY(w->isVisible());

        // The connection is back: the next tick connects, the one after reads the mailbox.
        QVERIFY(QDir().rmdir(file));
        QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        w->Timer2Timer();
        QVERIFY(kihon.connected);
        post(m, QStringLiteral("患者訂正,1,0,1"));
        w->Timer2Timer();
        QCOMPARE(m.ad4.session().scalar(QStringLiteral("SELECT s1 FROM set_t WHERE s = ?"), {kComputer}).toString(),
                 QString());
    }

    // Three windows polling: each loss is said once, whichever window
    // notices it first, the main window's check of the connection included.
    void lossIsSaidOnceWhicheverWindowNoticesIt()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options(2));
        prepare(m);
        LoadOwnDefinitions();
        auto table = openWindow<TMainF>();
        QVERIFY(table);
        FormCall bookCall;
        auto book = openWindowFor<TYoteiF>(bookCall, AppointmentBookRequest{}, WindowContext::ofRun());
        QVERIFY(book);
        StartupTexts texts;
        texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
        TAMinmenuF main(texts, WindowContext::ofRun());
        table->timer2().stop();
        book->Timer2->stop();
        const std::function<void()> mainPoll = [&] { main.Timer1Timer(); };
        const std::function<void()> mainCheck = [&] { main.Timer2Timer(); };
        const std::function<void()> tablePoll = [&] { table->Timer2Timer(); };
        const std::function<void()> bookPoll = [&] { book->Timer2Timer(); };
        // What was said about it since the last look (a box speaks its text).
        const auto said = [&] { return int(takeSpoken(*m_speech, AD4->voiceQueue()).count(kDisconnected)); };
        const QString file = m.db.params().sqlitePath;

        struct Case {
            const char *name;
            QList<std::function<void()>> ticks;
        };
        const QList<Case> cases = {
            {"the main window's poll first", {mainPoll, tablePoll, bookPoll, mainCheck}},
            {"the main window's check first", {mainCheck, mainPoll, tablePoll}},
            {"the appointment book first", {bookPoll, tablePoll, mainPoll, mainCheck}},
        };
        for (const Case &c : cases) {
            m.db.session().close();
            m.ad4.session().close();
            QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
            QVERIFY(QDir().mkdir(file)); // nothing can connect
            for (int round = 0; round < 3; ++round)
                for (const auto &tick : c.ticks)
                    tick();
            QVERIFY2(!kihon.connected, c.name);
            QVERIFY2(said() == 1, c.name);

            QVERIFY(QDir().rmdir(file));
            QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
            tablePoll(); // connects again
            for (const auto &tick : {mainPoll, mainCheck, tablePoll, bookPoll})
                tick();
            QVERIFY2(kihon.connected, c.name);
            QVERIFY2(said() == 0, c.name);
        }
    }

    // While the server is out of reach, the attempts to connect again wait
    // off the GUI thread: keys are handled throughout.
    void silentServerKeepsTheTableAnswering()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), options(1));
        prepare(m);
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        QTcpServer silent; // the kernel accepts; nobody ever answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        DbParams params = m.db.params();
        params.host = QStringLiteral("127.0.0.1");
        params.port = silent.serverPort();
        m.ad4.setConnectionParams(params);
        QVERIFY(!m.ad4.session().open(params));
        kihon.connected = false;
        m.ad4.session().setConnected(false);

        w->timer2().setInterval(200);
        w->timer2().start();
        KeyLatency keys;
        keys.drive(w->grid(1), [] { return true; }, 3000);
        w->timer2().stop();
        QVERIFY(keys.handled >= 10);
        QVERIFY2(keys.worst < 200, qPrintable(QString::number(keys.worst)));
        QVERIFY(!kihon.connected);
        QVERIFY(w->isVisible());
    }

    // A server that accepts and then never answers: the move that needs
    // the chief complaints of the next patient is answered once the
    // deadline passes, the table stays in the operator's hands, and the
    // poll's reconnection brings it back.
    void stalledServerIsSaidAndTheTableGoesOn()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), options(1));
        prepare(m);
        StallingProxy proxy(m.db.params().host, m.db.params().port);
        QVERIFY(connectThrough(proxy, m.db.params()));
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        w->timer2().stop();
        w->grid(1)->setFocus();
        QCOMPARE(w->grid(1)->gridRow(), 1);
        int said = 0;
        checkStalledKey(proxy, {
            .press = [&] { guardedKey(w->grid(1), Qt::Key_Down); },
            .saidNoAnswer = [&] { return said += int(takeSpoken(*m_speech, AD4->voiceQueue()).count(kServerNoAnswer)); },
            .tick = [&] { w->Timer2Timer(); },
            .worked = [&] { return w->cursorKey(1).patientId == w->cursorKey(2).patientId && w->rowCount(2) > 0; },
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->grid(1)->gridRow(), 3);
        for (const auto &box : m_dialogs->shown)
            QVERIFY(box.text != kDisconnected);
        QTest::keyClick(w->grid(1), Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    // One deadline per key on a long list: a move that reads the next block
    // of patients, or the last one, and then the chief complaints of the
    // patient reached, runs several statements; once the link is given up
    // the rest return at once, and the stall is said once.
    void stalledKeyOnALongListWaitsOneDeadline_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier);
    }
    void stalledKeyOnALongListWaitsOneDeadline()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), options(1));
        prepare(m);
        m.db.session().runInTransaction([&] {
            for (int i = 0; i < 400; ++i)
                m.db.session().exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, kadouchk) VALUES (?, ?, ?)"),
                                    {QStringLiteral("患者%1").arg(i), QStringLiteral("カ%1").arg(i, 4, 10, QChar(u'0')),
                                     true});
        });
        StallingProxy proxy(m.db.params().host, m.db.params().port);
        QVERIFY(connectThrough(proxy, m.db.params()));
        auto w = openWindow<TMainF>();
        QVERIFY(w);
        w->timer2().stop();
        w->grid(1)->setFocus();
        takeSpoken(*m_speech, AD4->voiceQueue());
        const int deadline = AD4->session().answerDeadline();
        proxy.stall(1500);
        QElapsedTimer keyTime;
        keyTime.start();
        guardedKey(w->grid(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY2(keyTime.elapsed() < deadline + 500, qPrintable(QString::number(keyTime.elapsed())));
        QTest::qWait(200);
        QCOMPARE(takeSpoken(*m_speech, AD4->voiceQueue()).count(kServerNoAnswer), 1);
        QVERIFY(!kihon.connected);
        QVERIFY(w->isVisible());
    }

    void dispatcherOpensTheDataTable()
    {
        registerDataTableWindow();
        QVERIFY(FormDispatcher::instance().isRegistered(QStringLiteral("データ表")));
    }

    // Opened through the dispatcher, the table lists and lays out its grids
    // by the settings of the context it was handed, not by the run's.
    void opensOnTheContextItIsHanded()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        registerDataTableWindow();
        GivenContext given(AD4->session());
        TKihon &settings = given.settings;
        settings.activeFilter = 2;   // active patients only: 山田 and 青木
        settings.splitScreen = false;
        int patients = -1;
        bool onlyCurrentShown = false;
        whenShown<TMainF>(this, [&](TMainF *w) {
            w->timer2().stop();
            patients = w->rowCount(1);
            onlyCurrentShown = w->grid(2)->maximumHeight() == 0;
            w->close();
        });
        FormDispatcher::instance().open(DataTableRequest{});
        QCOMPARE(patients, 2);
        QVERIFY(onlyCurrentShown);
        QCOMPARE(kihon.activeFilter, 0);
    }
};

QTEST_MAIN(TestDataTableWindow)
#include "tst_data_table_window_db.moc"
