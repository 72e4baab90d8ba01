// This computer's settings row on both engines: the upsert, the settings
// text round trip through the database, the start-up password as a hash,
// and the local installation.
#include "support/ModuleFixture.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/RunState.h"
#include "core/data/SettingsRows.h"
#include "core/data/SettingsSnapshot.h"
#include "core/data/StartupRecord.h"
#include "platform/db/Schema.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/InitialDatabase.h"
#include "core/shell/ProgramStart.h"
#include "platform/Crypto.h"
#include "setup/LocalInstallation.h"
#include "support/FakeServices.h"

#include <QDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {


// A column of a computer's "定義設定" row.
QString column(DbSession &session, const QString &name, const QString &s)
{
    // The lookup is keyed by both the settings key and s, so a row belonging to another computer
    // never answers for this one.
    return SettingsRows(session).textOf(settingkey::Definition, s, name);
}

} // namespace


// Most slots have a _data twin filled by addEngineRows. Each body therefore runs once per database
// engine and opens its own module with QUENLAR_OPEN_MODULE.
class TestClientSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void setTWriteInsertsOnceThenUpdates_data() { addEngineRows(); }
    void setTWriteInsertsOnceThenUpdates();
    void settingsRoundTripThroughDatabase_data() { addEngineRows(); }
    void settingsRoundTripThroughDatabase();
    void clearPasswordIsReplacedByHash_data() { addEngineRows(); }
    void clearPasswordIsReplacedByHash();
    void localInstallationCreatesAndRegisters();
    void writesDropTheActivationCopy_data() { addEngineRows(); }
    void writesDropTheActivationCopy();
    void activationCopyLeavesTheAlmanacToTheDatabase_data() { addEngineRows(); }
    void activationCopyLeavesTheAlmanacToTheDatabase();
};

// QtTest calls init before every test function, so ResetRunState gives each test a fresh run state
// whatever the previous test left behind.
void TestClientSettings::init()
{
    ResetRunState();
}

// SetTWrite takes the columns to write in its first argument ("MEMO3,S1"), followed by the key and
// the computer name. The first call inserts the row, and the second call only updates it.
void TestClientSettings::setTWriteInsertsOnceThenUpdates()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    DbSession &session = m.db.session();
    // Another computer's row with a notice in its mailbox.
    session.exec(QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('定義設定', 'OTHER', '患者訂正,12,0,12')"));

    // The s1 value carries a quote and a semicolon and must come back exactly as written.
    SetTWrite(QStringLiteral("MEMO3,S1"), QStringLiteral("定義設定"), QStringLiteral("PC1"), QStringLiteral("x'y;z"),
              QString(), QString(), QString(), QStringLiteral("[設定]\r\n色設定=3\r\n[END]"), 0);
    const auto countRows = [&] {
        // Counts PC1's definition rows. A count of one after each call means the second call
        // updated the row rather than inserting another.
        return session.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '定義設定' AND s = 'PC1'")).toInt();
    };
    QCOMPARE(countRows(), 1);
    QCOMPARE(column(session, QStringLiteral("s1"), QStringLiteral("PC1")), QStringLiteral("x'y;z"));

    // Only MEMO3 is listed here, so s1 keeps "x'y;z" even though its argument is now empty.
    SetTWrite(QStringLiteral("MEMO3"), QStringLiteral("定義設定"), QStringLiteral("PC1"), QString(), QString(),
              QString(), QString(), QStringLiteral("second"), 0);
    QCOMPARE(countRows(), 1);
    QCOMPARE(column(session, QStringLiteral("memo3"), QStringLiteral("PC1")), QStringLiteral("second"));
    QCOMPARE(column(session, QStringLiteral("s1"), QStringLiteral("PC1")), QStringLiteral("x'y;z"));
    // The other computer's s1 is left untouched by both writes.
    QCOMPARE(column(session, QStringLiteral("s1"), QStringLiteral("OTHER")), QStringLiteral("患者訂正,12,0,12"));
}

