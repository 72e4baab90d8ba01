// The receipt windows on both engines: what they hand the print window (a
// stand-in records it), their menus and "Quset.ini", their checks and what
// they say; the appointment receipts' defaults row.
#include "support/PrintJobCalls.h"
#include "support/StandInWindows.h"
#include "support/WindowFixture.h"

#include "accounts/receipts/AppointmentReceiptWindow.h"
#include "accounts/receipts/ReceiptForms.h"
#include "accounts/receipts/ReceiptWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DialogRequests.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/TextCodec.h"
#include "platform/db/Schema.h"
#include "printing/definitions/PrintRecordData.h"
#include "printing/compose/ReceiptNumbering.h"
#include "printing/definitions/PrintTemplates.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// A window kind played by a stand-in: it records the exchange string and
// the hand-over text it was given, answers (act) and closes.
struct StandIn {
    QStringList exchanges;
    QStringList handOvers;
    QList<PrintJobParameter> layouts;   // of a print job
    std::function<void()> act;
};

class StandInForm : public QDialog
{
public:
    explicit StandInForm(StandIn *standIn)
    {
        if (const PrintJob *job = test::currentPrintJob()) {
            standIn->exchanges << job->parameterText;
            standIn->handOvers << job->recordData;
            standIn->layouts << job->layout;
        } else {
            const FormCall *call = FormCall::current();
            standIn->exchanges << (call ? call->parameterText() : QString());
            standIn->handOvers << QString();
        }
        if (standIn->act)
            standIn->act();
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

struct StandIns {
    StandIn print, designer, picker;
    StandIns()
    {
        auto &d = FormDispatcher::instance();
        d.registerForm(QStringLiteral("印刷"), [this] { return new StandInForm(&print); });
        d.registerForm(QStringLiteral("印刷設定"), [this] { return new StandInForm(&designer); });
        d.registerRequest<ListPickerRequest>([this](const ListPickerRequest &r) -> QWidget * {
            picker.exchanges << r.mode;
            if (picker.act)
                picker.act();
            return nullptr;
        });
    }
    ~StandIns()
    {
        auto &d = FormDispatcher::instance();
        for (const char *kind : {"印刷", "印刷設定", "選択リスト"})
            d.registerForm(QString::fromUtf8(kind), {});
    }
};

int addLayout(DbSession &s, const QString &s1, const QString &memo1, const QString &kind = QStringLiteral("領収設定"))
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO set_t (key, s, s1, memo1) VALUES ('印刷設定', ?, ?, ?)"),
                                 {kind, s1, memo1}, QStringLiteral("idno")));
}

// The receipt window as the data table opens it: its title, name and
// amount, printed with the 領収設定 layout of that row.
// The receipt window for the text, its treatments and, when given, the call
// it answers.
std::unique_ptr<TRyosyuSetF> openReceipt(const QString &parameterText, int layoutRow,
                                         const QList<qint64> &treatmentIds = {}, FormCall *call = nullptr)
{
    ReceiptRequest request = ReceiptRequest::fromText(parameterText);
    request.layout = PrintJobParameter{QStringLiteral("領収設定"), layoutRow, request.title};
    request.treatmentIds = treatmentIds;
    std::optional<FormCallScope> scope;
    if (call)
        scope.emplace(*call);
    auto window = std::make_unique<TRyosyuSetF>(request, WindowContext::ofRun());
    scope.reset();
    return test::showActive(window.get()) ? std::move(window) : nullptr;
}

// The receipt ids of the print call being made.
QList<qint64> handedReceiptIds()
{
    const FormCall *call = FormCall::current();
    const PrintRequest *request = call ? call->request<PrintRequest>() : nullptr;
    return request ? request->receiptIds : QList<qint64>{-1};
}

int recordCount(const QString &handOver) { return int(ParsePrintRecordData(handOver).records.size()); }

} // namespace

class TestReceiptWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs *m_dialogs = nullptr;
    FakeLauncher *m_launcher = nullptr;

    QStringList said() { return m_fixture->said(); }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &shown : m_dialogs->shown)
            texts << shown.text;
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>(QDate(2025, 6, 15));
        m_dialogs = m_fixture->dialogs;
        m_launcher = m_fixture->services.launcher(std::make_unique<FakeLauncher>());
        SetClientSettingDefaults(kihon);
        kihon.today = 20250615;
    }
    void cleanup() { m_fixture.reset(); }

    void printCounts_data() { addEngineRows(); }
    void printCounts();
    void pendingIdsBelongToTheJob_data() { addEngineRows(); }
    void pendingIdsBelongToTheJob();
    void dateNameAndAmount_data() { addEngineRows(); }
    void dateNameAndAmount();
    void emptyOrZeroAmount_data() { addEngineRows(); }
    void emptyOrZeroAmount();
    void appointmentYearAndAmount_data() { addEngineRows(); }
    void appointmentYearAndAmount();
    void menusKeysAndSpeech_data() { addEngineRows(); }
    void menusKeysAndSpeech();
    void appointmentReceipts_data() { addEngineRows(); }
    void appointmentReceipts();
    void olderDefaultsRowAndDesigner_data() { addEngineRows(); }
    void olderDefaultsRowAndDesigner();
    void defaultsInTheContextsDatabase_data() { addEngineRows(); }
    void defaultsInTheContextsDatabase();
};

// Buttons and menu items alike: 控えあり makes two records, 控えなし one,
// printed with the layout the print parameter names.
void TestReceiptWindows::printCounts()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    const QString layout = DefaultPrintDefinition(QStringLiteral("領収設定"));
    const int idno = addLayout(m.db.session(), QString(), layout);
    auto window = openReceipt(QStringLiteral("標準,山田%2C太郎,12345"), idno);
    QVERIFY(window);
    QCOMPARE(window->Edit1->text(), QStringLiteral("標準"));
    QCOMPARE(window->Memo1->toPlainText(), QStringLiteral("山田,太郎"));
    QCOMPARE(window->Edit4->text(), QStringLiteral("12345"));
    QCOMPARE(window->Edit2->text(), QStringLiteral("令和 7年 6月15日"));

    window->Button1->click();
    window->Button2->click();
    window->sasidasi1->trigger();
    window->sasidasi2->trigger();
    QCOMPARE(standIns.print.handOvers.size(), 4);
    QList<int> counts;
    for (const QString &handOver : standIns.print.handOvers)
        counts << recordCount(handOver);
    QCOMPARE(counts, (QList<int>{2, 1, 2, 1}));
    QCOMPARE(standIns.print.exchanges.at(0),
             QStringLiteral("[印刷定義]\r\n基本定義名=領収設定\r\n") + layout);
    const PrintRecordData data = ParsePrintRecordData(standIns.print.handOvers.at(0));
    QCOMPARE(data.records.at(1).variables, data.records.at(0).variables);
    QCOMPARE(data.records.at(0).variable(QStringLiteral("namae1")), QStringLiteral("山田,太郎"));
    QCOMPARE(data.records.at(0).variable(QStringLiteral("kingaku")), QStringLiteral("\\12,345-"));
    QCOMPARE(data.records.at(0).variable(QStringLiteral("nen")), QStringLiteral("7"));

    QCOMPARE(standIns.print.layouts.at(0), (PrintJobParameter{QStringLiteral("領収設定"), idno, QStringLiteral("標準")}));

    // A print parameter naming no stored layout, or a layout that lays
    // nothing out, prints nothing and says so.
    for (const int layoutRow : {0, addLayout(m.db.session(), QStringLiteral("空"), QStringLiteral("1=0,基本,用紙=A4"))})
        openReceipt(QStringLiteral("標準,山田,12345"), layoutRow)->Button2->click();
    QCOMPARE(standIns.print.exchanges.size(), 4);
    QCOMPARE(messages(), QStringList({receipt::NoLayout, receipt::NoLayout}));
}

