#include "core/speech/Speech.h"

#include "core/speech/SpokenReadings.h"
#include "platform/AppContext.h"

namespace quenlar {

namespace {
quint64 g_spoken = 0;
}

quint64 SpokenCount()
{
    return g_spoken;
}

void Speak(const QString &text)
{
    ++g_spoken;
    quenlar::AppContext::instance().speech().speak(WithReadings(text));
}

void StopSpeech()
{
    quenlar::AppContext::instance().speech().stop();
}

} // namespace quenlar
