// The detailed extraction on the generated practice, on each engine: the
// run as the conditions window starts it (its progress heard), for the cases
// of a practice (a one-year and a twenty-year date range, each with an
// amount and a memo pattern, all must match; the last 1,000, 40,000, 400,000
// and 500,000 treatments by date, where the practice has them), beside the floor: one
// CREATE TABLE … AS of the same rows (every column, one transaction); after
// each case of many hits, the list opened once on them, as the operator
// opens it after the run (what the run leaves to the list shows there). Then
// the result list of the twenty years' hits (counted by the list) and of
// every treatment marked (counted by the run), opened in one grid and in
// two, beside the hand-written query of its first screen read plainly, with the
// memory the window added, and paging on from half way down that list in one
// grid. Figure and floor are timed in turn, the rows read once ahead of
// each. The goals: the run within 1.5x of its floor; the list's first screen
// and a block paged on within 0.5 s, the list within 100 MB.
//
//   bench_extraction [--scale F[,F...]] [--runs N] [--pg-host H] [--pg-port P] [--pg-user U]
//
// A practice's sizes: --scale 1,10.

#include "bench/BenchCompare.h"
#include "bench/BenchExtractionList.h"

#include "core/data/FieldDefinitions.h"
#include "core/data/LazyKeyedGridRowSource.h"
#include "records/extraction/ExtractionConditions.h"
#include "records/extraction/ExtractionList.h"
#include "records/extraction/ExtractionRun.h"
#include "platform/db/NativeConnection.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

const QString kWork = QStringLiteral("tyusyutu_1");

struct RunCase {
    QString name;
    QString from;
    QString to;
    int fromYmd;
    int toYmd;
    // An amount and a memo pattern as well as the dates.
    bool amountAndMemo = true;
};

// The case of the last hits treatments by date (to the last one's date):
// none when the practice has fewer.
std::optional<RunCase> casesOfHits(DbSession &s, int hits)
{
    const std::optional<QSqlRecord> first = s.firstRow(
        QStringLiteral("SELECT timeline FROM sejyutu_t ORDER BY timeline DESC LIMIT 1 OFFSET ?"), {hits - 1});
    const int last = s.scalar(QStringLiteral("SELECT MAX(timeline) FROM sejyutu_t")).toInt();
    if (!first || last <= 0)
        return std::nullopt;
    const int from = first->value(0).toInt();
    auto slashed = [](int ymd) {
        return QStringLiteral("%1/%2/%3").arg(ymd / 10000).arg(ymd / 100 % 100).arg(ymd % 100);
    };
    return RunCase{QStringLiteral("about %1 hits by date").arg(hits), slashed(from), slashed(last), from, last, false};
}

// The run of one case beside one CREATE TABLE … AS of the same rows.
void extractionRun(DbSession &s, int runs, const RunCase &c)
{
    QList<ConditionEntry> entries(c.amountAndMemo ? 3 : 1);
    entries[0].field = QStringLiteral("timeline");
    entries[0].kind = QStringLiteral("E");
    entries[0].from = c.from;
    entries[0].to = c.to;
    QString where = QStringLiteral(" WHERE timeline >= ? AND timeline <= ?");
    QVariantList floorValues{c.fromYmd, c.toYmd};
    if (c.amountAndMemo) {
        entries[1].field = QStringLiteral("num1");
        entries[1].kind = QStringLiteral("N");
        entries[1].from = QStringLiteral("5000");
        entries[2].field = QStringLiteral("memo1");
        entries[2].kind = QStringLiteral("E");
        entries[2].from = QStringLiteral("*良*");
        where += QStringLiteral(" AND num1 >= ? AND memo1 LIKE ?");
        floorValues << 5000 << QStringLiteral("%良%");
    }
    const QString floorSql = QStringLiteral("CREATE TABLE tyusyutu_2 AS SELECT * FROM sejyutu_t") + where;
    const QString countSql = QStringLiteral("SELECT COUNT(*) FROM sejyutu_t") + where;
    int hits = 0;
    qint64 floorHits = 0;
    // The window's progress: heard between steps, never given up here.
    const WorkStep heard = [](qint64, qint64) {};
    const auto [ours, floor] = timedInTurn(
        runs,
        [&] {
            const ExtractionConditions conditions =
                BuildExtractionConditions(s, QStringLiteral("sejyutu_t"), entries, true);
            ExtractionRun run(s, kWork);
            hits = run.run(QStringLiteral("sejyutuid"), conditions.condition, conditions.patternFields,
                           QStringLiteral("sejyutu_t"), conditions.patternTexts, true, heard);
        },
        [&] {
            s.runInTransaction([&] {
                s.exec(QStringLiteral("DROP TABLE IF EXISTS tyusyutu_2"));
                // Qt's driver prepares no CREATE TABLE … AS on PostgreSQL: the
                // values go by the server's own protocol there.
                if (s.isPostgres())
                    ExecPostgresBound(s, floorSql, floorValues);
                else
                    s.exec(floorSql, floorValues);
            });
        },
        // The rows read once ahead of each, so the one timed second does not
        // find them warmed by the other.
        [&] { s.scalar(countSql, floorValues); });
    floorHits = s.scalar(QStringLiteral("SELECT COUNT(*) FROM tyusyutu_2")).toLongLong();
    s.exec(QStringLiteral("DROP TABLE IF EXISTS tyusyutu_2"));
    goalRow(QStringLiteral("extraction, %1, %2 hits%3")
                .arg(c.name)
                .arg(hits)
                .arg(hits == floorHits ? QString() : QStringLiteral(" (floor: %1!)").arg(floorHits)),
            ours, QStringLiteral("CREATE TABLE … AS"), floor, 1.5);
}

