// The appointment book's windows on both engines: what the book lists and
// says, the parameter texts of its commands, the posting flows (through
// stand-ins for the record input form and the other windows, which record
// what they were handed), the mailbox poll, the closed days and the
// patient-list settings.
#include "support/WindowFixture.h"
#include "support/SilentServers.h"

#include "appointments/AppointmentForms.h"
#include "appointments/AppointmentListSettingsWindow.h"
#include "appointments/ClosedDaysWindow.h"
#include "appointments/PostingChoiceWindow.h"
#include "appointments/AppointmentBookWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/ChangeNotices.h"
#include "core/data/FormRequests.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/db/Schema.h"
#include "records/recordinput/RecordInputQueries.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// A window made as the dispatcher makes it, with the run's context, in a
// call of its own that goes with the window. Null when it never became active.
template <class T, class... Args> std::unique_ptr<T> openOwn(Args &&...args)
{
    // The call is created on the heap because it must outlive this helper. It is deleted at once
    // if the window never opened, and otherwise when the window is destroyed.
    auto *call = new FormCall(QString());
    std::unique_ptr<T> window = openWindowFor<T>(*call, std::forward<Args>(args)..., WindowContext::ofRun());
    if (!window) {
        delete call;
        return nullptr;
    }
    QObject::connect(window.get(), &QObject::destroyed, [call] { delete call; });
    return window;
}

// A window kind played by a stand-in: it records the parameter text it was
// handed and answers as the real window would (act), then closes.
template <class Answer> void answerCall(Answer answer)
{
    if (FormCall *call = FormCall::current())
        call->setAnswer(std::move(answer));
}

struct StandIn {
    // Every parameter text this kind was handed, in the order the windows were opened.
    QStringList texts;
    std::function<void(const QString &)> act;
};

class StandInForm : public QDialog
{
public:
    // act runs inside the constructor while FormCall::current() is still this call, so answerCall
    // reaches it. The zero-delay accept closes the dialog once control returns to the event loop.
    explicit StandInForm(StandIn *standIn)
    {
        const FormCall *call = FormCall::current();
        const QString text = call ? call->parameterText() : QString();
        standIn->texts << text;
        if (standIn->act)
            standIn->act(text);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

struct StandIns {
    StandIn recordForm, extraction, dataTable, receipts, notice, definitions, input;
    // Each factory captures this, so a StandIns object must outlive every window it serves.
    StandIns()
    {
        auto &d = FormDispatcher::instance();
        d.registerForm(QStringLiteral("入力フォーム"), [this] { return new StandInForm(&recordForm); });
        d.registerForm(QStringLiteral("簡易抽出"), [this] { return new StandInForm(&extraction); });
        d.registerForm(QStringLiteral("データ表"), [this] { return new StandInForm(&dataTable); });
        d.registerForm(QStringLiteral("予定_領収書設定"), [this] { return new StandInForm(&receipts); });
        d.registerForm(QStringLiteral("メッセージ"), [this] { return new StandInForm(&notice); });
        d.registerForm(QStringLiteral("インプット"), [this] { return new StandInForm(&input); });
    }
    // Each kind is re-registered with an empty factory so that no factory keeps a pointer into
    // this destroyed object.
    ~StandIns()
    {
        auto &d = FormDispatcher::instance();
        for (const char *kind : {"入力フォーム", "簡易抽出", "データ表", "予定_領収書設定", "メッセージ", "インプット"})
            d.registerForm(QString::fromUtf8(kind), {});
    }
};

int insert(DbSession &s, const QString &sql, const QVariantList &values, const QString &key)
{
    return int(s.insertReturning(sql, values, key));
}

int addPatient(DbSession &s, const QString &name)
{
    return insert(s, QStringLiteral("INSERT INTO user_t (furigana1, namae1, tel1) VALUES (?, ?, ?)"),
                  {QStringLiteral("ﾌﾘ"), name, QStringLiteral("03-0000")}, QStringLiteral("kkid"));
}

// The end time gikoku2 is always start plus 30, so a start of 930 yields the time text "930;960"
// checked in the posting tests.
int addAppointment(DbSession &s, int kkid, int date, int start, const QString &name)
{
    return insert(s,
                  QStringLiteral("INSERT INTO yotei_t (kkid, timeline, gikoku1, gikoku2, namae1) VALUES (?, ?, ?, ?, ?)"),
                  {kkid, date, start, start + 30, name}, QStringLiteral("yoteiid"));
}

QString line(const QString &text, const QString &key)
{
    // The value of key in the 設定 section of a parameter text.
    return GetSectionValue(text, QStringLiteral("設定"), key);
}

// What the record form registers for the treatment form's text: the
// treatment on its chief complaint, linked to its appointment.
int addPostedTreatment(DbSession &s, const QString &text)
{
    // The treatment is written on the chief complaint (krid) and the appointment (yoteiid) that
    // the text carries. gindex is fixed at 3, as in the treatment requests checked below, and the
    // date is fixed at 20240612.
    const recordinput::Params params = recordinput::parseParams(text);
    recordinput::WriteRequest request;
    request.gindex = 3;
    request.kkid = params.kkid;
    request.krid = params.krid;
    request.yoteiid = params.yoteiid;
    request.today = 20240612;
    return recordinput::RecordInputQueries(s, 3).add(request, nullptr).id;
}

} // namespace

class TestAppointmentWindows : public QObject
{
    Q_OBJECT

private:
    // init creates a new fixture for every test function and cleanup drops it. m_dialogs points
    // into the fixture and is only valid in between.
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs *m_dialogs = nullptr;

    // Called on its own before a step, it takes what was spoken so far, so the next check sees
    // only that step's speech.
    QStringList said() { return m_fixture->said(); }

