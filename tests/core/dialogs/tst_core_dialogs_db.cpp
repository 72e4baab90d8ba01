// The pickers that read selection lists, the start-up password window and
// the login's password checks, and the input widths, on both engines.
// Passwords must reach the database as hashes only.

#include "support/WindowFixture.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/dialogs/InputDialog.h"
#include "core/dialogs/ListPicker.h"
#include "core/dialogs/CheckListPicker.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/data/InitialDatabase.h"
#include "core/data/LoginSession.h"
#include "core/dialogs/FormDispatcher.h"
#include "setup/SeedTexts.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/widgets/InputWidths.h"
#include "core/dialogs/StartupPasswordWindow.h"
#include "core/widgets/SpokenGrid.h"
#include "core/helpers/ParamText.h"
#include "core/speech/VoiceQueue.h"
#include "platform/Crypto.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quenlar;
using namespace quenlar::test;

namespace {



// Inserts one row into etc_t. fi names the list a row belongs to, key is the character a picker
// jumps to, and sortno sets the display order. As the plannedTreatments test shows, a row whose
// chk is false is listed only when its id is already ticked.
void addEntry(DbSession &s, const QString &fi, int id, const QString &str, const QString &furi, const QString &key,
              bool chk, int sortno)
{
    // Positional placeholders are bound in the order of the column list, so the value list must
    // keep that order.
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {fi, id, str, furi, key, chk, sortno});
}

// The settings text of this computer's row.
QString settingsText(DbSession &s)
{
    // Reads memo3 from the settings row named PC1, which is the name init gives this computer, so
    // the test reads the same row that the dialogs write.
    return SettingsRows(s, QStringLiteral("PC1")).ownText(QStringLiteral("memo3"));
}

} // namespace

// Each test that has a _data twin runs once for each engine row that addEngineRows adds. init and
// cleanup rebuild the fixture and the voice queue around every run.
class TestCoreDialogs : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and reset in cleanup, so no window, database or spoken line from one run
    // reaches the next.
    std::unique_ptr<WindowFixture> m_fixture;
    // Borrowed from the fixture and never freed here. Tests queue answers in answers before the
    // question is asked, and read what was shown from shown.
    FakeDialogs *m_dialogs = nullptr;
    // Owned here: created in init and deleted in cleanup before the fixture is reset.
    VoiceQueue *m_queue = nullptr;

    // The data module's queue is the current one while a module lives.
    QStringList said() { return m_fixture->said(); }

