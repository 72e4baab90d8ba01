// Fills a database with a realistic practice and prints how long it took
// and how large the database became, beside the floor: the engine's own copy
// of the same rows into an empty copy of the schema (SQLite: INSERT … SELECT
// from the generated file; PostgreSQL: COPY FROM STDIN of the rows as COPY
// TO wrote them), then the same ANALYZE of those tables the generator ends
// with. The goal is the generator within 2x of its floor.
//
//   bench_generate_practice [--engine sqlite|postgres|both] [--scale 1,10]
//                           [--seed N] [--no-floor]
//                           [--pg-host H] [--pg-port P] [--pg-user U]
//
// Every engine and scale asked for runs in a process of its own, so each
// reports its own peak memory; a summary of all of them ends the output.
// PostgreSQL runs only when a server is given (--pg-host or
// QUENLAR_BENCH_PG_HOST; the password from PGPASSWORD); the bench makes its
// databases there and drops them again however the run ends.

#include "bench/BenchTiming.h"
#include "core/data/InitialDatabase.h"
#include "bench/support/PracticeGenerator.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "setup/SeedTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <libpq-fe.h>
#include <optional>
#include <sys/resource.h>

using namespace quenlar;

namespace {

const QStringList kGeneratedTables = {QStringLiteral("user_t"), QStringLiteral("karte_t"),
                                      QStringLiteral("sejyutu_t"), QStringLiteral("yotei_t"),
                                      QStringLiteral("tel_t")};

QTextStream &out()
{
    return bench::out();
}

// The largest this process has been so far, in KiB.
qint64 peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time this process has used, in milliseconds: on SQLite all the
// work is the process's own, so this figure hardly moves with the machine's
// other load, as the clock does.
qint64 cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Both clocks of a piece of work.
struct Spent {
    qint64 wall = 0;
    qint64 cpu = 0;
};

class Stopwatch
{
public:
    Stopwatch() : m_cpu(cpuMilliseconds()) { m_clock.start(); }
    void addTo(Spent &spent) const
    {
        spent.wall += m_clock.elapsed();
        spent.cpu += cpuMilliseconds() - m_cpu;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_cpu;
};

// A PostgreSQL database the bench made, dropped when the scope ends however
// it ends (an error thrown, an early return).
class DroppedDatabase
{
public:
    DroppedDatabase(const DbParams &server, const QString &name) : m_server(server), m_name(name) {}
    ~DroppedDatabase()
    {
        QString error;
        if (!DbSession::dropPostgresDatabase(m_server, m_name, &error))
            out() << "  could not drop " << m_name << ": " << error << Qt::endl;
    }
    DroppedDatabase(const DroppedDatabase &) = delete;
    DroppedDatabase &operator=(const DroppedDatabase &) = delete;

private:
    DbParams m_server;
    QString m_name;
};

// Makes an empty copy of the schema in the scratch session: the initial
// database with the generated tables emptied.
void emptySchema(DbSession &scratch)
{
    createInitialDatabase(scratch, defaultSeedTexts());
    for (const QString &table : kGeneratedTables)
        scratch.exec(QStringLiteral("DELETE FROM ") + scratch.checkedTable(table));
}

QString keyOf(const QString &table)
{
    return schema::findTable(table)->key;
}

// Milliseconds SQLite takes to copy the generated rows from their file into
// an empty copy of the schema: one INSERT … SELECT per table in a
// transaction of its own, the engine streaming the rows itself.
Spent sqliteFloor(const QString &generatedPath, const QString &scratchPath)
{
    DbParams params;
    params.sqlitePath = scratchPath;
    // Written as the generator writes a database it makes: no journal, no flush per commit.
    params.scratchFile = true;
    DbSession scratch;
    QString error;
    if (!scratch.open(params, &error))
        throw DatabaseError(error);
    emptySchema(scratch);
    scratch.exec(QStringLiteral("ATTACH DATABASE ? AS generated"), {generatedPath});
    Spent total;
    for (const QString &table : kGeneratedTables) {
        const QString columns = scratch.columns(table).join(u',');
        const Stopwatch clock;
        scratch.runInTransaction([&] {
            scratch.exec(QStringLiteral("INSERT INTO main.") + table + QStringLiteral(" (") + columns
                         + QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM generated.") + table
                         + QStringLiteral(" ORDER BY ") + keyOf(table));
        });
        clock.addTo(total);
    }
    const Stopwatch clock;
    scratch.analyze(kGeneratedTables);
    clock.addTo(total);
    scratch.exec(QStringLiteral("DETACH DATABASE generated"));
    return total;
}

// Writes a table's rows as COPY TO gives them into a spool file, a piece
// at a time (never the whole table in memory).
void spoolTable(PGconn *from, const QString &table, const QString &columns, QFile &spool)
{
    if (!spool.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DatabaseError(spool.errorString());
    PGresult *started = PQexec(from, (QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns
                                      + QStringLiteral(") TO STDOUT")).toUtf8().constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
    const QString startError = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
    PQclear(started);
    if (!copying)
        throw DatabaseError(startError);
    char *line = nullptr;
    int size = 0;
    bool written = true;
    while ((size = PQgetCopyData(from, &line, 0)) > 0) {
        written = written && spool.write(line, size) == size;
        PQfreemem(line);
    }
    const QString copyError = FinishCopy(from);
    spool.close();
    if (!copyError.isEmpty())
        throw DatabaseError(copyError);
    if (!written)
        throw DatabaseError(spool.errorString());
}

// Milliseconds PostgreSQL takes to COPY the generated rows into an empty
// copy of the schema in a scratch database, streamed from the text COPY TO
// gave (spooled to a file first, untimed).
Spent postgresFloor(DbSession &generated, const DbParams &server, const QString &spoolFolder)
{
    const QString name = server.database + QStringLiteral("_floor");
    QString error;
    const DroppedDatabase dropped(server, name);
    if (!DbSession::createPostgresDatabase(server, name, &error))
        throw DatabaseError(error);
    DbParams params = server;
    params.database = name;
    // A large practice's copy runs far past a window's statement limit:
    // this connection, and only it, has none.
    params.statementTimeoutMs = 0;
    params.answerDeadlineMs = 0;
    DbSession scratch;
    if (!scratch.open(params, &error))
        throw DatabaseError(error);
    emptySchema(scratch);
    // Reading the generated rows out takes as long; the limit is back after.
    const StatementTimeoutScope noLimit(generated, 0);
    PGconn *from = PostgresConnection(generated);
    PGconn *to = PostgresConnection(scratch);
    Spent total;
    for (const QString &table : kGeneratedTables) {
        const QString columns = generated.columns(table).join(u',');
        QFile spool(spoolFolder + u'/' + table + QStringLiteral(".copy"));
        spoolTable(from, table, columns, spool);
        if (!spool.open(QIODevice::ReadOnly))
            throw DatabaseError(spool.errorString());
        const Stopwatch clock;
        PQclear(PQexec(to, "BEGIN"));
        PGresult *in = PQexec(to, (QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns
                                   + QStringLiteral(") FROM STDIN")).toUtf8().constData());
        const bool copying = PQresultStatus(in) == PGRES_COPY_IN;
        const QString startError = QString::fromUtf8(PQresultErrorMessage(in)).trimmed();
        PQclear(in);
        if (!copying) {
            PQclear(PQexec(to, "ROLLBACK"));
            throw DatabaseError(startError);
        }
        QByteArray piece(1 << 20, Qt::Uninitialized);
        qint64 got = 0;
        bool sent = true;
        while (sent && (got = spool.read(piece.data(), piece.size())) > 0)
            sent = PQputCopyData(to, piece.constData(), int(got)) == 1;
        PQputCopyEnd(to, sent && got == 0 ? nullptr : "spool not sent whole");
        const QString copyError = FinishCopy(to);
        PQclear(PQexec(to, copyError.isEmpty() ? "COMMIT" : "ROLLBACK"));
        clock.addTo(total);
        spool.remove();
        if (!copyError.isEmpty())
            throw DatabaseError(copyError);
    }
    const Stopwatch clock;
    scratch.analyze(kGeneratedTables);
    clock.addTo(total);
    return total;
}

// One engine at one scale: the practice generated into a fresh database,
// then the floor. The last line is the result the summary reads.
int runOne(const QCommandLineParser &parser, const QString &engine, double scale)
{
    out() << engine << " at " << scale << "x" << Qt::endl;
    QTemporaryDir scratch;
    DbParams params;
    std::optional<DroppedDatabase> dropped;
    if (engine == u"postgres") {
        params.engine = DbEngine::PostgreSQL;
        params.host = parser.isSet(QStringLiteral("pg-host")) ? parser.value(QStringLiteral("pg-host"))
                                                               : qEnvironmentVariable("QUENLAR_BENCH_PG_HOST");
        const QString port = parser.isSet(QStringLiteral("pg-port")) ? parser.value(QStringLiteral("pg-port"))
                                                                      : qEnvironmentVariable("QUENLAR_BENCH_PG_PORT");
        params.port = port.isEmpty() ? 5432 : port.toInt();
        params.user = parser.isSet(QStringLiteral("pg-user")) ? parser.value(QStringLiteral("pg-user"))
                                                               : qEnvironmentVariable("QUENLAR_BENCH_PG_USER");
        if (params.user.isEmpty())
            params.user = QStringLiteral("postgres");
        params.password = qEnvironmentVariable("PGPASSWORD");
        params.database = QStringLiteral("quenlar_gen_%1").arg(QCoreApplication::applicationPid());
        QString error;
        dropped.emplace(params, params.database);
        if (!DbSession::createPostgresDatabase(params, params.database, &error)) {
            out() << "  cannot create database: " << error << Qt::endl;
            return 1;
        }
    } else {
        params.sqlitePath = scratch.filePath(QStringLiteral("practice.db"));
    }

    PracticeSize size;
    size.seed = parser.value(QStringLiteral("seed")).toUInt();
    size = size.scaled(scale);
    try {
        DbSession session;
        QString error;
        if (!session.open(params, &error)) {
            out() << "  cannot connect: " << error << Qt::endl;
            return 1;
        }
        const qint64 cpuBefore = cpuMilliseconds();
        const PracticeStats stats = PracticeGenerator(size, defaultSeedTexts()).fill(session);
        const qint64 cpu = cpuMilliseconds() - cpuBefore;
        const qint64 generatingPeak = peakMemoryKiB();
        out() << "  patients      " << stats.patients << Qt::endl
              << "  complaints    " << stats.complaints << Qt::endl
              << "  treatments    " << stats.treatments << Qt::endl
              << "  appointments  " << stats.appointments << Qt::endl
              << "  phone entries " << stats.phoneEntries << Qt::endl
              << "  time ms       " << stats.milliseconds << Qt::endl
              << "  size bytes    " << session.databaseSizeBytes() << Qt::endl
              << "  peak memory   " << generatingPeak / 1024 << " MiB while generating" << Qt::endl;
        Spent floor;
        if (!parser.isSet(QStringLiteral("no-floor"))) {
            floor = session.isPostgres() ? postgresFloor(session, params, scratch.path())
                                         : sqliteFloor(params.sqlitePath, scratch.filePath(QStringLiteral("floor.db")));
            bench::row(QStringLiteral("generate the practice"), double(stats.milliseconds),
                       session.isPostgres() ? QStringLiteral("COPY + ANALYZE")
                                            : QStringLiteral("INSERT … SELECT + ANALYZE"),
                       double(floor.wall));
            if (!session.isPostgres())
                bench::row(QStringLiteral("  processor time"), double(cpu), QString(), double(floor.cpu));
            out() << "    " << (floor.wall > 0 && stats.milliseconds <= 2 * floor.wall ? "meets" : "MISSES")
                  << " the goal (within 2x of the engine's own copy)" << Qt::endl
                  << "  peak memory   " << peakMemoryKiB() / 1024 << " MiB with the floor" << Qt::endl;
        }
        out() << "result " << engine << ' ' << scale << ' ' << stats.milliseconds << ' ' << floor.wall << ' '
              << peakMemoryKiB() << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  failed: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

struct Result {
    QString engine;
    QString scale;
    qint64 figure = 0;
    qint64 floor = 0;
    qint64 peakKiB = 0;
};

// Runs one engine at one scale in a child process, passing its output on;
// its result line, when it gave one.
std::optional<Result> runChild(const QString &engine, double scale, const QStringList &shared)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                shared + QStringList{QStringLiteral("--engine"), engine, QStringLiteral("--scale"),
                                     QString::number(scale)});
    std::optional<Result> result;
    const auto pass = [&] {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).chopped(1);
            const QStringList parts = line.split(u' ');
            if (parts.size() == 6 && parts.at(0) == u"result")
                result = Result{parts.at(1), parts.at(2), parts.at(3).toLongLong(), parts.at(4).toLongLong(),
                                parts.at(5).toLongLong()};
            else
                out() << line << Qt::endl;
        }
    };
    if (!child.waitForStarted(-1)) {
        out() << "cannot start " << child.program() << Qt::endl;
        return {};
    }
    while (!child.waitForFinished(500))
        pass();
    pass();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a database with a realistic practice."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("engine"), QStringLiteral("sqlite, postgres or both"), QStringLiteral("engine"),
         QStringLiteral("both")},
        {QStringLiteral("scale"), QStringLiteral("factors on every count, comma separated"), QStringLiteral("f"),
         QStringLiteral("1,10")},
        {QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n"), QStringLiteral("20240401")},
        {QStringLiteral("no-floor"), QStringLiteral("skip the engine's own copy of the same rows")},
        {QStringLiteral("pg-host"), QStringLiteral("PostgreSQL host"), QStringLiteral("host")},
        {QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port"), QStringLiteral("port")},
        {QStringLiteral("pg-user"), QStringLiteral("PostgreSQL user"), QStringLiteral("user")},
    });
    parser.process(app);

