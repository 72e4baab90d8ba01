// Data table 2's texts without widgets: the monthly lock lines, the claim
// list's total line and rows, the basic-information section, the keys and
// the commands by Tag.

#include "records/datatable2/DataTable2.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::datatable2;

class TestDataTable2 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monthLockLines()
    {
        // The key for March 2024; the key for February must match the stored "2024年 2月" line,
        // since its date 20240310 is read back below.
        const QString key = monthKey(20240301);
        // Never locked: open, no date.
        const MonthLock none = readMonthLock(QString(), key);
        QVERIFY(!none.locked);
        QCOMPARE(none.submissionDate, 0);
        // Locking without a date writes "1,0"; another month keeps its line.
        QString memo = withMonthLock(QStringLiteral("[ロック]\r\n2024年 2月=0,20240310\r\n[END]\r\n"), key, {true, 0});
        QCOMPARE(lockLine(memo, key), QStringLiteral("1,0"));
        QCOMPARE(readMonthLock(memo, monthKey(20240201)).submissionDate, 20240310);
        // Locking again with a date replaces the March value, giving "1,20240405".
        memo = withMonthLock(memo, key, {true, 20240405});
        const MonthLock read = readMonthLock(memo, key);
        QVERIFY(read.locked);
        QCOMPARE(read.submissionDate, 20240405);
    }

    void claimTotalLine_data()
    {
        QTest::addColumn<int>("submission");
        QTest::addColumn<bool>("western");
        QTest::addColumn<QString>("expected");
        QTest::newRow("western, no date") << 0 << true
                                          << QStringLiteral("年月=2024年 3月 提出日=なし 総回数=3回×施術費=1000円=請求金額=3000円");
        QTest::newRow("western, dated") << 20240410 << true
                                        << QStringLiteral("年月=2024年 3月 提出日=2024年 4月10日 総回数=3回×施術費=1000円=請求金額=3000円");
        QTest::newRow("era, no date") << 0 << false << QStringLiteral("提出日=なし 総回数=3回");
    }
    void claimTotalLine()
    {
        QFETCH(int, submission);
        QFETCH(bool, western);
        QFETCH(QString, expected);
        // Two patients: days 3 and 17, and day 5; fee 1000.
        const QList<ClaimPatient> patients = {{1, {}, QStringLiteral("a"), {}, {20240303, 20240317}},
                                              {2, {}, QStringLiteral("b"), {}, {20240305}}};
        QCOMPARE(claimTotalCount(patients), 3);
        const QString text = claimTotalText({20240301, submission, western, 1000}, claimTotalCount(patients));
        if (western)
            QCOMPARE(text, expected);
        else
            QVERIFY2(text.contains(expected) && text.startsWith(QStringLiteral("年月=令和")), qPrintable(text));
    }

    void claimRowsStayInTheirColumns()
    {
        ClaimList list;
        // Five "caption;field;width" columns; columnCount adds a leading number column, giving 6.
        list.columns = parseClaimColumns(QStringLiteral("保険;hoken;80,氏名;namae;100,症状;syojyo;100,回数;kaisuu;40,日1;hi1;30"));
        list.patients = {{7, QStringLiteral("1,2"), QStringLiteral("合計"), QString(), {20240301, 20240302}}};
        list.totalText = QStringLiteral("x");
        QCOMPARE(list.columnCount(), 6);
        // One patient and the total row; rows are 1-based and the last one is the total.
        QCOMPARE(list.rowCount(), 2);
        QVERIFY(!list.isTotalRow(1));
        QVERIFY(list.isTotalRow(2));
        // The cells follow the columns: number, hoken "1,2" kept whole despite its comma, name,
        // empty symptom, count 2 and hi1 as the day of the first date.
        QCOMPARE(list.rowCells(1), (QStringList{"1", "1,2", "合計", "", "2", "1"}));
        QCOMPARE(claimRowText(list, QStringLiteral("一覧"), 1, 0),
                 QStringLiteral("一覧 1 保険 1,2 氏名 合計 症状  回数 2 日1 1日"));
        // An empty caption leaves a leading space, and the total row shows 合計 followed by the
        // total text.
        QCOMPARE(claimRowText(list, QString(), 2, 3), QStringLiteral(" 合計 x"));
        // No columns at all: only the number.
        ClaimList bare;
        bare.patients = list.patients;
        QCOMPARE(bare.rowCells(1), QStringList{QStringLiteral("1")});
    }

    void basicSectionReplacesOnlyItself()
    {
        // Entries are "name;width;ime;kind"; the third entry has no name and is dropped, leaving 2
        // fields.
        const QList<BasicField> fields = parseBasicFields(QStringLiteral("住所;300;on;,施術費;80;off;num,;1;;"));
        QCOMPARE(fields.size(), 2);
        QVERIFY(fields.at(0).imeOn && !fields.at(0).numeric);
        QVERIFY(!fields.at(1).imeOn && fields.at(1).numeric);
        const QString stored = QStringLiteral("[基本]\r\n住所=旧\r\n施術費=900\r\n[END]\r\n[設定]\r\n年設定=1\r\n[END]\r\n");
        const QString section = basicSectionText(fields, {QStringLiteral("東京\r\n都"), QStringLiteral("1200")});
        // A CRLF inside a value becomes two spaces, and the section ends with no [END] or trailing
        // CRLF.
        QCOMPARE(section, QStringLiteral("[基本]\r\n住所=東京  都\r\n施術費=1200"));
        // Only the [基本] section is replaced: [設定] stays, so westernYears is still true, and the
        // old 住所 value is gone.
        const QString memo = withBasicSection(stored, section);
        QVERIFY(westernYears(memo));
        QCOMPARE(basicNumber(memo, QStringLiteral("施術費")), 1200);
        QVERIFY(!memo.contains(QStringLiteral("旧")));
        // Turning western years off leaves the fee in [基本] unchanged.
        QVERIFY(!westernYears(withWesternYears(memo, false)));
        QCOMPARE(basicNumber(withWesternYears(memo, false), QStringLiteral("施術費")), 1200);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("tag");
        // The key codes are Windows virtual-key codes (32 Space, 13 Enter, 33/34 PageUp/PageDown,
        // 36 Home, 40 Down, 112 F1), and the modifiers are bits: 1 Shift, 2 Ctrl, 4 Alt.
        QTest::newRow("Space") << 32 << 0 << int(KeyAction::Claim) << 0;
        QTest::newRow("Enter") << 13 << 0 << int(KeyAction::Command) << 1;
        // Adding Ctrl to Enter, or leaving it off Down, gives no action; tag 0 is expected
        // wherever the action carries no tag.
        QTest::newRow("Ctrl+Enter") << 13 << 2 << int(KeyAction::None) << 0;
        QTest::newRow("PageUp") << 33 << 0 << int(KeyAction::Command) << 14;
        QTest::newRow("Ctrl+PageDown") << 34 << 2 << int(KeyAction::Command) << 17;
        QTest::newRow("Alt+PageUp") << 33 << 4 << int(KeyAction::LevelDown) << 0;
        QTest::newRow("Ctrl+Down") << 40 << 2 << int(KeyAction::AdjacentQuiet) << 19;
        QTest::newRow("Down") << 40 << 0 << int(KeyAction::None) << 0;
        QTest::newRow("Ctrl+Shift+Home") << 36 << 3 << int(KeyAction::TodayQuiet) << 13;
        QTest::newRow("Ctrl+F1") << 112 << 2 << int(KeyAction::ViewCycle) << 0;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, action);
        QFETCH(int, tag);
        const KeyDecision d = keyDecision(key, modifiers);
        QCOMPARE(int(d.action), action);
        QCOMPARE(d.tag, tag);
    }

    // Each Tag names its command, the value within its group, the side of
    // a two-sided one, and whether it runs in claim mode and without it.
    void tagsNameTheirCommand_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("inClaimMode");
        QTest::addColumn<bool>("inPlainMode");
        // newRow is called inside the lambda, so each call adds one data row named by its first
        // argument.
        auto row = [](const char *name, int tag, Command command, int value, bool on, bool claim, bool plain) {
            QTest::newRow(name) << tag << int(command) << value << on << claim << plain;
        };
        row("correction", 1, Command::Correction, 1, false, true, true);
        row("basic information", 2, Command::BasicInformation, 2, false, true, false);
        row("submission date", 3, Command::SubmissionDate, 3, false, true, false);
        row("claim list", 5, Command::ClaimList, 5, false, true, false);
        row("claim form printed", 6, Command::ClaimForm, 6, false, true, true);
        row("claim form designed", 7, Command::ClaimForm, 7, true, true, true);
        row("claim definition", 8, Command::ClaimDefinition, 8, false, true, true);
        row("definition settings", 10, Command::DefinitionSettings, 10, false, true, true);
        row("date before", 18, Command::AdjacentDate, 18, false, true, true);
        row("date after", 19, Command::AdjacentDate, 19, true, true, true);
        // Period views take tag minus 20, start weekdays tag minus 30 and start months tag minus
        // 38, so tag 38, between the weekday and month ranges, maps to no command.
        row("day view", 21, Command::PeriodView, 1, false, false, true);
        row("year view", 24, Command::PeriodView, 4, false, false, true);
        row("Monday first", 31, Command::StartWeekday, 1, false, true, true);
        row("Sunday first", 37, Command::StartWeekday, 7, false, true, true);
        row("between weekday and month", 38, Command::None, 0, false, true, true);
        row("January first", 39, Command::StartMonth, 1, false, true, true);
        row("December first", 50, Command::StartMonth, 12, false, true, true);
        // Lock, BasicInformation, SubmissionDate and ClaimList run only in claim mode; the period
        // views run only outside it.
        row("lock", 70, Command::Lock, 70, true, true, false);
        row("unlock", 71, Command::Lock, 71, false, true, false);
        row("close", 99, Command::Close, 99, false, true, true);
        row("blank cells read", 111, Command::BlankReading, 111, true, true, true);
        row("blank cells not read", 112, Command::BlankReading, 112, false, true, true);
        row("western years", 113, Command::PrintYear, 113, true, true, true);
        row("era years", 114, Command::PrintYear, 114, false, true, true);
        row("explanation", 120, Command::ClaimExplanation, 120, false, true, true);
        // Tag 14, which PageUp sends as a command, maps to no command here, and neither does 52.
        row("shared: period step", 14, Command::None, 0, false, true, true);
        row("shared: enlargement", 52, Command::None, 0, false, true, true);
    }
    void tagsNameTheirCommand()
    {
        QFETCH(int, tag);
        QFETCH(int, command);
        QFETCH(int, value);
        QFETCH(bool, on);
        QFETCH(bool, inClaimMode);
        QFETCH(bool, inPlainMode);
        const TagCommand c = commandOfTag(tag);
        QCOMPARE(int(c.command), command);
        QCOMPARE(c.tag, tag);
        QCOMPARE(c.value, value);
        QCOMPARE(c.on, on);
        QCOMPARE(commandAllowed(c.command, true), inClaimMode);
        QCOMPARE(commandAllowed(c.command, false), inPlainMode);
    }

    // A switch sets its one setting; any other command sets nothing.
    void switchesSetTheirSetting()
    {
        TKihon settings;
        // The defaults come first, so the settings text compared later does not depend on an
        // uninitialised TKihon.
        SetClientSettingDefaults(settings);
        settings.blankCellReading = true;
        QVERIFY(switchSetting(commandOfTag(112), settings));
        QVERIFY(!settings.blankCellReading);
        // Tag 33 gives start weekday 3, and tag 42 gives start month 4 (42 − 38).
        QVERIFY(switchSetting(commandOfTag(33), settings));
        QCOMPARE(settings.startWeekday, 3);
        QVERIFY(switchSetting(commandOfTag(42), settings));
        QCOMPARE(settings.startMonth, 4);
        const QString before = ClientSettingsText(settings);
        // Lock, period view, print-year and no-command tags must all return false, and the
        // unchanged settings text shows that none of them touched a setting.
        for (int tag : {1, 21, 38, 70, 113, 52})
            QVERIFY2(!switchSetting(commandOfTag(tag), settings), qPrintable(QString::number(tag)));
        QCOMPARE(ClientSettingsText(settings), before);
    }

private:
    // Splits on CRLF only and returns the text after the first "key=" line, or an empty string
    // when the key has no line.
    static QString lockLine(const QString &memo, const QString &key)
    {
        for (const QString &line : memo.split(QStringLiteral("\r\n")))
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        return QString();
    }
};

QTEST_MAIN(TestDataTable2)
#include "tst_data_table2.moc"
