// The data table on the generated practice, beside hand-written queries of
// what the window shows, read plainly and timed in turn with the window:
// opening it (the patient count and first screen, the first patient's chief
// complaints and treatments) and moving down through 100 patients, each move
// refilling the lower grids. The goal: within 2x of the hand-written queries
// at every scale (an open that grows with the practice shows as a ratio that
// grows with it).
//
//   bench_data_table [--scale F[,F...]] [--runs N]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// PostgreSQL runs against the server given by --pg-host (or
// QUENLAR_BENCH_PG_HOST, QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the
// password from PGPASSWORD), in a scratch database dropped afterwards.

#include "bench/BenchCompare.h"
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

// What the window shows, written by hand: the patient count, the first
// screen of patients (the shown columns, by reading), one patient's chief
// complaints and the newest complaint's treatments.
struct HandQueries {
    QString patients, count, complaints, treatments;

    HandQueries()
    {
        DbSession &session = AD4->session();
        DataTableQueries queries(session);
        const auto list = [](const GridColumns &g) {
            QStringList columns;
            for (const QString &f : g.fieldList)
                columns << g.table + u'.' + f;
            return columns.join(QStringLiteral(", "));
        };
        const GridColumns g1 = queries.columns(1, TeigiGdat[1], false);
        const GridColumns g2 = queries.columns(2, TeigiGdat[2], false);
        const GridColumns g3 = queries.columns(3, TeigiGdat[3], false);
        patients = QStringLiteral("SELECT user_t.kkid, ") + list(g1)
            + QStringLiteral(" FROM user_t ORDER BY user_t.furigana1, user_t.kkid LIMIT 256");
        count = QStringLiteral("SELECT COUNT(*) FROM user_t");
        complaints = QStringLiteral("SELECT karte_t.karteid, ") + list(g2)
            + QStringLiteral(" FROM karte_t WHERE karte_t.kkid = ? ORDER BY karte_t.timeline, karte_t.karteid");
        treatments = QStringLiteral("SELECT sejyutu_t.sejyutuid, ") + list(g3)
            + QStringLiteral(" FROM sejyutu_t WHERE sejyutu_t.karteid = ? ORDER BY sejyutu_t.timeline, "
                             "COALESCE(sejyutu_t.gikoku1, -1), sejyutu_t.sejyutuid");
    }

    void lowerGrids(DbSession &session, int patientId) const
    {
        QSqlQuery q = session.exec(complaints, {patientId});
        int last = 0;
        while (q.next()) {
            last = q.value(0).toInt();
            for (int c = 1; c < q.record().count(); ++c)
                q.value(c).toString();
        }
        readEveryValue(session.exec(treatments, {last}));
    }
};

void measure(int runs, DbSession &session)
{
    const HandQueries hand;
    QList<int> firstPatients;
    {
        QSqlQuery q = session.exec(hand.patients);
        while (q.next() && firstPatients.size() <= kMoves)
            firstPatients << q.value(0).toInt();
    }
    const int patients = session.scalar(hand.count).toInt();

    const auto [openWindow, openHand] = timedInTurn(runs, [] { TMainF window; }, [&] {
        session.scalar(hand.count);
        readEveryValue(session.exec(hand.patients));
        hand.lowerGrids(session, firstPatients.value(0));
    });
    goalRow(QStringLiteral("open the data table, %1 patients").arg(patients), openWindow,
            QStringLiteral("hand-written first screen"), openHand, 2);

    TMainF window;
    const auto [movesWindow, movesHand] = timedInTurn(
        runs,
        [&] {
            window.grid(1)->setGridCursor(0, 1);
            for (int i = 0; i < kMoves; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(window.grid(1), &down);
            }
        },
        [&] {
            for (int i = 1; i <= kMoves && i < firstPatients.size(); ++i)
                hand.lowerGrids(session, firstPatients.at(i));
        });
    goalRow(QStringLiteral("move through 100 patients (row %1)").arg(window.grid(1)->gridRow()), movesWindow,
            QStringLiteral("hand-written lower grids"), movesHand, 2);
}

// The program started on the installation and connected, with the data
// table's display settings and the main window's colours and enlargement,
// then the figures.
void measure(int runs, int today)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return;
    try {
        kihon.textShown = true;
        kihon.splitScreen = true;
        kihon.today = today;
        // The colours and the enlargement's font and row height, as the main window sets them.
        SetSchemeColours();
        SetEnlargementLevel(kihon.enlargementLevel);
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
    runOnScales(program.parser, QStringLiteral("bench_data_table"),
                [runs](double scale) { measure(runs, PracticeSize().scaled(scale).lastDay); });
    return 0;
}
