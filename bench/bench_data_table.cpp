// The data table on the generated practice, beside the same SELECTs run raw
// in the same run: opening the window (patients, the first patient's chief
// complaints and treatments) and moving down through 100 patients, each move
// refilling the lower grids.
//
//   bench_data_table [--scale F] [--runs N]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// PostgreSQL runs against the server given by --pg-host (or
// QUENLAR_BENCH_PG_HOST, QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the
// password from PGPASSWORD), in a scratch database dropped afterwards.

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PracticeGenerator.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "records/datatable/DataTableQueries.h"
#include "records/datatable/DataTableWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace quenlar;

namespace {

const QString kComputer = QStringLiteral("BENCHPC");
constexpr int kMoves = 100;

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

// Speech costs nothing here: what is measured is the window and the database.
class SilentSpeech final : public SpeechOutput {
public:
    void speak(const QString &) override {}
    void stop() override {}
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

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

void row(const QString &what, double figure, double floor)
{
    out() << QStringLiteral("  %1 %2 ms  floor %3 ms  (%4x)")
                 .arg(what, -34)
                 .arg(figure, 8, 'f', 1)
                 .arg(floor, 8, 'f', 1)
                 .arg(floor > 0 ? figure / floor : 0, 0, 'f', 2)
          << Qt::endl;
}

int drain(QSqlQuery query)
{
    int n = 0;
    while (query.next()) {
        for (int c = 0; c < query.record().count(); ++c)
            query.value(c).toString();
        ++n;
    }
    return n;
}

// The window's SELECTs without the window: the patient keys, the count and
// first block of patients, one patient's chief complaints and the newest
// complaint's treatments.
struct RawQueries {
    DataTableQueries queries;
    GridColumns g1, g2, g3;
    GridQuery patients;

    explicit RawQueries(DbSession &session) : queries(session)
    {
        g1 = queries.columns(1, TeigiGdat[1], false);
        g2 = queries.columns(2, TeigiGdat[2], false);
        g3 = queries.columns(3, TeigiGdat[3], false);
        patients = queries.patients(g1, {});
    }

    void lowerGrids(DbSession &session, int patientId)
    {
        const GridQuery complaints = queries.complaints(g2, patientId);
        QSqlQuery q = session.exec(complaints.orderedSql(), complaints.values);
        int last = 0;
        while (q.next())
            last = q.value(complaints.fieldCount + 1).toInt();
        const GridQuery treatments = queries.treatments(g3, last);
        drain(session.exec(treatments.orderedSql(), treatments.values));
    }
};

void measure(int runs)
{
    DbSession &session = AD4->session();
    RawQueries raw(session);
    QList<int> firstPatients;
    {
        QSqlQuery q = session.exec(raw.patients.keysSql(), raw.patients.values);
        while (q.next() && firstPatients.size() <= kMoves)
            firstPatients << q.value(0).toInt();
    }

    const double openWindow = timed(runs, [] { TMainF window; });
    const double openRaw = timed(runs, [&] {
        drain(session.exec(raw.patients.keysSql(), raw.patients.values));
        session.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + raw.patients.sql() + QStringLiteral(") AS listed_rows"),
                       raw.patients.values);
        QVariantList values = raw.patients.values;
        values << 256 << 0;
        drain(session.exec(raw.patients.orderedSql() + QStringLiteral(" LIMIT ? OFFSET ?"), values));
        raw.lowerGrids(session, firstPatients.value(0));
    });
    row(QStringLiteral("open the data table"), openWindow, openRaw);

    TMainF window;
    const double movesWindow = timed(runs, [&] {
        window.grid(1)->setGridCursor(0, 1);
        for (int i = 0; i < kMoves; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(window.grid(1), &down);
        }
    });
    const double movesRaw = timed(runs, [&] {
        for (int i = 1; i <= kMoves && i < firstPatients.size(); ++i)
            raw.lowerGrids(session, firstPatients.at(i));
    });
    row(QStringLiteral("move through 100 patients"), movesWindow, movesRaw);
    out() << "  (goal: the window within 2x of the raw SELECTs; reached row " << window.grid(1)->gridRow() << ")"
          << Qt::endl;
}

struct Installation {
    QString engine;
    DbParams server;
    QString database;
};

void run(const Installation &inst, const PracticeSize &size, int runs)
{
    out() << inst.engine << Qt::endl;
    QTemporaryDir folder;
    DbParams params;
    if (inst.engine == u"sqlite") {
        params.engine = DbEngine::SQLite;
        params.sqlitePath = folder.filePath(QStringLiteral("quenlar.db"));
    } else {
        QString error;
        if (!DbSession::createPostgresDatabase(inst.server, inst.database, &error)) {
            out() << "  cannot create the database: " << error << Qt::endl;
            return;
        }
        params = inst.server;
        params.database = inst.database;
    }
    {
        TAD4 dataModule;
        AD4 = &dataModule;
        dataModule.setConnectionParams(params);
        dataModule.setProgramFolder(folder.path());
        dataModule.setMode(inst.engine == u"sqlite" ? 0 : 2);
        DBSeti.computerSettingName = kComputer;
        DBSeti.mode = dataModule.mode();
        try {
            if (!dataModule.Connect())
                throw DatabaseError(QStringLiteral("cannot connect"));
            DbSession &session = dataModule.session();
            const PracticeStats stats = PracticeGenerator(size).fill(session);
            SettingsRows(session, kComputer).addOwnRowFromTemplate(seedrow::kDefinitionTemplate);
            out() << "  practice: " << stats.patients << " patients, " << stats.treatments << " treatments" << Qt::endl;
            kihon = TKihon{};
            SetClientSettingDefaults(kihon);
            kihon.connected = true;
            kihon.textShown = true;
            kihon.splitScreen = true;
            kihon.today = size.lastDay;
            LoadOwnDefinitions();
            measure(runs);
        } catch (const DatabaseError &e) {
            out() << "  failed: " << e.message() << Qt::endl;
        }
        AD4 = nullptr;
    }
    if (inst.engine == u"postgres")
        DbSession::dropPostgresDatabase(inst.server, inst.database);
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
    parser.setApplicationDescription(QStringLiteral("The data table beside the raw SELECTs."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("scale"), QStringLiteral("factor on the practice's size"), QStringLiteral("f"), QStringLiteral("1")},
        {QStringLiteral("runs"), QStringLiteral("repetitions of each figure"), QStringLiteral("n"), QStringLiteral("5")},
        {QStringLiteral("pg-host"), QStringLiteral("PostgreSQL server"), QStringLiteral("host")},
        {QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port"), QStringLiteral("port")},
        {QStringLiteral("pg-user"), QStringLiteral("PostgreSQL user"), QStringLiteral("user")},
    });
    parser.process(app);

    ScopedServices services;
    services.dialogs(std::make_unique<PrintingDialogs>());
    services.speech(std::make_unique<SilentSpeech>());

    const PracticeSize size = PracticeSize().scaled(parser.value(QStringLiteral("scale")).toDouble());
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
    pg.server.sslmode = QStringLiteral("disable");
    pg.database = QStringLiteral("quenlar_bench_data_table_%1").arg(QCoreApplication::applicationPid());
    if (pg.server.host.isEmpty())
        out() << "postgres" << Qt::endl
              << "  skipped: no server given (--pg-host or QUENLAR_BENCH_PG_HOST)" << Qt::endl;
    else
        run(pg, size, runs);
    return 0;
}