// Loads, saves and loads again through the database, then checks that a second save writes the
// identical memo3 text.
void TestClientSettings::settingsRoundTripThroughDatabase()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    // The computer setting name chooses which 定義設定 row LoadClientSettings reads.
    DBSeti.computerSettingName = QStringLiteral("PC1");
    LoadClientSettings(); // no row yet: the defaults
    QCOMPARE(kihon.enlargementLevel, 1);
    kihon.enlargementLevel = 5;
    kihon.clientName = QStringLiteral("受付");
    SaveClientSettings(QStringLiteral("PC1"));
    const QString saved = column(m.db.session(), QStringLiteral("memo3"), QStringLiteral("PC1"));

    // The record is reset to a value-initialized TKihon, so the asserted values can only come from
    // the stored row.
    kihon = TKihon{};
    LoadClientSettings();
    QCOMPARE(kihon.enlargementLevel, 5);
    QCOMPARE(kihon.clientName, QStringLiteral("受付"));
    SaveClientSettings(QStringLiteral("PC1"));
    QCOMPARE(column(m.db.session(), QStringLiteral("memo3"), QStringLiteral("PC1")), saved);
}

// Stores a settings text holding a clear password straight into the row, then shows that one save
// turns it into a hash.
void TestClientSettings::clearPasswordIsReplacedByHash()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    DBSeti.computerSettingName = QStringLiteral("PC1");
    SetTWrite(QStringLiteral("MEMO3"), QStringLiteral("定義設定"), QStringLiteral("PC1"), QString(), QString(), QString(),
              QString(), QStringLiteral("[設定]\r\nパスワード=himitsu\r\n[END]"), 0);
    LoadClientSettings();
    QCOMPARE(kihon.startupPassword, QStringLiteral("himitsu")); // accepted once as it stands
    SaveClientSettings(QStringLiteral("PC1"));
    const QString stored = column(m.db.session(), QStringLiteral("memo3"), QStringLiteral("PC1"));
    // The clear password no longer appears in the saved text in any letter case.
    QVERIFY(!stored.contains(QStringLiteral("himitsu"), Qt::CaseInsensitive));
    LoadClientSettings();
    // Verification of the loaded value ignores case, so "HIMITSU" opens it.
    QVERIFY(quenlar::verifyPasswordNoCase(QStringLiteral("HIMITSU"), kihon.startupPassword));
}

