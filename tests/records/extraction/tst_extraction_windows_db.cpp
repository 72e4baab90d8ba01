// The extraction windows over the fixture practice: the simple extraction's
// outcomes (no hit, the list opened with its parameters, a database error
// shown and spoken with the window left open) and the detailed extraction's
// messages and hand-over to the result list, which lists the hits.

#include "support/DataTablePractice.h"
#include "support/FakeServices.h"
#include "support/ModuleFixture.h"
#include "support/WindowTestHelpers.h"

#include "core/dialogs/FormDispatcher.h"
#include "platform/TextCodec.h"
#include "records/extraction/ExtractionWindows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

QStringList g_opened;

// A stand-in for the windows the extraction opens: records kind and parameters.
void registerStandIn(const QString &kind)
{
    FormDispatcher::instance().registerForm(kind, [kind] {
        g_opened << kind + u'|' + ExchangeString;
        auto *w = new QWidget;
        QTimer::singleShot(0, w, &QWidget::close);
        return w;
    });
}

void prepare(ConnectedModule &m)
{
    kihon = TKihon{};
    SetClientSettingDefaults(kihon);
    kihon.connected = true;
    kihon.extractionWorkTable = QStringLiteral("tyusyutu_1");
    kihon.patientQuickSearchFields = QStringLiteral("furigana1;kani");
    setDataTableDefinitions();
    for (mmc &f : TeigiGdat[1].fields)
        f.extraction = f.fieldName == u"kadouchk" || f.fieldName == u"namae1";
    fillDataTablePractice(m.db.session());
    g_opened.clear();
}

void pressEnter(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

class TestExtractionWindows : public QObject
{
    Q_OBJECT

    ScopedServices *m_services = nullptr;
    FakeSpeech *m_speech = nullptr;
    FakeDialogs *m_dialogs = nullptr;

private Q_SLOTS:
    void init()
    {
        m_services = new ScopedServices;
        m_speech = m_services->speech(std::make_unique<FakeSpeech>());
        m_dialogs = m_services->dialogs(std::make_unique<FakeDialogs>());
        m_services->clock(std::make_unique<FakeClock>(QDate(2024, 4, 1)));
    }
    void cleanup()
    {
        delete m_services;
        m_services = nullptr;
    }

    void registered()
    {
        registerExtractionWindows();
        for (const char *kind : {"簡易抽出", "抽出入力", "抽出一覧表"})
            QVERIFY(FormDispatcher::instance().isRegistered(QString::fromUtf8(kind)));
    }

    void quickExtractionOutcomes_data() { addEngineRows(); }
    void quickExtractionOutcomes()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        prepare(m);
        registerStandIn(QStringLiteral("抽出一覧表"));

        {
            auto w = openWindow<TDKanityusyutuinputF>(QStringLiteral("[設定]\r\ngindex=1"));
            QVERIFY(w);
            auto *edit = w->findChild<QLineEdit *>(QStringLiteral("furigana1"));
            QVERIFY(edit);
            edit->setFocus();
            edit->setText(QStringLiteral("ん"));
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
            QCOMPARE(g_opened, QStringList{QStringLiteral("抽出一覧表|[設定]\r\ngindex=1\r\n命令=患者簡易\r\n種別=簡易抽出一覧表")});
            QVERIFY(kihon.quickExtractionActive);
            QCOMPARE(kihon.handOverNumber, 1);
        }
        {
            // A work-table name that is refused: said, shown, and the window stays.
            kihon.extractionWorkTable = QStringLiteral("user_t");
            const int shownBefore = m_dialogs->shown.size();
            auto w = openWindow<TDKanityusyutuinputF>(QStringLiteral("[設定]\r\ngindex=1"));
            QVERIFY(w);
            auto *kana = w->findChild<QTableWidget *>(QStringLiteral("kani"));
            QVERIFY(kana);
            kana->setFocus();
            pressEnter(kana);
            QCOMPARE(m_dialogs->shown.size(), shownBefore + 1);
            QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("確認"));
            QVERIFY(w->isVisible());
        }
    }

    void detailedExtraction_data() { addEngineRows(); }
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

        auto *name = w->findChild<QLineEdit *>(QStringLiteral("namae1"));
        QVERIFY(name);
        name->setText(QStringLiteral("該当なし"));
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("抽出データがありません"));

        name->clear();
        auto *check = w->findChild<QComboBox *>(QStringLiteral("kadouchk"));
        QVERIFY(check);
        check->setCurrentIndex(1);
        QTest::keyClick(w.get(), Qt::Key_F5);
        QCOMPARE(g_opened, QStringList{QStringLiteral("抽出一覧表|[設定]\r\ngindex=1\r\n対象=患者\r\n命令=抽出")});

        // The list shows the active patients of the work table.
        ExchangeString = QStringLiteral("[設定]\r\ngindex=1\r\n対象=患者\r\n命令=抽出");
        TM_TyusyutuItiranF list;
        auto *grid = list.findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QVERIFY(grid);
        const int active = m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kadouchk = ?"), {true}).toInt();
        QVERIFY(active > 0);
        QCOMPARE(grid->rowCount(), active);
        QCOMPARE(list.windowTitle(), QStringLiteral("詳細抽出　患者 ") + QString::number(active) + QStringLiteral("件"));

        // The marked rows go to the CSV file; ".csv" is added to a bare name.
        QTemporaryDir dir;
        auto *chooser = m_services->fileChooser(std::make_unique<FakeFileChooser>());
        chooser->fileAnswer = dir.filePath(QStringLiteral("hits"));
        m_dialogs->answers << DialogAnswer::Yes;
        QVERIFY(showActive(&list));
        grid->setFocus();
        grid->setCurrentCell(0, 1);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("C1"));
        QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("書出し完了"));
        bool read = false;
        const QStringList lines = readSystemTextFile(dir.filePath(QStringLiteral("hits.csv")), &read)
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(read);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1), QStringLiteral("1,\"") + grid->item(0, 1)->text() + QStringLiteral("\",\"●\""));
    }
};

QTEST_MAIN(TestExtractionWindows)
#include "tst_extraction_windows_db.moc"
