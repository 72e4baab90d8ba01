// Rows built value by value through the bulk path store what the same
// values given as a list store, on both engines, and a row refused half
// built leaves nothing behind in the rows around it.

#include "support/ModuleFixture.h"

#include "platform/db/Schema.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

QStringList rowsOf(DbSession &s)
{
    QStringList rows;
    QSqlQuery q = s.exec(QStringLiteral("SELECT kkid, namae1, memo1, CASE WHEN kadouchk THEN 1 ELSE 0 END, birthday1, "
                                        "snum1 FROM user_t ORDER BY kkid"));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 6; ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

class TestBulkInsert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueByValueStoresWhatAListStores_data() { addEngineRows(); }
    void valueByValueStoresWhatAListStores()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        const QStringList columns{QStringLiteral("kkid"),     QStringLiteral("namae1"),    QStringLiteral("memo1"),
                                  QStringLiteral("kadouchk"), QStringLiteral("birthday1"), QStringLiteral("snum1")};
        // Texts that COPY must escape, an empty text, a flag, a large key.
        const QString awkward = QStringLiteral("山田\t太郎\\n\r\n");
        s.runInTransaction([&] {
            BulkInserter bulk(s, QStringLiteral("user_t"), columns);
            bulk.add({qint64(1), awkward, QString(), true, 19800101, -7});
            bulk.flush();
        });
        const QStringList byList = rowsOf(s);
        s.exec(QStringLiteral("DELETE FROM user_t"));

        s.runInTransaction([&] {
            BulkInserter bulk(s, QStringLiteral("user_t"), columns);
            // One value short: refused, and none of its values stay.
            bulk.put(qint64(5));
            bulk.putText("half");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, bulk.endRow());
            const auto putRow = [&] {
                bulk.put(qint64(1));
                bulk.putString(awkward);
                bulk.putText("");
                bulk.put(true);
                bulk.put(19800101);
                bulk.put(-7);
            };
            putRow();
            // One value too many: refused as well.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, bulk.put(0));
            putRow();
            bulk.endRow();
            bulk.flush();
            QCOMPARE(bulk.rowsWritten(), qint64(1));
        });
        QCOMPARE(rowsOf(s), byList);
        QCOMPARE(byList, QStringList{QStringLiteral("1|") + awkward + QStringLiteral("||1|19800101|-7")});
    }

    // Many rows built in a buffer the caller reuses, past any batch the
    // engine takes them in and no multiple of one, with a row given as a list
    // among them: each keeps its own values, in the order given, and a
    // refused row is reported by flush() at the latest.
    void manyRowsKeepTheirValuesInOrder_data() { addEngineRows(); }
    void manyRowsKeepTheirValuesInOrder()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        const QStringList columns{QStringLiteral("kkid"),     QStringLiteral("namae1"),    QStringLiteral("memo1"),
                                  QStringLiteral("kadouchk"), QStringLiteral("birthday1"), QStringLiteral("snum1")};
        const int count = 301;
        QStringList expected;
        s.runInTransaction([&] {
            BulkInserter bulk(s, QStringLiteral("user_t"), columns);
            QByteArray name;
            for (int i = 1; i <= count; ++i) {
                const QString memo = i % 3 == 0 ? QString() : QStringLiteral("メモ%1").arg(i);
                if (i == 150) {
                    bulk.add({qint64(i), QStringLiteral("list"), memo, false, 20000101, i});
                    expected << QStringLiteral("%1|list|%2|0|20000101|%1").arg(i).arg(memo);
                    continue;
                }
                name = "name" + QByteArray::number(i * 7);
                bulk.put(qint64(i));
                bulk.putText(name);
                bulk.putString(memo);
                bulk.put(i % 2 == 0);
                bulk.put(19800000 + i);
                bulk.put(-i);
                bulk.endRow();
                name.fill('x'); // the caller's buffer changes at once
                expected << QStringLiteral("%1|name%2|%3|%4|%5|%6")
                                .arg(i).arg(i * 7).arg(memo).arg(i % 2 == 0 ? 1 : 0).arg(19800000 + i).arg(-i);
            }
            bulk.flush();
            QCOMPARE(bulk.rowsWritten(), qint64(count));
        });
        QCOMPARE(rowsOf(s), expected);

        // A key already there, among rows that fill no whole batch.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.runInTransaction([&] {
            BulkInserter bulk(s, QStringLiteral("user_t"), columns);
            for (const qint64 key : {qint64(count + 1), qint64(5), qint64(count + 2)}) {
                bulk.put(key);
                bulk.putText("dup");
                bulk.putText("");
                bulk.put(false);
                bulk.put(0);
                bulk.put(0);
                bulk.endRow();
            }
            bulk.flush();
        }));
        QCOMPARE(rowsOf(s), expected);
    }
};

QTEST_MAIN(TestBulkInsert)
#include "tst_bulk_insert_db.moc"