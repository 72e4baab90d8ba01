// Change notices between two computers, played by two connections to one
// database on each engine.
#include "support/DbTestFixture.h"
#include "setup/SeedTexts.h"

#include "core/data/InitialDatabase.h"
#include "core/data/ChangeNotices.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Fixture for two computers sharing one database: a test database, a second connection opened on
// it, and one ChangeNoticeService per connection, named PC-A and PC-B and built with the same mode
// (2 unless given). If the database fails, the constructor returns early, leaving opened false and
// both services null.
struct TwoComputers {
    explicit TwoComputers(const QString &engine, int mode = 2)
        : db(engine)
    {
        if (!db.ok())
            return;
        // Seeding must come first, since the insert below writes into set_t, which the initial
        // database provides.
        createInitialDatabase(db.session(), defaultSeedTexts());
        // The initial database's template row plus one row per computer.
        db.session().exec(QStringLiteral("INSERT INTO set_t (key, s) VALUES ('定義設定', 'PC-A'), ('定義設定', 'PC-B')"));
        // B's service uses this separate session, so it sees A's writes only through the shared
        // database.
        opened = second.open(db.params());
        a = std::make_unique<ChangeNoticeService>(db.session(), QStringLiteral("PC-A"), mode);
        b = std::make_unique<ChangeNoticeService>(second, QStringLiteral("PC-B"), mode);
    }
    TestDatabase db;
    DbSession second;
    bool opened = false;
    std::unique_ptr<ChangeNoticeService> a;
    std::unique_ptr<ChangeNoticeService> b;
};

} // namespace

// Declares the fixture and fails the slot at once if the database or the second connection did not
// open. QVERIFY returns from the slot, so later uses of a and b run only when both are set.
#define OPEN_TWO(var, ...)                                                                          \
    TwoComputers var(__VA_ARGS__);                                                                  \
    QVERIFY2(var.db.ok(), qPrintable(var.db.error()));                                              \
    QVERIFY(var.opened)

class TestChangeNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsing_data();
    void parsing();
    void localModeWritesNothing_data() { addEngineRows(); }
    void localModeWritesNothing();
    void autoUpdateOffKeepsDeletionsOnly_data() { addEngineRows(); }
    void autoUpdateOffKeepsDeletionsOnly();
    void newestNoticeWinsAndOwnMailboxStaysEmpty_data() { addEngineRows(); }
    void newestNoticeWinsAndOwnMailboxStaysEmpty();
    void clearingKeepsANoticeThatArrivedMeanwhile_data() { addEngineRows(); }
    void clearingKeepsANoticeThatArrivedMeanwhile();
};

// Each row pairs notice text with its expected head and three numbers. For example, "患者訂正,12,0,12"
// gives head 患者訂正, kkid 12, karteid 0 and id 12. Texts like "select" and the phone deletion expect
// all three numbers to be zero.
void TestChangeNotices::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("head");
    QTest::addColumn<int>("kkid");
    QTest::addColumn<int>("karteid");
    QTest::addColumn<int>("id");
    QTest::newRow("correction") << "患者訂正,12,0,12" << "患者訂正" << 12 << 0 << 12;
    QTest::newRow("addition") << addedNotice(3, 5, 7, 99) << "施術追加" << 5 << 7 << 99;
    QTest::newRow("deletion") << deletedNotice(2, 5, 7, 7) << "削除主訴" << 5 << 7 << 7;
    QTest::newRow("select") << "select" << "select" << 0 << 0 << 0;
    QTest::newRow("phone deletion") << deletedPhoneNotice() << "削除電話" << 0 << 0 << 0;
}

