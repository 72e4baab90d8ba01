/*
 * Behaviour of the test fakes declared in FakeServices.h: each call is recorded in a public list
 * the test reads afterwards, and each answer comes from fields the test set beforehand. The
 * dialogs fake can also speak through the installed speech service and hand the focus to the
 * window fixture's takeFocus callback, which must be set before takesFocus is turned on. The two
 * takeSpoken helpers fire an armed voice queue first, so a pending announcement lands in the
 * record before the record is returned and emptied.
 */
#include "FakeServices.h"

#include "core/speech/VoiceQueue.h"
#include "platform/speech/SpeechBackends.h"


namespace quenlar::test {

FakeClock::FakeClock(const QDateTime &at) : current(at) {}
// A bare day is set at 10:00, the same time of day as the default clock.
FakeClock::FakeClock(const QDate &day) : current(day, QTime(10, 0)) {}

void FakeDialogs::message(const QString &text, const QString &caption)
{
    shown << Shown{text, caption, false};
    if (speaksText) // as the real box does
        AppContext::instance().speech().speak(text);
    if (takesFocus) {
        // Windows come from the window fixture, which gives the box its focus.
        if (!takeFocus)
            qFatal("takesFocus needs the window fixture's takeFocus");
        takeFocus(focusBackLate);
    }
}

DialogAnswer FakeDialogs::question(const QString &text, const QString &caption, bool withCancel)
{
    shown << Shown{text, caption, true};
    if (speaksText)
        AppContext::instance().speech().speak(text);
    // Queued answers are used in order; once the queue is empty every question gets defaultAnswer.
    DialogAnswer answer = answers.isEmpty() ? defaultAnswer : answers.dequeue();
    // A question shown without a Cancel button cannot answer Cancel: a queued Cancel for a yes/no
    // question comes back as No.
    if (answer == DialogAnswer::Cancel && !withCancel)
        answer = DialogAnswer::No;
    return answer;
}

bool FakeFileChooser::chooseFolder(const QString &title, QString &folder)
{
    titles << title;
    lastStart = folder;
    // An empty answer stands for the operator cancelling; the caller's folder is then left
    // unchanged.
    if (folderAnswer.isEmpty())
        return false;
    folder = folderAnswer;
    return true;
}

bool FakeFileChooser::chooseOpenFile(const QString &title, const QString &, QString &file)
{
    titles << title;
    lastStart = file;
    if (fileAnswer.isEmpty())
        return false;
    file = fileAnswer;
    return true;
}

bool FakeFileChooser::chooseSaveFile(const QString &title, const QString &filter, QString &file)
{
    // Saving shares the open chooser's fileAnswer and title record, so a test cannot tell the two
    // apart.
    return chooseOpenFile(title, filter, file);
}

bool FakeLauncher::startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    calls << Call{Call::Detached, program, arguments, workingFolder};
    return !missingPrograms.contains(program);
}

ProcessRunResult FakeLauncher::runAndWait(const QString &program, const QStringList &arguments,
                                          const QString &workingFolder)
{
    calls << Call{Call::Wait, program, arguments, workingFolder};
    ProcessRunResult result;
    result.started = !missingPrograms.contains(program);
    // A program listed in missingPrograms never starts and reports exit code -1, whatever exitCode
    // is set to.
    result.exitCode = result.started ? exitCode : -1;
    if (!result.started)
        result.error = QStringLiteral("not found");
    return result;
}

bool FakeLauncher::openUrl(const QUrl &url)
{
    // The URL is stored fully encoded in the program field, and opening always succeeds.
    calls << Call{Call::Open, url.toString(QUrl::FullyEncoded), {}, {}};
    return true;
}

QStringList FakeResolver::lookupIPv4(const QString &hostName)
{
    lookedUp << hostName;
    // Unknown names give an empty list, which counts as not resolving.
    return forward.value(hostName);
}

QString FakeResolver::reverseLookup(const QString &dottedAddress)
{
    lookedUp << dottedAddress;
    return reverse.value(dottedAddress);
}

HttpResponse FakeHttp::get(const QUrl &url, int, qint64 maxBytes, HttpCancel *)
{
    // The table is keyed by url.toString(), so a test must register the URL in that same text
    // form.
    const QString key = url.toString();
    requested << key;
    if (!responses.contains(key)) {
        HttpResponse none;
        none.error = QStringLiteral("接続できません");
        return none;
    }
    HttpResponse response = responses.value(key);
    // A body over the limit becomes an error response, e.g. a 10-byte body with maxBytes 5; the
    // timeout and cancel arguments are ignored.
    if (response.body.size() > maxBytes) {
        HttpResponse tooLarge;
        tooLarge.error = QStringLiteral("受信データが大きすぎます");
        return tooLarge;
    }
    return response;
}

void FakeHttp::answer(const QString &url, int status, const QByteArray &body)
{
    HttpResponse response;
    // ok is true whatever the status, so a 404 answer is still a response that was received.
    response.ok = true;
    response.status = status;
    response.body = body;
    responses.insert(url, response);
}

QStringList takeSpoken(FakeSpeech &speech, VoiceQueue &queue)
{
    if (queue.isArmed())
        queue.Timer1Timer();
    const QStringList all = speech.spoken;
    speech.spoken.clear();
    return all;
}

QStringList takeSpoken(RecordingSpeech &speech, VoiceQueue &queue, bool withStops)
{
    if (queue.isArmed())
        queue.Timer1Timer();
    const QStringList all = withStops ? speech.events() : speech.spokenTexts();
    speech.clear();
    return all;
}

} // namespace quenlar::test
