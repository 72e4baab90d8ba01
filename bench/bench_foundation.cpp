// The foundation's costs beside the engine's own floor, measured in the
// same run on the generated practice, figure and floor runs in turns:
// going back to the main window (activation), a 20-column insert and a
// registration through the record input form's writer with the durable
// commit (goal: a registration under 20 ms), loading the field
// definitions, and the list grid (time to the first screen and memory
// added) for all treatments and for the patients; backup and restore
// beside the engine's floor (PostgreSQL: pg_dump -Fc -Z0, the uncompressed
// dump, goal within 1.5x, with the compressed -Fc beside it; SQLite: the
// backup made while an extraction's work table exists, goal within 1.5x of
// VACUUM INTO of the practice without it, and its restore, also over a database holding one table the
// backup lacks, each by the file's pages, goal within 2x of .restore), and
// made from their windows beside the engine's own backup and restore.
//
//   bench_foundation [--scale F[,F...]] [--runs N] [--backup-only]
//                    [--engine sqlite|postgres|both] [--pg-database NAME]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// --backup-only times the backup beside its floor and nothing else (on
// PostgreSQL without the compressed dump), and with --pg-database a large
// practice generated once serves every run.
//
// With several scales (--scale 1,10) every figure is measured at each (past
// the first, backup and restore once each and the windows' costs not
// again; the PostgreSQL backup and its floor, whose disk writes wander,
// three times each in turns), and backup and restore are printed once more
// side by side with the growth of each figure and of its floor, which shows
// whether they stay linear.
//
// SQLite runs as a local installation; PostgreSQL as a client installation
// against the server given by --pg-host (or QUENLAR_BENCH_PG_HOST,
// QUENLAR_BENCH_PG_PORT, QUENLAR_BENCH_PG_USER; the password from
// PGPASSWORD), in a scratch database dropped afterwards.

#include "bench/BenchCompare.h"
#include "bench/BenchInstallation.h"
#include "core/admin/BackupWindows.h"
#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/InitialDatabase.h"
#include "core/data/ChangeNotices.h"
#include "bench/support/PracticeGenerator.h"
#include "core/data/SqlGridRowSource.h"
#include "core/data/StartupRecord.h"
#include "core/shell/MainMenuWindow.h"
#include "core/shell/ProgramStart.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/db/Backup.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "platform/db/WorkDatabase.h"
#include "records/extraction/ExtractionList.h"
#include "records/extraction/ExtractionRun.h"
#include "records/recordinput/RecordInputQueries.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

using namespace quenlar;
using namespace quenlar::bench;
using quenlar::recordinput::RecordInputQueries;
using quenlar::recordinput::WriteRequest;

namespace {

// Backup and restore figures of every scale, for the comparison at the end.
struct ScaledFigure {
    double scale = 1;
    QString engine;
    QString what;
    double ms = 0;
};
QList<ScaledFigure> g_scaled;
double g_scale = 1;
bool g_firstScale = true;
bool g_backupOnly = false;

// Where a run's minutes go: each section's wall time, printed as it ends.
QElapsedTimer g_sectionClock;
void sectionDone(const QString &what)
{
    out() << QStringLiteral("    [%1: %2 s]").arg(what).arg(g_sectionClock.nsecsElapsed() / 1e9, 0, 'f', 1) << Qt::endl;
    g_sectionClock.restart();
}

void remember(const DbSession &s, const QString &what, double value)
{
    g_scaled << ScaledFigure{g_scale, s.isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"), what, value};
}

// Processor seconds used so far by this process (every thread) or by the
// children it waited for: on a busy machine the clock wanders with the
// others' load, the processor time much less.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Which goal a ratio meets.
QString goal(double figure, double floor, double within)
{
    return (floor > 0 && figure <= within * floor ? QStringLiteral("meets") : QStringLiteral("MISSES"))
           + QStringLiteral(" the goal (within %1x)").arg(within);
}

// The list grid over a query: time until the first screen is painted and
// the memory it added.
void listGrid(const QString &what, const std::function<std::shared_ptr<GridRowSource>()> &source, int columns)
{
    const qint64 before = residentNow();
    QElapsedTimer clock;
    clock.start();
    auto grid = std::make_unique<SpokenGrid>();
    grid->resize(1000, 700);
    grid->setGridColumnCount(columns + 1);
    QStringList titles{QStringLiteral("No")};
    for (int c = 1; c <= columns; ++c)
        titles << QStringLiteral("列%1").arg(c);
    grid->setTitles(titles);
    grid->setRowSource(source());
    grid->setRecordCount(grid->gridRowCount() - 1);
    grid->setGridCursor(1, 1);
    grid->show();
    grid->grab(); // paints the first screen
    const double first = clock.nsecsElapsed() / 1e6;
    const qint64 added = residentNow() - before;
    // The speech of a move reads the row it reaches.
    clock.restart();
    const QString spoken = GridSpeech::rowText(*grid, 0, QString(), grid->recordCount(), grid->gridRowCount() - 1,
                                               true, 3, 2024);
    const double last = clock.nsecsElapsed() / 1e6;
    row(what + QStringLiteral(" (%1 rows)").arg(grid->recordCount()),
        ms(first) + QStringLiteral(", %1 MB").arg(double(added) / (1 << 20), 0, 'f', 1),
        QStringLiteral("– (last row read in %1%2)").arg(ms(last), spoken.isEmpty() ? QStringLiteral(", empty!") : QString()));
}

// Runs a floor command; false (with a line printed) when it failed.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        out() << "  " << program << " failed: " << process.readAll().trimmed() << Qt::endl;
        return false;
    }
    return true;
}

