#pragma once
// What the benchmarks share: a fresh installation under a temporary root with
// the generated practice, on SQLite and (when a server is given) PostgreSQL,
// and the program started on it as quenlardesk starts.
//
// Options every bench takes: --scale F (the practice's size), --runs N,
// --engine sqlite|postgres|both, --pg-host H, --pg-port P, --pg-user U (or
// QUENLAR_BENCH_PG_HOST, QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the
// password from PGPASSWORD). Without a server the PostgreSQL run is skipped.
// --pg-database NAME keeps the PostgreSQL practice in that database: made
// and filled when it is missing, used as it stands when it is there, and
// never dropped, so a large practice is generated once for many runs.

#include "bench/BenchTiming.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/InitialDatabase.h"
#include "bench/support/PracticeGenerator.h"
#include "setup/SeedTexts.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/shell/ProgramStart.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <optional>

namespace quenlar::bench {

inline const QString kComputer = QStringLiteral("BENCHPC");

// Message boxes would stop the clock; they are printed instead.
class PrintingDialogs final : public Dialogs
{
public:
    void message(const QString &text, const QString &) override { out() << "  message: " << text << Qt::endl; }
    DialogAnswer question(const QString &text, const QString &, bool) override
    {
        out() << "  question: " << text << Qt::endl;
        return DialogAnswer::No;
    }
};

struct Installation {
    QString engine;   // "sqlite" or "postgres"
    DbParams server;  // PostgreSQL: where the scratch database is made
    QString database; // PostgreSQL: its name
    bool kept = false; // PostgreSQL: a database kept between runs
};

// The installation files and the database with the generated practice; this
// computer gets its own settings row from the template row.
inline bool prepareInstallation(const Installation &inst, const QString &root, const PracticeSize &size)
{
    const QString programFolder = root + QStringLiteral("/quenlardesk");
    QDir().mkpath(programFolder + QStringLiteral("/data"));
    IniFile ini(root + QStringLiteral("/quenlar.ini"));
    ini.writeString(QStringLiteral("system"), QStringLiteral("computername"), kComputer);
    QString definition;
    DbParams params;
    bool reused = false;
    if (inst.engine == u"sqlite") {
        definition = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\nseihinname=カルテ\r\nproname=quenlardesk\r\n"
                                    "dataph=data\r\n[END]\r\n\r\n[更新]\r\nver=30189\r\n");
        params.engine = DbEngine::SQLite;
        params.sqlitePath = schema::localDatabasePath(programFolder + QStringLiteral("/data"));
    } else {
        // The start moves the definition file's password to the password
        // file: the bench's own, never the user's.
        qputenv("PGPASSFILE", QFile::encodeName(root + QStringLiteral("/pgpass")));
        ini.writeString(QStringLiteral("system"), QStringLiteral("pgport"), QString::number(inst.server.port));
        ini.writeString(QStringLiteral("system"), QStringLiteral("sslmode"), inst.server.sslmode);
        // The server's address given as the server computer's name: no lookup waits.
        definition = QStringLiteral("[定義]\r\nタイプ=サーバー版\r\nseihinname=カルテ\r\nproname=quenlardesk\r\n"
                                    "dataph=data\r\nremoteuser=%1\r\nremotepassword=%2\r\nremotedatabase=%3\r\n[END]\r\n"
                                    "\r\n[更新]\r\nサーバーコンピュータ名=%4\r\nver=30189\r\n")
                         .arg(inst.server.user, inst.server.password, inst.database, inst.server.host);
        QString error;
        reused = inst.kept && DbSession::postgresDatabaseExists(inst.server, inst.database);
        if (!reused && !DbSession::createPostgresDatabase(inst.server, inst.database, &error)) {
            out() << "  cannot create the database: " << error << Qt::endl;
            return false;
        }
        params = inst.server;
        // Generating a practice at 10x streams for minutes; the program's statement limit and
        // answer deadline are for windows.
        params.statementTimeoutMs = 0;
        params.answerDeadlineMs = 0;
        params.database = inst.database;
    }
    if (!ini.save()
        || !EncryptTextToFile(definition, DefinitionFileKey(), programFolder + u'/' + kBasicDefinitionFileName)) {
        out() << "  cannot write the installation files" << Qt::endl;
        return false;
    }

    DbSession session;
    QString error;
    if (!session.open(params, &error)) {
        out() << "  cannot connect: " << error << Qt::endl;
        return false;
    }
    if (reused) {
        out() << "  practice kept in " << inst.database << ": "
              << session.scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toLongLong() << " patients, "
              << session.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t")).toLongLong() << " treatments"
              << Qt::endl;
        return true;
    }
    try {
        const PracticeStats stats = PracticeGenerator(size, defaultSeedTexts()).fill(session);
        SettingsRows(session, kComputer).addOwnRowFromTemplate(seedrow::kDefinitionTemplate);
        out() << "  practice: " << stats.patients << " patients, " << stats.treatments << " treatments, "
              << stats.appointments << " appointments (" << stats.milliseconds << " ms to generate)" << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  cannot fill the practice: " << e.message() << Qt::endl;
        return false;
    }
    return true;
}

// The start-up steps of quenlardesk on the installation of the run, with the
// data module set up as the program sets it; the texts of the main window,
// or nothing when the start ended.
inline std::optional<StartupTexts> startProgram(TAD4 &dataModule)
{
    DBSeti = DBSeti_r{};
    kihon = TKihon{};
    basicDefinitionText.clear();
    AD4 = &dataModule;
    const StartupResult start = RunProgramStart([](const QString &, QString &) { return false; });
    if (start.terminate) {
        out() << "  start-up ended: " << start.message << Qt::endl;
        AD4 = nullptr;
        return std::nullopt;
    }
    AD4->setMode(DBSeti.mode);
    AD4->setProgramFolder(DBSeti.programFolder);
    AD4->setConnectionParams(DatabaseParamsForRun());
    return start.texts;
}

