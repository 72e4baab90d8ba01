// Fills a database with a realistic practice and prints how long it took
// and how large the database became, beside the floor: the engine's own bulk
// load of the same rows into an empty copy of the schema (SQLite: one
// prepared INSERT stepped per row in one transaction; PostgreSQL: COPY FROM
// STDIN of the rows as COPY TO wrote them), then the same ANALYZE of those
// tables the generator ends with.
//
//   bench_generate_practice [--engine sqlite|postgres] [--path FILE]
//                           [--host H] [--port P] [--user U] [--database NAME]
//                           [--create] [--seed N] [--scale F]
//
// SQLite (the default) writes FILE (default practice.db), which must not
// exist yet. PostgreSQL fills the database NAME, made first with --create;
// the password, when one is needed, comes from the environment (PGPASSWORD).

#include "bench/BenchTiming.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PracticeGenerator.h"
#include "platform/db/NativeConnection.h"
#include "setup/SeedTexts.h"
#include "platform/db/DbSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

using namespace quenlar;

namespace {

const QStringList kGeneratedTables = {QStringLiteral("user_t"), QStringLiteral("karte_t"),
                                      QStringLiteral("sejyutu_t"), QStringLiteral("yotei_t"),
                                      QStringLiteral("tel_t")};

// Milliseconds SQLite takes to load the generated rows into an empty copy of
// the schema: the rows read into memory first (not timed), then one prepared
// INSERT per table stepped per row inside one transaction.
qint64 sqliteFloor(DbSession &generated, const QString &scratchPath)
{
    DbParams params;
    params.sqlitePath = scratchPath;
    // Written as the generator writes a database it makes: no journal, no flush per commit.
    params.scratchFile = true;
    DbSession scratch;
    QString error;
    if (!scratch.open(params, &error))
        throw DatabaseError(error);
    createInitialDatabase(scratch, defaultSeedTexts());
    for (const QString &table : kGeneratedTables)
        scratch.exec(QStringLiteral("DELETE FROM ") + table);
    sqlite3 *from = SqliteConnection(generated);
    sqlite3 *to = SqliteConnection(scratch);
    qint64 total = 0;
    for (const QString &table : kGeneratedTables) {
        const QStringList columns = generated.columns(table);
        std::vector<sqlite3_value *> values;
        const QByteArray select = (QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table).toUtf8();
        sqlite3_stmt *read = nullptr;
        sqlite3_prepare_v2(from, select.constData(), -1, &read, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW)
            for (int i = 0; i < columns.size(); ++i)
                values.push_back(sqlite3_value_dup(sqlite3_column_value(read, i)));
        sqlite3_finalize(read);
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray insert = (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(u',')
                                   + QStringLiteral(") VALUES (") + marks.join(u',') + u')').toUtf8();
        QElapsedTimer clock;
        clock.start();
        sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *write = nullptr;
        sqlite3_prepare_v2(to, insert.constData(), -1, &write, nullptr);
        const int width = int(columns.size());
        for (size_t at = 0; at + width <= values.size(); at += width) {
            for (int i = 0; i < width; ++i)
                sqlite3_bind_value(write, i + 1, values[at + i]);
            if (sqlite3_step(write) != SQLITE_DONE)
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(to)));
            sqlite3_reset(write);
        }
        sqlite3_finalize(write);
        sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
        total += clock.elapsed();
        for (sqlite3_value *value : values)
            sqlite3_value_free(value);
    }
    QElapsedTimer clock;
    clock.start();
    scratch.analyze(kGeneratedTables);
    return total + clock.elapsed();
}