    // The module with the standard definitions, today 2024-06-10 (a Monday).
    void prepare(ConnectedModule &m, int view)
    {
        LoadOwnDefinitions();
        SetClientSettingDefaults(kihon);
        kihon.appointmentView = view;
        kihon.startWeekday = 1;
        kihon.startMonth = 4;
        kihon.enlargementLevel = 1;
        kihon.today = 20240610;
        // The module itself is not touched; the settings are kept in kihon.
        Q_UNUSED(m);
    }

private Q_SLOTS:
    void init()
    {
        // The fixture's date matches kihon.today as set in prepare.
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10));
        m_dialogs = m_fixture->dialogs;
    }
    void cleanup() { m_fixture.reset(); }

    void openedFromMainAndForPatient_data() { addEngineRows(); }
    void openedFromMainAndForPatient();
    void keysAndSpeech_data() { addEngineRows(); }
    void keysAndSpeech();
    void addCommandsTexts_data() { addEngineRows(); }
    void addCommandsTexts();
    void postingWithoutChiefComplaint_data() { addEngineRows(); }
    void postingWithoutChiefComplaint();
    void postingChoiceAndTwice_data() { addEngineRows(); }
    void postingChoiceAndTwice();
    void postToNewPatient_data() { addEngineRows(); }
    void postToNewPatient();
    void postToNewPatientOfAnAppointmentDeletedElsewhere_data() { addEngineRows(); }
    void postToNewPatientOfAnAppointmentDeletedElsewhere();
    void checkedRowsCopyAndReceipts_data() { addEngineRows(); }
    void checkedRowsCopyAndReceipts();
    void periodMoves_data() { addEngineRows(); }
    void periodMoves();
    void mailboxPoll_data() { addEngineRows(); }
    void mailboxPoll();
    void patientDeletedOnAnotherComputer_data() { addEngineRows(); }
    void patientDeletedOnAnotherComputer();
    void selectionListsAndCheckCaption_data() { addEngineRows(); }
    void selectionListsAndCheckCaption();
    void silentServerKeepsTheBookAnswering();
    void stalledServerIsSaidAndTheBookGoesOn();
    void closedDaysWindow_data() { addEngineRows(); }
    void closedDaysWindow();
    void patientListSettings_data() { addEngineRows(); }
    void patientListSettings();
    void bookOfTheContextsDatabase_data() { addEngineRows(); }
    void bookOfTheContextsDatabase();
};

void TestAppointmentWindows::openedFromMainAndForPatient()
{
    QFETCH(QString, engine);
    // View 3 lists the month, which is why the title reads "2024年 6月度". The 20240701 appointment
    // falls outside that month.
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("山田"));
    const int other = addPatient(s, QStringLiteral("鈴木"));
    addAppointment(s, patient, 20240610, 900, QStringLiteral("古い名"));
    addAppointment(s, other, 20240611, 900, QStringLiteral("x"));
    addAppointment(s, 0, 20240701, 900, QStringLiteral("来月"));

    {
        auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
        QVERIFY(book);
        QCOMPARE(book->rowCount(), 2);
        QVERIFY(book->windowTitle().startsWith(QStringLiteral("予定 2024年 6月度 ")));
        QVERIFY(book->windowTitle().contains(QStringLiteral(" 2件 ")));
        // Grid column 5 holds the name. Row 1 is the appointment stored as "古い名", and it shows the
        // patient's current name.
        QCOMPARE(book->Grid1->cell(5, 1), QStringLiteral("山田"));   // the patient's current name
        QCOMPARE(book->Grid1->cell(1, 1), QStringLiteral("2024/6/10"));
        QCOMPARE(GridCellId(book->Grid1, 1, 1), 20240610);
        // The first row already has a patient, so posting to a new patient (tenkig) is off.
        QVERIFY(!book->tenkig->isEnabled());
        QVERIFY(book->knajyaopeng->text().startsWith(QStringLiteral("山田さんの")));
    }
    {
        FormCall call;
        auto book = openWindowFor<TYoteiF>(call, AppointmentBookRequest{patient, QStringLiteral("特定患者のみ")},
                                           WindowContext::ofRun());
        QVERIFY(book);
        QCOMPARE(book->rowCount(), 1);
        QVERIFY(book->windowTitle().startsWith(QStringLiteral("山田様 予定 ")));
        QVERIFY(book->usersyosaig->isEnabled());
        // Opened from a quick extraction's data table, the book keeps the
        // patient's own window shut; the request alone says so.
        FormCall quick;
        // The third member of the request marks the opening from a quick extraction. Only this
        // book's usersyosaig is off, and the earlier book's stays on.
        auto fromQuick = openWindowFor<TYoteiF>(
            quick, AppointmentBookRequest{patient, QStringLiteral("特定患者のみ"), true}, WindowContext::ofRun());
        QVERIFY(fromQuick);
        QVERIFY(!fromQuick->usersyosaig->isEnabled());
        QVERIFY(book->usersyosaig->isEnabled());
    }
    {
        // An empty period: row count 0, the commands that need a row off.
        kihon.today = 20240301;
        auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
        QCOMPARE(book->rowCount(), 0);
        QVERIFY(book->windowTitle().contains(QStringLiteral(" 0件 ")));
        QVERIFY(!book->teiseig->isEnabled());
        QVERIFY(!book->add2g->isEnabled());
        QVERIFY(!book->tenkig->isEnabled());
    }
}

