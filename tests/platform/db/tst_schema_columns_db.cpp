// A database made before a column existed gets it at the next connection,
// with its kind's default, on both engines (the login users' memo).

#include "support/ModuleFixture.h"

#include "platform/db/Schema.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestSchemaColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingColumnsAreAdded_data() { addEngineRows(); }
    void missingColumnsAreAdded()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE hojo_t (idno INTEGER, koumoku1 TEXT, sortno INTEGER)"));
        s.exec(QStringLiteral("INSERT INTO hojo_t (idno, koumoku1, sortno) VALUES (1, 'a', 1)"));
        QVERIFY(!s.hasColumn(QStringLiteral("hojo_t"), QStringLiteral("memo1")));

        QVERIFY(schema::ensureColumns(s) >= 1);
        QVERIFY(s.hasColumn(QStringLiteral("hojo_t"), QStringLiteral("memo1")));
        QVERIFY(s.hasColumn(QStringLiteral("hojo_t"), QStringLiteral("chk1")));
        QCOMPARE(s.scalar(QStringLiteral("SELECT memo1 FROM hojo_t")).toString(), QString());
        QCOMPARE(s.scalar(QStringLiteral("SELECT hizuke1 FROM hojo_t")).toInt(), 0);
        QCOMPARE(schema::ensureColumns(s), 0);   // nothing twice

        // What the login user's save names now works.
        s.exec(QStringLiteral("UPDATE hojo_t SET memo1 = ? WHERE idno = 1"), {QStringLiteral("メモ")});
        QCOMPARE(s.scalar(QStringLiteral("SELECT memo1 FROM hojo_t")).toString(), QStringLiteral("メモ"));
    }
};

QTEST_MAIN(TestSchemaColumns)
#include "tst_schema_columns_db.moc"
