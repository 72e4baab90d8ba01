// Time from start to the main window being ready: the start-up steps (the
// definition file, the mode, the server address), the main window's
// construction and its first activation (connection, registration check,
// definitions, settings, menus), on the generated practice database.
//
//   bench_start [--scale F] [--runs N]
//               [--pg-host H] [--pg-port P] [--pg-user U]
//
// SQLite runs as a local installation. PostgreSQL runs as a client
// installation against the server given by --pg-host (or the environment
// QUENLAR_BENCH_PG_HOST, QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the
// password from PGPASSWORD); a scratch database is made there and dropped
// afterwards. Without a server the PostgreSQL run is skipped.

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/shell/MainMenuWindow.h"
#include "core/data/StartupRecord.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PracticeGenerator.h"
#include "core/shell/ProgramStart.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

using namespace quenlar;

namespace {

const QString kComputer = QStringLiteral("BENCHPC");

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Message boxes would stop the clock; they are printed instead.
class PrintingDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &) override { out() << "  message: " << text << Qt::endl; }
    DialogAnswer question(const QString &text, const QString &, bool) override
    {
        out() << "  question: " << text << Qt::endl;
        return DialogAnswer::No;
    }
};

struct Installation {
    QString engine;          // "sqlite" or "postgres"
    DbParams server;         // PostgreSQL: where the scratch database is made
    QString database;        // PostgreSQL: its name
};

