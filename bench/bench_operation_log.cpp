// Opening the operation log viewer on a year of generated log rows (the
// year view: every row of the year listed) beside the raw query of the same
// rows, each row and column read. The goal: within 2× of the raw query, and
// at ten times the rows within ten times the time.
//
//   bench_operation_log [--logs N] [--runs N] [--pg-host H] [--pg-port P] [--pg-user U]
//
// The practice itself is kept small (--scale 0.01): the log is what counts.
// PostgreSQL runs when a server is given, as in the other benches.

#include "BenchInstallation.h"
#include "core/data/SettingsRows.h"

#include "core/admin/OperationLogWindow.h"
#include "core/widgets/RuntimeControls.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void measure(int runs, int logs)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule)) {
        out() << "  cannot start on the installation" << Qt::endl;
        return;
    }
    DbSession &s = dataModule.session();
    const int last = s.scalar(QStringLiteral("SELECT MAX(hizuke) FROM log_t")).toInt();
    // The year view from January, on the generator's last year.
    SettingsRows(s).upsertKeyed(settingkey::AuxDefinition, QStringLiteral("memo1"),
                                QStringLiteral("[設定]\r\n表示形式=4\r\n年間月=1\r\n週=1\r\n時間読み=1"));
    kihon.today = last;
    const int from = (last / 10000) * 10000 + 101;
    const int to = (last / 10000) * 10000 + 1231;
    out() << "  log rows: " << logs << ", in the year " << from / 10000 << ": "
          << s.scalar(QStringLiteral("SELECT COUNT(*) FROM log_t WHERE hizuke >= ? AND hizuke <= ?"), {from, to}).toInt()
          << Qt::endl;

    QList<double> open;
    QList<double> raw;
    int shown = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            TASever_log_ViewF window;
            window.resize(1200, 800);
            shown = window.rowCount();
            open << clock.nsecsElapsed() / 1e6;
        }
        clock.restart();
        QSqlQuery q = s.exec(QStringLiteral("SELECT * FROM log_t WHERE hizuke >= ? AND hizuke <= ? ORDER BY hizuke, gikoku"),
                             {from, to});
        qint64 sink = 0;
        while (q.next())
            for (int c = 0; c < 7; ++c)
                sink += q.value(c).toByteArray().size();
        Q_UNUSED(sink);
        raw << clock.nsecsElapsed() / 1e6;
    }
    const double o = median(open);
    const double r = median(raw);
    out() << QStringLiteral("  open the viewer, %1 rows  %2 ms  floor (raw query) %3 ms  ×%4")
                 .arg(shown)
                 .arg(o, 0, 'f', 1)
                 .arg(r, 0, 'f', 1)
                 .arg(r > 0 ? o / r : 0, 0, 'f', 2)
          << Qt::endl;
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The operation log viewer beside the raw query."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("5"),
                         {{QStringLiteral("logs"), QStringLiteral("log rows generated"), QStringLiteral("n"),
                           QStringLiteral("200000")}});
    const int runs = runCount(program.parser);
    const int logs = qMax(1, program.parser.value(QStringLiteral("logs")).toInt());
    PracticeSize size = PracticeSize().scaled(0.01);
    size.logEntries = logs;
    runOnEngines(program.parser, QStringLiteral("bench_operation_log"), [runs, logs] { measure(runs, logs); }, size);
    return 0;
}
