// The data table's command rules without a window: which window each Tag
// opens with which parameter text, the record the input form is opened on
// and when the fiscal-year lock is asked, the moves between grids, the key
// table, the enlargement steps, the itemised-receipt list, the data-print
// text, and the command each Tag names with the settings its switches set.

#include "records/datatable/DataTableCommands.h"
#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "printing/definitions/PrintParameter.h"

#include <QRegularExpression>

#include <QtTest>

using namespace quenlar;
using namespace quenlar::datatable;

namespace {

// Patient 5 at Grid1's cursor; chief complaint 7 (2024-03-01) at Grid2's;
// treatment 9 (2024-03-05) at Grid3's. rows3 0 leaves the treatments empty.
GridsView practiceView(int grid, int rows3 = 2, bool copy2 = false)
{
    GridsView v;
    v.currentGrid = grid;
    // rowCounts index 0 to 2 are Grid1 to Grid3, so patients have three rows, chief complaints two
    // and treatments rows3; a test that zeroes one count or passes rows3 0 models that grid alone
    // being empty.
    v.rowCounts[0] = 3;
    v.rowCounts[1] = 2;
    v.rowCounts[2] = rows3;
    // Read against the comment above, the four values are treatment id, patient id, complaint id
    // and date: Grid1's key holds only patient 5, and Grid2's adds complaint 7 and its date.
    v.cursor[0] = DataTableRowKey{0, 5, 0, 0};
    v.cursor[1] = DataTableRowKey{0, 5, 7, 20240301};
    // The treatment cursor is set only when there are treatment rows, so with rows3 0 the
    // add-first-treatment row expects the complaint's date 20240301 instead of 20240305.
    if (rows3 > 0)
        v.cursor[2] = DataTableRowKey{9, 5, 7, 20240305};
    // copyField[1] is Grid2's cell-copy switch; the copy-in-complaints row sets it and expects
    // cellCopy true in the form text.
    v.copyField[1] = copy2;
    return v;
}

// Contacts handed to formRequest; formText puts them into the expected text only for the household
// addition.
const QList<ContactField> kContacts{{QStringLiteral("furigana1"), QStringLiteral("ヤマダ")},
                                    {QStringLiteral("namae1"), QStringLiteral("山田花子")}};

// Builds the expected form text through RecordRequest::toText, so the comparison does not depend
// on the text's layout; kkid 5 and krid 7 are fixed to match practiceView's cursors.
QString formText(const char *command, int grid, int idno, int hizuke, bool family = false, bool copy = false)
{
    RecordRequest request{.command = QString::fromUtf8(command),
                          .gindex = grid,
                          .idno = idno,
                          .kkid = 5,
                          .krid = 7,
                          .hizuke = hizuke,
                          .cellCopy = copy};
    // A household addition adds its kind and the contacts; a plain add, correct or view leaves
    // both at their defaults.
    if (family) {
        request.kind = QStringLiteral("同居家族追加");
        request.transfer = kContacts;
    }
    return request.toText();
}

} // namespace

class TestDataTableCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the Tag, the current grid, the treatment row count, Grid2's copy switch, and
    // the expected window kind and parameter text; an empty kind and text mean no window opens.
    void tagsOpenTheirWindowWithTheExactText_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("rows3");
        QTest::addColumn<bool>("copy2");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString form = QStringLiteral("入力フォーム");
        // Adding sends idno 0 and correcting sends the cursor's id, 5 in the patient grid; the
        // patient grid's date is always 0 here.
        QTest::newRow("add patient") << 1 << 1 << 2 << false << form << formText("追加", 1, 0, 0);
        QTest::newRow("correct patient") << 2 << 1 << 2 << false << form << formText("訂正", 1, 5, 0);
        // In Grid2 add and correct both carry the complaint's date 20240301; only idno differs, 0
        // against 7.
        QTest::newRow("add complaint") << 1 << 2 << 2 << false << form << formText("追加", 2, 0, 20240301);
        QTest::newRow("correct complaint") << 2 << 2 << 2 << false << form << formText("訂正", 2, 7, 20240301);
        QTest::newRow("view treatment") << 3 << 3 << 2 << false << form << formText("閲覧", 3, 9, 20240305);
        // Without treatments the date is the chief complaint's.
        QTest::newRow("add first treatment") << 1 << 3 << 0 << false << form << formText("追加", 3, 0, 20240301);
        // Tag 4 in Grid1 goes out as an add that keeps patient id 5 and carries the household kind
        // and kContacts.
        QTest::newRow("household in patients")
            << 4 << 1 << 2 << false << form
            << formText("追加", 1, 5, 0, true);
        // With copy2 set, Tag 4 in Grid2 carries complaint 7, the complaint's date and cellCopy
        // true.
        QTest::newRow("copy in complaints")
            << 4 << 2 << 2 << true << form
            << formText("追加", 2, 7, 20240301, true, true);
        // Simple extraction's text holds only the grid index 1, with every other RecordRequest
        // member at its default.
        QTest::newRow("simple extraction") << 19 << 1 << 2 << false << QStringLiteral("簡易抽出")
                                           << RecordRequest{.gindex = 1}.toText();
        // The calendar opens with empty text.
        QTest::newRow("almanac") << 24 << 2 << 2 << false << QStringLiteral("カレンダー") << QString();
        // Tags 29 and 30 both open the appointment book for patient 5 with different scopes; 29 is
        // run from Grid3 and 30 from Grid1, and both still take the patient at Grid1's cursor.
        QTest::newRow("book, everyone") << 29 << 3 << 2 << false << QStringLiteral("予定")
                                        << AppointmentBookRequest{5, QStringLiteral("全体")}.toText();
        QTest::newRow("book, this patient") << 30 << 1 << 2 << false << QStringLiteral("予定")
                                            << AppointmentBookRequest{5, QStringLiteral("特定患者のみ")}.toText();
        // With Grid1 current the check-change table's text is the single character 1.
        QTest::newRow("check-change table") << 201 << 1 << 2 << false << QStringLiteral("チェック変更表")
                                            << QStringLiteral("1");
        // Tag 5 opens nothing, so both kind and text are empty.
        QTest::newRow("mark all opens nothing") << 5 << 1 << 2 << false << QString() << QString();
    }
    void tagsOpenTheirWindowWithTheExactText()
    {
        QFETCH(int, tag);
        QFETCH(int, grid);
        QFETCH(int, rows3);
        QFETCH(bool, copy2);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // Kind and text are compared separately, so a failure shows which of the two differs.
        const FormRequest request = formRequest(tag, practiceView(grid, rows3, copy2), kContacts);
        QCOMPARE(request.kind, kind);
        QCOMPARE(request.text, text);
    }

    // Each Tag names its command, the value within its group and the side
    // of a switch; the shared Tags and unknown ones name none.
    void tagsNameTheirCommand_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("on");
        // value and on default to 0 and false, which is what the shared and unknown Tags expect.
        auto row = [](const char *name, int tag, Command command, int value = 0, bool on = false) {
            QTest::newRow(name) << tag << int(command) << value << on;
        };
        // Record commands carry the Tag itself as their value.
        row("add", 1, Command::Record, 1);
        row("household", 4, Command::Record, 4);
        // In each switch pair the first Tag has on true and the second on false; both keep their
        // own Tag as value.
        row("mark all", 5, Command::MarkAll, 5, true);
        row("unmark all", 6, Command::MarkAll, 6, false);
        // ActiveFilter's value is the Tag minus 20: 21 gives 1 and 23 gives 3.
        row("every patient", 21, Command::ActiveFilter, 1);
        row("inactive only", 23, Command::ActiveFilter, 3);
        row("three grids", 33, Command::SplitScreen, 33, true);
        row("one grid", 34, Command::SplitScreen, 34, false);
        row("quick search field", 80, Command::QuickSearchField, 80);
        // Both 99 and 999 close, each keeping its own Tag as value.
        row("close", 99, Command::Close, 99);
        row("exit item", 999, Command::Close, 999);
        // RecentMonths' value is the Tag minus 100: 100 gives 0 and 109 gives 9.
        row("recent: everyone", 100, Command::RecentMonths, 0);
        row("recent: ninth item", 109, Command::RecentMonths, 9);
        row("month settings", 110, Command::MonthSettings, 110);
        row("blank cells read", 111, Command::BlankReading, 111, true);
        row("blank cells not read", 112, Command::BlankReading, 112, false);
        row("patient screen", 120, Command::ListKind, 120, true);
        row("extraction list", 121, Command::ListKind, 121, false);
        row("check-change table", 201, Command::CheckTable, 201);
        // Tags that are not commands of their own name Command::None with value 0.
        row("hidden receipt record", 8, Command::None, 0);
        row("shared date reading", 27, Command::None, 0);
        row("shared enlargement", 52, Command::None, 0);
        row("between groups", 74, Command::None, 0);
    }
    void tagsNameTheirCommand()
    {
        QFETCH(int, tag);
        QFETCH(int, command);
        QFETCH(int, value);
        QFETCH(bool, on);
        // tag is checked as well, so every TagCommand, None included, must echo the Tag it was
        // built from.
        const TagCommand c = commandOfTag(tag);
        QCOMPARE(int(c.command), command);
        QCOMPARE(c.tag, tag);
        QCOMPARE(c.value, value);
        QCOMPARE(c.on, on);
    }

    // A switch sets its one setting and says so; any other command sets
    // nothing.
    void switchesSetTheirSettingAndSayIt()
    {
        // Defaults first, then the three boolean switches are set to true, so each off Tag below
        // visibly flips its setting.
        TKihon settings;
        SetClientSettingDefaults(settings);
        settings.splitScreen = true;
        settings.blankCellReading = true;
        settings.quickExtractionListKind = true;
        // Only the active-filter announcement ends with this caption; the other announcements end
        // in a bare space.
        const QString caption = QStringLiteral("患者 2件");

        // Tag 22 sets activeFilter to 2, the Tag minus 20, as in the command table.
        QVERIFY(switchSetting(commandOfTag(22), settings));
        QCOMPARE(settings.activeFilter, 2);
        QCOMPARE(switchAnnouncement(commandOfTag(22), caption), QStringLiteral("稼動 チェックに設定 患者 2件"));
        QVERIFY(switchSetting(commandOfTag(34), settings));
        QVERIFY(!settings.splitScreen);
        QCOMPARE(switchAnnouncement(commandOfTag(34), caption), QStringLiteral("１画面に変更 "));
        QVERIFY(switchSetting(commandOfTag(112), settings));
        QVERIFY(!settings.blankCellReading);
        QCOMPARE(switchAnnouncement(commandOfTag(112), caption), QStringLiteral("空白セルを読まないに設定 "));
        QVERIFY(switchSetting(commandOfTag(121), settings));
        QVERIFY(!settings.quickExtractionListKind);
        QCOMPARE(switchAnnouncement(commandOfTag(121), caption),
                 QStringLiteral("簡易抽出時の一覧表を抽出一覧表に設定 "));
        // Tag 33 turns splitScreen back on after Tag 34 turned it off.
        QVERIFY(switchSetting(commandOfTag(33), settings));
        QVERIFY(settings.splitScreen);

        // The settings are compared as ClientSettingsText before and after, so a non-switch Tag
        // that touched any serialised setting would fail.
        const QString before = ClientSettingsText(settings);
        // Non-switch Tags, including the shared 27, must return false and name a command that
        // isSettingSwitch rejects; QVERIFY2 prints the failing Tag.
        for (int tag : {1, 5, 19, 100, 115, 200, 27})
            QVERIFY2(!switchSetting(commandOfTag(tag), settings) && !isSettingSwitch(commandOfTag(tag).command),
                     qPrintable(QString::number(tag)));
        QCOMPARE(ClientSettingsText(settings), before);
        // A command that is not a switch has no announcement.
        QCOMPARE(switchAnnouncement(commandOfTag(5), caption), QString());
    }

    // Correcting, viewing or copying needs a row under the cursor; adding does not.
    void recordCommandsNeedARowButAdditions()
    {
        const GridsView withRows = practiceView(3);
        const GridsView noTreatments = practiceView(3, 0);
        // With two treatment rows, every record Tag from 1 to 4 is allowed.
        for (int tag : {1, 2, 3, 4})
            QVERIFY(recordCommandAllowed(tag, withRows));
        // With Grid3 empty only Tag 1, add, is allowed; correct, view and household need a row.
        QVERIFY(recordCommandAllowed(1, noTreatments));
        for (int tag : {2, 3, 4})
            QVERIFY(!recordCommandAllowed(tag, noTreatments));
        // The grid in use counts, not the others.
        QVERIFY(recordCommandAllowed(2, practiceView(2, 0)));
    }

    void recentMonthsChoiceReadsTheMenuItem()
    {
        // The months list is separated by semicolons. Item 100 is the everyone choice and gives 0,
        // and item 100+n reads entry n: 101 gives 3 and 103 gives 12.
        const QString months = QStringLiteral("3;6;12");
        QCOMPARE(recentMonthsChoice(100, months), 0);
        QCOMPARE(recentMonthsChoice(101, months), 3);
        QCOMPARE(recentMonthsChoice(103, months), 12);
        // An item past the list chooses nothing.
        QCOMPARE(recentMonthsChoice(104, months), 0);
        // An empty list gives 0 for item 101.
        QCOMPARE(recentMonthsChoice(101, QString()), 0);
    }

    void householdAddressReachesTheFormUnchanged()
    {
        // Commas, "%41", a leading "[" and a line break that would read as a
        // command of its own: the form reads back exactly what was handed over.
        const QList<ContactField> contacts{{QStringLiteral("tel1"), QStringLiteral("03-1111")},
                                           {QStringLiteral("jyusyo1"), QStringLiteral("東京都港区1,2 %41号")},
                                           {QStringLiteral("jyusyo2"), QStringLiteral("[別棟]\r\n命令=削除")},
                                           {QStringLiteral("jyusyo3"), QStringLiteral("%2C=;")}};
        // Round trip: formRequest builds the text and RecordRequest::fromText parses it back.
        // Equal transfer lists show that no comma, percent sign, bracket or line break split,
        // merged or altered a field on the way.
        const RecordRequest request = RecordRequest::fromText(formRequest(4, practiceView(1), contacts).text);
        // Tag 4 in Grid1 is still sent as an add of the household kind.
        QCOMPARE(request.command, QStringLiteral("追加"));
        QCOMPARE(request.kind, QStringLiteral("同居家族追加"));
        QCOMPARE(request.transfer, contacts);
    }

    void onlyCorrectionsOfDatedRecordsAskTheFiscalLock_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("rows3");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("hizuke");
        // A correction in Grid2 or Grid3 asks for the lock, and the target date is the cursor
        // record's.
        QTest::newRow("correct complaint") << 2 << 2 << 2 << true << 20240301;
        QTest::newRow("correct treatment") << 2 << 3 << 2 << true << 20240305;
        // With no treatment rows a correction asks nothing, and the date falls back to the
        // complaint's 20240301.
        QTest::newRow("correct in empty treatments") << 2 << 3 << 0 << false << 20240301;
        // Patient records carry date 0 and do not ask.
        QTest::newRow("correct patient") << 2 << 1 << 2 << false << 0;
        // Viewing and adding do not ask even on a dated record; an add in Grid3 still takes the
        // cursor treatment's date 20240305.
        QTest::newRow("view complaint") << 3 << 2 << 2 << false << 20240301;
        QTest::newRow("add treatment") << 1 << 3 << 2 << false << 20240305;
    }
    void onlyCorrectionsOfDatedRecordsAskTheFiscalLock()
    {
        QFETCH(int, tag);
        QFETCH(int, grid);
        QFETCH(int, rows3);
        QFETCH(bool, asked);
        QFETCH(int, hizuke);
        const RecordTarget t = recordTarget(tag, practiceView(grid, rows3));
        QCOMPARE(t.fiscalCheck, asked);
        QCOMPARE(t.hizuke, hizuke);
    }

    void nextAndPreviousGrid()
    {
        GridsView v = practiceView(1);
        // Tag 31 moves forward and Tag 32 backward round the three grids, wrapping 3 to 1 and 1 to
        // 3.
        QCOMPARE(nextGrid(31, v), 2);
        QCOMPARE(nextGrid(32, v), 3);
        v.currentGrid = 2;
        QCOMPARE(nextGrid(31, v), 3);
        QCOMPARE(nextGrid(32, v), 1);
        v.currentGrid = 3;
        QCOMPARE(nextGrid(31, v), 1);
        QCOMPARE(nextGrid(32, v), 2);
        // A patient without chief complaints: next goes back to the patients,
        // previous from the patients stays.
        v.rowCounts[1] = 0;
        v.currentGrid = 2;
        QCOMPARE(nextGrid(31, v), 1);
        v.currentGrid = 1;
        QCOMPARE(nextGrid(32, v), 1);
    }

    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("tag");
        // Keys are numeric codes; the row names show 13 is Enter, 27 Esc, 32 Space, and 112 to 117
        // are F1 to F6.
        const int command = int(KeyAction::Command);
        // Plain Enter gives Tag 3, view.
        QTest::newRow("Enter views") << 13 << 0 << 1 << command << 3;
        // Ctrl+Enter gives Tag 5, mark all, only in the treatment grid; in Grid2 it does nothing.
        QTest::newRow("Ctrl+Enter in treatments") << 13 << int(ModifierCtrl) << 3 << command << 5;
        QTest::newRow("Ctrl+Enter elsewhere") << 13 << int(ModifierCtrl) << 2 << int(KeyAction::None) << 0;
        QTest::newRow("F2") << 113 << 0 << 1 << command << 1;
        QTest::newRow("Ctrl+F2") << 113 << int(ModifierCtrl) << 2 << command << 4;
        QTest::newRow("F3") << 114 << 0 << 2 << command << 2;
        QTest::newRow("Shift+F3") << 114 << int(ModifierShift) << 2 << command << 200;
        QTest::newRow("Ctrl+F4") << 115 << int(ModifierCtrl) << 1 << command << 7;
        QTest::newRow("Ctrl+A") << int('A') << int(ModifierCtrl) << 3 << command << 5;
        // Ctrl+Shift+A still gives Tag 5, but adding Alt to Ctrl turns the key into no action.
        QTest::newRow("Ctrl+Shift+A: Ctrl wins") << int('A') << int(ModifierCtrl | ModifierShift) << 3 << command << 5;
        QTest::newRow("Ctrl+Alt+A: Alt wins") << int('A') << int(ModifierCtrl | ModifierAlt) << 3
                                              << int(KeyAction::None) << 0;
        QTest::newRow("Shift+F5") << 116 << int(ModifierShift) << 1 << command << 19;
        // Alt+PageUp gives LevelDown and Alt+PageDown LevelUp; plain PageDown is not a table
        // command.
        QTest::newRow("Alt+PageUp") << int(KeyPageUp) << int(ModifierAlt) << 1 << int(KeyAction::LevelDown) << 0;
        QTest::newRow("Alt+PageDown") << int(KeyPageDown) << int(ModifierAlt) << 1 << int(KeyAction::LevelUp) << 0;
        QTest::newRow("PageDown moves") << int(KeyPageDown) << 0 << 1 << int(KeyAction::None) << 0;
        // Ctrl+F6 gives the same LevelUp as Alt+PageDown.
        QTest::newRow("Ctrl+F6") << 117 << int(ModifierCtrl) << 2 << int(KeyAction::LevelUp) << 0;
        QTest::newRow("Shift+Space") << 32 << int(ModifierShift) << 3 << int(KeyAction::ToggleMark) << 0;
        QTest::newRow("F1") << 112 << 0 << 1 << int(KeyAction::Help) << 0;
        QTest::newRow("Shift+Esc") << 27 << int(ModifierShift) << 1 << int(KeyAction::Close) << 0;
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, grid);
        QFETCH(int, action);
        QFETCH(int, tag);
        const KeyDecision d = keyDecision(key, modifiers, grid);
        QCOMPARE(int(d.action), action);
        QCOMPARE(d.tag, tag);
        // Every Command decision must also name a menu item.
        if (d.action == KeyAction::Command)
            QVERIFY(!d.item.isEmpty());
    }

    void enlargementWrapsAndIsSaid()
    {
        // Levels run from 1 to 8 and wrap: down from 1 gives 8, up from 8 gives 1.
        QCOMPARE(steppedLevel(1, -1), 8);
        QCOMPARE(steppedLevel(8, 1), 1);
        QCOMPARE(steppedLevel(4, 1), 5);
        // Level 1 is announced as standard and a higher level as one less than itself: level 8
        // reads 7.
        QCOMPARE(enlargementAnnouncement(1), QStringLiteral("拡大　標準"));
        QCOMPARE(enlargementAnnouncement(8), QStringLiteral("拡大 7"));
    }

    void itemisedReceiptListKeepsItsItems()
    {
        const QList<ReceiptPatient> patients = {{1, QStringLiteral("山田,花子"), QStringLiteral("様")},
                                                {3, QStringLiteral("青木三郎"), QStringLiteral("殿")}};
        // Entries are id;name;honorific joined by commas, and the ASCII comma in a name comes out
        // as a full-width one, so the list still splits into two entries.
        QCOMPARE(itemisedReceiptText(patients, 2), QStringLiteral("1;山田，花子;様,3;青木三郎;殿"));
        // With 1, the second patient's 殿 becomes 様; with 2, each patient keeps its own honorific.
        QCOMPARE(itemisedReceiptText(patients, 1), QStringLiteral("1;山田，花子;様,3;青木三郎;様"));
        const PrintJobParameter layout{QStringLiteral("領収設定"), 7, QStringLiteral("領収書A")};
        // The layout's third field becomes the form name, the amount 4500 goes in as text, and the
        // layout itself travels with the request.
        QCOMPARE(receiptRequest(layout, QStringLiteral("山田花子"), 4500),
                 (ReceiptRequest{QStringLiteral("領収書A"), QStringLiteral("山田花子"), QStringLiteral("4500"), layout}));
    }

    void menuCaptionsOnGridEntry()
    {
        const QStringList titles = {QStringLiteral("患者"), QStringLiteral("主訴"), QStringLiteral("施術")};
        // The last flag false means no extraction result is shown; the check after the block shows
        // true disables extraction.
        EntryMenuState s = entryMenuState(practiceView(1), 0, false, titles);
        QCOMPARE(s.editMenuTitle, QStringLiteral("患者編集(&E)"));
        // With Grid1 current, next points to the complaints and previous to the treatments, worded
        // from the titles list.
        QCOMPARE(s.nextCaption, QStringLiteral("現在の患者の主訴に移動 TAB"));
        QCOMPARE(s.previousCaption, QStringLiteral("現在の患者の施術に移動 Shift+TAB"));
        QVERIFY(s.add2Visible && s.extractionEnabled && s.grid1Only);
        // An extraction result is shown: no extraction over it.
        QVERIFY(!entryMenuState(practiceView(1), 0, true, titles).extractionEnabled);

        // With no complaint rows and Grid2 current, next returns to the patient, correcting is
        // disabled and the second add item is hidden.
        GridsView empty = practiceView(2);
        empty.rowCounts[1] = 0;
        s = entryMenuState(empty, 0, false, titles);
        QCOMPARE(s.nextCaption, QStringLiteral("現在の患者に戻る   TAB"));
        QVERIFY(!s.correctEnabled);
        QVERIFY(!s.add2Visible);
        s = entryMenuState(practiceView(2, 2, true), 0, false, titles);
        // Grid2's copy switch shows in the second add item's caption.
        QCOMPARE(s.add2Caption, QStringLiteral("主訴追加時セルｺﾋﾟｰをする"));

        // With 3 first and 施術 as title, the receipt caption takes the title as prefix; with 1
        // first, it is the plain caption. A second argument of 2 instead of 1 disables mark all.
        const MarkMenuState marks = markMenuState(3, 1, 2, QStringLiteral("施術"));
        QCOMPARE(marks.receiptCaption, QStringLiteral("施術領収書発行"));
        QVERIFY(marks.markAllEnabled && marks.unmarkAllEnabled && !marks.itemisedEnabled);
        QVERIFY(!markMenuState(3, 2, 2, QStringLiteral("施術")).markAllEnabled);
        QCOMPARE(markMenuState(1, 0, 2, QStringLiteral("施術")).receiptCaption, QStringLiteral("領収書発行"));
    }

    void dataPrintTextFromTheLayoutAndTheCursorRows()
    {
        // Lengths appear with and without decimals, one is not a number and the title height is a
        // full-width digit; the blocks [1] to [3] hold caption per field for each grid.
        const QString layout = QStringLiteral(
            "[印刷基本]\r\n用紙サイズ=A4\r\n上余白=10.5\r\n左余白=20\r\n右余白=15.00\r\n下余白=abc\r\n"
            "タイトル=カルテ Ver.2\r\nタイトル文字高さ=７\r\n[END]\r\n"
            "[1]\r\nnamae1=氏名\r\ntel1=電話\r\n[END]\r\n"
            "[2]\r\nmemo1=経過\r\n[END]\r\n"
            "[3]\r\ntanto=担当\r\n[END]");
        // Only the patient's name and the complaint's memo have text; every other field returns
        // empty.
        const auto cell = [](int grid, const QString &field) -> QString {
            if (grid == 1 && field == u"namae1")
                return QStringLiteral("山田花子");
            if (grid == 2 && field == u"memo1")
                return QStringLiteral("腰痛\r\n軽快");
            return QString();
        };
        const QStringList titles = {QStringLiteral("患者"), QStringLiteral("主訴"), QStringLiteral("施術")};
        // Grid 2 is current: the treatments' block is left out. Lengths in
        // millimetres, with or without decimals, go on as hundredths (the
        // title sits at 10.5 mm, not 1.05); the title keeps its dot.
        const QString text = dataPrintText(layout, 2, cell, titles);
        // A definition header is prepended. 10.5 becomes 1050 and 20 becomes 2000, the non-numeric
        // margin becomes empty, keys missing from the layout appear empty, and the full-width 7
        // gives 700. In the data block a field reads caption then value, an empty value reads なし,
        // and the memo goes under its bracketed caption with its line break kept.
        QCOMPARE(text,
                 QStringLiteral("[印刷定義]\r\n基本定義名=データ表印刷\r\nコントロール定義=なし\r\n[印刷基本]\r\n"
                                "用紙サイズ=A4\r\n上余白=1050\r\n左余白=2000\r\n右余白=1500\r\n下余白=\r\n高さ=\r\n"
                                "文字高さ=\r\n左右余白=\r\nタイトル=カルテ Ver.2\r\nタイトル文字高さ=700\r\n[END]\r\n"
                                "[データ]\r\n《患者》\r\n氏名 山田花子\r\n電話 なし\r\n\r\n《主訴》\r\n[経過]\r\n"
                                "腰痛\r\n軽快\r\n[END]"));
        // Parsing the generated text shows the hundredths land where ReadPrintParameter reads the
        // margins and title.
        const PrintParameter listing = ReadPrintParameter(text);
        QCOMPARE(listing.listing.top, 1050);
        QCOMPARE(listing.listing.left, 2000);
        QCOMPARE(listing.listing.title, QStringLiteral("カルテ Ver.2"));
        // An empty layout gives empty text.
        QCOMPARE(dataPrintText(QString(), 3, cell, titles), QString());
    }

    void columnKindsCountFromColumnOne()
    {
        // Column 0 holds the row number and has no kind; column c has item c.
        const QString kinds = QStringLiteral("furigana1,namae1,timeline");
        QCOMPARE(GridSpeech::columnField(kinds, 0), QString());
        QCOMPARE(GridSpeech::columnField(kinds, 1), QStringLiteral("furigana1"));
        QCOMPARE(GridSpeech::columnField(kinds, 3), QStringLiteral("timeline"));
        // timeline, column 3, is read as a Date cell.
        QCOMPARE(GridSpeech::columnKind(kinds, 3), CellKind::Date);

        GridColumns columns;
        mmc name;
        name.fieldName = QStringLiteral("namae1");
        columns.columns << name;
        columns.receiptColumn = true;
        // columnKinds lists the field names in column order and appends ryosyu when receiptColumn
        // is on.
        QCOMPARE(columns.columnKinds(), QStringLiteral("namae1,ryosyu"));
    }
};

QTEST_GUILESS_MAIN(TestDataTableCommands)
#include "tst_data_table_commands.moc"
