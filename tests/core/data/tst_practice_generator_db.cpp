// The benchmark practice: the same seed gives the same rows on both engines,
// with the counts asked for and data that hangs together.

#include "support/DbTestFixture.h"

#include "core/data/PracticeGenerator.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Feeds every column of every row into SHA-256 as UTF-8 text followed by '|', writing a null as
// "<null>|", and returns the hex digest. Two sessions give equal digests only when their rows
// match in order and text. The separator keeps the values "1","23" from hashing the same as
// "12","3".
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
        // A one-unit statement timeout would stop any long bulk statement with a DatabaseError,
        // unless fill lifts the limit for its run.
        pg.session().setStatementTimeout(1);
        try {
            // The catch turns a failure into a test failure that shows the database's message,
            // instead of an uncaught exception.
            QCOMPARE(PracticeGenerator(PracticeSize().scaled(0.01)).fill(pg.session()).treatments, qint64(2000));
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // In PostgreSQL, "0" means no statement timeout. Any other value shows that a limit is in
        // force again after fill returns.
        QVERIFY(pg.session().scalar(QStringLiteral("SHOW statement_timeout")).toString() != QStringLiteral("0"));
    }

    void sameSeedSameRowsOnBothEngines()
    {
        QUENLAR_OPEN_TEST_DB(lite, QStringLiteral("sqlite"));
        QUENLAR_OPEN_TEST_DB(pg, QStringLiteral("postgres"));
        // Both engines get the same size from a fresh generator, so the rows and the digests below
        // must match.
        const PracticeSize size = PracticeSize().scaled(0.005);
        const PracticeStats a = PracticeGenerator(size).fill(lite.session());
        const PracticeStats b = PracticeGenerator(size).fill(pg.session());
        // The stats returned by fill must equal the requested count for each table.
        QCOMPARE(a.patients, qint64(size.patients));
        QCOMPARE(a.complaints, qint64(size.complaints));
        QCOMPARE(a.treatments, qint64(size.treatments));
        QCOMPARE(a.appointments, qint64(size.appointments));
        QCOMPARE(a.phoneEntries, qint64(size.phoneEntries));
        QCOMPARE(b.treatments, a.treatments);

        // Each query names its columns and orders by the table key, so the row order is the same
        // on both engines. kadouchk is turned into 1 or 0 so that both engines give the same text
        // for it.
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
        // Treatments are joined to mlistb_t with mlista as aid and mlistb as id. A missing detail
        // row and an amount that differs from num1 both count.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t LEFT JOIN mlistb_t ON mlistb_t.aid = "
                                         "sejyutu_t.mlista AND mlistb_t.id = sejyutu_t.mlistb WHERE mlistb_t.kingaku IS NULL "
                                         "OR mlistb_t.kingaku <> sejyutu_t.num1"))
                     .toInt(),
                 0);
        // timeline is a yyyymmdd integer, so this keeps every treatment between 2005-01-01 and
        // 2024-12-31.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE timeline < 20050101 OR timeline > 20241231"))
                     .toInt(),
                 0);
        // Twenty years, evenly: no year far from the mean.
        QSqlQuery years = s.exec(QStringLiteral("SELECT timeline / 10000, COUNT(*) FROM sejyutu_t GROUP BY timeline / 10000"));
        int yearCount = 0;
        // timeline / 10000 gives the year, e.g. 20130415 / 10000 = 2013. With 1000 treatments the
        // mean is 50 a year, and each year must have more than 25 and fewer than 75 rows.
        const double mean = double(size.treatments) / 20;
        while (years.next()) {
            ++yearCount;
            QVERIFY2(years.value(1).toDouble() > mean * 0.5 && years.value(1).toDouble() < mean * 1.5,
                     qPrintable(years.value(0).toString()));
        }
        // Exactly 20 groups means that every year from 2005 to 2024 has treatments.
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
        // An empty row inserted on either engine must get key patients + 1, so the key sequence
        // follows the last generated patient.
        QCOMPARE(pg.session().insertRow(QStringLiteral("user_t"), {}, {}, QStringLiteral("kkid")),
                 qint64(size.patients + 1));
    }
};

QTEST_MAIN(TestGenerator)
#include "tst_practice_generator_db.moc"
