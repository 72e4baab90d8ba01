// The detailed extraction over 300,000 treatments (a date range, a number
// and a text pattern, all must match) beside the same extraction written by
// hand as one CREATE TABLE … AS with its WHERE, on SQLite in the same run.
// The goal: within 2× of the hand-written SQL.
//
//   bench_extraction [--rows N] [--runs N]

#include "bench/BenchTiming.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "records/extraction/ExtractionConditions.h"
#include "records/extraction/ExtractionRun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace quenlar;
using quenlar::bench::timed;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rows"), QStringLiteral("treatments"), QStringLiteral("n"), QStringLiteral("300000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("n"), QStringLiteral("5")});
    parser.process(app);
    const int rows = parser.value(QStringLiteral("rows")).toInt();
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    QTextStream out(stdout);

    QTemporaryDir dir;
    DbSession session;
    DbParams params;
    params.sqlitePath = dir.filePath(QStringLiteral("bench.db"));
    QString error;
    if (!session.open(params, &error)) {
        out << "cannot open: " << error << Qt::endl;
        return 1;
    }
    schema::createLastingTables(session);
    session.runInTransaction([&] {
        for (int i = 0; i < rows; ++i)
            session.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, num1, koumoku1) VALUES (?, ?, ?, ?)"),
                         {1 + i % 3000, 20200101 + (i % 12) * 100 + i % 28, i % 50,
                          (i % 7 == 0) ? QStringLiteral("腰痛と肩こり") : QStringLiteral("経過良好")});
    });

    QList<ConditionEntry> entries(3);
    entries[0].field = QStringLiteral("timeline");
    entries[0].kind = QStringLiteral("E");
    entries[0].from = QStringLiteral("2020/3/1");
    entries[0].to = QStringLiteral("2020/9/30");
    entries[1].field = QStringLiteral("num1");
    entries[1].kind = QStringLiteral("N");
    entries[1].from = QStringLiteral("10");
    entries[2].field = QStringLiteral("koumoku1");
    entries[2].kind = QStringLiteral("E");
    entries[2].from = QStringLiteral("*肩こり*");

    int hits = 0;
    const double ours = timed(runs, [&] {
        const ExtractionConditions c = BuildExtractionConditions(session, QStringLiteral("sejyutu_t"), entries, true);
        ExtractionRun run(session, QStringLiteral("tyusyutu_1"));
        hits = run.run(QStringLiteral("sejyutuid"), c.condition, c.patternFields, QStringLiteral("sejyutu_t"),
                       c.patternTexts, true);
    });
    int handHits = 0;
    const double hand = timed(runs, [&] {
        session.runInTransaction([&] {
            session.exec(QStringLiteral("DROP TABLE IF EXISTS tyusyutu_2"));
            session.exec(QStringLiteral("CREATE TABLE tyusyutu_2 AS SELECT * FROM sejyutu_t WHERE timeline >= ? "
                                        "AND timeline <= ? AND num1 >= ? AND koumoku1 LIKE ?"),
                         {20200301, 20200930, 10, QStringLiteral("%肩こり%")});
        });
        handHits = session.scalar(QStringLiteral("SELECT COUNT(*) FROM tyusyutu_2")).toInt();
    });
    out << "detailed extraction over " << rows << " treatments (" << hits << " hits)" << Qt::endl;
    out << "  extraction run:   " << ours << " ms" << Qt::endl;
    out << "  hand-written SQL: " << hand << " ms (floor, " << handHits << " hits)" << Qt::endl;
    out << "  ratio: " << (hand > 0 ? ours / hand : -1) << " (goal: at most 2)" << Qt::endl;
    return hits == handHits ? 0 : 2;
}
