// Loading the definitions from the database on both engines: the initial
// database's default definitions, the one-time conversion stored back, and
// the column and field checks against the real tables.

#include "support/ModuleFixture.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DefaultDefinitions.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// A data module on a fresh initial database whose template row belongs to
// this computer and holds the default definitions.
ModuleOptions ownDefinitions()
{
    return ModuleOptions().claimedBy(QStringLiteral("受付PC")).withFreshCaches();
}

// The definitions this computer's row holds.
QString memo1(ConnectedModule &m)
{
    return m.rows().ownText(QStringLiteral("memo1"));
}

} // namespace

class TestFieldDefinitionsDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsLoadFromTheInitialDatabase_data() { addEngineRows(); }
    void defaultsLoadFromTheInitialDatabase()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        QVERIFY(LoadOwnDefinitions());
        const QString defaults = defaultDefinitionText();
        for (int window = 1; window <= 5; ++window) {
            // Every field of the default text is a real column of its table.
            const int lines = SplitLines(GetSectionBlock(defaults, QString::number(window), QStringLiteral("[]"))).size();
            QCOMPARE(TeigiGdat[window].fields.size(), lines);
            for (const mmc &field : TeigiGdat[window].fields)
                QVERIFY(m.db.session().hasColumn(TeigiGdat[window].tableName, field.fieldName));
        }
        QCOMPARE(TeigiGdat[3].windowTitle, QStringLiteral("施術"));
        QCOMPARE(memo1(m), defaults); // nothing to convert, nothing written

        // The input widths reach the data module's width lookup.
        const QString memo2 = m.rows().ownText(QStringLiteral("memo2"));
        kihon.enlargementLevel = 1;
        const QString widths = QStringLiteral("[入力幅]\r\n")
            + GetSectionBlock(memo2, QStringLiteral("入力用"), QStringLiteral("[]"));
        QCOMPARE(m.ad4.controlwidthsyutoku(QStringLiteral("koumoku3"), widths), 200);
    }

    void olderTextIsConvertedOnceAndStored_data() { addEngineRows(); }
    void olderTextIsConvertedOnceAndStored()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        const QString older = QStringLiteral("[1]\r\n5=furigana1,フリガナ,,1,0,1,1,L,E\r\n\r\n"
                                             "[formtitol]\r\n1=患者\r\n[END]\r\n");
        m.rows().setOwnValue(QStringLiteral("memo1"), older);

        QVERIFY(LoadOwnDefinitions());
        const QString stored = memo1(m);
        QVERIFY(stored.contains(
            QStringLiteral("furigana1=規定=フリガナ,名称=,表示=1,IME=0,入力=1,抽出=1,並び=左,co=E\r\n[END]")));
        QVERIFY(stored.endsWith(QStringLiteral("[定義修正]\r\n済=完了")));
        QCOMPARE(TeigiGdat[1].fields.size(), 1);
        QCOMPARE(TeigiGdat[1].fields.at(0).standardName, QStringLiteral("フリガナ"));
        QCOMPARE(TeigiGdat[1].windowTitle, QStringLiteral("患者"));

        QVERIFY(LoadOwnDefinitions());
        QCOMPARE(memo1(m), stored);

        // Only the full load converts; a partial load leaves the text alone.
        m.rows().setOwnValue(QStringLiteral("memo1"), older);
        QVERIFY(LoadOwnDefinitions(QStringLiteral("1")));
        QCOMPARE(memo1(m), older);
    }

    void otherRowsAndColumnsAreChecked_data() { addEngineRows(); }
    void otherRowsAndColumnsAreChecked()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        QVERIFY(LoadOwnDefinitions());
        const int patientFields = int(TeigiGdat[1].fields.size());
        const QStringList before = {TeigiGdat[2].fields.first().fieldName, TeigiGdat[4].fields.first().fieldName};

        // Data table 2's definitions replace windows 1 and 3 only.
        m.rows().upsert(QStringLiteral("データ表2"), QStringLiteral("定義"), {QStringLiteral("memo2")},
                        {QStringLiteral("[1]\r\nhoken=規定=保険\r\nbogus=規定=x\r\n[END]\r\n"
                                        "[3]\r\nseikyuchk=規定=請求\r\n[END]\r\n")});
        QVERIFY(TeigiDataSet(QStringLiteral("13"), QStringLiteral("key=? AND s=?"), QStringLiteral("MEMO2"),
                             {QStringLiteral("データ表2"), QStringLiteral("定義")}));
        QCOMPARE(TeigiGdat[1].fields.size(), 1);
        QCOMPARE(TeigiGdat[1].fields.at(0).fieldName, QStringLiteral("hoken"));
        QCOMPARE(TeigiGdat[3].fields.at(0).fieldName, QStringLiteral("seikyuchk"));
        QCOMPARE(TeigiGdat[2].fields.first().fieldName, before.at(0));
        QCOMPARE(TeigiGdat[4].fields.first().fieldName, before.at(1));

        // Back to this computer's own definitions.
        QVERIFY(LoadOwnDefinitions());
        QCOMPARE(TeigiGdat[1].fields.size(), patientFields);

        // A column that is not one of SET_T's is refused before any statement.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TeigiDataSet(QStringLiteral("12345"), QStringLiteral("key='定義設定'"),
                                              QStringLiteral("memo1 FROM set_t; --")));
        QCOMPARE(TeigiGdat[1].fields.size(), patientFields);

        // No row: no titles, the fields stay.
        QVERIFY(TeigiDataSet(QStringLiteral("12345"), QStringLiteral("key=?"), QStringLiteral("memo1"),
                             {QStringLiteral("none")}));
        QCOMPARE(TeigiGdat[1].windowTitle, QString());
        QCOMPARE(TeigiGdat[1].fields.size(), patientFields);
    }

    void reloadFollowsTheTextAndTheTable_data() { addEngineRows(); }
    void reloadFollowsTheTextAndTheTable()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        QVERIFY(LoadOwnDefinitions());
        const int patientFields = int(TeigiGdat[1].fields.size());
        QVERIFY(patientFields > 1);

        // The same text again, but a window changed the table meanwhile:
        // the load puts the definitions back.
        TeigiGdat[1].fields.removeLast();
        TeigiGdat[2].windowTitle = QStringLiteral("changed");
        QVERIFY(LoadOwnDefinitions());
        QCOMPARE(TeigiGdat[1].fields.size(), patientFields);
        QVERIFY(TeigiGdat[2].windowTitle != u"changed");

        // A changed text is read anew.
        QString text = memo1(m);
        text.replace(QStringLiteral("[1]\r\n"), QStringLiteral("[1]\r\ntel4=規定=携帯\r\n"));
        QVERIFY(text != memo1(m));
        m.rows().setOwnValue(QStringLiteral("memo1"), text);
        QVERIFY(LoadOwnDefinitions());
        QCOMPARE(TeigiGdat[1].fields.size(), patientFields + 1);
        QCOMPARE(TeigiGdat[1].fields.first().standardName, QStringLiteral("携帯"));
    }
};

QTEST_MAIN(TestFieldDefinitionsDb)
#include "tst_field_definitions_db.moc"
