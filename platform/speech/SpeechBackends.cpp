#include "platform/speech/SpeechBackends.h"

#include <QDateTime>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include <csignal>
#include <dlfcn.h>
#include <pthread.h>

namespace quenlar {

// ---- speech-dispatcher ------------------------------------------------------

namespace {

// The few values of libspeechd's headers we need; the library itself is
// opened at run time, so its headers are no build requirement.
constexpr int kSpdModeSingle = 0;  // SPD_MODE_SINGLE: no callback thread
constexpr int kSpdText = 3;        // SPD_TEXT priority

using SpdOpen = void *(*)(const char *client, const char *connection, const char *user, int mode);
using SpdClose = void (*)(void *connection);
using SpdSay = int (*)(void *connection, int priority, const char *text);
using SpdCancel = int (*)(void *connection);
using SpdSetLanguage = int (*)(void *connection, const char *language);

void reportOnce(const QString &why)
{
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        return;
    std::fprintf(stderr, "quenlar: speech is off: %s\n", qPrintable(why));
}

} // namespace

struct SpeechDispatcherSpeech::Api {
    SpdOpen open = nullptr;
    SpdClose close = nullptr;
    SpdSay say = nullptr;
    SpdCancel cancel = nullptr;
    SpdSetLanguage setLanguage = nullptr;
};

// The state the caller, the worker thread and its watch share. The worker
// alone talks to the daemon; the watch gives up a call left unanswered.
struct SpeechDispatcherSpeech::Worker {
    using Clock = std::chrono::steady_clock;

    Api api;
    std::chrono::milliseconds answerWithin;
    std::chrono::milliseconds startWithin;
    std::chrono::milliseconds retryAfter;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> texts;
    bool cancel = false;
    bool quit = false;
    bool workerDone = false;
    bool inCall = false;
    bool stuck = false;        // the call in progress was given up
    bool connecting = false;   // the call in progress opens the connection
    quint64 calls = 0;
    Clock::time_point callStarted;
    Clock::time_point retryAt; // no attempt to connect before
    QString failure;
    void *connection = nullptr; // the worker's alone

    // One call into the library, made with the lock released.
    template<typename Fn>
    auto call(std::unique_lock<std::mutex> &lock, Fn fn)
    {
        inCall = true;
        ++calls;
        callStarted = Clock::now();
        changed.notify_all();
        lock.unlock();
        auto result = fn();
        lock.lock();
        inCall = false;
        stuck = false;
        changed.notify_all();
        return result;
    }

    void fail(const QString &why)
    {
        failure = why;
        reportOnce(why);
        retryAt = Clock::now() + retryAfter;
        texts.clear();
    }

    bool connect(std::unique_lock<std::mutex> &lock)
    {
        // A daemon being started for this connection answers only once it
        // is up: the open gets the start's time, not a call's.
        connecting = true;
        void *opened = call(lock, [this] { return api.open("quenlardesk", "main", nullptr, kSpdModeSingle); });
        connecting = false;
        if (!opened)
            return false;
        connection = opened;
        call(lock, [this] { return api.setLanguage(connection, "ja"); });
        failure.clear();
        return true;
    }

    void closeConnection(std::unique_lock<std::mutex> &lock)
    {
        void *open = connection;
        connection = nullptr;
        if (open)
            call(lock, [this, open] {
                api.close(open);
                return 0;
            });
    }

    void say(std::unique_lock<std::mutex> &lock, const QByteArray &text)
    {
        if (!connection) {
            if (Clock::now() < retryAt)
                return; // given up for now: dropped
            if (!connect(lock)) {
                fail(QStringLiteral("no connection to speech-dispatcher"));
                return;
            }
        }
        if (text.isEmpty())
            return; // the connection made at start
        if (call(lock, [this, &text] { return api.say(connection, kSpdText, text.constData()); }) >= 0)
            return;
        // The daemon may have been restarted: one new connection, one retry.
        closeConnection(lock);
        if (!connect(lock)) {
            fail(QStringLiteral("connection to speech-dispatcher lost"));
            return;
        }
        call(lock, [this, &text] { return api.say(connection, kSpdText, text.constData()); });
    }

    void runWorker()
    {
        // A daemon that went away must not end the program: a write to its
        // socket fails with EPIPE on this thread instead of raising SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return quit || cancel || !texts.empty(); });
            if (quit)
                break;
            if (cancel) {
                cancel = false;
                if (connection)
                    call(lock, [this] { return api.cancel(connection); });
                continue;
            }
            const QByteArray text = texts.front();
            texts.pop_front();
            say(lock, text);
        }
        closeConnection(lock);
        workerDone = true;
        changed.notify_all();
    }

    void runWatch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            if (!inCall || stuck) {
                changed.wait(lock, [this] { return quit || (inCall && !stuck); });
                continue;
            }
            const quint64 watched = calls;
            const auto deadline = callStarted + (connecting ? startWithin : answerWithin);
            const bool ended = changed.wait_until(lock, deadline, [this, watched] {
                return quit || !inCall || calls != watched;
            });
            if (ended)
                continue;
            // Unanswered: nothing more waits for this daemon until it
            // answers or goes away, and then it is tried again later.
            stuck = true;
            fail(QStringLiteral("speech-dispatcher does not answer"));
        }
    }
};

