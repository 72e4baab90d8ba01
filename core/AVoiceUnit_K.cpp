/*
 * Forwards speech start and stop requests to the application context's speech service.
 */
#include "core/AVoiceUnit_K.h"

#include "platform/AppContext.h"

void Speak(const QString &text)
{
    quenlar::AppContext::instance().speech().speak(text);
}

void StopSpeech()
{
    quenlar::AppContext::instance().speech().stop();
}