    QStringList engines;
    const QString engine = parser.value(QStringLiteral("engine"));
    if (engine == u"sqlite" || engine == u"both")
        engines << QStringLiteral("sqlite");
    if (engine == u"postgres" || engine == u"both") {
        if (parser.isSet(QStringLiteral("pg-host")) || !qEnvironmentVariable("QUENLAR_BENCH_PG_HOST").isEmpty())
            engines << QStringLiteral("postgres");
        else
            out() << "postgres skipped: no server given (--pg-host or QUENLAR_BENCH_PG_HOST)" << Qt::endl;
    }
    QList<double> scales;
    for (const QString &text : parser.value(QStringLiteral("scale")).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double scale = text.toDouble(&ok);
        if (!ok || scale <= 0) {
            out() << "not a scale: " << text << Qt::endl;
            return 1;
        }
        scales << scale;
    }
    if (engines.isEmpty() || scales.isEmpty())
        return 1;
    if (engines.size() == 1 && scales.size() == 1)
        return runOne(parser, engines.first(), scales.first());

    QStringList shared = {QStringLiteral("--seed"), parser.value(QStringLiteral("seed"))};
    if (parser.isSet(QStringLiteral("no-floor")))
        shared << QStringLiteral("--no-floor");
    for (const QString &option : {QStringLiteral("pg-host"), QStringLiteral("pg-port"), QStringLiteral("pg-user")})
        if (parser.isSet(option))
            shared << QStringLiteral("--") + option << parser.value(option);
    QList<Result> results;
    bool failed = false;
    for (const QString &name : engines)
        for (const double scale : scales) {
            const std::optional<Result> result = runChild(name, scale, shared);
            if (result)
                results << *result;
            else
                failed = true;
        }

    out() << Qt::endl << "summary (goal: the generator within 2x of the engine's own copy)" << Qt::endl
          << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7")
                 .arg(QStringLiteral("engine"), -9).arg(QStringLiteral("scale"), 6).arg(QStringLiteral("figure ms"), 10)
                 .arg(QStringLiteral("floor ms"), 10).arg(QStringLiteral("ratio"), 6).arg(QStringLiteral("goal"), -7)
                 .arg(QStringLiteral("peak MiB"), 9)
          << Qt::endl;
    for (const Result &r : results) {
        const double ratio = r.floor > 0 ? double(r.figure) / double(r.floor) : 0;
        out() << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7")
                     .arg(r.engine, -9).arg(r.scale + u'x', 6).arg(r.figure, 10).arg(r.floor, 10)
                     .arg(ratio, 6, 'f', 2)
                     .arg(r.floor == 0 ? QStringLiteral("-") : ratio <= 2 ? QStringLiteral("meets") : QStringLiteral("MISSES"), -7)
                     .arg(r.peakKiB / 1024, 9)
              << Qt::endl;
    }
    return failed ? 1 : 0;
}