// The treatments the data table hands over go with this window's print
// jobs until one records them; the window then answers its caller that they
// were recorded, and a reprint hands none. Closed without a recording
// print, it answers nothing.
void TestReceiptWindows::pendingIdsBelongToTheJob()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    QList<QList<qint64>> seen;
    standIns.print.act = [&seen] { seen << handedReceiptIds(); };
    const int layoutRow = addLayout(m.db.session(), QString(), DefaultPrintDefinition(QStringLiteral("領収設定")));

    {
        FormCall call;
        auto window = openReceipt(QStringLiteral("標準,山田,5000"), layoutRow, {12, 13}, &call);
        QVERIFY(window);
        window->Button2->click();   // printed, not recorded
        window->close();
        QVERIFY(!call.answered());
    }
    {
        FormCall call;
        auto window = openReceipt(QStringLiteral("標準,山田,5000"), layoutRow, {12, 13}, &call);
        // Numbered by the print window: a reprint records nothing again.
        standIns.print.act = [&seen] {
            seen << handedReceiptIds();
            test::answerCall(true);
        };
        window->Button2->click();
        window->Button2->click();
        window->close();
        QCOMPARE(call.answer<bool>(), std::optional(true));
    }
    QCOMPARE(seen, (QList<QList<qint64>>{{12, 13}, {12, 13}, {}}));
}

// Printing waits until the date reads; a two-line name keeps both lines; a
// third line is refused; the amount takes digits only.
void TestReceiptWindows::dateNameAndAmount()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    auto window = openReceipt(QStringLiteral("標準,山田,"),
                              addLayout(m.db.session(), QString(), DefaultPrintDefinition(QStringLiteral("領収設定"))));
    QVERIFY(window);
    QCOMPARE(window->Edit4->text(), QString());

    window->Edit2->setText(QStringLiteral("あした"));
    window->Button2->click();
    window->sasidasi1->trigger();
    QVERIFY(standIns.print.handOvers.isEmpty());
    QCOMPARE(messages(), (QStringList{QStringLiteral("日付入力エラー"), QStringLiteral("日付入力エラー")}));
    QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("確認"));

    // Enter after a change rewrites the date in the chosen form and says it.
    window->Edit2->setFocus();
    window->Edit2->selectAll();
    QTest::keyClicks(window->Edit2, QStringLiteral("2019/5/1"));
    said();
    QTest::keyClick(window->Edit2, Qt::Key_Return);
    QCOMPARE(window->Edit2->text(), QStringLiteral("令和 1年 5月 1日"));
    QCOMPARE(said().last(), QStringLiteral("日付 令和 1年 5月 1日"));

    window->Memo1->setPlainText(QStringLiteral("株式会社 山田\n山田 太郎"));
    window->Memo1->setPlainText(QStringLiteral("株式会社 山田\n山田 太郎\n三行目"));
    QCOMPARE(window->Memo1->toPlainText(), QStringLiteral("株式会社 山田\n山田 太郎"));

    window->Edit4->setFocus();
    QTest::keyClicks(window->Edit4, QStringLiteral("12a,3"));
    QCOMPARE(window->Edit4->text(), QStringLiteral("123"));
    QTest::keyClick(window->Edit4, Qt::Key_Backspace);

    window->Button2->click();
    QCOMPARE(standIns.print.handOvers.size(), 1);
    const PrintRecord record = ParsePrintRecordData(standIns.print.handOvers.at(0)).records.at(0);
    QCOMPARE(record.variable(QStringLiteral("namae1")),
             QStringLiteral("株式会社 山田") + kLineSeparator + QStringLiteral("山田 太郎"));
    QCOMPARE(record.variable(QStringLiteral("kingaku")), QStringLiteral("\\12-"));
    QCOMPARE(record.variable(QStringLiteral("insatubi")), QStringLiteral("令和 1年 5月 1日"));
    QCOMPARE(record.variable(QStringLiteral("nen")) + record.variable(QStringLiteral("tuki"))
                 + record.variable(QStringLiteral("hi")),
             QStringLiteral("151"));
}

