// This computer's '定義設定' row as the installations write it: the template
// claim of a new database, a client's registration that a reinstall never
// doubles, and rows of other installations that no registration or removal
// touches.
#include "support/DbTestFixture.h"

#include "core/data/InitialDatabase.h"
#include "core/data/SettingsRows.h"
#include "setup/SeedTexts.h"
#include "setup/SetupQueries.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// s and memo1 of every '定義設定' row, in key order.
QStringList definitionRows(DbSession &session)
{
    QStringList rows;
    QSqlQuery query = session.exec(
        QStringLiteral("SELECT s, memo1, chk FROM set_t WHERE key = '定義設定' ORDER BY idno"));
    while (query.next())
        rows << query.value(0).toString() + u'|' + query.value(1).toString() + u'|'
                    + (toBoolTolerant(query.value(2)) ? QStringLiteral("on") : QStringLiteral("off"));
    return rows;
}

} // namespace

class TestRegistration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateClaim_data();
    void templateClaim();
    void clientReinstallLeavesOneRow_data() { addEngineRows(); }
    void clientReinstallLeavesOneRow();
    void rowsOfOtherInstallationsStay_data() { addEngineRows(); }
    void rowsOfOtherInstallationsStay();
    void unmarkedRowsOfEarlierInstallations_data() { addEngineRows(); }
    void unmarkedRowsOfEarlierInstallations();
};

void TestRegistration::templateClaim_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("withTemplate");
    for (const QString &engine : engineNames()) {
        QTest::newRow(qPrintable(engine + QStringLiteral(" template"))) << engine << true;
        QTest::newRow(qPrintable(engine + QStringLiteral(" none"))) << engine << false;
    }
}

void TestRegistration::templateClaim()
{
    QFETCH(QString, engine);
    QFETCH(bool, withTemplate);
    TestDatabase db(engine);
    QVERIFY2(db.ok(), qPrintable(db.error()));
    createInitialDatabase(db.session(), defaultSeedTexts());
    if (!withTemplate)
        db.session().exec(QStringLiteral("DELETE FROM set_t WHERE key = '定義設定'"));
    else // a second template row must stay a template
        db.session().exec(QStringLiteral("INSERT INTO set_t (key, s, chk, memo1) VALUES ('定義設定', '', true, 'spare')"));

    SettingsRows(db.session(), QStringLiteral("PC-1")).claimDefinitionTemplate(QStringLiteral("defs"), QStringLiteral("w"));
    // A second installation on the same computer changes nothing.
    SettingsRows(db.session(), QStringLiteral("PC-1")).claimDefinitionTemplate(QStringLiteral("other"), QStringLiteral("w"));

    const QStringList expected = withTemplate ? QStringList{QStringLiteral("PC-1|defs|on"), QStringLiteral("|spare|on")}
                                              : QStringList{QStringLiteral("PC-1|defs|on")};
    QCOMPARE(definitionRows(db.session()), expected);
}

void TestRegistration::clientReinstallLeavesOneRow()
{
    QFETCH(QString, engine);
    TestDatabase db(engine);
    QVERIFY2(db.ok(), qPrintable(db.error()));
    createInitialDatabase(db.session(), defaultSeedTexts());
    SettingsRows(db.session(), QStringLiteral("SERVER")).claimDefinitionTemplate(QStringLiteral("s"), QString());

    const qint64 own = registerClientComputer(db.session(), QStringLiteral("PC-2"), QStringLiteral("defs"), QString());
    QVERIFY(own > 0);
    // The practice changed the client's definitions and switched it off; a
    // reinstall keeps them and lets it start again.
    db.session().exec(QStringLiteral("UPDATE set_t SET memo1 = 'edited', chk = ? WHERE s = 'PC-2'"), {false});
    QCOMPARE(registerClientComputer(db.session(), QStringLiteral("PC-2"), QStringLiteral("defs"), QString(), own), own);
    QCOMPARE(definitionRows(db.session()),
             (QStringList{QStringLiteral("SERVER|s|on"), QStringLiteral("PC-2|edited|on")}));

    QCOMPARE(unregisterComputer(db.session(), QStringLiteral("PC-2"), own), 1);
    QCOMPARE(definitionRows(db.session()), QStringList{QStringLiteral("SERVER|s|on")});
}