// Installs into a temporary root twice and then starts the program, checking the files, rows and
// mode that each step leaves.
void TestClientSettings::localInstallationCreatesAndRegisters()
{
    QTemporaryDir root;
    // QUENLAR_ROOT directs both the installation and the start-up to the temporary folder; the
    // variable is removed at the end of the test.
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    ScopedServices services;
    // The fake clock fixes the day that the definition file records as its installation date.
    services.clock(std::make_unique<FakeClock>(QDate(2026, 12, 14)));
    LocalInstallOptions options;
    options.computerName = QStringLiteral("UKETSUKE");
    // The source data folder does not exist, and this run reports that it created a new database.
    options.sourceDataFolder = root.path() + QStringLiteral("/nothing");

    QVERIFY(!IsInstalled());
    const LocalInstallResult first = InstallLocal(options);
    QVERIFY2(first.ok, qPrintable(first.message));
    QVERIFY(first.createdDatabase);
    QCOMPARE(first.message, QStringLiteral("quenlarのインストールが完了しました。(データ新規作成しました)"));
    QVERIFY(IsInstalled());

    const QString programFolder = root.path() + QStringLiteral("/quenlardesk");
    bool ok = false;
    // The definition file is encrypted. ok tells whether it decrypted, and the decrypted text must
    // name the local type and the clock's day.
    const QString definition = DecryptFileToText(QStringLiteral("pardomix"), programFolder + QStringLiteral("/trevixkihon.dat"), &ok);
    QVERIFY(ok);
    QVERIFY(definition.contains(QStringLiteral("タイプ=ローカル版")));
    QVERIFY(definition.contains(QStringLiteral("インストール日付=20261214")));

    {
        DbSession session;
        DbParams params;
        params.sqlitePath = quenlar::schema::localDatabasePath(programFolder + QStringLiteral("/trevixdata"));
        QVERIFY(session.open(params));
        // There must be exactly one definition row for the computer name and none with an empty
        // name.
        QCOMPARE(session.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '定義設定' AND s = 'UKETSUKE'")).toInt(), 1);
        QCOMPARE(session.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '定義設定' AND s = ''")).toInt(), 0);
        // A patient row is added here so the second run can show whether it rebuilt the database.
        session.exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES ('山田')"));
    }

    // A second run keeps the practice's data.
    const LocalInstallResult second = InstallLocal(options);
    QVERIFY(second.ok);
    // The second run reports no new database, and its message says so. The patient row added above
    // is still present.
    QVERIFY(!second.createdDatabase);
    QVERIFY(second.message.endsWith(QStringLiteral("(データ作成はしませんでした)")));
    {
        DbSession session;
        DbParams params;
        params.sqlitePath = quenlar::schema::localDatabasePath(programFolder + QStringLiteral("/trevixdata"));
        QVERIFY(session.open(params));
        QCOMPARE(session.scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt(), 1);
    }

    // The program then starts in local mode on that data.
    const StartupResult start = RunProgramStart({});
    QVERIFY(!start.terminate);
    // Mode 0 is local, and the run's database parameters point at the installed SQLite file.
    QCOMPARE(DBSeti.mode, 0);
    QCOMPARE(DatabaseParamsForRun().sqlitePath, quenlar::schema::localDatabasePath(programFolder + QStringLiteral("/trevixdata")));
    qunsetenv("QUENLAR_ROOT");
}

// QTEST_MAIN needs only the class declaration, so the two slots defined after it still run.
QTEST_MAIN(TestClientSettings)
// The activation reads the settings rows from one copy; a row written or
// removed meanwhile must be read as it now is, not as the copy held it.
void TestClientSettings::writesDropTheActivationCopy()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    DbSession &session = m.db.session();
    // The copy lives until the end of the function, so every read and write below happens while it
    // exists.
    SettingsSnapshot copy(session, QStringLiteral("PC1"));
    SettingsRows rows(session, QStringLiteral("PC1"));
    QCOMPARE(rows.textOf(settingkey::Server, QStringLiteral("追加"), QStringLiteral("memo1")), QString());

    // insertIfMissing returns true for a new row, and the next read sees the new value at once.
    QVERIFY(rows.insertIfMissing(settingkey::Server, QStringLiteral("追加"), {QStringLiteral("memo1")},
                                 {QStringLiteral("new")}));
    QCOMPARE(rows.textOf(settingkey::Server, QStringLiteral("追加"), QStringLiteral("memo1")), QStringLiteral("new"));

    // removeRows reports one removed row, and the read after it is empty again.
    QCOMPARE(rows.removeRows(settingkey::Server, QStringLiteral("追加")), 1);
    QCOMPARE(rows.textOf(settingkey::Server, QStringLiteral("追加"), QStringLiteral("memo1")), QString());
}

// The activation's copy leaves out the "sever" row's almanac (hundreds of
// kilobytes a reading over the network); it is still read, from the
// database, by whoever asks for it while the copy lives.
void TestClientSettings::activationCopyLeavesTheAlmanacToTheDatabase()
{
    QFETCH(QString, engine);
    QUENLAR_OPEN_MODULE(m, engine);
    DbSession &session = m.db.session();
    SettingsRows rows(session, QStringLiteral("PC1"));
    // A short almanac: one year section and one day line.
    const QString almanac = QStringLiteral("[2026]\r\n0101=,友引,11,22,壬午,\r\n");
    // The almanac is written before the copy exists, and the times are read from memo2 before it
    // as well.
    rows.setValue(settingkey::Server, QStringLiteral("memo3"), almanac);
    const QString times = rows.firstText(settingkey::Server, QStringLiteral("memo2"));
    SettingsSnapshot copy(session, QStringLiteral("PC1"));
    // While the copy lives, firstText still returns the whole almanac, and firstRow returns memo2
    // and memo3 together from one row.
    QCOMPARE(rows.firstText(settingkey::Server, QStringLiteral("memo3")), almanac);
    const std::optional<QSqlRecord> row =
        rows.firstRow(settingkey::Server, {QStringLiteral("memo2"), QStringLiteral("memo3")});
    QVERIFY(row);
    QCOMPARE(row->value(QStringLiteral("memo2")).toString(), times);
    QCOMPARE(row->value(QStringLiteral("memo3")).toString(), almanac);
}

#include "tst_computer_settings_db.moc"
