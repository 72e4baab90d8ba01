#include "core/speech/Speech.h"

#include "platform/AppContext.h"

namespace quenlar {

void Speak(const QString &text)
{
    quenlar::AppContext::instance().speech().speak(text);
}

void StopSpeech()
{
    quenlar::AppContext::instance().speech().stop();
}

} // namespace quenlar
