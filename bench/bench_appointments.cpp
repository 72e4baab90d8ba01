// The appointment book's month view of a busy month on the generated
// practice, beside the engine's floor measured in the same run: the query of
// the book (appointments joined to their patients) against a plain read of
// the month's rows, and the whole fill of the window's grid (caption,
// closed-day remark and menus included).
//
//   bench_appointments [--scale F] [--runs N] [--busy N]
//                      [--pg-host H] [--pg-port P] [--pg-user U]
//
// The busy month is the generated practice's last full month with --busy
// further appointments (default 3000), most of them of registered patients.
// PostgreSQL runs when a server is given (--pg-host or QUENLAR_BENCH_PG_HOST,
// QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the password from
// PGPASSWORD), in a scratch database dropped afterwards.

#include "appointments/AppointmentQueries.h"
#include "appointments/AppointmentBookWindow.h"
#include "bench/BenchInstallation.h"
#include "core/data/FieldDefinitions.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlQuery>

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
    AppointmentQueries queries(s);
    int rows = 0;
    const double query = timed(runs, [&] { rows = int(queries.appointments({shown, from, to, 0, false}).size()); });
    const double plain = timed(runs, [&] {
        QSqlQuery q = s.exec(QStringLiteral("SELECT * FROM yotei_t WHERE timeline >= ? AND timeline <= ?"), {from, to});
        int n = 0;
        while (q.next())
            ++n;
    });
    row(QStringLiteral("month query, %1 appointments").arg(rows), ms(query), QStringLiteral("plain read ") + ms(plain));

    {
        TYoteiF book;
        book.resize(1200, 800);
        const double fill = timed(runs, [&] { book.DataHyoji(0); });
        row(QStringLiteral("month view fill, %1 rows").arg(book.rowCount()), ms(fill),
            QStringLiteral("query ") + ms(query));
        const double nextMonth = timed(runs, [&] { book.HensyuCon(15); book.HensyuCon(14); });
        row(QStringLiteral("PageDown and PageUp (two fills)"), ms(nextMonth), QStringLiteral("two queries ") + ms(2 * query));
        Q_UNUSED(inMonth);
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
    const PracticeSize size = practiceSize(parser);
    const int runs = runCount(parser);
    const int busy = qMax(0, parser.value(QStringLiteral("busy")).toInt());
    runOnEngines(parser, QStringLiteral("bench_appointments"), [&] { measure(size, runs, busy); });
    return 0;
}
