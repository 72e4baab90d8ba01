// The record input form offscreen on both engines: the controls built from
// the definitions, the modes, the pre-fills handed over by the callers, the
// lists (a stored entry that is hidden now is kept), digit fields that
// refuse pasted text, the date and time checks, the reading taken from the
// input method's composition, spoken focus changes, and registration and
// deletion as the callers see them.

#include "support/SilentServers.h"
#include "support/StandInWindows.h"
#include "support/WindowFixture.h"

#include "appointments/AppointmentBook.h"
#include "core/data/ComputerSettings.h"
#include "core/data/SelectionLists.h"
#include "core/data/DialogRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/InputChecks.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/StandardControlSpeech.h"
#include "core/listwindows/ContactLookup.h"
#include "records/datatable/DataTableCommands.h"
#include "records/recordinput/RecordInputWindow.h"
#include "records/recordinput/RecordInputForms.h"
#include "platform/db/Schema.h"
#include "setup/LocalInstallation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Builds one field definition: standardName copies the field name, and input is set true so the
// form shows the field. Scroll bars default to なし and the unit to empty. A caller that wants a
// field the form must skip turns input off afterwards, as setDefinitions does for namae0.
mmc field(const char *name, const char *code, const char *title, const char *scroll = "なし", const char *unit = "")
{
    mmc f;
    f.fieldName = QString::fromUtf8(name);
    f.standardName = f.fieldName;
    f.displayName = QString::fromUtf8(title);
    f.controlCode = QString::fromUtf8(code);
    f.scrollBars = QString::fromUtf8(scroll);
    f.unit = QString::fromUtf8(unit);
    f.input = true;
    return f;
}

// Overwrites TeigiGdat entries 1, 3 and 4 with fresh Gdat values, so every test starts from the
// same three definitions (patients, treatments and appointments), each with its title, table and
// key field. The gindex of a request picks among them: the tests open 1 for patients, 3 for
// treatments and 4 for appointments.
void setDefinitions()
{
    Gdat &patients = TeigiGdat[1];
    patients = Gdat{};
    patients.windowTitle = QStringLiteral("患者");
    patients.tableName = QStringLiteral("user_t");
    patients.keyField = QStringLiteral("kkid");
    // The control codes, as the tests read them: N becomes a line edit for digits, read-only for
    // the key kkid. E becomes a line edit, or a QPlainTextEdit when the scroll bars are 垂直. C
    // becomes a combo box and H a check box. The cm unit of snum1 becomes a label.
    patients.fields = {field("kkid", "N", "番号"), field("furigana1", "E", "フリガナ"), field("namae1", "E", "氏名"),
                       field("slistn1", "C", "敬称"), field("birthday1", "E", "誕生日"), field("tel1", "E", "電話"),
                       field("postcode1", "E", "郵便番号"), field("jyusyo1", "E", "住所"),
                       field("koumoku1", "E", "備考", "垂直"), field("slists1", "C", "紹介"),
                       field("num1", "N", "回数"), field("snum1", "E", "身長", "なし", "cm"),
                       field("kadouchk", "H", "稼動"), field("clist1", "E", "症状")};
    mmc hidden = field("namae0", "E", "旧姓");
    hidden.input = false;
    // Inserting at index 3 puts the skipped namae0 between namae1 and slistn1, so a field without
    // input sits in the middle of the list rather than at its end; controlsFollowTheDefinitions
    // checks that no control is made for it.
    patients.fields.insert(3, hidden);
    Gdat &treatments = TeigiGdat[3];
    treatments = Gdat{};
    treatments.windowTitle = QStringLiteral("施術");
    treatments.tableName = QStringLiteral("sejyutu_t");
    treatments.keyField = QStringLiteral("sejyutuid");
    treatments.fields = {field("timeline", "E", "日付"), field("gikoku1", "E", "開始"), field("gikoku2", "E", "終了"),
                         field("tanto", "C", "担当"), field("mlista", "C", "施術項目"), field("mlistb", "C", "明細"),
                         field("num1", "N", "金額")};
    Gdat &appointments = TeigiGdat[4];
    appointments = Gdat{};
    appointments.windowTitle = QStringLiteral("予定");
    appointments.tableName = QStringLiteral("yotei_t");
    appointments.keyField = QStringLiteral("yoteiid");
    appointments.fields = {field("timeline", "E", "日付"), field("furigana1", "E", "フリガナ"),
                           field("namae1", "E", "氏名"), field("tel1", "E", "電話")};
}

// Resets kihon to the client defaults, marks it connected and fixes today, then loads the
// definitions and fills etc_t with the selection lists. In each row sortno repeats the id, so
// entries list in id order, and chk receives the shown flag.
void prepare(ConnectedModule &m)
{
    SetClientSettingDefaults(kihon);
    kihon.connected = true;
    // Today is an eight-digit year-month-day number; an appointment form opened without a date
    // pre-fills its timeline from it and shows 2024年 6月10日.
    kihon.today = 20240610;
    setDefinitions();
    DbSession &s = m.db.session();
    auto etc = [&](const char *fi, int id, const char *str, bool shown) {
        s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, '', '', ?, ?)"),
               {QString::fromUtf8(fi), id, QString::fromUtf8(str), shown, id});
    };
    etc("slistn1", 1, "様", true);
    etc("slistn1", 2, "殿", false);   // hidden since it was chosen
    etc("slistn1", 3, "さん", true);
    etc("slists1", 1, "新聞", true);
    etc("tanto", 1, "佐藤", true);
    etc("clist1", 1, "腰痛", true);
    etc("mlista", 1, "温熱", true);
    // The detail item 温罨法 sits under aid 1, the id of the 温熱 treatment item, and carries a kingaku
    // of 500. aDetailItemBringsItsAmount expects that amount to reach num1 when the item is
    // chosen.
    s.exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, kingaku, key, chk, sortno) VALUES (1, 2, '温罨法', 500, '', ?, 1)"),
           {true});
}

// Looks up a control by field name and casts it. The result is null when the form made no control
// for that name or the control is of another class, so a QVERIFY on the result also checks the
// control's kind.
template <class T> T *control(TMDatainputF *w, const char *name)
{
    return qobject_cast<T *>(w->controlOf(QString::fromUtf8(name)));
}

// Inserts a patient ヤマダ 山田 with kadouchk true and num1 5, plus the title id and referral text
// given, and returns the kkid the database generated. Two calls make two rows with the same
// reading and name, which the duplicate tests rely on.
int addPatient(DbSession &s, int slistn1, const char *slists1 = "")
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO user_t (furigana1, namae1, slistn1, slists1, kadouchk, num1) VALUES ('ヤマダ', '山田', ?, ?, ?, 5)"),
                                 {slistn1, QString::fromUtf8(slists1), true}, QStringLiteral("kkid")));
}

// Adds one karte_t row for the patient and returns its generated karteid, the second owner a
// treatment request takes.
int addComplaint(DbSession &s, int kkid)
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240101)"), {kkid},
                                 QStringLiteral("karteid")));
}

