// The extraction result list opened cold: every treatment of the generated
// practice marked by an extraction, then the list opened in a fresh process
// (this program started again as a child), the cached pages of the
// database's files dropped first (those files alone: the rest of the
// machine keeps its cache). The figure is the child's open of the list (the
// window made, shown and its first screen painted) after the program's
// start and connection, which are not timed: once as the process's first
// window, and once after a stand-in of the main window was painted, as the
// operator opens the list from the running program (the toolkit's fonts and
// plugins loaded, the database as cold as before). The floor is the hand-written
// query of the rows that first screen shows, read plainly in a fresh process
// as well (in one grid: their keys in order from the run's copy of the hits,
// then the rows by key). Both are timed in turn in each run; the memory is the child's
// resident growth over the open. Two grids (the default display) and one.
// The goals: the first screen within 0.5 s and 100 MB. PostgreSQL keeps its
// own buffers across the runs: only the server's files come cold.
//
//   bench_extraction_list [--scale F[,F...]] [--runs N] [--pg-host H] [--pg-port P] [--pg-user U]

#include "bench/BenchCompare.h"
#include "bench/BenchExtractionList.h"

#include "core/data/FieldDefinitions.h"
#include "core/widgets/SpokenGrid.h"
#include "records/extraction/ExtractionRun.h"

#include <QElapsedTimer>
#include <QMenuBar>
#include <QProcess>
#include <QVBoxLayout>
#include <QSqlQuery>
#include <QSqlRecord>

#include <fcntl.h>
#include <unistd.h>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

const QString kWork = QStringLiteral("tyusyutu_1");
// The rows the grid reads for its first screen.
constexpr int kFirstScreen = 64;

// The fields the list shows, in the child as in the parent.
void listFields()
{
    kihon.extractionWorkTable = kWork;
    for (mmc &f : TeigiGdat[3].fields)
        f.extraction = f.fieldName == u"timeline" || f.fieldName == u"gikoku1" || f.fieldName == u"num1"
            || f.fieldName == u"koumoku1";
    for (mmc &f : TeigiGdat[1].fields)
        f.extraction = f.fieldName == u"furigana1" || f.fieldName == u"namae1";
}

// The first screen written by hand: the first block of the list's rows, and
// in two grids the hits of the first patient as well.
int floorRead(DbSession &s, bool oneGrid)
{
    // Each row looked up in the work table by key, so the engine walks the
    // list's order and stops after the first screen.
    const QString marked = QStringLiteral(" AND EXISTS (SELECT 1 FROM ") + kWork + QStringLiteral(" WHERE ") + kWork
        + QStringLiteral(".sejyutuid = sejyutu_t.sejyutuid AND ") + kWork + QStringLiteral(".tyusyutuchk = ?)");
    if (oneGrid) {
        // The first screen's keys in the list's order from the run's copy of
        // the hits (its patient index holds date, time and key) and the
        // patients' readings; then those treatments and patients by key.
        QSqlQuery keys = s.exec(QStringLiteral("SELECT ") + kWork + QStringLiteral(".sejyutuid FROM ") + kWork
                                    + QStringLiteral(" INNER JOIN user_t ON ") + kWork + QStringLiteral(".kkid = user_t.kkid WHERE ")
                                    + kWork
                                    + QStringLiteral(".tyusyutuchk = ? ORDER BY user_t.furigana1, ") + kWork
                                    + QStringLiteral(".timeline, COALESCE(") + kWork + QStringLiteral(".gikoku1, -1), ")
                                    + kWork + QStringLiteral(".sejyutuid LIMIT ?"),
                                {true, kFirstScreen});
        QStringList marks;
        QVariantList values;
        while (keys.next()) {
            marks << QStringLiteral("?");
            values << keys.value(0);
        }
        if (values.isEmpty())
            return 0;
        return readEveryValue(s.exec(QStringLiteral("SELECT sejyutu_t.sejyutuid, sejyutu_t.kkid, user_t.furigana1, user_t.namae1, "
                                           "sejyutu_t.timeline, sejyutu_t.gikoku1, sejyutu_t.num1, sejyutu_t.koumoku1 "
                                           "FROM sejyutu_t INNER JOIN user_t ON sejyutu_t.kkid = user_t.kkid "
                                           "WHERE sejyutu_t.sejyutuid IN (")
                                + marks.join(u',') + u')',
                            values));
    }
    QSqlQuery patients = s.exec(QStringLiteral("SELECT user_t.kkid, user_t.furigana1, user_t.namae1 FROM user_t "
                                               "WHERE EXISTS (SELECT 1 FROM ")
                                    + kWork + QStringLiteral(" WHERE ") + kWork + QStringLiteral(".kkid = user_t.kkid AND ")
                                    + kWork
                                    + QStringLiteral(".tyusyutuchk = ?) ORDER BY user_t.furigana1, user_t.kkid "
                                                     "LIMIT ?"),
                                {true, kFirstScreen});
    QVariant first;
    int rows = 0;
    while (patients.next()) {
        if (!rows++)
            first = patients.value(0);
        patients.value(1).toString();
        patients.value(2).toString();
    }
    if (first.isValid())
        rows += readEveryValue(s.exec(QStringLiteral("SELECT sejyutu_t.sejyutuid, sejyutu_t.kkid, sejyutu_t.timeline, "
                                            "sejyutu_t.gikoku1, sejyutu_t.num1, sejyutu_t.koumoku1 FROM sejyutu_t "
                                            "WHERE sejyutu_t.kkid = ?")
                                 + marked
                                 + QStringLiteral(" ORDER BY sejyutu_t.timeline, sejyutu_t.gikoku1 NULLS FIRST, "
                                                  "sejyutu_t.sejyutuid"),
                             {first, true}));
    return rows;
}