// The program started and connected with this computer's settings and
// definitions loaded, for benches that open windows without the main window.
inline bool connectProgram(TAD4 &dataModule)
{
    if (!startProgram(dataModule))
        return false;
    if (!dataModule.Connect()) {
        out() << "  cannot connect" << Qt::endl;
        AD4 = nullptr;
        return false;
    }
    LoadClientSettings();
    kihon.connected = true;
    LoadOwnDefinitions();
    return true;
}

// Measures over the connected program's session, windows' texts shown; a
// database error ends the figures with its message.
inline void measureConnected(const std::function<void(DbSession &)> &measure)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return;
    try {
        kihon.textShown = true;
        measure(dataModule.session());
    } catch (const DatabaseError &e) {
        out() << "  failed: " << e.message() << Qt::endl;
    }
    AD4 = nullptr;
}

inline void addBenchOptions(QCommandLineParser &parser, const QString &runsHelp, const QString &runsDefault)
{
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("scale"), QStringLiteral("factor on the practice's size"), QStringLiteral("f"), QStringLiteral("1")},
        {QStringLiteral("runs"), runsHelp, QStringLiteral("n"), runsDefault},
        {QStringLiteral("pg-host"), QStringLiteral("PostgreSQL server"), QStringLiteral("host")},
        {QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port"), QStringLiteral("port")},
        {QStringLiteral("pg-user"), QStringLiteral("PostgreSQL user"), QStringLiteral("user")},
        {QStringLiteral("pg-database"), QStringLiteral("PostgreSQL database kept between runs"), QStringLiteral("name")},
        {QStringLiteral("engine"), QStringLiteral("sqlite, postgres or both"), QStringLiteral("engine"),
         QStringLiteral("both")},
    });
}

// What every bench's main starts with: an offscreen application (unless a
// platform is named), the usual options and the bench's own, and message
// boxes printed instead of shown.
class BenchProgram
{
public:
    BenchProgram(int &argc, char **argv, const QString &description, const QString &runsHelp,
                 const QString &runsDefault, const QList<QCommandLineOption> &options = {})
        : m_offscreen(offscreen()), m_app(argc, argv)
    {
        parser.setApplicationDescription(description);
        addBenchOptions(parser, runsHelp, runsDefault);
        parser.addOptions(options);
        parser.process(m_app);
        m_services.dialogs(std::make_unique<PrintingDialogs>());
    }

    ScopedServices &services() { return m_services; }
    QCommandLineParser parser;

private:
    static bool offscreen()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }

    bool m_offscreen;
    QApplication m_app;
    ScopedServices m_services;
};

inline PracticeSize practiceSize(const QCommandLineParser &parser)
{
    return PracticeSize().scaled(parser.value(QStringLiteral("scale")).toDouble());
}

inline int runCount(const QCommandLineParser &parser)
{
    return qMax(1, parser.value(QStringLiteral("runs")).toInt());
}

// Runs the measurement on a fresh installation of each engine in turn, with
// QUENLAR_ROOT pointing at it; the PostgreSQL scratch database is dropped afterwards.
// The practice has the size given, or the one --scale asks for.
inline void runOnEngines(const QCommandLineParser &parser, const QString &benchName,
                         const std::function<void()> &measure, const std::optional<PracticeSize> &sizeGiven = {})
{
    const auto optionOrEnv = [&parser](const QString &option, const char *env) {
        return parser.isSet(option) ? parser.value(option) : qEnvironmentVariable(env);
    };
    const PracticeSize size = sizeGiven ? *sizeGiven : practiceSize(parser);
    const auto runOne = [&](const Installation &inst) {
        out() << inst.engine << Qt::endl;
        QTemporaryDir root;
        qputenv("QUENLAR_ROOT", root.path().toUtf8());
        if (prepareInstallation(inst, root.path(), size))
            measure();
        if (inst.engine == u"postgres" && !inst.kept)
            DbSession::dropPostgresDatabase(inst.server, inst.database);
        qunsetenv("QUENLAR_ROOT");
    };

    const QString engine = parser.value(QStringLiteral("engine"));
    if (engine != u"postgres")
        runOne(Installation{QStringLiteral("sqlite"), {}, {}});
    if (engine == u"sqlite")
        return;

    Installation pg;
    pg.engine = QStringLiteral("postgres");
    pg.server.engine = DbEngine::PostgreSQL;
    pg.server.host = optionOrEnv(QStringLiteral("pg-host"), "QUENLAR_BENCH_PG_HOST");
    const QString port = optionOrEnv(QStringLiteral("pg-port"), "QUENLAR_BENCH_PG_PORT");
    pg.server.port = port.isEmpty() ? 5432 : port.toInt();
    pg.server.user = optionOrEnv(QStringLiteral("pg-user"), "QUENLAR_BENCH_PG_USER");
    if (pg.server.user.isEmpty())
        pg.server.user = QStringLiteral("postgres");
    pg.server.password = qEnvironmentVariable("PGPASSWORD");
    pg.database = QStringLiteral("quenlar_%1_%2").arg(benchName).arg(QCoreApplication::applicationPid());
    if (parser.isSet(QStringLiteral("pg-database"))) {
        pg.database = parser.value(QStringLiteral("pg-database"));
        pg.kept = true;
    }
    if (pg.server.host.isEmpty())
        out() << "postgres" << Qt::endl << "  skipped: no server given (--pg-host or QUENLAR_BENCH_PG_HOST)" << Qt::endl;
    else
        runOne(pg);
}

} // namespace quenlar::bench
