/*
 * Routes what windows say, show and ask the operator through two shared services: say goes to the
 * current voice queue, and tell and ask open boxes through the application context's dialogs.
 */
#include "core/speech/OperatorTalk.h"

#include "core/speech/VoiceQueue.h"
#include "platform/AppContext.h"

namespace quenlar {

void say(const QString &text)
{
    VoiceQueue::current().Voice(text);
}

void tell(const QString &text, const QString &caption)
{
    AppContext::instance().dialogs().message(text, caption);
}

bool ask(const QString &text, const QString &caption)
{
    // Any answer other than DialogAnswer::Yes gives false.
    return AppContext::instance().dialogs().question(text, caption) == DialogAnswer::Yes;
}

void sayThenTell(const QString &text, const QString &caption)
{
    say(text);
    tell(text, caption);
}

void tellThenSay(const QString &text, const QString &caption)
{
    tell(text, caption);
    say(text);
}

} // namespace quenlar