// An empty amount is refused as the date is, and the operator is put in
// the amount; a 0 is printed only when the operator says so, asked once
// for the receipt and its stub.
void TestReceiptWindows::emptyOrZeroAmount()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    auto window = openReceipt(QStringLiteral("標準,山田,"),
                              addLayout(m.db.session(), QString(), DefaultPrintDefinition(QStringLiteral("領収設定"))));
    QVERIFY(window);
    const auto press = [&window](QPushButton *button) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    };
    press(window->Button2);
    window->sasidasi1->trigger();
    QVERIFY(standIns.print.handOvers.isEmpty());
    QCOMPARE(messages(), QStringList({receipt::AmountMissing, receipt::AmountMissing}));
    QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("確認"));
    QTRY_VERIFY(window->Edit4->hasFocus());

    QTest::keyClicks(window->Edit4, QStringLiteral("00"));
    m_dialogs->answers << DialogAnswer::No << DialogAnswer::Yes;
    press(window->Button1);
    QVERIFY(standIns.print.handOvers.isEmpty());
    QTRY_VERIFY(window->Edit4->hasFocus());
    press(window->Button1);
    QCOMPARE(standIns.print.handOvers.size(), 1);
    const PrintRecordData data = ParsePrintRecordData(standIns.print.handOvers.at(0));
    QCOMPARE(data.records.size(), 2);
    QCOMPARE(data.records.at(0).variable(QStringLiteral("kingaku")), QStringLiteral("\\0-"));
    QStringList questions;
    for (const auto &shown : m_dialogs->shown)
        if (shown.isQuestion)
            questions << shown.text + u'/' + shown.caption;
    QCOMPARE(questions, QStringList(2, receipt::ZeroAmountQuestion + QStringLiteral("/確認")));

    // An amount asks nothing.
    window->Edit4->selectAll();
    QTest::keyClicks(window->Edit4, QStringLiteral("1500"));
    press(window->Button2);
    QCOMPARE(standIns.print.handOvers.size(), 2);
    QCOMPARE(m_dialogs->shown.size(), 4);
}

// The appointment receipts print the year and the amount: an empty one is
// refused, named, with its field taking the cursor and nothing stored; a
// stored amount of 0 is asked about once for all the receipts.
void TestReceiptWindows::appointmentYearAndAmount()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    DbSession &s = m.db.session();
    s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'"));
    const auto defaultsRows = [&s] {
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'")).toInt();
    };
    FormCall call;
    auto window = openWindowFor<TYotei_ryosyuSetF>(
        call, AppointmentReceiptRequest::fromText(QStringLiteral("山田;20240610,鈴木;20240611,佐藤;20240612")),
        WindowContext::ofRun());
    QVERIFY(window);
    const auto decide = [&window] {
        window->Button1->setFocus();
        QTest::keyClick(window->Button1, Qt::Key_Space);
    };
    decide();
    QCOMPARE(messages(), QStringList{receipt::YearDefaultMissing});
    QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("確認"));
    QTRY_VERIFY(window->yearEdit->hasFocus());
    QTest::keyClicks(window->yearEdit, QStringLiteral("7"));
    decide();
    QCOMPARE(messages().last(), receipt::AmountDefaultMissing);
    QTRY_VERIFY(window->amountEdit->hasFocus());
    QCOMPARE(defaultsRows(), 0);
    QVERIFY(standIns.print.exchanges.isEmpty());
    window->close();

    // A 0 stored in the defaults (no 0 can be typed): one question, and No
    // prints nothing.
    s.exec(QStringLiteral("INSERT INTO set_t (key, s1, memo1, memo2) VALUES ('印刷設定', '予約領収書', ?, ?)"),
           {StartingLayouts().at(4).definition,
            QStringLiteral("[設定]\r\n年度規定値=7\r\n金額規定値=0\r\n[END]")});
    FormCall again;
    window = openWindowFor<TYotei_ryosyuSetF>(
        again, AppointmentReceiptRequest::fromText(QStringLiteral("山田;20240610,鈴木;20240611,佐藤;20240612")),
        WindowContext::ofRun());
    QVERIFY(window);
    m_dialogs->shown.clear();
    m_dialogs->answers << DialogAnswer::No << DialogAnswer::Yes;
    decide();
    QVERIFY(standIns.print.exchanges.isEmpty());
    QTRY_VERIFY(window->amountEdit->hasFocus());
    decide();
    QCOMPARE(standIns.print.exchanges.size(), 1);
    const PrintRecordData data = ParsePrintRecordData(standIns.print.handOvers.at(0));
    QCOMPARE(data.records.size(), 3);
    QCOMPARE(data.records.at(2).variable(QStringLiteral("kingaku")), QStringLiteral("\\0-"));
    QCOMPARE(data.records.at(2).variable(QStringLiteral("nendo")), QStringLiteral("7"));
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_dialogs->shown.at(0).text, receipt::ZeroAmountQuestion);
    QVERIFY(m_dialogs->shown.at(1).isQuestion);
    window->close();
}