// The child: the program started and connected on the installation of
// QUENLAR_ROOT, then one list opened (or its floor read); prints
// "measured <ms> <bytes> <rows>".
int child(const QString &what, bool oneGrid)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return 1;
    listFields();
    kihon.extractionListDisplay = oneGrid;
    if (what == u"list-in-program") {
        // The main window's stand-in: a menu and a grid of a few rows, painted.
        QWidget program;
        auto *layout = new QVBoxLayout(&program);
        auto *menu = new QMenuBar(&program);
        menu->addMenu(QStringLiteral("ファイル(&F)"))->addAction(QStringLiteral("終了(&X)"));
        layout->setMenuBar(menu);
        auto *grid = new SpokenGrid(&program);
        grid->setGridColumnCount(3);
        grid->setTitles({QStringLiteral("No"), QStringLiteral("氏名"), QStringLiteral("施術日")});
        grid->setGridRowCount(4);
        for (int r = 1; r <= 3; ++r)
            grid->setCell(1, r, QStringLiteral("山田花子"));
        layout->addWidget(grid);
        program.resize(1200, 800);
        program.show();
        program.grab();
    }
    int rows = 0;
    const qint64 before = residentNow();
    QElapsedTimer clock;
    clock.start();
    try {
        if (what.startsWith(QLatin1String("list"))) {
            rows = showTreatmentResultList();
        } else {
            rows = floorRead(dataModule.session(), oneGrid);
        }
    } catch (const DatabaseError &e) {
        out() << "failed: " << e.message() << Qt::endl;
        AD4 = nullptr;
        return 1;
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;
    const qint64 added = residentNow() - before;
    out() << "measured " << elapsed << ' ' << added << ' ' << rows << Qt::endl;
    AD4 = nullptr;
    return 0;
}

// The files of the practice's database (its work table's included), whose
// cached pages are dropped before each child: the rest of the machine keeps
// its cache. A server's files where its data folder may be read.
QStringList g_databaseFiles;

QStringList databaseFiles(DbSession &s)
{
    QStringList files;
    if (!s.isPostgres()) {
        QSqlQuery list = s.exec(QStringLiteral("PRAGMA database_list"));
        while (list.next())
            if (const QString file = list.value(2).toString(); !file.isEmpty())
                files << file << file + QStringLiteral("-wal");
        return files;
    }
    const QString folder = s.scalar(QStringLiteral("SELECT current_setting('data_directory')")).toString();
    QSqlQuery relations = s.exec(QStringLiteral("SELECT pg_relation_filepath(oid) FROM pg_class WHERE relkind IN "
                                                "('r', 'i', 't', 'm') AND pg_relation_filepath(oid) IS NOT NULL"));
    while (relations.next()) {
        const QString base = folder + u'/' + relations.value(0).toString();
        for (const QString &fork : {QString(), QStringLiteral("_fsm"), QStringLiteral("_vm")}) {
            if (!QFile::exists(base + fork))
                continue;
            files << base + fork;
            for (int segment = 1; QFile::exists(base + fork + u'.' + QString::number(segment)); ++segment)
                files << base + fork + u'.' + QString::number(segment);
        }
    }
    return files;
}

bool dropPageCache()
{
    bool every = !g_databaseFiles.isEmpty();
    for (const QString &file : std::as_const(g_databaseFiles)) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            every = every && !QFile::exists(file);
            continue;
        }
        // Dirty pages are not dropped: written first.
        ::fdatasync(fd);
        every = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && every;
        ::close(fd);
    }
    return every;
}