// The keys reach the commands before the grid moves, and what is said.
void TestAppointmentWindows::keysAndSpeech()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine,
                        ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches().inProgramFolder(
                            QDir::tempPath() + QStringLiteral("/quenlar_yotei_keys_") + engine));
    prepare(m, 1);
    QDir().mkpath(m.ad4.programFolder());
    QFile calendar(m.ad4.programFolder() + QStringLiteral("/mycalender.TXT"));
    QVERIFY(calendar.open(QIODevice::WriteOnly));
    // This calendar file has a lower-case name and UTF-8 text, unlike the CP932 file in the
    // queries test, and it is still read.
    calendar.write("[2024]\r\n0610=\xe8\xa8\x98\xe5\xbf\xb5\xe6\x97\xa5\r\n");   // 記念日, UTF-8
    calendar.close();
    kihon.myCalendar = true;
    DbSession &s = m.db.session();
    s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?)"),
           {20240610, QStringLiteral("臨時休診"), true});
    const int first = addAppointment(s, 0, 20240610, 900, QStringLiteral("安藤"));
    const int second = addAppointment(s, addPatient(s, QStringLiteral("伊藤")), 20240610, 1000, QStringLiteral("x"));
    StandIns standIns;
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);
    // In day view, the title carries the closed-day remark, then the calendar text with its two
    // spaces, then the row count.
    QVERIFY2(book->windowTitle().contains(QStringLiteral(" 臨時休診  記念日 2件 ")), qPrintable(book->windowTitle()));
    book->Grid1->setFocus();
    said();

    // Down names the row it reaches, then the cursor moves there.
    QTest::keyClick(book->Grid1, Qt::Key_Down);
    QCOMPARE(book->currentYoteiid(), second);
    QVERIFY(said().join(u'|').contains(QStringLiteral("伊藤")));
    // At the last row, Down says "ｼﾀﾊｼ".
    QTest::keyClick(book->Grid1, Qt::Key_Down);
    QVERIFY(said().join(u'|').contains(QStringLiteral("ｼﾀﾊｼ")));

    // Return opens the row in 閲覧 with the appointment's id. F3 opens 訂正. Ctrl+Return opens the
    // data table, and F2 opens the simple extraction.
    QTest::keyClick(book->Grid1, Qt::Key_Return);
    QCOMPARE(line(standIns.recordForm.texts.last(), QStringLiteral("命令")), QStringLiteral("閲覧"));
    QCOMPARE(line(standIns.recordForm.texts.last(), QStringLiteral("idno")), QString::number(second));
    QTest::keyClick(book->Grid1, Qt::Key_F3);
    QCOMPARE(line(standIns.recordForm.texts.last(), QStringLiteral("命令")), QStringLiteral("訂正"));
    QTest::keyClick(book->Grid1, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(standIns.dataTable.texts.size(), 1);
    QTest::keyClick(book->Grid1, Qt::Key_F2);
    QCOMPARE(standIns.extraction.texts.size(), 1);
    // Day view: the shown day is the new appointment's.
    QCOMPARE(QuickExtractionRequest::fromText(standIns.extraction.texts.last()).date, 20240610);

    // Voice only: the screen shows stars, speech still reads the values.
    kihon.textShown = false;
    // With textShown false, DataHyoji fills the displayed text with stars while cell() keeps the
    // value that speech reads.
    book->DataHyoji(first);
    QCOMPARE(book->Grid1->displayedText(5, 1), QStringLiteral("*******"));
    QCOMPARE(book->Grid1->cell(5, 1), QStringLiteral("安藤"));

    // F6 steps the enlargement and says so; Ctrl+F1 steps the view.
    said();
    QTest::keyClick(book->Grid1, Qt::Key_F6);
    QCOMPARE(kihon.enlargementLevel, 2);
    QVERIFY(said().join(u'|').contains(QStringLiteral("拡大 1")));
    QTest::keyClick(book->Grid1, Qt::Key_F1, Qt::ControlModifier);
    QCOMPARE(kihon.appointmentView, 2);
    // After Ctrl+F1 moves from view 1 to view 2, the title no longer carries the closed-day
    // remark.
    QVERIFY(!book->windowTitle().contains(QStringLiteral("臨時休診")));
    QDir(m.ad4.programFolder()).removeRecursively();
}

void TestAppointmentWindows::addCommandsTexts()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 2);
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("山田,花子"));
    const int first = addAppointment(s, 0, 20240610, 900, QStringLiteral("a"));
    const int second = addAppointment(s, patient, 20240611, 1000, QStringLiteral("b"));
    StandIns standIns;
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);

    // Week view, no patient: the simple extraction, no date handed over.
    book->HensyuCon(1);
    QCOMPARE(standIns.extraction.texts.size(), 1);
    QCOMPARE(QuickExtractionRequest::fromText(standIns.extraction.texts.first()), QuickExtractionRequest{.gindex = 4});

    // Correct and view carry the row's ids; a cancelled add keeps the row.
    book->Grid1->setGridCursor(1, 2);
    book->HensyuCon(2);
    QCOMPARE(RecordRequest::fromText(standIns.recordForm.texts.last()),
             (RecordRequest{.command = QStringLiteral("訂正"), .gindex = 4, .idno = second, .kkid = patient}));
    book->HensyuCon(3);
    QCOMPARE(RecordRequest::fromText(standIns.recordForm.texts.last()).command, QStringLiteral("閲覧"));
    book->HensyuCon(4);   // the standard definitions mark fields for copying
    QVERIFY(RecordRequest::fromText(standIns.recordForm.texts.last()).cellCopy);
    QCOMPARE(book->currentYoteiid(), second);
    book->HensyuCon(1);   // cancelled
    QCOMPARE(book->currentYoteiid(), second);

    // A successful add puts the cursor on the new appointment.
    int added = 0;
    // The new appointment on 20240612 falls inside the shown week, so the refill lists 3 rows.
    standIns.extraction.act = [&](const QString &) {
        added = addAppointment(s, 0, 20240612, 800, QStringLiteral("new"));
        answerCall(added);
    };
    book->HensyuCon(1);
    QCOMPARE(book->rowCount(), 3);
    QCOMPARE(book->currentYoteiid(), added);

    // Day view hands over the shown day; a book opened for a patient goes
    // straight to the form with the patient's contact fields, escaped.
    kihon.appointmentView = 1;
    FormCall bookCall;
    auto forPatient = openWindowFor<TYoteiF>(bookCall, AppointmentBookRequest{patient, QStringLiteral("全体")},
                                             WindowContext::ofRun());
    forPatient->HensyuCon(1);
    const RecordRequest request = RecordRequest::fromText(standIns.recordForm.texts.last());
    QCOMPARE(request.date, 20240610);
    QCOMPARE(request.kind, QStringLiteral("特定患者"));
    QCOMPARE(request.kkid, patient);
    // The comma in "山田,花子" survives the text round trip, because the contact fields are escaped.
    QVERIFY(request.transfer.contains(ContactField(QStringLiteral("namae1"), QStringLiteral("山田,花子"))));
}

