#pragma once
// Fakes of the application context's services, for tests. Install them with
// quenlar::ScopedServices, which puts the real ones back afterwards:
//
//   quenlar::ScopedServices services;
//   auto *clock = services.clock(std::make_unique<quenlar::test::FakeClock>(QDate(2023, 4, 1)));
//   auto *dialogs = services.dialogs(std::make_unique<quenlar::test::FakeDialogs>());
//   dialogs->answers << quenlar::DialogAnswer::Yes;

#include "platform/AppContext.h"

#include <QHash>
#include <QList>
#include <QQueue>

#include <functional>

namespace quenlar {
class RecordingSpeech;
class VoiceQueue;
}

namespace quenlar::test {

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(const QDateTime &at = QDateTime(QDate(2023, 4, 1), QTime(10, 0)));
    explicit FakeClock(const QDate &day);
    QDateTime now() const override { return current; }
    void setToday(const QDate &day) { current.setDate(day); }

    QDateTime current;
};

// Message boxes and questions: each shown text is recorded (and spoken, as
// the real box speaks it, unless speaksText is false); questions take their
// answers from the queue, and when it is empty get defaultAnswer.
class FakeDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        bool isQuestion = false;
    };
    void message(const QString &text, const QString &caption) override;
    DialogAnswer question(const QString &text, const QString &caption, bool withCancel) override;

    QQueue<DialogAnswer> answers;
    DialogAnswer defaultAnswer = DialogAnswer::No;
    bool speaksText = true;
    // As a real box: a window of its own takes the focus while it is up,
    // and the window beneath gets it back when it closes.
    bool takesFocus = false;
    // ... and gets it back only after message() has returned, as under a real window manager.
    bool focusBackLate = false;
    // What takes the focus (set by the window fixture).
    std::function<void(bool backLate)> takeFocus;
    QList<Shown> shown;
};

// Choosers: answer with the preset path, or cancel when it is empty.
class FakeFileChooser final : public FileChooser {
public:
    bool chooseFolder(const QString &title, QString &folder) override;
    bool chooseOpenFile(const QString &title, const QString &filter, QString &file) override;
    bool chooseSaveFile(const QString &title, const QString &filter, QString &file) override;

    QString folderAnswer;   // empty: cancel
    QString fileAnswer;     // empty: cancel
    QStringList titles;     // every title shown
    QString lastStart;      // the folder or file the last chooser started at
};

// Records every start, run and open; nothing is run. A program listed in
// missingPrograms cannot start.
class FakeLauncher final : public ProcessLauncher {
public:
    struct Call {
        enum Kind { Detached, Wait, Open } kind;
        QString program;     // or the URL for Open
        QStringList arguments;
        QString workingFolder;
    };
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override;
    ProcessRunResult runAndWait(const QString &program, const QStringList &arguments,
                                const QString &workingFolder) override;
    bool openUrl(const QUrl &url) override;

    QList<Call> calls;
    QStringList missingPrograms;
    int exitCode = 0;
};

// Name lookups from tables; anything not listed does not resolve.
class FakeResolver final : public NameResolver {
public:
    QStringList lookupIPv4(const QString &hostName) override;
    QString reverseLookup(const QString &dottedAddress) override;

    QHash<QString, QStringList> forward;  // host name -> addresses
    QHash<QString, QString> reverse;      // address -> host name
    QStringList lookedUp;                 // every name and address asked for
};

// HTTP answers from a table keyed by the URL's text; anything else gets
// no answer (ok false, error "接続できません").
class FakeHttp final : public HttpClient {
public:
    HttpResponse get(const QUrl &url, int timeoutMs, qint64 maxBytes, HttpCancel *cancel = nullptr) override;
    void answer(const QString &url, int status, const QByteArray &body);

    QHash<QString, HttpResponse> responses;
    QStringList requested;
};

// Speech: records what would have been spoken ("stop" entries for stops).
class FakeSpeech final : public SpeechOutput {
public:
    void speak(const QString &text) override { spoken << text; }
    void stop() override { spoken << QStringLiteral("<stop>"); }
    QStringList spoken;
};

// Everything said since the last call, a pending announcement of the voice
// queue spoken first; the record is emptied.
QStringList takeSpoken(FakeSpeech &speech, VoiceQueue &queue);
// The same from the recording back end: the spoken texts, or with
// withStops every event, a stop written as "<stop>".
QStringList takeSpoken(RecordingSpeech &speech, VoiceQueue &queue, bool withStops = false);

} // namespace quenlar::test