QString mb(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1 << 20), 0, 'f', 1);
}

// Questions answered yes and messages passed by, so the windows run alone.
class YesDialogs final : public Dialogs
{
public:
    void message(const QString &, const QString &) override {}
    DialogAnswer question(const QString &, const QString &, bool) override { return DialogAnswer::Yes; }
};

// A backup and a restore made from their windows (the name check, the
// progress window and its figures, pruning, the file's information, the
// notice) beside the engine's own backup and restore of the same data,
// timed in turn. The goal: the windows add under 5 %.
void windowCosts(DbSession &s, int runs)
{
    QTemporaryDir folder;
    ScopedServices services;
    services.dialogs(std::make_unique<YesDialogs>());
    BackupRestore(s, kihon, DBSeti.computerSettingName, DBSeti.mode, DBSeti.productName).storeFolder(folder.path());
    const QString engineFile = folder.filePath(QStringLiteral("engine.bkp"));
    const auto settle = [] { ::sync(); };

    TBackupF backupWindow(WindowContext::ofRun());
    backupWindow.show();
    const auto [windowBackup, engineBackup] = timedInTurn(
        runs, [&] { backupWindow.run(); },
        [&] { backup::createBackup(s, engineFile, DBSeti.productName, QString(), QDateTime::currentDateTime()); },
        settle);
    backupWindow.hide();
    goalRow(QStringLiteral("backup from its window"), windowBackup, QStringLiteral("engine"), engineBackup, 1.05);

    // Both restore the newest file the window made, which it shows last.
    QFile::remove(engineFile);
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.bkp")}, QDir::Files, QDir::Time);
    const QString newest = folder.filePath(files.value(0));
    TBRestoreF restoreWindow(WindowContext::ofRun());
    restoreWindow.show();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(restoreWindow.fileGrid(), &up);
    const auto [windowRestore, engineRestore] = timedInTurn(
        runs, [&] { restoreWindow.run(); }, [&] { backup::restoreBackup(s, newest, DBSeti.productName); }, settle);
    restoreWindow.hide();
    goalRow(QStringLiteral("restore from its window"), windowRestore, QStringLiteral("engine"), engineRestore, 1.05);
}