void TestAppointmentWindows::postingWithoutChiefComplaint()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    // With weekdayWithDates on, the grid shows "2024/6/12(水)", but the request must carry the
    // stored 20240612.
    kihon.weekdayWithDates = true;
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("山田"));
    const int yoteiid = addAppointment(s, patient, 20240612, 930, QStringLiteral("a"));
    StandIns standIns;
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);

    // The chief-complaint form is cancelled: nothing more opens and nothing
    // is linked.
    standIns.recordForm.act = [&](const QString &) {};
    book->HensyuCon(113);
    QCOMPARE(standIns.recordForm.texts.size(), 1);
    // The stored date, not the shown "2024/6/12(水)".
    QCOMPARE(RecordRequest::fromText(standIns.recordForm.texts.first()),
             (RecordRequest{.command = QStringLiteral("追加"), .gindex = 2, .kkid = patient, .date = 20240612}));
    // The cancel shows one notice, 新規主訴編集 with 600, and sejyutukiroku stays empty.
    QCOMPARE(standIns.notice.texts, QStringList{(NoticeRequest{QStringLiteral("新規主訴編集"), 600}).toText()});
    QCOMPARE(s.scalar(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toString(),
             QString());

    // Both forms registered: the treatment goes to the new chief complaint.
    standIns.recordForm.texts.clear();
    int treatment = 0;
    // gindex 2 is the chief-complaint request, answered with a new karte_t id. Any other request
    // is the treatment form, which is written through addPostedTreatment.
    standIns.recordForm.act = [&](const QString &text) {
        if (line(text, QStringLiteral("gindex")) == u"2") {
            answerCall(RecordRequest::Answer{.id = insert(s, QStringLiteral("INSERT INTO karte_t (kkid) VALUES (?)"),
                                                         {patient}, QStringLiteral("karteid"))});
        } else {
            treatment = addPostedTreatment(s, text);
            answerCall(RecordRequest::Answer{.id = treatment});
        }
    };
    book->HensyuCon(113);
    QCOMPARE(standIns.recordForm.texts.size(), 2);
    const int karteid = s.scalar(QStringLiteral("SELECT MAX(karteid) FROM karte_t")).toInt();
    // The treatment request carries the new chief complaint as krid, the appointment's id, and the
    // time text "930;960" built from the start and start+30.
    QCOMPARE(RecordRequest::fromText(standIns.recordForm.texts.at(1)),
             (RecordRequest{.command = QStringLiteral("追加"), .gindex = 3, .kkid = patient, .krid = karteid,
                            .yoteiid = yoteiid, .gikanstr = QStringLiteral("930;960"), .date = 20240612}));
    QCOMPARE(s.scalar(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toString(),
             QString::number(treatment));
}

void TestAppointmentWindows::postingChoiceAndTwice()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("山田"));
    const int karteid = insert(s, QStringLiteral("INSERT INTO karte_t (kkid) VALUES (?)"), {patient},
                               QStringLiteral("karteid"));
    const int yoteiid = addAppointment(s, patient, 20240612, 930, QStringLiteral("a"));
    StandIns standIns;
    QList<int> treatments;
    standIns.recordForm.act = [&](const QString &text) {
        if (line(text, QStringLiteral("gindex")) == u"2")
            return;   // the chief complaint is cancelled
        treatments << addPostedTreatment(s, text);
        answerCall(RecordRequest::Answer{.id = treatments.last()});
    };
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);

    // The choice: the latest chief complaint, twice.
    for (int i = 0; i < 2; ++i) {
        // The patient already has a karte_t row, so HensyuCon(113) shows the choice window. btn1
        // posts on that latest chief complaint.
        whenShown<TYoyakutenkibtnF>(this, [&](TYoyakutenkibtnF *choice) {
            QCOMPARE(choice->btn1->text(), QStringLiteral("現在の主訴に施術"));
            QCOMPARE(choice->btn2->text(), QStringLiteral("主訴に追加後施術"));
            QCOMPARE(choice->karteid(), karteid);
            choice->btn1->click();
        });
        book->HensyuCon(113);
    }
    QCOMPARE(treatments.size(), 2);
    // Both treatments are kept, joined by a comma in the order they were posted.
    QCOMPARE(s.scalar(QStringLiteral("SELECT sejyutukiroku FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toString(),
             QString::number(treatments.at(0)) + u',' + QString::number(treatments.at(1)));

    // The second button with the chief complaint cancelled: no treatment
    // form, and the dialog answers nothing.
    standIns.recordForm.texts.clear();
    FormCall call;
    // The scope makes call current only while the choice window is built, so the window's answer
    // goes to call. Resetting the scope before the click keeps later calls apart.
    std::optional<FormCallScope> scope(std::in_place, call);
    auto choice = std::make_unique<TYoyakutenkibtnF>(patient, karteid, yoteiid, QStringLiteral("930;1000"), 20240612);
    scope.reset();
    // btn2 opens the chief-complaint form first. act returns without an answer for gindex 2, so no
    // treatment form follows. The time text is the one handed to the constructor, "930;1000".
    choice->btn2Click(2);
    QCOMPARE(standIns.recordForm.texts.size(), 1);
    QCOMPARE(RecordRequest::fromText(standIns.recordForm.texts.first()),
             (RecordRequest{.command = QStringLiteral("追加"), .gindex = 2, .kkid = patient,
                            .gikanstr = QStringLiteral("930;1000"), .date = 20240612}));
    QVERIFY(!call.answered());
}

void TestAppointmentWindows::postToNewPatient()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DbSession &s = m.db.session();
    const int yoteiid = addAppointment(s, 0, 20240612, 930, QStringLiteral("新患"));
    StandIns standIns;
    int made = 0;
    standIns.recordForm.act = [&](const QString &) {
        made = addPatient(s, QStringLiteral("新患さん"));
        answerCall(RecordRequest::Answer{.id = made});
    };
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book->tenkig->isEnabled());
    // HensyuCon(70) asks the record form for a new patient (gindex 1, kind 患者転記), with the
    // appointment's fields to transfer starting at furigana1. The answered id is written into
    // yotei_t.kkid and the row is shown again.
    book->HensyuCon(70);
    const RecordRequest posted = RecordRequest::fromText(standIns.recordForm.texts.first());
    QCOMPARE(posted.command, QStringLiteral("追加"));
    QCOMPARE(posted.gindex, 1);
    QCOMPARE(posted.kind, QStringLiteral("患者転記"));
    QCOMPARE(posted.transfer.value(0).first, QStringLiteral("furigana1"));
    QCOMPARE(s.scalar(QStringLiteral("SELECT kkid FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toInt(), made);
    QCOMPARE(book->Grid1->cell(5, 1), QStringLiteral("新患さん"));
    QVERIFY(!book->tenkig->isEnabled());

    // Opening the patient in the data table hands over the patient.
    book->HensyuCon(71);
    QCOMPARE(standIns.dataTable.texts, QStringList{DataTableRequest{made}.toText()});
    // Clearing act lets HensyuCon(7) open the patient in 閲覧 without making another patient.
    standIns.recordForm.act = {};
    book->HensyuCon(7);
    QCOMPARE(RecordRequest::fromText(standIns.recordForm.texts.last()),
             (RecordRequest{.command = QStringLiteral("閲覧"), .gindex = 1, .idno = made, .kkid = made}));
}

// The appointment is deleted on another computer while the new patient is
// being entered: the patient stays, the link is not reported as made.
void TestAppointmentWindows::postToNewPatientOfAnAppointmentDeletedElsewhere()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DbSession &s = m.db.session();
    const int yoteiid = addAppointment(s, 0, 20240612, 930, QStringLiteral("新患"));
    StandIns standIns;
    // The patient is answered before the appointment is deleted over a separate connection, so the
    // link is attempted on a row that no longer exists.
    standIns.recordForm.act = [&](const QString &) {
        answerCall(RecordRequest::Answer{.id = addPatient(s, QStringLiteral("新患さん"))});
        QCOMPARE(runOnAnotherComputer(m.db.params(), QStringLiteral("DELETE FROM yotei_t WHERE yoteiid = ?"), {yoteiid}),
                 QString());
    };
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book->tenkig->isEnabled());
    m_dialogs->shown.clear();
    book->HensyuCon(70);
    QCOMPARE(standIns.recordForm.texts.size(), 1);
    // The deletion stands and the patient is kept. The only message is the one saying the data was
    // deleted on another computer.
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t")).toInt(), 0);
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("このデータは他のパソコンで削除されています"));
}

