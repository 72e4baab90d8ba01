#pragma once
// The application context: one object holding every service that touches the
// outside world (clock, message boxes, choosers, processes, name lookup, HTTP,
// speech). Code asks AppContext::instance() for a service; tests replace a
// service with a fake through ScopedServices, which puts the previous one back.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace quenlar {

// ---- clock ---------------------------------------------------------------
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

// ---- message boxes and questions -----------------------------------------
enum class DialogAnswer { Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message with an OK button.
    virtual void message(const QString &text, const QString &caption) = 0;
    // Yes/No, or Yes/No/Cancel when withCancel is true.
    virtual DialogAnswer question(const QString &text, const QString &caption, bool withCancel = false) = 0;
};

// ---- file and folder choosers --------------------------------------------
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // On OK the chosen folder goes into folder and the result is true;
    // on cancel folder is left as it was.
    virtual bool chooseFolder(const QString &title, QString &folder) = 0;
    // filter in the Qt form "CSV (*.csv);;すべて (*)". file holds the start
    // name on entry and the chosen path on OK.
    virtual bool chooseOpenFile(const QString &title, const QString &filter, QString &file) = 0;
    virtual bool chooseSaveFile(const QString &title, const QString &filter, QString &file) = 0;
};

// ---- processes and shell open --------------------------------------------
struct ProcessRunResult {
    bool started = false;  // false: the program could not be started at all
    int exitCode = -1;
    QString error;         // why it did not start or did not end normally
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program with its arguments (never through a shell) and returns at once.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingFolder) = 0;
    // Starts the program and waits until it has ended; events keep being
    // handled meanwhile so the windows stay painted and timers run.
    virtual ProcessRunResult runAndWait(const QString &program, const QStringList &arguments,
                                        const QString &workingFolder) = 0;
    // Opens a file, folder or address with the desktop's associated program.
    virtual bool openUrl(const QUrl &url) = 0;
};

// ---- name lookup ---------------------------------------------------------
class NameResolver {
public:
    virtual ~NameResolver() = default;
    // Dotted IPv4 addresses of a host name, first address first; empty when
    // the name does not resolve.
    virtual QStringList lookupIPv4(const QString &hostName) = 0;
    // Host name registered for a dotted IPv4 address; empty when there is none.
    virtual QString reverseLookup(const QString &dottedAddress) = 0;
};

// ---- HTTP ----------------------------------------------------------------
struct HttpResponse {
    bool ok = false;      // the transfer completed (any status)
    int status = 0;       // HTTP status, 0 when no answer came
    QByteArray body;
    QString error;        // empty when ok
    bool cancelled = false; // ended by HttpCancel before it completed
};

// Lets the caller end a GET it waits for: a key handled while the GET's
// wait turns the event loop calls cancel(). It also tells the caller how
// much has come.
class HttpCancel {
public:
    void cancel()
    {
        m_cancelled = true;
        if (onCancel)
            onCancel();
    }
    bool cancelled() const { return m_cancelled; }
    // Set by the client while its GET runs: ends the transfer at once.
    std::function<void()> onCancel;
    // Set by the caller: told as the body arrives, with the bytes so far
    // and the whole (-1 while the server has not said it).
    std::function<void(qint64 received, qint64 total)> onProgress;

private:
    bool m_cancelled = false;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Synchronous GET: gives up after timeoutMs, when the body grows beyond
    // maxBytes, and when cancel (if given) is cancelled.
    virtual HttpResponse get(const QUrl &url, int timeoutMs, qint64 maxBytes, HttpCancel *cancel = nullptr) = 0;
};

// ---- speech (the real back end comes with the speech unit) ---------------
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    virtual void speak(const QString &text) = 0;
    virtual void stop() = 0;
};

// ---- serial ports --------------------------------------------------------
// The modem dialling unit adds its SerialPortFactory interface here, with a
// slot in AppContext and ScopedServices like the services above.

class AppContext {
public:
    static AppContext &instance();

    Clock &clock();
    Dialogs &dialogs();
    FileChooser &fileChooser();
    ProcessLauncher &launcher();
    NameResolver &resolver();
    HttpClient &http();
    SpeechOutput &speech();