bool prepare(const Installation &inst, const QString &root, const PracticeSize &size)
{
    const QString programFolder = root + QStringLiteral("/quenlardesk");
    QDir().mkpath(programFolder + QStringLiteral("/data"));
    IniFile ini(root + QStringLiteral("/quenlar.ini"));
    ini.writeString(QStringLiteral("system"), QStringLiteral("computername"), kComputer);
    QString definition;
    DbParams params;
    if (inst.engine == u"sqlite") {
        definition = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\nseihinname=カルテ\r\nproname=quenlardesk\r\n"
                                    "dataph=data\r\n[END]\r\n\r\n[更新]\r\nver=30189\r\n");
        params.engine = DbEngine::SQLite;
        params.sqlitePath = schema::localDatabasePath(programFolder + QStringLiteral("/data"));
    } else {
        ini.writeString(QStringLiteral("system"), QStringLiteral("pgport"), QString::number(inst.server.port));
        ini.writeString(QStringLiteral("system"), QStringLiteral("sslmode"), inst.server.sslmode);
        // The server's address given as the server computer's name: no lookup waits.
        definition = QStringLiteral("[定義]\r\nタイプ=サーバー版\r\nseihinname=カルテ\r\nproname=quenlardesk\r\n"
                                    "dataph=data\r\nremoteuser=%1\r\nremotepassword=%2\r\nremotedatabase=%3\r\n[END]\r\n"
                                    "\r\n[更新]\r\nサーバーコンピュータ名=%4\r\nver=30189\r\n")
                         .arg(inst.server.user, inst.server.password, inst.database, inst.server.host);
        QString error;
        if (!DbSession::createPostgresDatabase(inst.server, inst.database, &error)) {
            out() << "  cannot create the database: " << error << Qt::endl;
            return false;
        }
        params = inst.server;
        params.database = inst.database;
    }
    if (!ini.save() || !EncryptTextToFile(definition, DefinitionFileKey(),
                                          programFolder + u'/' + kBasicDefinitionFileName)) {
        out() << "  cannot write the installation files" << Qt::endl;
        return false;
    }

    DbSession session;
    QString error;
    if (!session.open(params, &error)) {
        out() << "  cannot connect: " << error << Qt::endl;
        return false;
    }
    try {
        const PracticeStats stats = PracticeGenerator(size).fill(session);
        const auto tpl = session.firstRow(QStringLiteral("SELECT memo1, memo2 FROM set_t WHERE idno = ?"),
                                          {seedrow::kDefinitionTemplate});
        session.exec(QStringLiteral("INSERT INTO set_t (key, s, chk, memo1, memo2) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("定義設定"), kComputer, true, tpl->value(0).toString(), tpl->value(1).toString()});
        out() << "  practice: " << stats.patients << " patients, " << stats.treatments << " treatments ("
              << stats.milliseconds << " ms to generate)" << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  cannot fill the practice: " << e.message() << Qt::endl;
        return false;
    }
    return true;
}

// One start: the data module, the start-up steps, the main window and its
// first activation. Gives the milliseconds, or -1 when the start failed.
double startOnce()
{
    DBSeti = DBSeti_r{};
    kihon = TKihon{};
    basicDefinitionText.clear();
    QElapsedTimer clock;
    clock.start();
    TAD4 dataModule;
    AD4 = &dataModule;
    const StartupResult start = RunProgramStart([](const QString &, QString &) { return false; });
    if (start.terminate) {
        out() << "  start-up ended: " << start.message << Qt::endl;
        AD4 = nullptr;
        return -1;
    }
    AD4->setMode(DBSeti.mode);
    AD4->setProgramFolder(DBSeti.programFolder);
    AD4->setConnectionParams(DatabaseParamsForRun());
    double ms = -1;
    {
        TAMinmenuF window(start.texts);
        bool ended = false;
        window.setTerminateHandler([&ended] { ended = true; });
        window.FormActivate();
        ms = clock.nsecsElapsed() / 1e6;
        if (ended || !kihon.connected || window.windowTitle().isEmpty()) {
            out() << "  the main window did not become ready" << Qt::endl;
            ms = -1;
        }
        window.timer1().stop();
        window.timer2().stop();
        window.timer3().stop();
    }
    AD4 = nullptr;
    return ms;
}

void run(const Installation &inst, const PracticeSize &size, int runs)
{
    out() << inst.engine << Qt::endl;
    QTemporaryDir root;
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    if (prepare(inst, root.path(), size)) {
        QList<double> times;
        for (int i = 0; i < runs; ++i) {
            const double ms = startOnce();
            if (ms < 0)
                break;
            times << ms;
        }
        if (!times.isEmpty()) {
            out() << QStringLiteral("  first start      %1 ms").arg(times.constFirst(), 0, 'f', 1) << Qt::endl;
            QList<double> later = times.mid(1);
            if (!later.isEmpty()) {
                std::sort(later.begin(), later.end());
                out() << QStringLiteral("  later starts     median %1 ms, min %2 ms, max %3 ms (%4 runs)")
                             .arg(later.at(later.size() / 2), 0, 'f', 1)
                             .arg(later.constFirst(), 0, 'f', 1)
                             .arg(later.constLast(), 0, 'f', 1)
                             .arg(later.size())
                      << Qt::endl;
            }
        }
    }
    if (inst.engine == u"postgres")
        DbSession::dropPostgresDatabase(inst.server, inst.database);
    qunsetenv("QUENLAR_ROOT");
}

QString optionOrEnv(const QCommandLineParser &parser, const QString &option, const char *env)
{
    return parser.isSet(option) ? parser.value(option) : qEnvironmentVariable(env);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Time from start to the main window being ready."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("scale"), QStringLiteral("factor on the practice's size"), QStringLiteral("f"), QStringLiteral("1")},
        {QStringLiteral("runs"), QStringLiteral("starts per engine"), QStringLiteral("n"), QStringLiteral("6")},
        {QStringLiteral("pg-host"), QStringLiteral("PostgreSQL server"), QStringLiteral("host")},
        {QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port"), QStringLiteral("port")},
        {QStringLiteral("pg-user"), QStringLiteral("PostgreSQL user"), QStringLiteral("user")},
    });
    parser.process(app);

    ScopedServices services;
    services.dialogs(std::make_unique<PrintingDialogs>());

    PracticeSize size;
    size = size.scaled(parser.value(QStringLiteral("scale")).toDouble());
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());

    run(Installation{QStringLiteral("sqlite"), {}, {}}, size, runs);

    Installation pg;
    pg.engine = QStringLiteral("postgres");
    pg.server.engine = DbEngine::PostgreSQL;
    pg.server.host = optionOrEnv(parser, QStringLiteral("pg-host"), "QUENLAR_BENCH_PG_HOST");
    const QString port = optionOrEnv(parser, QStringLiteral("pg-port"), "QUENLAR_BENCH_PG_PORT");
    pg.server.port = port.isEmpty() ? 5432 : port.toInt();
    pg.server.user = optionOrEnv(parser, QStringLiteral("pg-user"), "QUENLAR_BENCH_PG_USER");
    if (pg.server.user.isEmpty())
        pg.server.user = QStringLiteral("postgres");
    pg.server.password = qEnvironmentVariable("PGPASSWORD");
    pg.database = QStringLiteral("quenlar_bench_start_%1").arg(QCoreApplication::applicationPid());
    if (pg.server.host.isEmpty())
        out() << "postgres" << Qt::endl
              << "  skipped: no server given (--pg-host or QUENLAR_BENCH_PG_HOST)" << Qt::endl;
    else
        run(pg, size, runs);
    return 0;
}
