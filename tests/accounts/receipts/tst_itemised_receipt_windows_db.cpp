// The itemised receipts on both engines: the records of the period and
// their totals, the period dialog in its two modes, the list window's
// grid, print dates, keys and speech, and a run printed on the A4 layout
// (to a PDF, rendered to PNG when pdftoppm is there).
#include "support/PrintJobCalls.h"
#include "support/WindowFixture.h"

#include "accounts/receipts/ItemisedReceiptQueries.h"
#include "accounts/receipts/ItemisedReceiptWindow.h"
#include "accounts/receipts/ReceiptForms.h"
#include "accounts/receipts/PeriodInputWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/SpokenGrid.h"
#include "printing/compose/PrintComposer.h"
#include "printing/definitions/PrintTemplates.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// The print window played by a stand-in that keeps what it was handed.
struct PrintStandIn {
    QStringList exchanges;
    QStringList handOvers;
    QList<PrintJobParameter> layouts;
};

class StandInForm : public QDialog
{
public:
    explicit StandInForm(PrintStandIn *standIn)
    {
        const PrintJob *job = test::currentPrintJob();
        standIn->exchanges << (job ? job->parameterText : QString());
        standIn->handOvers << (job ? job->recordData : QString());
        standIn->layouts << (job ? job->layout : PrintJobParameter{});
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

int addPatient(DbSession &s, const QString &name)
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO user_t (furigana1, namae1) VALUES ('ﾌﾘ', ?)"), {name},
                                 QStringLiteral("kkid")));
}

void addTreatment(DbSession &s, int kkid, int date, qint64 num1, qint64 num2, qint64 num3, int mlista, int mlistb)
{
    s.insertReturning(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, num1, num2, num3, mlista, mlistb)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {kkid, date, num1, num2, num3, mlista, mlistb}, QStringLiteral("sejyutuid"));
}

// Two treatment items with one detail each.
void addLists(DbSession &s)
{
    for (const auto &[id, text] : {std::pair{1, "鍼"}, std::pair{2, "灸"}})
        s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('mlista', ?, ?, '', '', ?, ?)"),
               {id, QString::fromUtf8(text), true, id});
    for (const auto &[aid, text] : {std::pair{1, "全身"}, std::pair{2, "肩"}})
        s.exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, kingaku, key, chk, sortno) VALUES (?, 1, ?, 0, '', ?, 1)"),
               {aid, QString::fromUtf8(text), true});
}

// The practice of most cases: 山田 with records inside and outside October
// 2013 (two on the 20th, entered after the one of the 27th), 鈴木 with none.
struct Practice {
    int yamada = 0;
    int suzuki = 0;
    QString patientList;

    explicit Practice(DbSession &s)
    {
        addLists(s);
        yamada = addPatient(s, QStringLiteral("山田 太郎"));
        suzuki = addPatient(s, QStringLiteral("鈴木 花子"));
        addTreatment(s, yamada, 20131027, 2000, 0, 0, 2, 1);
        addTreatment(s, yamada, 20131020, 3000, 0, 0, 1, 1);
        addTreatment(s, yamada, 20131020, 500, 200, 300, 2, 1);
        addTreatment(s, yamada, 20130930, 9999, 0, 0, 1, 1);
        addTreatment(s, yamada, 20131101, 9999, 0, 0, 1, 1);
        patientList = PatientListText({{yamada, QStringLiteral("山田 太郎"), QStringLiteral("様")},
                                       {suzuki, QStringLiteral("鈴木 花子"), QStringLiteral("様")}});
    }
};

ItemisedRun octoberRun(const Practice &p, int printDate = 20131101)
{
    ItemisedRun run;
    run.patientList = p.patientList;
    run.from = 20131001;
    run.to = 20131031;
    run.printDate = printDate;
    return run;
}

// The layout a practice designs for its A4 receipts: the starting layout
// with the variables of the itemised receipt and a table of four columns.
// The starting A4 layout: it names the variables the itemised receipt sends.
QString a4Layout()
{
    return DefaultPrintDefinition(kItemisedPrintKind);
}

