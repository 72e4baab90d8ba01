/*
 * Tests of the AppContext service registry. ScopedServices guards install fakes through it, and
 * each guard must put back what it displaced when it leaves scope, even when guards nest or one
 * guard replaces the same service twice. Passing nullptr to a setter brings back the real service
 * and returns the one it displaced.
 */
#include "platform/AppContext.h"
#include "support/FakeServices.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestAppContext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void guardsRestoreWhatTheyReplaced()
    {
        // Taken before any guard so the end of the test can check that the real clock is back.
        Clock *real = &AppContext::instance().clock();
        {
            ScopedServices outer;
            FakeClock *first = outer.clock(std::make_unique<FakeClock>(QDate(2019, 4, 30)));
            QCOMPARE(&AppContext::instance().clock(), static_cast<Clock *>(first));
            {
                ScopedServices inner;
                inner.clock(std::make_unique<FakeClock>(QDate(2019, 5, 1)));
                // On exit this guard must restore the outer guard's clock, not the first of its
                // own two replacements.
                inner.clock(std::make_unique<FakeClock>(QDate(2019, 5, 2))); // replaced twice in one guard
                QCOMPARE(AppContext::instance().clock().today(), QDate(2019, 5, 2));
            }
            QCOMPARE(&AppContext::instance().clock(), static_cast<Clock *>(first));
            QCOMPARE(AppContext::instance().clock().today(), QDate(2019, 4, 30));
        }
        QCOMPARE(&AppContext::instance().clock(), real);
        // The restored clock is the live one: its time lies within a minute of the system clock.
        QVERIFY(qAbs(AppContext::instance().clock().now().secsTo(QDateTime::currentDateTime())) < 60);
    }

    void settingNullGivesTheRealService()
    {
        // Returns the service it replaced, so a non-null result shows that a service was already
        // set.
        auto previous = AppContext::instance().setHttp(std::make_unique<FakeHttp>());
        QVERIFY(previous);
        auto fake = AppContext::instance().setHttp(nullptr);
        QVERIFY(dynamic_cast<FakeHttp *>(fake.get()));
        QVERIFY(!dynamic_cast<FakeHttp *>(&AppContext::instance().http()));
    }

    void fakesAnswerAsTold()
    {
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        dialogs->answers << DialogAnswer::Yes << DialogAnswer::Cancel;
        Dialogs &d = AppContext::instance().dialogs();
        QCOMPARE(d.question("削除しますか", "確認"), DialogAnswer::Yes);
        // With no Cancel button offered, the queued Cancel answer is expected to come back as No.
        QCOMPARE(d.question("上書きしますか", "確認", false), DialogAnswer::No); // no Cancel button
        // Both queued answers are used up by now, so the fake falls back to No.
        QCOMPARE(d.question("もう一度", "確認", true), DialogAnswer::No);         // queue empty: default
        d.message("保存しました。", "確認");
        // Each question and each message counts as shown: three questions plus one message make
        // four.
        QCOMPARE(dialogs->shown.size(), 4);
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("保存しました。"));
        QVERIFY(!dialogs->shown.last().isQuestion);

        auto *speech = services.speech(std::make_unique<FakeSpeech>());
        AppContext::instance().speech().stop();
        AppContext::instance().speech().speak("ｳｴﾊｼ");
        // The fake logs a stop call as the marker <stop>, in call order with the spoken texts.
        QCOMPARE(speech->spoken, (QStringList{"<stop>", "ｳｴﾊｼ"}));
    }
};

QTEST_MAIN(TestAppContext)
#include "tst_appcontext.moc"
