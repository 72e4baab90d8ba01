// Prefix searches as index ranges: the same rows as a prefix match, and the
// column's index used on both engines.

#include "support/DbTestFixture.h"

#include "core/data/PrefixSearch.h"
#include "platform/db/Schema.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestPrefixSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upperBounds_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("upper");
        // The bound is the prefix with its last code point raised by one: ト becomes ド, ﾄ becomes
        // ﾅ, and 0 becomes 1.
        QTest::newRow("katakana") << QStringLiteral("サト") << QStringLiteral("サド");
        QTest::newRow("half-width kana") << QStringLiteral("ｻﾄ") << QStringLiteral("ｻﾅ");
        QTest::newRow("digits") << QStringLiteral("090") << QStringLiteral("091");
        // The code points after U+D7FF are surrogates, so the bound skips to U+E000.
        QTest::newRow("beyond the surrogates") << QString(QChar(0xD7FF)) << QString(QChar(0xE000));
        // U+10FFFF has no successor, so it is dropped and the code point before it is raised: "a"
        // followed by U+10FFFF gives "b".
        QTest::newRow("last code point dropped") << (QStringLiteral("a") + QString::fromUcs4(U"\U0010FFFF"))
                                                 << QStringLiteral("b");
        // A prefix made only of the highest code point, and an empty prefix, have no bound and
        // give an empty string.
        QTest::newRow("nothing above") << QString::fromUcs4(U"\U0010FFFF") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Astral characters are raised as whole code points, not as UTF-16 units: U+20B9F becomes
        // U+20BA0.
        QTest::newRow("astral plane") << QString::fromUcs4(U"\U00020B9F") << QString::fromUcs4(U"\U00020BA0");
    }
    void upperBounds()
    {
        QFETCH(QString, prefix);
        QTEST(prefixUpperBound(prefix), "upper");
    }

    void conditionIsSafeForAnyColumnName()
    {
        // An empty prefix gives no condition at all. A column name that is not a plain name gives
        // "1 = 0", which matches no row, instead of being put into the SQL.
        QCOMPARE(prefixCondition(QStringLiteral("furigana1"), QString()).sql, QString());
        QCOMPARE(prefixCondition(QStringLiteral("furigana1; DROP TABLE x"), QStringLiteral("サ")).sql,
                 QStringLiteral("1 = 0"));
        const PrefixCondition c = prefixCondition(QStringLiteral("FURIGANA1"), QStringLiteral("サト"));
        // The column name is lower-cased, and the condition is the half-open range from the prefix
        // up to its bound. The two bind values come in that order.
        QCOMPARE(c.sql, QStringLiteral("furigana1 >= ? AND furigana1 < ?"));
        QCOMPARE(c.values, (QVariantList{QStringLiteral("サト"), QStringLiteral("サド")}));
    }

    void rangeFindsThePrefixRowsByIndex_data() { addEngineRows(); }
    void rangeFindsThePrefixRowsByIndex()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        // The lasting tables give user_t the furigana1 index that the plan check at the end looks
        // for.
        schema::createLastingTables(s);
        // The names hold the prefix itself, longer matches, ド just above the bound, テ below it,
        // half-width and hiragana forms, a single サ and an empty name. Only the names that start
        // with the prefix may come back.
        const QStringList names = {QStringLiteral("サト"),   QStringLiteral("サトウ"), QStringLiteral("サトー"),
                                   QStringLiteral("サド"),   QStringLiteral("サテ"),   QStringLiteral("ｻﾄｳ"),
                                   QStringLiteral("さとう"), QStringLiteral("サ"),     QStringLiteral("")};
        for (const QString &name : names)
            s.exec(QStringLiteral("INSERT INTO user_t (furigana1) VALUES (?)"), {name});
        for (int i = 0; i < 300; ++i) // enough rows for the planners to prefer the index
            s.exec(QStringLiteral("INSERT INTO user_t (furigana1) VALUES (?)"), {QStringLiteral("ヤマ%1").arg(i)});
        // Fresh statistics let the planners weigh the 300 extra rows when they choose a plan.
        s.analyze();

        // Each prefix's rows are compared with the names that startsWith keeps, after sorting
        // them. None of the ヤマ rows start with these prefixes.
        for (const QString &prefix : {QStringLiteral("サト"), QStringLiteral("サ"), QStringLiteral("ｻ")}) {
            const PrefixCondition c = prefixCondition(QStringLiteral("furigana1"), prefix);
            QSqlQuery q = s.exec(QStringLiteral("SELECT furigana1 FROM user_t WHERE ") + c.sql
                                     + QStringLiteral(" ORDER BY furigana1"),
                                 c.values);
            QStringList found;
            while (q.next())
                found << q.value(0).toString();
            QStringList expected;
            for (const QString &name : names)
                if (name.startsWith(prefix))
                    expected << name;
            std::sort(expected.begin(), expected.end());
            QCOMPARE(found, expected);
        }

        const PrefixCondition c = prefixCondition(QStringLiteral("furigana1"), QStringLiteral("サト"));
        const QString select = QStringLiteral("SELECT kkid FROM user_t WHERE ") + c.sql;
        QString plan;
        QSqlQuery q;
        // The function's body runs EXPLAIN on the select with its first ? replaced by $1 and its
        // second by $2. The two bounds are bound through USING.
        if (s.isPostgres()) {
            // The driver prepares with PREPARE, which takes no EXPLAIN: the
            // plan of the bound statement is asked through a function.
            s.exec(QStringLiteral("CREATE FUNCTION plan_of(low text, high text) RETURNS SETOF text LANGUAGE plpgsql "
                                  "AS $$ BEGIN RETURN QUERY EXECUTE 'EXPLAIN ")
                   + QString(select).replace(select.indexOf(u'?'), 1, QStringLiteral("$1")).replace(u'?', QStringLiteral("$2"))
                   + QStringLiteral("' USING low, high; END $$"));
            q = s.exec(QStringLiteral("SELECT * FROM plan_of(?, ?)"), c.values);
        } else {
            // SQLite's EXPLAIN QUERY PLAN takes the bound values directly.
            q = s.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + select, c.values);
        }
        while (q.next())
            plan += q.value(q.record().count() - 1).toString() + u'\n';
        // The plan must name the index, which shows the range is looked up through it.
        QVERIFY2(plan.contains(QStringLiteral("user_t_furigana1")), qPrintable(plan));
    }
};

QTEST_MAIN(TestPrefixSearch)
#include "tst_prefix_search_db.moc"
