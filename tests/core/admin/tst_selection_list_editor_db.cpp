// The list editor on both engines: what one registration writes, that a
// failure writes nothing and a retry no duplicates, two computers adding to
// one list at once, the unique ids an existing database is given, a
// correction made on another computer meanwhile kept, and the window driven
// by its keys.
#include "support/WindowFixture.h"
#include "support/StandInWindows.h"

#include "core/admin/SelectionListEditor.h"
#include "core/admin/SelectionListEditorQueries.h"
#include "core/admin/SelectionListEditorWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/ListEditorRequest.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/db/Schema.h"

#include <QAction>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// The list most tests edit; slistn8 serves as a neighbouring list that registrations must leave
// untouched.
const QString kList = QStringLiteral("slistn9");
const QString kPc = QStringLiteral("PC1");

// Uses aid 0 and the caption 保険(name), which the window shows as its title.
ListEditorRequest listRequest(const QString &name = kList)
{
    return ListEditorRequest::forMenuItem(name, 0, QStringLiteral("保険(") + name + u')');
}

// Requests the mlistb1 list for one aid; its rows are stored in mlistb_t under that aid, as the
// test of aid 77 reads back.
ListEditorRequest detailRequest(int aid)
{
    return ListEditorRequest::forMenuItem(QStringLiteral("mlistb1"), aid, QStringLiteral("施術A"));
}

// The row is added with empty furi and chk true; key defaults to empty.
void addEntry(DbSession &s, const QString &fi, int id, const QString &str, int sortno, const QString &key = {})
{
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, '', ?, ?, ?)"),
           {fi, id, str, key, true, sortno});
}

// id, str, sortno of the list's rows by sortno, then idno.
QStringList listRows(DbSession &s, const QString &fi = kList)
{
    // Rows come as "id:str:sortno", sorted by sortno and then idno, so rows with equal sort
    // numbers still come out in a fixed order.
    QStringList rows;
    QSqlQuery q = s.exec(QStringLiteral("SELECT id, str, sortno FROM etc_t WHERE fi = ? ORDER BY sortno, idno"), {fi});
    while (q.next())
        rows << QStringLiteral("%1:%2:%3").arg(q.value(0).toInt()).arg(q.value(1).toString()).arg(q.value(2).toInt());
    return rows;
}

// Reads s1 of a computer's 定義設定 row; after a registration the tests expect "select" for the other
// computers and an empty value for the one that registered.
QString mailboxOf(DbSession &s, const QString &computer)
{
    return s.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = '定義設定' AND s = ?"), {computer}).toString();
}