void TestAppointmentWindows::checkedRowsCopyAndReceipts()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 1);
    DbSession &s = m.db.session();
    addAppointment(s, 0, 20240610, 900, QStringLiteral("安藤"));
    addAppointment(s, 0, 20240610, 1000, QStringLiteral("伊藤,次郎"));
    addAppointment(s, 0, 20240610, 1100, QStringLiteral("上田"));
    StandIns standIns;
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);
    // Row copy (gyocopyg) stays off until a row is checked.
    QVERIFY(!book->gyocopyg->isEnabled());
    book->Grid1->setFocus();
    for (int row : {1, 2}) {
        book->Grid1->setGridCursor(1, row);
        QTest::keyClick(book->Grid1, Qt::Key_Space);
    }
    QCOMPARE(book->checkedCount(), 2);
    QVERIFY(book->gyocopyg->isEnabled());
    QTest::keyClick(book->Grid1, Qt::Key_C, Qt::ControlModifier);
    const QString clip = QGuiApplication::clipboard()->text();
    // The clipboard uses the format of copiedRowsText with the field captions. Row 3 is not
    // checked, so "上田" is left out.
    QVERIFY(clip.startsWith(QStringLiteral("2024年 6月10日\r\n\r\n1 予定日 2024/6/10 開始時刻 900 終了時刻 930 氏名 安藤")));
    QVERIFY(clip.contains(QStringLiteral("\r\n\r\n2 予定日 2024/6/10 開始時刻 1000")));
    QVERIFY(!clip.contains(QStringLiteral("上田")));
    QVERIFY(m_dialogs->shown.last().text.startsWith(QStringLiteral("2件の予約をコピーしました\r\n2024年")));

    book->Grid1->setGridCursor(1, 3);
    QTest::keyClick(book->Grid1, Qt::Key_Space);
    // HensyuCon(114) hands all three checked rows to the receipts form as name;date pairs. The
    // comma in "伊藤,次郎" is escaped to %2C.
    book->HensyuCon(114);
    QCOMPARE(standIns.receipts.texts,
             QStringList{QStringLiteral("安藤;20240610,伊藤%2C次郎;20240610,上田;20240610")});
}

void TestAppointmentWindows::periodMoves()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 4);
    DbSession &s = m.db.session();
    addAppointment(s, 0, 20230215, 900, QStringLiteral("早い"));
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    // View 4 with startMonth 4 shows the year starting 20240401, because today is 20240610.
    QCOMPARE(DisplayPeriodFrom, 20240401);
    said();
    // No appointment lies after this year, so Ctrl+Down keeps the period and says so.
    QTest::keyClick(book->Grid1, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(DisplayPeriodFrom, 20240401);
    QVERIFY(said().join(u'|').contains(QStringLiteral("これより先はありません")));
    // Ctrl+Up jumps to the year that holds 20230215, which is 20220401–20230331.
    QTest::keyClick(book->Grid1, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(DisplayPeriodFrom, 20220401);
    QCOMPARE(DisplayPeriodTo, 20230331);
    QCOMPARE(book->rowCount(), 1);

    // The view already shown changes nothing; another one is saved and spoken.
    book->HensyuCon(24);
    QCOMPARE(DisplayPeriodFrom, 20220401);
    said();
    // HensyuCon(21) switches to view 1. The period starts again at 20240610, and the setting is
    // saved in memo3 as 表示形式=1.
    book->HensyuCon(21);
    QCOMPARE(kihon.appointmentView, 1);
    QCOMPARE(DisplayPeriodFrom, 20240610);
    QVERIFY(said().join(u'|').contains(QStringLiteral("にっかん表示 ")));
    QVERIFY(m.rows().ownText(QStringLiteral("memo3")).contains(QStringLiteral("表示形式=1")));

    // The date jump: kind 2 with a typed date; without OK nothing moves.
    StandIns standIns;
    standIns.input.act = [](const QString &) { answerCall(QStringLiteral("20240105")); };
    // Ctrl+J asks with dateJumpText(2), and the answer "20240105" becomes the shown day.
    QTest::keyClick(book->Grid1, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(standIns.input.texts.first(), appointmentbook::dateJumpText(2));
    QCOMPARE(DisplayPeriodFrom, 20240105);
    standIns.input.act = {};
    // With act cleared the input call goes unanswered, so HensyuCon(11) leaves the day as it is.
    book->HensyuCon(11);
    QCOMPARE(DisplayPeriodFrom, 20240105);
    // In day view, PageDown moves one day forward, to 20240106.
    QTest::keyClick(book->Grid1, Qt::Key_PageDown);
    QCOMPARE(DisplayPeriodFrom, 20240106);

    // A quick-search item toggles its field in the setting, which is saved.
    kihon.appointmentSearchFields.clear();
    // Tag 75 is the first quick-search item, furigana1. Starting from an empty setting, toggling
    // it gives "furigana1". The setting is saved and the first action is checked.
    book->HensyuCon(75);
    QCOMPARE(kihon.appointmentSearchFields, QStringLiteral("furigana1"));
    QVERIFY(m.rows().ownText(QStringLiteral("memo3")).contains(QStringLiteral("予定検索設定=furigana1")));
    QVERIFY(book->AddkomokuSet0->actions().first()->isChecked());
}

void TestAppointmentWindows::mailboxPoll()
{
    QFETCH(QString, engine);
    // inMode(1) together with computerSettingName PC1 is the setup under which Timer2 is active.
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches().inMode(1));
    prepare(m, 3);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    kihon.noticeSpeech = true;
    DbSession &s = m.db.session();
    addAppointment(s, 0, 20240610, 900, QStringLiteral("a"));
    const int second = addAppointment(s, 0, 20240611, 900, QStringLiteral("b"));
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book->Timer2->isActive());
    book->Grid1->setGridCursor(1, 2);

    struct Case {
        QString mailbox;
        QString spoken;     // empty: nothing about it said
        bool refilled;
    };
    const int inPeriod = addAppointment(s, 0, 20240612, 900, QStringLiteral("c"));
    const int later = addAppointment(s, 0, 20240812, 900, QStringLiteral("d"));
    // A change on 20240812 lies outside June, so nothing is said and nothing is refilled. The
    // in-period add and the deletion dated 20240615 both say データ更新, and "select" says 選択データ更新. The
    // refilled cases end with 3 June rows, and the cursor stays on the second appointment.
    const QList<Case> cases = {
        {QStringLiteral("予定追加,0,0,%1").arg(later), QString(), false},
        {QStringLiteral("予定追加,0,0,%1").arg(inPeriod), QStringLiteral("データ更新"), true},
        {QStringLiteral("select"), QStringLiteral("選択データ更新"), true},
        {QStringLiteral("削除予定,20240615"), QStringLiteral("データ更新"), true},
    };
    for (const Case &c : cases) {
        book->Grid1->setGridCursor(1, 2);
        const int before = book->rowCount();
        // Each mailbox text is written to s1. Every tick must empty s1 again.
        m.rows().setOwnValue(QStringLiteral("s1"), c.mailbox);
        said();
        book->Timer2Timer();
        // The poll runs as a background job, so its results are only checked once no job is left
        // in flight.
        QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
        QCOMPARE(m.rows().ownText(QStringLiteral("s1")), QString());
        const QString words = said().join(u'|');
        if (c.spoken.isEmpty())
            QVERIFY2(!words.contains(QStringLiteral("更新")), qPrintable(c.mailbox));
        else
            QVERIFY2(words.contains(c.spoken), qPrintable(c.mailbox));
        if (c.refilled) {
            QCOMPARE(book->rowCount(), 3);
            QCOMPARE(book->currentYoteiid(), second);   // the row is kept
        } else {
            QCOMPARE(book->rowCount(), before);
        }
    }
    // A restore elsewhere replaced the data: the book shows what is there now.
    const int shownRows = book->rowCount();
    // The row is deleted directly, with no mailbox entry of its own. Only the 復元処理 refill can make
    // the book show one row fewer.
    s.exec(QStringLiteral("DELETE FROM yotei_t WHERE yoteiid = ?"), {inPeriod});
    m.rows().setOwnValue(QStringLiteral("s1"), QStringLiteral("復元処理"));
    book->Timer2Timer();
    QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。"));
    QCOMPARE(book->rowCount(), shownRows - 1);

    // A broken connection: the message once, the timer keeps running.
    const int shown = m_dialogs->shown.size();
    // Dropping set_t, and making the session forget its cached columns, makes the next mailbox
    // read fail the way a lost connection does.
    s.exec(QStringLiteral("DROP TABLE set_t"));
    s.forgetColumns();
    book->Timer2Timer();
    QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
    QCOMPARE(m_dialogs->shown.size(), shown + 1);
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("切断されました。"));
    QVERIFY(!kihon.connected);
    QVERIFY(book->Timer2->isActive());
    // The next tick tries to connect instead of reading; nothing more is said.
    book->Timer2Timer();
    QTRY_VERIFY(kihon.connected);
    QCOMPARE(m_dialogs->shown.size(), shown + 1);
}

