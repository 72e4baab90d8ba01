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

#include "bench/BenchInstallation.h"
#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/shell/MainMenuWindow.h"
#include "core/data/StartupRecord.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PracticeGenerator.h"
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
#include <QTextStream>

#include <algorithm>
#include <memory>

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
        TAMinmenuF window(*texts);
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

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("Time from start to the main window being ready."),
                         QStringLiteral("starts per engine"), QStringLiteral("6"));
    const int runs = runCount(program.parser);
    runOnEngines(program.parser, QStringLiteral("bench_start"), [runs] { measure(runs); });
    return 0;
}
