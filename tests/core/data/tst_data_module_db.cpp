// The data module's helpers on both engines, the postal lookup, the
// fiscal-year lock, input widths and the word-list editor.

#include "support/ModuleFixture.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/InitialDatabase.h"
#include "core/data/PostalDictionaryFile.h"
#include "platform/Archive.h"
#include "platform/db/Schema.h"
#include "setup/LocalInstallation.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Stands in for process launching. runAndWait records the program and its arguments, joined by
// '|', into runs and reports a started process with exit code 0. The other calls succeed without
// doing anything.
class RecordingLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString &, const QStringList &, const QString &) override { return true; }
    ProcessRunResult runAndWait(const QString &program, const QStringList &arguments, const QString &) override
    {
        runs << (QStringList{program} + arguments).join(u'|');
        ProcessRunResult result;
        result.started = true;
        result.exitCode = 0;
        return result;
    }
    bool openUrl(const QUrl &) override { return true; }
    QStringList runs;
};


} // namespace

// Exercises TAD4 on a real session for each engine, plus the file helpers that need only a program
// folder.
class TestAD4 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A connect to port 1 with a two-second timeout fails quickly. kihon.connected is set to true
    // first so the test can see the failure clear it.
    void connectSetsTheFlag()
    {
        TAD4 ad4;
        DbParams params = postgresServerParams();
        params.port = 1;
        params.database = QStringLiteral("none");
        params.connectTimeoutSeconds = 2;
        ad4.setConnectionParams(params);
        kihon.connected = true;
        QVERIFY(!ad4.Connect());
        QVERIFY(!ad4.connected());
        QVERIFY(!kihon.connected);

        // With a working SQLite database, the same object connects and both flags turn true.
        TestDatabase db(QStringLiteral("sqlite"));
        ad4.setConnectionParams(db.params());
        QVERIFY(ad4.Connect());
        QVERIFY(ad4.connected());
        QVERIFY(kihon.connected);

        // Only a Connect() that ends a noted loss says the connection is back.
        int back = 0;
        ad4.setReconnectedHandler([&back] { ++back; });
        // A Connect while already connected, with no loss noted, calls no handler.
        QVERIFY(ad4.Connect());
        QCOMPARE(back, 0);
        // noteConnectionLost returns true only for the first loss noted; noting it again returns
        // false.
        QVERIFY(ad4.noteConnectionLost());
        QVERIFY(!ad4.noteConnectionLost());
        // This Connect ends the noted loss and calls the handler once. The next Connect finds no
        // loss to end.
        QVERIFY(ad4.Connect());
        QCOMPARE(back, 1);
        QVERIFY(ad4.Connect());
        QCOMPARE(back, 1);
    }

    void sqlExecRollsBackEveryLine_data() { addEngineRows(); }
    // SQLExec runs each CRLF-separated line as its own statement. When one line fails, the lines
    // before it are rolled back too.
    void sqlExecRollsBackEveryLine()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        QVERIFY(m.ad4.SQLExec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str) VALUES (20240101, 'a')\r\n"
                                             "INSERT INTO hizuke_t (hizuke, str) VALUES (20240102, 'b')")));
        QCOMPARE(m.ad4.SQLCOUNT(QStringLiteral("SELECT * FROM hizuke_t")), 2);
        QString message;
        try {
            // The DELETE succeeds, then the UPDATE names an absent column. The DatabaseError text
            // starts with "ロールバックしました:" and the two rows are still there.
            m.ad4.SQLExec(QStringLiteral("DELETE FROM hizuke_t\r\nUPDATE hizuke_t SET no_such_col = 1"));
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("ロールバックしました:")), qPrintable(message));
        QCOMPARE(m.ad4.SQLCOUNT(QStringLiteral("SELECT * FROM hizuke_t")), 2);
        // A missing table is the same kind of error, never a crash.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.ad4.SQLExec(QStringLiteral("DELETE FROM no_such_t")));
        // Readers that name a missing table or field throw the same DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.ad4.SQLDataChk(QStringLiteral("SELECT * FROM no_such_t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 m.ad4.SQLStrSyutoku2(QStringLiteral("SELECT * FROM set_t"), QStringLiteral("nofield")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.ad4.SQLidSyutoku(QStringLiteral("set_t"), QStringLiteral("nofield")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m.ad4.SQLidSyutoku(QStringLiteral("no_such_t"), QStringLiteral("idno")));
    }

    void valuesWithQuotesAndSemicolonsRoundTrip_data() { addEngineRows(); }
    // The value holds quotes, a semicolon and a comment marker. Passed as bound values, it is
    // stored and matched as plain text.
    void valuesWithQuotesAndSemicolonsRoundTrip()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        const QString evil = QStringLiteral("O'Neil'); DELETE FROM set_t; --");
        m.ad4.SQLExec(QList<SqlStatement>{
            {QStringLiteral("INSERT INTO tel_t (namae1, jyusyo1) VALUES (?, ?)"), {evil, QStringLiteral("a;b")}}});
        // ParamdataSave pairs the comma-separated names with the values in order, so :memo and
        // :name both receive the same text here.
        m.ad4.ParamdataSave(QStringLiteral("UPDATE tel_t SET memo1 = :memo WHERE namae1 = :name"),
                            QStringLiteral("memo,name"), {evil, evil});
        QCOMPARE(m.ad4.SQLStrSyutoku2(QStringLiteral("SELECT * FROM tel_t WHERE namae1 = ?"), QStringLiteral("memo1"),
                                      {evil}),
                 evil);
        // A lookup by the address value "a;b" finds the same row.
        QCOMPARE(m.ad4.SQLStrSyutoku2(QStringLiteral("SELECT * FROM tel_t WHERE jyusyo1 = ?"), QStringLiteral("namae1"),
                                      {QStringLiteral("a;b")}),
                 evil);
        // The seed rows and the starting layouts.
        QCOMPARE(m.ad4.SQLCOUNT(QStringLiteral("SELECT * FROM set_t")), 7 + int(defaultSeedTexts().layouts.size()));
    }

    void paramdataSaveRefusesAMissingValue_data() { addEngineRows(); }
    // Two names but only one value: the call throws before anything is written.
    void paramdataSaveRefusesAMissingValue()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        // n is an integer column: a missing value must not become ''.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 m.ad4.ParamdataSave(QStringLiteral("UPDATE set_t SET n = :n, memo1 = :memo WHERE key = 'sever'"),
                                                     QStringLiteral("memo,n"), {QStringLiteral("x")}));
        // n is still 0 and memo1 did not become "x", so the statement was refused as a whole.
        QCOMPARE(m.ad4.SQLNumSyutoku2(QStringLiteral("SELECT n FROM set_t WHERE key = 'sever'"), QStringLiteral("n")), 0);
        QVERIFY(m.ad4.SQLStrSyutoku2(QStringLiteral("SELECT memo1 FROM set_t WHERE key = 'sever'"), QStringLiteral("memo1")) != u"x");
    }

    void paramdatsyutokuTakesColumnsByPosition_data() { addEngineRows(); }
    // Paramdatsyutoku fills out by position from the first result columns, one entry per listed
    // name; the names themselves are never looked up.
    void paramdatsyutokuTakesColumnsByPosition()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        m.ad4.NonComitSQLExec(QStringLiteral("UPDATE set_t SET s1 = ?, s2 = ?, s3 = ?, n = ? WHERE idno = 7"),
                              {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), 4});
        QStringList out;
        // The columns come back as s3, s1, n, s2, and three names are listed. So out is "three",
        // "one", "4": the integer is turned into text and s2 is dropped.
        m.ad4.Paramdatsyutoku(QStringLiteral("SELECT s3, s1, n, s2 FROM set_t WHERE idno = ?"),
                              QStringLiteral("s1,s2,s3"), out, {7});
        QCOMPARE(out, (QStringList{QStringLiteral("three"), QStringLiteral("one"), QStringLiteral("4")}));
        QStringList kept = {QStringLiteral("x"), QStringLiteral("y")};
        // When no row matches, the list passed in is left as it was.
        m.ad4.Paramdatsyutoku(QStringLiteral("SELECT s1, s2 FROM set_t WHERE idno = ?"), QStringLiteral("a,b"), kept,
                              {999});
        QCOMPARE(kept, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        // A query returning one column for two names throws.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 m.ad4.Paramdatsyutoku(QStringLiteral("SELECT s1 FROM set_t WHERE idno = 7"),
                                                       QStringLiteral("a,b"), out));
    }

    void firstRowReaders_data() { addEngineRows(); }
    // Single-value readers on the first row of a query, with their results for missing rows, NULLs
    // and flags.
    void firstRowReaders()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        TAD4 &a = m.ad4;
        // user_t has no rows, so the result is 0.
        QCOMPARE(a.SQLidSyutoku(QStringLiteral("user_t"), QStringLiteral("kkid")), 0);
        // The seed rows end at 7, the starting layouts after them.
        const int last = 7 + int(defaultSeedTexts().layouts.size());
        // Table and column names are accepted in upper case. The result for set_t is the idno of
        // the last starting layout row.
        QCOMPARE(a.SQLidSyutoku(QStringLiteral("SET_T"), QStringLiteral("IDNO")), last);
        QCOMPARE(a.SQLidSyutoku2(QStringLiteral("set_t"), QStringLiteral("idno"), QString()), last);
        // SQLidSyutoku2 adds a condition with bound values. The 差出設定 seed row has idno 7, and no
        // match gives 0.
        QCOMPARE(a.SQLidSyutoku2(QStringLiteral("set_t"), QStringLiteral("idno"), QStringLiteral("key = ?"),
                                 {QStringLiteral("差出設定")}),
                 7);
        QCOMPARE(a.SQLidSyutoku2(QStringLiteral("set_t"), QStringLiteral("idno"), QStringLiteral("key = ?"),
                                 {QStringLiteral("none")}),
                 0);
        a.NonComitSQLExec(QStringLiteral("INSERT INTO sejyutu_t (kkid, num1) VALUES (1, 1500)"));
        // A NULL number reads as 0, and so does a missing row. A NULL text reads as empty, and a
        // boolean column reads as "False" or "True".
        QCOMPARE(a.SQLNumSyutoku2(QStringLiteral("SELECT * FROM sejyutu_t"), QStringLiteral("num1")), 1500);
        QCOMPARE(a.SQLNumSyutoku2(QStringLiteral("SELECT * FROM sejyutu_t"), QStringLiteral("gikoku1")), 0);
        QCOMPARE(a.SQLNumSyutoku2(QStringLiteral("SELECT * FROM sejyutu_t WHERE kkid = 9"), QStringLiteral("num1")), 0);
        QCOMPARE(a.SQLStrSyutoku2(QStringLiteral("SELECT * FROM sejyutu_t"), QStringLiteral("snum1")), QString());
        QCOMPARE(a.SQLStrSyutoku2(QStringLiteral("SELECT * FROM sejyutu_t"), QStringLiteral("seikyuchk")),
                 QStringLiteral("False"));
        QStringList flags;
        a.Paramdatsyutoku(QStringLiteral("SELECT chk, chk1 FROM set_t WHERE idno = 1"), QStringLiteral("chk,chk1"), flags);
        QCOMPARE(flags, (QStringList{QStringLiteral("True"), QStringLiteral("False")}));
        // For SQLchkSyutoku, a missing row counts as false.
        QVERIFY(!a.SQLchkSyutoku(QStringLiteral("SELECT * FROM sejyutu_t WHERE kkid = 9"), QStringLiteral("seikyuchk")));
        QVERIFY(a.SQLchkSyutoku(QStringLiteral("SELECT * FROM set_t WHERE idno = 1"), QStringLiteral("chk")));
        // COUNT(*), also over a statement with its own ORDER BY.
        QCOMPARE(a.SQLCOUNT(QStringLiteral("SELECT * FROM etc_t WHERE fi = ? ORDER BY sortno"), {QStringLiteral("tanto")}),
                 5);
        // With an ORDER BY, SQLCOUNT still counts the 5 seed rows for "tanto"; an empty table
        // gives 0.
        QCOMPARE(a.SQLCOUNT(QStringLiteral("SELECT * FROM user_t")), 0);
        // A join whose tables share column names (kkid, koumoku1 …) counts too.
        a.NonComitSQLExec(QStringLiteral("INSERT INTO user_t (kkid, namae1) VALUES (1, 'a')"));
        a.NonComitSQLExec(QStringLiteral("INSERT INTO karte_t (kkid) VALUES (1)"));
        a.NonComitSQLExec(QStringLiteral("INSERT INTO karte_t (kkid) VALUES (1)"));
        // Two karte rows joined to one user count as 2. kkid, though present in both tables, reads
        // as 1.
        QCOMPARE(a.SQLCOUNT(QStringLiteral("SELECT * FROM user_t INNER JOIN karte_t ON user_t.kkid = karte_t.kkid")), 2);
        QCOMPARE(a.SQLNumSyutoku2(QStringLiteral("SELECT * FROM user_t INNER JOIN karte_t ON user_t.kkid = karte_t.kkid"),
                                  QStringLiteral("kkid")),
                 1);
        // SQLDataChk is true when the query returns a row.
        QVERIFY(a.SQLDataChk(QStringLiteral("SELECT * FROM set_t WHERE key = ?"), {QStringLiteral("sever")}));
        QVERIFY(!a.SQLDataChk(QStringLiteral("SELECT * FROM user_t WHERE kkid = 9")));

        int idno = -1;
        QString memo1 = QStringLiteral("unchanged");
        // Fills idno and memo1 from the row with this key and name. On a hit, idno is 7 and memo1
        // starts with the section "[差出]".
        a.Setjyohosyutoku(QStringLiteral("差出設定"), QStringLiteral("当院"), QString(), idno, memo1);
        QCOMPARE(idno, 7);
        QVERIFY(memo1.startsWith(QStringLiteral("[差出]")));
        idno = -1;
        memo1 = QStringLiteral("unchanged");
        // On a miss, both outputs keep the values passed in, so callers must set their defaults
        // first.
        a.Setjyohosyutoku(QStringLiteral("差出設定"), QStringLiteral("他院"), QString(), idno, memo1);
        QCOMPARE(idno, -1);
        QCOMPARE(memo1, QStringLiteral("unchanged"));
    }

    void tableServices_data() { addEngineRows(); }
    // Covers the table metadata helpers, schema changes, and a batch of statements run in one
    // transaction.
    void tableServices()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        TAD4 &a = m.ad4;
        // idnoChk is true when no row holds the value: 99 is free, while "sever" is taken. A text
        // with quotes is compared as a literal, so it matches nothing.
        QVERIFY(a.idnoChk(QStringLiteral("set_t"), QStringLiteral("idno"), 99));
        QVERIFY(!a.idnoChk(QStringLiteral("SET_T"), QStringLiteral("KEY"), QStringLiteral("sever")));
        QVERIFY(a.idnoChk(QStringLiteral("set_t"), QStringLiteral("key"), QStringLiteral("sever' OR 'a'='a")));

        // fieldlist gives the columns in table order joined by commas, and empty text for a
        // missing table.
        QCOMPARE(a.fieldlist(QStringLiteral("hizuke_t")), QStringLiteral("hizuke,str,chk"));
        QCOMPARE(a.fieldlist(QStringLiteral("no_such_t")), QString());
        QVERIFY(a.fieldchk(QStringLiteral("set_t"), QStringLiteral("MEMO1")));
        QVERIFY(!a.fieldchk(QStringLiteral("set_t"), QStringLiteral("memo9")));
        // fieldtype maps each column to one of the names AutoInc, Integer, Boolean, String or
        // Memo, and gives empty text for an unknown column.
        QCOMPARE(a.fieldtype(QStringLiteral("set_t"), QStringLiteral("idno")), QStringLiteral("AutoInc"));
        QCOMPARE(a.fieldtype(QStringLiteral("set_t"), QStringLiteral("n")), QStringLiteral("Integer"));
        QCOMPARE(a.fieldtype(QStringLiteral("set_t"), QStringLiteral("chk")), QStringLiteral("Boolean"));
        QCOMPARE(a.fieldtype(QStringLiteral("set_t"), QStringLiteral("s")), QStringLiteral("String"));
        QCOMPARE(a.fieldtype(QStringLiteral("set_t"), QStringLiteral("memo2")), QStringLiteral("Memo"));
        QCOMPARE(a.fieldtype(QStringLiteral("set_t"), QStringLiteral("nofield")), QString());

        // FieldAddSetCon adds a column only when it is missing, so the second call with TEXT
        // leaves extra1 an Integer.
        a.FieldAddSetCon(QStringLiteral("hizuke_t"), QStringLiteral("extra1"), QStringLiteral("integer"));
        a.FieldAddSetCon(QStringLiteral("hizuke_t"), QStringLiteral("extra1"), QStringLiteral("TEXT")); // present: nothing
        QCOMPARE(a.fieldtype(QStringLiteral("hizuke_t"), QStringLiteral("extra1")), QStringLiteral("Integer"));
        // A type or a column name with extra SQL after it is refused with DatabaseError, and no
        // column is added.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, a.FieldAddSetCon(QStringLiteral("hizuke_t"), QStringLiteral("extra2"),
                                                                 QStringLiteral("TEXT; DROP TABLE set_t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, a.FieldAddSetCon(QStringLiteral("hizuke_t"),
                                                                 QStringLiteral("x TEXT, y"), QStringLiteral("TEXT")));
        QVERIFY(!a.fieldchk(QStringLiteral("hizuke_t"), QStringLiteral("extra2")));

        // TableVerify and TableRepair succeed on an existing table and return false for a missing
        // one.
        QVERIFY(a.TableVerify(QStringLiteral("set_t")));
        QVERIFY(a.TableRepair(QStringLiteral("set_t")));
        QVERIFY(!a.TableVerify(QStringLiteral("no_such_t")));
        QVERIFY(!a.TableRepair(QStringLiteral("no_such_t")));

        // One transaction over the list; a comma inside a statement stays.
        QVERIFY(a.AllsqlSave({QStringLiteral("INSERT INTO hizuke_t (hizuke, str) VALUES (20240101, 'a,b')"),
                              QStringLiteral("INSERT INTO hizuke_t (hizuke, str) VALUES (20240102, 'c')")}));
        // The comma in 'a,b' stays inside its statement. The failing batch throws and its DELETE
        // is undone, leaving 2 rows.
        QCOMPARE(a.SQLCOUNT(QStringLiteral("SELECT * FROM hizuke_t WHERE str = ?"), {QStringLiteral("a,b")}), 1);
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 a.AllsqlSave({QStringLiteral("DELETE FROM hizuke_t"),
                                               QStringLiteral("INSERT INTO no_such_t VALUES (1)")}));
        QCOMPARE(a.SQLCOUNT(QStringLiteral("SELECT * FROM hizuke_t")), 2);
    }

    // CAbExtra unpacks a tar.gz archive into the target folder, keeping the sub/ path. It returns
    // false when the archive is missing.
    void cabExtraction()
    {
        QTemporaryDir folder;
        const QString archive = folder.filePath(QStringLiteral("kdb.tar.gz"));
        QVERIFY(writeTarGz(archive, {{QStringLiteral("sub/a.txt"), QByteArray("abc")}}));
        TAD4 ad4;
        QVERIFY(ad4.CAbExtra(archive, folder.filePath(QStringLiteral("out"))));
        QFile extracted(folder.filePath(QStringLiteral("out/sub/a.txt")));
        QVERIFY(extracted.open(QIODevice::ReadOnly));
        QCOMPARE(extracted.readAll(), QByteArray("abc"));
        QVERIFY(!ad4.CAbExtra(folder.filePath(QStringLiteral("missing.cab")), folder.filePath(QStringLiteral("out"))));
    }

    // Each row gives an engine, a mode, the lock value, a date and the skip flag, checked against
    // the range 20240401 through 20250331.
    void fiscalYearLock_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("date");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("expected");
        for (const QString &engine : engineNames()) {
            const auto row = [&](const char *name, int mode, const char *lock, int date, bool skip, bool expected) {
                QTest::addRow("%s: %s", qPrintable(engine), name)
                    << engine << mode << QString::fromUtf8(lock) << date << skip << expected;
            };
            row("first day", 2, "する", 20240401, false, true);
            row("last day of March", 2, "する", 20250331, false, true);
            row("first of April next year", 2, "する", 20250401, false, false);
            row("day before", 2, "する", 20240331, false, false);
            // Dates outside the range are refused only in mode 2 with lock "する" and skip false.
            // The skip flag, lock "しない", and modes 0 and 1 all let such dates pass.
            row("skip flag", 2, "する", 20250401, true, true);
            row("lock off", 2, "しない", 20250401, false, true);
            row("local mode", 0, "する", 20250401, false, true);
            row("server mode", 1, "する", 20250401, false, true);
        }
    }
    void fiscalYearLock()
    {
        QFETCH(QString, engine);
        QFETCH(int, mode);
        QFETCH(QString, lock);
        QFETCH(int, date);
        QFETCH(bool, skip);
        QFETCH(bool, expected);
        QUENLAR_OPEN_MODULE(m, engine);
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<RecordingDialogs>());
        // The sever row's memo2 holds a time section and a fiscal-year section. After setMode,
        // nendojikokuset reads both into kihon, and nendojikokuchk then checks dates against the
        // stored range.
        m.ad4.ParamdataSave(QStringLiteral("UPDATE set_t SET memo2 = :memo WHERE key = 'sever'"), QStringLiteral("memo"),
                            {QStringLiteral("[時間設定]\r\n開始=900\r\n[END]\r\n[年度設定]\r\nロック=") + lock
                                 + QStringLiteral("\r\n年月日=20240401\r\n[END]\r\n")});
        m.ad4.setMode(mode);
        m.ad4.nendojikokuset();
        // A start of 20240401 gives an end one day short of a year later: 20250331.
        QCOMPARE(kihon.fiscalLockFrom, 20240401);
        QCOMPARE(kihon.fiscalLockTo, 20250331);
        QVERIFY(kihon.timeSettingsText.contains(QStringLiteral("開始=900")));
        QCOMPARE(m.ad4.nendojikokuchk(date, skip), expected);
        if (expected) {
            QVERIFY(dialogs->messages.isEmpty());
        } else {
            // A refused date shows one message with the range spelled out, month and day padded to
            // two places ("2024年 4月 1日～2025年 3月31日"), under the caption "確認".
            QCOMPARE(dialogs->messages,
                     QStringList{QStringLiteral("年度設定の2024年 4月 1日～2025年 3月31日過ぎていますので編集できません")});
            QCOMPARE(dialogs->captions, QStringList{QStringLiteral("確認")});
        }
    }

    // Each row gives a postcode, whether it should be found, and the expected "NNN-NNNN,address"
    // text.
    void postalLookup_data()
    {
        QTest::addColumn<QString>("postcode");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("address");
        // 1000001 in prefecture 26, with municipality 千代田区 and district 千代田, yields
        // "100-0001,東京都千代田区千代田".
        QTest::newRow("Tokyo, kenno 26") << QStringLiteral("1000001") << true << QStringLiteral("100-0001,東京都千代田区千代田");
        QTest::newRow("code starting with 0") << QStringLiteral("0600042") << true
                                              << QStringLiteral("060-0042,北海道札幌市中央区大通西");
        // The code is matched as stored text, so dropping the leading 0 finds nothing.
        QTest::newRow("same digits without the 0") << QStringLiteral("600042") << false << QString();
        QTest::newRow("no row") << QStringLiteral("9999999") << false << QString();
        // A quote in the code is just part of the value, and the lookup finds nothing.
        QTest::newRow("quote in the code") << QStringLiteral("1000001' OR '1'='1") << false << QString();
        QTest::newRow("folder in other letter case") << QStringLiteral("1000001") << true
                                                     << QStringLiteral("100-0001,東京都千代田区千代田");
    }
    void postalLookup()
    {
        QFETCH(QString, postcode);
        QFETCH(bool, found);
        QFETCH(QString, address);
        QTemporaryDir programFolder;
        // The other letter case as copied from a Windows installation.
        const QString dictionaryFolder = programFolder.filePath(
            QByteArray(QTest::currentDataTag()) == "folder in other letter case" ? QStringLiteral("YoubinDic")
                                                                                 : QStringLiteral("youbindic"));
        // The dictionary is a SQLite file, youbin.db, with sigun_t for municipalities and tiku_t
        // for districts; the two tables share kenno and kuno.
        QDir().mkpath(dictionaryFolder);
        {
            DbSession dictionary;
            DbParams params;
            params.sqlitePath = dictionaryFolder + QStringLiteral("/youbin.db");
            QVERIFY(dictionary.open(params));
            schema::createPostalTables(dictionary);
            const QString sigun = QStringLiteral("INSERT INTO sigun_t (kenno, kuno, kufurigana, kumei) VALUES (?, ?, ?, ?)");
            const QString tiku =
                QStringLiteral("INSERT INTO tiku_t (kenno, kuno, tikufurigana, youbin, tikumei) VALUES (?, ?, ?, ?, ?)");
            dictionary.exec(sigun, {26, 13101, QStringLiteral("ﾁﾖﾀﾞｸ"), QStringLiteral("千代田区")});
            dictionary.exec(sigun, {40, 1101, QStringLiteral("ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ"), QStringLiteral("札幌市中央区")});
            dictionary.exec(tiku, {26, 13101, QStringLiteral("ﾁﾖﾀﾞ"), QStringLiteral("1000001"), QStringLiteral("千代田")});
            dictionary.exec(tiku, {40, 1101, QStringLiteral("ｵｵﾄﾞｵﾘﾆｼ"), QStringLiteral("0600042"), QStringLiteral("大通西")});
        }
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<RecordingDialogs>());
        TAD4 ad4;
        // The lookup finds the dictionary under the program folder whatever the folder's letter
        // case.
        ad4.setProgramFolder(programFolder.path());
        QString result = QStringLiteral("unchanged");
        // A hit returns Found and sets result without a message. A miss returns NoHit, leaves
        // result alone, and shows "該当がありませんでした。" once.
        QCOMPARE(ad4.YoubinjyusyoSyutoku(postcode, result), found ? PostalLookup::Found : PostalLookup::NoHit);
        if (found) {
            QCOMPARE(result, address);
            QVERIFY(dialogs->messages.isEmpty());
        } else {
            QCOMPARE(result, QStringLiteral("unchanged"));
            QCOMPARE(dialogs->messages, QStringList{QStringLiteral("該当がありませんでした。")});
        }
    }

    // Without a usable dictionary the lookup says nothing (the caller tells
    // it): no folder, a file that is no dictionary, the empty one the
    // installation makes, and one with municipalities but no district.
    void postalLookupWithoutDictionaryIsSilent_data()
    {
        QTest::addColumn<QString>("made");
        QTest::newRow("no folder") << QString();
        QTest::newRow("empty file") << QStringLiteral("file");
        QTest::newRow("installation's empty dictionary") << QStringLiteral("installation");
        QTest::newRow("no district") << QStringLiteral("municipalities");
    }
    void postalLookupWithoutDictionaryIsSilent()
    {
        QFETCH(QString, made);
        QTemporaryDir programFolder;
        // An empty file at the dictionary path does not count as a dictionary.
        if (made == u"file") {
            QDir(programFolder.path()).mkpath(QStringLiteral("youbindic"));
            QFile file(programFolder.filePath(QStringLiteral("youbindic/youbin.db")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (!made.isEmpty()) {
            // createPostalDictionary makes the dictionary the installation makes. The
            // "municipalities" row then adds one municipality without any district.
            createPostalDictionary(programFolder.path());
            if (made == u"municipalities") {
                DbSession dictionary;
                DbParams params;
                params.sqlitePath = programFolder.filePath(QStringLiteral("youbindic/youbin.db"));
                QVERIFY(dictionary.open(params));
                dictionary.exec(QStringLiteral("INSERT INTO sigun_t (kenno, kuno, kufurigana, kumei) VALUES (?, ?, ?, ?)"),
                                {26, 13101, QStringLiteral("ﾁﾖﾀﾞｸ"), QStringLiteral("千代田区")});
            }
        }
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<RecordingDialogs>());
        TAD4 ad4;
        ad4.setProgramFolder(programFolder.path());
        QString result;
        // Each case returns NoDictionary and shows no message, and usablePostalDictionary gives an
        // empty path.
        QCOMPARE(ad4.YoubinjyusyoSyutoku(QStringLiteral("1000001"), result), PostalLookup::NoDictionary);
        QVERIFY(dialogs->messages.isEmpty());
        QVERIFY(usablePostalDictionary(programFolder.path()).isEmpty());
    }

    void prefectureNames()
    {
        // prefectureName uses the program's own numbering: 26 is 東京都, 1 is 愛知県, and 48, past 47,
        // gives empty text.
        QCOMPARE(TAD4::prefectureName(26), QStringLiteral("東京都"));
        QCOMPARE(TAD4::prefectureName(1), QStringLiteral("愛知県"));
        QCOMPARE(TAD4::prefectureName(47), QStringLiteral("和歌山県"));
        QCOMPARE(TAD4::prefectureName(48), QString());
    }

    // The width comes from the field's own line or its family line, taking the entry at the
    // enlargement level, and is 60 when there is none.
    void inputWidths_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("width");
        // snum2 is read from the num line; level 2 picks the second entry, 20.
        QTest::newRow("num family") << QStringLiteral("snum2") << 2 << 20;
        QTest::newRow("koumoku family") << QStringLiteral("koumoku7") << 1 << 100;
        // namae1 has its own line; level 3 picks its third entry, 333.
        QTest::newRow("own name") << QStringLiteral("namae1") << 3 << 333;
        // The koumoku line has only two entries, so level 5 falls back to 60. tel has no line at
        // all and also gives 60.
        QTest::newRow("missing item") << QStringLiteral("koumoku1") << 5 << 60;
        QTest::newRow("missing key") << QStringLiteral("tel1") << 1 << 60;
        // A width of 0 counts as missing and gives 60.
        QTest::newRow("zero") << QStringLiteral("jyusyo1") << 1 << 60;
    }
    void inputWidths()
    {
        QFETCH(QString, field);
        QFETCH(int, level);
        QFETCH(int, width);
        const QString text = QStringLiteral("[入力幅]\r\nnum=10,20,30\r\nkoumoku=100,200\r\nnamae1=111,222,333\r\n"
                                            "jyusyo=0\r\n");
        // The width reads the level from the global kihon, so the level is set before the call.
        kihon.enlargementLevel = level;
        TAD4 ad4;
        QCOMPARE(ad4.controlwidthsyutoku(field, text), width);
    }

    // Tangohensyu opens the named word list, a .txt file in the program folder, through the
    // launcher's runAndWait.
    void wordListEditor()
    {
        QTemporaryDir programFolder;
        ScopedServices services;
        auto *launcher = services.launcher(std::make_unique<RecordingLauncher>());
        TAD4 ad4;
        ad4.setProgramFolder(programFolder.path());
        // Missing: created empty, then opened.
        QVERIFY(ad4.Tangohensyu(QStringLiteral("tango")));
        // A missing file is created empty, and the launch names its path.
        QVERIFY(QFile::exists(programFolder.filePath(QStringLiteral("tango.txt"))));
        QCOMPARE(launcher->runs.size(), 1);
        QVERIFY(launcher->runs.first().contains(programFolder.filePath(QStringLiteral("tango.txt"))));
        // Present in other letter case: that file is opened, nothing else made.
        QFile upper(programFolder.filePath(QStringLiteral("但し書き.TXT")));
        // An existing file with an upper-case extension is matched and opened, and no lower-case
        // copy is made.
        QVERIFY(upper.open(QIODevice::WriteOnly));
        upper.write("x\r\n");
        upper.close();
        QVERIFY(ad4.Tangohensyu(QStringLiteral("但し書き")));
        QVERIFY(launcher->runs.last().contains(programFolder.filePath(QStringLiteral("但し書き.TXT"))));
        QVERIFY(!QFile::exists(programFolder.filePath(QStringLiteral("但し書き.txt"))));
        // No paths through the name.
        QVERIFY(!ad4.Tangohensyu(QStringLiteral("../tango")));
        // A name with a path part returns false and launches nothing, so the run count stays at 2.
        QCOMPARE(launcher->runs.size(), 2);
    }
};

QTEST_MAIN(TestAD4)
#include "tst_data_module_db.moc"