void TestRegistration::rowsOfOtherInstallationsStay()
{
    QFETCH(QString, engine);
    TestDatabase db(engine);
    QVERIFY2(db.ok(), qPrintable(db.error()));
    DbSession &session = db.session();
    createInitialDatabase(session, defaultSeedTexts());
    SettingsRows(session, QStringLiteral("debian")).claimDefinitionTemplate(QStringLiteral("server"), QString());
    const QStringList serverOnly{QStringLiteral("debian|server|on")};

    // A client of the server's name is refused, whatever it kept or adopts.
    for (const qint64 kept : {qint64(0), qint64(99)})
        for (const bool adopt : {false, true}) {
            QVERIFY(computerNameHeldByAnother(session, QStringLiteral("debian"), kept, adopt));
            QCOMPARE(registerClientComputer(session, QStringLiteral("debian"), QStringLiteral("client"), QString(),
                                            kept, adopt),
                     qint64(0));
        }
    QCOMPARE(definitionRows(session), serverOnly);

    // Two clients of one name: the second is refused, the first repairs its own.
    const qint64 first = registerClientComputer(session, QStringLiteral("PC-2"), QStringLiteral("first"), QString());
    QVERIFY(first > 0);
    QCOMPARE(registerClientComputer(session, QStringLiteral("PC-2"), QStringLiteral("second"), QString()), qint64(0));
    QCOMPARE(registerClientComputer(session, QStringLiteral("PC-2"), QStringLiteral("second"), QString(), first + 1),
             qint64(0));
    QCOMPARE(registerClientComputer(session, QStringLiteral("PC-2"), QStringLiteral("again"), QString(), first), first);

    // A removal deletes only the row its installation registered: never the
    // server's, never another client's, nor one an installation that kept no
    // key could take for its own.
    QCOMPARE(unregisterComputer(session, QStringLiteral("debian"), 0), 0);
    QCOMPARE(unregisterComputer(session, QStringLiteral("debian"), first), 0);
    QCOMPARE(unregisterComputer(session, QStringLiteral("PC-2"), 0), 0);
    QCOMPARE(unregisterComputer(session, QStringLiteral("PC-2"), first + 1), 0);
    QCOMPARE(definitionRows(session), serverOnly + QStringList{QStringLiteral("PC-2|first|on")});
    QCOMPARE(unregisterComputer(session, QStringLiteral("PC-2"), first), 1);
    QCOMPARE(definitionRows(session), serverOnly);
}

void TestRegistration::unmarkedRowsOfEarlierInstallations()
{
    QFETCH(QString, engine);
    TestDatabase db(engine);
    QVERIFY2(db.ok(), qPrintable(db.error()));
    DbSession &session = db.session();
    createInitialDatabase(session, defaultSeedTexts());
    // Rows as installations wrote them before rows were marked.
    session.exec(QStringLiteral("UPDATE set_t SET s = 'debian', memo1 = 'server' WHERE key = '定義設定'"));
    for (const char *name : {"OLD-1", "OLD-2"})
        session.exec(QStringLiteral("INSERT INTO set_t (key, s, chk, memo1) VALUES ('定義設定', ?, ?, 'old')"),
                     {QString::fromLatin1(name), true});

    // A new client never takes an unmarked row; the client that wrote it does.
    QCOMPARE(registerClientComputer(session, QStringLiteral("OLD-1"), QStringLiteral("new"), QString()), qint64(0));
    const qint64 adopted =
        registerClientComputer(session, QStringLiteral("OLD-1"), QStringLiteral("new"), QString(), 0, true);
    QVERIFY(adopted > 0);
    QCOMPARE(registerClientComputer(session, QStringLiteral("OLD-1"), QStringLiteral("new"), QString(), 0, true),
             qint64(0)); // marked now: only its key names it
    QCOMPARE(registerClientComputer(session, QStringLiteral("OLD-1"), QStringLiteral("new"), QString(), adopted),
             adopted);

    // The server side run again marks its own row: the removal of an earlier
    // client of its name leaves it.
    SettingsRows(session, QStringLiteral("debian")).claimDefinitionTemplate(QStringLiteral("template"), QString());
    QCOMPARE(unregisterComputer(session, QStringLiteral("debian"), 0), 0);
    // An earlier client's removal takes its unmarked row as it always did.
    QCOMPARE(unregisterComputer(session, QStringLiteral("OLD-2"), 0), 1);
    QCOMPARE(definitionRows(session),
             (QStringList{QStringLiteral("debian|server|on"), QStringLiteral("OLD-1|old|on")}));
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration_db.moc"