    // Each setter takes ownership and hands back the service it replaced
    // (nullptr gives back the real implementation).
    std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> service);
    std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> service);
    std::unique_ptr<FileChooser> setFileChooser(std::unique_ptr<FileChooser> service);
    std::unique_ptr<ProcessLauncher> setLauncher(std::unique_ptr<ProcessLauncher> service);
    std::unique_ptr<NameResolver> setResolver(std::unique_ptr<NameResolver> service);
    std::unique_ptr<HttpClient> setHttp(std::unique_ptr<HttpClient> service);
    std::unique_ptr<SpeechOutput> setSpeech(std::unique_ptr<SpeechOutput> service);

    // The real dialogs and file chooser need widgets, which this layer does
    // not link: until a program with windows hands over its makers
    // (installWidgetServices), a message goes to standard error, a question
    // gets the careful answer and no chooser opens. Each call also puts the
    // new real service in place; nullptr goes back to the console ones.
    using DialogsMaker = std::unique_ptr<Dialogs> (*)();
    using FileChooserMaker = std::unique_ptr<FileChooser> (*)();
    void setRealDialogs(DialogsMaker make);
    void setRealFileChooser(FileChooserMaker make);

private:
    AppContext();
    DialogsMaker m_makeDialogs;
    FileChooserMaker m_makeFileChooser;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<FileChooser> m_fileChooser;
    std::unique_ptr<ProcessLauncher> m_launcher;
    std::unique_ptr<NameResolver> m_resolver;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<SpeechOutput> m_speech;
};

// Replaces services for the lifetime of the guard and restores the previous
// ones when it ends. Each setter returns the installed service so a test can
// keep a pointer to its fake.
class ScopedServices {
public:
    ScopedServices() = default;
    ~ScopedServices();
    ScopedServices(const ScopedServices &) = delete;
    ScopedServices &operator=(const ScopedServices &) = delete;

    template <class T> T *clock(std::unique_ptr<T> s) { return install(s, m_clock, &AppContext::setClock); }
    template <class T> T *dialogs(std::unique_ptr<T> s) { return install(s, m_dialogs, &AppContext::setDialogs); }
    template <class T> T *fileChooser(std::unique_ptr<T> s) { return install(s, m_chooser, &AppContext::setFileChooser); }
    template <class T> T *launcher(std::unique_ptr<T> s) { return install(s, m_launcher, &AppContext::setLauncher); }
    template <class T> T *resolver(std::unique_ptr<T> s) { return install(s, m_resolver, &AppContext::setResolver); }
    template <class T> T *http(std::unique_ptr<T> s) { return install(s, m_http, &AppContext::setHttp); }
    template <class T> T *speech(std::unique_ptr<T> s) { return install(s, m_speech, &AppContext::setSpeech); }

private:
    template <class T, class Base>
    T *install(std::unique_ptr<T> &service, std::unique_ptr<Base> &saved,
               std::unique_ptr<Base> (AppContext::*setter)(std::unique_ptr<Base>))
    {
        T *raw = service.get();
        auto previous = (AppContext::instance().*setter)(std::move(service));
        if (!saved) // the first replaced service is the one to restore
            saved = std::move(previous);
        return raw;
    }

    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<FileChooser> m_chooser;
    std::unique_ptr<ProcessLauncher> m_launcher;
    std::unique_ptr<NameResolver> m_resolver;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<SpeechOutput> m_speech;
};

// The real implementations (also usable directly, e.g. a fake delegating to them).
std::unique_ptr<Clock> makeSystemClock();
std::unique_ptr<Dialogs> makeConsoleDialogs();
std::unique_ptr<FileChooser> makeNoFileChooser();
std::unique_ptr<ProcessLauncher> makeQProcessLauncher();
std::unique_ptr<NameResolver> makeGetaddrinfoResolver();
std::unique_ptr<HttpClient> makeQtHttpClient();
std::unique_ptr<SpeechOutput> makeSilentSpeech();

} // namespace quenlar
