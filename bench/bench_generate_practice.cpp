// Fills a database with a realistic practice and prints how long it took
// and how large the database became.
//
//   bench_generate_practice [--engine sqlite|postgres] [--path FILE]
//                           [--host H] [--port P] [--user U] [--database NAME]
//                           [--create] [--seed N] [--scale F]
//
// SQLite (the default) writes FILE (default practice.db), which must not
// exist yet. PostgreSQL fills the database NAME, made first with --create;
// the password, when one is needed, comes from the environment (PGPASSWORD).

#include "core/data/PracticeGenerator.h"
#include "setup/SeedTexts.h"
#include "platform/db/DbSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace quenlar;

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
    } catch (const DatabaseError &e) {
        out << "failed: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
