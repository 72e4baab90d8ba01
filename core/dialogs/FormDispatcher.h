#pragma once
// Opening windows. A caller hands a typed request (which names its kind word
// and its Answer type) to open(); the window of that kind is created without
// an owner for that one call and shown modally, and open() returns the
// window's answer when the window is gone (it frees itself on close), or
// nothing when it was cancelled. Each call carries its own answer, so a
// window opened from inside another never overwrites its opener's answer.
//
// The menus built from definitions name a kind word and a parameter text:
// EtcFormOpen reads the text with the kind's request reader and opens the
// same way: a kind without a typed request hands its window the text alone
// (SpokenWindow::parameterText()).
//
// A factory takes the request alone, or the request and the window's
// context (WindowContext: the session and the run's records), from which
// the window builds its logic rather than reading the run's globals.
//
// The table of kinds is fixed; each feature registers its windows' factories
// from its <Feature>Forms.cpp, which the desk program calls at start
// (nothing registers itself by static initialisation). A kind outside the table, or one without a factory, opens
// nothing and says so (NotYetOpenedWords).

#include "core/data/FormRequests.h"
#include "core/data/WindowContext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

namespace quenlar {

// What is said when a kind opens no window (none is built for it yet).
QString NotYetOpenedWords(const QString &kind);

class FormDispatcher {
public:
    using Factory = std::function<QWidget *()>;
    using CallFactory = std::function<QWidget *(FormCall &)>;
    using TextProvider = std::function<QString()>;
    using ContextProvider = std::function<WindowContext()>;

    struct Kind {
        QString word;        // the kind the callers name
        QString className;   // the window class that serves it
    };

    // The dispatcher of the run.
    static FormDispatcher &instance();
    // Every kind in table order.
    static const QList<Kind> &kinds();
    // Position of the kind in the table from 1 (exact comparison), 0 when absent.
    static int kindNumber(const QString &word);

    // False (and nothing registered) for a word outside the table. A second
    // registration replaces the first; an empty factory removes it.
    bool registerForm(const QString &word, Factory factory);
    bool isRegistered(const QString &word) const;
    // The kind of the request gets a factory that takes the request typed,
    // and a reader for the text the menus hand over. The window answers
    // through its call (FormCall::current() while it is made).
    template <class Request, class Make>
    bool registerRequest(Make make)
    {
        const int n = kindNumber(Request::kindWord());
        if (n == 0)
            return false;
        m_factories[n - 1] = [make, this](FormCall &call) -> QWidget * {
            const Request *request = call.request<Request>();
            const Request &typed = request ? *request : Request::fromText(call.parameterText());
            if constexpr (std::is_invocable_v<Make, const Request &, const WindowContext &>)
                return make(typed, context());
            else
                return make(typed);
        };
        m_readers[n - 1] = [](const QString &text) { return FormCall(Request::fromText(text)); };
        return true;
    }

    // The context handed to the windows; the run's own (WindowContext::ofRun)
    // when not set.
    void setContextProvider(ContextProvider provider) { m_context = std::move(provider); }
    WindowContext context() const { return m_context ? m_context() : WindowContext::ofRun(); }

    // The almanac text (SET_T 'sever' MEMO3); connected to the data module at start.
    void setAlmanacTextProvider(TextProvider provider) { m_almanacText = std::move(provider); }
    // The program folder (with or without a trailing "/"); GetProgramFolder() when not set.
    void setProgramFolderProvider(TextProvider provider) { m_programFolder = std::move(provider); }

    // Opens the request's window and gives back its answer; nothing when it
    // was cancelled, answered nothing or did not open.
    template <class Request>
    std::optional<typename Request::Answer> open(const Request &request)
    {
        FormCall call(request);
        open(Request::kindWord(), call);
        return call.template answer<typename Request::Answer>();
    }
    // Opens the window of that kind for one call, which takes its answer.
    void open(const QString &kind, FormCall &call);

    // The menus' way: a kind word and a parameter text, read into the kind's
    // request when it has one.
    void EtcFormOpen(const QString &kind, const QString &parameterText);

    // Shows a window modally without an owner, freed on close; returns when
    // it is gone. Also for the few windows their one caller creates itself.
    static void showModalAndWait(QWidget *window);

private:
    FormDispatcher();
    QString programFolder() const;

    QList<CallFactory> m_factories;   // index = kind number - 1
    QList<std::function<FormCall(const QString &)>> m_readers;
    TextProvider m_almanacText;
    TextProvider m_programFolder;
    ContextProvider m_context;
};

} // namespace quenlar
