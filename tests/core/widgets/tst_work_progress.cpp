// What a long command says and how Esc ends it: a quick one says nothing, a
// long one its start, figures and end; during its reports keys reach no
// window and timers wait, and Esc gives the work up.
#include "support/FakeServices.h"

#include "core/widgets/WorkProgress.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// A window that counts the keys it gets.
class KeyCounter : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

} // namespace

class TestWorkProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whatIsSaid_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("quick work is silent") << QByteArray() << qint64(4) << QStringList{};
        QTest::newRow("long work") << QByteArray("0") << qint64(4)
                                   << QStringList{"抽出を開始します。エスケープキーで中止できます。",
                                                  "抽出中 25パーセント", "抽出中 50パーセント", "抽出中 75パーセント",
                                                  "抽出が完了しました"};
        // Rows counted while their number is not known yet: the count, as it grows.
        QTest::newRow("total not known") << QByteArray("0") << qint64(0)
                                         << QStringList{"抽出を開始します。エスケープキーで中止できます。",
                                                        "抽出中 1件", "抽出中 2件", "抽出中 3件", "抽出中 4件",
                                                        "抽出が完了しました"};
    }
    void whatIsSaid()
    {
        QFETCH(QByteArray, after);
        QFETCH(qint64, total);
        QFETCH(QStringList, spoken);
        ScopedServices services;
        auto *speech = services.speech(std::make_unique<FakeSpeech>());
        if (!after.isEmpty())
            qputenv("QUENLAR_PROGRESS_AFTER_MS", after);
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        {
            WorkProgress progress(QStringLiteral("抽出"));
            for (int done = 1; done <= 4; ++done) {
                progress.report(done, total);
                progress.report(done, total); // no news: nothing said again
            }
            progress.finish();
        }
        QCOMPARE(speech->spoken, spoken);
    }

    void escapeGivesUpAndNothingElseRuns()
    {
        ScopedServices services;
        auto *speech = services.speech(std::make_unique<FakeSpeech>());
        KeyCounter window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int ticks = 0;
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start();
        WorkProgress progress(QStringLiteral("集計"));
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
        progress.report(1, 10);
        QCOMPARE(window.keys, 0);
        QCOMPARE(ticks, 0);
        QTest::qWait(60); // the reports paint at most every 50 ms
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QVERIFY_THROWS_EXCEPTION(WorkCancelled, progress.report(2, 10));
        QCOMPARE(window.keys, 0);
        progress.cancelled();
        QCOMPARE(speech->spoken.last(), QStringLiteral("集計を中止しました"));
        // Afterwards the timer runs again.
        QTRY_VERIFY(ticks > 0);
    }
};

QTEST_MAIN(TestWorkProgress)
#include "tst_work_progress.moc"