// Backup and restore of the whole practice (.bkp), each beside the engine's
// own copy of the same data: VACUUM INTO and the sqlite3 shell's .restore,
// pg_dump -Fc and pg_restore (rows skipped when the tool is missing).
void backupAndRestore(DbSession &s, int runs)
{
    QTemporaryDir folder;
    const QString bkp = folder.filePath(QStringLiteral("practice.bkp"));
    const QString product = QStringLiteral("カルテ");
    // What earlier steps wrote goes to disk before each run, so no figure
    // pays for another's writes.
    const auto settle = [] { ::sync(); };
    const auto makeBackup = [&] { backup::createBackup(s, bkp, product, QString(), QDateTime::currentDateTime()); };

    if (!s.isPostgres()) {
        // The backup is made while an extraction's work table exists (the
        // extraction of every treatment, as its window makes it): the file
        // must leave it out without keeping a free page of it, so that the
        // restores below take the file's pages whole.
        const QString extraction = schema::extractionTableName(998);
        ExtractionRun(s, extraction).run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {0}}, {},
                                         QStringLiteral("sejyutu_t"), {}, true);
        // The work table lies in a file of its own beside the practice's
        // (in the practice's own only where that file could not be attached).
        const QString workSize = mb(QFileInfo(WorkDatabaseFile(s, extraction)).size());
        // The floor copies what the backup copies: VACUUM INTO of the same
        // practice without the work table, a copy made once beforehand.
        const QString copy = folder.filePath(QStringLiteral("vacuum.db"));
        const QString practiceAlone = folder.filePath(QStringLiteral("practice-alone.db"));
        s.exec(QStringLiteral("VACUUM INTO ?"), {practiceAlone});
        DbSession alone;
        {
            DbParams params;
            params.sqlitePath = practiceAlone;
            if (!alone.open(params)) {
                out() << "  cannot open the practice without the work table" << Qt::endl;
                return;
            }
            alone.exec(QStringLiteral("DROP TABLE IF EXISTS ") + extraction);
            alone.exec(QStringLiteral("VACUUM"));
        }
        const auto [backupTime, vacuum] = timedInTurn(runs, makeBackup, [&] {
            QFile::remove(copy);
            alone.exec(QStringLiteral("VACUUM INTO ?"), {copy});
        }, settle);
        alone.close();
        QFile::remove(practiceAlone);
        qint64 freePages = -1;
        {
            DbSession file;
            DbParams params;
            params.sqlitePath = bkp;
            params.readOnly = true;
            if (file.open(params))
                freePages = file.scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong();
        }
        goalRow(QStringLiteral("backup (.bkp), work table %1 there").arg(workSize), backupTime,
                QStringLiteral("VACUUM INTO, no work table"), vacuum, 1.5);
        out() << QStringLiteral("    file %1, %2 free pages").arg(mb(QFileInfo(bkp).size())).arg(freePages) << Qt::endl;
        remember(s, QStringLiteral("backup (.bkp)"), backupTime);
        remember(s, QStringLiteral("  floor VACUUM INTO"), vacuum);
        if (g_backupOnly)
            return;
        s.exec(QStringLiteral("DROP TABLE IF EXISTS ") + extraction);
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty()) {
            const double restoreTime = timed(runs, [&] { backup::restoreBackup(s, bkp, product); }, settle);
            row(QStringLiteral("restore"), ms(restoreTime), QStringLiteral("– (no sqlite3 shell)"));
            remember(s, QStringLiteral("restore"), restoreTime);
            return;
        }
        // .restore copies the pages of a file over a database's own. A
        // restore that took the file's pages leaves the database the
        // file's size.
        const QString target = folder.filePath(QStringLiteral("target.db"));
        QFile::copy(copy, target);
        bool ok = true;
        const auto pageCopy = [&] { ok = ok && runTool(shell, {target, QStringLiteral(".restore '%1'").arg(copy)}); };
        const auto [restoreTime, pageFloor] = timedInTurn(runs, [&] { backup::restoreBackup(s, bkp, product); }, pageCopy,
                                                      settle);
        // A restore by pages leaves the database the file's size, with the
        // pages of the tables it set aside (held live, not in the file: the
        // extraction's kept counts) on top.
        QStringList fileTables;
        {
            DbSession file;
            DbParams params;
            params.sqlitePath = bkp;
            params.readOnly = true;
            if (file.open(params))
                fileTables = file.scalar(QStringLiteral("SELECT group_concat(name, ',') FROM sqlite_schema "
                                                        "WHERE type = 'table'")).toString().split(u',');
        }
        qint64 setAsidePages = 0;
        const QStringList liveTables = s.scalar(QStringLiteral("SELECT group_concat(name, ',') FROM sqlite_schema "
                                                               "WHERE type = 'table'")).toString().split(u',');
        for (const QString &table : liveTables)
            if (!fileTables.contains(table))
                setAsidePages += s.scalar(QStringLiteral("SELECT COUNT(*) FROM dbstat WHERE name IN "
                                                         "(SELECT name FROM sqlite_schema WHERE tbl_name = ?)"),
                                          {table}).toLongLong();
        const qint64 pageSize = s.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const qint64 restoredSize = s.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() * pageSize;
        const bool byPages = restoredSize >= QFileInfo(bkp).size()
                             && restoredSize <= QFileInfo(bkp).size() + setAsidePages * pageSize;
        if (ok)
            goalRow(QStringLiteral("restore (%1)").arg(byPages ? QStringLiteral("by pages") : QStringLiteral("BY ROWS")),
                    restoreTime, QStringLiteral("sqlite3 .restore"), pageFloor, 2);
        else
            row(QStringLiteral("restore"), ms(restoreTime), QStringLiteral("– (sqlite3 failed)"));
        remember(s, QStringLiteral("restore"), restoreTime);
        if (ok)
            remember(s, QStringLiteral("  floor sqlite3 .restore"), pageFloor);
        // Over a database holding one table the backup lacks (an extraction
        // work table left by an interrupted run).
        const QString work = schema::extractionTableName(999);
        for (const QString &sql : schema::createWorkTableAsStatements(
                 work, QStringLiteral("SELECT kkid, furigana1, namae1 FROM user_t")))
            s.exec(sql);
        // Past the first scale the floor is the same page copy just timed
        // above: taken again it costs a 10x run half a minute.
        const bool floorAgain = g_firstScale;
        const auto [extraTime, extraFloor] =
            floorAgain ? timedInTurn(runs, [&] { backup::restoreBackup(s, bkp, product); }, pageCopy, settle)
                       : std::pair{timed(runs, [&] { backup::restoreBackup(s, bkp, product); }, settle), pageFloor};
        s.exec(QStringLiteral("DROP TABLE IF EXISTS ") + work);
        goalRow(QStringLiteral("restore over one extra table"), extraTime,
                floorAgain ? QStringLiteral("sqlite3 .restore") : QStringLiteral("sqlite3 .restore, as above"), extraFloor,
                2);
        remember(s, QStringLiteral("restore over an extra table"), extraTime);
        return;
    }

    const DbParams params = DatabaseParamsForRun();
    // The whole database, and the practice's own tables with their indexes
    // and TOAST (the catalogs and statistics left out).
    const QString databaseSize = QStringLiteral("SELECT pg_database_size(current_database())");
    const QString dataSize = QStringLiteral("SELECT COALESCE(SUM(pg_total_relation_size(c.oid)), 0) FROM pg_class c "
                                            "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE c.relkind = 'r' AND n.nspname = 'public'");
    const QString dump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    const QString restore = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    if (dump.isEmpty() || restore.isEmpty()) {
        const double backupTime = timed(runs, makeBackup, settle);
        const double restoreTime = timed(runs, [&] { backup::restoreBackup(s, bkp, product); }, settle);
        row(QStringLiteral("backup (.bkp)"), ms(backupTime), QStringLiteral("– (no pg_dump)"));
        row(QStringLiteral("restore"), ms(restoreTime), QStringLiteral("– (no pg_restore)"));
        return;
    }
    // The tools read the password from PGPASSWORD, as the bench itself does.
    const QStringList login{QStringLiteral("-h"), params.host, QStringLiteral("-p"), QString::number(params.port),
                            QStringLiteral("-U"), params.user};
    // The dumps leave out what the backup leaves out: the extraction work
    // tables (a practice kept between runs holds the last one, two million
    // wide rows at 10x) and their counts.
    const QStringList dumpLogin =
        login + QStringList{QStringLiteral("--exclude-table=") + schema::extractionTableName(0).chopped(1) + u'*'};
    const QString dumpFile = folder.filePath(QStringLiteral("practice.dump"));
    const QString plainDumpFile = folder.filePath(QStringLiteral("practice-z0.dump"));
    bool ok = true;
    // The .bkp is not compressed: its honest floor is pg_dump without
    // compression (-Z0); the compressed dump is shown beside it.
    double backupTime = 0;
    double dumpTime = 0;
    double plainDumpTime = 0;
    {
        // The backup and its floor both write the whole practice to disk,
        // whose speed wanders by a third from run to run: at least three
        // pairs in turns at every scale, their medians compared. The
        // compressed dump, shown for comparison (and restored below), once.
        QList<double> a, b, c;
        for (int i = 0; i < qMax(runs, 3); ++i) {
            const double ownBefore = cpuSeconds(RUSAGE_SELF);
            a << timed(1, makeBackup, settle);
            const double ownCpu = cpuSeconds(RUSAGE_SELF) - ownBefore;
            const double dumpBefore = cpuSeconds(RUSAGE_CHILDREN);
            b << timed(1, [&] {
                ok = ok && runTool(dump, dumpLogin + QStringList{QStringLiteral("-Fc"), QStringLiteral("-Z0"), QStringLiteral("-f"),
                                                             plainDumpFile, params.database});
            }, settle);
            const double dumpCpu = cpuSeconds(RUSAGE_CHILDREN) - dumpBefore;
            out() << QStringLiteral("    pair %1: backup %2 (%3 CPU s), pg_dump -Fc -Z0 %4 (its client %5 CPU s) (%6x)")
                         .arg(i + 1)
                         .arg(ms(a.constLast()))
                         .arg(ownCpu, 0, 'f', 1)
                         .arg(ms(b.constLast()))
                         .arg(dumpCpu, 0, 'f', 1)
                         .arg(a.constLast() / qMax(b.constLast(), 0.001), 0, 'f', 2)
                  << Qt::endl;
            if ((i >= runs && i > 0) || g_backupOnly)
                continue;
            c << timed(1, [&] {
                ok = ok && runTool(dump, dumpLogin + QStringList{QStringLiteral("-Fc"), QStringLiteral("-f"), dumpFile, params.database});
            }, settle);
        }
        backupTime = median(a);
        plainDumpTime = median(b);
        dumpTime = c.isEmpty() ? 0 : median(c);
    }
    const QString backupSize = QStringLiteral(" (%1)").arg(mb(QFileInfo(bkp).size()));
    row(QStringLiteral("backup (.bkp)"), ms(backupTime) + backupSize,
        ok ? QStringLiteral("pg_dump -Fc -Z0 %1 (%2, %3x), pg_dump -Fc %4")
                 .arg(ms(plainDumpTime), mb(QFileInfo(plainDumpFile).size()))
                 .arg(backupTime / qMax(plainDumpTime, 0.001), 0, 'f', 2)
                 .arg(g_backupOnly ? QStringLiteral("not timed") : ms(dumpTime))
           : QStringLiteral("– (pg_dump failed)"));
    if (ok)
        out() << "    " << goal(backupTime, plainDumpTime, 1.5) << Qt::endl;
    remember(s, QStringLiteral("backup (.bkp)"), backupTime);
    if (ok) {
        remember(s, QStringLiteral("  floor pg_dump -Fc -Z0"), plainDumpTime);
        if (!g_backupOnly)
            remember(s, QStringLiteral("  floor pg_dump -Fc"), dumpTime);
    }
    if (g_backupOnly)
        return;
    // Our restore and pg_restore into a fresh scratch database, in turns:
    // the scratch database's size is that of a fresh database with the same
    // data. It is made before the clock starts: our restore too writes into
    // a database that is already there.
    const QString scratch = params.database + QStringLiteral("_floor");
    double restoreTime = 0;
    double restoreFloor = -1;
    qint64 freshSize = 0;
    qint64 freshData = 0;
    {
        QList<double> ours, floors;
        for (int i = 0; i < runs; ++i) {
            ours << timed(1, [&] { backup::restoreBackup(s, bkp, product); }, settle);
            if (!ok)
                continue;
            floors << timed(1, [&] {
                ok = ok && runTool(restore, login + QStringList{QStringLiteral("-d"), scratch, dumpFile});
            }, [&] {
                if (DbSession::postgresDatabaseExists(params, scratch))
                    DbSession::dropPostgresDatabase(params, scratch);
                QString error;
                ok = ok && DbSession::createPostgresDatabase(params, scratch, &error);
                settle();
            });
        }
        restoreTime = median(ours);
        restoreFloor = median(floors);
    }
    const qint64 restoredSize = s.scalar(databaseSize).toLongLong();
    const qint64 restoredData = s.scalar(dataSize).toLongLong();
    if (ok) {
        DbParams fresh = params;
        fresh.database = scratch;
        DbSession freshSession;
        if (freshSession.open(fresh)) {
            freshSize = freshSession.scalar(databaseSize).toLongLong();
            freshData = freshSession.scalar(dataSize).toLongLong();
        }
    }
    if (DbSession::postgresDatabaseExists(params, scratch))
        DbSession::dropPostgresDatabase(params, scratch);
    if (ok)
        row(QStringLiteral("restore"), restoreTime, QStringLiteral("pg_restore"), restoreFloor);
    else
        row(QStringLiteral("restore"), ms(restoreTime), QStringLiteral("– (pg_restore failed)"));
    remember(s, QStringLiteral("restore"), restoreTime);
    if (ok)
        remember(s, QStringLiteral("  floor pg_restore"), restoreFloor);
    row(QStringLiteral("database size after restore"), mb(restoredSize),
        freshSize > 0 ? QStringLiteral("fresh (pg_restore) ") + mb(freshSize) : QStringLiteral("–"));
    row(QStringLiteral("  its tables and indexes"), mb(restoredData),
        freshData > 0 ? QStringLiteral("fresh (pg_restore) ") + mb(freshData) : QStringLiteral("–"));
}