// Milliseconds PostgreSQL takes to COPY the generated rows into an empty
// copy of the schema in a scratch database, from the text COPY TO gave.
qint64 postgresFloor(DbSession &generated, const DbParams &server)
{
    const QString name = server.database + QStringLiteral("_floor");
    QString error;
    DbSession::dropPostgresDatabase(server, name, &error);
    if (!DbSession::createPostgresDatabase(server, name, &error))
        throw DatabaseError(error);
    qint64 total = 0;
    {
        DbParams params = server;
        params.database = name;
        DbSession scratch;
        if (!scratch.open(params, &error))
            throw DatabaseError(error);
        createInitialDatabase(scratch, defaultSeedTexts());
        for (const QString &table : kGeneratedTables)
            scratch.exec(QStringLiteral("DELETE FROM ") + table);
        PGconn *from = PostgresConnection(generated);
        PGconn *to = PostgresConnection(scratch);
        for (const QString &table : kGeneratedTables) {
            const QString columns = generated.columns(table).join(u',');
            QByteArray rows;
            PGresult *out = PQexec(from, (QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns
                                          + QStringLiteral(") TO STDOUT")).toUtf8().constData());
            PQclear(out);
            char *line = nullptr;
            int size = 0;
            while ((size = PQgetCopyData(from, &line, 0)) > 0) {
                rows.append(line, size);
                PQfreemem(line);
            }
            FinishCopy(from);
            QElapsedTimer clock;
            clock.start();
            PQclear(PQexec(to, "BEGIN"));
            PGresult *in = PQexec(to, (QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns
                                       + QStringLiteral(") FROM STDIN")).toUtf8().constData());
            PQclear(in);
            for (qsizetype at = 0; at < rows.size(); at += 1 << 20)
                PQputCopyData(to, rows.constData() + at, int(qMin<qsizetype>(1 << 20, rows.size() - at)));
            PQputCopyEnd(to, nullptr);
            const QString copyError = FinishCopy(to);
            PQclear(PQexec(to, "COMMIT"));
            total += clock.elapsed();
            if (!copyError.isEmpty())
                throw DatabaseError(copyError);
        }
        QElapsedTimer clock;
        clock.start();
        scratch.analyze(kGeneratedTables);
        total += clock.elapsed();
    }
    DbSession::dropPostgresDatabase(server, name, &error);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a database with a realistic practice."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("engine"), QStringLiteral("sqlite or postgres"), QStringLiteral("engine"), QStringLiteral("sqlite")},
        {QStringLiteral("path"), QStringLiteral("SQLite file"), QStringLiteral("file"), QStringLiteral("practice.db")},
        {QStringLiteral("host"), QStringLiteral("PostgreSQL host"), QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("PostgreSQL port"), QStringLiteral("port"), QStringLiteral("5432")},
        {QStringLiteral("user"), QStringLiteral("PostgreSQL user"), QStringLiteral("user"), QStringLiteral("postgres")},
        {QStringLiteral("database"), QStringLiteral("PostgreSQL database"), QStringLiteral("name"), QStringLiteral("quenlar_bench")},
        {QStringLiteral("create"), QStringLiteral("create the PostgreSQL database first")},
        {QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n"), QStringLiteral("20240401")},
        {QStringLiteral("scale"), QStringLiteral("factor on every count"), QStringLiteral("f"), QStringLiteral("1")},
        {QStringLiteral("no-floor"), QStringLiteral("skip the engine's bulk load of the same rows")},
    });
    parser.process(app);
    QTextStream out(stdout);

    DbParams params;
    if (parser.value(QStringLiteral("engine")) == u"postgres") {
        params.engine = DbEngine::PostgreSQL;
        params.host = parser.value(QStringLiteral("host"));
        params.port = parser.value(QStringLiteral("port")).toInt();
        params.user = parser.value(QStringLiteral("user"));
        params.password = qEnvironmentVariable("PGPASSWORD");
        params.database = parser.value(QStringLiteral("database"));
        if (parser.isSet(QStringLiteral("create"))) {
            QString error;
            if (!DbSession::createPostgresDatabase(params, params.database, &error)) {
                out << "cannot create database: " << error << Qt::endl;
                return 1;
            }
        }
    } else {
        params.sqlitePath = parser.value(QStringLiteral("path"));
        if (QFileInfo::exists(params.sqlitePath)) {
            out << params.sqlitePath << " exists already; give a new file" << Qt::endl;
            return 1;
        }
    }

    DbSession session;
    QString error;
    if (!session.open(params, &error)) {
        out << "cannot connect: " << error << Qt::endl;
        return 1;
    }
    PracticeSize size;
    size.seed = parser.value(QStringLiteral("seed")).toUInt();
    size = size.scaled(parser.value(QStringLiteral("scale")).toDouble());
    try {
        const PracticeStats stats = PracticeGenerator(size, defaultSeedTexts()).fill(session);
        out << "engine        " << (session.isPostgres() ? "postgres" : "sqlite") << Qt::endl
            << "patients      " << stats.patients << Qt::endl
            << "complaints    " << stats.complaints << Qt::endl
            << "treatments    " << stats.treatments << Qt::endl
            << "appointments  " << stats.appointments << Qt::endl
            << "phone entries " << stats.phoneEntries << Qt::endl
            << "time ms       " << stats.milliseconds << Qt::endl
            << "size bytes    " << session.databaseSizeBytes() << Qt::endl;
        if (!parser.isSet(QStringLiteral("no-floor"))) {
            QTemporaryDir scratch;
            const qint64 floor = session.isPostgres()
                                     ? postgresFloor(session, params)
                                     : sqliteFloor(session, scratch.filePath(QStringLiteral("floor.db")));
            bench::row(QStringLiteral("generate the practice"), double(stats.milliseconds),
                       session.isPostgres() ? QStringLiteral("COPY + ANALYZE")
                                            : QStringLiteral("INSERT loop + ANALYZE"),
                       double(floor));
            out << "    " << (floor > 0 && stats.milliseconds <= 2 * floor ? "meets" : "MISSES")
                << " the goal (within 2x of the bulk load)" << Qt::endl;
        }
    } catch (const DatabaseError &e) {
        out << "failed: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