// The result list opened on the marked treatments (of: which), in one grid
// or two; the floor is the first screen's rows written by hand.
void resultList(DbSession &s, int runs, bool oneGrid, const QString &of)
{
    kihon.extractionListDisplay = oneGrid;
    const QString marked = QStringLiteral(" IN (SELECT sejyutuid FROM ") + kWork + QStringLiteral(" WHERE tyusyutuchk = ?)");
    const QString floorSql = oneGrid
        ? QStringLiteral("SELECT sejyutu_t.sejyutuid, sejyutu_t.kkid, user_t.furigana1, user_t.namae1, sejyutu_t.timeline, "
                         "sejyutu_t.gikoku1, sejyutu_t.num1, sejyutu_t.koumoku1 FROM sejyutu_t INNER JOIN user_t ON "
                         "sejyutu_t.kkid = user_t.kkid WHERE sejyutu_t.sejyutuid")
            + marked
            + QStringLiteral(" ORDER BY user_t.furigana1, sejyutu_t.timeline, sejyutu_t.gikoku1 NULLS FIRST, "
                             "sejyutu_t.sejyutuid LIMIT 256")
        : QStringLiteral("SELECT user_t.kkid, user_t.furigana1, user_t.namae1 FROM user_t WHERE user_t.kkid IN "
                         "(SELECT kkid FROM ")
            + kWork + QStringLiteral(" WHERE tyusyutuchk = ?) ORDER BY user_t.furigana1, user_t.kkid LIMIT 256");
    qint64 added = 0;
    int rows = 0;
    const auto [open, floor] = timedInTurn(
        runs,
        [&] {
            const qint64 before = residentNow();
            rows = showTreatmentResultList();
            added = qMax(added, residentNow() - before);
        },
        [&] { readEveryValue(s.exec(floorSql, {true})); });
    goalRow(QStringLiteral("list of %1, %2, %3 rows")
                .arg(of, oneGrid ? QStringLiteral("one grid") : QStringLiteral("two grids"))
                .arg(rows),
            open, QStringLiteral("first screen by hand"), floor, 0, 500);
    out() << QStringLiteral("    memory added %1 MB (goal under 100 MB: %2)")
                 .arg(double(added) / (1 << 20), 0, 'f', 1)
                 .arg(added < 100ll << 20 ? QStringLiteral("met") : QStringLiteral("MISSED"))
          << Qt::endl;
}

// Paging on half way down the one-grid list of every treatment: the block
// after one reached by a jump (not timed), as the operator pages on from
// there. The floor is the hand-written statement of the same keys, onwards
// from the same row, and the block's rows by key.
void blockHalfWayDown(DbSession &s, int runs)
{
    const QStringList fields{QStringLiteral("timeline"), QStringLiteral("gikoku1"), QStringLiteral("num1"),
                             QStringLiteral("koumoku1")};
    const QString order = QStringLiteral("user_t.furigana1, ") + kWork + QStringLiteral(".timeline, COALESCE(") + kWork
        + QStringLiteral(".gikoku1, -1), ") + kWork + QStringLiteral(".sejyutuid");
    const QString keys = QStringLiteral("SELECT ") + order + QStringLiteral(" FROM ") + kWork
        + QStringLiteral(" INNER JOIN user_t ON ") + kWork + QStringLiteral(".kkid = user_t.kkid WHERE ") + kWork
        + QStringLiteral(".tyusyutuchk = ?");
    ExtractionListing listing;
    int middle = 0;
    // The last row of the block reached by the jump, for the floor.
    QVariantList edge;
    const auto [paging, floor] = timedInTurn(
        runs,
        [&] {
            listing.source->rows(middle + LazyKeyedGridRowSource::kBlockRows, LazyKeyedGridRowSource::kBlockRows);
        },
        [&] {
            QSqlQuery next = s.exec(keys + QStringLiteral(" AND (") + order + QStringLiteral(") > (?, ?, ?, ?) AND "
                                                                                      "user_t.furigana1 >= ? ORDER BY ")
                                        + order + QStringLiteral(" LIMIT ?"),
                                    {true, edge.value(0), edge.value(1), edge.value(2), edge.value(3), edge.value(0),
                                     LazyKeyedGridRowSource::kReadAheadRows});
            QStringList marks;
            QVariantList ids;
            while (next.next() && ids.size() < LazyKeyedGridRowSource::kBlockRows) {
                marks << QStringLiteral("?");
                ids << next.value(3);
            }
            readEveryValue(s.exec(QStringLiteral("SELECT sejyutu_t.sejyutuid, sejyutu_t.kkid, user_t.furigana1, "
                                                 "user_t.namae1, sejyutu_t.timeline, sejyutu_t.gikoku1, sejyutu_t.num1, "
                                                 "sejyutu_t.koumoku1 FROM sejyutu_t INNER JOIN user_t ON "
                                                 "sejyutu_t.kkid = user_t.kkid WHERE sejyutu_t.sejyutuid IN (")
                                      + marks.join(u',') + u')',
                                  ids));
        },
        [&] {
            // A list of its own each time, so no block is read again from
            // what the one before kept.
            listing = ExtractionList(s, kWork).hitsWithPatient(RecordKind::Treatment, fields);
            middle = listing.size() / 2;
            listing.source->rows(middle, LazyKeyedGridRowSource::kBlockRows);
            if (edge.isEmpty()) {
                QSqlQuery last = s.exec(keys + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT 1 OFFSET ?"),
                                        {true, middle + LazyKeyedGridRowSource::kBlockRows - 1});
                if (last.next())
                    edge = {last.value(0), last.value(1), last.value(2), last.value(3)};
            }
        });
    goalRow(QStringLiteral("one grid of every treatment, the block after row %1").arg(middle + 1), paging,
            QStringLiteral("the same keys by hand"), floor, 0, 500);
}