// The figures of one engine; the main window is up and activated once.
void measure(int runs)
{
    TAD4 dataModule;
    const std::optional<StartupTexts> texts = startProgram(dataModule);
    if (!texts)
        return;
    {
        TAMinmenuF window(*texts, WindowContext::ofRun());
        window.setTerminateHandler([] {});
        window.FormActivate();
        if (!kihon.connected) {
            out() << "  the main window did not become ready" << Qt::endl;
            AD4 = nullptr;
            return;
        }
        DbSession &s = AD4->session();
        if (g_backupOnly) {
            backupAndRestore(s, runs);
            sectionDone(QStringLiteral("backup"));
            window.timer1().stop();
            window.timer2().stop();
            window.timer3().stop();
            AD4 = nullptr;
            return;
        }

        // Back to the main window: the whole activation sequence again.
        const double activation = timed(runs, [&] { window.FormActivate(); });
        const double ping = timed(runs, [&] { s.scalar(QStringLiteral("SELECT 1")); });
        row(QStringLiteral("back to the main window"), ms(activation), QStringLiteral("SELECT 1 ") + ms(ping));
        sectionDone(QStringLiteral("start and activation"));

        // A 20-column insert through the checked insert, and the same
        // statement bound by hand (the engine's floor), each its own
        // commit, taken in turns so that both meet the disk alike. Commits
        // are durable (SQLite synchronous=FULL); SQLite's pair is taken once
        // more with NORMAL, which shows what the flush of each commit costs.
        QStringList columns{QStringLiteral("furigana1"), QStringLiteral("namae0"), QStringLiteral("namae1"),
                            QStringLiteral("tel1"),      QStringLiteral("tel2"),   QStringLiteral("tel3"),
                            QStringLiteral("postcode1"), QStringLiteral("jyusyo1"), QStringLiteral("jyusyo2"),
                            QStringLiteral("email1"),    QStringLiteral("birthday1"), QStringLiteral("hoken")};
        for (int i = 1; i <= 8; ++i)
            columns << QStringLiteral("koumoku%1").arg(i);
        QVariantList values;
        for (const QString &column : columns)
            values << (column == u"birthday1" ? QVariant(19800101) : QVariant(QStringLiteral("ベンチ")));
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString plain = QStringLiteral("INSERT INTO user_t (") + columns.join(u',') + QStringLiteral(") VALUES (")
                              + marks.join(u',') + QStringLiteral(") RETURNING kkid");
        const auto insertsInTurn = [&](int count) {
            QList<double> checked;
            QList<double> floor;
            for (int i = 0; i < count; ++i) {
                checked << timed(1, [&] { s.insertRow(QStringLiteral("user_t"), columns, values, QStringLiteral("kkid")); });
                floor << timed(1, [&] { s.scalar(plain, values); });
            }
            return std::pair<double, double>{median(checked), median(floor)};
        };
        const QString setting = s.isPostgres()
                                    ? QStringLiteral("synchronous_commit=")
                                          + s.scalar(QStringLiteral("SHOW synchronous_commit")).toString()
                                    : QStringLiteral("synchronous=")
                                          + QStringList{QStringLiteral("OFF"), QStringLiteral("NORMAL"),
                                                        QStringLiteral("FULL"), QStringLiteral("EXTRA")}
                                                .value(s.scalar(QStringLiteral("PRAGMA synchronous")).toInt());
        const auto [insert, plainInsert] = insertsInTurn(runs * 5);
        row(QStringLiteral("insertRow, 20 columns, durable commit"), insert,
            QStringLiteral("plain insert, ") + setting, plainInsert);
        if (!s.isPostgres()) {
            const int kept = s.scalar(QStringLiteral("PRAGMA synchronous")).toInt();
            s.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            const auto [lazyInsert, lazyPlain] = insertsInTurn(runs * 5);
            s.exec(QStringLiteral("PRAGMA synchronous=") + QString::number(kept));
            row(QStringLiteral("  the same, synchronous=NORMAL (not durable)"), lazyInsert,
                QStringLiteral("plain insert, synchronous=NORMAL"), lazyPlain);
        }
        sectionDone(QStringLiteral("inserts"));
        // A registration of a patient through the record input form's
        // writer (the key from RETURNING, the change notice), each its own
        // durable commit, beside the plain insert with the same setting.
        {
            ChangeNoticeService notices(s, DBSeti.computerSettingName, AD4->mode());
            WriteRequest request;
            request.gindex = 1;
            request.today = kihon.today;
            request.currentDate = kihon.today;
            for (int c = 0; c < columns.size(); ++c)
                request.values << qMakePair(columns.at(c), values.at(c));
            QList<double> registered;
            QList<double> floor;
            bool written = true;
            for (int i = 0; i < runs * 5; ++i) {
                registered << timed(1, [&] { written = RecordInputQueries(s, 1).add(request, &notices).written && written; });
                floor << timed(1, [&] { s.scalar(plain, values); });
            }
            const double registration = median(registered);
            row(QStringLiteral("registration (record input form), durable"), registration,
                QStringLiteral("plain insert, ") + setting, median(floor));
            out() << "    " << (!written ? "refused!" : registration < 20 ? "meets" : "MISSES") << " the goal (under 20 ms)"
                  << Qt::endl;
        }
        s.exec(QStringLiteral("DELETE FROM user_t WHERE furigana1 = ?"), {QStringLiteral("ベンチ")});
        sectionDone(QStringLiteral("registration"));

        // Field definitions: the load of every activation, and one query.
        const double definitions = timed(runs * 5, [] { LoadOwnDefinitions(); });
        const double oneQuery = timed(runs * 5, [&] {
            SettingsRows(s).textOf(settingkey::Definition, kComputer, QStringLiteral("memo1"));
        });
        row(QStringLiteral("field definitions load"), ms(definitions), QStringLiteral("one query ") + ms(oneQuery));
        sectionDone(QStringLiteral("field definitions"));

        // Both lists page by their order's key: the last row is read from the end.
        const auto sqlRows = [&s](const QString &sql, const QString &orderBy) {
            return [&s, sql, orderBy] {
                return std::make_shared<SqlGridRowSource>(s, sql, orderBy, QVariantList{},
                                                          SqlGridRowSource::Formatter{},
                                                          SqlGridRowSource::Paging::Key);
            };
        };
        listGrid(QStringLiteral("treatment list, 10 columns"),
                 sqlRows(QStringLiteral("SELECT timeline, gikoku1, gikoku2, kkid, karteid, num1, num2, tanto, ryosyu, "
                                        "memo1 FROM sejyutu_t"),
                         QStringLiteral("timeline, sejyutuid")),
                 10);
        listGrid(QStringLiteral("patient list, 10 columns"),
                 sqlRows(QStringLiteral("SELECT furigana1, namae1, tel1, tel2, postcode1, jyusyo1, birthday1, hoken, "
                                        "torokubi, memo1 FROM user_t"),
                         QStringLiteral("furigana1, kkid")),
                 10);
        // The extraction result list of every treatment in one grid: the
        // hits' keys read on open, their cells by key as the grid shows them.
        {
            const QString work = QStringLiteral("tyusyutu_bench");
            // A refused statement (a window's time limit) is this figure's
            // result; the run goes on to the others.
            try {
                ExtractionRun(s, work).run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {0}}, {},
                                           QStringLiteral("sejyutu_t"), {}, true);
                const QStringList fields{QStringLiteral("timeline"), QStringLiteral("gikoku1"), QStringLiteral("num1"),
                                         QStringLiteral("num2"), QStringLiteral("tanto"), QStringLiteral("memo1"),
                                         QStringLiteral("koumoku1")};
                listGrid(QStringLiteral("extraction result list, 10 columns"),
                         [&s, work, fields] { return ExtractionList(s, work).hitsWithPatient(3, fields).source; }, 10);
            } catch (const DatabaseError &e) {
                row(QStringLiteral("extraction result list, 10 columns"), QStringLiteral("FAILED"),
                    QStringLiteral("– (") + e.message().simplified() + u')');
            }
            s.exec(QStringLiteral("DROP TABLE IF EXISTS ") + work);
        }
        sectionDone(QStringLiteral("list grids"));

        // Past the first scale a copy of the practice takes minutes: one run
        // of each, and the windows' costs (the same copies and their
        // windows) only at the first.
        backupAndRestore(s, g_firstScale ? qMin(runs, 3) : 1);
        sectionDone(QStringLiteral("backup and restore"));
        if (g_firstScale) {
            windowCosts(s, qMin(runs, 3));
            sectionDone(QStringLiteral("backup and restore windows"));
        }

        window.timer1().stop();
        window.timer2().stop();
        window.timer3().stop();
    }
    AD4 = nullptr;
}

