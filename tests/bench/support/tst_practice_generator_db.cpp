// The benchmark practice: the same seed gives the same rows on both engines,
// with the counts asked for and data that hangs together.

#include "support/DbTestFixture.h"

#include "bench/support/PracticeGenerator.h"
#include "platform/db/Schema.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

QByteArray digestOf(DbSession &s, const QString &sql)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QSqlQuery q = s.exec(sql);
    const int columns = q.record().count();
    while (q.next())
        for (int i = 0; i < columns; ++i)
            hash.addData(q.value(i).isNull() ? QByteArray("<null>|") : q.value(i).toString().toUtf8() + '|');
    return hash.result().toHex();
}

// Every column of a table's rows in key order; flags as 1/0 so both engines
// give the same text.
QByteArray tableDigest(DbSession &s, const QString &table, const QString &tail)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QSqlQuery q = s.exec(QStringLiteral("SELECT ") + s.columns(table).join(u',') + QStringLiteral(" FROM ") + table
                         + u' ' + tail);
    const int columns = q.record().count();
    while (q.next())
        for (int i = 0; i < columns; ++i) {
            const QVariant v = q.value(i);
            hash.addData(v.isNull()                           ? QByteArray("<null>|")
                         : v.typeId() == QMetaType::Bool ? QByteArray(v.toBool() ? "1|" : "0|")
                                                              : v.toString().toUtf8() + '|');
        }
    return hash.result().toHex().left(16);
}

} // namespace

class TestGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A large practice's bulk copies run far past the window's statement
    // limit; the generator lifts it for its run and puts it back.
    void fillsPastTheStatementLimit()
    {
        QUENLAR_OPEN_TEST_DB(pg, QStringLiteral("postgres"));
        // Short, yet long enough for the lifting itself on a busy machine.
        pg.session().setStatementTimeout(10);
        try {
            QCOMPARE(PracticeGenerator(PracticeSize().scaled(0.01)).fill(pg.session()).treatments, qint64(2000));
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(pg.session().scalar(QStringLiteral("SHOW statement_timeout")).toString() != QStringLiteral("0"));
    }

    // The practice of a fixed seed is the one the benches have always
    // measured: every column of every generated table, the indexes and the
    // key sequences, on both engines. The larger size runs past any batch
    // the load is cut into, and its counts are no multiple of one.
    void fixedSeedGivesTheKnownPractice_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("logEntries");
        QTest::addColumn<QString>("expected");
        const QString small = QStringLiteral(
            "user_t=01ecb8c4d2a2378a karte_t=831219354d551edd sejyutu_t=299ef4ab8476c9cb "
            "yotei_t=d23a6f1437a48d64 tel_t=5761590dd45215e8 log_t=6b71e45c93036f2f set_t=60e71b5a7d8e468d");
        const QString larger = QStringLiteral(
            "user_t=a6352b5a3e84c6f1 karte_t=16ee5c5377accf96 sejyutu_t=80a6de8df449eea6 "
            "yotei_t=e644a7f5bece2a93 tel_t=b4961a39b53699ed log_t=18adb8b10c151ce0 set_t=60e71b5a7d8e468d");
        for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" small"))) << engine << 0.004 << 40 << small;
            QTest::newRow(qPrintable(engine + QStringLiteral(" larger"))) << engine << 0.0517 << 1234 << larger;
        }
    }
    void fixedSeedGivesTheKnownPractice()
    {
        QFETCH(QString, engine);
        QFETCH(double, scale);
        QFETCH(int, logEntries);
        QFETCH(QString, expected);
        QUENLAR_OPEN_TEST_DB(db, engine);
        PracticeSize size = PracticeSize().scaled(scale);
        size.logEntries = logEntries;
        PracticeGenerator(size).fill(db.session());
        const QList<std::pair<QString, QString>> tables = {
            {QStringLiteral("user_t"), QStringLiteral("ORDER BY kkid")},
            {QStringLiteral("karte_t"), QStringLiteral("ORDER BY karteid")},
            {QStringLiteral("sejyutu_t"), QStringLiteral("ORDER BY sejyutuid")},
            {QStringLiteral("yotei_t"), QStringLiteral("ORDER BY yoteiid")},
            {QStringLiteral("tel_t"), QStringLiteral("ORDER BY telid")},
            {QStringLiteral("log_t"), QStringLiteral("ORDER BY hizuke, gikoku, id, s2, s3")},
            {QStringLiteral("set_t"), QStringLiteral("WHERE key = '差出設定' ORDER BY idno")}};
        // A database the generator made is written as a scratch file; the
        // desktop's settings are back when it is filled.
        if (engine == u"sqlite") {
            QCOMPARE(db.session().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            QCOMPARE(db.session().scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        }
        QStringList digests;
        for (const auto &[table, tail] : tables)
            digests << table + u'=' + QString::fromLatin1(tableDigest(db.session(), table, tail));
        QCOMPARE(digests.join(u' '), expected);

        // Every index of the schema is there, and keys go on after the rows.
        QCOMPARE(schema::ensureIndexes(db.session()), 0);
        const QList<std::pair<QString, qint64>> keys = {{QStringLiteral("user_t"), size.patients},
                                                        {QStringLiteral("karte_t"), size.complaints},
                                                        {QStringLiteral("sejyutu_t"), size.treatments},
                                                        {QStringLiteral("yotei_t"), size.appointments},
                                                        {QStringLiteral("tel_t"), size.phoneEntries}};
        for (const auto &[table, rows] : keys)
            QCOMPARE(db.session().insertRow(table, {}, {}, schema::findTable(table)->key), rows + 1);
    }

    void sameSeedSameRowsOnBothEngines()
    {
        QUENLAR_OPEN_TEST_DB(lite, QStringLiteral("sqlite"));
        QUENLAR_OPEN_TEST_DB(pg, QStringLiteral("postgres"));
        const PracticeSize size = PracticeSize().scaled(0.005);
        const PracticeStats a = PracticeGenerator(size).fill(lite.session());
        const PracticeStats b = PracticeGenerator(size).fill(pg.session());
        QCOMPARE(a.patients, qint64(size.patients));
        QCOMPARE(a.complaints, qint64(size.complaints));
        QCOMPARE(a.treatments, qint64(size.treatments));
        QCOMPARE(a.appointments, qint64(size.appointments));
        QCOMPARE(a.phoneEntries, qint64(size.phoneEntries));
        QCOMPARE(b.treatments, a.treatments);

        const QStringList statements = {
            QStringLiteral("SELECT kkid, furigana1, namae1, tel1, tel2, postcode1, jyusyo1, birthday1, slistn6, "
                           "CASE WHEN kadouchk THEN 1 ELSE 0 END, torokubi FROM user_t ORDER BY kkid"),
            QStringLiteral("SELECT karteid, kkid, timeline, koumoku1 FROM karte_t ORDER BY karteid"),
            QStringLiteral("SELECT sejyutuid, kkid, karteid, timeline, gikoku1, gikoku2, num1, num2, mlista, mlistb, "
                           "tanto, ryosyu FROM sejyutu_t ORDER BY sejyutuid"),
            QStringLiteral("SELECT yoteiid, kkid, timeline, gikoku1, namae1, tel1 FROM yotei_t ORDER BY yoteiid"),
            QStringLiteral("SELECT telid, furigana1, namae1, tel1 FROM tel_t ORDER BY telid")};
        for (const QString &sql : statements)
            QCOMPARE(digestOf(pg.session(), sql), digestOf(lite.session(), sql));

        DbSession &s = lite.session();
        // Every treatment belongs to a complaint of its own patient, and its
        // charge is the amount of its detail item.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t LEFT JOIN karte_t ON karte_t.karteid = "
                                         "sejyutu_t.karteid WHERE karte_t.kkid IS NULL OR karte_t.kkid <> sejyutu_t.kkid"))
                     .toInt(),
                 0);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t LEFT JOIN mlistb_t ON mlistb_t.aid = "
                                         "sejyutu_t.mlista AND mlistb_t.id = sejyutu_t.mlistb WHERE mlistb_t.kingaku IS NULL "
                                         "OR mlistb_t.kingaku <> sejyutu_t.num1"))
                     .toInt(),
                 0);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE timeline < 20050101 OR timeline > 20241231"))
                     .toInt(),
                 0);
        // Twenty years, evenly: no year far from the mean.
        QSqlQuery years = s.exec(QStringLiteral("SELECT timeline / 10000, COUNT(*) FROM sejyutu_t GROUP BY timeline / 10000"));
        int yearCount = 0;
        const double mean = double(size.treatments) / 20;
        while (years.next()) {
            ++yearCount;
            QVERIFY2(years.value(1).toDouble() > mean * 0.5 && years.value(1).toDouble() < mean * 1.5,
                     qPrintable(years.value(0).toString()));
        }
        QCOMPARE(yearCount, 20);
        // The free fields the windows may show are filled.
        for (const QString &table : {QStringLiteral("user_t"), QStringLiteral("sejyutu_t"), QStringLiteral("yotei_t")})
            QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table
                              + QStringLiteral(" WHERE koumoku20 = '' OR memo5 = '' OR hizuke5 = 0 OR snum5 IS NULL "
                                               "OR clist3 = ''"))
                         .toInt(),
                     0);
        // Keys go on after the generated rows.
        QCOMPARE(s.insertRow(QStringLiteral("user_t"), {}, {}, QStringLiteral("kkid")), qint64(size.patients + 1));
        QCOMPARE(pg.session().insertRow(QStringLiteral("user_t"), {}, {}, QStringLiteral("kkid")),
                 qint64(size.patients + 1));
    }
};

QTEST_MAIN(TestGenerator)
#include "tst_practice_generator_db.moc"
