// List rows fetched block by block on both engines: by key, a block
// crossing the statement's chunk of bound values keeps every row with its
// key, and a key gone since leaves an empty row of full width; paged by the
// order's key, every way a grid reaches a block (from the top, onwards, the
// end first, backwards from it, a jump into the middle) gives the rows that
// paging by position gives.

#include "support/DbTestFixture.h"

#include "core/data/KeyedGridRowSource.h"
#include "core/data/SqlGridRowSource.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestGridRowSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyedRowsStayWithTheirKeys_data() { addEngineRows(); }
    void keyedRowsStayWithTheirKeys()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE listed (id INTEGER PRIMARY KEY, label TEXT NOT NULL)"));
        s.runInTransaction([&] {
            for (int id = 1; id <= 1200; ++id)
                s.exec(QStringLiteral("INSERT INTO listed (id, label) VALUES (?, ?)"),
                       {id, QStringLiteral("L") + QString::number(id)});
        });
        // Keys by a descending order the table does not keep.
        const QList<int> keys = KeyedGridRowSource::readKeys(
            s, QStringLiteral("SELECT listed.id FROM listed WHERE listed.id > ? ORDER BY listed.id DESC"), {100});
        QCOMPARE(keys.size(), 1100);
        QCOMPARE(keys.first(), 1200);
        s.exec(QStringLiteral("DELETE FROM listed WHERE id = ?"), {700});

        KeyedGridRowSource source(
            s, QStringLiteral("SELECT listed.label, listed.id FROM listed WHERE listed.id <> ? AND listed.id IN"), {1200},
            1, keys, 3, [](const QSqlRecord &record, int rowNumber) {
                return QStringList{QString::number(rowNumber), record.value(0).toString(), record.value(1).toString()};
            });
        QCOMPARE(source.rowCount(), 1100);
        const QList<QStringList> rows = source.rows(0, 1100);
        QCOMPARE(rows.size(), 1100);
        for (int i = 0; i < rows.size(); ++i) {
            const int id = keys.at(i);
            const bool gone = id == 700 || id == 1200;  // deleted, or left out by the bound value
            const QStringList expected = gone ? QStringList{QString::number(i + 1), QString(), QString()}
                                              : QStringList{QString::number(i + 1), QStringLiteral("L") + QString::number(id),
                                                            QString::number(id)};
            QCOMPARE(rows.at(i), expected);
        }
        // A block across the chunk boundary, and one past the end.
        QCOMPARE(source.rows(498, 4), rows.mid(498, 4));
        QCOMPARE(source.rows(1098, 10), rows.mid(1098, 2));
        QVERIFY(source.rows(1100, 5).isEmpty());
    }

    void keysetPagingMatchesOffsetPaging_data() { addEngineRows(); }
    void keysetPagingMatchesOffsetPaging()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE visits (id INTEGER PRIMARY KEY, day INTEGER NOT NULL, label TEXT NOT NULL)"));
        // Many rows share a day, so the key must break the ties; one row is filtered out.
        s.runInTransaction([&] {
            for (int id = 1; id <= 1000; ++id)
                s.exec(QStringLiteral("INSERT INTO visits (id, day, label) VALUES (?, ?, ?)"),
                       {id, 20240000 + (id * 37) % 23, QStringLiteral("V") + QString::number(id)});
        });
        const QString sql = QStringLiteral("SELECT label, day FROM visits WHERE id <> ?");
        const QString order = QStringLiteral("day, id");
        SqlGridRowSource byOffset(s, sql, order, {500});
        const QList<QStringList> all = byOffset.rows(0, 2000);
        QCOMPARE(all.size(), 999);

        struct Ask { int first; int count; };
        const QList<QList<Ask>> walks = {
            {{0, 256}, {256, 256}, {512, 256}, {768, 256}},   // from the top onwards
            {{768, 256}, {512, 256}, {256, 256}, {0, 256}},   // Ctrl+End, then backwards
            {{400, 100}, {500, 100}, {300, 100}},              // a jump, then both ways
            {{998, 5}, {990, 8}},                              // the last row alone
        };
        for (const QList<Ask> &walk : walks) {
            SqlGridRowSource byKey(s, sql, order, {500}, {}, SqlGridRowSource::Paging::Key);
            QCOMPARE(byKey.rowCount(), 999);
            for (const Ask &ask : walk)
                QCOMPARE(byKey.rows(ask.first, ask.count), all.mid(ask.first, ask.count));
        }
    }
};

QTEST_MAIN(TestGridRowSources)
#include "tst_grid_row_sources_db.moc"
