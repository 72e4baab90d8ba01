// The login users on both engines: who counts as active and in which order,
// the lookup by key, and the password check that answers with the key and
// stores a password found in the clear as a hash.

#include "support/ModuleFixture.h"

#include "core/data/LoginUsers.h"
#include "platform/Crypto.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Inserts one login user into hojo_t, with the name in koumoku1, the active flag in chk1 and the
// sort number in sortno. It returns the generated idno, so the cases can compare it with the keys
// LoginUsers answers with.
int addUser(DbSession &s, const QString &name, const QString &pass, bool active, int sortno)
{
    return int(s.insertReturning(
        QStringLiteral("INSERT INTO hojo_t (koumoku1, pass, chk1, sortno) VALUES (?, ?, ?, ?)"),
        {name, pass, active, sortno}, QStringLiteral("idno")));
}

// Keeps the users' list order, so one QCOMPARE checks both who is listed and in what order.
QStringList names(const QList<LoginUser> &users)
{
    QStringList list;
    for (const LoginUser &user : users)
        list << user.name;
    return list;
}

} // namespace

class TestLoginUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activeUsersInLoginOrder_data() { addEngineRows(); }
    void activeUsersInLoginOrder()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
        DbSession &s = m.db.session();
        // The sort numbers are 2, 0, 1 and 1. The inactive user has the lowest number but must not
        // be listed, and the two users with 1 are told apart by key.
        const int tanaka = addUser(s, QStringLiteral("田中"), hashPasswordNoCase(QStringLiteral("a")), true, 2);
        const int resting = addUser(s, QStringLiteral("休止中"), QString(), false, 0);
        const int sato = addUser(s, QStringLiteral("佐藤"), QString(), true, 1);
        addUser(s, QStringLiteral("鈴木"), QString(), true, 1);   // same sort number: by key after 佐藤
        LoginUsers users(s);

        const QList<LoginUser> active = users.active();
        // 佐藤 and 鈴木 both have sort number 1, so they come first, in key order, and 田中 with 2 comes
        // last. 休止中 is left out because chk1 is false.
        QCOMPARE(names(active), (QStringList{"佐藤", "鈴木", "田中"}));
        QCOMPARE(active.constFirst().number, sato);
        // 田中 is the only user given a hash, so this checks that the stored password comes through
        // on the last entry.
        QVERIFY(isPasswordHash(active.constLast().password));

        const std::optional<LoginUser> found = users.activeByKey(tanaka);
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("田中"));
        QCOMPARE(found->number, tanaka);
        // Lookup by key answers only for an active user: the inactive key, key 0 and a key past
        // every inserted row all give an empty optional.
        QVERIFY(!users.activeByKey(resting));
        QVERIFY(!users.activeByKey(0));
        QVERIFY(!users.activeByKey(tanaka + 100));
    }

    void passwordGivesTheUsersKey_data() { addEngineRows(); }
    void passwordGivesTheUsersKey()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
        DbSession &s = m.db.session();
        // Two active users share the hash of "bravo", one active user has no password, and one
        // keeps "alpha" in the clear.
        addUser(s, QStringLiteral("休止中"), hashPasswordNoCase(QStringLiteral("zulu")), false, 0);
        const int second = addUser(s, QStringLiteral("佐藤"), hashPasswordNoCase(QStringLiteral("bravo")), true, 3);
        const int first = addUser(s, QStringLiteral("高橋"), hashPasswordNoCase(QStringLiteral("bravo")), true, 2);
        addUser(s, QStringLiteral("空"), QString(), true, 1);
        const int clear = addUser(s, QStringLiteral("鈴木"), QStringLiteral("alpha"), true, 4); // left by an old version
        LoginUsers users(s);

        // The case differs from the stored "zulu", yet the answer is 0 because only active users
        // are matched.
        QCOMPARE(users.keyOfPassword(QStringLiteral("ZULU")), 0);   // an inactive user's
        QCOMPARE(users.keyOfPassword(QString()), 0);                // an empty password is nobody's
        QCOMPARE(users.keyOfPassword(QStringLiteral("nobody")), 0);
        // 高橋 has sort number 2 and 佐藤 3, so 高橋 comes first in login order even though it was
        // inserted later.
        QCOMPARE(users.keyOfPassword(QStringLiteral("Bravo")), first); // shared: the first in login order
        QVERIFY(first != second);

        // "ALPHA" matches the clear "alpha" regardless of case. The call also rewrites the stored
        // value as a hash, which the next lines read straight from hojo_t.
        QCOMPARE(users.keyOfPassword(QStringLiteral("ALPHA")), clear);
        const QString stored = s.scalar(QStringLiteral("SELECT pass FROM hojo_t WHERE idno = ?"), {clear}).toString();
        QVERIFY(isPasswordHash(stored));
        // After the rewrite the row still matches, now through its hash.
        QCOMPARE(users.keyOfPassword(QStringLiteral("alpha")), clear);
    }
};

QTEST_MAIN(TestLoginUsers)
#include "tst_login_users_db.moc"
