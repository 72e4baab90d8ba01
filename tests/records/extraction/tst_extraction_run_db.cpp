// The extraction run on both engines: the search-text patterns as LIKE
// patterns (escaping, letter case, empty values), clist fields compared on
// their entry texts, all-must-match and one-match with an SQL condition,
// phone numbers in either digit width, NULL and empty texts, a work table
// left behind by a crash, and dropping the table; on PostgreSQL a run longer
// than the windows' statement limit, and one the server stalls under; a run
// given up mid-copy and at each later stage, and what it reports meanwhile;
// on SQLite the work table's file of its own; on PostgreSQL the key index
// left to the list's first need, and the table dropped in the background.

#include "support/ModuleFixture.h"

#include "core/data/SelectionLists.h"
#include "platform/db/DatabaseError.h"
#include "records/extraction/ExtractionList.h"
#include "records/extraction/ExtractionRun.h"
#include "platform/db/WorkDatabase.h"
#include "support/SilentServers.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <optional>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const QString kWork = QStringLiteral("tyusyutu_7");

// Seven patients; the clist1 entries 1 腰痛 and 2 肩こり.
void fillPractice(ConnectedModule &m)
{
    DbSession &s = m.db.session();
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('clist1', 1, '腰痛', '', '1', ?, 1)"), {true});
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('clist1', 2, '肩こり', '', '2', ?, 2)"), {true});
    struct Row { const char *name; bool active; const char *list; };
    const Row rows[] = {{"山田花子", true, "1"}, {"田中一郎", true, "2"}, {"山本和子", false, "1,2"},
                        {"", true, ""},          {"a_b", true, ""},      {"axb", false, ""},
                        {"Abc", true, ""}};
    for (const Row &r : rows)
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, kadouchk, clist1) VALUES (?, '', ?, ?)"),
               {QString::fromUtf8(r.name), r.active, QString::fromUtf8(r.list)});
    // Marks left in the records by hand: never a run's marks.
    s.exec(QStringLiteral("UPDATE user_t SET tyusyutuchk = ? WHERE kadouchk = ?"), {true, true});
    LoadSingleEtcList(QStringLiteral("clist1"));
}

