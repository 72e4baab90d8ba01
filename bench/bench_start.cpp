// Time from start to the main window being ready: the start-up steps (the
// definition file, the mode, the server address), the main window's
// construction and its first activation (connection, registration check,
// definitions, settings, menus), on the generated practice database.
//
//   bench_start [--scale F] [--runs N]
//               [--pg-host H] [--pg-port P] [--pg-user U]
//
// SQLite runs as a local installation. PostgreSQL runs as a client
// installation against the server given by --pg-host (or the environment
// QUENLAR_BENCH_PG_HOST, QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the
// password from PGPASSWORD); a scratch database is made there and dropped
// afterwards. Without a server the PostgreSQL run is skipped.
//
// Then, as the operator meets it: the time from exec of quenlardesk to its
// main window shown and spoken (the first "メイン画面" line of the speech
// trace), the program started on a local installation under Xvfb with
// openbox, beside the floor of a bare Qt program (this bench with
// --bare-window) from exec to its window shown, the runs in turns. Skipped
// when Xvfb or openbox is missing.

#include "bench/BenchInstallation.h"
#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/shell/MainMenuWindow.h"
#include "core/data/StartupRecord.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/InitialDatabase.h"
#include "bench/support/PracticeGenerator.h"
#include "core/shell/ProgramStart.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <QTextStream>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

// One start: the data module, the start-up steps, the main window and its
// first activation. Gives the milliseconds, or -1 when the start failed.
double startOnce()
{
    QElapsedTimer clock;
    clock.start();
    TAD4 dataModule;
    const std::optional<StartupTexts> texts = startProgram(dataModule);
    if (!texts)
        return -1;
    double ms = -1;
    {
        TAMinmenuF window(*texts, WindowContext::ofRun());
        bool ended = false;
        window.setTerminateHandler([&ended] { ended = true; });
        window.FormActivate();
        ms = clock.nsecsElapsed() / 1e6;
        if (ended || !kihon.connected || window.windowTitle().isEmpty()) {
            out() << "  the main window did not become ready" << Qt::endl;
            ms = -1;
        }
        window.timer1().stop();
        window.timer2().stop();
        window.timer3().stop();
    }
    AD4 = nullptr;
    return ms;
}

void measure(int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = startOnce();
        if (ms < 0)
            break;
        times << ms;
    }
    if (times.isEmpty())
        return;
    out() << QStringLiteral("  first start      %1 ms").arg(times.constFirst(), 0, 'f', 1) << Qt::endl;
    QList<double> later = times.mid(1);
    if (!later.isEmpty()) {
        std::sort(later.begin(), later.end());
        out() << QStringLiteral("  later starts     median %1 ms, min %2 ms, max %3 ms (%4 runs)")
                     .arg(later.at(later.size() / 2), 0, 'f', 1)
                     .arg(later.constFirst(), 0, 'f', 1)
                     .arg(later.constLast(), 0, 'f', 1)
                     .arg(later.size())
              << Qt::endl;
    }
}

// A program started and ended by the bench.
struct Started {
    std::unique_ptr<QProcess> process;
    ~Started()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
};

// Milliseconds from exec until a line of the file contains the text (or
// -1 after 20 s); the file is looked at every millisecond.
double execUntilLine(QProcess &process, const QString &program, const QStringList &arguments, const QString &file,
                     const QByteArray &text)
{
    QFile::remove(file);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    while (clock.elapsed() < 20000) {
        QFile trace(file);
        if (trace.open(QIODevice::ReadOnly) && trace.readAll().contains(text))
            return clock.nsecsElapsed() / 1e6;
        if (process.state() == QProcess::NotRunning && !process.waitForStarted(0))
            return -1;
        QThread::usleep(1000);
    }
    return -1;
}

