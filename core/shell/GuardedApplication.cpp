#include "core/shell/GuardedApplication.h"

#include "core/helpers/SpokenWords.h"

#include "core/speech/Speech.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace quenlar {

namespace {

// The text of the exception in flight; called inside a catch block.
QString currentErrorText()
{
    try {
        throw;
    } catch (const DatabaseError &e) {
        // The engine's text is for the log; the operator hears what it means.
        qWarning("quenlar: database error: %s", qUtf8Printable(loggableDatabaseMessage(e.message())));
        return operatorDatabaseMessage(e.message());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("予期しないエラーが発生しました。");
    }
}

} // namespace

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    // The message is shown after the catch block has ended, so the box's
    // own event loop does not run with the exception still in flight.
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        message = currentErrorText();
    }
    reportGuardedError(message);
    return false;
}

void reportGuardedError(const QString &message)
{
    // An error raised again and again while its box is up (a failing
    // repaint, say) would stack up boxes without end: those go to stderr.
    static int showing = 0;
    if (showing > 0) {
        std::fprintf(stderr, "quenlar: %s\n", qPrintable(message));
        return;
    }
    struct Showing {
        Showing() { ++showing; }
        ~Showing() { --showing; }
    } whileShown;
    // The box says the message itself (and the program's own words when a
    // screen reader reads the box are not needed).
    StopSpeech();
    AppContext::instance().dialogs().message(message, words::Confirm);
}

bool runGuarded(const std::function<void()> &work)
{
    QString message;
    try {
        work();
        return true;
    } catch (...) {
        message = currentErrorText();
    }
    reportGuardedError(message);
    return false;
}

bool runGuardedTick(QTimer *timer, const std::function<void()> &tick)
{
    QString message;
    try {
        tick();
        return true;
    } catch (...) {
        message = currentErrorText();
    }
    {
        QPointer<QTimer> guard(timer);
        const bool wasActive = timer && timer->isActive();
        if (wasActive)
            timer->stop();
        reportGuardedError(message);
        if (wasActive && guard)
            guard->start();
    }
    return false;
}

} // namespace quenlar
