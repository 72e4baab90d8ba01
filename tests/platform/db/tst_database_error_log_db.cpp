// An engine's message as it goes to the log: the values it quotes (a
// patient's name, a memo) are gone, the names that say what went wrong stay.
#include "support/DbTestFixture.h"

#include "platform/db/DatabaseError.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// What the engine said when the statement was refused.
QString refusal(DbSession &s, const QString &sql, const QVariantList &values)
{
    // Returns the engine's message from the DatabaseError thrown by exec, or an empty string when
    // the statement went through; realRefusals reads an empty result as the row having been
    // stored.
    try {
        s.exec(sql, values);
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return QString();
}

// Builds tables whose every constraint has a name, so each case in realRefusals can expect that
// name in the logged text while the value that broke it is hidden.
void createGuardedTables(DbSession &s)
{
    // The CHECK lets memos of up to four characters through, so a long memo is refused inside the
    // trigger's insert into this table rather than by patient_t itself.
    s.exec(QStringLiteral("CREATE TABLE audit_t (memo1 TEXT CONSTRAINT audit_memo_short CHECK (length(memo1) < 5))"));
    s.exec(QStringLiteral("CREATE TABLE patient_t (kkid INTEGER PRIMARY KEY, "
                          "namae1 TEXT NOT NULL CONSTRAINT patient_name_unique UNIQUE, memo1 TEXT NOT NULL, "
                          "num1 INTEGER NOT NULL DEFAULT 0 CONSTRAINT patient_fee_positive CHECK (num1 >= 0))"));
    // Before each insert the memo is copied to a table that refuses long
    // ones; a fee of 99 is refused by the trigger in its own words.
    if (s.isPostgres()) {
        // The RAISE text takes the patient's name through %, so PostgreSQL's refusal carries a
        // value that must vanish from the log, while "patient_guard" is what the test needs to
        // survive.
        s.exec(QStringLiteral("CREATE FUNCTION patient_guard() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                              "BEGIN\n"
                              "  IF NEW.num1 = 99 THEN\n"
                              "    RAISE EXCEPTION 'patient % refused', NEW.namae1;\n"
                              "  END IF;\n"
                              "  INSERT INTO audit_t (memo1) VALUES (NEW.memo1);\n"
                              "  RETURN NEW;\n"
                              "END $$"));
        s.exec(QStringLiteral("CREATE TRIGGER patient_guard BEFORE INSERT ON patient_t "
                              "FOR EACH ROW EXECUTE FUNCTION patient_guard()"));
    } else {
        // SQLite's refusal text is fixed and holds only the trigger's name; the WHEN clause limits
        // it to a fee of 99, and a second trigger does the memo copy.
        s.exec(QStringLiteral("CREATE TRIGGER patient_guard BEFORE INSERT ON patient_t WHEN NEW.num1 = 99 "
                              "BEGIN SELECT RAISE(ABORT, 'patient_guard refused'); END"));
        s.exec(QStringLiteral("CREATE TRIGGER patient_audit BEFORE INSERT ON patient_t "
                              "BEGIN INSERT INTO audit_t (memo1) VALUES (NEW.memo1); END"));
    }
}

} // namespace

class TestDatabaseErrorLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case runs once per engine; kept holds the name PostgreSQL reports at index 0 and the
    // name SQLite reports at index 1.
    void realRefusals_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantList>("row");    // kkid, namae1, memo1, num1
        QTest::addColumn<QString>("value");       // what must not be logged
        QTest::addColumn<QStringList>("kept");    // postgres, sqlite: the name that must be
        for (const QString &engine : engineNames()) {
            const auto row = [&](const char *name, QVariantList values, const QString &value, QStringList kept) {
                QTest::addRow("%s %s", qPrintable(engine), name) << engine << values << value << kept;
            };
            // Key 2 is new, but the name repeats the row realRefusals stores first, so only the
            // UNIQUE constraint fails.
            row("unique", {2, QStringLiteral("山田太郎"), QStringLiteral("腰"), 0}, QStringLiteral("山田太郎"),
                {QStringLiteral("patient_name_unique"), QStringLiteral("patient_t.namae1")});
            // A null memo breaks NOT NULL; PostgreSQL names the column alone, SQLite as
            // table.column.
            row("not null", {2, QStringLiteral("佐藤花子"), QVariant(), 0}, QStringLiteral("佐藤花子"),
                {QStringLiteral("memo1"), QStringLiteral("patient_t.memo1")});
            // A fee of -3000 fails the num1 >= 0 check.
            row("check", {2, QStringLiteral("鈴木一郎"), QStringLiteral("膝"), -3000}, QStringLiteral("鈴木一郎"),
                {QStringLiteral("patient_fee_positive"), QStringLiteral("patient_fee_positive")});
            // This row passes every patient_t constraint; its eight-character memo fails only when
            // the trigger copies it into audit_t.
            row("trigger's statement", {2, QStringLiteral("高橋"), QStringLiteral("右膝に水が溜まる"), 0},
                QStringLiteral("右膝に水が溜まる"),
                {QStringLiteral("audit_memo_short"), QStringLiteral("audit_memo_short")});
            // A fee of 99 is the one value that reaches the trigger's own refusal.
            row("trigger raising", {2, QStringLiteral("田中次郎"), QStringLiteral("肩"), 99}, QStringLiteral("田中次郎"),
                {QStringLiteral("patient_guard"), QStringLiteral("patient_guard")});
        }
    }

    void realRefusals()
    {
        QFETCH(QString, engine);
        QFETCH(QVariantList, row);
        QFETCH(QString, value);
        QFETCH(QStringList, kept);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        createGuardedTables(s);
        const QString insert = QStringLiteral("INSERT INTO patient_t (kkid, namae1, memo1, num1) VALUES (?, ?, ?, ?)");
        // Seed row that satisfies every constraint and the trigger: a one-character memo, fee 0,
        // and the name the unique case collides with.
        s.exec(insert, {1, QStringLiteral("山田太郎"), QStringLiteral("肩"), 0});

        const QString message = refusal(s, insert, row);
        QVERIFY2(!message.isEmpty(), "the row was stored");
        // PostgreSQL quotes the refused row: the case holds what it must hide.
        if (s.isPostgres())
            QVERIFY2(message.contains(value), qPrintable(message));
        // The message is wrapped by rolledBackMessage before masking, and the check below requires
        // the Japanese rolled-back prefix to stay at the start.
        const QString logged = loggableDatabaseMessage(rolledBackMessage(message));
        QVERIFY2(!logged.contains(value), qPrintable(logged));
        // Picks the constraint or column name in the form this engine's message uses.
        const QString name = s.isPostgres() ? kept.at(0) : kept.at(1);
        QVERIFY2(logged.contains(name), qPrintable(logged));
        QVERIFY(logged.startsWith(QStringLiteral("ロールバックしました:")));
    }

    // Feeds message texts straight to loggableDatabaseMessage without a database, covering quoting
    // shapes from servers answering in Japanese and in English; each kept entry shows the
    // surrounding words with *** where the value stood.
    void quotedValues_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("server in Japanese, unique")
            << QStringLiteral("ERROR:  重複したキー値は一意性制約\"user_t_namae1_key\"違反となります\n"
                              "DETAIL:  キー (namae1)=(山田太郎) はすでに存在します")
            << QStringLiteral("山田太郎")
            << QStringList{QStringLiteral("一意性制約\"user_t_namae1_key\""), QStringLiteral("キー (namae1)=(***)")};
        QTest::newRow("server in Japanese, failing row")
            << QStringLiteral("ERROR:  リレーション\"user_t\"の列\"memo1\"のNULL値が非NULL制約に違反しています\n"
                              "DETAIL:  失敗した行は(1, 山田太郎, null)を含みます")
            << QStringLiteral("山田太郎")
            << QStringList{QStringLiteral("リレーション\"user_t\"の列\"memo1\""), QStringLiteral("(***)を含みます")};
        // The key tuple holds nested parentheses and a line break, yet the whole tuple must
        // collapse to one *** and the closing words stay.
        QTest::newRow("key with parentheses and a line break")
            << QStringLiteral("ERROR:  duplicate key value violates unique constraint \"k\"\n"
                              "DETAIL:  Key (namae1, memo1)=(山田(太郎), 右肩\n痛み) already exists.")
            << QStringLiteral("痛み") << QStringList{QStringLiteral("Key (namae1, memo1)=(***) already exists.")};
        // Masking must run across the line break and stop at the row's closing parenthesis,
        // leaving the CONTEXT line that follows it intact.
        QTest::newRow("failing row with a line break, then context")
            << QStringLiteral("ERROR:  new row for relation \"user_t\" violates check constraint \"c\"\n"
                              "DETAIL:  Failing row contains (1, 右肩\n痛み).\n"
                              "CONTEXT:  SQL statement \"INSERT INTO user_t VALUES ('x')\"")
            << QStringLiteral("痛み")
            << QStringList{QStringLiteral("Failing row contains (***).\nCONTEXT:  SQL statement")};
        // Both key tuples of an exclusion conflict are masked; the listed value comes from the
        // second one.
        QTest::newRow("exclusion: both keys")
            << QStringLiteral("DETAIL:  Key (t)=(0930) conflicts with existing key (t)=(1000).")
            << QStringLiteral("1000") << QStringList{QStringLiteral("Key (t)=(***) conflicts with existing key (t)=(***).")};
        QTest::newRow("foreign key")
            << QStringLiteral("DETAIL:  Key (kkid)=(4711) is not present in table \"user_t\".")
            << QStringLiteral("4711") << QStringList{QStringLiteral("(kkid)=(***) is not present in table \"user_t\"")};
        // A value in double quotes after a type name is hidden too, here full-width digits.
        QTest::newRow("value typed into a number")
            << QStringLiteral("ERROR:  invalid input syntax for type integer: \"０９０１２３\"") << QStringLiteral("０９０１２３")
            << QStringList{QStringLiteral("invalid input syntax for type integer: \"***\"")};
        // A doubled quote inside a single-quoted literal does not end it, so the text after it,
        // "Brien", must also be hidden.
        QTest::newRow("literal with a doubled quote")
            << QStringLiteral("CHECK constraint failed: namae1 <> 'O''Brien'") << QStringLiteral("Brien")
            << QStringList{QStringLiteral("CHECK constraint failed: namae1 <> '***'")};
        // A trigger's free text after ERROR: is replaced as a whole, while the CONTEXT line naming
        // the function stays word for word.
        QTest::newRow("trigger's words, Japanese context")
            << QStringLiteral("ERROR:  患者 山田太郎 は登録できません\nCONTEXT:  PL/pgSQL関数patient_guard()の3行目 - RAISE")
            << QStringLiteral("山田太郎")
            << QStringList{QStringLiteral("ERROR:  ***\nCONTEXT:  PL/pgSQL関数patient_guard()の3行目 - RAISE")};
        // No value is given, so only the unchanged text is checked for.
        QTest::newRow("nothing quoted") << QStringLiteral("database is locked") << QString()
                                        << QStringList{QStringLiteral("database is locked")};
        // Double-quoted column and relation names announced by the engine are identifiers and must
        // come through as they were.
        QTest::newRow("names announced") << QStringLiteral("ERROR:  column \"memo9\" of relation \"user_t\" does not exist")
                                         << QString()
                                         << QStringList{QStringLiteral(
                                                "ERROR:  column \"memo9\" of relation \"user_t\" does not exist")};
    }

    // An empty value skips the absence check, because every string contains the empty string.
    void quotedValues()
    {
        QFETCH(QString, message);
        QFETCH(QString, value);
        QFETCH(QStringList, kept);
        const QString logged = loggableDatabaseMessage(message);
        if (!value.isEmpty())
            QVERIFY2(!logged.contains(value), qPrintable(logged));
        for (const QString &k : kept)
            QVERIFY2(logged.contains(k), qPrintable(logged));
    }
};

QTEST_MAIN(TestDatabaseErrorLog)
#include "tst_database_error_log_db.moc"
