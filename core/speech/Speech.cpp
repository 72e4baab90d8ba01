#include "core/speech/Speech.h"

#include "core/speech/SpokenReadings.h"
#include "core/speech/VoiceQueue.h"
#include "platform/AppContext.h"

#include <QCoreApplication>
#include <QTimer>

namespace quenlar {

namespace {
quint64 g_spoken = 0;
// Words kept for the next text, and which keeping they belong to.
QString g_kept;
quint64 g_keeping = 0;
// Long enough for a window coming back to say itself (it waits a quarter
// second when it has nothing of its own), short enough not to leave a
// silence when nothing speaks.
constexpr int kKeptAloneMs = 1500;
} // namespace

quint64 SpokenCount()
{
    return g_spoken;
}

void Speak(const QString &text)
{
    // An announcement still waiting for its tick is older than these
    // words: said after them it would come out of order, about a place the
    // operator has moved past, so it is dropped.
    if (VoiceQueue &queue = VoiceQueue::current(); queue.isArmed())
        queue.cancel();
    ++g_spoken;
    QString words = text;
    if (!g_kept.isEmpty()) {
        words = text.isEmpty() ? g_kept : g_kept + u' ' + text;
        g_kept.clear();
    }
    quenlar::AppContext::instance().speech().speak(WithReadings(words));
}

void SayBeforeNext(const QString &words)
{
    if (words.isEmpty())
        return;
    g_kept = g_kept.isEmpty() ? words : g_kept + u' ' + words;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        Speak(QString());
        return;
    }
    const quint64 keeping = ++g_keeping;
    QTimer::singleShot(kKeptAloneMs, app, [keeping] {
        if (keeping == g_keeping && !g_kept.isEmpty())
            Speak(QString());
    });
}

void StopSpeech()
{
    quenlar::AppContext::instance().speech().stop();
}

} // namespace quenlar
