// The detailed extraction's conditions on both engines: the fragments and
// bound values the builder makes per kind of control, and five patients
// extracted with all / any, patterns alone and SQL plus patterns, date and
// birthday ranges and check states.

#include "support/ModuleFixture.h"

#include "core/data/SelectionLists.h"
#include "platform/db/DatabaseError.h"
#include "records/extraction/ExtractionConditions.h"
#include "records/extraction/ExtractionRun.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

// Registers the entry list as a metatype so that builder_data and fivePatients_data can use it as
// a QTest column type and the test slots can read it back with QFETCH.
Q_DECLARE_METATYPE(QList<quenlar::ConditionEntry>)

namespace {

// This is the work table that ExtractionRun fills in fivePatients and that markedNames reads its
// marks from.
const QString kWork = QStringLiteral("tyusyutu_9");

// Builds a text-box entry. An empty to means there is no upper end, and an empty from means there
// is no lower end: "lower end only" gives (hizuke1 >= ?), while "upper end only" gives (num1 <=
// ?).
ConditionEntry edit(const char *field, const char *from, const char *to = "", const char *kind = "E")
{
    ConditionEntry e;
    e.field = QString::fromUtf8(field);
    e.kind = QString::fromUtf8(kind);
    e.from = QString::fromUtf8(from);
    e.to = QString::fromUtf8(to);
    return e;
}

// Builds a list or check entry. Kind "C" covers lists and "H" covers check states. For a clist the
// listText becomes the pattern, so entry 2 with text 肩こり is matched as *肩こり*. For slistn1 the
// listId is compared directly, and choice 0 there gives no condition.
ConditionEntry combo(const char *field, const char *kind, int choice, int id = 0, const char *text = "")
{
    ConditionEntry e;
    e.field = QString::fromUtf8(field);
    e.kind = QString::fromUtf8(kind);
    e.choice = choice;
    e.listId = id;
    e.listText = QString::fromUtf8(text);
    return e;
}

// Five patients; clist1 entries 1 腰痛 and 2 肩こり.
void fillPatients(ConnectedModule &m)
{
    DbSession &s = m.db.session();
    // The two clist1 entries go into etc_t before LoadSingleEtcList below, so the loaded list
    // holds them when a clist entry is turned into its text pattern.
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('clist1', 1, '腰痛', '', '1', ?, 1)"), {true});
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('clist1', 2, '肩こり', '', '2', ?, 2)"), {true});
    // birthday and day are yyyymmdd integers, with 0 where a patient has none. list holds
    // comma-separated clist1 ids, so "1,2" stands for both 腰痛 and 肩こり.
    struct Row { const char *name; const char *reading; bool active; const char *list; int birthday; int day; int num; int slist; };
    const Row rows[] = {{"山田花子", "ヤマダハナコ", true, "1", 19800105, 20240305, 3, 1},
                        {"田中一郎", "タナカイチロウ", true, "2", 19751231, 20240301, 10, 2},
                        {"山本和子", "ヤマモトカズコ", false, "1,2", 19900601, 20240410, 0, 1},
                        {"加藤次郎", "カトウジロウ", false, "", 0, 0, 5, 0},
                        {"佐藤美穂", "サトウミホ", true, "", 20000229, 20231231, 7, 2}};
    for (const Row &r : rows)
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, kadouchk, clist1, birthday1, hizuke1, num1, slistn1) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {QString::fromUtf8(r.name), QString::fromUtf8(r.reading), r.active, QString::fromUtf8(r.list),
                r.birthday, r.day, r.num, r.slist});
    // Runs after the etc_t inserts, so the list it loads includes both entries.
    LoadSingleEtcList(QStringLiteral("clist1"));
}

