// This computer's '定義設定' row as the installations write it: the template
// claim of a new database, and a client's registration that a reinstall
// never doubles.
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

    QVERIFY(registerClientComputer(db.session(), QStringLiteral("PC-2"), QStringLiteral("defs"), QString()));
    // The practice changed the client's definitions and switched it off; a
    // reinstall keeps them and lets it start again.
    db.session().exec(QStringLiteral("UPDATE set_t SET memo1 = 'edited', chk = ? WHERE s = 'PC-2'"), {false});
    QVERIFY(!registerClientComputer(db.session(), QStringLiteral("PC-2"), QStringLiteral("defs"), QString()));
    QCOMPARE(definitionRows(db.session()),
             (QStringList{QStringLiteral("SERVER|s|on"), QStringLiteral("PC-2|edited|on")}));

    QCOMPARE(unregisterComputer(db.session(), QStringLiteral("PC-2")), 1);
    QCOMPARE(definitionRows(db.session()), QStringList{QStringLiteral("SERVER|s|on")});
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration_db.moc"
