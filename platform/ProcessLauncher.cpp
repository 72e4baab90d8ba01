// The real process launcher: QProcess with argument lists (no shell ever
// sees a command line) and QDesktopServices for opening files and addresses.

#include "platform/AppContext.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QProcess>

namespace quenlar {

namespace {

// Starts programs directly from a program path and an argument list.
class QProcessLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingFolder) override
    {
        // An empty program gives false without asking QProcess.
        if (program.isEmpty())
            return false;
        return QProcess::startDetached(program, arguments, workingFolder);
    }

    // Blocks the caller until the program ends while events keep running; result.started tells a
    // launch failure apart from a program that ran and failed.
    ProcessRunResult runAndWait(const QString &program, const QStringList &arguments,
                                const QString &workingFolder) override
    {
        ProcessRunResult result;
        if (program.isEmpty()) {
            result.error = QStringLiteral("no program");
            return result;
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        if (!workingFolder.isEmpty())
            process.setWorkingDirectory(workingFolder);
        // The child's output goes straight to this program's stdout and stderr instead of piling
        // up unread in a buffer.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted()) {
            result.error = process.errorString();
            return result;
        }
        result.started = true;
        // A program that already ended during waitForStarted needs no loop.
        if (process.state() != QProcess::NotRunning) {
            // Keep handling events (painting, timers, speech) until it ends.
            QEventLoop loop;
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            // Checked again after connecting: a program that finished before the connection would
            // never quit the loop, and exec would not return.
            if (process.state() != QProcess::NotRunning)
                loop.exec();
        }
        // A crash keeps the exit code read below but adds QProcess's error text.
        if (process.exitStatus() == QProcess::CrashExit)
            result.error = process.errorString();
        result.exitCode = process.exitCode();
        return result;
    }

    bool openUrl(const QUrl &url) override
    {
        // An invalid or empty address gives false without reaching the desktop.
        if (!url.isValid() || url.isEmpty())
            return false;
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

std::unique_ptr<ProcessLauncher> makeQProcessLauncher() { return std::make_unique<QProcessLauncher>(); }

} // namespace quenlar
