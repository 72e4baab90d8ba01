#include "platform/AppContext.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

namespace quenlar {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

class MessageBoxDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &caption) override
    {
        if (!haveWidgets()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        QMessageBox::information(QApplication::activeWindow(), caption, text);
    }

    DialogAnswer question(const QString &text, const QString &caption, bool withCancel) override
    {
        if (!haveWidgets()) // nobody to ask: the careful answer
            return withCancel ? DialogAnswer::Cancel : DialogAnswer::No;
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel)
            buttons |= QMessageBox::Cancel;
        const auto answer = QMessageBox::question(QApplication::activeWindow(), caption, text, buttons);
        if (answer == QMessageBox::Yes)
            return DialogAnswer::Yes;
        if (answer == QMessageBox::No)
            return DialogAnswer::No;
        return withCancel ? DialogAnswer::Cancel : DialogAnswer::No;
    }
};

class QtFileChooser final : public FileChooser {
public:
    bool chooseFolder(const QString &title, QString &folder) override
    {
        if (!haveWidgets())
            return false;
        const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, folder,
                                                                 QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    }

    bool chooseOpenFile(const QString &title, const QString &filter, QString &file) override
    {
        if (!haveWidgets())
            return false;
        const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, file, filter);
        if (chosen.isEmpty())
            return false;
        file = chosen;
        return true;
    }

    bool chooseSaveFile(const QString &title, const QString &filter, QString &file) override
    {
        if (!haveWidgets())
            return false;
        const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, file, filter);
        if (chosen.isEmpty())
            return false;
        file = chosen;
        return true;
    }
};

class SilentSpeech final : public SpeechOutput {
public:
    void speak(const QString &) override {}
    void stop() override {}
};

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
std::unique_ptr<Dialogs> makeMessageBoxDialogs() { return std::make_unique<MessageBoxDialogs>(); }
std::unique_ptr<FileChooser> makeQtFileChooser() { return std::make_unique<QtFileChooser>(); }
std::unique_ptr<SpeechOutput> makeSilentSpeech() { return std::make_unique<SilentSpeech>(); }

AppContext::AppContext()
    : m_clock(makeSystemClock()),
      m_dialogs(makeMessageBoxDialogs()),
      m_fileChooser(makeQtFileChooser()),
      m_launcher(makeQProcessLauncher()),
      m_resolver(makeGetaddrinfoResolver()),
      m_http(makeQtHttpClient()),
      m_speech(makeSilentSpeech())
{
}

AppContext &AppContext::instance()
{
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
std::unique_ptr<Dialogs> AppContext::setDialogs(std::unique_ptr<Dialogs> s) { return swapService(m_dialogs, std::move(s), makeMessageBoxDialogs); }
std::unique_ptr<FileChooser> AppContext::setFileChooser(std::unique_ptr<FileChooser> s) { return swapService(m_fileChooser, std::move(s), makeQtFileChooser); }
std::unique_ptr<ProcessLauncher> AppContext::setLauncher(std::unique_ptr<ProcessLauncher> s) { return swapService(m_launcher, std::move(s), makeQProcessLauncher); }
std::unique_ptr<NameResolver> AppContext::setResolver(std::unique_ptr<NameResolver> s) { return swapService(m_resolver, std::move(s), makeGetaddrinfoResolver); }
std::unique_ptr<HttpClient> AppContext::setHttp(std::unique_ptr<HttpClient> s) { return swapService(m_http, std::move(s), makeQtHttpClient); }
std::unique_ptr<SpeechOutput> AppContext::setSpeech(std::unique_ptr<SpeechOutput> s) { return swapService(m_speech, std::move(s), makeSilentSpeech); }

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
