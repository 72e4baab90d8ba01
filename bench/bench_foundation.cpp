// The foundation's costs beside the engine's own floor, measured in the
// same run on the generated practice: going back to the main window
// (activation), a 20-column insert, loading the field definitions, and the
// list grid (time to the first screen and memory added) for all treatments
// and for the patients.
//
//   bench_foundation [--scale F] [--runs N]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// SQLite runs as a local installation; PostgreSQL as a client installation
// against the server given by --pg-host (or QUENLAR_BENCH_PG_HOST,
// QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the password from
// PGPASSWORD), in a scratch database dropped afterwards.

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PracticeGenerator.h"
#include "core/data/SqlGridRowSource.h"
#include "core/data/StartupRecord.h"
#include "core/shell/MainMenuWindow.h"
#include "core/shell/ProgramStart.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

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
        out() << "  practice: " << stats.patients << " patients, " << stats.treatments << " treatments, "
              << stats.appointments << " appointments (" << stats.milliseconds << " ms to generate)" << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  cannot fill the practice: " << e.message() << Qt::endl;
        return false;
    }
    return true;
}


double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds of each of runs calls of work; the median.
double timed(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times << clock.nsecsElapsed() / 1e6;
    }
    return median(times);
}

// Resident memory of the process in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void row(const QString &what, const QString &figure, const QString &floor)
{
    out() << QStringLiteral("  %1 %2  floor %3").arg(what, -44).arg(figure, -20).arg(floor) << Qt::endl;
}

QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 2 : 1);
}

// The list grid over a query: time until the first screen is painted and
// the memory it added.
void listGrid(const QString &what, const QString &sql, const QString &orderBy, int columns)
{
    const qint64 before = residentBytes();
    QElapsedTimer clock;
    clock.start();
    auto grid = std::make_unique<SpokenGrid>();
    grid->resize(1000, 700);
    grid->setGridColumnCount(columns + 1);
    QStringList titles{QStringLiteral("No")};
    for (int c = 1; c <= columns; ++c)
        titles << QStringLiteral("列%1").arg(c);
    grid->setTitles(titles);
    grid->setRowSource(std::make_shared<SqlGridRowSource>(AD4->session(), sql, orderBy));
    grid->setRecordCount(grid->gridRowCount() - 1);
    grid->setGridCursor(1, 1);
    grid->show();
    grid->grab(); // paints the first screen
    const double first = clock.nsecsElapsed() / 1e6;
    const qint64 added = residentBytes() - before;
    // The speech of a move reads the row it reaches.
    clock.restart();
    const QString spoken = GridSpeech::rowText(*grid, 0, QString(), grid->recordCount(), grid->gridRowCount() - 1,
                                               true, 3, 2024);
    const double last = clock.nsecsElapsed() / 1e6;
    row(what + QStringLiteral(" (%1 rows)").arg(grid->recordCount()),
        ms(first) + QStringLiteral(", %1 MB").arg(double(added) / (1 << 20), 0, 'f', 1),
        QStringLiteral("– (last row read in %1%2)").arg(ms(last), spoken.isEmpty() ? QStringLiteral(", empty!") : QString()));
}

