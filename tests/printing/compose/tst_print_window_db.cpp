#include "printing/compose/PrintWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "printing/compose/ReceiptNumbering.h"
#include "platform/db/DbSession.h"
#include "printing/definitions/PrintTemplates.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace quenlar;

namespace {

QString receiptParameter(const QString &kind, bool check = false)
{
    PrintParameter p;
    p.kind = kind;
    p.shape = check ? PrintParameter::Shape::Preview : PrintParameter::Shape::Document;
    p.definition = DefaultPrintDefinition(kind);
    return WritePrintParameter(p);
}

QString threeRecords()
{
    PrintRecordData data;
    for (int i = 0; i < 3; ++i) {
        PrintRecord r;
        r.variables = {{QStringLiteral("氏名"), QStringLiteral("患者%1").arg(i)}, {QStringLiteral("金額"), QStringLiteral("1,000")}};
        data.records << r;
    }
    // Two sheets of three receipts would need four records; these need one page.
    return WritePrintRecordData(data);
}

qint64 addTreatment(DbSession &s)
{
    return s.insertReturning(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline) VALUES (1, 20250615)"), {},
                             QStringLiteral("sejyutuid"));
}

} // namespace

class TestPrintWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WindowFixture> m_fixture;
    PrintRequest m_job;   // what the window under test is handed
    DbSession m_noDatabase;

    // The context of a job printed without a database.
    WindowContext withoutDatabase() { return WindowContext{m_noDatabase, kihon, loginSession, DBSeti}; }

    // The message boxes shown (questions are answered yes and not counted).
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &box : m_fixture->dialogs->shown)
            if (!box.isQuestion)
                texts << box.text;
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        m_job = {};
        m_fixture = std::make_unique<test::WindowFixture>();
        m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
        SetClientSettingDefaults(kihon);
        kihon.directPrint = false;
        kihon.printDialog = false;
        kihon.printZoom = 0;
        TinsatuF::setDirectPrintSink({});
    }
    void cleanup() { m_fixture.reset(); }

    void previewPagesZoomAndButtons()
    {
        m_job.parameterText = receiptParameter(QStringLiteral("タックシール"));
        QString handOver;
        PrintRecordData data;
        for (int i = 0; i < 13; ++i) {
            PrintRecord r;
            r.variables = {{QStringLiteral("namae1"), QStringLiteral("名%1").arg(i)}};
            data.records << r;
        }
        m_job.recordData = WritePrintRecordData(data);
        kihon.printZoom = 60;
        TinsatuF window(m_job, withoutDatabase());
        QCOMPARE(window.windowTitle(), QStringLiteral(" 印刷プレビュー"));
        QCOMPARE(window.document().pageCount(), 2); // 12 labels a sheet
        QCOMPARE(window.zoom(), 60);
        auto *previous = window.findChild<QPushButton *>(QStringLiteral("Button2"));
        auto *next = window.findChild<QPushButton *>(QStringLiteral("Button3"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        window.command(3);
        QCOMPARE(window.currentPage(), 2);
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled());
        window.command(5);
        QCOMPARE(window.zoom(), 60 + TinsatuF::kZoomStep);
        window.command(150);
        QCOMPARE(window.zoom(), 150);
        QCOMPARE(kihon.printZoom, 150);
        window.close();
    }

    // Opening, the window says its caption and its pages before the control;
    // a job is named after the chosen layout (the PDF's offered file name).
    void saysItselfAndNamesTheJob()
    {
        m_job.parameterText = receiptParameter(QStringLiteral("タックシール"));
        m_job.recordData = threeRecords();
        m_job.layout = PrintJobParameter{QStringLiteral("タックシール"), 9, QStringLiteral("住所/ラベル.v2")};
        TinsatuF window(m_job, withoutDatabase());
        QCOMPARE(window.jobName(), QStringLiteral("住所／ラベル．v2"));
        window.setJobLayout({});
        QCOMPARE(window.jobName(), QStringLiteral("タックシール"));
        m_fixture->speech->spoken.clear();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *print = window.findChild<QPushButton *>(QStringLiteral("Button1"));
        print->setFocus();
        QTRY_VERIFY(!m_fixture->speech->spoken.isEmpty());
        QTest::qWait(100);
        QCOMPARE(m_fixture->speech->spoken.last(), QStringLiteral("印刷プレビュー 1ページ中1ページ 印刷"));
        window.findChild<QPushButton *>(QStringLiteral("Button6"))->setFocus();
        QTRY_COMPARE(m_fixture->speech->spoken.last(), QStringLiteral("終了"));
        window.close();
    }

    // Through the printer dialog to a PDF: the operator hears the pages went
    // out with the focus coming back; a file that cannot be written is said.
    void printerDialogSaysWhatWasPrinted()
    {
        QTemporaryDir folder;
        m_job.parameterText = receiptParameter(QStringLiteral("領収設定"));
        m_job.recordData = threeRecords();
        TinsatuF window(m_job, withoutDatabase());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *print = window.findChild<QPushButton *>(QStringLiteral("Button1"));
        print->setFocus();
        QTRY_VERIFY(!m_fixture->speech->spoken.isEmpty());
        const auto acceptWithFile = [](const QString &path) {
            QTimer::singleShot(200, [path] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
                    name->setText(path);
                dialog->accept();
            });
        };
        const QString pdf = folder.filePath(QStringLiteral("領収書.pdf"));
        acceptWithFile(pdf);
        m_fixture->speech->spoken.clear();
        {
            // The print says its progress, and the focus comes back from the
            // dialog while the pages go out: it is said after, with the pages.
            qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
            auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
            window.command(1);
        }
        QVERIFY(QFileInfo(pdf).size() > 0);
        // With the focus back on the button, or alone when it stays away.
        QTRY_VERIFY(m_fixture->speech->spoken.contains(QStringLiteral("1ページを印刷しました 印刷"))
                    || m_fixture->speech->spoken.contains(QStringLiteral("1ページを印刷しました")));
        QVERIFY2(!m_fixture->speech->spoken.contains(QStringLiteral("印刷")),
                 qPrintable(m_fixture->speech->spoken.join(u'|')));
        QVERIFY(messages().isEmpty());

        acceptWithFile(folder.filePath(QStringLiteral("no/such/folder/x.pdf")));
        window.command(1);
        QCOMPARE(messages(), QStringList{QStringLiteral("印刷できませんでした。プリンターと出力先を確かめてください。")});
        window.close();
    }

    // A job without a layout, or whose pages hold nothing, says so and sends
    // no blank paper to the printer, directly or through the dialog.
    void blankPagesAreNeverPrinted()
    {
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<test::RecordingDialogs>());
        int printed = 0;
        TinsatuF::setDirectPrintSink([&printed](const PrintDocument &) {
            ++printed;
            return true;
        });
        kihon.directPrint = true;
        PrintParameter p;
        p.kind = QStringLiteral("領収設定");
        m_job.parameterText = WritePrintParameter(p);
        m_job.recordData = threeRecords();
        {
            TinsatuF window(m_job, withoutDatabase());
            window.close();
        }
        QCOMPARE(dialogs->messages, QStringList({kNoLayoutMessage}));

        p.definition = DefaultPrintDefinition(p.kind);
        m_job.parameterText = WritePrintParameter(p);
        m_job.recordData.clear();
        {
            TinsatuF window(m_job, withoutDatabase());
            window.close();
        }
        kihon.directPrint = false;
        {
            TinsatuF window(m_job, withoutDatabase());
            window.command(1);
            window.close();
        }
        QCOMPARE(dialogs->messages,
                 QStringList({kNoLayoutMessage, kNothingToPrintMessage, kNothingToPrintMessage}));
        QCOMPARE(printed, 0);
    }

    // A print job whose layout row is missing or lays nothing out is
    // refused before any window opens.
    void jobsWithoutALayoutAreRefused_data() { test::addEngineRows(); }
    void jobsWithoutALayoutAreRefused()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(module, engine);
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<test::RecordingDialogs>());
        const qint64 empty = module.ad4.session().insertReturning(
            QStringLiteral("INSERT INTO set_t (key, s, s1, memo1) VALUES ('印刷設定', 'タックシール', '空', ?)"),
            {QStringLiteral("1=0,基本,用紙=A4")}, QStringLiteral("idno"));
        int opened = 0;
        FormDispatcher::instance().registerRequest<PrintRequest>([&opened](const PrintRequest &) -> QWidget * {
            ++opened;
            return nullptr;
        });
        for (const QString &parameter : {QStringLiteral("タックシール,0,無い"), QStringLiteral("タックシール,%1,空").arg(empty)})
            QVERIFY(!StartPrintJob(PrintJobParameter::fromText(parameter),
                                   QStringLiteral("{1}\r\n[変数]\r\nnamae1=山田\r\n{END}")));
        FormDispatcher::instance().registerForm(PrintRequest::kindWord(), {});
        QCOMPARE(opened, 0);
        QCOMPARE(dialogs->messages, QStringList({kNoLayoutMessage, kNoLayoutMessage}));
    }

    void receiptNumbersAtClose_data() { test::addEngineRows(); }
    void receiptNumbersAtClose()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(module, engine);
        DbSession &s = module.ad4.session();
        const qint64 a = addTreatment(s), b = addTreatment(s), c = addTreatment(s);
        int printed = 0;
        TinsatuF::setDirectPrintSink([&printed](const PrintDocument &) {
            ++printed;
            return true;
        });

        // The window for the job, shown and closed; what it answered.
        auto closeAnswer = [this](const std::function<void(TinsatuF &)> &whileOpen = {}) {
            FormCall call;
            std::optional<FormCallScope> scope(std::in_place, call);
            TinsatuF window(m_job, WindowContext::ofRun());
            scope.reset();
            if (whileOpen)
                whileOpen(window);
            window.close();
            return call.answer<bool>();
        };

        // Direct print of receipts: asked at close, one number for all ids.
        kihon.directPrint = true;
        m_job.receiptIds = {a, b};
        m_job.parameterText = receiptParameter(QStringLiteral("領収設定"));
        m_job.recordData = threeRecords();
        QCOMPARE(closeAnswer([](TinsatuF &window) { QVERIFY(window.askAtClose()); }), std::optional(true));
        QCOMPARE(printed, 1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT ryosyu FROM sejyutu_t WHERE sejyutuid = ?"), {a}).toInt(), 1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT ryosyu FROM sejyutu_t WHERE sejyutuid = ?"), {b}).toInt(), 1);

        // Labels are no receipts: nothing is numbered, nothing answered.
        m_job.receiptIds = {c};
        m_job.parameterText = receiptParameter(QStringLiteral("タックシール"));
        QCOMPARE(closeAnswer(), std::nullopt);
        QCOMPARE(s.scalar(QStringLiteral("SELECT ryosyu FROM sejyutu_t WHERE sejyutuid = ?"), {c}).toInt(), 0);

        // Check mode never prints by itself and never numbers.
        m_job.parameterText = receiptParameter(QStringLiteral("領収設定"), true);
        QCOMPARE(closeAnswer([](TinsatuF &window) { QVERIFY(!window.askAtClose()); }), std::nullopt);
        QCOMPARE(printed, 2); // the labels printed, the preview did not
        QCOMPARE(s.scalar(QStringLiteral("SELECT ryosyu FROM sejyutu_t WHERE sejyutuid = ?"), {c}).toInt(), 0);
        QVERIFY(messages().isEmpty());

        // A treatment of the receipt deleted on another computer before the
        // close: none of them is numbered, the receipt is not recorded, and
        // the operator is told.
        const qint64 d = addTreatment(s);
        m_job.receiptIds = {c, d};
        m_job.parameterText = receiptParameter(QStringLiteral("領収設定"));
        m_job.recordData = threeRecords();
        QCOMPARE(closeAnswer([&](TinsatuF &window) {
                     QVERIFY(window.askAtClose());
                     QCOMPARE(test::runOnAnotherComputer(module.db.params(),
                                                         QStringLiteral("DELETE FROM sejyutu_t WHERE sejyutuid = ?"), {d}),
                              QString());
                 }),
                 std::nullopt);
        QCOMPARE(s.scalar(QStringLiteral("SELECT ryosyu FROM sejyutu_t WHERE sejyutuid = ?"), {c}).toInt(), 0);
        QCOMPARE(messages(), QStringList{QStringLiteral("このデータは他のパソコンで削除されています")});
    }
};

QTEST_MAIN(TestPrintWindow)
#include "tst_print_window_db.moc"