struct ChildFigure {
    double ms = -1;
    qint64 bytes = 0;
    int rows = 0;
    double processMs = 0; // the child's whole run, start-up included
};

ChildFigure runChild(const QString &what, bool oneGrid, bool &dropped)
{
    dropped = dropPageCache();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), what, QStringLiteral("--grids"), oneGrid ? QStringLiteral("1") : QStringLiteral("2")});
    ChildFigure figure;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        out() << "  child " << what << " did not finish" << Qt::endl;
        return figure;
    }
    figure.processMs = clock.nsecsElapsed() / 1e6;
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &line : text.split(u'\n')) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 4 && parts.at(0) == u"measured") {
            figure.ms = parts.at(1).toDouble();
            figure.bytes = parts.at(2).toLongLong();
            figure.rows = parts.at(3).toInt();
        } else if (!line.trimmed().isEmpty()) {
            out() << "  child: " << line << Qt::endl;
        }
    }
    return figure;
}

void coldList(int runs, bool oneGrid)
{
    QList<double> first;
    QList<double> inProgram;
    QList<double> floor;
    QList<double> process;
    qint64 added = 0;
    qint64 floorAdded = 0;
    int rows = 0;
    bool droppedEvery = true;
    for (int i = 0; i < runs; ++i) {
        ChildFigure figures[3];
        const QString kinds[3] = {QStringLiteral("list"), QStringLiteral("list-in-program"), QStringLiteral("floor")};
        for (int k = 0; k < 3; ++k) {
            bool dropped = false;
            figures[k] = runChild(kinds[k], oneGrid, dropped);
            droppedEvery = droppedEvery && dropped;
            if (figures[k].ms < 0)
                return;
        }
        first << figures[0].ms;
        inProgram << figures[1].ms;
        floor << figures[2].ms;
        process << figures[0].processMs;
        added = qMax(added, qMax(figures[0].bytes, figures[1].bytes));
        floorAdded = qMax(floorAdded, figures[2].bytes);
        rows = figures[0].rows;
    }
    const QString display = oneGrid ? QStringLiteral("one grid") : QStringLiteral("two grids");
    goalRow(QStringLiteral("cold list, %1, %2 rows, first window").arg(display).arg(rows), median(first),
            QStringLiteral("first screen by hand"), median(floor), 0, 500);
    goalRow(QStringLiteral("cold list, %1, from the program").arg(display), median(inProgram),
            QStringLiteral("first screen by hand"), median(floor), 0, 500);
    out() << QStringLiteral("    memory added %1 MB (floor %2 MB; goal under 100 MB: %3); child process %4; page cache %5")
                 .arg(double(added) / (1 << 20), 0, 'f', 1)
                 .arg(double(floorAdded) / (1 << 20), 0, 'f', 1)
                 .arg(added < 100ll << 20 ? QStringLiteral("met") : QStringLiteral("MISSED"))
                 .arg(ms(median(process)))
                 .arg(droppedEvery ? QStringLiteral("of the database's files dropped before each child")
                                  : QStringLiteral("NOT dropped (files not readable?)"))
          << Qt::endl;
}

void measure(int runs)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return;
    listFields();
    try {
        // Every treatment marked, as an extraction leaves them.
        const int hits = ExtractionRun(dataModule.session(), kWork)
                             .run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {0}}, {},
                                  QStringLiteral("sejyutu_t"), {}, true);
        out() << "  extraction: " << hits << " treatments marked" << Qt::endl;
    } catch (const DatabaseError &e) {
        out() << "  failed: " << e.message() << Qt::endl;
        AD4 = nullptr;
        return;
    }
    try {
        g_databaseFiles = databaseFiles(dataModule.session());
    } catch (const DatabaseError &) {
        // A server's data folder not shown to this user: its files stay cached.
    }
    // The children read the database on their own.
    dataModule.session().close();
    coldList(runs, false);
    coldList(runs, true);
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The extraction result list opened in a fresh process, cold."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("3"),
                         {{QStringLiteral("child"), QStringLiteral("(internal) list, list-in-program or floor"), QStringLiteral("what")},
                          {QStringLiteral("grids"), QStringLiteral("(internal) 1 or 2"), QStringLiteral("n")}});
    program.services().speech(makeSilentSpeech());
    if (program.parser.isSet(QStringLiteral("child")))
        return child(program.parser.value(QStringLiteral("child")), program.parser.value(QStringLiteral("grids")) == u"1");
    const int runs = runCount(program.parser);
    runOnScales(program.parser, QStringLiteral("bench_extraction_list"), [runs](double) { measure(runs); });
    return 0;
}
