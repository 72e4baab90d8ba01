// A query watched by the engine on both engines: the rows read plainly,
// figures that grow while one statement works, and a throw from the watcher
// that stops the statement at once and leaves the connection usable.

#include "support/DbTestFixture.h"

#include "platform/WorkSteps.h"
#include "platform/db/NativeConnection.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// One statement with much work for the engine and the figure it moves:
// SQLite's instructions while it sums; PostgreSQL's rows as they stream.
QString longStatement(DbSession &s)
{
    return s.isPostgres() ? QStringLiteral("SELECT x, x * 2 FROM generate_series(1, 200000) AS g(x)")
                          : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                           "WHERE x < 3000000) SELECT SUM(x), COUNT(*) FROM c");
}

} // namespace

class TestSelectWatched : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsAsReadPlainly_data() { addEngineRows(); }
    void rowsAsReadPlainly()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE w (id INTEGER NOT NULL, t TEXT NULL)"));
        s.exec(QStringLiteral("INSERT INTO w (id, t) VALUES (1, 'a,b'), (2, NULL), (3, '')"));
        const QList<QVariantList> rows =
            SelectWatched(s, QStringLiteral("SELECT id, t FROM w WHERE id >= ? ORDER BY id"), {2}, [](qint64) {});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(0).toInt(), 2);
        QVERIFY(rows.at(0).at(1).isNull());
        QCOMPARE(rows.at(1).at(1).toString(), QString());
        QVERIFY(!rows.at(1).at(1).isNull());
    }

    void figuresGrowWhileTheStatementWorks_data() { addEngineRows(); }
    void figuresGrowWhileTheStatementWorks()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        QList<qint64> figures;
        const QList<QVariantList> rows =
            SelectWatched(s, longStatement(s), {}, [&](qint64 work) { figures << work; });
        QVERIFY(!rows.isEmpty());
        QVERIFY2(figures.size() >= 3, qPrintable(QString::number(figures.size())));
        QVERIFY(std::is_sorted(figures.cbegin(), figures.cend()));
        QVERIFY(figures.first() < figures.last());
    }

    // During long work the server's own progress of a statement is read
    // over the watching connection: an index build of twenty pages, each
    // row a tenth of a second, is seen part way through, by reads asked
    // after it was sent; none is read before long work.
    void serverTellsHowFarAnIndexBuildHasCome()
    {
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("postgres"));
        DbSession &s = db.session();
        QVERIFY(!s.serverProgress());
        s.exec(QStringLiteral("CREATE FUNCTION slow_key(x INTEGER) RETURNS INTEGER IMMUTABLE LANGUAGE plpgsql AS "
                              "'BEGIN PERFORM pg_sleep(0.1); RETURN x; END'"));
        s.exec(QStringLiteral("CREATE TABLE wide (x INTEGER, pad TEXT)"));
        s.exec(QStringLiteral("ALTER TABLE wide ALTER COLUMN pad SET STORAGE PLAIN"));
        // Two rows a page.
        s.exec(QStringLiteral("INSERT INTO wide SELECT g, repeat('x', 3000) FROM generate_series(1, 40) AS g"));
        LongWorkScope longWork(s);
        const quint64 before = s.serverProgressAsks();
        QList<ServerProgress> reads;
        ExecPostgresBound(s, QStringLiteral("CREATE INDEX wide_slow ON wide (slow_key(x))"), {}, [&] {
            if (const std::optional<ServerProgress> read = s.serverProgress(); read && read->ask > before)
                reads << *read;
        });
        bool partWay = false;
        for (const ServerProgress &read : std::as_const(reads))
            partWay = partWay
                || (read.command == ServerProgress::Command::IndexBuild && read.share > 0 && read.share < 1);
        QVERIFY2(partWay, qPrintable(QString::number(reads.size())));
    }

    // The watcher's throw ends the statement where it stands (a long sleep
    // on the server, a long sum on SQLite), and the next statement runs.
    void aThrowStopsTheStatement_data() { addEngineRows(); }
    void aThrowStopsTheStatement()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        const QString sql = s.isPostgres()
                                ? QStringLiteral("SELECT pg_sleep(60)")
                                : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                                 "SELECT SUM(x) FROM c");
        QElapsedTimer clock;
        clock.start();
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(WorkCancelled, SelectWatched(s, sql, {}, [&](qint64) {
                                     if (++calls == 3)
                                         throw WorkCancelled();
                                 }));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }
};

QTEST_MAIN(TestSelectWatched)
#include "tst_select_watched_db.moc"
