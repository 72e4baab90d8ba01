// Speech: the wrapper, the delayed speech of announcements and the back ends.

#include "support/SilentServers.h"

#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/SpokenWindow.h"
#include "platform/speech/SpeechBackends.h"

#include <QLocalServer>
#include <QLocalSocket>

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

// Test slots for the Speak and StopSpeech wrappers, VoiceQueue's delayed announcements, the trace
// log and the speech-dispatcher back end; most tests install a RecordingSpeech through
// ScopedServices so every call can be read back in order.
class TstSpeech : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Speak and StopSpeech reach the installed back end in call order; the recorder lists a stop
    // as "<stop>" and an empty text as an empty string, so entry 2 is told apart from a stop by
    // isStop, not by its text.
    void speakAndStopGoThroughTheService()
    {
        ScopedServices services;
        // services.speech takes the recorder and hands back a raw pointer, used while services is
        // alive.
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        Speak(QStringLiteral("はい"));
        StopSpeech();
        Speak(QString());
        QCOMPARE(rec->events(), (QStringList{QStringLiteral("はい"), QStringLiteral("<stop>"), QString()}));
        QCOMPARE(rec->entries().at(2).isStop, false); // an empty text is still spoken
    }

    // Words kept for the next text survive a stop and go in front of it,
    // in the order kept; kept with nothing said after them, they are said
    // alone a moment later, once.
    void keptWordsGoInFrontOfTheNextText()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        SayBeforeNext(QStringLiteral("取り込みが完了しました"));
        SayBeforeNext(QStringLiteral("2件取り込みました"));
        // SayBeforeNext alone reaches the back end with nothing; the kept words wait for a stop or
        // a speak.
        QVERIFY(rec->entries().isEmpty());
        StopSpeech();
        Speak(QStringLiteral("データ表"));
        Speak(QStringLiteral("フリガナ"));
        // The stop goes out first, then both kept texts and "データ表" joined by single spaces as one
        // speech; "フリガナ" goes alone because the kept words were used up.
        QCOMPARE(rec->events(), (QStringList{QStringLiteral("<stop>"),
                                             QStringLiteral("取り込みが完了しました 2件取り込みました データ表"),
                                             QStringLiteral("フリガナ")}));
        rec->clear();
        SayBeforeNext(QStringLiteral("抽出が完了しました"));
        StopSpeech();
        // With no text after them, the kept words arrive alone after the stop, polled for up to
        // 5000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(rec->events(), (QStringList{QStringLiteral("<stop>"), QStringLiteral("抽出が完了しました")}),
                                  5000);
        // The extra 200 ms shows no later tick says the kept words a second time.
        QTest::qWait(200);
        QCOMPARE(rec->spokenTexts().size(), 1);
    }

    // Words spoken at once go out before an announcement still waiting for
    // its tick would: the older one (a menu's words before Return opened a
    // window, a field's value before Tab said the next field) is dropped,
    // never said after them.
    void spokenWordsDropAnOlderAnnouncement()
    {
        ScopedServices services;
        auto *rec = services.speech(std::make_unique<RecordingSpeech>());
        VoiceQueue queue;
        queue.Voice(QStringLiteral("設定 メニュー"));
        StopSpeech();
        Speak(QStringLiteral("定義設定"));
        // Three delay periods give the queued "設定 メニュー" time to fire had it not been dropped; only
        // the stop and the direct text may appear.
        QTest::qWait(VoiceQueue::kDelayMs * 3);
        QCOMPARE(rec->events(), (QStringList{QStringLiteral("<stop>"), QStringLiteral("定義設定")}));
        // An announcement made after the words is said after them.
        queue.Voice(QStringLiteral("10時30分"));
        // QTRY_COMPARE polls, so the new announcement is awaited through its delay and must come
        // after "定義設定".
        QTRY_COMPARE(rec->spokenTexts(), (QStringList{QStringLiteral("定義設定"), QStringLiteral("10時30分")}));
    }

    // Three calls inside 10 ms form one burst: nothing is said at once, only the last text is
    // said, once, and not before 45 ms have passed.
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
        // After firing, the queue is no longer armed but keeps the last text as pendingText.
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
        // At least two texts within 200 ms of calls 10 ms apart show the tick comes from the first
        // call and is not pushed back by each later one.
        QVERIFY(rec->spokenTexts().size() >= 2);
    }

    // StopSpeech does not cancel a queued announcement: the stop is recorded first and "患者"
    // follows when the tick comes.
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
        // Calling Timer1Timer directly fires the tick without waiting; rearm then arms it again
        // with the kept text, so "白黒" is said twice.
        queue.Timer1Timer();
        QVERIFY(!queue.isArmed());
        queue.rearm();
        QVERIFY(queue.isArmed());
        queue.Timer1Timer();
        QCOMPARE(rec->spokenTexts(), (QStringList{QStringLiteral("白黒"), QStringLiteral("白黒")}));
    }

    // current() gives the latest VoiceQueue still alive; once that one is destroyed, the one
    // returned before is current again.
    void currentQueueIsTheLatestAlive()
    {
        VoiceQueue &shared = VoiceQueue::current();
        {
            VoiceQueue owned;
            QCOMPARE(&VoiceQueue::current(), &owned);
        }
        QCOMPARE(&VoiceQueue::current(), &shared);
    }

    // SpeechTraceLog passes each call on unchanged, so the recorder keeps the CR LF, while the
    // file gets one line per call.
    void traceLogWritesOneLineEachAndPassesOn()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("speech.log"));
        auto inner = std::make_unique<RecordingSpeech>();
        RecordingSpeech *rec = inner.get();
        {
            // The inner block ends the log's lifetime before the file is opened for reading.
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
        // Each line starts with a date, a time with milliseconds, and a space.
        const QString stamp = QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
        // The line break inside the text is written as a single space so a call stays on one line;
        // an empty speak leaves "speak " with a trailing space.
        QVERIFY(QRegularExpression(stamp + QStringLiteral("speak 一行目 二行目$")).match(lines.at(0)).hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("stop$")).match(lines.at(1)).hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("speak $")).match(lines.at(2)).hasMatch());
    }

    // withSpeechLog returns the back end as it is when QUENLAR_SPEECH_LOG is empty, and wraps it
    // in SpeechTraceLog when the variable names a file.
    void traceLogWrapsTheBackEndWhenAsked()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("trace.log"));
        qputenv("QUENLAR_SPEECH_LOG", QByteArray());
        auto plain = quenlar::withSpeechLog(std::make_unique<RecordingSpeech>());
        QVERIFY(dynamic_cast<RecordingSpeech *>(plain.get()));

        qputenv("QUENLAR_SPEECH_LOG", file.toLocal8Bit());
        auto traced = quenlar::withSpeechLog(std::make_unique<RecordingSpeech>());
        // The variable is cleared at once so the setting does not reach later back ends.
        qputenv("QUENLAR_SPEECH_LOG", QByteArray());
        auto *log = dynamic_cast<quenlar::SpeechTraceLog *>(traced.get());
        QVERIFY(log && log->isOpen());
        traced->speak(QStringLiteral("記録"));
        // inner() returns the wrapped back end, cast back to reach the recorder.
        QCOMPARE(static_cast<RecordingSpeech *>(log->inner())->spokenTexts(), QStringList{QStringLiteral("記録")});
        QVERIFY(QFileInfo(file).size() > 0);
    }

    // A library that cannot be loaded leaves the back end unavailable with the library named in
    // failure(); speak and stop must still return.
    void missingSpeechLibraryLeavesSpeechSilent()
    {
        quenlar::SpeechDispatcherSpeech speech("libquenlar-no-such-speech.so.0");
        QVERIFY(!speech.isAvailable());
        QVERIFY(speech.failure().contains(QStringLiteral("libquenlar-no-such-speech.so.0")));
        speech.speak(QStringLiteral("無音"));
        speech.stop();
    }

    // A speech daemon that takes the connection and never answers: nothing
    // waits on it. The window is up and handles keys at once, the trace
    // is written as always, the daemon is given up, and once it has gone
    // away it is tried again after the retry time.
    void silentDaemonFreezesNothing()
    {
        QTemporaryDir dir;
        const QString socketPath = dir.filePath(QStringLiteral("speechd.sock"));
        // SPEECHD_ADDRESS below points libspeechd at this socket in a temporary directory.
        QLocalServer daemon; // accepts, never answers
        QVERIFY(daemon.listen(socketPath));
        QList<QLocalSocket *> accepted;
        // Every accepted connection is kept, so the count of connections made can be checked
        // later.
        connect(&daemon, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *client = daemon.nextPendingConnection())
                accepted << client;
        });
        const QByteArray oldAddress = qgetenv("SPEECHD_ADDRESS");
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socketPath));
        const QString trace = dir.filePath(QStringLiteral("trace.log"));
        qputenv("QUENLAR_SPEECH_LOG", QFile::encodeName(trace));

        QElapsedTimer span;
        span.start();
        ScopedServices services;
        auto dispatcher = std::make_unique<quenlar::SpeechDispatcherSpeech>("libspeechd.so.2", 300, 1000, 300);
        // Without libspeechd the test is skipped.
        if (!dispatcher->isAvailable())
            QSKIP("libspeechd is not installed");
        quenlar::SpeechDispatcherSpeech *speech = dispatcher.get();
        // QUENLAR_SPEECH_LOG names the trace file here, so the dispatcher is wrapped in the trace
        // log; the raw pointer speech still reaches givenUp and failure.
        services.speech(quenlar::withSpeechLog(std::move(dispatcher)));
        qputenv("QUENLAR_SPEECH_LOG", QByteArray());
        SpokenDialog window(QStringLiteral("TestF"), QString());
        window.show();
        Speak(QStringLiteral("一"));
        Speak(QStringLiteral("二"));
        StopSpeech();
        Speak(QStringLiteral("三"));
        quenlar::test::KeyLatency keys;
        // Keys are driven into the window while span is under 1500 ms; at least 10 must be handled
        // and the worst delay must stay under 1000 ms.
        keys.drive(&window, [&] { return span.elapsed() < 1500; }, 3000);
        QVERIFY(keys.handled >= 10);
        QVERIFY2(keys.worst < 1000, qPrintable(QString::number(keys.worst)));
        // Only after that must the back end give up, with "does not answer" in its failure text.
        QTRY_VERIFY(speech->givenUp());
        QVERIFY2(speech->failure().contains(QStringLiteral("does not answer")), qPrintable(speech->failure()));

        // The trace: every call, in order, as it was made.
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QByteArray &l : file.readAll().split('\n'))
            if (!l.isEmpty())
                lines << QString::fromUtf8(l).section(u' ', 2);
        // The trace begins with a stop before this test's own calls, then lists them in the order
        // made.
        QCOMPARE(lines, (QStringList{QStringLiteral("stop"), QStringLiteral("speak 一"), QStringLiteral("speak 二"),
                                     QStringLiteral("stop"), QStringLiteral("speak 三")}));

        // Given up, speaking makes no new connection.
        QTRY_COMPARE(accepted.size(), 1);
        // Once given up, a new text must not open a second connection.
        Speak(QStringLiteral("四"));
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 1);
        // The daemon goes away: the waiting call ends; the next text after
        // the retry time connects again.
        accepted.constFirst()->abort();
        QTest::qWait(1300);
        // After the wait a new text must bring a second accepted connection.
        Speak(QStringLiteral("五"));
        QTRY_COMPARE(accepted.size(), 2);
        if (oldAddress.isEmpty())
            qunsetenv("SPEECHD_ADDRESS");
        else
            qputenv("SPEECHD_ADDRESS", oldAddress);
    }

    // A daemon being started answers the connection late, past the time a
    // call is given: it is waited for, speech is not called off, and what
    // was said meanwhile is spoken once it is up.
    void startingDaemonIsWaitedFor()
    {
        QTemporaryDir dir;
        const QString socketPath = dir.filePath(QStringLiteral("speechd.sock"));
        QLocalServer daemon;
        QVERIFY(daemon.listen(socketPath));
        QElapsedTimer up;
        up.start();
        QStringList heard;
        QLocalSocket *client = nullptr;
        // data is true between a "speak" command and its "." line; the lines between are the
        // spoken text and are collected in heard.
        bool data = false;
        // Answers each line as speech-dispatcher does, only after 800 ms.
        const auto answer = [&] {
            // Before a client exists or before 800 ms have passed, nothing is read, so lines wait
            // in the socket.
            if (!client || up.elapsed() < 800)
                return;
            while (client->canReadLine()) {
                const QString line = QString::fromUtf8(client->readLine()).remove(QStringLiteral("\r\n"));
                if (data) {
                    if (line == u".") {
                        data = false;
                        // The "." line ends the text and gets the queued-message reply.
                        client->write("225-1\r\n225 OK MESSAGE QUEUED\r\n");
                    } else {
                        heard << line;
                    }
                } else if (line.compare(QStringLiteral("speak"), Qt::CaseInsensitive) == 0) {
                    data = true;
                    client->write("230 OK RECEIVING DATA\r\n");
                } else {
                    // Any other command gets "200 OK".
                    client->write("200 OK\r\n");
                }
            }
            client->flush();
        };
        connect(&daemon, &QLocalServer::newConnection, this, [&] {
            client = daemon.nextPendingConnection();
            connect(client, &QLocalSocket::readyRead, this, answer);
        });
        // The 50 ms timer runs answer again, because lines that came before 800 ms already raised
        // readyRead and would otherwise never be answered.
        QTimer late;
        connect(&late, &QTimer::timeout, this, answer);
        late.start(50);
        const QByteArray oldAddress = qgetenv("SPEECHD_ADDRESS");
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socketPath));
        // The guard restores SPEECHD_ADDRESS on every exit, including the skip below.
        const auto restore = qScopeGuard([&] {
            if (oldAddress.isEmpty())
                qunsetenv("SPEECHD_ADDRESS");
            else
                qputenv("SPEECHD_ADDRESS", oldAddress);
        });
        quenlar::SpeechDispatcherSpeech speech("libspeechd.so.2", 300, 1000, 5000);
        if (!speech.isAvailable())
            QSKIP("libspeechd is not installed");
        speech.speak(QStringLiteral("起動しました"));
        // The text must reach the daemon within 10 s, with no failure recorded and the back end
        // not given up.
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("起動しました")), 10000);
        QVERIFY2(speech.failure().isEmpty(), qPrintable(speech.failure()));
        QVERIFY(!speech.givenUp());
    }

    // Two temporary SpeechTraceLog objects with no inner back end write to one file, each
    // destroyed at the end of its statement; two lines show the second appended rather than
    // truncating.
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