// Another computer deletes a patient whose appointment this book shows: its
// notice takes the patient off the row, so nothing is posted to them.
void TestAppointmentWindows::patientDeletedOnAnotherComputer()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches().inMode(1));
    prepare(m, 3);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    kihon.noticeSpeech = true;
    DbSession &s = m.db.session();
    const int patient = addPatient(s, QStringLiteral("山田"));
    const int other = addPatient(s, QStringLiteral("田中"));
    addAppointment(s, patient, 20240610, 900, QStringLiteral("山田"));
    addAppointment(s, other, 20240611, 900, QStringLiteral("田中"));
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);
    book->Grid1->setGridCursor(1, 1);
    QCOMPARE(book->rows().value(0).kkid, patient);
    QVERIFY(book->sejyututenkig->isEnabled());

    // The second session stands for another computer named PC2. Deleting the patient through it
    // with notices leaves a notice that this book's poll picks up.
    DbSession second;
    QVERIFY(second.open(m.db.params()));
    ChangeNoticeService notices(second, QStringLiteral("PC2"), 1);
    QVERIFY(recordinput::RecordInputQueries(second, 1).remove(patient, recordinput::LogEntry{}, true, &notices).removed);
    second.close();

    said();
    book->Timer2Timer();
    QTRY_COMPARE(BackgroundPoll::jobsInFlight(), 0);
    QCOMPARE(m.rows().ownText(QStringLiteral("s1")), QString());
    QVERIFY(said().join(u'|').contains(QStringLiteral("データ更新")));
    // The notice clears the patient from the row that showed them; the other patient's row keeps
    // its kkid.
    QCOMPARE(book->rows().value(0).kkid, 0);
    QCOMPARE(book->rows().value(1).kkid, other);
    book->Grid1->setGridCursor(1, 1);
    QVERIFY(!book->sejyututenkig->isEnabled());
    StandIns standIns;
    // The row no longer has a patient, so HensyuCon(113) opens no record form.
    book->HensyuCon(113);
    QVERIFY(standIns.recordForm.texts.isEmpty());
}