void TestReceiptWindows::menusKeysAndSpeech()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    const QString folder = m.ad4.programFolder();
    {
        QFile ini(folder + QStringLiteral("/Quset.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(toCp932(QStringLiteral("[印刷設定]\r\n領収日付=西暦日付\r\n領収但し書き=施術代として\r\n")));
    }
    said();
    auto window = openReceipt(QStringLiteral("標準,山田,5000"), 0, {12, 13});
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("領収書印刷 印刷時記録する"));
    const QStringList opening = said();
    QVERIFY2(opening.contains(QStringLiteral("領収書印刷 印刷時記録する 定義名 標準")), qPrintable(opening.join(u'|')));
    QVERIFY(window->hizukeinsatu2->isChecked());
    QVERIFY(window->tadasi1->isChecked());
    QCOMPARE(window->Edit2->text(), QStringLiteral("2025年 6月15日"));
    QCOMPARE(window->Edit3->text(), QStringLiteral("施術代として"));

    // The date form follows the menu, and the file keeps the last choice.
    window->hizukeinsatu1->trigger();
    QCOMPARE(window->Edit2->text(), QStringLiteral("令和 7年 6月15日"));
    QVERIFY(window->hizukeinsatu1->isChecked() && !window->hizukeinsatu2->isChecked());
    window->hizukeinsatu2->trigger();
    QCOMPARE(window->Edit2->text(), QStringLiteral("2025年 6月15日"));
    window->tadasi2->trigger();
    QVERIFY(!window->tadasi1->isChecked());
    QFile ini(folder + QStringLiteral("/Quset.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = fromCp932(ini.readAll());
    QVERIFY(text.contains(QStringLiteral("領収日付=西暦日付\r\n")));
    QVERIFY(text.contains(QStringLiteral("領収但し書き規定=しない\r\n")));

    // Entering the proviso says it; Ctrl+F4 works there only.
    said();
    window->Edit3->setFocus();
    QTRY_VERIFY(window->CtrlF41->isEnabled());
    QCOMPARE(said().last(), QStringLiteral("但しの 文字入力 施術代として"));
    QTRY_VERIFY(!window->Edit3->hasSelectedText());
    QTest::keyClick(window->Edit3, Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(messages().last(), QStringLiteral("但し書き.txtファイルがありません"));

    // The list editor makes the file and opens it; an empty list is refused.
    window->N1->trigger();
    QVERIFY(QFile::exists(folder + QStringLiteral("/但し書き.txt")));
    QCOMPARE(m_launcher->calls.size(), 1);
    QVERIFY(m_launcher->calls.last().arguments.join(u' ').contains(QStringLiteral("但し書き.txt"))
            || m_launcher->calls.last().program.contains(QStringLiteral("但し書き.txt")));
    QTest::keyClick(window->Edit3, Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(messages().last(), QStringLiteral("但し書きリストのデータがありません"));

    {
        QFile list(folder + QStringLiteral("/但し書き.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(toCp932(QStringLiteral("鍼灸施術代として\r\n")));
    }
    standIns.picker.act = [] { FormCall::current()->setAnswer(ListPickAnswer{.text = QStringLiteral("鍼灸")}); };
    window->Edit3->setCursorPosition(0);
    QTest::keyClick(window->Edit3, Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(standIns.picker.exchanges, QStringList{QStringLiteral("但し書きリスト")});
    QCOMPARE(window->Edit3->text(), QStringLiteral("鍼灸施術代として"));
    QCOMPARE(said().last(), QStringLiteral("但し 鍼灸"));

    // A print button says its caption on entering.
    QVERIFY(showActive(window.get()));
    window->Button1->setFocus();
    QVERIFY(said().contains(QStringLiteral("控えあり印刷の 確認")));

    QTest::keyClick(window->Button1, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
}

// Three checked appointments, no defaults row yet: empty fields, the yen
// mark off; the amount and the yen mark fill the 金額 column; 決定 stores the
// defaults as a new row and prints one record per row.
void TestReceiptWindows::appointmentReceipts()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    DbSession &s = m.db.session();
    const auto namedRows = [&s] {
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'")).toInt();
    };
    s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'"));
    // Another layout without a kind word must stay as it is.
    const int other = addLayout(s, QStringLiteral("他"), QStringLiteral("x"), QString());

    FormCall call;
    auto window = openWindowFor<TYotei_ryosyuSetF>(
        call, AppointmentReceiptRequest::fromText(QStringLiteral("山田%2C太郎;20240610,鈴木;20240611,佐藤;20240612")),
        WindowContext::ofRun());
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("領収書設定"));
    QCOMPARE(window->rowCount(), 3);
    QVERIFY(window->yearEdit->text().isEmpty() && window->amountEdit->text().isEmpty()
            && window->issuerEdit->text().isEmpty());
    QCOMPARE(window->yenBox->currentIndex(), 0);
    QCOMPARE(window->Grid1->cell(1, 1), QStringLiteral("山田,太郎"));
    QCOMPARE(window->Grid1->cell(2, 1), QStringLiteral("令和 6年 6月10日"));
    // Opened, the window is named before its first field.
    QCOMPARE(said().last(), QStringLiteral("領収書設定　年度規定値の　文字入力 "));

    window->amountEdit->setFocus();
    QTRY_VERIFY(window->amountEdit->hasFocus());
    QCOMPARE(said().last(), QStringLiteral("金額規定値の　文字入力 "));
    QTest::keyClicks(window->amountEdit, QStringLiteral("1500"));
    QTest::keyClick(window->amountEdit, Qt::Key_Return);
    // The "\" of its label is said as the yen mark it stands for.
    window->yenBox->setFocus();
    QTRY_VERIFY(window->yenBox->hasFocus());
    const QString yen = said().join(u'|');
    QVERIFY2(yen.endsWith(QStringLiteral("円記号を金額の前の文字入力または選択  つけない")), qPrintable(yen));
    window->yenBox->setCurrentIndex(1);
    window->comboclick();
    for (int r = 1; r <= 3; ++r)
        QCOMPARE(window->Grid1->cell(3, r), QStringLiteral("\\1500"));

    window->amountEdit->selectAll();
    QTest::keyClicks(window->amountEdit, QStringLiteral("3000"));
    QTest::keyClick(window->amountEdit, Qt::Key_Return);
    QCOMPARE(messages(), QStringList{QStringLiteral("範囲外です。")});
    QCOMPARE(window->amountEdit->text(), QStringLiteral("1500"));
    QCOMPARE(window->Grid1->cell(3, 1), QStringLiteral("\\1500"));

    window->yearEdit->setFocus();
    QTRY_VERIFY(window->yearEdit->hasFocus());
    QTest::keyClicks(window->yearEdit, QStringLiteral("7"));
    QTest::keyClick(window->yearEdit, Qt::Key_Return);
    QCOMPARE(messages().size(), 1);   // 令和7, this year
    QCOMPARE(window->yearEdit->text(), QStringLiteral("7"));
    window->yearEdit->selectAll();
    QTest::keyClicks(window->yearEdit, QStringLiteral("9"));
    QTest::keyClick(window->yearEdit, Qt::Key_Return);
    QCOMPARE(messages().size(), 2);   // 令和9 lies two years ahead
    QCOMPARE(window->yearEdit->text(), QStringLiteral("7"));
    window->yearEdit->setText(QStringLiteral("2025"));
    window->issuerEdit->setText(QStringLiteral("佐藤 一郎"));

    // The grid says the row it moves to.
    window->Grid1->setFocus();
    window->Grid1->setGridCursor(1, 1);
    said();
    QTest::keyClick(window->Grid1, Qt::Key_Down);
    const QString row = said().join(u'|');
    QVERIFY2(row.contains(QStringLiteral("鈴木")), "the row below is said");
    // The amount is read as the grid shows it.
    QVERIFY2(row.contains(QStringLiteral("金額 \\1500")), qPrintable(row));
    // Tab and Shift+Tab leave the grid; the buttons say themselves.
    QTest::keyClick(window->Grid1, Qt::Key_Tab);
    QTRY_VERIFY(window->Button1->hasFocus());
    QCOMPARE(said().last(), QStringLiteral("決定 ボタン"));
    QTest::keyClick(window->Button1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(window->Grid1->hasFocus());
    QTest::keyClick(window->Grid1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(!window->Grid1->hasFocus());

    // Without a layout the defaults are stored and nothing is printed.
    window->Button1->click();
    QCOMPARE(namedRows(), 1);
    QVERIFY(standIns.print.exchanges.isEmpty());
    QCOMPARE(messages().last(), receipt::NoAppointmentLayout);
    const int idno = s.scalar(QStringLiteral("SELECT idno FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'")).toInt();
    const QString layout = StartingLayouts().at(4).definition;
    s.exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE idno = ?"), {layout, idno});
    window->Button1->click();
    QCOMPARE(s.scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE idno = ?"), {idno}).toString(),
             QStringLiteral("[設定]\r\n年度規定値=2025\r\n金額規定値=1500\r\n経営企画室長名=佐藤 一郎\r\n"
                            "\\を金額の前=つける\r\n[END]"));
    QCOMPARE(s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE idno = ?"), {other}).toString(), QStringLiteral("x"));
    QCOMPARE(standIns.print.layouts,
             (QList<PrintJobParameter>{{QStringLiteral("領収設定"), idno, QStringLiteral("予約領収書")}}));
    QCOMPARE(standIns.print.exchanges.size(), 1);
    QCOMPARE(standIns.print.exchanges.at(0),
             QStringLiteral("[印刷定義]\r\n基本定義名=領収設定\r\n") + layout + QStringLiteral("\r\n[基本定義]\r\n"
                            "変数定義=nendo;年度,kingaku;金額,namae;名前,hizuke;日付,tantomei;経営企画室長名"));
    const PrintRecordData data = ParsePrintRecordData(standIns.print.handOvers.at(0));
    QCOMPARE(data.records.size(), 3);
    const PrintRecord &first = data.records.at(0);
    QCOMPARE(first.variable(QStringLiteral("namae")), QStringLiteral("山田,太郎"));
    QCOMPARE(first.variable(QStringLiteral("hizuke")), QStringLiteral("令和 6年 6月10日"));
    // The grid shows "\1500"; the receipt prints it as every receipt writes an amount.
    QCOMPARE(first.variable(QStringLiteral("kingaku")), QStringLiteral("\\1,500-"));
    QCOMPARE(first.variable(QStringLiteral("tantomei")), QStringLiteral("佐藤 一郎"));
    QCOMPARE(first.variable(QStringLiteral("nendo")), QStringLiteral("2025"));
    QCOMPARE(data.records.at(2).variable(QStringLiteral("namae")), QStringLiteral("佐藤"));

    window->Button2->click();
    QTRY_VERIFY(!window->isVisible());
}

// An older row keeps year and amount in S2; 印刷設定 stores the defaults on
// that row and opens the designer with the layout and its variables.
void TestReceiptWindows::olderDefaultsRowAndDesigner()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    DbSession &s = m.db.session();
    s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'"));
    const int idno = int(s.insertReturning(
        QStringLiteral("INSERT INTO set_t (key, s1, s2, memo1) VALUES ('印刷設定', '予約領収書', '6,2000', 'n=0,基本,用紙=A4')"),
        {}, QStringLiteral("idno")));

    FormCall call;
    auto window = openWindowFor<TYotei_ryosyuSetF>(
        call, AppointmentReceiptRequest::fromText(QStringLiteral("山田;20240610")), WindowContext::ofRun());
    QVERIFY(window);
    QCOMPARE(window->yearEdit->text(), QStringLiteral("6"));
    QCOMPARE(window->amountEdit->text(), QStringLiteral("2000"));
    QCOMPARE(window->Grid1->cell(3, 1), QStringLiteral("2000"));

    window->Button3->click();
    QVERIFY(standIns.print.exchanges.isEmpty());
    QCOMPARE(standIns.designer.exchanges,
             QStringList{QStringLiteral("n=0,基本,用紙=A4\r\n[基本定義]\r\n"
                                        "変数定義=nendo;年度,kingaku;金額,namae;名前,hizuke;日付,tantomei;経営企画室長名")});
    QCOMPARE(recordCount(standIns.designer.handOvers.at(0)), 1);
    QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE s1 = '予約領収書'")).toInt(), 1);
    QCOMPARE(s.scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE idno = ?"), {idno}).toString(),
             QStringLiteral("[設定]\r\n年度規定値=6\r\n金額規定値=2000\r\n経営企画室長名=\r\n\\を金額の前=つけない\r\n[END]"));
    QCOMPARE(standIns.designer.layouts,
             (QList<PrintJobParameter>{{QStringLiteral("領収設定"), idno, QStringLiteral("予約領収書")}}));
}

QTEST_MAIN(TestReceiptWindows)
// Opened through the dispatcher with a context of another database, the
// appointment receipts read their defaults there and store them there; the
// run's database is left alone.
void TestReceiptWindows::defaultsInTheContextsDatabase()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    StandIns standIns;
    const QString defaultsRows = QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'");
    m.db.session().exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'"));
    QUENLAR_OPEN_TEST_DB(other, engine);
    schema::createLastingTables(other.session());
    other.session().exec(
        QStringLiteral("INSERT INTO set_t (key, s1, memo1, memo2) VALUES ('印刷設定', '予約領収書', ?, ?)"),
        {StartingLayouts().at(4).definition, QStringLiteral("[設定]\r\n年度規定値=9\r\n金額規定値=3000\r\n[END]")});

    registerReceiptWindows();
    GivenContext given(other.session());
    auto &dispatcher = FormDispatcher::instance();
    QString year;
    QString amount;
    whenShown<TYotei_ryosyuSetF>(this, [&](TYotei_ryosyuSetF *window) {
        year = window->yearEdit->text();
        amount = window->amountEdit->text();
        window->yearEdit->setText(QStringLiteral("8"));
        window->kiteitisave();
        window->close();
    });
    dispatcher.open(AppointmentReceiptRequest::fromText(QStringLiteral("山田;20240610")));
    QCOMPARE(year, QStringLiteral("9"));
    QCOMPARE(amount, QStringLiteral("3000"));
    QVERIFY(other.session()
                .scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE key = '印刷設定' AND s1 = '予約領収書'"))
                .toString()
                .contains(QStringLiteral("年度規定値=8")));
    QCOMPARE(m.db.session().scalar(defaultsRows).toInt(), 0);
}

#include "tst_receipt_windows_db.moc"
