// Importing 10,000 CSV rows (reading the file and inserting through the
// import) beside a raw bound INSERT loop of the same rows in one
// transaction, on SQLite; the goal: within 2×. Then writing the almanac for
// the 41 years a practice keeps (each year computed afresh).
//
//   bench_csv_almanac [--rows N] [--runs N]

#include "bench/BenchTiming.h"
#include "core/helpers/AlmanacText.h"
#include "platform/TextCodec.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "records/csvimport/CsvImport.h"
#include "records/csvimport/CsvImportQueries.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace quenlar;
using quenlar::bench::timed;

// Opens a scratch SQLite database in a temporary directory, writes the CSV there, times the import
// against the raw loop, then times the almanac once.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rows"), QStringLiteral("CSV rows"), QStringLiteral("n"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("n"), QStringLiteral("5")});
    parser.process(app);
    // A value that does not parse gives 0; with zero runs, timed returns the empty median, -1.
    const int rows = parser.value(QStringLiteral("rows")).toInt();
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    QTextStream &out = bench::out();

    QTemporaryDir dir;
    DbSession session;
    DbParams params;
    params.sqlitePath = dir.filePath(QStringLiteral("bench.db"));
    QString error;
    if (!session.open(params, &error)) {
        out << "cannot open: " << error << Qt::endl;
        return 1;
    }
    // The tables must exist before the first timed run, since the DELETE between runs and both
    // inserts target user_t.
    schema::createLastingTables(session);

    // A spreadsheet's file: CP932, CR LF, quoted cells with commas.
    QString text;
    // The same cells kept unencoded, so the raw loop inserts exactly the file's rows without
    // reading or decoding anything.
    QList<QStringList> plain;
    for (int i = 0; i < rows; ++i) {
        const QStringList cells = {QStringLiteral("ﾔﾏﾀﾞ %1").arg(i), QStringLiteral("山田 %1").arg(i),
                                   QStringLiteral("東京都千代田区千代田%1-1, 2F").arg(i), QStringLiteral("03-1234-%1").arg(i)};
        plain << cells;
        // The address is quoted because it holds a comma; row 0 becomes ﾔﾏﾀﾞ 0,山田
        // 0,"東京都千代田区千代田0-1, 2F",03-1234-0 and CR LF.
        text += cells.at(0) + u',' + cells.at(1) + QStringLiteral(",\"") + cells.at(2) + QStringLiteral("\",")
                + cells.at(3) + QStringLiteral("\r\n");
    }
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(toCp932(text));
    file.close();
    const QStringList fields = {QStringLiteral("furigana1"), QStringLiteral("namae1"), QStringLiteral("jyusyo1"),
                                QStringLiteral("tel1")};
    // Passed as timed's `before`, so each run starts on an empty user_t and the deletion is not
    // counted.
    auto empty = [&] { session.exec(QStringLiteral("DELETE FROM user_t")); };

    const double imported = timed(runs, [&] {
        const csvimport::CsvFile csv = csvimport::readCsvFile(path);
        csvimport::insertRows(session, QStringLiteral("user_t"), fields, csv.records);
    }, empty);
    // One statement prepared once and rebound for each row, all inside a single transaction.
    const double raw = timed(runs, [&] {
        session.runInTransaction([&] {
            QSqlQuery q(session.database());
            q.prepare(QStringLiteral("INSERT INTO user_t (furigana1, namae1, jyusyo1, tel1) VALUES (?, ?, ?, ?)"));
            for (const QStringList &r : plain) {
                for (int c = 0; c < 4; ++c)
                    q.bindValue(c, r.at(c));
                q.exec();
            }
        });
    }, empty);
    out << "CSV import (" << rows << " rows, SQLite)" << Qt::endl;
    // The ratio printed is imported over raw: 120 ms against 60 ms shows (2.00x).
    bench::row(QStringLiteral("read file + import"), imported, QStringLiteral("raw INSERT loop"), raw);

    // A single timing, not a median of runs.
    QElapsedTimer clock;
    clock.start();
    qsizetype size = 0;
    // 2014 through 2054 inclusive is the 41 years; the summed length is printed so each result is
    // used.
    for (int y = 2014; y <= 2054; ++y)
        size += almanac::yearSection(y).size();
    out << "Almanac" << Qt::endl;
    bench::row(QStringLiteral("writing 41 years"), bench::ms(clock.nsecsElapsed() / 1e6),
               QStringLiteral("%1 characters").arg(size));
    return 0;
}