// Gives PC2 a 定義設定 row with an empty s1, so the notice a registration leaves there can be seen.
void addOtherComputer(DbSession &s)
{
    s.exec(QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('定義設定', 'PC2', '')"));
}

// Makes every update of set_t fail, as a broken last statement would.
void breakNotices(DbSession &s)
{
    // Both branches abort every UPDATE of set_t with 'forced'; PostgreSQL needs a trigger
    // function, while SQLite raises the error in the trigger body.
    if (s.isPostgres()) {
        s.exec(QStringLiteral("CREATE FUNCTION fail_notice() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'forced'; END $$ "
                              "LANGUAGE plpgsql"));
        s.exec(QStringLiteral("CREATE TRIGGER fail_notice BEFORE UPDATE ON set_t FOR EACH ROW EXECUTE FUNCTION fail_notice()"));
    } else {
        s.exec(QStringLiteral("CREATE TRIGGER fail_notice BEFORE UPDATE ON set_t BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    }
}

void mendNotices(DbSession &s)
{
    // PostgreSQL's DROP TRIGGER must name the table, but SQLite's must not.
    s.exec(s.isPostgres() ? QStringLiteral("DROP TRIGGER fail_notice ON set_t") : QStringLiteral("DROP TRIGGER fail_notice"));
}

} // namespace

// Each test opens its own module claimed by PC1; init sets the fixture's clock to 2024-06-10.
class TestSelectionListEditor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> m_fixture;

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    // The rows' states, numbers and speech as the operator edits, without a database.
    void editsAndStates()
    {
        SelectionListEditor e(listRequest());
        ListEditorRow none{1, 0, {}, QStringLiteral("登録なし"), {}, 0, true, 1};
        ListEditorRow a{2, 1, {}, QStringLiteral("社保"), QStringLiteral("S"), 0, true, 2};
        ListEditorRow b{3, 2, {}, QStringLiteral("国保"), {}, 0, false, 3};
        e.load({none, a, b});
        // When 登録なし leads the list it is numbered 0 and locked: it cannot be corrected, deleted,
        // shown or hidden, or given an access key.
        QVERIFY(e.leadingNone());
        QCOMPARE(e.numberText(1), QStringLiteral("0"));
        QCOMPARE(e.numberText(2), QStringLiteral("1"));
        QVERIFY(!e.canCorrect(1, 1));
        QVERIFY(!e.canDelete(1));
        QVERIFY(!e.toggleShown(1));
        QVERIFY(!e.setAccessKey(1, u'K'));
        QCOMPARE(e.rowText(QStringLiteral("ｳｴﾊｼ "), 1, 0), QStringLiteral("ｳｴﾊｼ  登録なし"));
        QCOMPARE(e.rowText(QString(), 2, 0), QStringLiteral("1 名前 社保 表示  ﾁｪｯｸ  ｱｸｾｽｷｰ S"));
        // Column 3 is the access key; row 3 has none, so it is said as ﾅｼ.
        QCOMPARE(e.rowText(QString(), 3, 3), QStringLiteral(" ｱｸｾｽｷｰ ﾅｼ "));
        // 訂正 only in text columns.
        QVERIFY(e.canCorrect(2, 1));
        QVERIFY(!e.canCorrect(2, 2));
        QVERIFY(!e.canCorrect(2, 3));
        // The move targets offered for row 3 leave out the leading 登録なし row.
        QCOMPARE(e.moveList(3), QStringLiteral("社保 の上,国保 現在の位置"));
        QVERIFY(!e.changed());

        // 削除 cycle: a stored row is marked, then taken back as 既存.
        QCOMPARE(e.deleteWord(2), QStringLiteral("削除"));
        e.applyDelete(2);
        QCOMPARE(e.cellText(2, 4), QStringLiteral("削除"));
        QVERIFY(!e.setAccessKey(2, u'X'));
        QCOMPARE(e.deleteWord(2), QStringLiteral("削除クリア"));
        e.applyDelete(2);
        QCOMPARE(e.cellText(2, 4), QStringLiteral("既存"));

        // A new row is cleared away, not marked.
        const int added = e.add(QStringLiteral("自費"));
        QCOMPARE(added, 4);
        QCOMPARE(e.deleteWord(added), QStringLiteral("行クリア"));
        QCOMPARE(e.applyDelete(added), 3);
        QCOMPARE(e.rowCount(), 3);
    }

    void onlyNewRowGoesBackToPlaceholder_data() { addEngineRows(); }
    void onlyNewRowGoesBackToPlaceholder()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        // With no rows stored for aid 77, the list loads as a single placeholder row numbered 未登録.
        SelectionListEditor e(detailRequest(77));
        e.load(listeditorqueries::load(m.db.session(), e.request()));
        QVERIFY(e.isPlaceholder());
        QCOMPARE(e.numberText(1), QStringLiteral("未登録"));
        QVERIFY(!e.canDelete(1));
        QCOMPARE(e.add(QStringLiteral("肩")), 1);
        // Clearing the only new row brings the placeholder back and leaves nothing to write.
        QCOMPARE(e.applyDelete(1), 1);
        QVERIFY(e.isPlaceholder());
        QCOMPARE(e.numberText(1), QStringLiteral("未登録"));
        QVERIFY(e.writes().isEmpty());
        // Added again and stored: the placeholder is replaced, the first id is 1.
        e.add(QStringLiteral("腰"));
        // Column 2 is an amount: the full-width "１，５００円" is read as the number 1500 and stored in
        // kingaku.
        QVERIFY(e.correct(1, 2, QStringLiteral("１，５００円")));
        listeditorqueries::store(m.db.session(), e.request(), e.writes(), kPc);
        const auto row = m.db.session().firstRow(QStringLiteral("SELECT id, str, kingaku, sortno FROM mlistb_t WHERE aid = 77"));
        QVERIFY(row);
        QCOMPARE(row->value(0).toInt(), 1);
        QCOMPARE(row->value(1).toString(), QStringLiteral("腰"));
        QCOMPARE(row->value(2).toInt(), 1500);
        QCOMPARE(row->value(3).toInt(), 1);
    }

    // What registrations write: every stored row updated with sort numbers
    // 2, 4, 6 …, new rows inserted with the next ids, deletions last; the
    // leading 登録なし entry never written; texts stored as typed.
    void writeTable_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("expected");
        for (const QString &engine : engineNames()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" three stored, one added")))
                << engine << QStringLiteral("add")
                << QStringList{"1:社保:2", "2:国保:4", "5:自費:6", "6:O'Brien, \"整体\":7"};
            QTest::newRow(qPrintable(engine + QStringLiteral(" corrected, deleted, cleared")))
                << engine << QStringLiteral("correct-delete-clear")
                << QStringList{"1:社保本人:2", "2:国保:4", "5:自費:6"};
            QTest::newRow(qPrintable(engine + QStringLiteral(" deleted"))) << engine << QStringLiteral("delete")
                                                                          << QStringList{"1:社保:2", "5:自費:4"};
            QTest::newRow(qPrintable(engine + QStringLiteral(" moved"))) << engine << QStringLiteral("move")
                                                                        << QStringList{"5:自費:2", "1:社保:4", "2:国保:6"};
            QTest::newRow(qPrintable(engine + QStringLiteral(" leading none kept")))
                << engine << QStringLiteral("none") << QStringList{"0:登録なし:9", "1:社保:11", "2:国保:13", "5:自費:15"};
        }
    }
    void writeTable()
    {
        QFETCH(QString, engine);
        QFETCH(QString, edit);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addOtherComputer(s);
        if (edit == u"none")
            addEntry(s, kList, 0, QStringLiteral("登録なし"), 9);
        addEntry(s, kList, 1, QStringLiteral("社保"), 10);
        addEntry(s, kList, 2, QStringLiteral("国保"), 11);
        addEntry(s, kList, 5, QStringLiteral("自費"), 12);
        addEntry(s, QStringLiteral("slistn8"), 9, QStringLiteral("他のリスト"), 1);
        SelectionListEditor e(listRequest());
        e.load(listeditorqueries::load(s, e.request()));
        // The first editable row is 2 when 登録なし leads.
        const int first = e.leadingNone() ? 2 : 1;
        if (edit == u"add") {
            e.add(QStringLiteral("O'Brien, \"整体\""));
        } else if (edit == u"correct-delete-clear") {
            QVERIFY(e.correct(first, 1, QStringLiteral("社保本人")));
            e.applyDelete(first);
            e.applyDelete(first);
        } else if (edit == u"delete") {
            e.applyDelete(first + 1);
        } else if (edit == u"move") {
            // move returns the row the entry landed on.
            QCOMPARE(e.move(first + 2, 1), first);
        }
        if (edit == u"none") {
            // Nothing changed but the registration still rewrites the order.
            QCOMPARE(e.writes().size(), 3);
        }
        // store returns the ids it gave to inserted rows, so it is empty when nothing was added.
        const QList<int> ids = listeditorqueries::store(s, e.request(), e.writes(), kPc);
        QCOMPARE(ids, edit == u"add" ? QList<int>{6} : QList<int>{});
        QCOMPARE(listRows(s), expected);
        QCOMPARE(listRows(s, QStringLiteral("slistn8")), QStringList{"9:他のリスト:1"});
        // The registration leaves "select" in every other computer's s1 and leaves its own
        // computer's empty.
        QCOMPARE(mailboxOf(s, QStringLiteral("PC2")), QStringLiteral("select"));
        QCOMPARE(mailboxOf(s, kPc), QString());
    }

    // A failure in the last statement (the notice) leaves nothing written;
    // the same registration tried again writes each row once.
    void failureLeavesNothingAndRetryWritesOnce_data() { addEngineRows(); }
    void failureLeavesNothingAndRetryWritesOnce()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addOtherComputer(s);
        addEntry(s, kList, 1, QStringLiteral("社保"), 1);
        addEntry(s, kList, 2, QStringLiteral("国保"), 2);
        SelectionListEditor e(listRequest());
        e.load(listeditorqueries::load(s, e.request()));
        e.add(QStringLiteral("自費"));
        e.add(QStringLiteral("労災"));
        e.correct(1, 1, QStringLiteral("社保家族"));
        e.applyDelete(2);
        const QStringList before = listRows(s);
        // With the trigger in place, the closing update of set_t fails after the list rows have
        // been written.
        breakNotices(s);
        try {
            listeditorqueries::store(s, e.request(), e.writes(), kPc);
            QFAIL("the registration should have failed");
        } catch (const DatabaseError &error) {
            // The error reports a rollback, and listRows then shows the earlier writes were undone
            // together.
            QVERIFY2(error.message().startsWith(QStringLiteral("ロールバックしました:")), qPrintable(error.message()));
        }
        QCOMPARE(listRows(s), before);
        mendNotices(s);
        // The retry gives the two new rows ids 3 and 4, next after the stored 2, with nothing left
        // from the failed attempt.
        QCOMPARE(listeditorqueries::store(s, e.request(), e.writes(), kPc), (QList<int>{3, 4}));
        QCOMPARE(listRows(s), (QStringList{"1:社保家族:2", "3:自費:3", "4:労災:4"}));
        QCOMPARE(mailboxOf(s, QStringLiteral("PC2")), QStringLiteral("select"));
    }

    // A correction of an entry another computer deleted meanwhile stores
    // nothing of the registration and says why; an amount the column cannot
    // hold is refused before it is taken, never cut.
    void goneEntryAndHugeAmount_data() { addEngineRows(); }
    void goneEntryAndHugeAmount()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addEntry(s, kList, 1, QStringLiteral("社保"), 1);
        addEntry(s, kList, 2, QStringLiteral("国保"), 2);
        SelectionListEditor e(listRequest());
        e.load(listeditorqueries::load(s, e.request()));
        e.add(QStringLiteral("自費"));
        QVERIFY(e.correct(1, 1, QStringLiteral("社保家族")));
        // Deleted on the same session to stand in for another computer, after the editor has
        // loaded the rows.
        s.exec(QStringLiteral("DELETE FROM etc_t WHERE fi = ? AND id = 1"), {kList}); // another computer
        const QStringList before = listRows(s);
        // The correction of the vanished id 1 throws ListEntryGone, and the new 自費 row is not
        // inserted either.
        QVERIFY_THROWS_EXCEPTION(listeditorqueries::ListEntryGone,
                                 listeditorqueries::store(s, e.request(), e.writes(), kPc));
        QCOMPARE(listRows(s), before);

        // … nor does a deletion of an entry another computer deleted first.
        SelectionListEditor r(listRequest());
        r.load(listeditorqueries::load(s, r.request()));
        QCOMPARE(r.row(1).str, QStringLiteral("国保"));
        r.applyDelete(1);
        r.add(QStringLiteral("労災"));
        // An empty string back from runOnAnotherComputer means the statement ran.
        QCOMPARE(test::runOnAnotherComputer(m.db.params(), QStringLiteral("DELETE FROM etc_t WHERE fi = ? AND id = 2"),
                                            {kList}),
                 QString());
        QVERIFY_THROWS_EXCEPTION(listeditorqueries::ListEntryGone,
                                 listeditorqueries::store(s, r.request(), r.writes(), kPc));
        // The list stays empty: neither the deletion nor the added 労災 took effect.
        QVERIFY(listRows(s).isEmpty());

        SelectionListEditor d(detailRequest(77));
        d.load(listeditorqueries::load(s, d.request()));
        // "２，１４７，４８３，６４７円" reads as 2147483647, the largest 32-bit int, and is accepted;
        // 2147483648 and more are refused before being taken.
        QCOMPARE(d.refusalOf(false, 2, QStringLiteral("２，１４７，４８３，６４７円")), QString());
        QVERIFY(!d.refusalOf(false, 2, QStringLiteral("2147483648")).isEmpty());
        QVERIFY(!d.refusalOf(false, 2, QStringLiteral("12345678901")).isEmpty());
        // Column 1 is text, so a long run of digits is accepted there.
        QCOMPARE(d.refusalOf(false, 1, QStringLiteral("12345678901")), QString()); // a text, not an amount
    }

    // Another computer corrects the list between opening and 登録: what it
    // corrected stays unless this registration corrected the same value,
    // which stores nothing and names the entry.
    void correctionsElsewhereStay_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QStringList>("expected");
        // The three statements another computer runs between this editor's load and its
        // registration.
        const QString otherName = QStringLiteral("UPDATE etc_t SET str = '国保(変更)' WHERE fi = ? AND id = 2");
        const QString sameName = QStringLiteral("UPDATE etc_t SET str = '社保(変更)' WHERE fi = ? AND id = 1");
        const QString shownOff = QStringLiteral("UPDATE etc_t SET chk = false WHERE fi = ? AND id = 1");
        for (const QString &engine : engineNames()) {
            QTest::addRow("%s another entry", qPrintable(engine))
                << engine << QStringLiteral("correct") << otherName
                << QStringList{"1:社保本人:2", "2:国保(変更):4", "5:自費:6"};
            QTest::addRow("%s another column", qPrintable(engine))
                << engine << QStringLiteral("shown") << sameName
                << QStringList{"1:社保(変更):2", "2:国保:4", "5:自費:6"};
            QTest::addRow("%s moved", qPrintable(engine))
                << engine << QStringLiteral("move") << otherName
                << QStringList{"5:自費:2", "1:社保:4", "2:国保(変更):6"};
            // Both sides changed str of id 1, so the registration is refused and the sort numbers
            // stay 10, 11, 12 as read.
            QTest::addRow("%s same value", qPrintable(engine))
                << engine << QStringLiteral("correct") << sameName
                << QStringList{"1:社保(変更):10", "2:国保:11", "5:自費:12"};
            // Both sides changed chk of id 1, which is a conflict too.
            QTest::addRow("%s same check box", qPrintable(engine))
                << engine << QStringLiteral("shown") << shownOff << QStringList{"1:社保:10", "2:国保:11", "5:自費:12"};
        }
    }
    void correctionsElsewhereStay()
    {
        QFETCH(QString, engine);
        QFETCH(QString, edit);
        QFETCH(QString, elsewhere);
        QFETCH(QStringList, expected);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addOtherComputer(s);
        addEntry(s, kList, 1, QStringLiteral("社保"), 10);
        addEntry(s, kList, 2, QStringLiteral("国保"), 11);
        addEntry(s, kList, 5, QStringLiteral("自費"), 12);
        SelectionListEditor e(listRequest());
        e.load(listeditorqueries::load(s, e.request()));
        if (edit == u"correct")
            QVERIFY(e.correct(1, 1, QStringLiteral("社保本人")));
        else if (edit == u"shown")
            QVERIFY(e.toggleShown(1));
        else
            QCOMPARE(e.move(3, 1), 1);
        QCOMPARE(runOnAnotherComputer(m.db.params(), elsewhere, {kList}), QString());
        // A registration refused leaves the sort numbers as they were read.
        const bool conflict = expected.first().endsWith(QStringLiteral(":10"));
        QString refusal;
        try {
            listeditorqueries::store(s, e.request(), e.writes(), kPc);
        } catch (const DatabaseError &error) {
            refusal = error.message();
        }
        QCOMPARE(listRows(s), expected);
        const bool shown = s.scalar(QStringLiteral("SELECT chk FROM etc_t WHERE fi = ? AND id = 1"), {kList}).toBool();
        if (conflict) {
            QVERIFY2(refusal.contains(QStringLiteral("「社保」")), qPrintable(refusal));
            // chk of id 1 ends false only in the shown cases: set by the other computer in the
            // conflict and by this one otherwise.
            QCOMPARE(shown, edit != u"shown");
            // A refused registration leaves no notice for PC2.
            QCOMPARE(mailboxOf(s, QStringLiteral("PC2")), QString());
        } else {
            QCOMPARE(refusal, QString());
            QCOMPARE(shown, edit != u"shown");
            QCOMPARE(mailboxOf(s, QStringLiteral("PC2")), QStringLiteral("select"));
        }
    }

    // Two computers adding to one list at the same moment: every entry
    // stored once, every id distinct, no registration failing.
    void twoComputersAddAtOnce_data() { addEngineRows(); }
    // Two threads act as two computers, each with its own session on the same database.
    void twoComputersAddAtOnce()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        const DbParams params = m.db.params();
        const ListEditorRequest request = listRequest();
        constexpr int kEach = 8;
        std::atomic<int> failures{0};
        std::atomic<bool> go{false};
        auto computer = [&](const QString &name) {
            DbSession session;
            if (!session.open(params)) {
                ++failures;
                return;
            }
            // Both threads wait for go so that their inserts overlap.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                ListEditorRow row;
                row.str = name + QString::number(i);
                row.state = ListRowState::New;
                try {
                    // Each store inserts one new row, with sort number i + 1, under the thread's
                    // computer name.
                    listeditorqueries::store(session, request, {ListWrite{ListWrite::Insert, row, i + 1}}, name);
                } catch (const DatabaseError &) {
                    ++failures;
                }
            }
            session.close();
        };
        std::thread a(computer, QStringLiteral("PCA"));
        std::thread b(computer, QStringLiteral("PCB"));
        go = true;
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
        DbSession &s = m.db.session();
        // Sixteen rows with sixteen distinct ids and a highest id of 16 means the ids are exactly
        // 1 to 16, without gaps or repeats.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM etc_t WHERE fi = ?"), {kList}).toInt(), 2 * kEach);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(DISTINCT id) FROM etc_t WHERE fi = ?"), {kList}).toInt(), 2 * kEach);
        QCOMPARE(s.scalar(QStringLiteral("SELECT MAX(id) FROM etc_t WHERE fi = ?"), {kList}).toInt(), 2 * kEach);
    }

    // A database made before the unique index: entries sharing an id get
    // new ones (the first keeps it) and the index is added.
    void existingDatabaseGetsUniqueIds_data() { addEngineRows(); }
    void existingDatabaseGetsUniqueIds()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        // The unique indexes are dropped after the tables are made, so the duplicate ids below can
        // be stored as an older database could hold them.
        schema::createLastingTables(s);
        s.exec(QStringLiteral("DROP INDEX etc_t_list_id"));
        s.exec(QStringLiteral("DROP INDEX mlistb_t_list_id"));
        addEntry(s, kList, 1, QStringLiteral("最初"), 1);
        addEntry(s, kList, 1, QStringLiteral("二番目"), 2);
        addEntry(s, kList, 2, QStringLiteral("別"), 3);
        addEntry(s, QStringLiteral("slistn8"), 1, QStringLiteral("他"), 1);
        // Two mlistb_t rows share id 4 under aid 3.
        s.exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, sortno) VALUES (3, 4, 'a', 1), (3, 4, 'b', 2)"));
        // ensureIndexes returns how many indexes it added.
        QVERIFY(schema::ensureIndexes(s) >= 2);
        // Of the two rows sharing id 1, the first keeps it and the second gets 3, the list's
        // highest id 2 plus 1; mlistb_t's second id-4 row likewise gets 5.
        QCOMPARE(listRows(s), (QStringList{"1:最初:1", "3:二番目:2", "2:別:3"}));
        // slistn8's id 1 is left alone, because ids only need to be unique within one list.
        QCOMPARE(listRows(s, QStringLiteral("slistn8")), QStringList{"1:他:1"});
        QCOMPARE(s.scalar(QStringLiteral("SELECT id FROM mlistb_t WHERE str = 'b'")).toInt(), 5);
        // With the index back, a second id 2 in the list is refused.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, addEntry(s, kList, 2, QStringLiteral("重複"), 4));
        // A second run finds every index present and adds none.
        QCOMPARE(schema::ensureIndexes(s), 0);
    }

    // By keys: F2 adds through the input dialog, a letter gives the access
    // key, Esc asks before throwing edits away, F5 registers and answers OK.
    void windowByKeys_data() { addEngineRows(); }
    void windowByKeys()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addEntry(s, kList, 1, QStringLiteral("社保"), 1);
        StandIn input;
        input.act = [] { answerCall(QStringLiteral("自費")); };
        FormDispatcher::instance().registerForm(QStringLiteral("インプット"), [&] { return new StandInForm(&input); });
        FormCall call;
        auto window = openWindowFor<TCetcselectF>(call, listRequest(), WindowContext::ofRun());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("保険(slistn9)"));
        // Registration and correction are disabled when the window opens.
        QVERIFY(!window->tourokug->isEnabled());
        QVERIFY(!window->teiseig->isEnabled());
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("保険(slistn9)1 名前 社保")));

        window->addg->trigger();
        QCOMPARE(input.texts.size(), 1);
        QVERIFY(input.texts.first().contains(QStringLiteral("labelcaption=選択名")));
        // After adding, the cursor is on the new row 2, and registration is enabled.
        QCOMPARE(window->Grid1->gridRow(), 2);
        QVERIFY(window->tourokug->isEnabled());
        // A plain letter key sets the access key of the current row.
        QTest::keyClick(window->Grid1, Qt::Key_K);
        QCOMPARE(window->editor().row(2).key, QStringLiteral("K"));
        QVERIFY(window->accessclear->isEnabled());

        // The No answers 設定を破棄しますか, so Esc leaves the window open with its edits.
        m_fixture->dialogs->answers.enqueue(DialogAnswer::No);
        QTest::keyClick(window->Grid1, Qt::Key_Escape);
        QVERIFY(window->isVisible());
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("設定を破棄しますか"));

        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        window->tourokug->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(call.answer<WriteAnswer>() == WriteAnswer::Stored);
        // The new row gets id 2, and the rows are renumbered 2 and 3.
        QCOMPARE(listRows(s), (QStringList{"1:社保:2", "2:自費:3"}));
        QCOMPARE(s.scalar(QStringLiteral("SELECT key FROM etc_t WHERE id = 2 AND fi = ?"), {kList}).toString(),
                 QStringLiteral("K"));
        // Clears the registration made above.
        FormDispatcher::instance().registerForm(QStringLiteral("インプット"), {});
    }

    // A registration that fails keeps the window open with its edits.
    void failedRegistrationKeepsWindow_data() { addEngineRows(); }
    void failedRegistrationKeepsWindow()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addOtherComputer(s);
        addEntry(s, kList, 1, QStringLiteral("社保"), 1);
        FormCall call;
        auto window = openWindowFor<TCetcselectF>(call, listRequest(), WindowContext::ofRun());
        QVERIFY(window);
        // Two Right presses reach the check column, and Space unticks it.
        QTest::keyClick(window->Grid1, Qt::Key_Right);
        QTest::keyClick(window->Grid1, Qt::Key_Right);
        QTest::keyClick(window->Grid1, Qt::Key_Space);
        QVERIFY(!window->editor().row(1).chk);
        breakNotices(s);
        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        window->tourokug->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(window->tourokug->isEnabled());
        // With set_t updates failing, the registration is refused: the window stays open and
        // registrable, and chk stays true in the table.
        QVERIFY(call.answer<WriteAnswer>() == WriteAnswer::Refused);
        QVERIFY(s.scalar(QStringLiteral("SELECT chk FROM etc_t WHERE fi = ?"), {kList}).toBool());
        // This Yes answers the discard question on close.
        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        window->close();
    }

    // The window whose registration met a value changed elsewhere names the
    // entry, stays open and shows the list as it stands now.
    void windowReloadsAfterChangeElsewhere_data() { addEngineRows(); }
    void windowReloadsAfterChangeElsewhere()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &s = m.db.session();
        addEntry(s, kList, 1, QStringLiteral("社保"), 1);
        addEntry(s, kList, 2, QStringLiteral("国保"), 2);
        FormCall call;
        auto window = openWindowFor<TCetcselectF>(call, listRequest(), WindowContext::ofRun());
        QVERIFY(window);
        QTest::keyClick(window->Grid1, Qt::Key_Right);
        QTest::keyClick(window->Grid1, Qt::Key_Right);
        QTest::keyClick(window->Grid1, Qt::Key_Space);
        QTest::keyClick(window->Grid1, Qt::Key_Down);
        QTest::keyClick(window->Grid1, Qt::Key_Z);
        QCOMPARE(window->editor().row(2).key, QStringLiteral("Z"));
        // The other computer changes chk and str of id 1, the same check box this window toggled,
        // which makes a conflict.
        QCOMPARE(runOnAnotherComputer(m.db.params(),
                                      QStringLiteral("UPDATE etc_t SET chk = false, str = '社保(変更)' WHERE fi = ? AND id = 1"),
                                      {kList}),
                 QString());
        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        window->tourokug->trigger();
        QVERIFY(window->isVisible());
        // Nothing is stored and the message names 「社保」; the window reloads, showing the other
        // computer's text, dropping the Z access key that was never stored, and disabling
        // registration.
        QVERIFY(call.answer<WriteAnswer>() == WriteAnswer::NothingStored);
        QCOMPARE(m_fixture->dialogs->shown.last().text,
                 QStringLiteral("「社保」は他のコンピュータで変更されていますので、登録できませんでした。読み直します。"));
        QCOMPARE(window->editor().row(1).str, QStringLiteral("社保(変更)"));
        QCOMPARE(window->editor().row(2).key, QString());
        QVERIFY(!window->tourokug->isEnabled());
        QCOMPARE(s.scalar(QStringLiteral("SELECT key FROM etc_t WHERE fi = ? AND id = 2"), {kList}).toString(), QString());
        window->close();
    }
};

QTEST_MAIN(TestSelectionListEditor)
#include "tst_selection_list_editor_db.moc"