SpeechDispatcherSpeech::SpeechDispatcherSpeech(const char *libraryName, int answerWithinMs, int retryAfterMs,
                                               int startWithinMs)
{
    m_library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        m_failure = QStringLiteral("%1 could not be loaded (%2)")
                        .arg(QString::fromLocal8Bit(libraryName), QString::fromLocal8Bit(dlerror()));
        return;
    }
    Api api;
    api.open = reinterpret_cast<SpdOpen>(dlsym(m_library, "spd_open"));
    api.close = reinterpret_cast<SpdClose>(dlsym(m_library, "spd_close"));
    api.say = reinterpret_cast<SpdSay>(dlsym(m_library, "spd_say"));
    api.cancel = reinterpret_cast<SpdCancel>(dlsym(m_library, "spd_cancel"));
    api.setLanguage = reinterpret_cast<SpdSetLanguage>(dlsym(m_library, "spd_set_language"));
    if (!api.open || !api.close || !api.say || !api.cancel || !api.setLanguage) {
        m_failure = QStringLiteral("%1 lacks the functions needed").arg(QString::fromLocal8Bit(libraryName));
        return;
    }
    m_worker = std::make_shared<Worker>();
    m_worker->api = api;
    m_worker->answerWithin = std::chrono::milliseconds(qMax(1, answerWithinMs));
    m_worker->startWithin = std::chrono::milliseconds(qMax(answerWithinMs, startWithinMs));
    m_worker->retryAfter = std::chrono::milliseconds(qMax(0, retryAfterMs));
    // The threads keep the shared state alive: one left waiting on a daemon
    // that never answers is let go at the end rather than waited for.
    std::shared_ptr<Worker> worker = m_worker;
    std::thread([worker] { worker->runWorker(); }).detach();
    std::thread([worker] { worker->runWatch(); }).detach();
    // Connected at once, so the first words are not kept waiting for it.
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->texts.push_back(QByteArray());
    }
    worker->changed.notify_all();
}

SpeechDispatcherSpeech::~SpeechDispatcherSpeech()
{
    // The library stays loaded: it may have left handlers behind.
    if (!m_worker)
        return;
    std::unique_lock<std::mutex> lock(m_worker->mutex);
    m_worker->quit = true;
    m_worker->texts.clear();
    m_worker->changed.notify_all();
    // The connection is closed when the daemon answers; one that does not
    // is left to the end of the program.
    m_worker->changed.wait_for(lock, m_worker->answerWithin, [this] { return m_worker->workerDone; });
}

QString SpeechDispatcherSpeech::failure() const
{
    if (!m_worker)
        return m_failure;
    std::lock_guard<std::mutex> lock(m_worker->mutex);
    return m_worker->failure;
}

bool SpeechDispatcherSpeech::givenUp() const
{
    if (!m_worker)
        return true;
    std::lock_guard<std::mutex> lock(m_worker->mutex);
    return m_worker->stuck || (!m_worker->connection && Worker::Clock::now() < m_worker->retryAt);
}

void SpeechDispatcherSpeech::speak(const QString &text)
{
    if (!m_worker || text.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        if (m_worker->stuck)
            return; // nothing piles up behind a daemon that does not answer
        m_worker->texts.push_back(text.toUtf8());
    }
    m_worker->changed.notify_all();
}

void SpeechDispatcherSpeech::stop()
{
    if (!m_worker)
        return;
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        m_worker->texts.clear();
        m_worker->cancel = true;
    }
    m_worker->changed.notify_all();
}

// ---- recording --------------------------------------------------------------

QStringList RecordingSpeech::spokenTexts() const
{
    QStringList texts;
    for (const Entry &e : m_entries) {
        if (!e.isStop)
            texts << e.text;
    }
    return texts;
}

QStringList RecordingSpeech::events() const
{
    QStringList all;
    for (const Entry &e : m_entries)
        all << (e.isStop ? QStringLiteral("<stop>") : e.text);
    return all;
}

QString RecordingSpeech::lastSpoken() const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (!it->isStop)
            return it->text;
    }
    return QString();
}

int RecordingSpeech::stopCount() const
{
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.isStop ? 1 : 0;
    return n;
}

// ---- trace file ---------------------------------------------------------------

SpeechTraceLog::SpeechTraceLog(const QString &fileName, std::unique_ptr<SpeechOutput> inner)
    : m_file(fileName), m_inner(std::move(inner))
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        std::fprintf(stderr, "quenlar: speech log %s cannot be written\n", qPrintable(fileName));
}

void SpeechTraceLog::writeLine(const QString &line)
{
    if (!m_file.isOpen())
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    m_file.write((stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    m_file.flush();
}

void SpeechTraceLog::speak(const QString &text)
{
    QString oneLine = text;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    writeLine(QStringLiteral("speak ") + oneLine);
    if (m_inner)
        m_inner->speak(text);
}

void SpeechTraceLog::stop()
{
    writeLine(QStringLiteral("stop"));
    if (m_inner)
        m_inner->stop();
}

// ---- the run's back end -------------------------------------------------------

std::unique_ptr<SpeechOutput> makeDefaultSpeech()
{
    std::unique_ptr<SpeechOutput> speech;
    auto dispatcher = std::make_unique<SpeechDispatcherSpeech>();
    if (dispatcher->isAvailable()) {
        // Whether the daemon answers is found off the GUI thread.
        speech = std::move(dispatcher);
    } else {
        reportOnce(dispatcher->failure());
        speech = makeSilentSpeech();
    }
    return withSpeechLog(std::move(speech));
}

std::unique_ptr<SpeechOutput> withSpeechLog(std::unique_ptr<SpeechOutput> speech)
{
    const QString logFile = qEnvironmentVariable("QUENLAR_SPEECH_LOG");
    if (logFile.isEmpty())
        return speech;
    return std::make_unique<SpeechTraceLog>(logFile, std::move(speech));
}

void installDefaultSpeech()
{
    AppContext::instance().setSpeech(makeDefaultSpeech());
}

} // namespace quenlar