QStringList markedNames(ConnectedModule &m)
{
    QStringList names;
    QSqlQuery q = m.db.session().exec(QStringLiteral("SELECT namae1 FROM ") + kWork
                                      + QStringLiteral(" WHERE tyusyutuchk = ? ORDER BY namae1"), {true});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QList<int> keysOf(QSqlQuery query)
{
    QList<int> keys;
    while (query.next())
        keys << query.value(0).toInt();
    return keys;
}

QList<int> keysOf(const ExtractionListing &listing)
{
    QList<int> keys;
    for (int i = 0; i < listing.size(); ++i)
        keys << listing.keyAt(i);
    return keys;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestExtractionRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void patterns_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name, const char *field, const char *text, QStringList expected) {
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name)))
                    << engine << QString::fromUtf8(field) << QString::fromUtf8(text) << sorted(expected);
            };
            row("contains", "namae1", "*田*", {"山田花子", "田中一郎"});
            row("ends with", "namae1", "*子", {"山田花子", "山本和子"});
            row("starts with", "namae1", "山*", {"山田花子", "山本和子"});
            row("equals", "namae1", "山田花子", {"山田花子"});
            row("underscore is a letter", "namae1", "a_b", {"a_b"});
            row("underscore inside", "namae1", "*_*", {"a_b"});
            row("percent is a letter", "namae1", "*%*", {});
            row("letter case counts", "namae1", "abc*", {});
            row("empty value never matches", "namae1", "*", {"Abc", "a_b", "axb", "山田花子", "山本和子", "田中一郎"});
            row("clist by entry texts", "clist1", "*腰*", {"山田花子", "山本和子"});
            row("clist equals the whole list", "clist1", "腰痛,肩こり", {"山本和子"});
        }
    }
    void patterns()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        ExtractionRun run(m.db.session(), kWork);
        const int count = run.run(QStringLiteral("kkid"), {}, {field}, QStringLiteral("user_t"), {text}, true);
        QCOMPARE(markedNames(m), expected);
        QCOMPARE(count, expected.size());
    }

    void conditionsAndModes_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine; };
            row("condition alone") << "kadouchk = ?" << QVariantList{false} << QStringList{} << QStringList{} << true
                                   << sorted({"山本和子", "axb"});
            row("all: first field only is not enough")
                << "" << QVariantList{} << QStringList{"namae1", "clist1"} << QStringList{"山*", "*肩*"} << true
                << QStringList{"山本和子"};
            row("all: condition and text") << "kadouchk = ?" << QVariantList{true} << QStringList{"namae1"}
                                           << QStringList{"*田*"} << true << sorted({"山田花子", "田中一郎"});
            row("one: either field") << "" << QVariantList{} << QStringList{"namae1", "clist1"}
                                     << QStringList{"*田*", "*肩*"} << false
                                     << sorted({"山田花子", "田中一郎", "山本和子"});
            row("one: condition or text") << "kadouchk = ?" << QVariantList{false} << QStringList{"namae1"}
                                          << QStringList{"a_b"} << false << sorted({"山本和子", "axb", "a_b"});
        }
    }
    void conditionsAndModes()
    {
        QFETCH(QString, engine);
        QFETCH(QString, condition);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, texts);
        QFETCH(bool, all);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        ExtractionRun run(m.db.session(), kWork);
        const int count = run.run(QStringLiteral("kkid"), {condition, values}, fields, QStringLiteral("user_t"), texts, all);
        QCOMPARE(markedNames(m), expected);
        QCOMPARE(count, expected.size());
        // The work table has the record table's columns, whatever their order.
        DbSession &s = m.db.session();
        QCOMPARE(sorted(s.columns(kWork)), sorted(s.columns(QStringLiteral("user_t"))));
    }

    // A table of an older layout whose memo allows NULL: a NULL memo is
    // never matched by a search text, as an empty one, yet a row meeting
    // the condition stays a hit in the one-match mode whatever its memo.
    void nullAndEmptyTexts_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("withCondition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QList<int>>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine;
            };
            row("all: condition and contains") << true << "*良*" << true << QList<int>{3};
            row("all: condition and any text") << true << "*" << true << QList<int>{3, 6};
            row("all: text alone") << false << "*良*" << true << QList<int>{3, 4};
            row("all: equals nothing") << false << "" << true << QList<int>{};
            row("one: condition keeps null and empty memos") << true << "*良*" << false << QList<int>{1, 2, 3, 4, 6};
            row("one: any text alone") << false << "*" << false << QList<int>{3, 4, 6};
        }
    }
    void nullAndEmptyTexts()
    {
        QFETCH(QString, engine);
        QFETCH(bool, withCondition);
        QFETCH(QString, text);
        QFETCH(bool, all);
        QFETCH(QList<int>, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("CREATE TABLE oldnote_t (noteid INTEGER PRIMARY KEY, kkid INTEGER NOT NULL, "
                              "chk INTEGER NOT NULL, memo1 TEXT, tyusyutuchk BOOLEAN)"));
        const QVariant null;
        const QVariantList memos{null, QStringLiteral(""), QStringLiteral("経過良好"), QStringLiteral("経過良好"), null,
                                 QStringLiteral("痛み軽減")};
        const QList<int> checked{1, 1, 1, 0, 0, 1};
        for (int i = 0; i < memos.size(); ++i)
            s.exec(QStringLiteral("INSERT INTO oldnote_t (noteid, kkid, chk, memo1, tyusyutuchk) VALUES (?, ?, ?, ?, ?)"),
                   {i + 1, i + 1, checked.at(i), memos.at(i), false});
        const SqlCondition condition =
            withCondition ? SqlCondition{QStringLiteral("chk = ?"), {1}} : SqlCondition{};
        ExtractionRun run(s, kWork);
        const int count = run.run(QStringLiteral("noteid"), condition, {QStringLiteral("memo1")},
                                  QStringLiteral("oldnote_t"), {text}, all);
        QList<int> marked;
        QSqlQuery q = s.exec(QStringLiteral("SELECT noteid FROM ") + kWork
                             + QStringLiteral(" WHERE tyusyutuchk = ? ORDER BY noteid"), {true});
        while (q.next())
            marked << q.value(0).toInt();
        QCOMPARE(marked, expected);
        QCOMPARE(count, expected.size());
    }

    // Giving up while the engine still copies stops the statement there and
    // rolls the run back: the work table of the run before is as it was, and
    // the session goes on.
    void givenUpWhileTheEngineCopies_data() { addEngineRows(); }
    void givenUpWhileTheEngineCopies()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        DbSession &s = m.db.session();
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"),
                         {QStringLiteral("山*")}, true),
                 2);
        // Each of the seven rows takes about half a second; the second report
        // comes while the engine works on the first.
        const SqlCondition slow = s.isPostgres()
            ? SqlCondition{QStringLiteral("pg_sleep(0.5)::text = ?"), {QString()}}
            : SqlCondition{QStringLiteral("(WITH RECURSIVE c(x) AS (SELECT kkid UNION ALL SELECT x + 1 FROM c "
                                          "WHERE x < kkid + ?) SELECT COUNT(*) FROM c) > 0"),
                           {4000000}};
        int reports = 0;
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(WorkCancelled, run.run(QStringLiteral("kkid"), slow, {}, QStringLiteral("user_t"), {},
                                                        true, [&](qint64, qint64) {
                                                            if (++reports == 2)
                                                                throw WorkCancelled();
                                                        }));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(reports, 2);
        QCOMPARE(markedNames(m), (QStringList{"山本和子", "山田花子"}));
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {}, QStringLiteral("user_t"), {}, true), 7);
    }

    // A large run is heard from the engine as it works: on SQLite the rows
    // as they are copied (their total not known yet), then each statement
    // after the copy (the index builds and the counts) part way through, the
    // figures only growing to the end, every one of them before the commit.
    // Given up at any stage, nothing of the run stays: the table of the run
    // before is as it was.
    void heardAndGivenUpAtEveryStage_data() { addEngineRows(); }
    void heardAndGivenUpAtEveryStage()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        constexpr int kRows = 150000; // past the counts kept and a server's indexes
        {
            // Seconds on a server even when the machine is quiet: not held
            // to the deadline of an answer.
            LongWorkScope filling(s);
            s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                  "SELECT i + 1 FROM n WHERE i < ?) SELECT i % 5000, 20200101 + i % 28 FROM n"),
                   {kRows});
        }
        ExtractionRun run(s, kWork);
        const QString key = QStringLiteral("sejyutuid");
        const QString table = QStringLiteral("sejyutu_t");
        const SqlCondition few{QStringLiteral("sejyutuid <= ?"), {3}};
        const SqlCondition all{QStringLiteral("timeline >= ?"), {0}};
        auto marked = [&] {
            return s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + kWork + QStringLiteral(" WHERE tyusyutuchk = ?"),
                            {true})
                .toInt();
        };
        QCOMPARE(run.run(key, few, {}, table, {}, true), 3);

        // Each report with whether it came inside the run's transaction.
        struct Report {
            qint64 done;
            qint64 total;
            bool inTransaction;
        };
        QList<Report> reports;
        QCOMPARE(run.run(key, all, {}, table, {}, true,
                         [&](qint64 done, qint64 total) {
                             reports << Report{done, total, s.transactionDepth() > 0};
                         }),
                 kRows);
        qint64 lastCount = 0;
        double lastShare = 0;
        bool midCopy = false;
        bool midStatement = false;
        std::optional<Report> lastInTransaction;
        std::optional<Report> firstAfterCommit;
        for (const auto &[done, total, inTransaction] : std::as_const(reports)) {
            if (total > 0 && inTransaction)
                lastInTransaction = Report{done, total, true};
            if (total > 0 && !inTransaction && !firstAfterCommit)
                firstAfterCommit = Report{done, total, false};
            if (total == 0) {
                QVERIFY(lastShare == 0 && done >= lastCount);
                lastCount = done;
                midCopy = midCopy || (done > 0 && done < kRows);
                continue;
            }
            const double share = double(done) / double(total);
            QVERIFY2(share >= lastShare, qPrintable(QStringLiteral("%1 of %2").arg(done).arg(total)));
            lastShare = share;
            midStatement = midStatement || done % kRows != 0;
        }
        QCOMPARE(lastShare, 1.0);
        QVERIFY(lastInTransaction);
        // The run ends at its commit on either engine: no pass over the
        // table after it, which Esc could only answer by dropping the table.
        QVERIFY2(!firstAfterCommit,
                 qPrintable(firstAfterCommit ? QStringLiteral("%1 of %2 after the commit")
                                                   .arg(firstAfterCommit->done)
                                                   .arg(firstAfterCommit->total)
                                             : QString()));
        if (!s.isPostgres()) {
            QVERIFY(midCopy);
            QVERIFY(midStatement);
        }

        // Given up at the first report that meets a stage (the nth time).
        struct Stage {
            const char *name;
            std::function<bool(qint64, qint64)> meets;
            int nth;
        };
        const Report last = *lastInTransaction;
        QList<Stage> stages{{"after the copy", [](qint64, qint64 t) { return t > 0; }, 1},
                            {"halfway", [](qint64 d, qint64 t) { return t > 0 && 2 * d >= t; }, 1},
                            {"before the commit",
                             [&](qint64 d, qint64 t) {
                                 return s.transactionDepth() > 0 && d == last.done && t == last.total;
                             },
                             1}};
        if (!s.isPostgres())
            stages << Stage{"copying", [](qint64 d, qint64 t) { return t == 0 && d > 0; }, 1};
        for (const Stage &stage : stages) {
            QCOMPARE(run.run(key, few, {}, table, {}, true), 3);
            int met = 0;
            QVERIFY_THROWS_EXCEPTION(WorkCancelled, run.run(key, all, {}, table, {}, true, [&](qint64 d, qint64 t) {
                if (stage.meets(d, t) && ++met == stage.nth)
                    throw WorkCancelled();
            }));
            QVERIFY2(s.hasTable(kWork) && marked() == 3, stage.name);
        }
        // The session goes on.
        QCOMPARE(run.run(key, few, {}, table, {}, true), 3);
    }

    // On SQLite the work table lives in a file of its own: the practice's
    // file does not grow by it (a table of that name left in the practice's
    // file is gone), and dropping it empties that file.
    void workTableInAFileOfItsOwn()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("CREATE TABLE ") + kWork + QStringLiteral(" (other INTEGER)"));
        const qint64 pages = s.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong();
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {}, QStringLiteral("user_t"), {}, true, [](qint64, qint64) {}), 7);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE name LIKE ?"),
                          {kWork + QStringLiteral("%")})
                     .toInt(),
                 0);
        QVERIFY(s.scalar(QStringLiteral("PRAGMA main.page_count")).toLongLong() <= pages);
        const QString file = WorkDatabaseFile(s, kWork);
        QVERIFY(!file.isEmpty());
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(markedNames(m).size(), 7);

        bool dropFlag = true;
        run.dropWorkTable(dropFlag);
        QVERIFY(!dropFlag);
        QVERIFY(!s.hasTable(kWork));
        QCOMPARE(QFileInfo(file).size(), 0);
        // The next run makes its table there again.
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {}, QStringLiteral("user_t"), {}, true), 7);
        QVERIFY(QFileInfo(file).size() > 0);
    }

    // A phone number stored in one digit width is found by a search typed
    // in the other, both ways, all-must-match or not.
    void phoneNumbersInEitherWidth_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine; };
            row("ascii typed, wide stored") << QStringLiteral("03-1234-*") << true << QStringList{"全角"};
            row("wide typed, ascii stored") << QStringLiteral("*５６７８") << true << QStringList{"半角"};
            row("wide typed, both") << QStringLiteral("０３*") << false << sorted({"全角", "半角"});
        }
    }
    void phoneNumbersInEitherWidth()
    {
        QFETCH(QString, engine);
        QFETCH(QString, text);
        QFETCH(bool, all);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, tel1) VALUES (?, '', ?)"),
               {QStringLiteral("全角"), QStringLiteral("０３－１２３４－９９９９")});
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, tel1) VALUES (?, '', ?)"),
               {QStringLiteral("半角"), QStringLiteral("03-8765-5678")});
        s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1, tel1) VALUES (?, '', ?)"),
               {QStringLiteral("別"), QStringLiteral("06-1111-2222")});
        ExtractionRun run(s, kWork);
        const int count = run.run(QStringLiteral("kkid"), {}, {QStringLiteral("tel1")}, QStringLiteral("user_t"),
                                  {text}, all);
        QCOMPARE(markedNames(m), expected);
        QCOMPARE(count, expected.size());
    }

    // Appointments hold ids of their own list (予約内容, clist2): a search
    // by its texts finds them by that list, not by the symptom list.
    void appointmentContentsByTheirOwnList_data() { addEngineRows(); }
    void appointmentContentsByTheirOwnList()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);   // the symptom list is the one loaded
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('clist2', 1, '初診', '', '', ?, 1)"), {true});
        s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES ('clist2', 2, '再診', '', '', ?, 2)"), {true});
        for (const char *contents : {"2", "1", "1,2"})
            s.exec(QStringLiteral("INSERT INTO yotei_t (namae1, clist2) VALUES (?, ?)"),
                   {QString::fromUtf8(contents), QString::fromUtf8(contents)});
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("yoteiid"), {}, {QStringLiteral("clist2")}, QStringLiteral("yotei_t"),
                         {QStringLiteral("*再診*")}, true),
                 2);
        QCOMPARE(markedNames(m), (QStringList{"1,2", "2"}));
        QCOMPARE(run.run(QStringLiteral("yoteiid"), {}, {QStringLiteral("clist2")}, QStringLiteral("yotei_t"),
                         {QStringLiteral("*腰*")}, true),
                 0);
    }

    void leftoverTableFromCrashAndDrop_data() { addEngineRows(); }
    void leftoverTableFromCrashAndDrop()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        // A crashed run left a table of another shape behind.
        m.db.session().exec(QStringLiteral("CREATE TABLE ") + kWork + QStringLiteral(" (other INTEGER)"));
        ExtractionRun run(m.db.session(), kWork);
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"),
                         {QStringLiteral("山*")}, true),
                 2);
        // A second run replaces the first one's table.
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {}, QStringLiteral("user_t"), {}, true), 7);

        bool dropFlag = true;
        run.dropWorkTable(dropFlag);
        QVERIFY(!dropFlag);
        QVERIFY(!m.db.session().hasTable(kWork));
        bool unset = false;
        run.dropWorkTable(unset);
        QVERIFY(!unset);
    }

    void runsPastTheWindowsStatementLimit()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        DbSession &s = m.db.session();
        s.setStatementTimeout(50);
        // Each of seven rows sleeps 20 ms: the copy outlasts the 50 ms limit.
        try {
            QCOMPARE(ExtractionRun(s, kWork).run(QStringLiteral("kkid"),
                                                 {QStringLiteral("pg_sleep(0.02)::text = ?"), {QString()}}, {},
                                                 QStringLiteral("user_t"), {}, true),
                     7);
        } catch (const DatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // The session keeps a limit afterwards.
        QVERIFY(s.scalar(QStringLiteral("SHOW statement_timeout")).toString() != QStringLiteral("0"));
    }

    // On a server a run of many hits builds the patient index, which the
    // list of hits with their patients reads in either grid (a patient's
    // hits too); one of fewer hits builds none, the one-grid list reading
    // them whole, and the list of patients builds it when it first reads
    // them. The index of hits by key follows when a list first looks hits
    // up so, the answers the same.
    void keyIndexWaitsForTheListsFirstNeed_data()
    {
        QTest::addColumn<int>("hits");
        QTest::addColumn<bool>("indexedByTheRun");
        QTest::newRow("thousands of hits") << 2000 << false;
        QTest::newRow("many hits") << int(kExtractionIndexFromRows) + 10 << true;
    }
    void keyIndexWaitsForTheListsFirstNeed()
    {
        QFETCH(int, hits);
        QFETCH(bool, indexedByTheRun);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        for (int i = 1; i <= 3; ++i)
            s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) VALUES (?, ?)"),
                   {QString::number(i), QStringLiteral("カ%1").arg(i)});
        {
            LongWorkScope filling(s);
            s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1) WITH RECURSIVE n(i) AS (SELECT 1 "
                                  "UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT i % 3 + 1, 20240101 + i % 28, "
                                  "i % 7 FROM n"),
                   {hits});
        }
        auto indexes = [&] {
            QStringList names;
            QSqlQuery q = s.exec(QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = ? ORDER BY 1"),
                                 {kWork});
            while (q.next())
                names << q.value(0).toString();
            return names;
        };
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {0}}, {},
                         QStringLiteral("sejyutu_t"), {}, true),
                 hits);
        const QStringList byPatient{kWork + QStringLiteral("_kkid")};
        QCOMPARE(indexes(), indexedByTheRun ? byPatient : QStringList());
        ExtractionList list(s, kWork);
        QCOMPARE(list.hitsWithPatient(3, {}).size(), hits);
        QCOMPARE(indexes(), indexedByTheRun ? byPatient : QStringList());
        QCOMPARE(list.patientsWithHits(3, {}).size(), 3);
        QCOMPARE(indexes(), byPatient);
        QCOMPARE(list.hitsOfPatient(3, {}, 2).size(),
                 s.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE kkid = ?"), {2}).toInt());
        QCOMPARE(indexes(), byPatient);
        QCOMPARE(list.hits(3, {}).size(), hits);
        QCOMPARE(indexes(), QStringList{kWork + QStringLiteral("_key")} + byPatient);
    }

    // On a server the work table is dropped on a connection of its own:
    // dropping it returns at once, even while something holds the table;
    // the next run is heard while it waits for that drop, and Esc gives it
    // up meanwhile.
    void serverDropGoesOnWhileTheNextRunIsHeard()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        kihon.extractionWorkTable = kWork;
        DbSession &s = m.db.session();
        ExtractionRun run(s, kWork);
        const QStringList fields{QStringLiteral("namae1")};
        const QStringList texts{QStringLiteral("山*")};
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, fields, QStringLiteral("user_t"), texts, true), 2);
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        other.begin();
        other.exec(QStringLiteral("LOCK TABLE ") + kWork + QStringLiteral(" IN ACCESS SHARE MODE"));
        bool dropFlag = true;
        DropWorkTable(s, kWork, dropFlag);
        QVERIFY(!dropFlag);

        int waits = 0;
        QVERIFY_THROWS_EXCEPTION(WorkCancelled,
                                 run.run(QStringLiteral("kkid"), {}, fields, QStringLiteral("user_t"), texts, true,
                                         [&](qint64 done, qint64 total) {
                                             if (done == 0 && total == 0 && ++waits == 3)
                                                 throw WorkCancelled();
                                         }));
        QCOMPARE(waits, 3);
        waits = 0;
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {}, QStringLiteral("user_t"), {}, true,
                         [&](qint64 done, qint64 total) {
                             // The drop goes once the other connection lets the table go.
                             if (done == 0 && total == 0 && ++waits == 3)
                                 other.rollback();
                         }),
                 7);
        QVERIFY(waits >= 3);
        QCOMPARE(markedNames(m).size(), 7);
    }

    // A server that stalls while the copy runs: the run is given up within
    // about the answer deadline (not when the stall ends), says the server
    // does not answer, and the previous result stays as it was; Esc amid
    // the stall is answered as soon (the cancel request waits on no one),
    // and the stall is said rather than the cancel, which never reached
    // the server.
    void stallGivesTheRunUp_data()
    {
        QTest::addColumn<bool>("esc");
        QTest::newRow("stall") << false;
        QTest::newRow("Esc amid the stall") << true;
    }
    void stallGivesTheRunUp()
    {
        QFETCH(bool, esc);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        StallingProxy proxy(m.db.params().host, m.db.params().port);
        DbParams params = m.db.params();
        params.host = QStringLiteral("127.0.0.1");
        params.port = proxy.port();
        params.answerDeadlineMs = 300;
        DbSession s;
        QVERIFY(s.open(params));
        ExtractionRun run(s, kWork);
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"),
                         {QStringLiteral("山*")}, true),
                 2);
        QElapsedTimer sinceStall;
        QString message;
        bool cancelled = false;
        try {
            run.run(QStringLiteral("kkid"), {QStringLiteral("pg_sleep(0.5)::text = ?"), {QString()}}, {},
                    QStringLiteral("user_t"), {}, true, [&](qint64, qint64) {
                        if (!sinceStall.isValid()) {
                            sinceStall.start();
                            proxy.stall(5000);
                        } else if (esc && sinceStall.elapsed() > 100) {
                            throw WorkCancelled();
                        }
                    });
        } catch (const DatabaseError &e) {
            message = e.message();
        } catch (const WorkCancelled &) {
            cancelled = true;
        }
        QVERIFY(sinceStall.isValid());
        QVERIFY(!cancelled);
        QVERIFY2(message.endsWith(kServerNoAnswer), qPrintable(message));
        QVERIFY2(sinceStall.elapsed() < 300 + 1000, qPrintable(QString::number(sinceStall.elapsed())));
        QVERIFY(s.linkLost());
        QCOMPARE(markedNames(m), (QStringList{"山本和子", "山田花子"}));
    }

    // On a server a small result goes without the work table's indexes and
    // statistics, and one of fewer hits than counts are kept for without them.
    // Either way the list's answers are those of the marked treatments: in
    // one grid with their patients, the patients once each, and one
    // patient's hits; where counts are kept, they are the marked ones.
    void smallAndLargeResultsAnswerAlike_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("hits");
        QTest::addColumn<bool>("counted");
        for (const QString &engine : engineNames()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" small, counted by the list"))) << engine << 30 << false;
            QTest::newRow(qPrintable(engine + QStringLiteral(" small, counts kept"))) << engine << 30 << true;
            QTest::newRow(qPrintable(engine + QStringLiteral(" large, counts kept")))
                << engine << int(kExtractionIndexFromRows) + 30 << true;
        }
    }
    void smallAndLargeResultsAnswerAlike()
    {
        QFETCH(QString, engine);
        QFETCH(int, hits);
        QFETCH(bool, counted);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        DbSession &s = m.db.session();
        // Patients read in the reverse order of their keys, a dozen for a
        // small result, a thousand for a large one (a hundred hits each, as
        // a practice would have them); the hits spread over them, days and
        // times, and as many treatments of the year before that are no hits.
        const int patients = hits > 1000 ? 1000 : 12;
        {
            // Hundreds of thousands of rows for a large result: not held to
            // the deadline of an answer.
            LongWorkScope filling(s);
            s.exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) WITH RECURSIVE n(i) AS "
                                  "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "SELECT CAST(i AS TEXT), 'カ' || CAST(10000 - i AS TEXT) FROM n"),
                   {patients});
            s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, gikoku1, num1) WITH RECURSIVE n(i) AS "
                                  "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT i % ? + 1, "
                                  "CASE WHEN i <= ? THEN 20240101 + i % 28 ELSE 20230101 END, "
                                  "CASE WHEN i % 5 = 0 THEN NULL ELSE 900 + i % 7 END, i FROM n"),
                   {2 * hits, patients, hits});
        }
        ExtractionRun run(s, kWork, counted ? 0 : kExtractionCountsKeptFromRows);
        QCOMPARE(run.run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {20240101}}, {},
                         QStringLiteral("sejyutu_t"), {}, true),
                 hits);
        const std::optional<ExtractionCounts> kept = KeptExtractionCounts(s, kWork);
        QCOMPARE(bool(kept), counted);
        // A server's run of many hits leaves the patients to the list of
        // patients, which counts and keeps them at its first open.
        const bool leftToList = engine == u"postgres" && hits >= kExtractionIndexFromRows;
        if (kept) {
            QCOMPARE(kept->keyField, QStringLiteral("sejyutuid"));
            QCOMPARE(kept->hits, hits);
            QCOMPARE(kept->patients, leftToList ? kExtractionPatientsUncounted : patients);
        }

        ExtractionList list(s, kWork);
        const QString hitsInOrder = QStringLiteral(
            "SELECT sejyutu_t.sejyutuid FROM sejyutu_t INNER JOIN user_t ON sejyutu_t.kkid = user_t.kkid "
            "WHERE sejyutu_t.timeline >= ? ORDER BY user_t.furigana1, sejyutu_t.timeline, "
            "COALESCE(sejyutu_t.gikoku1, -1), sejyutu_t.sejyutuid");
        QCOMPARE(keysOf(list.hitsWithPatient(3, {QStringLiteral("num1")})), keysOf(s.exec(hitsInOrder, {20240101})));
        QCOMPARE(keysOf(list.patientsWithHits(3, {QStringLiteral("namae1")})),
                 keysOf(s.exec(QStringLiteral("SELECT kkid FROM user_t ORDER BY furigana1"))));
        if (kept)
            QCOMPARE(KeptExtractionCounts(s, kWork)->patients, patients);
        QList<int> ofPatient;
        for (const ExtractionListRow &row : list.hitsOfPatient(3, {QStringLiteral("num1")}, 5))
            ofPatient << row.id.toInt();
        QCOMPARE(ofPatient, keysOf(s.exec(QStringLiteral("SELECT sejyutuid FROM sejyutu_t WHERE kkid = ? AND "
                                                         "timeline >= ? ORDER BY timeline, COALESCE(gikoku1, -1), "
                                                         "sejyutuid"),
                                          {5, 20240101})));
        // A patient deleted meanwhile is no patient with hits, its hits still hits.
        s.exec(QStringLiteral("DELETE FROM user_t WHERE kkid = ?"), {patients});
        run.run(QStringLiteral("sejyutuid"), {QStringLiteral("timeline >= ?"), {20240101}}, {},
                QStringLiteral("sejyutu_t"), {}, true);
        if (counted)
            QCOMPARE(KeptExtractionCounts(s, kWork)->hits, hits);
        QCOMPARE(ExtractionList(s, kWork).patientsWithHits(3, {QStringLiteral("namae1")}).size(), patients - 1);
        if (counted)
            QCOMPARE(KeptExtractionCounts(s, kWork)->patients, patients - 1);
    }

    // Where a search text still decides the marks after the copy, the kept
    // counts are those of the marked rows alone: three patients' treatments
    // copied, two or one of them hits.
    void keptCountsOfTheMarkedRows_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("patients");
        QTest::addColumn<int>("filler");
        for (const QString &engine : engineNames())
            for (const int filler : {0, int(kExtractionIndexFromRows)}) {
                const QString size = filler ? QStringLiteral(", indexed") : QString();
                QTest::newRow(qPrintable(engine + QStringLiteral(" one: condition or memo") + size))
                    << engine << QStringLiteral("memo1") << QStringLiteral("*良*") << false << 2 << filler;
                QTest::newRow(qPrintable(engine + QStringLiteral(" all: condition and clist") + size))
                    << engine << QStringLiteral("clist1") << QStringLiteral("*腰*") << true << 1 << filler;
            }
    }
    void keptCountsOfTheMarkedRows()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, all);
        QFETCH(int, patients);
        QFETCH(int, filler);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        DbSession &s = m.db.session();
        // Patient 1 this year; patients 2 and 3 the year before, 2 with a
        // memo and the entry 腰痛, 3 with 肩こり.
        const QList<QVariantList> rows{{1, 20240101, QString(), QString()},
                                       {2, 20230101, QStringLiteral("経過良好"), QStringLiteral("1")},
                                       {3, 20230101, QString(), QStringLiteral("2")}};
        for (const QVariantList &row : rows)
            s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, memo1, clist1) VALUES (?, ?, ?, ?)"), row);
        // Enough more of patient 1's treatments this year for the run to
        // index its table and count the patients through the index: hits
        // where the condition alone decides, copied but unmarked where the
        // entry must match too.
        if (filler > 0) {
            LongWorkScope filling(s);
            s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline) WITH RECURSIVE n(i) AS "
                                  "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT 1, 20240102 FROM n"),
                   {filler});
        }
        const SqlCondition condition = all ? SqlCondition{QStringLiteral("timeline >= ?"), {20230101}}
                                           : SqlCondition{QStringLiteral("timeline >= ?"), {20240101}};
        const int hits = ExtractionRun(s, kWork, 0).run(QStringLiteral("sejyutuid"), condition, {field},
                                                       QStringLiteral("sejyutu_t"), {text}, all);
        QCOMPARE(hits, patients + (all ? 0 : filler));
        const std::optional<ExtractionCounts> kept = KeptExtractionCounts(s, kWork);
        QVERIFY(kept);
        QCOMPARE(kept->hits, hits);
        // Left to the list of patients by a server's run of many hits.
        QCOMPARE(kept->patients, engine == u"postgres" && filler ? kExtractionPatientsUncounted : patients);
        QCOMPARE(ExtractionList(s, kWork).patientsWithHits(3, {}).size(), patients);
        QCOMPARE(KeptExtractionCounts(s, kWork)->patients, patients);
    }

    // A work table whose counts cannot be kept beside it (on a server a name
    // of 63 letters leaves no room for "_counts": the counts table would be
    // the work table itself) still holds the run's hits, and the list
    // counts them for itself.
    void countsThatCannotBeKept_data() { addEngineRows(); }
    void countsThatCannotBeKept()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        DbSession &s = m.db.session();
        const QString longName = QStringLiteral("tyusyutu_") + QString(54, u'x');
        QCOMPARE(longName.size(), 63);
        ExtractionRun run(s, longName, 0);
        for (int repeat = 0; repeat < 2; ++repeat)
            QCOMPARE(run.run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"),
                             {QStringLiteral("山*")}, true),
                     2);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + longName + QStringLiteral(" WHERE tyusyutuchk = ?"),
                          {true})
                     .toInt(),
                 2);
        QCOMPARE(ExtractionList(s, longName).hits(1, {QStringLiteral("namae1")}).size(), 2);
    }

    // An error of the server amid the statements sent together rolls the
    // run back: the table of the run before stands, and the session's own
    // statements and the next run go on.
    void serverErrorAmidTheRun()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        DbSession &s = m.db.session();
        ExtractionRun run(s, kWork, 0);
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {QStringLiteral("namae1")}, QStringLiteral("user_t"),
                         {QStringLiteral("山*")}, true),
                 2);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run.run(QStringLiteral("kkid"), {QStringLiteral("1 / (kkid - kkid) = ?"), {1}},
                                                        {}, QStringLiteral("user_t"), {}, true));
        QCOMPARE(markedNames(m), (QStringList{"山本和子", "山田花子"}));
        QCOMPARE(KeptExtractionCounts(s, kWork)->hits, 2);
        QCOMPARE(run.run(QStringLiteral("kkid"), {}, {}, QStringLiteral("user_t"), {}, true), 7);
    }

    void refusedNames_data() { addEngineRows(); }
    void refusedNames()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
        fillPractice(m);
        // A work-table name from the settings never reaches a lasting table.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ExtractionRun(m.db.session(), QStringLiteral("user_t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ExtractionRun(m.db.session(), QStringLiteral("x; DROP TABLE user_t")));
        ExtractionRun run(m.db.session(), kWork);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run.run(QStringLiteral("kkid"), {}, {QStringLiteral("nosuch")},
                                                        QStringLiteral("user_t"), {QStringLiteral("a")}, true));
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt(), 7);
    }
};

QTEST_MAIN(TestExtractionRun)
#include "tst_extraction_run_db.moc"
