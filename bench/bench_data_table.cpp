// The data table on the generated practice, beside the same SELECTs run raw
// in the same run: opening the window (patients, the first patient's chief
// complaints and treatments) and moving down through 100 patients, each move
// refilling the lower grids.
//
//   bench_data_table [--scale F] [--runs N]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// PostgreSQL runs against the server given by --pg-host (or
// QUENLAR_BENCH_PG_HOST, QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the
// password from PGPASSWORD), in a scratch database dropped afterwards.

#include "bench/BenchInstallation.h"
#include "core/data/FieldDefinitions.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"
#include "records/datatable/DataTableQueries.h"
#include "records/datatable/DataTableWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

constexpr int kMoves = 100;

int drain(QSqlQuery query)
{
    int n = 0;
    while (query.next()) {
        for (int c = 0; c < query.record().count(); ++c)
            query.value(c).toString();
        ++n;
    }
    return n;
}

// The window's SELECTs without the window: the patient keys, the count and
// first block of patients, one patient's chief complaints and the newest
// complaint's treatments.
struct RawQueries {
    DataTableQueries queries;
    GridColumns g1, g2, g3;
    GridQuery patients;

    explicit RawQueries(DbSession &session) : queries(session)
    {
        g1 = queries.columns(1, TeigiGdat[1], false);
        g2 = queries.columns(2, TeigiGdat[2], false);
        g3 = queries.columns(3, TeigiGdat[3], false);
        patients = queries.patients(g1, {});
    }

    void lowerGrids(DbSession &session, int patientId)
    {
        const GridQuery complaints = queries.complaints(g2, patientId);
        QSqlQuery q = session.exec(complaints.orderedSql(), complaints.values);
        int last = 0;
        while (q.next())
            last = q.value(complaints.fieldCount + 1).toInt();
        const GridQuery treatments = queries.treatments(g3, last);
        drain(session.exec(treatments.orderedSql(), treatments.values));
    }
};

void measure(int runs, DbSession &session)
{
    RawQueries raw(session);
    QList<int> firstPatients;
    {
        QSqlQuery q = session.exec(raw.patients.keysSql(), raw.patients.values);
        while (q.next() && firstPatients.size() <= kMoves)
            firstPatients << q.value(0).toInt();
    }

    const double openWindow = timed(runs, [] { TMainF window; });
    const double openRaw = timed(runs, [&] {
        drain(session.exec(raw.patients.keysSql(), raw.patients.values));
        session.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + raw.patients.sql() + QStringLiteral(") AS listed_rows"),
                       raw.patients.values);
        QVariantList values = raw.patients.values;
        values << 256 << 0;
        drain(session.exec(raw.patients.orderedSql() + QStringLiteral(" LIMIT ? OFFSET ?"), values));
        raw.lowerGrids(session, firstPatients.value(0));
    });
    row(QStringLiteral("open the data table"), openWindow, QStringLiteral("raw SELECTs"), openRaw);

    TMainF window;
    const double movesWindow = timed(runs, [&] {
        window.grid(1)->setGridCursor(0, 1);
        for (int i = 0; i < kMoves; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(window.grid(1), &down);
        }
    });
    const double movesRaw = timed(runs, [&] {
        for (int i = 1; i <= kMoves && i < firstPatients.size(); ++i)
            raw.lowerGrids(session, firstPatients.at(i));
    });
    row(QStringLiteral("move through 100 patients"), movesWindow, QStringLiteral("raw SELECTs"), movesRaw);
    out() << "  (goal: the window within 2x of the raw SELECTs; reached row " << window.grid(1)->gridRow() << ")"
          << Qt::endl;
}

// The program started on the installation and connected, with the data
// table's display settings, then the figures.
void measure(int runs, int today)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return;
    try {
        kihon.textShown = true;
        kihon.splitScreen = true;
        kihon.today = today;
        measure(runs, dataModule.session());
    } catch (const DatabaseError &e) {
        out() << "  failed: " << e.message() << Qt::endl;
    }
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The data table beside the raw SELECTs."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("5"));
    // Speech costs nothing here: what is measured is the window and the database.
    program.services().speech(makeSilentSpeech());
    const int runs = runCount(program.parser);
    const int today = practiceSize(program.parser).lastDay;
    runOnEngines(program.parser, QStringLiteral("bench_data_table"), [runs, today] { measure(runs, today); });
    return 0;
}