// A dictionary of one district, 100-0001 東京都千代田区千代田, in the
// program folder (over the installation's empty one when it is there).
bool writeDictionary(const QString &programFolder)
{
    // mkpath creates youbindic when it is absent and leaves an existing folder alone, so the
    // database file may be opened over one already there.
    QDir(programFolder).mkpath(QStringLiteral("youbindic"));
    DbSession dictionary;
    DbParams params;
    params.sqlitePath = programFolder + QStringLiteral("/youbindic/youbin.db");
    // A dictionary that cannot be opened returns false, and every caller wraps the call in
    // QVERIFY.
    if (!dictionary.open(params))
        return false;
    // The postal tables are created only when tiku_t is missing, so a dictionary made earlier by
    // createPostalDictionary keeps its schema and just receives the two rows.
    if (!dictionary.hasTable(QStringLiteral("tiku_t")))
        schema::createPostalTables(dictionary);
    dictionary.exec(QStringLiteral("INSERT INTO sigun_t (kenno, kuno, kufurigana, kumei) VALUES (?, ?, ?, ?)"),
                    {26, 13101, QStringLiteral("ﾁﾖﾀﾞｸ"), QStringLiteral("千代田区")});
    // The district row shares its kenno and kuno values with the ward row above. Its youbin is
    // stored as seven digits without a hyphen; postcodeEnterTellsOneThing types it that way and
    // then sees it shown as 100-0001.
    dictionary.exec(QStringLiteral("INSERT INTO tiku_t (kenno, kuno, tikufurigana, youbin, tikumei) VALUES (?, ?, ?, ?, ?)"),
                    {26, 13101, QStringLiteral("ﾁﾖﾀﾞ"), QStringLiteral("1000001"), QStringLiteral("千代田")});
    return true;
}

} // namespace

// The engine of the row, a fresh database with the lists above, the form's definitions.
#define OPEN_FORM_PRACTICE(var, options)                                                           \
    QFETCH(QString, engine);                                                                        \
    QUENLAR_OPEN_MODULE(var, engine, options);                                                      \
    prepare(var)

// Every slot except registered runs once per engine row; aRecordThatCannotBeReadIsNotShown builds
// its own rows. init gives each test a new WindowFixture, so the recorded speech and dialogs start
// empty.
class TestRecordInputWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    // Both pointers are borrowed from the fixture. They are refreshed in init and become dangling
    // once cleanup resets m_fixture.
    FakeSpeech *m_speech = nullptr;
    FakeDialogs *m_dialogs = nullptr;

