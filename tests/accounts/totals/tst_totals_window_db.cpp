// The totals window on both engines: the grid and its totals row, what the
// keys say, the menu commands (a start weekday never changes the totals
// kind), the period dialog and the CSV file it writes.
#include "TotalsPractice.h"

#include "support/WindowFixture.h"

#include "accounts/totals/TotalsForms.h"
#include "accounts/totals/TotalsWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/TextCodec.h"
#include "platform/db/Schema.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// A period dialog that answers with fixed dates.
class Answering : public QDialog
{
public:
    explicit Answering(const PeriodAnswer &answer)
    {
        if (FormCall *call = FormCall::take())
            call->setAnswer(answer);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

void trigger(QMenu *menu, int tag)
{
    for (QAction *item : menu->actions())
        if (item->data().toInt() == tag) {
            item->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no item %1 in %2").arg(tag).arg(menu->objectName())));
}

const QString kJune = QStringLiteral("患者別一覧表 月間 期間 2024年 6月 1日～2024年 6月30日");

} // namespace

class TestTotalsWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> m_fixture;
    FakeDialogs *m_dialogs = nullptr;
    FakeFileChooser *m_chooser = nullptr;

    QStringList said() { return m_fixture->said(); }
    QString lastSaid()
    {
        const QStringList all = said();
        return all.isEmpty() ? QString() : all.last();
    }

    // Month view from Monday 2024-06-10, the window opened for a kind.
    std::unique_ptr<TSyukeiViewF> open(int kind)
    {
        SetClientSettingDefaults(kihon);
        kihon.totalsView = 3;
        kihon.startWeekday = 1;
        kihon.startMonth = 4;
        kihon.enlargementLevel = 1;
        kihon.today = 20240610;
        auto window = std::make_unique<TSyukeiViewF>(TotalsRequest{kind}, WindowContext::ofRun());
        return showActive(window.get()) ? std::move(window) : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10));
        m_dialogs = m_fixture->dialogs;
        m_chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
    }
    void cleanup() { m_fixture.reset(); }

    void gridAndSpeech_data() { addEngineRows(); }
    void gridAndSpeech()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        TotalsPractice practice(m.db.session());
        auto w = open(1);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), kJune);
        QVERIFY(said().contains(kJune));

        SpokenGrid *g = w->Grid1;
        QCOMPARE(g->columnCount(), 9);
        QCOMPARE(g->gridRowCount(), 5);   // titles, three patients, totals
        QCOMPARE(g->cell(2, 1), QStringLiteral("青木,一郎"));
        QCOMPARE(g->cell(2, 2), QStringLiteral("伊藤|花子"));
        QCOMPARE(g->cell(3, 0), QStringLiteral("来院"));
        // The label spans its three columns; the equal totals of num2 and num3 (0, 0) stay apart.
        QCOMPARE(g->columnSpan(3, 0), 3);
        QCOMPARE(g->cell(5, 4), g->cell(6, 4));
        QCOMPARE(g->columnSpan(3, 5), 1);
        QCOMPARE(g->columnSpan(3, 6), 1);
        QCOMPARE(g->cell(8, 4), QStringLiteral("8200"));
        QVERIFY(w->csvg->isEnabled());

        const QString aoki = QString::number(practice.aoki);
        g->setFocus();
        g->setGridCursor(0, 1);
        QTest::keyClick(g, Qt::Key_Left);
        QCOMPARE(lastSaid(), QStringLiteral("ﾋﾀﾞﾘﾊｼ アイディー ") + aoki);
        QTest::keyClick(g, Qt::Key_Up);
        QVERIFY(lastSaid().startsWith(QStringLiteral("ｳｴﾊｼ   アイディー ") + aoki + QStringLiteral(" フリガナ ｱｵｷ 氏名 青木,一郎 来院 1")));
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(lastSaid(), QStringLiteral("フリガナ ｱｵｷ"));
        QCOMPARE(g->gridColumn(), 1);
        // Home goes where it says it goes.
        QTest::keyClick(g, Qt::Key_Home);
        QVERIFY(lastSaid().startsWith(QStringLiteral("ﾋﾀﾞﾘﾊｼ")));
        QCOMPARE(g->gridColumn(), 0);
        QTest::keyClick(g, Qt::Key_Right);

        // The totals row: one label, Right from it goes to 来院 and the cursor goes along.
        g->setGridCursor(0, 4);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(lastSaid(), QStringLiteral("ｼﾀﾊｼ  患者別合計 来院 4 施術料 8000 物販 0 その他金額 0 割引 200 合計 8200"));
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(lastSaid(), QStringLiteral("来院 4"));
        QCOMPARE(g->gridColumn(), 3);
        QTest::keyClick(g, Qt::Key_Left);
        QCOMPARE(lastSaid(), QStringLiteral("アイディー 患者別合計"));
        QCOMPARE(g->gridColumn(), 0);

        // A month without records: one empty row, nothing to write.
        QTest::keyClick(g, Qt::Key_PageDown);
        QVERIFY(w->windowTitle().contains(QStringLiteral("2024年 7月 1日～2024年 7月31日")));
        QCOMPARE(w->dataRows(), 1);   // the record of 2024-07-01
        QTest::keyClick(g, Qt::Key_PageDown);
        QCOMPARE(w->dataRows(), 0);
        QCOMPARE(g->gridRowCount(), 2);
        QVERIFY(!w->csvg->isEnabled());
        said();
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(lastSaid(), QStringLiteral("ｳｴﾊｼ 登録なし"));
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(lastSaid(), QStringLiteral("登録なし"));
    }

    // A long totals says it started and its end; Esc gives it up and the
    // grid keeps the totals it showed.
    void longTotalsHeardAndGivenUp_data() { addEngineRows(); }
    void longTotalsHeardAndGivenUp()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        TotalsPractice practice(m.db.session());
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        auto w = open(1);
        QVERIFY(w);
        const QStringList opening = said();
        QVERIFY2(opening.contains(QStringLiteral("集計を開始します。エスケープキーで中止できます。")),
                 qPrintable(opening.join(u'|')));
        // The figure comes from the engine as its statement runs: a month
        // of four records is summed before there is one to say.
        QVERIFY(opening.contains(QStringLiteral("集計が完了しました")));
        QCOMPARE(w->windowTitle(), kJune);

        SpokenGrid *g = w->Grid1;
        const QString total = g->cell(8, 4);
        g->setFocus();
        QCoreApplication::postEvent(qApp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QTest::keyClick(g, Qt::Key_PageDown);
        QCOMPARE(said().last(), QStringLiteral("集計を中止しました"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), kJune);
        QCOMPARE(g->cell(8, 4), total);
        QVERIFY(m_dialogs->shown.isEmpty());
    }

    void commands_data() { addEngineRows(); }
    void commands()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        TotalsPractice practice(m.db.session());
        {
            auto staff = open(3);
            QVERIFY(staff);
            QVERIFY(staff->windowTitle().startsWith(QStringLiteral("担当別一覧表")));
            QCOMPARE(staff->Grid1->cell(0, 3), QStringLiteral("担当合計"));
        }
        auto w = open(1);
        QVERIFY(w);
        QVERIFY(w->sort0->menuAction()->isVisible());
        QVERIFY(!w->syukeisyug->menuAction()->isVisible());

        // 月曜日 shares Tag 32 with 担当別: it sets the start weekday alone.
        trigger(w->kijunyoubig, 32);
        QCOMPARE(w->totalsKind(), 1);
        QCOMPARE(kihon.startWeekday, 2);
        // ５月 shares Tag 43 with 施術: the detail kind stays.
        trigger(w->SyukeiTukiHen, 43);
        QCOMPARE(w->detailKind(), 1);
        QCOMPARE(kihon.startMonth, 5);

        trigger(w->sort0, 41);
        QCOMPARE(w->Grid1->cell(2, 1), QStringLiteral("伊藤|花子"));
        trigger(w->syubetu0, 31);
        QCOMPARE(w->totalsKind(), 2);
        QVERIFY(!w->sort0->menuAction()->isVisible());
        QVERIFY(w->syukeisyug->menuAction()->isVisible());
        trigger(w->syukeisyug, 44);
        QCOMPARE(w->Grid1->cell(1, 2), QStringLiteral("登録なし"));
        QCOMPARE(w->Grid1->cell(1, 0), QStringLiteral("明細"));

        // The period dialog's dates; the jumps wait for another view.
        auto &dispatcher = FormDispatcher::instance();
        std::optional<PeriodRequest> asked;
        dispatcher.registerRequest<PeriodRequest>([&asked](const PeriodRequest &request) -> QWidget * {
            asked = request;
            return new Answering({20240610, 20240615});
        });
        w->hensyu(25, QString());
        dispatcher.registerForm(PeriodRequest::kindWord(), {});
        QCOMPARE(asked, PeriodRequest{});   // two dates, no patients
        QVERIFY(w->windowTitle().endsWith(QStringLiteral("2024年 6月10日～2024年 6月15日")));
        QVERIFY(!w->hizukehen->isEnabled());
        QCOMPARE(w->dataRows(), 2);

        // Ctrl+F1 steps the view, from the year round to the day.
        w->Grid1->setFocus();
        w->hensyu(24, QString());
        QVERIFY(w->hizukehen->isEnabled());
        QTest::keyClick(w->Grid1, Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(kihon.totalsView, 1);
        QCOMPARE(w->windowTitle(), QStringLiteral("施術別一覧表 日間 期間 2024年 6月10日"));

        // F6 at the last level goes round to the first.
        w->hensyu(58, QString());
        said();
        QTest::keyClick(w->Grid1, Qt::Key_F6);
        QCOMPARE(kihon.enlargementLevel, 1);
        QCOMPARE(lastSaid(), QStringLiteral("拡大　標準に変更 "));
    }

    void csvExport_data() { addEngineRows(); }
    void csvExport()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        TotalsPractice practice(m.db.session());
        auto w = open(1);
        QVERIFY(w);
        QTemporaryDir dir;
        m_chooser->fileAnswer = dir.filePath(QStringLiteral("totals"));
        w->hensyu(1, QString());

        const QString path = dir.filePath(QStringLiteral("totals.csv"));
        QCOMPARE(m_dialogs->shown.last().text, path + QStringLiteral("に書き出しを完了しました。"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));   // CP932, not UTF-8
        const QStringList lines = decodeSystemText(bytes).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 6);   // titles, three patients, totals, and the end of the last line
        QCOMPARE(lines.at(0), QStringLiteral(R"("ID","フリガナ","氏名","来院","施術料","物販","その他金額","割引","合計")"));
        QCOMPARE(lines.at(1), QStringLiteral(R"("%1","ｱｵｷ","青木,一郎","1","2500","0","0","100","2600")").arg(practice.aoki));
        QCOMPARE(lines.at(2).section(u',', 2, 2), QStringLiteral(R"("伊藤|花子")"));
        QCOMPARE(lines.at(4), QStringLiteral(R"("患者別合計","患者別合計","患者別合計","4","8000","0","0","200","8200")"));
        QVERIFY(lines.at(5).isEmpty());

        // A name with its own suffix is kept; quotes inside a name are doubled.
        m.db.session().exec(QStringLiteral("UPDATE user_t SET namae1=? WHERE kkid=?"),
                            {QStringLiteral("上田 \"ﾀﾞｲ\""), practice.ueda});
        w->hensyu(40, QString());
        m_chooser->fileAnswer = dir.filePath(QStringLiteral("list.txt"));
        w->hensyu(1, QString());
        QFile second(dir.filePath(QStringLiteral("list.txt")));
        QVERIFY(second.open(QIODevice::ReadOnly));
        QVERIFY(decodeSystemText(second.readAll()).contains(QStringLiteral(R"("上田 ""ﾀﾞｲ""")")));
    }

    // Opened through the dispatcher with a context of another database, the
    // window totals that database's treatments, not the run's.
    void totalsOfTheContextsDatabase_data() { addEngineRows(); }
    void totalsOfTheContextsDatabase()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        QUENLAR_OPEN_TEST_DB(other, engine);
        schema::createLastingTables(other.session());
        TotalsPractice practice(other.session());
        SetClientSettingDefaults(kihon);
        kihon.totalsView = 3;
        kihon.startWeekday = 1;
        kihon.startMonth = 4;
        kihon.today = 20240610;
        registerTotalsWindow();
        GivenContext given(other.session());
        auto &dispatcher = FormDispatcher::instance();
        QString title;
        int rows = -1;
        whenShown<TSyukeiViewF>(this, [&](TSyukeiViewF *window) {
            title = window->windowTitle();
            rows = window->dataRows();
            window->close();
        });
        dispatcher.open(TotalsRequest{1});
        QCOMPARE(title, kJune);
        QCOMPARE(rows, 3);
    }
};

QTEST_MAIN(TestTotalsWindow)
#include "tst_totals_window_db.moc"