private Q_SLOTS:
    // The fixture comes first, then the computer name, then the dialog registrations. The windows
    // opened later find their row and their dispatcher kinds only if these steps have run.
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>();
        m_dialogs = m_fixture->dialogs;
        // Must match the name that settingsText and the memo2 lookup in inputWidthIsStoredPerLevel
        // pass to SettingsRows.
        DBSeti.computerSettingName = QStringLiteral("PC1");
        m_queue = new VoiceQueue;
        registerCoreDialogs();
    }

    void cleanup()
    {
        // Takes any verifier a test set with SetNextPasswordVerifier and did not use, so it cannot
        // check the next test's login.
        TakeNextPasswordVerifier();
        delete m_queue;
        m_fixture.reset();
    }

    // One row per engine, so the picker test runs against each database.
    void plannedTreatments_data() { addEngineRows(); }
    void plannedTreatments()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        DbSession &s = m.db.session();
        // Empties the table so that only the rows added below exist, whatever the seed data held.
        s.exec(QStringLiteral("DELETE FROM etc_t"));
        // The clist2 rows are listed in sortno order, not id order: id 12 (sortno 3) comes before
        // id 3 (sortno 5).
        addEntry(s, "clist2", 1, "鍼", "ﾊﾘ", "A", true, 1);
        addEntry(s, "clist2", 2, "灸", "ｷｭｳ", "B", true, 2);
        // chk is false but the request ticks id 12, so it is still listed, marked ticked. Id 13
        // below is false and unticked, so it is left out.
        addEntry(s, "clist2", 12, "旧メニュー", "ｷｭｳﾒﾆｭｰ", "C", false, 3);
        addEntry(s, "clist2", 13, "廃止", "ﾊｲｼ", "D", false, 4);
        addEntry(s, "clist2", 3, "マッサージ", "ﾏｯｻｰｼﾞ", "5", true, 5);
        // Same key A as the first clist2 row but in clist1. It must not appear, which shows that
        // the mode reads only clist2.
        addEntry(s, "clist1", 4, "別の一覧", "ﾍﾞﾂ", "A", true, 1);

        // Mode 予定施術 picks the clist2 entries, and id 12 starts ticked.
        const ListPickerRequest request{.mode = QStringLiteral("予定施術"), .tickedIds = {12}};
        FormCall call(request);
        auto window = openWindowFor<TCSELECTF>(call, request, WindowContext::ofRun());
        QVERIFY(window);
        TCSELECTF &picker = *window;
        // Each text is the tick mark followed by the entry. Only 旧メニュー starts ticked, and 廃止 and
        // the clist1 row are absent.
        QCOMPARE(picker.model().texts(),
                 (QStringList{"ﾁｪｯｸ ﾅｼ 鍼", "ﾁｪｯｸ ﾅｼ 灸", "ﾁｪｯｸ 旧メニュー", "ﾁｪｯｸ ﾅｼ マッサージ"}));
        // The first line spoken joins the window's caption with the current row.
        QCOMPARE(said().constLast(), QStringLiteral("予定施術の選択 ﾁｪｯｸ ﾅｼ 鍼"));
        QListWidget *list = picker.listBox();

        // Shift+B types B, the key of 灸, so the selection moves to row 1 and that row is spoken.
        QTest::keyClick(list, Qt::Key_B, Qt::ShiftModifier);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(said().constLast(), QStringLiteral("ﾁｪｯｸ ﾅｼ 灸"));
        // Space flips the tick on the current row and speaks the new text.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(list->item(1)->text(), QStringLiteral("ﾁｪｯｸ 灸"));
        QCOMPARE(said().constLast(), QStringLiteral("ﾁｪｯｸ 灸"));
        // A keypad digit finds the key "5"; a key nobody has moves nothing.
        QTest::keyClick(list, Qt::Key_5, Qt::KeypadModifier);
        // Row 3 is マッサージ, whose key is 5. The hidden row 廃止 takes no place in the list.
        QCOMPARE(list->currentRow(), 3);
        QTest::keyClick(list, Qt::Key_Z);
        QCOMPARE(list->currentRow(), 3);
        // The only item with the key is the selected one: found again and said.
        said();
        // The bare said() call before this line empties the record, so the compare below sees only
        // what this keypress spoke.
        QTest::keyClick(list, Qt::Key_5);
        QCOMPARE(list->currentRow(), 3);
        QCOMPARE(said(), QStringList{QStringLiteral("ﾁｪｯｸ ﾅｼ マッサージ")});
        // Ticks マッサージ (id 3).
        QTest::keyClick(list, Qt::Key_Space);
        // The hidden entry can be unticked like any other.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Space);
        // Return closes the picker and answers with the ticked ids in row order: 灸 (2) and マッサージ
        // (3). 鍼 was never ticked, and 旧メニュー (12) was unticked.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!picker.isVisible());
        QCOMPARE(call.answer<ListPickAnswer>(), (ListPickAnswer{.tickedIds = {2, 3}}));
    }

    void checkListInReadingOrder_data() { addEngineRows(); }
    void checkListInReadingOrder()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("DELETE FROM etc_t"));
        // Six clist1 entries. The last one has a hiragana reading, while the others use half-width
        // katakana.
        addEntry(s, "clist1", 5, "腰痛", "ﾖｳﾂｳ", "Y", true, 1);
        addEntry(s, "clist1", 6, "肩こり", "ｶﾀｺﾘ", "K", true, 2);
        addEntry(s, "clist1", 7, "膝痛", "ﾋｻﾞ", "H", true, 3);
        addEntry(s, "clist1", 8, "頭痛", "ｽﾞﾂｳ", "Z", true, 4);
        addEntry(s, "clist1", 9, "関節炎", "ｶﾝｾﾂ", "1", true, 5);
        addEntry(s, "clist1", 10, "指の痛み", "ゆびのいたみ", "U", true, 6);

        // Ids 5 (腰痛) and 8 (頭痛) start ticked, and the caption becomes the window title.
        const CheckListRequest request{.caption = QStringLiteral("病名"), .tickedIds = {5, 8}};
        FormCall call(request);
        auto opened = openWindowFor<TChkListSelectF>(call, request, WindowContext::ofRun());
        QVERIFY(opened);
        TChkListSelectF &window = *opened;
        QCOMPARE(window.windowTitle(), QStringLiteral("病名"));
        const auto &rows = window.model().rows();
        QStringList readings, initials;
        for (const CheckRow &r : rows) {
            readings << r.reading;
            initials << r.initial;
        }
        // Rows are sorted by reading, not by sortno. The hiragana ゆびのいたみ comes first, and ｶﾀｺﾘ
        // precedes ｶﾝｾﾂ, which fits an ordering by character code.
        QCOMPARE(readings, (QStringList{"ゆびのいたみ", "ｶﾀｺﾘ", "ｶﾝｾﾂ", "ｽﾞﾂｳ", "ﾋｻﾞ", "ﾖｳﾂｳ"}));
        // The initial is the first character of each reading, so rows 1 and 2 share ｶ.
        QCOMPARE(initials, (QStringList{"ゆ", "ｶ", "ｶ", "ｽ", "ﾋ", "ﾖ"}));
        // The list box holds only the ticked entries, also in reading order: 頭痛 (ｽﾞﾂｳ) before 腰痛
        // (ﾖｳﾂｳ). The answer follows the same order, {8, 5}.
        QCOMPARE(window.listBox()->count(), 2);
        QCOMPARE(window.listBox()->item(0)->text(), QStringLiteral("頭痛"));
        QCOMPARE(window.tickedEntries().at(1).reading, QStringLiteral("ﾖｳﾂｳ"));
        QCOMPARE(window.model().answer(), (QList<int>{8, 5}));

        SpokenGrid *grid = window.grid();
        grid->setFocus();
        // Up on row 0 cannot move, so the line spoken gains an edge word in front of the row.
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(said().constLast(), QStringLiteral("ｳｴﾊｼ  ﾁｪｯｸ　ﾅｼ  ゆびのいたみ"));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), 1);
        // A move by arrow speaks the row with a leading blank where a key search would put the
        // key, as the keypad 1 case below shows.
        QCOMPARE(said().constLast(), QStringLiteral(" ﾁｪｯｸ　ﾅｼ  ｶﾀｺﾘ"));
        QTest::keyClick(grid, Qt::Key_Right);
        // Moving right ends in the column that speaks the entry's text (肩こり) rather than its
        // reading. An edge word comes first because no column lies further right.
        QCOMPARE(said().constLast(), QStringLiteral("ﾐｷﾞﾊｼ  ﾁｪｯｸ　ﾅｼ  肩こり"));
        // In the initial column a move jumps over the run of the same initial.
        QTest::keyClick(grid, Qt::Key_Left);
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(grid->currentColumn(), 0);
        QTest::keyClick(grid, Qt::Key_Down);
        // From row 1 (ｶ), Down skips row 2, which has the same initial, and lands on row 3 (ｽ),
        // speaking only the initial.
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(said().constLast(), QStringLiteral("ｽ"));
        QTest::keyClick(grid, Qt::Key_Left);
        // Column 0 is the leftmost, so Left stays and prefixes an edge word.
        QCOMPARE(said().constLast(), QStringLiteral("ﾋﾀﾞﾘﾊｼ ｽ"));
        // A key finds its row; a keypad digit counts as the digit.
        QTest::keyClick(grid, Qt::Key_1, Qt::KeypadModifier);
        // Key 1 belongs to 関節炎, which is row 2 in reading order. The spoken line starts with that
        // key.
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(said().constLast(), QStringLiteral("1  ﾁｪｯｸ　ﾅｼ  ｶﾝｾﾂ"));
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(said().constLast(), QStringLiteral(" ﾁｪｯｸ  ｶﾝｾﾂ"));
        // Ticking sets the window title to the same line that was spoken, and adds 関節炎 to the list
        // box, which now holds three entries.
        QCOMPARE(window.windowTitle(), QStringLiteral(" ﾁｪｯｸ  ｶﾝｾﾂ"));
        QCOMPARE(window.listBox()->count(), 3);

        // Taking 頭痛 off through the list box.
        window.listBox()->setFocus();
        // After the tick, the list box's current item is the newly ticked entry. In reading order
        // the list is now 関節炎, 頭痛, 腰痛.
        QCOMPARE(window.listBox()->currentItem()->text(), QStringLiteral("関節炎"));
        QTest::keyClick(window.listBox(), Qt::Key_Down);
        QCOMPARE(said().constLast(), QStringLiteral("ｽﾞﾂｳ"));
        // The remove action drops the list box's current entry, 頭痛, which also unticks id 8.
        window.removeItem()->trigger();
        QCOMPARE(window.listBox()->count(), 2);
        QTest::keyClick(window.listBox(), Qt::Key_Return);
        QVERIFY(!window.isVisible());
        // The answer lists the remaining ticks in reading order: 関節炎 (9), then 腰痛 (5).
        QCOMPARE(call.answer<QList<int>>(), (QList<int>{9, 5}));
    }

    void checkListCanBeEmptied_data() { addEngineRows(); }
    void checkListCanBeEmptied()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        m.db.session().exec(QStringLiteral("DELETE FROM etc_t"));
        addEntry(m.db.session(), "clist1", 5, "腰痛", "ﾖｳﾂｳ", "Y", true, 1);
        addEntry(m.db.session(), "clist1", 6, "肩こり", "ｶﾀｺﾘ", "K", true, 2);
        const CheckListRequest request{.caption = QStringLiteral("病名"), .tickedIds = {6}};
        FormCall call(request);
        auto opened = openWindowFor<TChkListSelectF>(call, request, WindowContext::ofRun());
        QVERIFY(opened);
        TChkListSelectF &window = *opened;
        window.listBox()->setFocus();
        // Removes the only ticked entry, 肩こり (id 6).
        window.removeItem()->trigger();
        QCOMPARE(window.listBox()->count(), 0);
        QCOMPARE(said().constLast(), QStringLiteral("登録なし"));
        // With nothing left to remove, the action is disabled rather than acting on an empty list.
        QVERIFY(!window.removeItem()->isEnabled());
        QTest::keyClick(window.listBox(), Qt::Key_Return);
        // Return on an empty list still answers, with an empty id list. This is not the same as no
        // answer, which Esc gives below.
        QCOMPARE(call.answer<QList<int>>(), QList<int>());

        // Esc answers nothing, whatever was ticked meanwhile.
        const CheckListRequest five{.caption = QStringLiteral("病名"), .tickedIds = {5}};
        FormCall escaped(five);
        auto again = openWindowFor<TChkListSelectF>(escaped, five, WindowContext::ofRun());
        QVERIFY(again);
        // Space ticks a row, but Escape discards the change: the call stays unanswered.
        QTest::keyClick(again->grid(), Qt::Key_Space);
        QTest::keyClick(again->grid(), Qt::Key_Escape);
        QVERIFY(!again->isVisible());
        QVERIFY(!escaped.answered());
    }

    // Opened by the dispatcher with a context of its own, the start-up
    // password window stores into that context's settings and its
    // computer's row of its session; the run's stay as they were.
    void startupPasswordGoesToTheWindowsContext()
    {
        // The run's module and a second database are both open. The test checks that a write
        // reaches only the second one.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        QUENLAR_OPEN_TEST_DB(other, QStringLiteral("sqlite"));
        // Seeds the second database so that it has the tables and rows the password window writes
        // into.
        createInitialDatabase(other.session(), defaultSeedTexts());
        GivenContext given(other.session());
        auto &dispatcher = FormDispatcher::instance();
        // A fresh settings value in the given context. The reference is kept so the stored hash
        // can be read after the window closes.
        TKihon &settings = given.settings = TKihon{};
        // PC2 differs from the run's PC1, so the write can be told apart by row as well as by
        // database.
        given.startup.computerSettingName = QStringLiteral("PC2");
        // Runs once the window appears: it types a password, queues Yes for the confirmation
        // question, and presses Return.
        whenShown<TPasswordF>(this, [this](TPasswordF *window) {
            QTest::keyClicks(window->edit1(), QStringLiteral("Open-2"));
            m_dialogs->answers << DialogAnswer::Yes;
            QTest::keyClick(window->edit1(), Qt::Key_Return);
        });
        // Empty parameter text opens the window with no stored password, so it asks for a new one.
        dispatcher.EtcFormOpen(StartupPasswordRequest::kindWord(), QString());

        QVERIFY(verifyPasswordNoCase(QStringLiteral("OPEN-2"), settings.startupPassword));
        // The run's own settings keep their empty password.
        QVERIFY(kihon.startupPassword.isEmpty());
        QVERIFY(SettingsRows(other.session(), QStringLiteral("PC2"))
                    .ownText(QStringLiteral("memo3"))
                    .contains(QStringLiteral("パスワード=") + settings.startupPassword));
        // The run's PC1 row does not hold the new hash.
        QVERIFY(!settingsText(m.db.session()).contains(settings.startupPassword));
    }

    void startupPasswordIsSetChangedAndReleasedAsHash_data() { addEngineRows(); }
    void startupPasswordIsSetChangedAndReleasedAsHash()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        DbSession &s = m.db.session();

        // Set: blanks alone do nothing; characters the login cannot take are refused.
        auto set = openWindow<TPasswordF>();
        QVERIFY(set);
        QCOMPARE(set->panel1()->text(), QStringLiteral("新規パスワード"));
        QVERIFY(said().constLast().startsWith(QStringLiteral("新規パスワードの　文字入力")));
        QTest::keyClicks(set->edit1(), QStringLiteral("   "));
        QTest::keyClick(set->edit1(), Qt::Key_Return);
        // A password of blanks only is ignored without any message.
        QVERIFY(m_dialogs->shown.isEmpty());
        set->edit1()->clear();
        // An inner blank is a character the login cannot take, so the window refuses it, speaks
        // the reason, and stays open.
        QTest::keyClicks(set->edit1(), QStringLiteral("ab c"));
        QTest::keyClick(set->edit1(), Qt::Key_Return);
        QCOMPARE(m_dialogs->shown.constLast().text, kUntypablePasswordMessage);
        QVERIFY(said().contains(kUntypablePasswordMessage));
        QVERIFY(set->isVisible());
        set->edit1()->clear();
        // Full-width characters are sent as key events that carry only text, because there is no
        // key code to type them with.
        for (const QChar ch : QStringLiteral(" Ｐａｓｓ"))
            QTest::sendKeyEvent(QTest::Click, set->edit1(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QCOMPARE(set->edit1()->text(), QStringLiteral(" Ｐａｓｓ"));
        QTest::keyClick(set->edit1(), Qt::Key_Return);
        QCOMPARE(m_dialogs->shown.constLast().text, kUntypablePasswordMessage);
        QVERIFY(settingsText(s).isEmpty() || !settingsText(s).contains(QStringLiteral("Ｐａｓｓ")));
        set->edit1()->clear();
        // Leading and trailing blanks are trimmed before hashing: OPEN-1 verifies below.
        QTest::keyClicks(set->edit1(), QStringLiteral(" Open-1 "));
        m_dialogs->answers << DialogAnswer::Yes;
        QTest::keyClick(set->edit1(), Qt::Key_Return);
        // Only the Yes queued above lets the set go ahead after this question.
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("新規パスワードを設定しますか"));
        QVERIFY(!set->isVisible());
        QVERIFY(isPasswordHash(kihon.startupPassword));
        QVERIFY(verifyPasswordNoCase(QStringLiteral("OPEN-1"), kihon.startupPassword));
        QString stored = settingsText(s);
        QVERIFY(stored.contains(QStringLiteral("パスワード=") + kihon.startupPassword));
        // The clear text is stored in no letter case, only the hash behind パスワード=.
        QVERIFY(!stored.contains(QStringLiteral("Open-1"), Qt::CaseInsensitive));

        // The login checks the stored hash through a verifier.
        LoadClientSettings();
        SetNextPasswordVerifier(VerifierForStoredPassword(kihon.startupPassword));
        FormCall loginCall;
        auto login = openWindowFor<TCInputF>(loginCall, InputParams{.formCaption = QStringLiteral("起動パスワード"),
                                                                    .labelCaption = QStringLiteral("起動パスワード"),
                                                                    .type = QStringLiteral("パスワード"),
                                                                    .keypress = kLoginPasswordCharacters});
        QVERIFY(login);
        // Lower case typed against a hash made from mixed case still passes, because the check
        // ignores letter case.
        QTest::keyClicks(login->edit(), QStringLiteral("open-1"));
        QTest::keyClick(login->edit(), Qt::Key_Return);
        QCOMPARE(loginCall.answer<QString>(), std::optional<QString>(kPasswordAcceptedAnswer));

        // Change: a wrong current password first.
        m_dialogs->shown.clear();
        FormCall changeCall(StartupPasswordRequest{kihon.startupPassword});
        // The stored hash is passed in, which opens the window in change mode.
        auto change = openWindowFor<TPasswordF>(changeCall, WindowContext::ofRun(), StartupPasswordRequest{kihon.startupPassword});
        QVERIFY(change);
        // Once the window has taken the hash, neither the call's text nor its typed request still
        // holds it.
        QVERIFY2(changeCall.parameterText().isEmpty() && !changeCall.request<StartupPasswordRequest>(),
                 "the stored form leaves the call");
        QCOMPARE(change->panel1()->text(), QStringLiteral("更新パスワード"));
        QTest::keyClicks(change->edit1(), QStringLiteral("open-2"));
        QTest::keyClick(change->edit1(), Qt::Key_Return);
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("パスワードが違います"));
        // A wrong current password clears the field and keeps the second step hidden.
        QVERIFY(change->edit1()->text().isEmpty());
        QVERIFY(change->edit2()->isHidden());
        QTest::keyClicks(change->edit1(), QStringLiteral("OPEN-1"));
        QTest::keyClick(change->edit1(), Qt::Key_Return);
        // The right current password (in a different case) opens the second field, shows the
        // button and locks the first field.
        QVERIFY(!change->edit2()->isHidden());
        QVERIFY(!change->button1()->isHidden());
        QVERIFY(!change->edit1()->isEnabled());
        QCOMPARE(change->panel2()->text(), QStringLiteral("新規パスワード"));
        QTRY_VERIFY(change->edit2()->hasFocus());
        QCOMPARE(said().constLast(), QStringLiteral("新規パスワードの　文字入力"));
        const int asked = int(m_dialogs->shown.size());
        QTest::keyClick(change->edit2(), Qt::Key_Return);
        // An empty new password asks nothing and changes nothing.
        QCOMPARE(int(m_dialogs->shown.size()), asked); // empty: nothing
        QTest::keyClicks(change->edit2(), QStringLiteral("next"));
        m_dialogs->answers << DialogAnswer::Yes;
        QTest::keyClick(change->edit2(), Qt::Key_Return);
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("パスワードを変更しますか"));
        QVERIFY(!change->isVisible());
        // NEXT verifies, so the stored value is the hash of the new password.
        QVERIFY(verifyPasswordNoCase(QStringLiteral("NEXT"), kihon.startupPassword));
        stored = settingsText(s);
        QVERIFY(!stored.contains(QStringLiteral("next"), Qt::CaseInsensitive));

        // Release: Cancel keeps the window, Yes removes the password.
        auto release = openWindow<TPasswordF>();
        QVERIFY(release);
        QTest::keyClicks(release->edit1(), QStringLiteral("next"));
        QTest::keyClick(release->edit1(), Qt::Key_Return);
        // Two answers are queued: the first press gets Cancel, the second gets Yes.
        m_dialogs->answers << DialogAnswer::Cancel << DialogAnswer::Yes;
        QTest::mouseClick(release->button1(), Qt::LeftButton);
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("パスワードを解除しますか"));
        // Cancel leaves the password and the window in place.
        QVERIFY(release->isVisible());
        QTest::mouseClick(release->button1(), Qt::LeftButton);
        QVERIFY(!release->isVisible());
        QVERIFY(kihon.startupPassword.isEmpty());
        // Reloading from the database confirms that the release was stored, not only cleared in
        // memory.
        LoadClientSettings();
        QVERIFY(kihon.startupPassword.isEmpty());
    }

    void loginUsersAreCheckedAgainstHashes_data() { addEngineRows(); }
    void loginUsersAreCheckedAgainstHashes()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        DbSession &s = m.db.session();
        // hojo_t rows are the login users: name, password value, whether the row is active, and
        // sort number.
        const QString insert = QStringLiteral("INSERT INTO hojo_t (koumoku1, pass, chk1, sortno) VALUES (?, ?, ?, ?)");
        // Inactive row. Its password must never match, as the userKey check for ZULU shows.
        s.exec(insert, {QStringLiteral("休止中"), hashPasswordNoCase(QStringLiteral("zulu")), false, 0});
        s.exec(insert, {QStringLiteral("佐藤"), hashPasswordNoCase(QStringLiteral("bravo")), true, 2});
        // The value is stored as plain text rather than a hash.
        s.exec(insert, {QStringLiteral("鈴木"), QStringLiteral("alpha"), true, 1}); // left in the clear by an old version

        const PasswordVerifier verifier = VerifierForLoginUsers();
        // userKey returns 0 when no active user matches, both for the inactive row and for a
        // password nobody has.
        QCOMPARE(verifier.userKey(QStringLiteral("ZULU")), 0);
        QCOMPARE(verifier.userKey(QStringLiteral("nobody")), 0);

        SetNextPasswordVerifier(VerifierForLoginUsers());
        FormCall call;
        auto login = openWindowFor<TCInputF>(call, InputParams{.formCaption = QStringLiteral("ユーザーパスワード"),
                                                               .type = QStringLiteral("ユーザーパスワード")});
        QVERIFY(login);
        QTest::keyClicks(login->edit(), QStringLiteral("nobody"));
        QTest::keyClick(login->edit(), Qt::Key_Return);
        // An unknown password is reported and the window stays. The next attempt succeeds alone,
        // so the field was emptied after the failure.
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("このﾊﾟｽﾜｰﾄﾞは登録がありません。"));
        QTest::keyClicks(login->edit(), QStringLiteral("Bravo"));
        QTest::keyClick(login->edit(), Qt::Key_Return);
        // Bravo matches the hash of bravo without regard to case. The answer is that user's key as
        // text, 2, its insert position.
        QCOMPARE(call.answer<QString>(), std::optional<QString>(QStringLiteral("2")));

        // The clear value matches once and is replaced by its hash.
        QCOMPARE(verifier.userKey(QStringLiteral("ALPHA")), 3); // its key, IDNO 3
        const QString pass = s.scalar(QStringLiteral("SELECT pass FROM hojo_t WHERE koumoku1 = ?"),
                                      {QStringLiteral("鈴木")})
                                 .toString();
        // The first match on the plain value rewrote that row's pass as a hash.
        QVERIFY(isPasswordHash(pass));
        // Checked again after the rewrite, the lower-case password still finds key 3 through the
        // hash.
        QCOMPARE(verifier.userKey(QStringLiteral("alpha")), 3);
    }

    void inputWidthIsStoredPerLevel_data() { addEngineRows(); }
    void inputWidthIsStoredPerLevel()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        // Widths are stored per enlargement level, and level 3 selects the third slot below.
        kihon.enlargementLevel = 3;
        QLineEdit control;
        // 60 is the width before the change, and is also the width passed in below.
        control.resize(60, 20);

        // Answers the width dialog that Cinputwidthhenko1 opens with 120.
        whenShown<TCInputF>(this, [](TCInputF *dialog) {
            QTest::keyClicks(dialog->edit(), QStringLiteral("120"));
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });
        int width = 0;
        // Returns true when the width changed. It also writes the new width into width and resizes
        // the control.
        QVERIFY(Cinputwidthhenko1(&control, 60, QStringLiteral("tel1"), QStringLiteral("電話"), true, width));
        QCOMPARE(width, 120);
        QCOMPARE(control.width(), 120);
        const QString memo2 = SettingsRows(m.db.session(), QStringLiteral("PC1")).ownText(QStringLiteral("memo2"));
        // The entry key drops the trailing digit of tel1. The value holds eight slots: slot 3
        // (level 3) is 120 and the others keep 60, the old width.
        QCOMPARE(GetSectionValue(memo2, QStringLiteral("入力用"), QStringLiteral("tel")),
                 QStringLiteral("60,60,120,60,60,60,60,60"));
        // tel2 shares the tel entry, so it reads the same 120 for the current level.
        QCOMPARE(m.ad4.controlwidthsyutoku(QStringLiteral("tel2"), kihon.inputWidthsText), 120);

        // A width below the least changes nothing.
        whenShown<TCInputF>(this, [](TCInputF *dialog) {
            // The title is built from the caption 電話 passed in.
            QCOMPARE(dialog->windowTitle(), QStringLiteral("電話番号の幅設定"));
            QTest::keyClicks(dialog->edit(), QStringLiteral("5"));
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });
        // 5 is below the least width allowed, so the call returns false and the control keeps 120.
        QVERIFY(!Cinputwidthhenko1(&control, 120, QStringLiteral("tel1"), QStringLiteral("電話"), true, width));
        QCOMPARE(control.width(), 120);

        whenShown<TCInputF>(this, [](TCInputF *dialog) {
            QTest::keyClicks(dialog->edit(), QStringLiteral("80"));
            QTest::keyClick(dialog->edit(), Qt::Key_Return);
        });
        // Asks for a width without a control to resize and returns it through width.
        QVERIFY(controlWidthinput(QStringLiteral("セル幅"), QString(), width));
        QCOMPARE(width, 80);
    }
};

// Runs the test object under a QApplication, as the widgets need.
QTEST_MAIN(TestCoreDialogs)
#include "tst_core_dialogs_db.moc"
