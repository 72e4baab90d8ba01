/*
 * Builds the fallback services this layer offers without widgets, and the swap through which any
 * service is replaced. Setting nullptr builds a real service from that slot's maker, and every
 * setter hands back the service it removed. Dialogs and the file chooser take their maker from a
 * field that setRealDialogs and setRealFileChooser change, so nullptr can mean the program's own
 * windowed versions. ScopedServices keeps the handed-back services to restore them when it ends.
 */
#include "platform/AppContext.h"

#include <cstdio>

namespace quenlar {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Without widgets nobody can be asked: a message goes to standard error and
// a question gets the careful answer.
class ConsoleDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &caption) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }

    DialogAnswer question(const QString &, const QString &, bool withCancel) override
    {
        return withCancel ? DialogAnswer::Cancel : DialogAnswer::No;
    }
};

class NoFileChooser final : public FileChooser {
public:
    // Each returns false and leaves the out argument untouched, as a cancelled chooser would.
    bool chooseFolder(const QString &, QString &) override { return false; }
    bool chooseOpenFile(const QString &, const QString &, QString &) override { return false; }
    bool chooseSaveFile(const QString &, const QString &, QString &) override { return false; }
};

class SilentSpeech final : public SpeechOutput {
public:
    void speak(const QString &) override {}
    void stop() override {}
};

// For example, setClock(nullptr) while a fake is in place puts a new system clock in the slot and
// returns the fake, now owned by the caller.
template <class T>
std::unique_ptr<T> swapService(std::unique_ptr<T> &slot, std::unique_ptr<T> service, std::unique_ptr<T> (*makeReal)())
{
    if (!service)
        service = makeReal();
    std::swap(slot, service);
    return service;
}

} // namespace

std::unique_ptr<Clock> makeSystemClock() { return std::make_unique<SystemClock>(); }
std::unique_ptr<Dialogs> makeConsoleDialogs() { return std::make_unique<ConsoleDialogs>(); }
std::unique_ptr<FileChooser> makeNoFileChooser() { return std::make_unique<NoFileChooser>(); }
std::unique_ptr<SpeechOutput> makeSilentSpeech() { return std::make_unique<SilentSpeech>(); }

// The maker fields are declared before the service slots, so they are set first; dialogs and the
// chooser start as the console and no-chooser ones.
AppContext::AppContext()
    : m_makeDialogs(makeConsoleDialogs),
      m_makeFileChooser(makeNoFileChooser),
      m_clock(makeSystemClock()),
      m_dialogs(makeConsoleDialogs()),
      m_fileChooser(makeNoFileChooser()),
      m_launcher(makeQProcessLauncher()),
      m_resolver(makeGetaddrinfoResolver()),
      m_http(makeQtHttpClient()),
      m_speech(makeSilentSpeech())
{
}

AppContext &AppContext::instance()
{
    // The context is built on the first call, and the private constructor keeps it the only one.
    static AppContext context;
    return context;
}

Clock &AppContext::clock() { return *m_clock; }
Dialogs &AppContext::dialogs() { return *m_dialogs; }
FileChooser &AppContext::fileChooser() { return *m_fileChooser; }
ProcessLauncher &AppContext::launcher() { return *m_launcher; }
NameResolver &AppContext::resolver() { return *m_resolver; }
HttpClient &AppContext::http() { return *m_http; }
SpeechOutput &AppContext::speech() { return *m_speech; }

std::unique_ptr<Clock> AppContext::setClock(std::unique_ptr<Clock> s) { return swapService(m_clock, std::move(s), makeSystemClock); }
// This setter uses the maker field rather than a fixed function, so nullptr restores whatever real
// dialogs were last handed over.
std::unique_ptr<Dialogs> AppContext::setDialogs(std::unique_ptr<Dialogs> s) { return swapService(m_dialogs, std::move(s), m_makeDialogs); }
std::unique_ptr<FileChooser> AppContext::setFileChooser(std::unique_ptr<FileChooser> s) { return swapService(m_fileChooser, std::move(s), m_makeFileChooser); }

void AppContext::setRealDialogs(DialogsMaker make)
{
    // A null maker goes back to the console dialogs. setDialogs(nullptr) then builds the new real
    // one at once, and the replaced service is destroyed with the discarded return.
    m_makeDialogs = make ? make : makeConsoleDialogs;
    setDialogs(nullptr);
}

void AppContext::setRealFileChooser(FileChooserMaker make)
{
    m_makeFileChooser = make ? make : makeNoFileChooser;
    setFileChooser(nullptr);
}
std::unique_ptr<ProcessLauncher> AppContext::setLauncher(std::unique_ptr<ProcessLauncher> s) { return swapService(m_launcher, std::move(s), makeQProcessLauncher); }
std::unique_ptr<NameResolver> AppContext::setResolver(std::unique_ptr<NameResolver> s) { return swapService(m_resolver, std::move(s), makeGetaddrinfoResolver); }
std::unique_ptr<HttpClient> AppContext::setHttp(std::unique_ptr<HttpClient> s) { return swapService(m_http, std::move(s), makeQtHttpClient); }
std::unique_ptr<SpeechOutput> AppContext::setSpeech(std::unique_ptr<SpeechOutput> s) { return swapService(m_speech, std::move(s), makeSilentSpeech); }

// Only slots this guard replaced hold a saved service. Putting it back returns the fake, which is
// destroyed at the end of that statement, so the raw pointers install handed out stop being valid.
ScopedServices::~ScopedServices()
{
    auto &ctx = AppContext::instance();
    if (m_clock) ctx.setClock(std::move(m_clock));
    if (m_dialogs) ctx.setDialogs(std::move(m_dialogs));
    if (m_chooser) ctx.setFileChooser(std::move(m_chooser));
    if (m_launcher) ctx.setLauncher(std::move(m_launcher));
    if (m_resolver) ctx.setResolver(std::move(m_resolver));
    if (m_http) ctx.setHttp(std::move(m_http));
    if (m_speech) ctx.setSpeech(std::move(m_speech));
}

} // namespace quenlar
