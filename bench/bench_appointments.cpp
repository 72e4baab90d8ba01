// The appointment book's month view of a busy month on the generated
// practice, beside a hand-written JOIN of the month's appointments and their
// patients that reads every value, timed in turn with each figure: the
// book's query, and the whole fill of the window's grid (caption, closed-day
// remark and menus included). The goals: the query within 1.5x and the
// fill within 2x of the hand JOIN.
//
//   bench_appointments [--scale F[,F...]] [--runs N] [--busy N]
//                      [--pg-host H] [--pg-port P] [--pg-user U]
//
// The busy month is the generated practice's last full month with --busy
// further appointments (default 3000), most of them of registered patients.
// PostgreSQL runs when a server is given (--pg-host or QUENLAR_BENCH_PG_HOST,
// QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the password from
// PGPASSWORD), in a scratch database dropped afterwards.

#include "appointments/AppointmentQueries.h"
#include "appointments/AppointmentBookWindow.h"
#include "bench/BenchCompare.h"
#include "core/data/FieldDefinitions.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

// Adds the busy month to the installation's practice, then the figures.
void measure(const PracticeSize &size, int runs, int busy)
{
    TAD4 module;
    if (!connectProgram(module))
        return;
    DbSession &s = module.session();
    const int month = size.lastDay / 100 * 100 - 100;   // the last full month, yyyymm00
    try {
        // Filling is the bench's own preparation, not an operator's key: on
        // a busy machine it may take longer than the answer deadline.
        const StatementTimeoutScope preparation(s, 0);
        // The busy month: further appointments, most of them of patients.
        const int patients = s.scalar(QStringLiteral("SELECT MAX(kkid) FROM user_t")).toInt();
        BulkInserter insert(s, QStringLiteral("yotei_t"),
                            {QStringLiteral("kkid"), QStringLiteral("timeline"), QStringLiteral("gikoku1"),
                             QStringLiteral("gikoku2"), QStringLiteral("furigana1"), QStringLiteral("namae1"),
                             QStringLiteral("tel1"), QStringLiteral("koumoku1")});
        s.runInTransaction([&] {
            for (int i = 0; i < busy; ++i) {
                const int start = 900 + (i % 9) * 100 + (i % 2) * 30;
                insert.add({i % 5 == 0 ? 0 : 1 + (i * 7919) % qMax(1, patients), month + 1 + i % 28, start,
                            start + 30, QStringLiteral("ﾖﾔｸ"), QStringLiteral("予約%1").arg(i),
                            QStringLiteral("03-1234-%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                            QStringLiteral("定期")});
            }
            insert.flush();
        });
        s.analyze();
        out() << "  busy month: " << busy << " further appointments" << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  cannot fill the practice: " << e.message() << Qt::endl;
        AD4 = nullptr;
        return;
    }

    kihon.appointmentView = 3;
    kihon.today = month + 15;
    kihon.enlargementLevel = 1;
    const int from = month + 1;
    const int to = month + 31;
    const int inMonth = s.scalar(QStringLiteral("SELECT COUNT(*) FROM yotei_t WHERE timeline >= ? AND timeline <= ?"),
                                 {from, to}).toInt();

    QStringList shown;
    for (const mmc &field : TeigiGdat[4].fields)
        if (field.shown)
            shown << field.fieldName;
    // The floor: the month's appointments with their patients, joined and
    // ordered by hand, every value read as text.
    QStringList columns;
    for (const QString &f : shown)
        columns << QStringLiteral("yotei_t.") + f.toLower();
    const QString handJoin = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
        + QStringLiteral(", yotei_t.yoteiid, yotei_t.kkid, yotei_t.timeline, yotei_t.sejyutukiroku, user_t.kkid, "
                         "user_t.furigana1, user_t.namae1, user_t.tel1, user_t.tel2, user_t.tel3 FROM yotei_t LEFT JOIN "
                         "user_t ON yotei_t.kkid = user_t.kkid WHERE yotei_t.timeline >= ? AND yotei_t.timeline <= ? "
                         "ORDER BY yotei_t.timeline, COALESCE(yotei_t.gikoku1, -1), yotei_t.yoteiid");
    const auto readHandJoin = [&] {
        QSqlQuery q = s.exec(handJoin, {from, to});
        const int count = q.record().count();
        qint64 sink = 0;
        while (q.next())
            for (int c = 0; c < count; ++c)
                sink += q.value(c).toString().size();
        Q_UNUSED(sink);
    };
    AppointmentQueries queries(s);
    int rows = 0;
    const auto [query, floor] = timedInTurn(
        runs, [&] { rows = int(queries.appointments({shown, from, to, 0, false}).size()); }, readHandJoin);
    goalRow(QStringLiteral("month query, %1 of %2 appointments").arg(rows).arg(inMonth), query,
            QStringLiteral("hand JOIN"), floor, 1.5);

    {
        TYoteiF book(AppointmentBookRequest{}, WindowContext::ofRun());
        book.resize(1200, 800);
        const auto [fill, fillFloor] = timedInTurn(runs, [&] { book.DataHyoji(0); }, readHandJoin);
        goalRow(QStringLiteral("month view fill, %1 rows").arg(book.rowCount()), fill, QStringLiteral("hand JOIN"),
                fillFloor, 2);
        const auto [nextMonth, twoJoins] = timedInTurn(
            runs, [&] { book.HensyuCon(15); book.HensyuCon(14); }, [&] { readHandJoin(); readHandJoin(); });
        goalRow(QStringLiteral("PageDown and PageUp (two fills)"), nextMonth, QStringLiteral("two hand JOINs"), twoJoins, 2);
    }
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The appointment book's month view beside the engine's floor."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("11"),
                         {{QStringLiteral("busy"), QStringLiteral("further appointments in the busy month"),
                           QStringLiteral("n"), QStringLiteral("3000")}});
    const QCommandLineParser &parser = program.parser;
    const int runs = runCount(parser);
    const int busy = qMax(0, parser.value(QStringLiteral("busy")).toInt());
    runOnScales(parser, QStringLiteral("bench_appointments"),
                [&](double scale) { measure(PracticeSize().scaled(scale), runs, busy); });
    return 0;
}