// Each backup and restore figure at every scale, with how much it grew
// from the first scale against how much the practice grew.
void printScaleComparison()
{
    QStringList keys;
    for (const ScaledFigure &figure : std::as_const(g_scaled))
        if (!keys.contains(figure.engine + u'\n' + figure.what))
            keys << figure.engine + u'\n' + figure.what;
    out() << "backup and restore by scale (growth against the first scale; linear = the scale's ratio)" << Qt::endl;
    QString engine;
    for (const QString &key : std::as_const(keys)) {
        const QStringList parts = key.split(u'\n');
        if (parts.at(0) != engine) {
            engine = parts.at(0);
            out() << engine << Qt::endl;
        }
        QStringList cells;
        const ScaledFigure *first = nullptr;
        for (const ScaledFigure &figure : std::as_const(g_scaled)) {
            if (figure.engine != parts.at(0) || figure.what != parts.at(1))
                continue;
            if (!first)
                first = &figure;
            cells << QStringLiteral("%1x %2 (x%3 for x%4)")
                         .arg(figure.scale)
                         .arg(ms(figure.ms))
                         .arg(figure.ms / qMax(first->ms, 0.001), 0, 'f', 1)
                         .arg(figure.scale / first->scale);
        }
        out() << QStringLiteral("  %1 ").arg(parts.at(1), -26) << cells.join(QStringLiteral("   ")) << Qt::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The foundation's costs beside the engine's floor."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("21"),
                         {{QStringLiteral("backup-only"), QStringLiteral("the backup beside its floor alone")}});
    const QCommandLineParser &parser = program.parser;
    g_backupOnly = parser.isSet(QStringLiteral("backup-only"));
    const int runs = runCount(parser);
    QList<double> scales;
    for (const QString &scale : parser.value(QStringLiteral("scale")).split(u','))
        scales << qMax(0.001, scale.toDouble());
    QElapsedTimer whole;
    whole.start();
    for (const double scale : std::as_const(scales)) {
        g_sectionClock.start();
        g_firstScale = scale == scales.constFirst();
        g_scale = scale;
        if (scales.size() > 1)
            out() << "scale " << scale << Qt::endl;
        out() << "  runs: " << runs << " of each figure (" << runs * 5 << " of each insert); backup and restore "
              << (g_firstScale ? qMin(runs, 3) : 1)
              << (g_firstScale ? QStringLiteral(" each, and their windows as often")
                               : QStringLiteral(" each; their windows at the first scale only"))
              << "; the PostgreSQL backup beside pg_dump -Z0 at least 3 times"
              << Qt::endl;
        runOnEngines(parser, QStringLiteral("bench_foundation"), [runs] {
            out() << QStringLiteral("    [installation and generation: %1 s]").arg(g_sectionClock.nsecsElapsed() / 1e9, 0, 'f', 1)
                  << Qt::endl;
            g_sectionClock.restart();
            try {
                measure(runs);
            } catch (const DatabaseError &e) {
                out() << "  failed: " << e.message().simplified() << Qt::endl;
                AD4 = nullptr;
            }
        }, PracticeSize().scaled(scale));
    }
    if (scales.size() > 1)
        printScaleComparison();
    out() << QStringLiteral("whole run: %1 s").arg(whole.nsecsElapsed() / 1e9, 0, 'f', 1) << Qt::endl;
    return 0;
}