void TestChangeNotices::parsing()
{
    QFETCH(QString, text);
    QFETCH(QString, head);
    QFETCH(int, kkid);
    QFETCH(int, karteid);
    QFETCH(int, id);
    const ChangeNotice notice = parseChangeNotice(text);
    QCOMPARE(notice.head, head);
    QCOMPARE(notice.kkid, kkid);
    QCOMPARE(notice.karteid, karteid);
    QCOMPARE(notice.id, id);
    // The timeline field is checked once per data row, using an appointment deletion built with
    // 20261214.
    QCOMPARE(parseChangeNotice(deletedAppointmentNotice(20261214)).timeline, 20261214);
}

// In mode 0, neither an addition nor a deletion notice adds rows to set_t, and B's mailbox stays
// empty.
void TestChangeNotices::localModeWritesNothing()
{
    QFETCH(QString, engine);
    OPEN_TWO(pcs, engine, 0);
    const auto rows = [&pcs] { return pcs.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t")).toInt(); };
    const int before = rows();
    pcs.a->notifyAdded(1, 1, 0, 1);
    pcs.a->notifyOthers(deletedNotice(1, 1, 0, 1), false);
    QCOMPARE(rows(), before);
    QCOMPARE(pcs.b->readOwn(), QString());
}

// With 自動更新 set to しない, B receives neither the addition nor the correction, but the deletion still
// arrives as 削除患者,4,0,4.
void TestChangeNotices::autoUpdateOffKeepsDeletionsOnly()
{
    QFETCH(QString, engine);
    OPEN_TWO(pcs, engine);
    pcs.db.session().exec(QStringLiteral("UPDATE set_t SET s = 'しない' WHERE key = '自動更新'"));
    pcs.a->notifyAdded(1, 4, 0, 4);
    pcs.a->notifyCorrected(1, 4, 0, 4);
    QCOMPARE(pcs.b->readOwn(), QString());
    pcs.a->notifyOthers(deletedNotice(1, 4, 0, 4), false);
    QCOMPARE(pcs.b->readOwn(), QStringLiteral("削除患者,4,0,4"));
}

// A's second notice replaces the first in B's mailbox instead of queueing behind it, while the
// sender's own mailbox receives nothing.
void TestChangeNotices::newestNoticeWinsAndOwnMailboxStaysEmpty()
{
    QFETCH(QString, engine);
    OPEN_TWO(pcs, engine);
    pcs.a->notifyAdded(1, 10, 0, 10);
    pcs.a->notifyCorrected(1, 12, 0, 12);
    QCOMPARE(pcs.b->readOwn(), QStringLiteral("患者訂正,12,0,12"));
    QCOMPARE(pcs.a->readOwn(), QString());
    // The template row receives notices too; nobody reads it.
    QCOMPARE(pcs.db.session().scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = '定義設定' AND s = ''")).toString(),
             QStringLiteral("患者訂正,12,0,12"));
    // Unlike the other notices, this call writes 削除予定 to A's own mailbox.
    pcs.a->notifyOwnAppointmentsUnlinked();
    QCOMPARE(pcs.a->readOwn(), QStringLiteral("削除予定"));
}

// clearOwnIf clears only while the mailbox still holds the given text. It returns false when a
// newer notice has replaced it, so that notice survives until it is read and cleared in turn.
void TestChangeNotices::clearingKeepsANoticeThatArrivedMeanwhile()
{
    QFETCH(QString, engine);
    OPEN_TWO(pcs, engine);
    pcs.a->notifyAdded(3, 1, 2, 3);
    const QString read = pcs.b->readOwn();
    QCOMPARE(read, QStringLiteral("施術追加,1,2,3"));
    pcs.a->notifyOthers(QStringLiteral("select"), false); // arrives between the read and the clearing
    QVERIFY(!pcs.b->clearOwnIf(read));
    QCOMPARE(pcs.b->readOwn(), QStringLiteral("select"));
    QVERIFY(pcs.b->clearOwnIf(QStringLiteral("select")));
    QCOMPARE(pcs.b->readOwn(), QString());
}

QTEST_MAIN(TestChangeNotices)
#include "tst_change_notices_db.moc"