// Space shows the check state in the caption; the 各選択設定 menu offers the
// selection lists and opens their editor.
void TestAppointmentWindows::selectionListsAndCheckCaption()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DbSession &s = m.db.session();
    addAppointment(s, 0, 20240610, 900, QStringLiteral("a"));
    addAppointment(s, 0, 20240611, 900, QStringLiteral("b"));
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);
    book->Grid1->setFocus();
    book->Grid1->setGridCursor(1, 1);
    QTest::keyClick(book->Grid1, Qt::Key_Space);
    // While one row is checked, the title carries "ﾁｪｯｸ  1件". A second Space clears the check and
    // removes it.
    QVERIFY2(book->windowTitle().contains(QStringLiteral("ﾁｪｯｸ  1件")), qPrintable(book->windowTitle()));
    QTest::keyClick(book->Grid1, Qt::Key_Space);
    QVERIFY(!book->windowTitle().contains(QStringLiteral("ﾁｪｯｸ")));

    auto *selections = book->findChild<QMenu *>(QStringLiteral("selectset0"));
    QVERIFY(selections);
    QCOMPARE(selections->title(), QStringLiteral("各選択設定(&S)"));
    QMenu *appointments = selections->findChild<QMenu *>(QStringLiteral("sentaku4"));
    QVERIFY(appointments);
    QAction *contents = nullptr;
    for (QAction *a : appointments->actions())
        if (a->objectName() == u"clist2")
            contents = a;
    QVERIFY(contents);
    QStringList opened;
    // The 分類設定 factory is registered only around the trigger and emptied right after, so it
    // records just this one opening.
    FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), [&opened] {
        opened << FormCall::current()->parameterText();
        auto *d = new QDialog;
        QTimer::singleShot(0, d, &QDialog::accept);
        return d;
    });
    contents->trigger();
    FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), {});
    QCOMPARE(opened.size(), 1);
    // The editor is handed the action's object name, clist2, as fieldmei.
    QCOMPARE(GetSectionValue(opened.first(), QStringLiteral("設定"), QStringLiteral("fieldmei")), QStringLiteral("clist2"));
}

// While the server is out of reach, the attempts to connect again wait off
// the GUI thread: keys are handled throughout.
void TestAppointmentWindows::silentServerKeepsTheBookAnswering()
{
    QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches().inMode(1));
    prepare(m, 3);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    kihon.connected = true;
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);
    // The listening socket accepts connections but never sends anything, so every connect attempt
    // waits until its deadline.
    QTcpServer silent; // the kernel accepts; nobody ever answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    DbParams params = m.db.params();
    params.host = QStringLiteral("127.0.0.1");
    params.port = silent.serverPort();
    m.ad4.setConnectionParams(params);
    // Opening through the silent server fails. The book is then left disconnected, so each Timer2
    // tick tries again.
    QVERIFY(!m.ad4.session().open(params));
    kihon.connected = false;
    m.ad4.session().setConnected(false);

    book->Timer2->setInterval(200);
    book->Timer2->start();
    KeyLatency keys;
    // Keys are sent for 3000 ms while the ticks keep retrying. At least 10 keys must be handled,
    // each within 200 ms, so the waiting cannot block the GUI thread.
    keys.drive(book->Grid1, [] { return true; }, 3000);
    book->Timer2->stop();
    QVERIFY(keys.handled >= 10);
    QVERIFY2(keys.worst < 200, qPrintable(QString::number(keys.worst)));
    QVERIFY(!kihon.connected);
    QVERIFY(book->isVisible());
}

// A server that accepts and then never answers: the step to another view
// is answered once the deadline passes, the book stays in the operator's
// hands, and the poll's reconnection brings it back.
void TestAppointmentWindows::stalledServerIsSaidAndTheBookGoesOn()
{
    QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches().inMode(1));
    prepare(m, 3);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    DbSession &s = m.db.session();
    addAppointment(s, 0, 20240610, 900, QStringLiteral("安藤"));
    // The session is routed through a proxy that can hold back the server's answers on demand.
    StallingProxy proxy(m.db.params().host, m.db.params().port);
    QVERIFY(connectThrough(proxy, m.db.params()));
    auto book = openOwn<TYoteiF>(AppointmentBookRequest{});
    QVERIFY(book);
    // With Timer2 stopped, only the tick handed to checkStalledKey polls the server, so the
    // reconnection happens when the check drives it.
    book->Timer2->stop();
    book->Grid1->setFocus();
    QCOMPARE(book->rowCount(), 1);
    // The second appointment is added after opening, so a row count of 2 shows that a fill after
    // the stall reached the server.
    addAppointment(s, 0, 20240610, 1000, QStringLiteral("伊藤"));
    int saidNoAnswer = 0;
    checkStalledKey(proxy, {
        .press = [&] { guardedKey(book->Grid1, Qt::Key_F1, Qt::ControlModifier); },
        .saidNoAnswer = [&] { return saidNoAnswer += int(said().count(kServerNoAnswer)); },
        .tick = [&] { book->Timer2Timer(); },
        .worked = [&] { return book->rowCount() == 2; },
    });
    // checks inside checkStalledKey cannot end this function, so a failure there is caught here
    // before the next stall.
    if (QTest::currentTestFailed())
        return;
    // Page Down shows the next period: one deadline, said once.
    proxy.stall(1500);
    QElapsedTimer keyTime;
    keyTime.start();
    // PageDown must return within the session's answer deadline plus 500 ms. The no-answer message
    // must then be said exactly once more, bringing the total to 2, and not again afterwards.
    guardedKey(book->Grid1, Qt::Key_PageDown);
    QVERIFY2(keyTime.elapsed() < AD4->session().answerDeadline() + 500, qPrintable(QString::number(keyTime.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(saidNoAnswer += int(said().count(kServerNoAnswer)), 2, 750);
    QTest::qWait(100);
    QCOMPARE(saidNoAnswer += int(said().count(kServerNoAnswer)), 2);
    // A stall is reported as no answer, never as the disconnection message.
    for (const auto &box : m_dialogs->shown)
        QVERIFY(box.text != QStringLiteral("切断されました。"));
    QTest::keyClick(book->Grid1, Qt::Key_Escape);
    QTRY_VERIFY(!book->isVisible());
}

void TestAppointmentWindows::closedDaysWindow()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    DbSession &s = m.db.session();
    FormCall call;
    auto window = openWindowFor<TYoteikyusinSetF>(call, WindowContext::ofRun());
    QVERIFY(window);
    QCOMPARE(window->logic().year(), 2024);
    QCOMPARE(window->logic().month(), 6);
    // The window opens on June 2024 with the cursor on row 10, which is today's day.
    QCOMPARE(window->Grid1->gridRow(), 10);

    // A check box changed in the model (a mouse click) is the same edit as Space.
    auto *model = window->Grid1->gridModel();
    // Column 3 holds the closed check box. Setting it through the model closes day 1 and enables
    // 更新 (kousing), just as Space does.
    model->setData(model->index(0, 3), int(Qt::Checked), Qt::CheckStateRole);
    QVERIFY(window->logic().days().at(0).day.closed);
    QVERIFY(window->kousing->isEnabled());
    m_dialogs->answers << DialogAnswer::Yes;
    // With Yes answered, FileClick(4) reads the month back, and the model's check box goes back to
    // unchecked.
    window->FileClick(4);   // キャンセル: read back
    QVERIFY(!window->logic().days().at(0).day.closed);
    QCOMPARE(model->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // Bulk commands without a closed weekday are refused.
    kihon.closedWeekday = 0;
    // With closedWeekday 0, the bulk command shows its refusal and writes no row.
    window->kyusinSet(2);
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("休診曜日が設定されていません"));
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t")).toInt(), 0);

    // A change, then Esc answered Yes: the month is read back, and a later
    // 更新 stores nothing of it.
    window->Grid1->setFocus();
    QTest::keyClick(window->Grid1, Qt::Key_Space);
    QVERIFY(window->kousing->isEnabled());
    // While a change is unsaved, the month combo (ComboBox1) is off.
    QVERIFY(!window->ComboBox1->isEnabled());
    m_dialogs->answers << DialogAnswer::Yes;
    // Esc answered Yes reverts day index 9 (June 10) but keeps the window open. The following
    // store then finds nothing to write, so the table stays empty.
    QTest::keyClick(window->Grid1, Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QVERIFY(!window->kousing->isEnabled());
    QVERIFY(!window->logic().days().at(9).day.closed);
    QVERIFY(said().join(u'|').contains(QStringLiteral("更新キャンセル")));
    m_dialogs->answers << DialogAnswer::Yes;
    window->FileClick(3);
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t")).toInt(), 0);

    // A remark entered and stored; the closed weekday set for the month.
    StandIns standIns;
    // The remark holds list separators and a quote, and is stored unchanged for the day under the
    // cursor, 20240610.
    standIns.input.act = [](const QString &) { answerCall(QStringLiteral("a,b;c'd")); };
    window->FileClick(2);
    QCOMPARE(InputParams::parse(standIns.input.texts.first()),
             (InputParams{.formCaption = QStringLiteral("備考"), .labelCaption = QStringLiteral("備考"),
                          .type = QStringLiteral("文字"), .ime = true, .max = 30}));
    m_dialogs->answers << DialogAnswer::Yes;
    window->FileClick(3);
    QCOMPARE(s.scalar(QStringLiteral("SELECT str FROM hizuke_t WHERE hizuke = ?"), {20240610}).toString(),
             QStringLiteral("a,b;c'd"));
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("更新が完了しました"));
    // After youbiClick(1) picks Sunday, kyusinSet(2) marks June 2024's five Sundays (2, 9, 16, 23
    // and 30) as closed rows.
    window->youbiClick(1);
    QCOMPARE(window->windowTitle(), QStringLiteral("休診日設定 (日曜日)"));
    m_dialogs->answers << DialogAnswer::Yes;
    window->kyusinSet(2);
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("2024年6月の休診日(日曜日)を一括してチェックが入りました"));
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t WHERE chk = ?"), {true}).toInt(), 5);
    window->close();
    // Something was stored while the window was open, so its call is answered Stored when it
    // closes.
    QCOMPARE(call.answer<WriteAnswer>(), WriteAnswer::Stored);   // stored while open
}

