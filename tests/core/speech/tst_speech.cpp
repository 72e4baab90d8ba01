// Speech: the wrapper, the delayed speech of announcements and the back ends.

#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "platform/speech/SpeechBackends.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

using quenlar::RecordingSpeech;
using quenlar::ScopedServices;
using quenlar::VoiceQueue;

class TstSpeech : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void speakAndStopGoThroughTheService()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        Speak(QStringLiteral("はい"));
        StopSpeech();
        Speak(QString());
        QCOMPARE(rec->events(), (QStringList{QStringLiteral("はい"), QStringLiteral("<stop>"), QString()}));
        QCOMPARE(rec->entries().at(2).isStop, false); // an empty text is still spoken
    }

    void burstSpeaksOnlyTheLastTextOnce()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        VoiceQueue queue;
        QElapsedTimer clock;
        clock.start();
        queue.Voice(QStringLiteral("一"));
        queue.Voice(QStringLiteral("二"));
        queue.Voice(QStringLiteral("三"));
        QVERIFY(clock.elapsed() < 10);
        QVERIFY(rec->entries().isEmpty()); // nothing at once
        QTRY_COMPARE_WITH_TIMEOUT(rec->spokenTexts().size(), 1, 2000);
        QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rec->spokenTexts(), QStringList{QStringLiteral("三")});
        QTest::qWait(150);
        QCOMPARE(rec->spokenTexts().size(), 1); // once only
        QVERIFY(!queue.isArmed());
        QCOMPARE(queue.pendingText(), QStringLiteral("三"));
    }

    void laterCallsDoNotRestartTheTimer()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        VoiceQueue queue;
        QElapsedTimer clock;
        clock.start();
        // Calls every 10 ms for 200 ms: a restarting timer would never fire.
        while (clock.elapsed() < 200) {
            queue.Voice(QString::number(clock.elapsed()));
            QTest::qWait(10);
        }
        QVERIFY(rec->spokenTexts().size() >= 2);
    }

    void stopBeforeTheTickStillSpeaksThePendingText()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        VoiceQueue queue;
        queue.Voice(QStringLiteral("患者"));
        StopSpeech();
        QTRY_COMPARE_WITH_TIMEOUT(rec->spokenTexts().size(), 1, 2000);
        QCOMPARE(rec->events(), (QStringList{QStringLiteral("<stop>"), QStringLiteral("患者")}));
    }

    void rearmSpeaksThePendingTextAgain()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        VoiceQueue queue;
        queue.Voice(QStringLiteral("白黒"));
        queue.Timer1Timer();
        QVERIFY(!queue.isArmed());
        queue.rearm();
        QVERIFY(queue.isArmed());
        queue.Timer1Timer();
        QCOMPARE(rec->spokenTexts(), (QStringList{QStringLiteral("白黒"), QStringLiteral("白黒")}));
    }

    void currentQueueIsTheLatestAlive()
    {
        VoiceQueue &shared = VoiceQueue::current();
        {
            VoiceQueue owned;
            QCOMPARE(&VoiceQueue::current(), &owned);
        }
        QCOMPARE(&VoiceQueue::current(), &shared);
    }

    void traceLogWritesOneLineEachAndPassesOn()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("speech.log"));
        auto inner = std::make_unique<RecordingSpeech>();
        RecordingSpeech *rec = inner.get();
        {
            quenlar::SpeechTraceLog log(file, std::move(inner));
            log.speak(QStringLiteral("一行目\r\n二行目"));
            log.stop();
            log.speak(QString());
            QCOMPARE(rec->events(), (QStringList{QStringLiteral("一行目\r\n二行目"), QStringLiteral("<stop>"), QString()}));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QString stamp = QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
        QVERIFY(QRegularExpression(stamp + QStringLiteral("speak 一行目 二行目$")).match(lines.at(0)).hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("stop$")).match(lines.at(1)).hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("speak $")).match(lines.at(2)).hasMatch());
    }

    void traceLogWrapsTheBackEndWhenAsked()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("trace.log"));
        qputenv("QUENLAR_SPEECH_LOG", QByteArray());
        auto plain = quenlar::withSpeechLog(std::make_unique<RecordingSpeech>());
        QVERIFY(dynamic_cast<RecordingSpeech *>(plain.get()));

        qputenv("QUENLAR_SPEECH_LOG", file.toLocal8Bit());
        auto traced = quenlar::withSpeechLog(std::make_unique<RecordingSpeech>());
        qputenv("QUENLAR_SPEECH_LOG", QByteArray());
        auto *log = dynamic_cast<quenlar::SpeechTraceLog *>(traced.get());
        QVERIFY(log && log->isOpen());
        traced->speak(QStringLiteral("記録"));
        QCOMPARE(static_cast<RecordingSpeech *>(log->inner())->spokenTexts(), QStringList{QStringLiteral("記録")});
        QVERIFY(QFileInfo(file).size() > 0);
    }

    void missingSpeechLibraryLeavesSpeechSilent()
    {
        quenlar::SpeechDispatcherSpeech speech("libquenlar-no-such-speech.so.0");
        QVERIFY(!speech.isAvailable());
        QVERIFY(speech.failure().contains(QStringLiteral("libquenlar-no-such-speech.so.0")));
        speech.speak(QStringLiteral("無音"));
        speech.stop();
    }

    void traceLogAppends()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("speech.log"));
        quenlar::SpeechTraceLog(file, nullptr).speak(QStringLiteral("a"));
        quenlar::SpeechTraceLog(file, nullptr).speak(QStringLiteral("b"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 2);
    }
};

QTEST_MAIN(TstSpeech)
#include "tst_speech.moc"
