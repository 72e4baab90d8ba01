#pragma once
// The speech back ends behind AppContext's SpeechOutput:
// - speech-dispatcher through libspeechd, loaded at run time so the program
//   also starts on a machine without it;
// - a recording back end for tests;
// - a trace that appends every spoken text and every stop to a file and
//   passes them on to the back end it wraps.

#include "platform/AppContext.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quenlar {

// Speech through speech-dispatcher. The library is opened on construction;
// every call into it is made by a worker thread of its own, so a daemon
// that does not answer never holds the caller. Texts wait in a queue that a
// stop empties before it cancels. A call the daemon leaves unanswered past
// answerWithinMs gives it up (said once on standard error, texts dropped
// meanwhile); opening the connection, which may start the daemon, has
// startWithinMs, and the texts wait for it meanwhile. After a failed or
// lost connection the next text after retryAfterMs tries again. Without
// the library, speaking does nothing.
class SpeechDispatcherSpeech final : public SpeechOutput {
public:
    explicit SpeechDispatcherSpeech(const char *libraryName = "libspeechd.so.2", int answerWithinMs = 2000,
                                    int retryAfterMs = 30000, int startWithinMs = 15000);
    ~SpeechDispatcherSpeech() override;
    SpeechDispatcherSpeech(const SpeechDispatcherSpeech &) = delete;
    SpeechDispatcherSpeech &operator=(const SpeechDispatcherSpeech &) = delete;

    // True when the library loaded; the daemon is reached by the worker.
    bool isAvailable() const { return m_worker != nullptr; }
    // Why speech is (or was last) unavailable; empty while all went well.
    QString failure() const;
    // True while the daemon is given up for not answering.
    bool givenUp() const;

    void speak(const QString &text) override;
    void stop() override;

private:
    struct Api;
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    void *m_library = nullptr;
    QString m_failure;
};

// Records what would have been spoken, in order.
class RecordingSpeech final : public SpeechOutput {
public:
    struct Entry {
        bool isStop = false;
        QString text;   // empty for a stop
    };

    void speak(const QString &text) override { m_entries.append({false, text}); }
    void stop() override { m_entries.append({true, QString()}); }

    const QList<Entry> &entries() const { return m_entries; }
    // The spoken texts only, in order.
    QStringList spokenTexts() const;
    // Every entry, a stop written as "<stop>".
    QStringList events() const;
    QString lastSpoken() const;
    int stopCount() const;
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};

// Appends "yyyy-MM-dd hh:mm:ss.zzz speak <text>" or "... stop" to a file,
// one line each (line breaks inside a text become blanks), then passes the
// call on to the wrapped back end.
class SpeechTraceLog final : public SpeechOutput {
public:
    SpeechTraceLog(const QString &fileName, std::unique_ptr<SpeechOutput> inner);

    void speak(const QString &text) override;
    void stop() override;

    SpeechOutput *inner() const { return m_inner.get(); }
    bool isOpen() const { return m_file.isOpen(); }

private:
    void writeLine(const QString &line);

    QFile m_file;
    std::unique_ptr<SpeechOutput> m_inner;
};

// The back end of a normal run: speech-dispatcher (silent when it cannot be
// had; the reason is written once to stderr), wrapped in the trace when the
// environment variable QUENLAR_SPEECH_LOG names a file.
std::unique_ptr<SpeechOutput> makeDefaultSpeech();
// The back end wrapped in the trace when QUENLAR_SPEECH_LOG names a file,
// else the back end itself.
std::unique_ptr<SpeechOutput> withSpeechLog(std::unique_ptr<SpeechOutput> speech);
// Installs makeDefaultSpeech() into the application context. Called once at
// program start.
void installDefaultSpeech();

} // namespace quenlar