// Reads the work table's rows marked tyusyutuchk = true, ordered by name. The expected lists go
// through sorted() so that both sides of the comparison are in one order.
QStringList markedNames(ConnectedModule &m)
{
    QStringList names;
    QSqlQuery q = m.db.session().exec(QStringLiteral("SELECT namae1 FROM ") + kWork
                                      + QStringLiteral(" WHERE tyusyutuchk = ? ORDER BY namae1"), {true});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Takes the list by value and returns a sorted copy, so the literal list in the row stays as
// written.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestExtractionConditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a control name, whether it is a combo box, and the spoken label that is
    // expected. A suffix of "_2" changes the wording to the upper end, so num1 gives 以上 and num1_2
    // gives 以下.
    void controlSpeech_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("combo");
        QTest::addColumn<QString>("said");
        QTest::newRow("kind") << "ComboBox1" << true << "抽出対象の選択 値";
        QTest::newRow("check list") << "clist1" << true << "抽出対象のチェックリスト 値";
        QTest::newRow("text list") << "slists1" << true << "抽出対象の文字入力または選択 値";
        QTest::newRow("time from") << "gikoku1" << false << "抽出対象からの 文字入力 値";
        QTest::newRow("time to") << "gikoku1_2" << false << "抽出対象までの 文字入力 値";
        QTest::newRow("number from") << "num1" << false << "抽出対象以上の 文字入力値";
        QTest::newRow("number to") << "num1_2" << false << "抽出対象以下の 文字入力 値";
        QTest::newRow("date to") << "timeline_2" << false << "抽出対象いつまでの 文字入力 値";
        QTest::newRow("text") << "namae1" << false << "抽出対象の 文字入力 値";
    }
    void controlSpeech()
    {
        QFETCH(QString, name);
        QFETCH(bool, combo);
        QFETCH(QString, said);
        QCOMPARE(ConditionControlSpeech(QStringLiteral("抽出対象"), name, combo, QStringLiteral("値")), said);
    }

    // The rows are repeated for each engine. Numbers and dates are bound as qint64 and checks as
    // bool. patterns is a flat list of field and text pairs.
    void builder_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<ConditionEntry>>("entries");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("patterns");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name, QList<ConditionEntry> entries, bool all, const char *sql,
                           QVariantList values, QStringList patterns = {}) {
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name)))
                    << engine << entries << all << QString::fromUtf8(sql) << values << patterns;
            };
            // Both ends are read as dates, so 2024/3/1 and 2024/3/31 become the two values
            // 20240301 and 20240331.
            row("date range through the date conversion", {edit("hizuke1", "2024/3/1", "2024/3/31")}, true,
                "(hizuke1 >= ? AND hizuke1 <= ?)", {qint64(20240301), qint64(20240331)});
            // The written forms 2024/3/5 and 20240305 name the same day, so the range collapses to
            // a single equality.
            row("equal ends are one day", {edit("hizuke1", "2024/3/5", "20240305")}, true, "(hizuke1 = ?)",
                {qint64(20240305)});
            row("lower end only", {edit("hizuke1", "2024年3月5日", "")}, true, "(hizuke1 >= ?)", {qint64(20240305)});
            // The full-width text １０ is read as the number 10.
            row("upper end only", {edit("num1", "", "１０")}, true, "(num1 <= ?)", {qint64(10)});
            row("unreadable date gives no condition", {edit("hizuke1", "あした", "")}, true, "", {});
            // S55/1/5 and 昭和55年1月5日 both give 19800105, so the range becomes one equality, just as
            // with the dates above.
            row("birthday by era as yyyymmdd", {edit("birthday1", "S55/1/5", "昭和55年1月5日")}, true,
                "(birthday1 = ?)", {qint64(19800105)});
            row("text without stars is the whole value", {edit("namae1", "山田花子")}, true, "(namae1 = ?)",
                {QStringLiteral("山田花子")});
            // Hiragana in a reading is stored as katakana: やまだはなこ is bound as ヤマダハナコ.
            row("reading normalised", {edit("furigana1", "やまだはなこ")}, true, "(furigana1 = ?)",
                {QStringLiteral("ヤマダハナコ")});
            // A text with stars goes to the patterns and adds no SQL. The half-width ﾔﾏ comes back
            // as the full-width ヤマ.
            row("reading pattern keeps its stars", {edit("furigana1", "*ﾔﾏ*")}, true, "", {},
                {QStringLiteral("furigana1"), QStringLiteral("*ヤマ*")});
            row("clist entry is a pattern on its text", {combo("clist1", "C", 1, 2, "肩こり")}, true, "", {},
                {QStringLiteral("clist1"), QStringLiteral("*肩こり*")});
            row("list entry by its id", {combo("slistn1", "C", 2, 2)}, true, "(slistn1 = ?)", {2});
            row("抽出なし gives nothing", {combo("slistn1", "C", 0, 2), combo("kadouchk", "H", NoCheckCondition)}, true,
                "", {});
            row("checked is true", {combo("kadouchk", "H", Checked)}, true, "(kadouchk = ?)", {true});
            // Unchecked also matches NULL, yet it binds only one value, false.
            row("unchecked is false or null", {combo("kadouchk", "H", Unchecked)}, true,
                "(kadouchk = ? OR kadouchk IS NULL)", {false});
            // When all is false, the fragments are joined with OR, and the values keep the order
            // of the entries.
            row("any joins with or", {combo("kadouchk", "H", Checked), edit("num1", "5", "")}, false,
                "(kadouchk = ?) OR (num1 >= ?)", {true, qint64(5)});
            row("all joins with and", {combo("kadouchk", "H", Checked), edit("num1", "5", "")}, true,
                "(kadouchk = ?) AND (num1 >= ?)", {true, qint64(5)});
        }
    }
    void builder()
    {
        QFETCH(QString, engine);
        QFETCH(QList<ConditionEntry>, entries);
        QFETCH(bool, all);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, patterns);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        // Builds against user_t, whose field names are checked by the session.
        const ExtractionConditions c = BuildExtractionConditions(m.db.session(), QStringLiteral("user_t"), entries, all);
        QCOMPARE(c.condition.sql, sql);
        QCOMPARE(c.condition.values, values);
        QStringList got;
        // Interleaves patternFields with patternTexts into one flat list, so it can be compared
        // with the row's field and text pairs. This assumes the two lists have the same size.
        for (int i = 0; i < c.patternFields.size(); ++i)
            got << c.patternFields.at(i) << c.patternTexts.at(i);
        QCOMPARE(got, patterns);
        // The fragment runs as it stands on the engine.
        if (!sql.isEmpty())
            m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t WHERE ") + sql, values);
    }

    void unknownFieldRefused_data() { addEngineRows(); }
    // Both a field name that carries SQL text and a table that does not exist are refused with
    // DatabaseError.
    void unknownFieldRefused()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 BuildExtractionConditions(m.db.session(), QStringLiteral("user_t"),
                                                           {edit("namae1 = namae1 OR 1", "x")}, true));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 BuildExtractionConditions(m.db.session(), QStringLiteral("nosuch_t"),
                                                           {edit("namae1", "x")}, true));
    }

    // Worked from fillPatients. For the date from 2024/3/5, the hits are 20240305 and 20240410,
    // while 加藤's 0 is not one. The birthday range S50/1/1 to H1/1/8 spans 19750101 to 19890108,
    // which takes in 19800105 and 19751231 but not 19900601.
    void fivePatients_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<ConditionEntry>>("entries");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name, QList<ConditionEntry> entries, bool all, QStringList expected) {
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name)))
                    << engine << entries << all << sorted(expected);
            };
            row("all: patterns only", {edit("namae1", "山*"), combo("clist1", "C", 1, 2, "肩こり")}, true,
                {"山本和子"});
            // *藤* matches 加藤 and 佐藤, while 肩こり matches 田中 (list "2") and 山本 (list "1,2"). Joined
            // with "any", the result is four names.
            row("any: patterns only", {edit("namae1", "*藤*"), combo("clist1", "C", 1, 2, "肩こり")}, false,
                {"加藤次郎", "佐藤美穂", "田中一郎", "山本和子"});
            // slistn1 = 1 picks 山田 and 山本. The pattern *やま* is normalised to *ヤマ*, which both
            // readings match.
            row("all: list and pattern", {combo("slistn1", "C", 1, 1), edit("furigana1", "*やま*")}, true,
                {"山田花子", "山本和子"});
            row("all: sql and pattern narrow", {combo("kadouchk", "H", Checked), edit("furigana1", "ヤマ*")}, true,
                {"山田花子"});
            row("any: sql or pattern", {combo("kadouchk", "H", Unchecked), edit("namae1", "*美*")}, false,
                {"加藤次郎", "佐藤美穂", "山本和子"});
            row("date range", {edit("hizuke1", "2024/3/1", "2024/3/31")}, true, {"山田花子", "田中一郎"});
            row("date from", {edit("hizuke1", "2024/3/5", "")}, true, {"山田花子", "山本和子"});
            row("birthday range", {edit("birthday1", "S50/1/1", "H1/1/8")}, true, {"山田花子", "田中一郎"});
            row("birthday leap day", {edit("birthday1", "H12/2/29", "2000/2/29")}, true, {"佐藤美穂"});
            row("checked", {combo("kadouchk", "H", Checked)}, true, {"山田花子", "田中一郎", "佐藤美穂"});
            row("unchecked", {combo("kadouchk", "H", Unchecked)}, true, {"山本和子", "加藤次郎"});
            // Without stars the text must equal the whole name, so 山田 alone matches no one.
            row("whole text only", {edit("namae1", "山田")}, true, {});
            // The range 5 to 7 takes num1 values 5 and 7, which are 加藤 and 佐藤.
            row("number range", {edit("num1", "5", "7")}, true, {"加藤次郎", "佐藤美穂"});
        }
    }
    void fivePatients()
    {
        QFETCH(QString, engine);
        QFETCH(QList<ConditionEntry>, entries);
        QFETCH(bool, all);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPatients(m);
        const ExtractionConditions c = BuildExtractionConditions(m.db.session(), QStringLiteral("user_t"), entries, all);
        ExtractionRun run(m.db.session(), kWork);
        // The result of run is the number of hits, which must equal the number of names marked in
        // kWork.
        const int count = run.run(QStringLiteral("kkid"), c.condition, c.patternFields, QStringLiteral("user_t"),
                                  c.patternTexts, all);
        QCOMPARE(markedNames(m), expected);
        QCOMPARE(count, expected.size());
    }
};

QTEST_MAIN(TestExtractionConditions)
#include "tst_extraction_conditions_db.moc"
