// List rows fetched block by block on both engines: by key, a block
// crossing the statement's chunk of bound values keeps every row with its
// key, and a key gone since leaves an empty row of full width; paged by the
// order's key, every way a grid reaches a block (from the top, onwards, the
// end first, backwards from it, a jump into the middle) gives the rows that
// paging by position gives. With keys learned block by block, every walk
// gives the same rows and keys, a row is found by its key without reading
// the blocks before it, and a block read again keeps its keys.

#include "support/DbTestFixture.h"

#include "core/data/KeyedGridRowSource.h"
#include "core/data/LazyKeyedGridRowSource.h"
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

    void lazyKeysFollowTheListsOrder_data() { addEngineRows(); }
    void lazyKeysFollowTheListsOrder()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, reading TEXT NOT NULL, kind INTEGER NOT NULL)"));
        // Readings shared by many rows, so the key breaks the ties; kind 3 is filtered out.
        s.runInTransaction([&] {
            for (int id = 1; id <= 1000; ++id)
                s.exec(QStringLiteral("INSERT INTO people (id, reading, kind) VALUES (?, ?, ?)"),
                       {id, QStringLiteral("R%1").arg((id * 37) % 23, 2, 10, QLatin1Char('0')), id % 7 == 0 ? 3 : 1});
        });
        QList<int> expected;
        QList<QStringList> all;
        {
            QSqlQuery q = s.exec(QStringLiteral("SELECT id, reading FROM people WHERE kind <> ? ORDER BY reading, id"), {3});
            while (q.next()) {
                expected << q.value(0).toInt();
                all << QStringList{QString::number(all.size() + 1), q.value(1).toString(), q.value(0).toString()};
            }
        }
        QCOMPARE(expected.size(), 858);
        const auto make = [&s] {
            LazyKeyedGridRowSource::Statement statement;
            statement.select = QStringLiteral("people.reading, people.id");
            statement.from = QStringLiteral(" FROM people WHERE people.kind <> ?");
            statement.values = {3};
            statement.order = {QStringLiteral("people.reading"), QStringLiteral("people.id")};
            return std::make_unique<LazyKeyedGridRowSource>(
                s, statement, 3, [](const QVariantList &values, int rowNumber) {
                    return QStringList{QString::number(rowNumber), values.value(0).toString(), values.value(1).toString()};
                });
        };

        struct Ask { int first; int count; };
        const QList<QList<Ask>> walks = {
            {{0, 256}, {256, 256}, {512, 256}, {768, 256}},   // from the top onwards
            {{768, 256}, {512, 256}, {256, 256}, {0, 256}},   // Ctrl+End, then backwards
            {{400, 100}, {500, 100}, {300, 100}},              // a jump, then both ways
            // A screenful at a time, reading ahead; the read-ahead stops at rows read before.
            {{192, 64}, {0, 64}, {64, 64}, {128, 64}, {256, 64}, {320, 64}, {384, 64}, {448, 64}},
        };
        for (const QList<Ask> &walk : walks) {
            const auto source = make();
            QCOMPARE(source->rowCount(), 858);
            for (const Ask &ask : walk) {
                QCOMPARE(source->rows(ask.first, ask.count), all.mid(ask.first, ask.count));
                for (int i = ask.first; i < qMin(858, ask.first + ask.count); ++i)
                    QCOMPARE(source->keyAt(i), expected.at(i));
            }
        }

        const auto source = make();
        // A key asked first reads its block, which the grid then gets as it was read.
        const int block = source->blockRows();
        QCOMPARE(source->keyAt(300), expected.at(300));
        QCOMPARE(source->rows(300 - 300 % block, block), all.mid(300 - 300 % block, block));
        QCOMPARE(source->rows(256, 256), all.mid(256, 256));
        QCOMPARE(source->keyAt(858), 0);
        // Rows found by key: read, never read, filtered out, absent.
        QCOMPARE(source->indexOf(expected.at(260)), 260);
        QCOMPARE(source->indexOf(expected.at(0)), 0);
        QCOMPARE(source->indexOf(expected.at(857)), 857);
        QCOMPARE(source->indexOf(expected.at(700)), 700);
        QCOMPARE(source->indexOf(7), -1);
        QCOMPARE(source->indexOf(5000), -1);
        QCOMPARE(source->allKeys(), expected);

        // A block read again keeps its keys: a row deleted since stays, empty.
        s.exec(QStringLiteral("DELETE FROM people WHERE id = ?"), {expected.at(260)});
        s.exec(QStringLiteral("INSERT INTO people (id, reading, kind) VALUES (?, ?, ?)"), {2000, QStringLiteral("R00"), 1});
        QList<QStringList> kept = all.mid(256, 256);
        kept[4] = QStringList{QStringLiteral("261"), QString(), QString()};
        QCOMPARE(source->rows(256, 256), kept);

        // Reading ahead stops at rows read before: a patient who now sorts
        // first shifts the list, and a row keeps the key it was shown with.
        const auto ahead = make();
        const QList<QStringList> shown = ahead->rows(128, 64);
        s.exec(QStringLiteral("INSERT INTO people (id, reading, kind) VALUES (?, ?, ?)"), {3000, QStringLiteral("R00"), 1});
        ahead->rows(0, 64);
        ahead->rows(64, 64);
        QCOMPARE(ahead->keyAt(128), shown.at(0).at(2).toInt());
    }
};

QTEST_MAIN(TestGridRowSources)
#include "tst_grid_row_sources_db.moc"