void TestAppointmentWindows::patientListSettings()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    // The setting names a field, gone, that the grid does not list. Closing without a change must
    // leave the setting untouched, gone included.
    kihon.appointmentListFields = QStringLiteral("furigana1,namae1,gone");
    {
        // Closed without a change: the setting stays as it was.
        auto window = openOwn<TYotei_add_kanjya_setF>();
        window->close();
        QCOMPARE(kihon.appointmentListFields, QStringLiteral("furigana1,namae1,gone"));
    }
    auto window = openOwn<TYotei_add_kanjya_setF>();
    int nameRow = 0, telRow = 0;
    // Grid rows are counted from 1, so each field's row is its index plus 1.
    for (int i = 0; i < window->logic().fields().size(); ++i) {
        if (window->logic().fields().at(i).fieldName == u"namae1")
            nameRow = i + 1;
        if (window->logic().fields().at(i).fieldName == u"tel1")
            telRow = i + 1;
    }
    QVERIFY(nameRow > 0 && telRow > 0);
    // The name cannot be unticked, so clicking its row only shows the refusal.
    window->Grid1CheckBoxClick(nameRow);
    QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("ﾌﾘｶﾞﾅと名前ははずせません"));
    window->Grid1CheckBoxClick(telRow);
    window->close();
    // Ticking tel1 rewrites the setting from the grid, which drops the unknown field gone.
    QCOMPARE(kihon.appointmentListFields, QStringLiteral("furigana1,namae1,tel1"));

    // A setting without the name: every other field unticked still leaves
    // the reading and the name, never an empty setting.
    kihon.appointmentListFields = QStringLiteral("tel1");
    auto again = openOwn<TYotei_add_kanjya_setF>();
    // Unticking the only listed field still leaves furigana1 and namae1, so the setting never ends
    // up empty.
    again->Grid1CheckBoxClick(telRow);
    again->close();
    QCOMPARE(kihon.appointmentListFields, QStringLiteral("furigana1,namae1"));
}

// Opened through the dispatcher with a context of another database, the
// book shows that database's appointments and names, not the run's.
void TestAppointmentWindows::bookOfTheContextsDatabase()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
    prepare(m, 3);
    // This run database's appointment on 20240612 must not appear in the book opened for the other
    // database.
    addAppointment(m.db.session(), 0, 20240612, 900, QStringLiteral("この PC の予約"));
    QUENLAR_OPEN_TEST_DB(other, engine);
    schema::createLastingTables(other.session());
    const int patient = addPatient(other.session(), QStringLiteral("山田"));
    addAppointment(other.session(), patient, 20240610, 900, QStringLiteral("古い名"));
    addAppointment(other.session(), 0, 20240611, 1000, QStringLiteral("来客"));

    registerAppointmentDialogs();
    // While given is alive, the dispatcher opens windows on the other database's session.
    GivenContext given(other.session());
    auto &dispatcher = FormDispatcher::instance();
    int rows = -1;
    QString first;
    // The handler reads the book as soon as it is shown and closes it, so dispatcher.open returns.
    whenShown<TYoteiF>(this, [&](TYoteiF *book) {
        rows = book->rowCount();
        first = book->Grid1->cell(5, 1);
        book->close();
    });
    dispatcher.open(AppointmentBookRequest{});
    // The other database's two rows are listed, and the first one shows the linked patient's
    // current name instead of "古い名".
    QCOMPARE(rows, 2);
    QCOMPARE(first, QStringLiteral("山田"));
}

QTEST_MAIN(TestAppointmentWindows)
#include "tst_appointment_windows_db.moc"
