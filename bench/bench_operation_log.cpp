// Opening the operation log viewer on a year of generated log rows (the
// year view: every row of the year listed) beside its floor, the same first
// screen by hand: the rows counted and the first block read, each row and
// column. The goal: within 2× of that floor, and
// at ten times the rows within ten times the time.
//
//   bench_operation_log [--logs N[,N...]] [--runs N] [--pg-host H] [--pg-port P] [--pg-user U]
//
// With several counts (--logs 200000,2000000) the opening times are put
// side by side per engine: the time's growth against the rows' growth.
// The practice itself is kept small (--scale 0.01): the log is what counts.
// PostgreSQL runs when a server is given, as in the other benches.

#include "BenchCompare.h"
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

// The rows the grid's first block brings (GridRowSource's block).
constexpr int kFirstBlock = 256;

struct Opening {
    QString engine;
    int logs = 0;
    double ms = 0;
};
QList<Opening> g_openings;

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

    int shown = 0;
    const auto [o, r] = timedInTurn(
        runs,
        [&] {
            TASever_log_ViewF window(WindowContext::ofRun());
            window.resize(1200, 800);
            shown = window.rowCount();
        },
        [&] {
            // The same first screen by hand: the year's rows counted, and
            // the first block the grid shows, each row and column read.
            qint64 sink = s.scalar(QStringLiteral("SELECT COUNT(*) FROM log_t WHERE hizuke >= ? AND hizuke <= ?"),
                                   {from, to})
                              .toLongLong();
            QSqlQuery q = s.exec(QStringLiteral("SELECT id, namae, s1, hizuke, gikoku, s2, s3 FROM log_t "
                                                "WHERE hizuke >= ? AND hizuke <= ? "
                                                "ORDER BY hizuke, gikoku NULLS FIRST, id, namae, s1, s2, s3 LIMIT ?"),
                                 {from, to, kFirstBlock});
            while (q.next())
                for (int c = 0; c < 7; ++c)
                    sink += q.value(c).toByteArray().size();
            Q_UNUSED(sink);
        });
    goalRow(QStringLiteral("open the viewer, %1 rows").arg(shown), o, QStringLiteral("count and first screen"), r,
            2.0);
    g_openings << Opening{s.isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"), logs, o};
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
    QList<int> counts;
    for (const QString &count : program.parser.value(QStringLiteral("logs")).split(u','))
        counts << qMax(1, count.toInt());
    for (const int logs : std::as_const(counts)) {
        PracticeSize size = PracticeSize().scaled(0.01);
        size.logEntries = logs;
        runOnEngines(program.parser, QStringLiteral("bench_operation_log"), [runs, logs] { measure(runs, logs); }, size);
    }
    if (counts.size() > 1) {
        out() << "growth against the first count (goal: the time grows no more than the rows)" << Qt::endl;
        for (const Opening &first : std::as_const(g_openings)) {
            if (first.logs != counts.constFirst())
                continue;
            for (const Opening &later : std::as_const(g_openings)) {
                if (later.engine != first.engine || later.logs == first.logs)
                    continue;
                const double rows = double(later.logs) / first.logs;
                const double time = later.ms / qMax(first.ms, 0.001);
                out() << QStringLiteral("  %1 %2 rows %3, %4 rows %5: x%6 time for x%7 rows  goal: %8")
                             .arg(first.engine, -8)
                             .arg(first.logs)
                             .arg(ms(first.ms))
                             .arg(later.logs)
                             .arg(ms(later.ms))
                             .arg(time, 0, 'f', 1)
                             .arg(rows, 0, 'g', 3)
                             .arg(time <= rows ? QStringLiteral("met") : QStringLiteral("MISSED"))
                      << Qt::endl;
            }
        }
    }
    return 0;
}
