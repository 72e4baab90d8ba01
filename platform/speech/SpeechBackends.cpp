#include "platform/speech/SpeechBackends.h"

#include <QDateTime>
#include <QTextStream>

#include <cstdio>
#include <dlfcn.h>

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
    static bool reported = false;
    if (reported)
        return;
    reported = true;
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

SpeechDispatcherSpeech::SpeechDispatcherSpeech(const char *libraryName)
    : m_api(std::make_unique<Api>())
{
    m_library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        m_failure = QStringLiteral("%1 could not be loaded (%2)")
                        .arg(QString::fromLocal8Bit(libraryName), QString::fromLocal8Bit(dlerror()));
        return;
    }
    m_api->open = reinterpret_cast<SpdOpen>(dlsym(m_library, "spd_open"));
    m_api->close = reinterpret_cast<SpdClose>(dlsym(m_library, "spd_close"));
    m_api->say = reinterpret_cast<SpdSay>(dlsym(m_library, "spd_say"));
    m_api->cancel = reinterpret_cast<SpdCancel>(dlsym(m_library, "spd_cancel"));
    m_api->setLanguage = reinterpret_cast<SpdSetLanguage>(dlsym(m_library, "spd_set_language"));
    if (!m_api->open || !m_api->close || !m_api->say || !m_api->cancel || !m_api->setLanguage) {
        m_failure = QStringLiteral("%1 lacks the functions needed").arg(QString::fromLocal8Bit(libraryName));
        return;
    }
    m_connection = m_api->open("quenlardesk", "main", nullptr, kSpdModeSingle);
    if (!m_connection) {
        m_failure = QStringLiteral("no connection to speech-dispatcher");
        return;
    }
    m_api->setLanguage(m_connection, "ja");
}

SpeechDispatcherSpeech::~SpeechDispatcherSpeech()
{
    if (m_connection)
        m_api->close(m_connection);
    // The library stays loaded: it may have left handlers behind.
}

void SpeechDispatcherSpeech::speak(const QString &text)
{
    if (!m_connection)
        return;
    const QByteArray utf8 = text.toUtf8();
    if (m_api->say(m_connection, kSpdText, utf8.constData()) >= 0)
        return;
    // The daemon may have been restarted: one new connection, one retry.
    m_api->close(m_connection);
    m_connection = m_api->open("quenlardesk", "main", nullptr, kSpdModeSingle);
    if (!m_connection) {
        m_failure = QStringLiteral("connection to speech-dispatcher lost");
        reportOnce(m_failure);
        return;
    }
    m_api->setLanguage(m_connection, "ja");
    m_api->say(m_connection, kSpdText, utf8.constData());
}

void SpeechDispatcherSpeech::stop()
{
    if (m_connection)
        m_api->cancel(m_connection);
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