private Q_SLOTS:
    void init()
    {
        // The fixture is built on a fixed date. Tests push answers onto m_dialogs->answers for the
        // questions they expect, and defaultAnswer Yes covers any other question.
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 1));
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
        m_dialogs->defaultAnswer = DialogAnswer::Yes;
    }
    // Destroying the fixture after each test keeps one test's spoken text and shown dialogs out of
    // the next.
    void cleanup() { m_fixture.reset(); }

    void registered()
    {
        // Registration must put the form under the name 入力フォーム, the name the dispatcher is asked
        // about.
        registerRecordInputForm();
        QVERIFY(FormDispatcher::instance().isRegistered(QStringLiteral("入力フォーム")));
    }

    // addEngineRows supplies the engine column that OPEN_FORM_PRACTICE reads with QFETCH.
    void controlsFollowTheDefinitions_data() { addEngineRows(); }
    void controlsFollowTheDefinitions()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        // The request text is CRLF-separated key=value lines under a [設定] header: 命令 is the
        // command and gindex picks the definition. Once the window is open, the call's parameter
        // text is empty, showing the form consumed it.
        FormCall call(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
        auto w = openWindowFor<TMDatainputF>(call);
        QVERIFY(w);
        QVERIFY(call.parameterText().isEmpty());
        QVERIFY(control<QLineEdit>(w.get(), "kkid")->isReadOnly());
        QVERIFY(control<QLineEdit>(w.get(), "clist1")->isReadOnly());
        QVERIFY(!control<QLineEdit>(w.get(), "namae1")->isReadOnly());
        QVERIFY(!w->controlOf(QStringLiteral("namae0")));
        QVERIFY(control<QPlainTextEdit>(w.get(), "koumoku1"));
        QVERIFY(control<QComboBox>(w.get(), "slists1")->isEditable());
        QVERIFY(!control<QComboBox>(w.get(), "slistn1")->isEditable());
        QVERIFY(control<QCheckBox>(w.get(), "kadouchk")->isChecked());
        // The unit has no control of its own, so the test scans every QLabel of the window for the
        // cm text of snum1.
        bool unit = false;
        for (QLabel *l : w->findChildren<QLabel *>())
            unit = unit || l->text() == u"cm";
        QVERIFY(unit);
        // Add mode: every shown entry listed, the first selected; 重複チェック on, 削除 off.
        QComboBox *title = control<QComboBox>(w.get(), "slistn1");
        // Two items, not three: 殿 is stored with chk false, and add mode lists only the shown
        // entries, selecting 様.
        QCOMPARE(title->count(), 2);
        QCOMPARE(title->currentText(), QStringLiteral("様"));
        QVERIFY(w->menuAction(12)->isEnabled());
        QVERIFY(!w->menuAction(3)->isEnabled());
        // In add mode action 1 is hidden. Action 2 starts disabled and becomes enabled once a name
        // is typed, as registeringAPatient shows.
        QVERIFY(!w->menuAction(1)->isVisible());
        QVERIFY(!w->menuAction(2)->isEnabled());

        // Focus changes are said at once: command, label and value.
        m_speech->spoken.clear();
        // QTRY_VERIFY because the speech may arrive through the event loop. The text is the
        // command, the label with の, the kind of input, then the value: empty here, leaving a
        // trailing space.
        control<QLineEdit>(w.get(), "namae1")->setFocus();
        QTRY_VERIFY(m_speech->spoken.contains(QStringLiteral("追加 氏名の 文字入力 ")));
        // The window title follows the focused field: command, then label.
        QCOMPARE(w->windowTitle(), QStringLiteral("追加 氏名"));
        control<QCheckBox>(w.get(), "kadouchk")->setFocus();
        // The check box is spoken under the label 稼動チェック with the kind 選択, followed by two spaces;
        // only that start is compared, not the state after it.
        QTRY_VERIFY(m_speech->spoken.last().startsWith(QStringLiteral("追加 稼動チェックの選択  ")));
    }

    void digitFieldsRefusePastedText_data() { addEngineRows(); }
    void digitFieldsRefusePastedText()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
        QVERIFY(w);
        // Pairs of a field and a text it must accept: num1 takes full-width and ASCII digits
        // together, and tel1 also takes a hyphen.
        const std::pair<const char *, const char *> fields[] = {{"num1", "０３12"}, {"tel1", "０３-12"}};
        for (const auto &[name, good] : fields) {
            QLineEdit *edit = control<QLineEdit>(w.get(), name);
            edit->setFocus();
            // A pasted text holding a quote and a comment marker is refused whole: the edit stays
            // empty instead of keeping its digit 1.
            QApplication::clipboard()->setText(QStringLiteral("1') --"));
            edit->paste();
            QCOMPARE(edit->text(), QString());
            QApplication::clipboard()->setText(QString::fromUtf8(good));
            edit->paste();
            QCOMPARE(edit->text(), QString::fromUtf8(good));
        }
        QLineEdit *num = control<QLineEdit>(w.get(), "num1");
        num->clear();
        // This text starts with a digit and is still refused whole. Typed keys are filtered one by
        // one instead: a7 leaves only 7. A paste is all or nothing.
        QApplication::clipboard()->setText(QStringLiteral("1, kadouchk=false"));
        num->paste();
        QCOMPARE(num->text(), QString());
        QTest::keyClicks(num, QStringLiteral("a7"));
        QCOMPARE(num->text(), QStringLiteral("7"));
    }

    void preFillsOfTheCallers_data() { addEngineRows(); }
    void preFillsOfTheCallers()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        {
            // The appointment book's day; the contacts of its patient, a comma in the name.
            const QList<ContactField> contacts{{QStringLiteral("furigana1"), QStringLiteral("ヤマダ")},
                                               {QStringLiteral("namae1"), QStringLiteral("山田,花子")},
                                               {QStringLiteral("tel1"), QStringLiteral("03-1")}};
            // addForPatientRequest builds the request the appointment book sends. The comma inside
            // 山田,花子 must survive toText and the form's parsing, which the name comparison checks.
            RecordRequest request = appointmentbook::addForPatientRequest(1, contacts);
            request.date = 20240612;
            auto w = openWindow<TMDatainputF>(request.toText());
            QVERIFY(w);
            // The date 20240612 is shown as 2024年 6月12日, with the one-digit month padded by a
            // space.
            QCOMPARE(control<QLineEdit>(w.get(), "timeline")->text(), QStringLiteral("2024年 6月12日"));
            QCOMPARE(control<QLineEdit>(w.get(), "namae1")->text(), QStringLiteral("山田,花子"));
            QCOMPARE(control<QLineEdit>(w.get(), "tel1")->text(), QStringLiteral("03-1"));
        }
        {
            // No date is given here, so the appointment's timeline takes kihon.today.
            auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=4"));
            QVERIFY(w);
            QCOMPARE(control<QLineEdit>(w.get(), "timeline")->text(), QStringLiteral("2024年 6月10日"));
        }
        {
            // The last argument of treatmentRequest holds the start and end times separated by a
            // semicolon; they land in gikoku1 and gikoku2 exactly as written.
            auto w = openWindow<TMDatainputF>(appointmentbook::treatmentRequest(1, 2, 3, QStringLiteral("930;1000")).toText());
            QVERIFY(w);
            QCOMPARE(control<QLineEdit>(w.get(), "gikoku1")->text(), QStringLiteral("930"));
            QCOMPARE(control<QLineEdit>(w.get(), "gikoku2")->text(), QStringLiteral("1000"));
        }
        {
            // A family member of a stored patient, as the data table hands
            // it over: the address as stored ("," and "%41" kept), not the name.
            const QString address = QStringLiteral("東京都1-2,3号 %41");
            // The stored patient gets an address holding a comma and %41. Both must pass through
            // ContactFieldList, recordFormRequest and toText unchanged.
            const int kkid = addPatient(m.db.session(), 0);
            m.db.session().exec(QStringLiteral("UPDATE user_t SET jyusyo1 = ?, postcode1 = ? WHERE kkid = ?"),
                                {address, QStringLiteral("100-0001"), kkid});
            const datatable::RecordTarget target{.idno = kkid, .kkid = kkid};
            auto w = openWindow<TMDatainputF>(
                datatable::recordFormRequest(4, 1, target, ContactFieldList(m.db.session(), 1, kkid), false).toText());
            QVERIFY(w);
            QCOMPARE(control<QLineEdit>(w.get(), "jyusyo1")->text(), address);
            QCOMPARE(control<QLineEdit>(w.get(), "postcode1")->text(), QStringLiteral("100-0001"));
            // Only the address and postcode are carried over from the stored patient; the name
            // field stays empty.
            QCOMPARE(control<QLineEdit>(w.get(), "namae1")->text(), QString());
        }
    }

    // An appointment of a patient picked from the list is no duplicate of
    // that patient; another patient of the same reading and name still is.
    void anAppointmentIsNoDuplicateOfItsPatient_data() { addEngineRows(); }
    void anAppointmentIsNoDuplicateOfItsPatient()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        const int kkid = addPatient(m.db.session(), 0);   // ヤマダ 山田
        const QList<ContactField> contacts{{QStringLiteral("furigana1"), QStringLiteral("ヤマダ")},
                                           {QStringLiteral("namae1"), QStringLiteral("山田")}};
        // Counts appointments that carry the picked patient's kkid, the proof that registration
        // tied the new row to that patient.
        const auto booked = [&] {
            return m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t WHERE kkid = ?"), {kkid}).toInt();
        };
        // Searches every dialog shown so far, questions and notices alike, for the word 重複.
        const auto askedAboutDuplicates = [&] {
            for (const auto &shown : m_dialogs->shown)
                if (shown.text.contains(QStringLiteral("重複")))
                    return true;
            return false;
        };
        {
            RecordRequest request = appointmentbook::addForPatientRequest(kkid, contacts);
            request.date = 20240612;
            FormCall call;
            // openWindowFor binds the FormCall to the window, so call.answered() tells whether the
            // form answered its caller.
            auto w = openWindowFor<TMDatainputF>(call, request);
            QVERIFY(w);
            QCOMPARE(control<QLineEdit>(w.get(), "namae1")->text(), QStringLiteral("山田"));
            // Action 2 starts disabled in add mode, and pre-filled values are not typing, so it is
            // enabled by hand before Hensyu(2) registers.
            w->menuAction(2)->setEnabled(true);
            w->Hensyu(2);
            // Here the only stored match is the picked patient himself, so no duplicate question
            // appears, the caller is answered and exactly one appointment exists.
            QVERIFY(!askedAboutDuplicates());
            QVERIFY(call.answered());
            QCOMPARE(booked(), 1);
        }
        addPatient(m.db.session(), 0);   // a second ヤマダ 山田
        {
            RecordRequest request = appointmentbook::addForPatientRequest(kkid, contacts);
            request.date = 20240613;
            auto w = openWindow<TMDatainputF>(request.toText());
            QVERIFY(w);
            w->menuAction(2)->setEnabled(true);
            // The queued No answers the duplicate question raised by the second stored patient, so
            // nothing is written and booked stays at 1.
            m_dialogs->answers << DialogAnswer::No;
            w->Hensyu(2);
            QVERIFY(askedAboutDuplicates());
            QCOMPARE(booked(), 1);
            m_dialogs->answers << DialogAnswer::Yes;   // 破棄しますか
        }
    }

    void readingComesFromTheComposition_data() { addEngineRows(); }
    void readingComesFromTheComposition()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
        QVERIFY(w);
        QLineEdit *name = control<QLineEdit>(w.get(), "namae1");
        name->setFocus();
        // Sends one QInputMethodEvent with a preedit and an optional commit string, the sequence
        // an input method produces while composing. The preedit grows kana by kana, turns into
        // kanji on conversion, and is then committed with an empty preedit.
        auto send = [name](const QString &preedit, const QString &commit) {
            QInputMethodEvent e(preedit, {});
            if (!commit.isEmpty())
                e.setCommitString(commit);
            QApplication::sendEvent(name, &e);
        };
        send(QStringLiteral("や"), {});
        send(QStringLiteral("やまだ"), {});
        send(QStringLiteral("山田"), {});      // converted
        // The reading is the last kana preedit before conversion, やまだ, turned into katakana and
        // appended to furigana1 on commit. はなこ before 花子 then adds ハナコ, giving ヤマダハナコ.
        send(QString(), QStringLiteral("山田"));
        send(QStringLiteral("はなこ"), {});
        send(QString(), QStringLiteral("花子"));
        QCOMPARE(name->text(), QStringLiteral("山田花子"));
        QCOMPARE(control<QLineEdit>(w.get(), "furigana1")->text(), QStringLiteral("ヤマダハナコ"));
        // Kana committed as typed is its own reading; typing the reading by hand still works.
        send(QString(), QStringLiteral("さん"));
        QCOMPARE(control<QLineEdit>(w.get(), "furigana1")->text(), QStringLiteral("ヤマダハナコサン"));
        QLineEdit *furigana = control<QLineEdit>(w.get(), "furigana1");
        furigana->setFocus();
        // Typing straight into furigana1 still appends to it; the composition handling leaves
        // manual edits of the reading alone.
        QTest::keyClicks(furigana, QStringLiteral("x"));
        QVERIFY(furigana->text().endsWith(u'x'));
    }

    void registeringAPatient_data() { addEngineRows(); }
    void registeringAPatient()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        FormCall call;
        // The same add request as the text form, built with designated initializers.
        auto w = openWindowFor<TMDatainputF>(call, RecordRequest{.command = QStringLiteral("追加"), .gindex = 1});
        QVERIFY(w);
        QLineEdit *name = control<QLineEdit>(w.get(), "namae1");
        name->setFocus();
        // A name holding an apostrophe must reach the table exactly as typed, which the row check
        // confirms.
        QTest::keyClicks(name, QStringLiteral("O'Brien"));
        QVERIFY(w->menuAction(2)->isEnabled());
        // The reading is set in hiragana and is expected back in katakana as オブライエン.
        control<QLineEdit>(w.get(), "furigana1")->setText(QStringLiteral("おぶらいえん"));
        QLineEdit *birthday = control<QLineEdit>(w.get(), "birthday1");
        birthday->setFocus();
        // The era-year text S50/4/1 is converted on Return and stored as 19750401.
        QTest::keyClicks(birthday, QStringLiteral("S50/4/1"));
        QTest::keyClick(birthday, Qt::Key_Return);
        w->Hensyu(2);
        const std::optional<RecordRequest::Answer> added = call.answer<RecordRequest::Answer>();
        // A new registration answers with deleted false and the generated id, which must be above
        // zero.
        QVERIFY(added && !added->deleted && added->id > 0);
        QVERIFY(!w->isVisible());
        // Untouched fields are checked too: snum1 stays NULL, num1 becomes 0 rather than NULL,
        // slistn1 is 1 (様, preselected in add mode), and kadouchk is true because the check box
        // starts checked.
        const auto row = m.db.session().firstRow(QStringLiteral("SELECT namae1, furigana1, birthday1, snum1, num1, slistn1, kadouchk FROM user_t WHERE kkid = ?"),
                                                 {added->id});
        QVERIFY(row);
        QCOMPARE(row->value(0).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(row->value(1).toString(), QStringLiteral("オブライエン"));
        QCOMPARE(row->value(2).toInt(), 19750401);
        QVERIFY(row->value(3).isNull());
        QCOMPARE(row->value(4).toInt(), 0);
        QCOMPARE(row->value(5).toInt(), 1);
        // toBoolTolerant reads the flag whatever type the engine returns it in.
        QVERIFY(toBoolTolerant(row->value(6)));

        // A second patient of the same reading and name: asked, and No writes nothing.
        auto again = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
        QVERIFY(again);
        control<QLineEdit>(again.get(), "namae1")->setText(QStringLiteral("O'Brien"));
        control<QLineEdit>(again.get(), "furigana1")->setText(QStringLiteral("オブライエン"));
        again->menuAction(2)->setEnabled(true);
        m_dialogs->answers << DialogAnswer::No;
        again->Hensyu(2);
        // The duplicate question opens with the reading and the name on CRLF-separated lines.
        QVERIFY(m_dialogs->shown.last().text.startsWith(QStringLiteral("フリガナ オブライエン\r\n名前 O'Brien")));
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt(), 1);
        // The duplicate check says so without asking.
        again->Hensyu(12);
        // The notice is compared with recordinput::duplicateMessage for the same reading and name;
        // isQuestion false means no answer is consumed.
        QCOMPARE(m_dialogs->shown.last().text, recordinput::duplicateMessage(QStringLiteral("オブライエン"), QStringLiteral("O'Brien")));
        QVERIFY(!m_dialogs->shown.last().isQuestion);
        m_dialogs->answers << DialogAnswer::Yes;   // 破棄しますか
    }

    void aHiddenStoredEntryIsKept_data() { addEngineRows(); }
    void aHiddenStoredEntryIsKept()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        // The first patient stores title id 2 (殿, now hidden) and a referral 知人 that is not an
        // entry of the slists1 list; the second stores 0 and an empty referral.
        const int hidden = addPatient(m.db.session(), 2, "知人");
        const int none = addPatient(m.db.session(), 0);
        {
            auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=閲覧\r\ngindex=1\r\nidno=") + QString::number(hidden));
            QVERIFY(w);
            QComboBox *title = control<QComboBox>(w.get(), "slistn1");
            // Viewing with 閲覧 lists only the stored 殿 as a single item, even though it is hidden,
            // and leaves the fields read-only.
            QCOMPARE(title->count(), 1);
            QCOMPARE(title->currentText(), QStringLiteral("殿"));
            QVERIFY(control<QLineEdit>(w.get(), "namae1")->isReadOnly());
            // Viewing shows action 1, which add mode hides, and hides action 7.
            QVERIFY(w->menuAction(1)->isVisible());
            QVERIFY(!w->menuAction(7)->isVisible());
            // F3 turns the view into a correction.
            w->Hensyu(1);
            // After Hensyu(1), command() reports 訂正, the name becomes editable and action 3 is
            // enabled.
            QCOMPARE(w->command(), QStringLiteral("訂正"));
            QVERIFY(!control<QLineEdit>(w.get(), "namae1")->isReadOnly());
            QVERIFY(w->menuAction(3)->isEnabled());
        }
        // Both patients are corrected: num1 goes from 5 to 6 by Backspace and then 6, while the
        // hidden title and the unlisted referral must be written back as stored.
        for (int kkid : {hidden, none}) {
            FormCall call;
            auto w = openWindowFor<TMDatainputF>(call, RecordRequest{.command = QStringLiteral("訂正"), .gindex = 1, .idno = kkid});
            QVERIFY(w);
            QComboBox *referral = control<QComboBox>(w.get(), "slists1");
            if (kkid == hidden) {
                QCOMPARE(referral->currentText(), QStringLiteral("知人"));
                // The stored referral, missing from the list entries, is appended as the last item
                // of the editable combo and selected.
                QCOMPARE(referral->itemText(referral->count() - 1), QStringLiteral("知人"));
            }
            QLineEdit *count = control<QLineEdit>(w.get(), "num1");
            QCOMPARE(count->text(), QStringLiteral("5"));
            count->setFocus();
            QTest::keyClick(count, Qt::Key_Backspace);
            QTest::keyClicks(count, QStringLiteral("6"));
            w->Hensyu(2);
            // A correction answers the caller with the record's own id and deleted false.
            QCOMPARE(call.answer<RecordRequest::Answer>(), std::optional(RecordRequest::Answer{.id = kkid}));
            const auto row = m.db.session().firstRow(QStringLiteral("SELECT slistn1, num1, slists1 FROM user_t WHERE kkid = ?"), {kkid});
            // The hidden title 2 is written back unchanged, and 0 stays 0 instead of taking the
            // first listed entry.
            QCOMPARE(row->value(0).toInt(), kkid == hidden ? 2 : 0);
            QCOMPARE(row->value(1).toInt(), 6);
            QCOMPARE(row->value(2).toString(), kkid == hidden ? QStringLiteral("知人") : QString());
        }
    }

    // A birthday retyped and registered at once with F5: what the edit shows
    // is stored, or the registration is refused with the reason.
    void aBirthdayTypedAndRegisteredAtOnce_data() { addEngineRows(); }
    void aBirthdayTypedAndRegisteredAtOnce()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        const int kkid = addPatient(s, 1);
        s.exec(QStringLiteral("UPDATE user_t SET birthday1 = 19800101 WHERE kkid = ?"), {kkid});
        const auto birthday = [&] {
            return s.scalar(QStringLiteral("SELECT birthday1 FROM user_t WHERE kkid = ?"), {kkid}).toInt();
        };
        const RecordRequest form{.command = QStringLiteral("訂正"), .gindex = 1, .idno = kkid};
        // Opens a new correction, replaces the whole birthday text with the typed one and presses
        // F5 while focus is still in the edit. It returns whether the caller was answered.
        const auto retypeAndRegister = [&](const QString &typed) {
            FormCall call;
            auto w = openWindowFor<TMDatainputF>(call, form);
            QLineEdit *edit = control<QLineEdit>(w.get(), "birthday1");
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_F5);
            return call.answered();
        };
        QVERIFY(retypeAndRegister(QStringLiteral("S50/4/1")));
        // F5 registers without Return having been pressed, so the era text must still be
        // converted: S50/4/1 is stored as 19750401.
        QCOMPARE(birthday(), 19750401);

        m_dialogs->shown.clear();
        // Text that is no date refuses the registration: no answer, the stored birthday stays
        // 19750401, and the first dialog is 誕生日入力エラー.
        QVERIFY(!retypeAndRegister(QStringLiteral("xyz")));
        QCOMPARE(birthday(), 19750401);
        QVERIFY(!m_dialogs->shown.isEmpty());
        QCOMPARE(m_dialogs->shown.first().text, QStringLiteral("誕生日入力エラー"));
        m_dialogs->answers << DialogAnswer::Yes;   // 破棄しますか
    }

    void aCorrectionWritesOnlyWhatChanged_data() { addEngineRows(); }
    void aCorrectionWritesOnlyWhatChanged()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        const int kkid = addPatient(s, 1);
        // The memo uses CRLF and the address a bare CR; both are line ends an edit could rewrite.
        // The reading is stored in hiragana, which the form turns into katakana whenever it writes
        // a reading.
        const QString memo = QStringLiteral("肩\r\n腰");
        const QString address = QStringLiteral("東京都\r港区");
        s.exec(QStringLiteral("UPDATE user_t SET koumoku1 = ?, jyusyo1 = ?, furigana1 = 'やまだ' WHERE kkid = ?"),
               {memo, address, kkid});
        auto stored = [&](const char *field) {
            return s.scalar(QStringLiteral("SELECT ") + QString::fromLatin1(field) + QStringLiteral(" FROM user_t WHERE kkid = ?"),
                            {kkid}).toString();
        };
        const RecordRequest form{.command = QStringLiteral("訂正"), .gindex = 1, .idno = kkid};
        {
            // Another field corrected: the memo, the address and the reading stay as stored.
            FormCall call;
            auto w = openWindowFor<TMDatainputF>(call, form);
            QVERIFY(w);
            QLineEdit *count = control<QLineEdit>(w.get(), "num1");
            count->setFocus();
            QTest::keyClick(count, Qt::Key_Backspace);
            QTest::keyClicks(count, QStringLiteral("6"));
            // Only num1 is changed, and the three untouched fields must come back exactly as
            // stored. That passes only if the correction writes just the fields that changed.
            w->Hensyu(2);
            QVERIFY(call.answered());
            QCOMPARE(s.scalar(QStringLiteral("SELECT num1 FROM user_t WHERE kkid = ?"), {kkid}).toInt(), 6);
            QCOMPARE(stored("koumoku1"), memo);
            QCOMPARE(stored("jyusyo1"), address);
            QCOMPARE(stored("furigana1"), QStringLiteral("やまだ"));
        }
        // The memo itself corrected: its new line keeps the stored line end.
        FormCall call;
        auto w = openWindowFor<TMDatainputF>(call, form);
        QVERIFY(w);
        QPlainTextEdit *notes = control<QPlainTextEdit>(w.get(), "koumoku1");
        QVERIFY(notes);
        QTextCursor cursor = notes->textCursor();
        cursor.movePosition(QTextCursor::End);
        // The plain text edit inserts a bare newline, yet the memo is stored with the CRLF it
        // already used: 肩\r\n腰 plus the new line 足 becomes 肩\r\n腰\r\n足.
        cursor.insertText(QStringLiteral("\n足"));
        w->Hensyu(2);
        QVERIFY(call.answered());
        QCOMPARE(stored("koumoku1"), QStringLiteral("肩\r\n腰\r\n足"));
        QCOMPARE(stored("jyusyo1"), address);
    }

    void timesAreCheckedBeforeTheQuestion_data() { addEngineRows(); }
    void timesAreCheckedBeforeTheQuestion()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        const int kkid = addPatient(m.db.session(), 1);
        const int karteid = addComplaint(m.db.session(), kkid);
        FormCall call;
        // A treatment form for the patient and the complaint, opened with 0 and no times.
        auto w = openWindowFor<TMDatainputF>(call, appointmentbook::treatmentRequest(kkid, karteid, 0, QString()));
        QVERIFY(w);
        QLineEdit *start = control<QLineEdit>(w.get(), "gikoku1");
        start->setFocus();
        QTest::keyClicks(start, QStringLiteral("2460"));
        // Counting the dialogs first lets the test check the first new dialog, not merely the
        // last.
        const int shown = m_dialogs->shown.size();
        w->Hensyu(2);
        QVERIFY(m_dialogs->shown.size() > shown);
        // 2460 is no valid time, so registration stops at kTimeInputError, leaves the caller
        // unanswered and writes no treatment row.
        QCOMPARE(m_dialogs->shown.at(shown).text, kTimeInputError);
        QVERIFY(!call.answered());
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t")).toInt(), 0);

        // A bad date as well; then good values write the treatment with its owners.
        start->setText(QStringLiteral("930"));
        QLineEdit *date = control<QLineEdit>(w.get(), "timeline");
        // With the time fixed to 930, a date with month 13 and day 40 stops registration at
        // kDateInputError; only then does a good date go through.
        date->setText(QStringLiteral("2024/13/40"));
        const int before = m_dialogs->shown.size();
        w->Hensyu(2);
        QCOMPARE(m_dialogs->shown.at(before).text, kDateInputError);
        date->setText(QStringLiteral("2024/6/3"));
        w->Hensyu(2);
        QVERIFY(call.answered());
        // The row holds the date as 20240603 and the start as 930. The empty end stays NULL, kkid
        // and karteid come from the request, and tanto is 1, the only staff entry, preselected.
        const auto row = m.db.session().firstRow(QStringLiteral("SELECT timeline, gikoku1, gikoku2, kkid, karteid, tanto FROM sejyutu_t"));
        QVERIFY(row);
        QCOMPARE(row->value(0).toInt(), 20240603);
        QCOMPARE(row->value(1).toInt(), 930);
        QVERIFY(row->value(2).isNull());
        QCOMPARE(row->value(3).toInt(), kkid);
        QCOMPARE(row->value(4).toInt(), karteid);
        QCOMPARE(row->value(5).toInt(), 1);
    }

    void aDetailItemBringsItsAmount_data() { addEngineRows(); }
    void aDetailItemBringsItsAmount()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        const int kkid = addPatient(m.db.session(), 1);
        FormCall call;
        auto w = openWindowFor<TMDatainputF>(call, appointmentbook::treatmentRequest(kkid, addComplaint(m.db.session(), kkid), 0, QString()));
        QVERIFY(w);
        // mlista preselects its first entry 温熱. mlistb lists 登録なし plus the single detail under 温熱,
        // and 登録なし is selected.
        QCOMPARE(control<QComboBox>(w.get(), "mlista")->currentText(), QStringLiteral("温熱"));
        QComboBox *detail = control<QComboBox>(w.get(), "mlistb");
        QCOMPARE(detail->count(), 2);
        QCOMPARE(detail->currentText(), QStringLiteral("登録なし"));
        // The operator's choice fills the fee, and the fee is said with it.
        detail->setFocus();
        // Focus is settled first, so the choice is spoken as a change of the focused control.
        QTRY_VERIFY(detail->hasFocus());
        m_speech->spoken.clear();
        detail->setCurrentIndex(1);
        QCOMPARE(control<QLineEdit>(w.get(), "num1")->text(), QStringLiteral("500"));
        QTRY_VERIFY(!m_speech->spoken.isEmpty());
        // Waiting twice the voice queue delay lets queued speech flush, so last() is the final
        // utterance: the detail, 金額 and the amount.
        QTest::qWait(2 * VoiceQueue::kDelayMs);
        QCOMPARE(m_speech->spoken.last(), QStringLiteral("温罨法 金額 500"));
        QVERIFY(w->menuAction(2)->isEnabled());
        w->Hensyu(2);
        QVERIFY(call.answered());
        const auto row = m.db.session().firstRow(QStringLiteral("SELECT mlista, mlistb, num1 FROM sejyutu_t"));
        // The item and detail are stored by their ids, 1 and 2, and the amount filled from the
        // detail, 500, is kept.
        QCOMPARE(row->value(0).toInt(), 1);
        QCOMPARE(row->value(1).toInt(), 2);
        QCOMPARE(row->value(2).toInt(), 500);
    }

    void deletionOpenedWithOnlyAnId_data() { addEngineRows(); }
    void deletionOpenedWithOnlyAnId()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        // One patient has a complaint and another only an appointment, so the two delete cases
        // differ.
        const int withComplaint = addPatient(s, 1);
        s.exec(QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, 20240101)"), {withComplaint});
        const int withAppointment = addPatient(s, 1);
        s.exec(QStringLiteral("INSERT INTO yotei_t (kkid, timeline) VALUES (?, 20240612)"), {withAppointment});
        {
            FormCall call;
            auto w = openWindowFor<TMDatainputF>(call, RecordRequest{.command = QStringLiteral("訂正"), .gindex = 1, .idno = withComplaint});
            QVERIFY(w);
            // Deleting a patient with karte rows is refused with a notice; the form stays visible
            // and the caller gets no answer.
            w->Hensyu(3);
            QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("主訴にデータがありますので削除できません"));
            QVERIFY(!call.answered());
            QVERIFY(w->isVisible());
        }
        FormCall call;
        auto w = openWindowFor<TMDatainputF>(call, RecordRequest{.command = QStringLiteral("訂正"), .gindex = 1, .idno = withAppointment});
        QVERIFY(w);
        w->Hensyu(3);
        // The question built by deleteQuestion(true) is answered by the default Yes.
        QCOMPARE(m_dialogs->shown.last().text, recordinput::deleteQuestion(true));
        // The answer after deletion carries deleted true and no id.
        QCOMPARE(call.answer<RecordRequest::Answer>(), std::optional(RecordRequest::Answer{.deleted = true}));
        // The patient's appointment reads back with kkid 0 after the deletion.
        QCOMPARE(s.scalar(QStringLiteral("SELECT kkid FROM yotei_t")).toInt(), 0);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM log_t")).toInt(), 0);   // local mode
    }

    void pickersClosedDaysAndDiscarding_data() { addEngineRows(); }
    void pickersClosedDaysAndDiscarding()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        QStringList asked;
        // Handles the check-list request without a window: it records the caption and the ticked
        // ids, then answers with id 1. The later registerForm with an empty handler resets the
        // チェックリスト entry before the appointment part.
        FormDispatcher::instance().registerRequest<CheckListRequest>([&asked](const CheckListRequest &r) -> QWidget * {
            asked << r.caption + u'|' + idListText(r.tickedIds);
            FormCall::current()->setAnswer(QList<int>{1});
            return nullptr;
        });
        {
            auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
            QVERIFY(w);
            QLineEdit *symptoms = control<QLineEdit>(w.get(), "clist1");
            symptoms->setFocus();
            // Focusing the read-only symptom field makes action 10 visible. Space then opens the
            // check list once, with caption 症状 and nothing ticked, and the answered id 1 fills in
            // 腰痛.
            QTRY_VERIFY(w->menuAction(10)->isVisible());
            QTest::keyClick(symptoms, Qt::Key_Space);
            QCOMPARE(asked, QStringList{QStringLiteral("症状|")});
            QCOMPARE(symptoms->text(), QStringLiteral("腰痛"));
            QVERIFY(w->menuAction(2)->isEnabled());
            // A change not registered: closing asks, and No keeps the form.
            m_dialogs->answers << DialogAnswer::No;
            // The picked symptom counts as an unregistered change, so closing asks 破棄しますか under
            // the caption 破棄確認, and the queued No keeps the window open.
            w->close();
            QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("破棄しますか"));
            QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("破棄確認"));
            QVERIFY(w->isVisible());
        }
        FormDispatcher::instance().registerForm(QStringLiteral("チェックリスト"), {});

        // A new appointment on a closed day is warned of.
        m.db.session().exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (20240612, '研修', ?)"), {true});
        const int shown = m_dialogs->shown.size();
        // A hizuke_t row with chk true marks that date with the reason 研修. Opening an appointment
        // add on it shows exactly one new dialog, the closedDayWarning for that date and reason.
        auto w = openWindow<TMDatainputF>(RecordRequest{.command = QStringLiteral("追加"), .gindex = 4, .date = 20240612}.toText());
        QVERIFY(w);
        QCOMPARE(m_dialogs->shown.size(), shown + 1);
        QCOMPARE(m_dialogs->shown.last().text, recordinput::closedDayWarning(20240612, QStringLiteral("研修")));
    }

    // The postal dictionary hands back the postcode, the address or both;
    // what it leaves empty keeps the form's field as it was.
    void postalAnswerFillsOnlyWhatItCarries_data() { addEngineRows(); }
    void postalAnswerFillsOnlyWhatItCarries()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        QTemporaryDir programFolder;
        QVERIFY(writeDictionary(programFolder.path()));
        FormDispatcher &dispatcher = FormDispatcher::instance();
        // The dispatcher's program folder provider returns the temporary folder, so the dictionary
        // written there is the one found.
        dispatcher.setProgramFolderProvider([&] { return programFolder.path(); });
        PostalRequest::Answer answer;
        // The 郵便辞書 form is replaced by one that answers the call with the current case's answer
        // and returns a widget that closes itself on the next turn of the event loop.
        dispatcher.registerForm(QStringLiteral("郵便辞書"), [&answer] {
            test::answerCall(answer);
            auto *w = new QWidget;
            QTimer::singleShot(0, w, &QWidget::close);
            return w;
        });
        struct Case {
            PostalRequest::Answer answer;
            QString postcode, address;
        };
        // Each case holds the dictionary's answer, the expected postcode and the expected address.
        // An empty part of the answer must leave its field at the 999-9999 or 元の住所 set just
        // before.
        const QList<Case> cases = {
            {{QStringLiteral("530-0001"), QStringLiteral("大阪府大阪市北区梅田")}, QStringLiteral("530-0001"), QStringLiteral("大阪府大阪市北区梅田")},
            {{QStringLiteral("100-0001"), QString()}, QStringLiteral("100-0001"), QStringLiteral("元の住所")},
            {{QString(), QStringLiteral("千代田")}, QStringLiteral("999-9999"), QStringLiteral("千代田")},
        };
        for (const Case &c : cases) {
            auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
            QVERIFY(w);
            QLineEdit *postcode = control<QLineEdit>(w.get(), "postcode1");
            QLineEdit *address = control<QLineEdit>(w.get(), "jyusyo1");
            postcode->setText(QStringLiteral("999-9999"));
            address->setText(QStringLiteral("元の住所"));
            postcode->setFocus();
            QTRY_VERIFY(w->menuAction(10)->isVisible());
            answer = c.answer;
            // Action 10, visible while the postcode field has focus, opens the postal dictionary;
            // the answer has been applied by the time trigger returns.
            w->menuAction(10)->trigger();
            QCOMPARE(postcode->text(), c.postcode);
            QCOMPARE(address->text(), c.address);
        }
        // Both registrations are cleared, so later tests reach neither the captured local answer
        // nor the temporary folder.
        dispatcher.registerForm(QStringLiteral("郵便辞書"), {});
        dispatcher.setProgramFolderProvider({});
    }

    // Enter in the postcode field: a known code fills postcode and address;
    // a code the dictionary lacks and a dictionary without districts (the
    // installation's empty one) are each told once, and apart.
    void postcodeEnterTellsOneThing_data() { addEngineRows(); }
    void postcodeEnterTellsOneThing()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        QTemporaryDir programFolder;
        // The program folder points at an empty temporary folder, so the first Enter finds no
        // dictionary at all.
        AD4->setProgramFolder(programFolder.path());
        auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=1"));
        QVERIFY(w);
        QLineEdit *postcode = control<QLineEdit>(w.get(), "postcode1");
        QLineEdit *address = control<QLineEdit>(w.get(), "jyusyo1");
        postcode->setFocus();
        // Sets the code, presses Return, and returns the texts of only those dialogs shown during
        // that press.
        auto enter = [&](const QString &code) {
            postcode->setText(code);
            const qsizetype before = m_dialogs->shown.size();
            QTest::keyClick(postcode, Qt::Key_Return);
            QStringList told;
            for (qsizetype i = before; i < m_dialogs->shown.size(); ++i)
                told << m_dialogs->shown.at(i).text;
            return told;
        };
        QCOMPARE(enter(QStringLiteral("100-0001")), QStringList{QStringLiteral("郵便番号辞書がありません。")});
        // An empty dictionary made by createPostalDictionary gets the same single message as no
        // file at all.
        createPostalDictionary(programFolder.path());
        QCOMPARE(enter(QStringLiteral("100-0001")), QStringList{QStringLiteral("郵便番号辞書がありません。")});
        QVERIFY(writeDictionary(programFolder.path()));
        // Once the district is written, an unknown code is told 該当がありませんでした。 once, and the address
        // stays as it was, empty.
        QCOMPARE(enter(QStringLiteral("999-9999")), QStringList{QStringLiteral("該当がありませんでした。")});
        QCOMPARE(address->text(), QString());
        m_speech->spoken.clear();
        // The seven digits without a hyphen match: nothing is shown, the code is rewritten as
        // 100-0001, and the address is filled, ending with the ward and district names written to
        // the dictionary.
        QCOMPARE(enter(QStringLiteral("1000001")), QStringList());
        QCOMPARE(postcode->text(), QStringLiteral("100-0001"));
        QCOMPARE(address->text(), QStringLiteral("東京都千代田区千代田"));
        // The address filled is said with the code.
        QVERIFY(!m_speech->spoken.isEmpty());
        QCOMPARE(m_speech->spoken.last(), QStringLiteral("郵便番号 100-0001 住所 東京都千代田区千代田"));
    }

    // A value chosen from the open list of 施術項目 is said, not the value
    // the box held before the list opened.
    void aValueChosenFromTheListIsSaid_data() { addEngineRows(); }
    void aValueChosenFromTheListIsSaid()
    {
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        // Installed on the whole application, so combo box speech comes from the same filter the
        // program uses.
        StandardControlSpeech standard; // as the program runs
        qApp->installEventFilter(&standard);
        m.db.session().exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('mlista', 2, '再診料', '', '', ?, 2)"), {true});
        m.db.session().exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('mlista', 3, '鍼灸', '', '', ?, 3)"), {true});
        auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=追加\r\ngindex=3"));
        QVERIFY(w);
        QComboBox *items = control<QComboBox>(w.get(), "mlista");
        // The box starts on 再診料, the value that must not be spoken once another one is chosen.
        items->setCurrentIndex(items->findText(QStringLiteral("再診料")));
        w->show();
        QApplication::setActiveWindow(w.get());
        items->setFocus();
        QTRY_VERIFY(items->hasFocus());
        // The waits let the focus speech settle. said() is called once and its result dropped
        // before the list opens; only the later calls are compared.
        QTest::qWait(100);
        m_fixture->said();
        // Alt+Down opens the list, and Down moves to 鍼灸, which is said exactly once while the list
        // is open.
        QTest::keyClick(items, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(items->view()->isVisible());
        QTest::keyClick(items->view(), Qt::Key_Down);
        QTest::qWait(20);
        QCOMPARE(m_fixture->said().filter(QStringLiteral("鍼灸")).size(), 1);
        // Return closes the list with 鍼灸 chosen. The speech after that must include 鍼灸 and must
        // not include 再診料, the value before the list opened.
        QTest::keyClick(items->view(), Qt::Key_Return);
        QTRY_VERIFY(!items->view()->isVisible());
        QTest::qWait(100);
        QCOMPARE(items->currentText(), QStringLiteral("鍼灸"));
        const QStringList heard = m_fixture->said();
        QVERIFY2(heard.filter(QStringLiteral("再診料")).isEmpty(), qPrintable(heard.join(u'|')));
        QVERIFY2(!heard.filter(QStringLiteral("鍼灸")).isEmpty(), qPrintable(heard.join(u'|')));
    }

    void fiscalLockGoesByTheRecordsOwnDate_data() { addEngineRows(); }
    void fiscalLockGoesByTheRecordsOwnDate()
    {
        // The lock covers the range from fiscalLockFrom to fiscalLockTo; the stored treatment's
        // own date, 20230105, lies before its start.
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches().inMode(2));
        kihon.fiscalLockOn = true;
        kihon.fiscalLockFrom = 20240401;
        kihon.fiscalLockTo = 20250331;
        const int old = int(m.db.session().insertReturning(
            QStringLiteral("INSERT INTO sejyutu_t (kkid, karteid, timeline) VALUES (1, 1, 20230105)"), {}, QStringLiteral("sejyutuid")));
        // The caller's date lies inside the year; the record's own does not.
        auto w = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=閲覧\r\ngindex=3\r\nhizuke=20240601\r\nidno=")
                                          + QString::number(old));
        QVERIFY(w);
        // The record's own date is shown, with the month and day padded by spaces.
        QCOMPARE(control<QLineEdit>(w.get(), "timeline")->text(), QStringLiteral("2023年 1月 5日"));
        // Switching to correction is refused by the record's own date, although the caller's
        // hizuke 20240601 lies inside the range: a message starting 年度設定の appears and the form
        // stays read-only in 閲覧.
        w->Hensyu(1);
        QVERIFY(m_dialogs->shown.last().text.startsWith(QStringLiteral("年度設定の")));
        QCOMPARE(w->command(), QStringLiteral("閲覧"));
        QVERIFY(control<QLineEdit>(w.get(), "timeline")->isReadOnly());

        // Opened straight in correction: told at once, and only shown.
        const int told = m_dialogs->shown.size();
        // Opened straight in 訂正, the same record brings exactly one message, and the form falls
        // back to 閲覧.
        auto direct = openWindow<TMDatainputF>(QStringLiteral("[設定]\r\n命令=訂正\r\ngindex=3\r\nidno=") + QString::number(old));
        QVERIFY(direct);
        QCOMPARE(m_dialogs->shown.size(), told + 1);
        QVERIFY(m_dialogs->shown.last().text.endsWith(QStringLiteral("過ぎていますので編集できません")));
        QCOMPARE(direct->command(), QStringLiteral("閲覧"));
        QVERIFY(control<QLineEdit>(direct.get(), "timeline")->isReadOnly());
    }

    // A correction whose record cannot be read (deleted on another computer,
    // or the server stalls past the answer deadline) is not shown as a
    // record of empty fields: the form says why and goes, answering nothing.
    void aRecordThatCannotBeReadIsNotShown_data()
    {
        // One deleted case per engine plus one postgres case where the server stalls; told holds
        // the only message expected.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("stalls");
        QTest::addColumn<QString>("told");
        const QString deleted = QStringLiteral("このデータは他のパソコンで削除されています");
        for (const QString &engine : engineNames())
            QTest::addRow("%s, deleted", qPrintable(engine)) << engine << false << deleted;
        QTest::addRow("postgres, stalled") << QStringLiteral("postgres") << true << kServerNoAnswer;
    }
    void aRecordThatCannotBeReadIsNotShown()
    {
        QFETCH(bool, stalls);
        QFETCH(QString, told);
        OPEN_FORM_PRACTICE(m, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        const int kkid = addPatient(s, 1);
        std::unique_ptr<StallingProxy> proxy;
        if (stalls) {
            // The proxy sits between the session and the server and holds traffic for 3000 ms, so
            // reading the record waits on the stall.
            proxy = std::make_unique<StallingProxy>(m.db.params().host, m.db.params().port);
            QVERIFY(connectThrough(*proxy, m.db.params()));
            proxy->stall(3000);
        } else {
            // The row is deleted after its kkid is known, so the correction asks for a record that
            // is gone.
            s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {kkid});
        }
        FormCall call;
        std::unique_ptr<TMDatainputF> w;
        {
            // The window is built directly inside a FormCallScope so the constructor sees the
            // call; the scope ends before show.
            FormCallScope scope(call);
            w = std::make_unique<TMDatainputF>(RecordRequest{.command = QStringLiteral("訂正"), .gindex = 1, .idno = kkid});
        }
        w->show();
        // The form closes itself within a second after showing exactly one dialog, the expected
        // message, and leaves the caller unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 1000);
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown.last().text, told);
        QVERIFY(!call.answered());
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every slot. The .moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestRecordInputWindow)
#include "tst_record_input_window_db.moc"