// Types the text as keys (QTest::keyClicks drops what is not Latin-1).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TestItemisedReceiptWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs *m_dialogs = nullptr;

    QStringList said() { return m_fixture->said(); }
    QString lastSaid()
    {
        const QStringList all = said();
        return all.isEmpty() ? QString() : all.last();
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto &s : m_dialogs->shown)
            texts << s.text + u'/' + s.caption;
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { registerReceiptWindows(); }
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10));
        m_dialogs = m_fixture->dialogs;
        m_dialogs->speaksText = false;
        SetClientSettingDefaults(kihon);
    }
    void cleanup() { m_fixture.reset(); }

    void recordsOfThePeriod_data() { addEngineRows(); }
    void recordsOfThePeriod()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        Practice p(s);
        // Amounts beyond 32 bits, and list entries that are gone.
        const int big = addPatient(s, QStringLiteral("高額"));
        addTreatment(s, big, 20131005, 2000000000, 2000000000, 2000000000, 1, 1);
        addTreatment(s, big, 20131006, 1, 0, 0, 9, 0);
        addTreatment(s, big, 20131007, 5, 0, 0, 0, 0);
        LoadEtcLists();
        LoadMlistbLists(false);

        ItemisedReceiptQueries q(s);
        const QList<ItemisedReceipt> r = q.receipts(
            {{p.yamada, QStringLiteral("山田 太郎"), QStringLiteral("様")}, {p.suzuki, QStringLiteral("鈴木 花子"), QString()},
             {big, QStringLiteral("高額"), QString()}},
            20131001, 20131031);
        QCOMPARE(r.size(), 3);
        // By date, and on one date in the order the records were entered.
        QStringList lines;
        for (const ItemisedLine &l : r.at(0).lines)
            lines << QStringLiteral("%1;%2;%3").arg(l.timeline).arg(l.treatment, l.amountText());
        QCOMPARE(lines, (QStringList{QStringLiteral("20131020;鍼 全身;3,000"), QStringLiteral("20131020;灸 肩;1,000"),
                                     QStringLiteral("20131027;灸 肩;2,000")}));
        QCOMPARE(r.at(0).total, qint64(6000));
        QVERIFY(r.at(1).lines.isEmpty());
        QCOMPARE(r.at(1).total, qint64(0));
        QCOMPARE(r.at(2).lines.at(0).amount, qint64(6000000000));
        // An item that is gone says so; a treatment without a 明細 has nothing there.
        QCOMPARE(r.at(2).lines.at(1).treatment, QStringLiteral("登録なし"));
        // A treatment without a 施術項目 has nothing in 内容.
        QCOMPARE(r.at(2).lines.at(2).treatment, QString());
        QCOMPARE(r.at(2).totalText(), QStringLiteral("6,000,000,006"));

        QVERIFY(!q.anyTreatments({{p.suzuki, {}, {}}}, 20131001, 20131031));
        QVERIFY(q.anyTreatments({{p.suzuki, {}, {}}, {p.yamada, {}, {}}}, 20131001, 20131031));
        QVERIFY(q.anyTreatments({{p.yamada, {}, {}}}, 20131027, 20131027));   // one day
        QVERIFY(!q.anyTreatments({{p.yamada, {}, {}}}, 20131021, 20131026));
    }

    void totalsModeDialog_data() { addEngineRows(); }
    void totalsModeDialog()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
        {
            FormCall call;
            auto dialog = openWindowFor<TMeisai_Kikan_hizukeinputF>(call, PeriodRequest{}, WindowContext::ofRun());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("集計日付設定"));
            QVERIFY(dialog->Edit3->isHidden());
            QVERIFY(!dialog->Button1->isEnabled());
            dialog->Edit1->setFocus();
            // Opened, the window is named before its first field.
            const QStringList opened = said();
            QVERIFY2(opened.contains(QStringLiteral("集計日付設定　開始日付の 文字入力 ")), qPrintable(opened.join(u'|')));
            // Shown, a dialog tells its first field of the focus before it is
            // active: that notice says nothing, the real focus says the field.
            {
                QWidget elsewhere;
                elsewhere.show();
                QApplication::setActiveWindow(&elsewhere);
                QTRY_VERIFY(!dialog->isActiveWindow());
                said();
                QFocusEvent notice(QEvent::FocusIn, Qt::TabFocusReason);
                QCoreApplication::sendEvent(dialog->Edit1, &notice);
                QCOMPARE(said(), QStringList());
                QApplication::setActiveWindow(dialog.get());
                QTRY_VERIFY(dialog->Edit1->hasFocus());
                said();
            }
            // Four digits are a day of this year; the date taken is said
            // before the field the focus goes on to.
            QTest::keyClicks(dialog->Edit1, QStringLiteral("1020"));
            QTest::keyClick(dialog->Edit1, Qt::Key_Return);
            QCOMPARE(dialog->Edit1->text(), QStringLiteral("2024年10月20日"));
            QVERIFY(dialog->Edit2->hasFocus());
            QCOMPARE(lastSaid(), QStringLiteral("開始日付 2024年10月20日　終了日付の 文字入力 "));
            QVERIFY(!dialog->Button1->isEnabled());
            typeText(dialog->Edit2, QStringLiteral("２０２４／１０／１"));   // typed with the input method
            QTest::keyClick(dialog->Edit2, Qt::Key_Return);
            QCOMPARE(dialog->Edit2->text(), QStringLiteral("2024年10月 1日"));
            QVERIFY(dialog->Button1->isEnabled());
            QVERIFY(dialog->Button1->hasFocus());
            QCOMPARE(lastSaid(), QStringLiteral("終了日付 2024年10月 1日　決定の　確認"));
            // The start after the end is refused; nothing is answered.
            dialog->Button1->click();
            QCOMPARE(shownTexts().last(), period::FromAfterTo + QStringLiteral("/日付確認"));
            QVERIFY(dialog->isVisible());
            QVERIFY(!call.answered());
            // An unreadable date: the message, and the focus stays.
            dialog->Edit2->setText(QStringLiteral("10月32日"));
            dialog->Edit2->setFocus();
            dialog->Edit1->setFocus();
            QCOMPARE(shownTexts().last(), QStringLiteral("日付入力エラー/日付確認"));
            QVERIFY(dialog->Edit2->hasFocus());
            dialog->Button1->click();   // read again at 決定
            QCOMPARE(shownTexts().last(), QStringLiteral("日付入力エラー/日付確認"));
            QVERIFY(!call.answered());
            // A period of one day serves.
            dialog->Edit2->setText(QStringLiteral("2024/10/20"));
            QTest::keyClick(dialog->Edit2, Qt::Key_Return);
            dialog->Button1->click();
            QCOMPARE(call.answer<PeriodAnswer>(), (PeriodAnswer{20241020, 20241020}));
            QVERIFY(!dialog->isVisible());
        }
        {
            FormCall call;
            auto dialog = openWindowFor<TMeisai_Kikan_hizukeinputF>(call, PeriodRequest{}, WindowContext::ofRun());
            QVERIFY(dialog);
            dialog->Edit1->setText(QStringLiteral("2024/1/1"));
            QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
            QVERIFY(!dialog->isVisible());
            QVERIFY(!call.answered());
        }
    }

    void receiptModeOpensTheList_data() { addEngineRows(); }
    void receiptModeOpensTheList()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        Practice p(m.db.session());
        FormCall call;
        auto dialog = openWindowFor<TMeisai_Kikan_hizukeinputF>(
            call, PeriodRequest{.receipt = true, .patientList = p.patientList}, WindowContext::ofRun());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("明細付領収書日付設定"));
        // The print date starts at today, in era form unless western dates are chosen.
        QCOMPARE(dialog->Edit3->text(), QStringLiteral("令和 6年 6月10日"));
        // A date is said in the form its field shows, western or era, even
        // with the setting that once chose the era for every date.
        kihon.splitScreen = true;
        kihon.dateReading = 2;
        dialog->Edit1->setText(QStringLiteral("2013年10月 1日"));
        dialog->Edit3->setFocus();
        said();
        dialog->Edit1->setFocus();
        QString heard = said().join(u'|');
        QVERIFY2(heard.endsWith(QStringLiteral("開始日付の 文字入力 2013年10月 1日")), qPrintable(heard));
        dialog->Edit3->setText(QStringLiteral("令和 6年 6月10日"));
        dialog->Edit3->setFocus();
        heard = said().join(u'|');
        QVERIFY2(heard.endsWith(QStringLiteral("印刷日の 文字入力 令和 6年 6月10日")), qPrintable(heard));
        kihon.splitScreen = false;
        dialog->Edit1->clear();
        auto enter = [&](QLineEdit *edit, const QString &text) {
            edit->setFocus();
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
        enter(dialog->Edit1, QStringLiteral("2020/1/1"));
        QVERIFY(!dialog->Button1->isEnabled());
        enter(dialog->Edit2, QStringLiteral("2020/1/31"));
        QVERIFY(dialog->Button1->isEnabled());   // with today's print date
        QVERIFY(dialog->Edit3->hasFocus());
        QTest::keyClick(dialog->Edit3, Qt::Key_Return);
        QCOMPARE(dialog->Edit3->text(), QStringLiteral("2024年 6月10日"));
        QVERIFY(dialog->Button1->isEnabled());
        dialog->Button1->click();
        QCOMPARE(shownTexts().last(), period::NoData + QStringLiteral("/確認"));

        enter(dialog->Edit1, QStringLiteral("2013/10/1"));
        enter(dialog->Edit2, QStringLiteral("2013/10/31"));
        // 日付に戻る: back to the dialog with its dates.
        QStringList listed;
        whenShown<TmeisairyosyuViewF>(this, [&](TmeisairyosyuViewF *list) {
            for (int i = 0; i < list->ListBox1->count(); ++i)
                listed << list->ListBox1->item(i)->text();
            list->Button2->click();
        });
        dialog->Button1->click();
        QCOMPARE(listed, (QStringList{QStringLiteral("山田 太郎"), QStringLiteral("鈴木 花子")}));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->Edit1->text(), QStringLiteral("2013年10月 1日"));
        // 閉じる closes the dialog too.
        whenShown<TmeisairyosyuViewF>(this, [](TmeisairyosyuViewF *list) { list->Button3->click(); });
        dialog->Button1->click();
        QVERIFY(!dialog->isVisible());
    }

    void listGridDatesAndKeys_data() { addEngineRows(); }
    void listGridDatesAndKeys()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        Practice p(m.db.session());
        FormCall call;
        auto list = openWindowFor<TmeisairyosyuViewF>(call, octoberRun(p), WindowContext::ofRun());
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QStringLiteral("患者別 明細一覧表 2013/10/1～2013/10/31"));
        // Opened, the window says its name before the list it starts in.
        QString opened;
        QTRY_VERIFY2((opened += said().join(u'|'))
                         .contains(QStringLiteral("患者別 明細一覧表 2013年10月 1日～2013年10月31日　患者のリスト 山田 太郎")),
                     qPrintable(opened));
        SpokenGrid *g = list->Grid1;
        QCOMPARE(g->gridRowCount(), 4);
        QCOMPARE((QStringList{g->cell(0, 1), g->cell(1, 1), g->cell(2, 1), g->cell(3, 1)}),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2013年10月20日"), QStringLiteral("鍼 全身"),
                              QStringLiteral("3,000")}));
        QCOMPARE(list->Edit1->text(), QStringLiteral("6,000"));
        QCOMPARE(list->Edit2->text(), QStringLiteral("2013年11月 1日"));

        // Format 3 shows the print date and the grid's dates with "/".
        list->FileClick(3);
        QCOMPARE(list->Edit2->text(), QStringLiteral("2013/11/1"));
        QCOMPARE(g->cell(1, 3), QStringLiteral("2013/10/27"));
        QCOMPARE(lastSaid(), QStringLiteral("日付の形式を3 西暦(2013/10/20)に変更しました。"));
        // Leaving the print date turns it back to the western form; the grid keeps its form.
        list->Edit2->setFocus();
        g->setFocus();
        QCOMPARE(list->Edit2->text(), QStringLiteral("2013年11月 1日"));
        QCOMPARE(g->cell(1, 3), QStringLiteral("2013/10/27"));
        // A 令和 date typed in the era form reads back.
        list->Edit2->setFocus();
        list->Edit2->selectAll();
        typeText(list->Edit2, QStringLiteral("令和7年6月15日"));
        QTest::keyClick(list->Edit2, Qt::Key_Return);
        QCOMPARE(list->printDate(), 20250615);
        QCOMPARE(list->Edit2->text(), QStringLiteral("2025年 6月15日"));
        list->FileClick(4);
        QCOMPARE(list->Edit2->text(), QStringLiteral("R07/06/15"));
        list->FileClick(2);
        QCOMPARE(list->Edit2->text(), QStringLiteral("令和 7年 6月15日"));
        list->Edit2->setFocus();
        g->setFocus();   // leaving reads the era form back
        QCOMPARE(list->Edit2->text(), QStringLiteral("2025年 6月15日"));
        QCOMPARE(list->printDate(), 20250615);
        // An unreadable one is refused and the date stays.
        list->Edit2->setText(QStringLiteral("令和99年13月"));
        list->Edit2->setModified(true);
        QTest::keyClick(list->Edit2, Qt::Key_Return);
        QCOMPARE(shownTexts().last(), QStringLiteral("日付エラー/確認"));
        QCOMPARE(list->printDate(), 20250615);
        list->FileClick(2);

        // The grid's keys say the cell or row the cursor reaches, and the edges.
        g->setFocus();
        g->setGridCursor(0, 1);
        said();
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(lastSaid(), QStringLiteral("ｳｴﾊｼ  1 平成25年10月20日 治療項目 鍼 全身 金額 3,000"));
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(lastSaid(), QStringLiteral(" 2 平成25年10月20日 治療項目 灸 肩 金額 1,000"));
        QCOMPARE(g->gridRow(), 2);
        QTest::keyClick(g, Qt::Key_End);
        QCOMPARE(lastSaid(), QStringLiteral("ﾐｷﾞﾊｼ 金額 1,000"));
        QCOMPARE(g->gridColumn(), 3);
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(lastSaid(), QStringLiteral("ﾐｷﾞﾊｼ  金額 1,000"));
        QTest::keyClick(g, Qt::Key_Left);
        QCOMPARE(lastSaid(), QStringLiteral(" 治療項目 灸 肩"));
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g->gridRow(), 3);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(lastSaid(), QStringLiteral("ｼﾀﾊｼ  金額 2,000"));
        QTest::keyClick(g, Qt::Key_Home);
        QCOMPARE(lastSaid(), QStringLiteral("ﾋﾀﾞﾘﾊｼ No 3"));
        QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(lastSaid(), QStringLiteral("ﾋﾀﾞﾘﾊｼ 1"));
        QCOMPARE(g->gridRow(), 1);

        // The patient without records: no lines, the total 0.
        list->ListBox1->setFocus();
        QCOMPARE(lastSaid(), QStringLiteral("患者のリスト 山田 太郎"));
        QTest::keyClick(list->ListBox1, Qt::Key_Down);
        QCOMPARE(lastSaid(), QStringLiteral("鈴木 花子"));
        QCOMPARE(g->cell(1, 1), QString());
        QCOMPARE(list->Edit1->text(), QStringLiteral("0"));
        // The list's ends say the edge and the patient the cursor stays on.
        QTest::keyClick(list->ListBox1, Qt::Key_Down);
        QCOMPARE(lastSaid(), QStringLiteral("ｼﾀﾊｼ 鈴木 花子"));
        QTest::keyClick(list->ListBox1, Qt::Key_Up);
        QCOMPARE(lastSaid(), QStringLiteral("山田 太郎"));
        QTest::keyClick(list->ListBox1, Qt::Key_Up);
        QCOMPARE(lastSaid(), QStringLiteral("ｳｴﾊｼ 山田 太郎"));
        // Esc goes back to the dates without an answer.
        QTest::keyClick(list->ListBox1, Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QVERIFY(!call.answered());
    }

    // A treatment without a 明細 prints its item alone in 内容: nothing
    // where the 明細 would be, on the page as composed.
    void treatmentWithoutDetailPrintsNothingThere_data() { addEngineRows(); }
    void treatmentWithoutDetailPrintsNothingThere()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        Practice p(s);
        addTreatment(s, p.suzuki, 20131015, 1500, 0, 0, 2, 0);
        s.exec(QStringLiteral("INSERT INTO set_t (key, s, s1, memo1) VALUES ('印刷設定', ?, 'A4', ?)"),
               {kItemisedPrintKind, a4Layout()});
        PrintStandIn printed;
        FormDispatcher::instance().registerForm(QStringLiteral("印刷"), [&printed] { return new StandInForm(&printed); });
        FormCall call;
        auto list = openWindowFor<TmeisairyosyuViewF>(call, octoberRun(p), WindowContext::ofRun());
        QVERIFY(list);
        list->insatuclick(5);
        FormDispatcher::instance().registerForm(QStringLiteral("印刷"), {});
        QCOMPARE(printed.exchanges.size(), 1);

        PrintDocument doc;
        PrintComposer composer(doc, PrintComposerServices{});
        composer.read(printed.exchanges.first(), printed.handOvers.first());
        composer.compose();
        QCOMPARE(doc.pageCount(), 2);
        QStringList suzuki;
        for (const DrawOp &op : doc.page(1).ops)
            if (op.kind == DrawOp::Kind::Text)
                suzuki << op.text;
        QVERIFY2(!suzuki.join(u'|').contains(QStringLiteral("登録なし")), qPrintable(suzuki.join(u'|')));
        QVERIFY2(suzuki.contains(QStringLiteral(" 灸")), qPrintable(suzuki.join(u'|')));
        QVERIFY(suzuki.contains(QStringLiteral("1,500 ")));
    }

    void printsEveryPatientOfTheRun_data() { addEngineRows(); }
    void printsEveryPatientOfTheRun()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        Practice p(s);
        const QString layout = a4Layout();
        QVERIFY(!layout.isEmpty());
        s.exec(QStringLiteral("INSERT INTO set_t (key, s, s1, memo1) VALUES ('印刷設定', ?, 'A4', ?)"),
               {kItemisedPrintKind, layout});
        QFile provisos(QDir(m.ad4.programFolder()).filePath(QStringLiteral("但し書き.txt")));
        QVERIFY(provisos.open(QIODevice::WriteOnly));
        provisos.write(QStringLiteral("施術代として\r\n回数券代として\r\n").toUtf8());
        provisos.close();

        PrintStandIn printed;
        FormDispatcher::instance().registerForm(QStringLiteral("印刷"), [&printed] { return new StandInForm(&printed); });
        FormCall call;
        auto list = openWindowFor<TmeisairyosyuViewF>(call, octoberRun(p), WindowContext::ofRun());
        QVERIFY(list);
        QCOMPARE(list->ComboBox1->count(), 3);
        // A proviso the box completes from one typed character is said whole.
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        list->ComboBox1->setFocus();
        QTRY_VERIFY(list->ComboBox1->hasFocus());
        list->ComboBox1->lineEdit()->clear();
        said();
        typeText(list->ComboBox1->lineEdit(), QStringLiteral("回"));
        QCOMPARE(list->ComboBox1->currentText(), QStringLiteral("回数券代として"));
        QCOMPARE(lastSaid(), QStringLiteral("回数券代として"));
        list->ComboBox1->setCurrentIndex(1);
        list->FileClick(2);
        list->insatuclick(6);   // no B5 layout
        QCOMPARE(shownTexts().last(), QStringLiteral("B5の明細付領収書の印刷設定がありません。/確認"));
        QVERIFY(printed.exchanges.isEmpty());
        list->insatuclick(5);
        FormDispatcher::instance().registerForm(QStringLiteral("印刷"), {});
        QCOMPARE(printed.exchanges.size(), 1);
        QCOMPARE(printed.layouts.at(0).kind, QStringLiteral("明細付領収設定"));
        QCOMPARE(printed.layouts.at(0).name, QStringLiteral("A4"));

        const PrintRecordData data = ParsePrintRecordData(printed.handOvers.first());
        QCOMPARE(data.records.size(), 2);
        QCOMPARE(data.records.at(0).variable(QStringLiteral("insatubi")), QStringLiteral("平成25年11月 1日"));
        QCOMPARE(data.records.at(0).variable(QStringLiteral("tadasi")), QStringLiteral("施術代として"));
        QCOMPARE(data.records.at(0).detailLines.size(), 3);
        QCOMPARE(data.records.at(1).variable(QStringLiteral("kingaku")), kYenMark + QStringLiteral("0-"));

        // The job as the print window composes it.
        PrintDocument doc;
        PrintComposer composer(doc, PrintComposerServices{});
        composer.read(printed.exchanges.first(), printed.handOvers.first());
        composer.compose();
        QVERIFY2(composer.error().isEmpty(), qPrintable(composer.error()));
        QCOMPARE(doc.pageCount(), 2);
        QStringList words;
        for (const DrawOp &op : doc.page(0).ops)
            if (op.kind == DrawOp::Kind::Text)
                words << op.text;
        QVERIFY2(words.contains(QStringLiteral("山田 太郎")), qPrintable(words.join(u'|')));
        QVERIFY(words.contains(kYenMark + QStringLiteral("6,000-")));
        QVERIFY(std::any_of(words.cbegin(), words.cend(), [](const QString &w) { return w.contains(QStringLiteral("灸 肩")); }));

        const QString folder = qEnvironmentVariable("QUENLAR_TEST_OUTPUT", m.db.folder());
        const QString pdf = QDir(folder).filePath(QStringLiteral("itemised_receipt_%1.pdf").arg(engine));
        QVERIFY(WritePdf(doc, pdf));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm is not installed: the PDF is not rendered");
        const QString png = pdf.chopped(4);
        QCOMPARE(QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                              pdf, png}),
                 0);
        QVERIFY(QFileInfo(png + QStringLiteral(".png")).size() > 1000);
    }
};

QTEST_MAIN(TestItemisedReceiptWindows)
#include "tst_itemised_receipt_windows_db.moc"