void measureFromExec(int runs)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    const QString desk = folder + QStringLiteral("/quenlardesk");
    const QString inst = folder + QStringLiteral("/quenlarinst");
    out() << "from exec, under Xvfb" << Qt::endl;
    if (xvfb.isEmpty() || openbox.isEmpty() || !QFileInfo(desk).isExecutable() || !QFileInfo(inst).isExecutable()) {
        out() << "  skipped: Xvfb, openbox or the programs are missing" << Qt::endl;
        return;
    }
    QTemporaryDir work;
    Started server;
    // Xvfb picks a free display itself and writes its number to a pipe:
    // no guessing races another server starting meanwhile.
    QString display;
    int pipeEnds[2] = {-1, -1};
    if (::pipe(pipeEnds) == 0) {
        ::fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
        server.process = std::make_unique<QProcess>();
        server.process->start(xvfb, {QStringLiteral("-displayfd"), QString::number(pipeEnds[1]),
                                     QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ::close(pipeEnds[1]);
        QByteArray number;
        pollfd ready{pipeEnds[0], POLLIN, 0};
        QElapsedTimer waited;
        waited.start();
        while (!number.endsWith('\n') && waited.elapsed() < 10000 && ::poll(&ready, 1, 100) >= 0) {
            char chunk[16];
            if (!(ready.revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
            if (got <= 0)
                break;
            number.append(chunk, got);
        }
        ::close(pipeEnds[0]);
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (ok)
            display = QStringLiteral(":%1").arg(n);
    }
    if (display.isEmpty()) {
        out() << "  skipped: Xvfb did not start" << Qt::endl;
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    Started manager;
    manager.process = std::make_unique<QProcess>();
    manager.process->setProcessEnvironment(environment);
    manager.process->start(openbox, {});
    QThread::msleep(500);

    const QString root = work.filePath(QStringLiteral("root"));
    QProcess install;
    install.setProcessEnvironment(environment);
    install.start(inst, {QStringLiteral("--local"), QStringLiteral("--root"), root});
    if (!install.waitForFinished(60000) || install.exitCode() != 0) {
        out() << "  skipped: the installation failed" << Qt::endl;
        return;
    }
    const QString trace = work.filePath(QStringLiteral("speech.log"));
    const QString shown = work.filePath(QStringLiteral("shown.log"));
    QProcessEnvironment deskEnvironment = environment;
    deskEnvironment.insert(QStringLiteral("QUENLAR_SPEECH_LOG"), trace);
    QList<double> spoken;
    QList<double> bare;
    for (int i = 0; i < runs; ++i) {
        {
            Started run;
            run.process = std::make_unique<QProcess>();
            run.process->setProcessEnvironment(deskEnvironment);
            const double ms = execUntilLine(*run.process, desk, {QStringLiteral("--root"), root}, trace,
                                            QStringLiteral("メイン画面").toUtf8());
            if (ms < 0) {
                out() << "  the main window was not spoken within 20 s" << Qt::endl;
                return;
            }
            spoken << ms;
        }
        {
            Started run;
            run.process = std::make_unique<QProcess>();
            run.process->setProcessEnvironment(environment);
            const double ms = execUntilLine(*run.process, QCoreApplication::applicationFilePath(),
                                            {QStringLiteral("--bare-window"), shown}, shown, "shown");
            if (ms >= 0)
                bare << ms;
        }
    }
    // The first start fills the file caches: it is shown apart.
    out() << QStringLiteral("  first start: main window spoken %1 ms").arg(spoken.constFirst(), 0, 'f', 1) << Qt::endl;
    if (spoken.size() > 1)
        spoken.removeFirst();
    if (bare.size() > 1)
        bare.removeFirst();
    row(QStringLiteral("exec to main window shown and spoken"), median(spoken),
        QStringLiteral("bare Qt window shown"), median(bare));
}

// The floor's program: a bare window, and a line in the file once it is shown.
int bareWindow(int argc, char **argv, const QString &file)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QFile mark(file);
    if (mark.open(QIODevice::WriteOnly))
        mark.write("shown\n");
    mark.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--bare-window") == 0)
            return bareWindow(argc, argv, QString::fromLocal8Bit(argv[i + 1]));
    BenchProgram program(argc, argv, QStringLiteral("Time from start to the main window being ready."),
                         QStringLiteral("starts per engine"), QStringLiteral("6"));
    const int runs = runCount(program.parser);
    runOnEngines(program.parser, QStringLiteral("bench_start"), [runs] { measure(runs); });
    measureFromExec(qMax(3, runs));
    return 0;
}
