// Run-time controls per window slot, the shared list-window menus, item
// selection by key, the display period and the width texts.

#include "core/data/ComputerSettings.h"
#include "core/widgets/RuntimeControls.h"
#include "core/helpers/ParamText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

// Runs pending deleteLater deletions, so QPointers to freed controls read as null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each item gets a TPMeisyoData record holding id i + 1, its key and a name. SelectItemByKey
// matches on the key.
QComboBox *boxWithKeys(QWidget *parent, const QStringList &keys)
{
    auto *box = new QComboBox(parent);
    for (int i = 0; i < keys.size(); ++i) {
        box->addItem(QStringLiteral("item%1").arg(i));
        SetItemRecord(box, i, TPMeisyoData{i + 1, keys.at(i), QStringLiteral("name%1").arg(i)});
    }
    return box;
}

// The next widget that Tab reaches.
QWidget *nextTabStop(QWidget *widget)
{
    QWidget *next = widget->nextInFocusChain();
    // Walks the focus chain past widgets without Tab focus. If no other widget has it, the loop
    // stops back at the widget itself.
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

// A separator or an action without data yields "0", since toInt on an empty QVariant returns 0.
QStringList tagsOf(QMenu *menu)
{
    QStringList tags;
    for (QAction *action : menu->actions())
        tags << QString::number(action->data().toInt());
    return tags;
}

} // namespace

class TestRuntimeControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every slot is freed and deletions are flushed after each test, so no live control from one
    // test remains in the slot arrays for the next.
    void cleanup()
    {
        for (int slot = 0; slot < kRuntimeSlotCount; ++slot)
            FreeRuntimeControls(slot, true);
        flushDeletes();
    }

    // Argument trace for AddRuntimeEdit: slot 1, index 2, name namae1, tab number 5, tag 40, font
    // size 0, width 150, top 30, left 100. The slot's edits array grows to index + 1, which is
    // three entries, with the edit at index 2. The index itself is not advanced.
    void creatorsSetWhatTheyName()
    {
        QWidget window;
        kihon.fontHeight = 26;
        int index = 2;
        QLineEdit *edit = AddRuntimeEdit(1, index, &window, QStringLiteral("namae1"), 5, 40, 0, 150, 30, 100);
        QVERIFY(edit);
        QCOMPARE(index, 2); // the caller counts
        QCOMPARE(RuntimeControls(1).edits.size(), 3);
        QCOMPARE(RuntimeControls(1).edits.at(2).data(), edit);
        QCOMPARE(edit->parent(), &window);
        QCOMPARE(edit->objectName(), QStringLiteral("namae1"));
        QCOMPARE(ControlTag(edit), 40);
        QCOMPARE(edit->geometry().topLeft(), QPoint(100, 30));
        QCOMPARE(edit->width(), 150);
        QCOMPARE(edit->font().pixelSize(), 26); // 0 takes the level's height
        QVERIFY(edit->text().isEmpty());

        // With these arguments the label is 80 wide and its text is aligned right.
        QLabel *label = AddRuntimeLabel(1, &window, 10, 30, 80, 0, 2, QStringLiteral("氏名"));
        QCOMPARE(label->text(), QStringLiteral("氏名"));
        QCOMPARE(label->width(), 80);
        QVERIFY(label->alignment() & Qt::AlignRight);
    }

    // The edits are made with numbers 3, 1 and 2, in that order. Tab goes 1, 2, 3 and back to 1,
    // so the chain follows the numbers, not the order of creation.
    void tabOrderFollowsTheNumbers()
    {
        QWidget window;
        int i0 = 0, i1 = 1, i2 = 2;
        QLineEdit *third = AddRuntimeEdit(0, i0, &window, QStringLiteral("c"), 3, 0, 12, 50, 0, 0);
        QLineEdit *first = AddRuntimeEdit(0, i1, &window, QStringLiteral("a"), 1, 0, 12, 50, 0, 0);
        QLineEdit *second = AddRuntimeEdit(0, i2, &window, QStringLiteral("b"), 2, 0, 12, 50, 0, 0);
        QCOMPARE(nextTabStop(first), second);
        QCOMPARE(nextTabStop(second), third);
        QCOMPARE(nextTabStop(third), first);
    }

    // Tab and Shift+Tab leave a memo (no tab lands in the text); Ctrl+Tab
    // puts one in.
    void tabLeavesAMemo()
    {
        QWidget window;
        int i0 = 0, i1 = 1, i2 = 2;
        QLineEdit *before = AddRuntimeEdit(0, i0, &window, QStringLiteral("a"), 1, 0, 12, 50, 0, 0);
        QPlainTextEdit *memo = AddRuntimeMemo(0, i1, &window, QStringLiteral("memo1"), 2, 0, 12, 60, 100, 40, 0);
        QLineEdit *after = AddRuntimeEdit(0, i2, &window, QStringLiteral("b"), 3, 0, 12, 50, 120, 0);
        // The window must be shown and active before focus and key clicks take effect. QTRY waits
        // for focus changes that arrive through the event loop.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        QTest::keyClick(memo, Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(before->hasFocus());
        // Neither Tab nor Backtab typed anything into the memo.
        QVERIFY(memo->toPlainText().isEmpty());
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("ab"));
        // Ctrl+Tab inserts the tab character and keeps focus in the memo.
        QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("ab\t"));
        QVERIFY(memo->hasFocus());
    }

    // Freeing one window's slot leaves the controls of the others, list boxes included.
    void freeingASlotLeavesTheOthers()
    {
        // Both list boxes use the same index 0, each in its own slot, 2 and 1. The combo box then
        // takes index 0 of slot 1's combo array, since the calls leave index unchanged.
        QWidget extraction;
        QWidget input;
        int index = 0;
        QPointer<QListWidget> extractionList =
            AddRuntimeListBox(2, index, &extraction, 0, QStringLiteral("l2"), 1, 0, 12, 100, 0);
        QPointer<QListWidget> inputList = AddRuntimeListBox(1, index, &input, 0, QStringLiteral("l1"), 1, 0, 12, 100, 0);
        QPointer<QComboBox> inputBox = AddRuntimeComboBox(1, index, &input, QStringLiteral("c1"), 2, 0, 12, 100, 0, 0);

        FreeRuntimeControls(1, true);
        flushDeletes();
        QVERIFY(inputList.isNull());
        QVERIFY(inputBox.isNull());
        QVERIFY(RuntimeControls(1).listBoxes.at(0).isNull());
        // Freeing leaves null entries in place instead of shrinking the arrays, so the length
        // stays 1.
        QCOMPARE(RuntimeControls(1).comboBoxes.size(), 1); // the arrays keep their length
        QVERIFY(!extractionList.isNull());
        QCOMPARE(RuntimeControls(2).listBoxes.at(0).data(), extractionList.data());
    }

    void controlsFreedWithTheirWindowReadAsNull()
    {
        int index = 0;
        auto *window = new QWidget;
        AddRuntimeEdit(0, index, window, QStringLiteral("e"), 1, 0, 12, 50, 0, 0);
        // Deleting the window takes its children with it. The slot's QPointer then reads null, and
        // the later free has to skip it.
        delete window;
        QVERIFY(RuntimeControls(0).edits.at(0).isNull());
        FreeRuntimeControls(0, true); // nothing left to free: no crash
    }

    // The record input form rebuilds its inputs when the kind combo box changes.
    void rebuildFromAControlsOwnSignal()
    {
        QWidget window;
        int index = 0;
        QPointer<QComboBox> kindBox = AddRuntimeComboBox(1, index, &window, QStringLiteral("kind"), 1, 0, 12, 100, 0, 0);
        kindBox->addItems({QStringLiteral("患者"), QStringLiteral("主訴")});
        bool aliveDuringSignal = false;
        QPointer<QComboBox> rebuilt;
        // The window is the connection's context, so the handler stays connected until the window
        // goes, not until the combo box is freed.
        QObject::connect(kindBox.data(), &QComboBox::currentIndexChanged, &window, [&](int) {
            QComboBox *sender = kindBox.data();
            // The sender is freed from inside its own signal. The test expects it to stay alive,
            // but nameless and hidden, so findChild("kind") can only find the rebuilt box.
            FreeRuntimeControls(1, true);
            // The sender is still there while its signal runs, but no longer found by name.
            aliveDuringSignal = !kindBox.isNull() && sender->objectName().isEmpty() && !sender->isVisible();
            // The rebuild starts its own index at 0, which puts the new box back at entry 0.
            int i = 0;
            rebuilt = AddRuntimeComboBox(1, i, &window, QStringLiteral("kind"), 1, 0, 12, 100, 0, 0);
        });
        kindBox->setCurrentIndex(1);
        QVERIFY(aliveDuringSignal);
        QVERIFY(rebuilt);
        QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("kind")), rebuilt.data());
        flushDeletes();
        // The old box is gone only after the deferred deletions run.
        QVERIFY(kindBox.isNull());
        QCOMPARE(RuntimeControls(1).comboBoxes.at(0).data(), rebuilt.data());
    }

    // Worked cases with keys a, b, a, c: with item 0 selected, a finds item 2, the next match
    // after the selection; from item 2 the search wraps to item 0. When only the selected item
    // matches, or nothing matches, the selection stays and the result is false. With nothing
    // selected, the search starts at item 0. Matches are exact, so "ab" does not match "a".
    void selectItemByKey_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("result");
        const QStringList keys{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
        QTest::newRow("next after the selected") << keys << 0 << "a" << 2 << true;
        QTest::newRow("wraps to the first") << keys << 2 << "a" << 0 << true;
        QTest::newRow("only the selected has it") << keys << 1 << "b" << 1 << false;
        QTest::newRow("none selected: from the first") << keys << -1 << "a" << 0 << true;
        QTest::newRow("no item has it") << keys << 0 << "z" << 0 << false;
        QTest::newRow("exact, not a prefix") << QStringList{QStringLiteral("ab"), QStringLiteral("a")} << 1 << "a" << 1 << false;
        QTest::newRow("empty box") << QStringList{} << -1 << "a" << -1 << false;
    }

    // The combo box and the list widget both run every case. The list records carry id i instead
    // of i + 1, so ids play no part in the match.
    void selectItemByKey()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, selected);
        QFETCH(QString, key);
        QFETCH(int, expected);
        QFETCH(bool, result);
        QWidget window;
        QComboBox *box = boxWithKeys(&window, keys);
        box->setCurrentIndex(selected);
        QCOMPARE(SelectItemByKey(box, key), result);
        QCOMPARE(box->currentIndex(), expected);

        auto *list = new QListWidget(&window);
        for (int i = 0; i < keys.size(); ++i) {
            list->addItem(keys.at(i));
            SetItemRecord(list, i, TPMeisyoData{i, keys.at(i), QString()});
        }
        list->setCurrentRow(selected);
        QCOMPARE(SelectItemByKey(list, key), result);
        QCOMPARE(list->currentRow(), expected);
    }

    // Freeing drops the records but not the items, and ItemRecord then gives a record with an
    // empty key.
    void freeItemRecordsDropsTheRecords()
    {
        QWidget window;
        QComboBox *box = boxWithKeys(&window, {QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(ItemRecord(box, 1).key, QStringLiteral("b"));
        FreeItemRecords(box);
        QVERIFY(ItemRecord(box, 1).key.isEmpty());
        QCOMPARE(box->count(), 2);
    }

    // DateViewMenuItems takes a group, a period unit and a flag for period input. Group 1 at unit
    // 1 gives nine items tagged 11 to 19. At unit 4 with the flag, the data-date items drop out
    // and four remain, tagged 12 to 15. Unit 5 gives none. The other groups have their own tag
    // ranges, such as 39 to 50 for group 4.
    void dateViewMenuItems()
    {
        QList<MenuItemEntry> day = DateViewMenuItems(1, 1, false);
        QCOMPARE(day.size(), 9);
        QCOMPARE(day.first().name, QStringLiteral("A_1"));
        QCOMPARE(day.first().caption, QStringLiteral("何日前後(&P) マイナスで前　プラスで後に移動"));
        QCOMPARE(day.first().tag, 11);
        QCOMPARE(day.last().caption, QStringLiteral("次のデータ登録日へ(&T)   Ctrl+下矢印キー"));
        QCOMPARE(day.last().tag, 19);

        QList<MenuItemEntry> year = DateViewMenuItems(1, 4, true); // no data-date items with period input
        QCOMPARE(year.size(), 4);
        QCOMPARE(year.first().tag, 12);
        QCOMPARE(year.last().tag, 15);
        QCOMPARE(DateViewMenuItems(1, 3, false).at(6).caption, QStringLiteral("前のデータ登録月へ(&B)   Ctrl+上矢印キー"));
        QVERIFY(DateViewMenuItems(1, 5, false).isEmpty());

        QCOMPARE(DateViewMenuItems(2, 1, true).last().caption, QStringLiteral("期間設定入力"));
        QCOMPARE(DateViewMenuItems(2, 1, true).last().tag, 25);
        QCOMPARE(DateViewMenuItems(3, 1, false).size(), 6);
        QCOMPARE(DateViewMenuItems(3, 1, false).last().tag, 36);
        QCOMPARE(DateViewMenuItems(4, 1, false).first().tag, 39);
        QCOMPARE(DateViewMenuItems(4, 1, false).last().tag, 50);
        QCOMPARE(DateViewMenuItems(5, 1, false).at(3).caption, QStringLiteral("(3)拡大3"));
        QCOMPARE(DateViewMenuItems(6, 1, false).at(6).caption, QStringLiteral("青黄"));
        QCOMPARE(DateViewMenuItems(6, 1, false).at(6).name, QStringLiteral("F_7"));
    }

    // Filter trace: an empty filter fills all six menus; 56 fills only show1 and show2; 1 fills
    // hizukehen; 12 fills hyojikeisikig but not hizukehen, so a 1 inside a longer number does not
    // pick the first menu.
    void buildDateViewMenusByFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("filled"); // hizukehen, hyojikeisikig, kijunyoubig, SyukeiTukiHen, show1, show2
        QTest::newRow("all") << QString() << QStringList{"1", "1", "1", "1", "1", "1"};
        QTest::newRow("56") << QStringLiteral("56") << QStringList{"0", "0", "0", "0", "1", "1"};
        QTest::newRow("1 alone") << QStringLiteral("1") << QStringList{"1", "0", "0", "0", "0", "0"};
        QTest::newRow("1 inside another") << QStringLiteral("12") << QStringList{"0", "1", "0", "0", "0", "0"};
    }

    // Menus are found by object name through the bar and its submenus. The unnamed その他 menu must
    // keep its one action.
    void buildDateViewMenusByFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, filled);
        QMenuBar bar;
        QMenu *dates = bar.addMenu(QStringLiteral("日付操作"));
        dates->setObjectName(QStringLiteral("hizukehen"));
        QMenu *show0 = bar.addMenu(QStringLiteral("表示"));
        show0->setObjectName(QStringLiteral("show0"));
        QList<QMenu *> children{dates};
        for (const char *name : {"hyojikeisikig", "kijunyoubig", "SyukeiTukiHen", "show1", "show2"}) {
            QMenu *child = show0->addMenu(QString::fromLatin1(name));
            child->setObjectName(QString::fromLatin1(name));
            children << child;
        }
        QMenu *other = bar.addMenu(QStringLiteral("その他"));
        other->addAction(QStringLiteral("keep"));

        QList<int> clicked;
        BuildDateViewMenus(filter, &bar, false, 2, [&](QAction *action) { clicked << action->data().toInt(); });
        for (int i = 0; i < children.size(); ++i)
            QCOMPARE(children.at(i)->actions().isEmpty() ? QStringLiteral("0") : QStringLiteral("1"), filled.at(i));
        QCOMPARE(other->actions().size(), 1);

        if (filter == u"56") {
            // show1 gets tags 51 to 58 and show2 gets 61 to 68. Triggering the seventh item of
            // show2 reports 67.
            QCOMPARE(tagsOf(children.at(4)), (QStringList{"51", "52", "53", "54", "55", "56", "57", "58"}));
            QCOMPARE(tagsOf(children.at(5)), (QStringList{"61", "62", "63", "64", "65", "66", "67", "68"}));
            children.at(5)->actions().at(6)->trigger();
            QCOMPARE(clicked, QList<int>{67});
            // Built again from the click of one of its own items: same items, no crash.
            QObject::connect(children.at(5)->actions().at(0), &QAction::triggered, &bar,
                             [&] { BuildDateViewMenus(filter, &bar, false, 2, {}); });
            // This rebuilds the menus while the signal of one of their own items is still running;
            // after the flush the menu again has eight items.
            children.at(5)->actions().at(0)->trigger();
            flushDeletes();
            QCOMPARE(children.at(5)->actions().size(), 8);
        }
        if (filter.isEmpty())
            QCOMPARE(children.at(0)->actions().at(2)->text(), QStringLiteral("１週前へ(&E)   PageUp"));
    }

    // CheckMenuItemByTag returns the tag and checks only the matching action, unchecking the one
    // that was checked before. The trailing separator carries no tag.
    void checkMenuItemByTag()
    {
        QMenu menu;
        for (int tag : {51, 52, 53}) {
            QAction *action = menu.addAction(QString::number(tag));
            action->setData(tag);
        }
        menu.addSeparator();
        QCOMPARE(CheckMenuItemByTag(&menu, 52), 52);
        QCOMPARE(menu.actions().at(1)->isChecked(), true);
        QCOMPARE(CheckMenuItemByTag(&menu, 53), 53);
        QCOMPARE(menu.actions().at(1)->isChecked(), false);
        QCOMPARE(menu.actions().at(2)->isChecked(), true);
        // BoolToImeMode maps true to 2 and false to 1.
        QCOMPARE(BoolToImeMode(true), 2);
        QCOMPARE(BoolToImeMode(false), 1);
    }

    // Worked weeks around Wednesday 2023-03-15: start weekday 1 gives Sunday 3/12 to 3/18, 4 gives
    // 3/15 to 3/21, and 5 gives the Thursday before, 3/9 to 3/15. Years run from the start month,
    // so 2023-02-15 with month 4 falls in 2022-04-01 to 2023-03-31. An unknown unit or a date of 0
    // gives 0 for both bounds.
    void periodRange_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("date");
        QTest::addColumn<int>("startWeekday");
        QTest::addColumn<int>("startMonth");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("day") << 1 << 20230315 << 1 << 4 << 20230315 << 20230315;
        QTest::newRow("week from Sunday") << 2 << 20230315 << 1 << 4 << 20230312 << 20230318;   // a Wednesday
        QTest::newRow("week from Wednesday") << 2 << 20230315 << 4 << 4 << 20230315 << 20230321;
        QTest::newRow("week from Thursday") << 2 << 20230315 << 5 << 4 << 20230309 << 20230315;
        QTest::newRow("week over the year end") << 2 << 20240102 << 1 << 4 << 20231231 << 20240106;
        QTest::newRow("month") << 3 << 20240215 << 1 << 4 << 20240201 << 20240229;
        QTest::newRow("year before the start month") << 4 << 20230215 << 1 << 4 << 20220401 << 20230331;
        QTest::newRow("year after the start month") << 4 << 20230615 << 1 << 4 << 20230401 << 20240331;
        QTest::newRow("year on the start month") << 4 << 20230401 << 1 << 4 << 20230401 << 20240331;
        QTest::newRow("year from January") << 4 << 20231231 << 1 << 1 << 20230101 << 20231231;
        QTest::newRow("other unit") << 5 << 20230315 << 1 << 4 << 0 << 0;
        QTest::newRow("no date") << 3 << 0 << 1 << 4 << 0 << 0;
    }

    void periodRange()
    {
        QFETCH(int, unit);
        QFETCH(int, date);
        QFETCH(int, startWeekday);
        QFETCH(int, startMonth);
        int from = -1, to = -1;
        // The out arguments come as to and then from, before startMonth.
        GetPeriodRange(unit, date, startWeekday, to, from, startMonth);
        QTEST(from, "from");
        QTEST(to, "to");
    }

    // Key 34 steps forward and 33 steps back; any other key, such as 13, also steps back. With big
    // set, a day moves by a week, a week by four weeks and a month by a year, while a year moves
    // one year either way. The spoken text names the step.
    void stepPeriod_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("big");
        QTest::addColumn<int>("startWeekday");
        QTest::addColumn<int>("newFrom");
        QTest::addColumn<int>("newTo");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("day forward over the year end") << 1 << 20231231 << 34 << false << 1 << 20240101 << 20240101 << "1日後へ ";
        QTest::newRow("day back a week") << 1 << 20230310 << 33 << true << 1 << 20230303 << 20230303 << "1週前へ ";
        QTest::newRow("other key moves back") << 1 << 20230310 << 13 << false << 1 << 20230309 << 20230309 << "1日前へ ";
        QTest::newRow("week back four weeks") << 2 << 20230313 << 33 << true << 2 << 20230213 << 20230219 << "4週前へ ";
        QTest::newRow("week forward") << 2 << 20231231 << 34 << false << 1 << 20240107 << 20240113 << "1週後へ ";
        QTest::newRow("month back") << 3 << 20230301 << 33 << false << 1 << 20230201 << 20230228 << "１ヶ月前へ ";
        QTest::newRow("month forward a year") << 3 << 20231201 << 34 << true << 1 << 20241201 << 20241231 << "1年後へ ";
        QTest::newRow("month forward over the year end") << 3 << 20231201 << 34 << false << 1 << 20240101 << 20240131 << "１ヶ月後へ ";
        QTest::newRow("year back") << 4 << 20230401 << 33 << false << 1 << 20220401 << 20230331 << "１年前へ ";
        QTest::newRow("year forward") << 4 << 20230401 << 34 << true << 1 << 20240401 << 20250331 << "１年後へ ";
        QTest::newRow("other unit") << 7 << 20230401 << 34 << false << 1 << 0 << 0 << "後へ ";
    }

    void stepPeriod()
    {
        QFETCH(int, unit);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(bool, big);
        QFETCH(int, startWeekday);
        // Both bounds start at from. StepDisplayPeriod changes these globals in place, with a
        // start month of 4.
        DisplayPeriodFrom = from;
        DisplayPeriodTo = from;
        QString spoken;
        StepDisplayPeriod(key, big, unit, startWeekday, 4, spoken);
        QTEST(DisplayPeriodFrom, "newFrom");
        QTEST(DisplayPeriodTo, "newTo");
        QTEST(spoken, "spoken");
    }

    void formatPeriodText()
    {
        // Unit 1 shows one date with its weekday; unit 2 adds the week number 2週目 before the
        // range; unit 3 shows only the year and month; unit 4 shows the full range.
        QCOMPARE(FormatPeriodText(1, 20230401, 20230401), QStringLiteral("2023年 4月 1日 土曜  "));
        QCOMPARE(FormatPeriodText(2, 20230410, 20230416),
                 QStringLiteral("2週目 2023年 4月10日 月曜 ～ 2023年 4月16日 日曜 "));
        QCOMPARE(FormatPeriodText(3, 20230401, 20230430), QStringLiteral("2023年 4月度 "));
        QCOMPARE(FormatPeriodText(4, 20230401, 20240331),
                 QStringLiteral("2023年 4月 1日 土曜 ～ 2024年 3月31日 日曜 "));
    }

    // Only .bkp files count, in any letter case, so notes.txt is left out. Rows are sorted oldest
    // first by modification time, and column 0 shows that time as yyMMddhhmm: 2022-01-05 09:05
    // becomes 2201050905.
    void listBackupFiles()
    {
        QTemporaryDir folder;
        const QList<std::pair<QString, QDateTime>> files = {
            {QStringLiteral("new2312011830.bkp"), QDateTime(QDate(2023, 12, 1), QTime(18, 30))},
            {QStringLiteral("old.BKP"), QDateTime(QDate(2022, 1, 5), QTime(9, 5))},
            {QStringLiteral("notes.txt"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
        };
        for (const auto &[name, time] : files) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
        QTableWidget grid;
        QCOMPARE(ListBackupFiles(&grid, folder.path()), 2);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.item(0, 0)->text(), QStringLiteral("2201050905")); // oldest first
        QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("old.BKP"));
        QCOMPARE(grid.item(1, 1)->text(), QStringLiteral("new2312011830.bkp"));
        QCOMPARE(grid.currentRow(), 1); // the cursor on the newest
        QCOMPARE(grid.columnWidth(1), 350);

        QTemporaryDir empty;
        // An empty folder returns 0, yet the grid keeps one row with no item in it.
        QCOMPARE(ListBackupFiles(&grid, empty.path()), 0);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.item(0, 1), nullptr);
    }

    // Worked trace of the width text: with no text, level 1 yields the default 60 for each field
    // and level 2 an empty place for each field. Saving 200 at level 3 for column 2, syomokuji,
    // writes its eight-level line with 200 as the third value.
    void widthTexts()
    {
        QString text;
        const QString fields = QStringLiteral("daimokuji,syomokuji");
        QCOMPARE(ColumnWidthsFromText(text, fields, QStringLiteral("AHelpF"), 1), QStringLiteral("60,60"));
        QCOMPARE(ColumnWidthsFromText(text, QStringLiteral("daimokuji"), QStringLiteral("AHelpF"), 2), QString());

        QVERIFY(SetColumnWidthInText(text, QStringLiteral("AHelpF"), fields, QStringLiteral("200"), 3, 2));
        QCOMPARE(GetSectionValue(text, QStringLiteral("AHelpF"), QStringLiteral("syomokuji")),
                 QStringLiteral("60,60,200,60,60,60,60,60"));
        // Column 1 has no line at level 3: its place stays.
        QCOMPARE(ColumnWidthsFromText(text, fields, QStringLiteral("AHelpF"), 3), QStringLiteral(",200"));
        // Column 1 at level 3 then gets 150, which creates daimokuji's line, and both places read
        // back.
        QVERIFY(SetColumnWidthInText(text, QStringLiteral("AHelpF"), fields, QStringLiteral("150"), 3, 1));
        QCOMPARE(ColumnWidthsFromText(text, fields, QStringLiteral("AHelpF"), 3), QStringLiteral("150,200"));
        // A form with no lines gives one empty place per field, joined by a comma.
        QCOMPARE(ColumnWidthsFromText(text, fields, QStringLiteral("MainF_1"), 3), QStringLiteral(","));

        // A column without a name writes nothing.
        const QString before = text;
        // Column 3 is past the two fields, column 0 comes before the first, and level 9 is past
        // the eight values, so each call returns false and the text is unchanged.
        QVERIFY(!SetColumnWidthInText(text, QStringLiteral("AHelpF"), fields, QStringLiteral("99"), 1, 3));
        QVERIFY(!SetColumnWidthInText(text, QStringLiteral("AHelpF"), fields, QStringLiteral("99"), 1, 0));
        QVERIFY(!SetColumnWidthInText(text, QStringLiteral("AHelpF"), fields, QStringLiteral("99"), 9, 1));
        QCOMPARE(text, before);
        QVERIFY(!text.contains(QStringLiteral("\n=")));
    }
};

// QTEST_MAIN supplies main for this test class.
QTEST_MAIN(TestRuntimeControls)
#include "tst_runtime_controls.moc"
