// The year's totals by patient, by treatment item (with details) and by
// staff member on the generated practice, beside the same GROUP BY run raw
// (each row read, nothing converted) in the same run, and the totals by
// patient over all twenty years (goal: under 0.5 s), also with its progress
// heard as the window hears it (goal: within 1.5× of the raw GROUP BY);
// then the whole refresh of the totals window beside its builder. The goal,
// unless said otherwise: within 2× of the floor; each row gives its verdict.
//
//   bench_totals [--scale F] [--runs N] [--pg-host H] [--pg-port P] [--pg-user U]
//
// PostgreSQL runs when a server is given (--pg-host or QUENLAR_BENCH_PG_HOST,
// QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the password from
// PGPASSWORD), in a scratch database dropped afterwards; tests/pgcluster.sh
// starts a throwaway one.

#include "BenchInstallation.h"

#include "accounts/totals/Totals.h"
#include "accounts/totals/TotalsWindow.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/widgets/RuntimeControls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

constexpr int kFrom = 20240101;
constexpr int kTo = 20241231;
constexpr int kFirstYear = 20050101;

// Medians of two pieces of work timed in turn, so a busy machine weighs on both alike.
std::pair<double, double> timedPair(int runs, const std::function<void()> &figure, const std::function<void()> &floor)
{
    QList<double> a;
    QList<double> b;
    for (int i = 0; i < runs; ++i) {
        for (auto [work, times] : {std::pair{&figure, &a}, std::pair{&floor, &b}}) {
            QElapsedTimer clock;
            clock.start();
            (*work)();
            *times << clock.nsecsElapsed() / 1e6;
        }
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a.at(a.size() / 2), b.at(b.size() / 2)};
}

QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 2 : 1);
}

// A figure beside its floor, with the verdict against its goal (within × the floor).
void row(const QString &what, double figure, const QString &floorName, double floor, double within)
{
    const bool meets = floor > 0 && figure <= within * floor;
    out() << QStringLiteral("  %1 %2  floor (%3) %4  ×%5  goal ×%6 %7")
                 .arg(what, -34)
                 .arg(ms(figure), -10)
                 .arg(floorName, ms(floor))
                 .arg(floor > 0 ? figure / floor : 0, 0, 'f', 2)
                 .arg(within, 0, 'g', 2)
                 .arg(meets ? QStringLiteral("meets") : QStringLiteral("MISSES"))
          << Qt::endl;
}

// The statement as the engine runs it, every row and column read.
void runRaw(const SqlStatement &statement)
{
    QSqlQuery q = AD4->session().exec(statement.sql, statement.values);
    const int columns = q.record().count();
    qint64 sink = 0;
    while (q.next())
        for (int c = 0; c < columns; ++c)
            sink += q.value(c).toByteArray().size();
    Q_UNUSED(sink);
}

void measure(int runs)
{
    TAD4 dataModule;
    if (!startProgram(dataModule) || !dataModule.Connect()) {
        out() << "  cannot start on the installation" << Qt::endl;
        AD4 = nullptr;
        return;
    }
    LoadClientSettings();
    LoadOwnDefinitions();
    // The three amount fields of the treatments, all shown.
    for (mmc &field : TeigiGdat[3].fields)
        if (field.fieldName.startsWith(QLatin1String("num")))
            field.shown = true;
    LoadEtcLists();
    LoadMlistbLists(false);
    DbSession &s = dataModule.session();
    const QStringList amounts = TotalsAmountFields(s);
    out() << "  treatments in the year: "
          << s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE timeline>=? AND timeline<=?"), {kFrom, kTo})
                 .toInt()
          << ", amount fields " << amounts.join(u',') << Qt::endl;

    struct Case {
        QString name;
        SqlStatement statement;
        std::function<TotalsResult()> build;
        double within = 2;
    };
    // The builder as the window runs it: its progress reported all along.
    qint64 reports = 0;
    QStringList figures;   // the figures reported, run after run ("|" between runs)
    int lastPercent = -1;
    const WorkStep listened = [&](qint64 done, qint64 total) {
        ++reports;
        const int percent = total > 0 ? int(done * 100 / total) : -1;
        if (percent < 0 || percent == lastPercent)
            return;
        if (percent < lastPercent)
            figures << QStringLiteral("|");
        figures << QString::number(percent);
        lastPercent = percent;
    };
    const QList<Case> cases = {
        {QStringLiteral("patients by total"),
         TotalsQueries::patientTotals(amounts, kFrom, kTo, PatientTotalsOrder::Total),
         [] { return BuildPatientTotals(AD4->session(), kFrom, kTo, 2); }},
        {QStringLiteral("items with details"), TotalsQueries::itemTotals(amounts, kFrom, kTo, true),
         [] { return BuildItemTotals(AD4->session(), kFrom, kTo, 2); }},
        {QStringLiteral("staff"), TotalsQueries::staffTotals(amounts, kFrom, kTo),
         [] { return BuildStaffTotals(AD4->session(), kFrom, kTo); }},
        // Every year of the practice: the widest period a practice asks for.
        {QStringLiteral("patients by total, 20 years"),
         TotalsQueries::patientTotals(amounts, kFirstYear, kTo, PatientTotalsOrder::Total),
         [] { return BuildPatientTotals(AD4->session(), kFirstYear, kTo, 2); }},
        {QStringLiteral("the same, its progress heard"),
         TotalsQueries::patientTotals(amounts, kFirstYear, kTo, PatientTotalsOrder::Total),
         [&] { return BuildPatientTotals(AD4->session(), kFirstYear, kTo, 2, listened); }, 1.5},
    };
    for (const Case &c : cases) {
        int rows = 0;
        reports = 0;
        const auto [build, floor] = timedPair(runs, [&] { rows = int(c.build().rows.size()); },
                                              [&] { runRaw(c.statement); });
        row(QStringLiteral("%1, %2 rows").arg(c.name).arg(rows), build, QStringLiteral("raw GROUP BY"), floor,
            c.within);
        if (reports > 0) {
            out() << QStringLiteral("    %1 reports in %2 runs, the figures: %3")
                         .arg(reports)
                         .arg(runs)
                         .arg(figures.join(u' '))
                  << Qt::endl;
        }
    }

    // The window's refresh: statement, grid, widths and caption.
    kihon.totalsView = 4;
    kihon.startMonth = 1;
    kihon.today = kTo;
    {
        TSyukeiViewF window(TotalsRequest{1}, WindowContext::ofRun());
        window.resize(1200, 800);
        DisplayPeriodFrom = kFrom;
        DisplayPeriodTo = kTo;
        for (int kind = 1; kind <= 3; ++kind) {
            window.hensyu(29 + kind, QString());
            const auto [refresh, build] = timedPair(runs, [&] { window.HizukeCaphionHyoji(QString()); },
                                                    [&] { BuildTotals(AD4->session(), kind, kFrom, kTo, 1, 1); });
            row(QStringLiteral("window refresh, kind %1, %2 rows").arg(kind).arg(window.dataRows()), refresh,
                QStringLiteral("builder"), build, 2);
        }
    }
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The year's totals beside the raw GROUP BY."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("7"));
    const int runs = runCount(program.parser);
    runOnEngines(program.parser, QStringLiteral("bench_totals"), [runs] { measure(runs); });
    return 0;
}