// The list opened once on the hits a case's run left, as the operator opens
// it after the run: in two grids, then in one. Whatever the run left for the
// list to do at its first open is in these figures, which no later open shows.
void firstListsAfterRun(const QString &of)
{
    for (const bool oneGrid : {false, true}) {
        kihon.extractionListDisplay = oneGrid;
        QElapsedTimer clock;
        clock.start();
        const int rows = showTreatmentResultList();
        const double ms = clock.nsecsElapsed() / 1e6;
        out() << QStringLiteral("  first list of %1, %2, %3 rows")
                     .arg(of, oneGrid ? QStringLiteral("one grid") : QStringLiteral("two grids"))
                     .arg(rows)
                     .leftJustified(44)
              << QStringLiteral(" %1 ms (goal under 500 ms: %2)")
                     .arg(ms, 0, 'f', 1)
                     .arg(ms < 500 ? QStringLiteral("met") : QStringLiteral("MISSED"))
              << Qt::endl;
    }
}

void measure(int runs)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return;
    kihon.extractionWorkTable = kWork;
    DbSession &s = dataModule.session();
    try {
        for (mmc &f : TeigiGdat[3].fields)
            f.extraction = f.fieldName == u"timeline" || f.fieldName == u"gikoku1" || f.fieldName == u"num1"
                || f.fieldName == u"koumoku1";
        for (mmc &f : TeigiGdat[1].fields)
            f.extraction = f.fieldName == u"furigana1" || f.fieldName == u"namae1";
        for (const RunCase &c :
             {RunCase{QStringLiteral("one year"), QStringLiteral("2024/1/1"), QStringLiteral("2024/12/31"), 20240101,
                      20241231},
              RunCase{QStringLiteral("twenty years"), QStringLiteral("2005/1/1"), QStringLiteral("2024/12/31"),
                      20050101, 20241231}})
            extractionRun(s, runs, c);
        // The hits of twenty years, fewer than the run keeps counts for: the
        // list counts them for itself.
        resultList(s, runs, true, QStringLiteral("twenty years"));
        resultList(s, runs, false, QStringLiteral("twenty years"));
        // Many hits, as a twenty years' memo search finds in a practice of
        // one size and of ten, and the ends of the range the run is held to
        // its floor in.
        for (const int hits : {1000, 40000, 400000, 500000})
            if (const std::optional<RunCase> c = casesOfHits(s, hits)) {
                extractionRun(s, runs, *c);
                firstListsAfterRun(c->name);
            }
        // Every treatment marked.
        ExtractionRun(s, kWork).run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {0}}, {},
                                    QStringLiteral("sejyutu_t"), {}, true);
        resultList(s, runs, true, QStringLiteral("every treatment"));
        resultList(s, runs, false, QStringLiteral("every treatment"));
        blockHalfWayDown(s, runs);
    } catch (const DatabaseError &e) {
        out() << "  failed: " << e.message() << Qt::endl;
    }
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The detailed extraction and its result list beside hand-written SQL."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("3"));
    program.services().speech(makeSilentSpeech());
    const int runs = runCount(program.parser);
    runOnScales(program.parser, QStringLiteral("bench_extraction"), [runs](double) { measure(runs); });
    return 0;
}
