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

#include "appointments/YoteiQueries.h"
#include "appointments/YoteiWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PracticeGenerator.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace quenlar;

namespace {

const QString kComputer = QStringLiteral("BENCHPC");

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

class PrintingDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &) override { out() << "  message: " << text << Qt::endl; }
    DialogAnswer question(const QString &, const QString &, bool) override { return DialogAnswer::No; }
};

double timed(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 2 : 1);
}

void row(const QString &what, const QString &figure, const QString &floor)
{
    out() << QStringLiteral("  %1 %2  floor %3").arg(what, -44).arg(figure, -12).arg(floor) << Qt::endl;
}

void run(const QString &engine, const DbParams &params, const PracticeSize &size, int runs, int busy)
{
    out() << engine << Qt::endl;
    TAD4 module;
    AD4 = &module;
    module.setConnectionParams(params);
    if (!module.Connect()) {
        out() << "  cannot connect" << Qt::endl;
        AD4 = nullptr;
        return;
    }
    DbSession &s = module.session();
    const int month = size.lastDay / 100 * 100 - 100;   // the last full month, yyyymm00
    try {
        const PracticeStats stats = PracticeGenerator(size).fill(s);
        SettingsRows(s, kComputer).addOwnRowFromTemplate(seedrow::kDefinitionTemplate);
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
        out() << "  practice: " << stats.patients << " patients, " << stats.appointments + busy
              << " appointments" << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  cannot fill the practice: " << e.message() << Qt::endl;
        AD4 = nullptr;
        return;
    }

    DBSeti = DBSeti_r{};
    DBSeti.computerSettingName = kComputer;
    DBSeti.productName = QStringLiteral("カルテ");
    LoadClientSettings();
    LoadOwnDefinitions();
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
    YoteiQueries queries(s);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The appointment book's month view beside the engine's floor."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("scale"), QStringLiteral("factor on the practice's size"), QStringLiteral("f"), QStringLiteral("1")},
        {QStringLiteral("runs"), QStringLiteral("repetitions of each figure"), QStringLiteral("n"), QStringLiteral("11")},
        {QStringLiteral("busy"), QStringLiteral("further appointments in the busy month"), QStringLiteral("n"), QStringLiteral("3000")},
        {QStringLiteral("pg-host"), QStringLiteral("PostgreSQL server"), QStringLiteral("host")},
        {QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port"), QStringLiteral("port")},
        {QStringLiteral("pg-user"), QStringLiteral("PostgreSQL user"), QStringLiteral("user")},
    });
    parser.process(app);
    ScopedServices services;
    services.dialogs(std::make_unique<PrintingDialogs>());

    const PracticeSize size = PracticeSize().scaled(parser.value(QStringLiteral("scale")).toDouble());
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    const int busy = qMax(0, parser.value(QStringLiteral("busy")).toInt());

    QTemporaryDir folder;
    DbParams sqlite;
    sqlite.engine = DbEngine::SQLite;
    sqlite.sqlitePath = schema::localDatabasePath(folder.path());
    run(QStringLiteral("sqlite"), sqlite, size, runs, busy);

    auto optionOrEnv = [&](const QString &option, const char *env) {
        return parser.isSet(option) ? parser.value(option) : qEnvironmentVariable(env);
    };
    DbParams server;
    server.engine = DbEngine::PostgreSQL;
    server.host = optionOrEnv(QStringLiteral("pg-host"), "QUENLAR_BENCH_PG_HOST");
    const QString port = optionOrEnv(QStringLiteral("pg-port"), "QUENLAR_BENCH_PG_PORT");
    server.port = port.isEmpty() ? 5432 : port.toInt();
    server.user = optionOrEnv(QStringLiteral("pg-user"), "QUENLAR_BENCH_PG_USER");
    if (server.user.isEmpty())
        server.user = QStringLiteral("postgres");
    server.password = qEnvironmentVariable("PGPASSWORD");
    if (server.host.isEmpty()) {
        out() << "postgres" << Qt::endl << "  skipped: no server given (--pg-host or QUENLAR_BENCH_PG_HOST)" << Qt::endl;
        return 0;
    }
    const QString database = QStringLiteral("quenlar_bench_appointments_%1").arg(QCoreApplication::applicationPid());
    QString error;
    if (!DbSession::createPostgresDatabase(server, database, &error)) {
        out() << "postgres" << Qt::endl << "  cannot create the database: " << error << Qt::endl;
        return 0;
    }
    DbParams pg = server;
    pg.database = database;
    run(QStringLiteral("postgres"), pg, size, runs, busy);
    DbSession::dropPostgresDatabase(server, database);
    return 0;
}