// The figures of one engine; the main window is up and activated once.
void measure(int runs)
{
    DBSeti = DBSeti_r{};
    kihon = TKihon{};
    basicDefinitionText.clear();
    TAD4 dataModule;
    AD4 = &dataModule;
    const StartupResult start = RunProgramStart([](const QString &, QString &) { return false; });
    if (start.terminate) {
        out() << "  start-up ended: " << start.message << Qt::endl;
        AD4 = nullptr;
        return;
    }
    AD4->setMode(DBSeti.mode);
    AD4->setProgramFolder(DBSeti.programFolder);
    AD4->setConnectionParams(DatabaseParamsForRun());
    {
        TAMinmenuF window(start.texts);
        window.setTerminateHandler([] {});
        window.FormActivate();
        if (!kihon.connected) {
            out() << "  the main window did not become ready" << Qt::endl;
            AD4 = nullptr;
            return;
        }
        DbSession &s = AD4->session();

        // Back to the main window: the whole activation sequence again.
        const double activation = timed(runs, [&] { window.FormActivate(); });
        const double ping = timed(runs, [&] { s.scalar(QStringLiteral("SELECT 1")); });
        row(QStringLiteral("back to the main window"), ms(activation), QStringLiteral("SELECT 1 ") + ms(ping));

        // A 20-column insert through the checked insert, and the same
        // statement bound by hand.
        QStringList columns{QStringLiteral("furigana1"), QStringLiteral("namae0"), QStringLiteral("namae1"),
                            QStringLiteral("tel1"),      QStringLiteral("tel2"),   QStringLiteral("tel3"),
                            QStringLiteral("postcode1"), QStringLiteral("jyusyo1"), QStringLiteral("jyusyo2"),
                            QStringLiteral("email1"),    QStringLiteral("birthday1"), QStringLiteral("hoken")};
        for (int i = 1; i <= 8; ++i)
            columns << QStringLiteral("koumoku%1").arg(i);
        QVariantList values;
        for (const QString &column : columns)
            values << (column == u"birthday1" ? QVariant(19800101) : QVariant(QStringLiteral("ベンチ")));
        const double insert = timed(runs * 5, [&] { s.insertRow(QStringLiteral("user_t"), columns, values, QStringLiteral("kkid")); });
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString plain = QStringLiteral("INSERT INTO user_t (") + columns.join(u',') + QStringLiteral(") VALUES (")
                              + marks.join(u',') + QStringLiteral(") RETURNING kkid");
        const double plainInsert = timed(runs * 5, [&] { s.scalar(plain, values); });
        s.exec(QStringLiteral("DELETE FROM user_t WHERE furigana1 = ?"), {QStringLiteral("ベンチ")});
        row(QStringLiteral("insertRow, 20 columns"), ms(insert), QStringLiteral("plain insert ") + ms(plainInsert));

        // Field definitions: the load of every activation, and one query.
        const double definitions = timed(runs * 5, [] { LoadOwnDefinitions(); });
        const double oneQuery = timed(runs * 5, [&] {
            s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                     {QStringLiteral("定義設定"), kComputer});
        });
        row(QStringLiteral("field definitions load"), ms(definitions), QStringLiteral("one query ") + ms(oneQuery));

        listGrid(QStringLiteral("treatment list, 10 columns"),
                 QStringLiteral("SELECT timeline, gikoku1, gikoku2, kkid, karteid, num1, num2, tanto, ryosyu, memo1 "
                                "FROM sejyutu_t"),
                 QStringLiteral("timeline, sejyutuid"),
                 10);
        listGrid(QStringLiteral("patient list, 10 columns"),
                 QStringLiteral("SELECT furigana1, namae1, tel1, tel2, postcode1, jyusyo1, birthday1, hoken, "
                                "torokubi, memo1 FROM user_t"),
                 QStringLiteral("furigana1, kkid"),
                 10);

        // Backup and restore (.bkp) at 1x and 10x beside VACUUM INTO,
        // sqlite3 .restore, pg_dump -Fc and pg_restore: their rows come here
        // once the backup engine's rework is in.

        window.timer1().stop();
        window.timer2().stop();
        window.timer3().stop();
    }
    AD4 = nullptr;
}

void run(const Installation &inst, const PracticeSize &size, int runs)
{
    out() << inst.engine << Qt::endl;
    QTemporaryDir root;
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    if (prepare(inst, root.path(), size))
        measure(runs);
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
    parser.setApplicationDescription(QStringLiteral("The foundation's costs beside the engine's floor."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("scale"), QStringLiteral("factor on the practice's size"), QStringLiteral("f"), QStringLiteral("1")},
        {QStringLiteral("runs"), QStringLiteral("repetitions of each figure"), QStringLiteral("n"), QStringLiteral("21")},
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
    pg.database = QStringLiteral("quenlar_bench_foundation_%1").arg(QCoreApplication::applicationPid());
    if (pg.server.host.isEmpty())
        out() << "postgres" << Qt::endl
              << "  skipped: no server given (--pg-host or QUENLAR_BENCH_PG_HOST)" << Qt::endl;
    else
        run(pg, size, runs);
    return 0;
}
