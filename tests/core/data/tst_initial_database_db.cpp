// The schema and the initial database on both engines: seed rows, empty
// values per field family, flags, keys and the extraction work tables.

#include "support/ModuleFixture.h"
#include "setup/SeedTexts.h"

#include "core/data/DataModule.h"
#include "core/data/InitialDatabase.h"
#include "platform/db/Schema.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestInitialDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a field name with the kind schema::kindForFieldName must give from the name
    // alone; the kind is stored as int because the column is declared int.
    void fieldFamilies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        const auto row = [](const char *name, ColumnKind kind) {
            QTest::newRow(name) << QString::fromLatin1(name) << int(kind);
        };
        row("koumoku12", ColumnKind::Text);
        row("namae1", ColumnKind::Text);
        row("memo3", ColumnKind::Text);
        row("slists2", ColumnKind::Text);
        row("tel4", ColumnKind::Text);
        row("postcode1", ColumnKind::Text);
        row("sstr1", ColumnKind::Text);
        row("furigana1", ColumnKind::Text);
        // The date fields include names without a numeric suffix, timeline and kosinbi, so the
        // rule cannot rest on a trailing number.
        row("birthday1", ColumnKind::Date);
        row("timeline", ColumnKind::Date);
        row("hizuke3", ColumnKind::Date);
        row("kosinbi", ColumnKind::Date);
        row("gikoku2", ColumnKind::Time);
        // snum and num both hold numbers, but only snum is expected to be nullable.
        row("snum1", ColumnKind::NullableNumber);
        row("num3", ColumnKind::Number);
        row("slistn6", ColumnKind::Number);
        row("tanto", ColumnKind::Number);
        row("mlistb", ColumnKind::Number);
        row("clist2", ColumnKind::Text);
        row("sejyutukiroku", ColumnKind::Text);
        row("kadouchk", ColumnKind::Flag);
        row("tyusyutuchk", ColumnKind::Flag);
        row("seikyuchk", ColumnKind::Flag);
        row("ryosyu", ColumnKind::Number);
    }
    void fieldFamilies()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(schema::kindForFieldName(name)), kind);
    }

    void seedRows_data() { addEngineRows(); }
    void seedRows()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        // A fresh database reports no initial database until createInitialDatabase has run, and
        // after that every lasting table exists.
        QVERIFY(!hasInitialDatabase(s));
        createInitialDatabase(s, defaultSeedTexts());
        QVERIFY(hasInitialDatabase(s));
        for (const TableDef &table : schema::lastingTables())
            QVERIFY2(s.hasTable(table.name), qPrintable(table.name));

        const auto keyOf = [&s](int idno) {
            return s.scalar(QStringLiteral("SELECT key FROM set_t WHERE idno = ?"), {idno}).toString();
        };
        QCOMPARE(keyOf(1), QStringLiteral("定義設定"));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '定義設定' AND s = ''")).toInt(), 1);
        QCOMPARE(keyOf(7), QStringLiteral("差出設定"));
        // Each of these keys is seeded exactly once, so a lookup by key finds a single row.
        for (const char *key : {"sever", "自動更新", "補助定義"})
            QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ?"), {QString::fromUtf8(key)})
                         .toInt(),
                     1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT s FROM set_t WHERE key = '自動更新'")).toString(), QStringLiteral("する"));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND s = '共通'")).toInt(), 1);
        QVERIFY(s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE idno = 7")).toString().startsWith(
            QStringLiteral("[差出]")));

        // Each seeded list field needs more than two entries in etc_t that are enabled with chk
        // TRUE.
        for (const char *list : {"slistn1", "tanto", "slistn6", "mlista", "clist1", "clist2"})
            QVERIFY2(s.scalar(QStringLiteral("SELECT COUNT(*) FROM etc_t WHERE fi = ? AND chk = TRUE"),
                              {QString::fromLatin1(list)})
                             .toInt()
                         > 2,
                     list);
        // Every treatment item has details with amounts.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM etc_t WHERE fi = 'mlista' AND NOT EXISTS "
                                         "(SELECT 1 FROM mlistb_t WHERE mlistb_t.aid = etc_t.id AND mlistb_t.kingaku > 0)"))
                     .toInt(),
                 0);
        // The starting layouts follow the seed rows, and the key numbering
        // continues after them.
        const int layouts = int(defaultSeedTexts().layouts.size());
        // The seed writes 7 + layouts rows into set_t, and exactly the layout rows lie past idno 7
        // as print settings with a non-empty memo1.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE idno > 7 AND key = '印刷設定' AND memo1 <> ''"))
                     .toInt(),
                 layouts);
        QVERIFY(!s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE idno = 6")).toString().isEmpty());
        const qint64 next = s.insertReturning(QStringLiteral("INSERT INTO set_t (key) VALUES ('x')"), {},
                                              QStringLiteral("idno"));
        // With three layouts, for example, the seed fills idno 1 to 10, so the first insert after
        // it must get 11, which is 8 + layouts; the engine's key counter must already be past the
        // ids the seed wrote.
        QCOMPARE(next, qint64(8 + layouts));

        // An existing practice is never replaced.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, createInitialDatabase(s, defaultSeedTexts()));
        // The refused second run leaves set_t unchanged: the 7 + layouts seed rows plus the single
        // "x" row inserted above.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t")).toInt(), 8 + layouts);
    }

    void emptyValuesPerFieldFamily_data() { addEngineRows(); }
    void emptyValuesPerFieldFamily()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        // Only the table definitions are created, with no seed rows, so each table starts empty
        // and the row inserted below shows the column defaults.
        schema::createLastingTables(s);
        for (const TableDef &table : schema::lastingTables()) {
            // A table without a key gets an all-default row; a keyed table is filled through
            // insertRow with no columns, and its first key must be 1.
            if (table.key.isEmpty())
                s.exec(QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" DEFAULT VALUES"));
            else
                QCOMPARE(s.insertRow(table.name, {}, {}, table.key), qint64(1));
            // The row must exist before its columns are read.
            const auto row = s.firstRow(QStringLiteral("SELECT * FROM ") + table.name);
            QVERIFY(row);
            for (const ColumnDef &column : table.columns) {
                const QVariant value = row->value(column.name);
                // The table.column text serves only as the failure message of each check.
                const QString where = table.name + u'.' + column.name;
                // Defaults by kind: a flag is a stored false, a date or number is a stored 0, a
                // time or nullable number stays null, and a text is an empty string rather than
                // null.
                switch (column.kind) {
                case ColumnKind::Key:
                    QCOMPARE(value.toInt(), 1);
                    break;
                case ColumnKind::Flag:
                    QVERIFY2(!value.isNull() && !toBoolTolerant(value), qPrintable(where));
                    break;
                case ColumnKind::Date:
                case ColumnKind::Number:
                    QVERIFY2(!value.isNull() && value.toInt() == 0, qPrintable(where));
                    break;
                case ColumnKind::Time:
                case ColumnKind::NullableNumber:
                    QVERIFY2(value.isNull(), qPrintable(where));
                    break;
                case ColumnKind::Text:
                    QVERIFY2(!value.isNull() && value.toString().isEmpty(), qPrintable(where));
                    break;
                }
            }
        }
    }

    void chkTrueFindsFlagsFromEveryPath_data() { addEngineRows(); }
    void chkTrueFindsFlagsFromEveryPath()
    {
        QFETCH(QString, engine);
        // Only the lasting tables are set up for the module, so user_t starts empty.
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
        TAD4 &ad4 = m.ad4;
        DbSession &s = ad4.session();
        // Every write path below must store a true flag in a form that this literal TRUE
        // comparison matches.
        const QString countTrue = QStringLiteral("SELECT COUNT(*) FROM user_t WHERE kadouchk = TRUE");
        // bound Boolean
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, kadouchk) VALUES (?, ?)"), {QStringLiteral("a"), true});
        // literal in a statement run by the data module
        ad4.SQLExec(QStringLiteral("INSERT INTO user_t (namae1, kadouchk) VALUES ('b', true)"));
        // named parameter
        ad4.ParamdataSave(QStringLiteral("INSERT INTO user_t (namae1, kadouchk) VALUES (:memo, :flag)"),
                          QStringLiteral("memo,flag"), {QStringLiteral("c"), true});
        // statement list with values
        ad4.SQLExec(QList<SqlStatement>{{QStringLiteral("UPDATE user_t SET kadouchk = ? WHERE namae1 = ?"),
                                         {true, QStringLiteral("d0")}},
                                        {QStringLiteral("INSERT INTO user_t (namae1, kadouchk) VALUES (?, ?)"),
                                         {QStringLiteral("d"), true}}});
        // bulk insert
        {
            // The bulk insert adds row e with a true flag and row f with a false one; flush writes
            // them before the count below.
            BulkInserter bulk(s, QStringLiteral("user_t"), {QStringLiteral("namae1"), QStringLiteral("kadouchk")});
            bulk.add({QStringLiteral("e"), true});
            bulk.add({QStringLiteral("f"), false});
            bulk.flush();
        }
        // defaults and false values are not found
        s.exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES ('g')"));
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, kadouchk) VALUES ('h', false)"));
        // The true rows are a, b, c, d and e, which makes 5; the UPDATE names d0, which no row
        // has, so it changes nothing, and f, g and h stay false.
        QCOMPARE(s.scalar(countTrue).toInt(), 5);
        // SQLchkSyutoku reads the flag of row c, which was written through a named parameter, as
        // true.
        QVERIFY(ad4.SQLchkSyutoku(QStringLiteral("SELECT * FROM user_t WHERE namae1 = ?"), QStringLiteral("kadouchk"),
                                  {QStringLiteral("c")}));
        // Read back as text through the module, a true flag gives "True".
        QCOMPARE(ad4.SQLStrSyutoku2(QStringLiteral("SELECT kadouchk FROM user_t WHERE namae1 = 'e'"),
                                    QStringLiteral("kadouchk")),
                 QStringLiteral("True"));
        // A flag given as a text either lands as a real flag or is refused;
        // it never hides from chk = TRUE.
        bool refused = false;
        // The engine may refuse the text "true" bound to a flag column; the catch records which
        // way it went.
        try {
            s.exec(QStringLiteral("INSERT INTO user_t (namae1, kadouchk) VALUES (?, ?)"),
                   {QStringLiteral("i"), QStringLiteral("true")});
        } catch (const DatabaseError &) {
            refused = true;
        }
        // If the text was refused, 5 true rows remain; if it was accepted, it must count as the
        // sixth.
        QCOMPARE(s.scalar(countTrue).toInt(), refused ? 5 : 6);
    }

    void extractionWorkTablesOfTwoComputers_data() { addEngineRows(); }
    void extractionWorkTablesOfTwoComputers()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        s.exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES (?)"), {QStringLiteral("山田")});
        // Computer numbers 3 and 12 must give different work table names, so two computers never
        // share one table.
        const QString first = schema::extractionTableName(3);
        const QString second = schema::extractionTableName(12);
        QVERIFY(first != second);
        // Each table is built inside its own transaction from the statements that
        // createWorkTableAsStatements gives for the select.
        for (const QString &table : {first, second})
            s.runInTransaction([&] {
                for (const QString &sql : schema::createWorkTableAsStatements(
                         table, QStringLiteral("SELECT kkid, namae1, tyusyutuchk FROM user_t")))
                    s.exec(sql);
            });
        // Dropping one computer's table leaves the other in place, together with its copied 山田
        // row.
        s.exec(QStringLiteral("DROP TABLE ") + first);
        QVERIFY(!s.hasTable(first));
        QCOMPARE(s.scalar(QStringLiteral("SELECT namae1 FROM ") + second).toString(), QStringLiteral("山田"));
        // Making it again replaces the old one.
        for (const QString &sql : schema::createWorkTableAsStatements(second, QStringLiteral("SELECT kkid FROM user_t")))
            s.exec(sql);
        // The remade table has only kkid, which shows that the three-column table was replaced
        // rather than kept.
        QCOMPARE(s.columns(second), QStringList{QStringLiteral("kkid")});
    }
};

// QTEST_MAIN makes the application object and runs every private slot, each data-driven slot once
// per engine row.
QTEST_MAIN(TestInitialDb)
#include "tst_initial_database_db.moc"
